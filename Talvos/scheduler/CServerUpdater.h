#pragma once
// Runs the maker's updater program "kvupdate" of the server's program
// directory with a generated argument list and judges its exit code: 0 is
// "updated" (or, for a check, "an update is available"), 1 "nothing to
// do", any other code fails with message 7664.
//
// The configuration files update.conf (the server) and update_packages.conf
// (software packages) lie in the program directory; without the file the
// updater is not started (message 35). Settings of server.general:
// vek_default_gux (the default update mirror, whose HTTP port the mirror
// integration knows), updater_timeout (seconds a run may take, 7200 by
// default; the program is killed after it) and
// updater_skip_signature_check (false by default; true lets unsigned
// packages of an unsigned mirror through, with a warning at every run).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CServerServiceConfig;
class Exception;
class CSoftwareRepository;

class CServerUpdater {
public:
    enum Mode : uint32_t { kSoftwarePackage = 0, kServer = 1 };
    static constexpr int32_t kDefaultTimeoutSeconds = 7200;

    // config null: the server's registered configuration.
    explicit CServerUpdater(const CServerServiceConfig* config = nullptr);

    // The one start of the updater; true for exit code 0. The server's own
    // update (kServer, not checkOnly) is started detached and not waited for
    // (it replaces the running server's files); it answers true.
    bool RunUpdate(const std::wstring& installDirectory, const std::wstring& entityName, uint32_t softwareId,
                   uint32_t mode, bool checkOnly) const;
    // The arguments of such a run, in order.
    std::vector<std::wstring> BuildArguments(const std::wstring& installDirectory, const std::wstring& entityName,
                                             uint32_t softwareId, uint32_t mode, bool checkOnly) const;

    void UpdateServer() const;
    // Component 0 (the server) only: whether an update is available; false
    // for any other component.
    bool CheckForUpdate(uint32_t component) const;

    // Updates the package's folder of the repository (the package's Name as
    // entity); true when the updater changed files. An unknown id throws the
    // repository's 6004.
    bool UpdateSoftwarePackage(CSoftwareRepository& repository, uint32_t softwareId) const;
    // UpdateSoftwarePackage for every installable package of the repository
    // in id order but the agent's own (3) and those include refuses; the ids
    // that were updated. With failed, a package's failure goes there and the
    // next package follows; without, it is thrown.
    std::vector<uint32_t> UpdateAllPackages(
        CSoftwareRepository& repository, const std::function<bool(uint32_t softwareId)>& include = {},
        const std::function<void(uint32_t softwareId, const Exception& failure)>& failed = {}) const;
    static constexpr uint32_t kAgentSoftwareId = 3;

    // The updater program and its configuration files.
    static std::wstring GetProgramPath();
    static std::wstring GetConfigPath(uint32_t mode);

private:
    const CServerServiceConfig& Config() const;
    // The URL of the default mirror ("http://host:port"); empty without one.
    // Throws message 7740 for a mirror that nobody knows.
    std::wstring MirrorUrl() const;

    const CServerServiceConfig* m_config;
};
