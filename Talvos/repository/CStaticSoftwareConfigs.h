#pragma once
// Where the configurations of the system's fixed components live and how
// they are read and written: ids 4294967295 and 0 (the server) in the
// server's own vek.conf, ids 1 and 9 (event manager, alert manager) through
// the event manager's getConfig and setConfig. The console operations carry
// them as configuration trees (one child per section, one grandchild per
// key, names in lower case).
//
// The server's settings (id 0) also carry the event manager's own sections
// ("evhost.general", "evhost.rule1".."10"), which the event manager reads
// from its configuration: those sections are read from and written to the
// event manager, never to vek.conf. A save that names none of them does not
// call the event manager (a save there restarts it); a save that names them
// stores the server's sections first and then fails with the event
// manager's error when it does not take them. When the event manager does
// not answer a read, the server's settings come without its sections and a
// warning names the endpoint.

#include "enterpriseH.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CConfigTree;
class SOAPServerConfig;

class CStaticSoftwareConfigs {
public:
    // How the event manager's calls are secured (the server's event-manager
    // client settings: CA file, whether its certificate is verified).
    struct ClientSecurity {
        std::string caFile;
        bool verifyServer = true;
    };

    CStaticSoftwareConfigs(const SOAPServerConfig& config, ClientSecurity security);
    virtual ~CStaticSoftwareConfigs();

    // Empties the tree and fills it from every source of the id; an id
    // without source throws 6505, a failed call the component's error naming
    // the endpoint. The caller's context gives the dispatcher.
    bool GetConfig(struct soap* caller, uint32_t id, CConfigTree& tree);
    // Writes the tree to every source of the id; only the keys it names
    // change.
    bool SetConfig(struct soap* caller, uint32_t id, const CConfigTree& tree);

private:
    using LoadFunction = std::function<int(struct soap*, const char* location, Configuration& out)>;
    using SaveFunction = std::function<int(struct soap*, const char* location, Configuration& in, bool& ok)>;
    // Which sections of a configuration an entry holds.
    enum class Sections { All, EventManagerOnly, AllButEventManager };
    struct Entry {
        LoadFunction load;
        SaveFunction save;
        std::wstring location;
        Sections sections = Sections::All;
        // A failed read leaves the entry's sections out instead of failing.
        bool optionalRead = false;
    };

    const std::multimap<uint32_t, Entry>::const_iterator FirstOf(uint32_t id) const;
    struct soap* NewContext(struct soap* caller) const;
    [[noreturn]] void ThrowCallFailure(struct soap* soap, uint32_t id, const std::wstring& location) const;

    std::multimap<uint32_t, Entry> m_table;
    ClientSecurity m_security;
};
