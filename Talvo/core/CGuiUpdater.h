#pragma once
// Updates the console itself: starts the maker's updater "kvupdate" from the
// console's installation directory with the console's settings and does not
// wait for it. Every option is one element of the updater's argument
// vector; no shell sees them.

#include <string>
#include <vector>

class CIniConfigData;
class CServerConnection;

class CGuiUpdater {
public:
    // The settings and the connection (asked for the update address when
    // the settings update from the mirror; may be null) are not owned.
    CGuiUpdater(const CIniConfigData& settings, CServerConnection* connection);
    virtual ~CGuiUpdater();

    // True when the updater was started; false, nothing started, when the
    // installation directory is not known or the update address could not
    // be fetched. A start failure throws Exception with the reason.
    bool Run();

    // The updater's arguments (without the program), in the updater's
    // order; false as for Run. installDirectory and dataDirectory end in "/".
    bool BuildArguments(const std::wstring& installDirectory, const std::wstring& dataDirectory,
                        std::vector<std::wstring>& arguments) const;

    static constexpr int kDefaultProxyPort = 8080;

private:
    const CIniConfigData& m_settings;
    CServerConnection* m_connection;
};
