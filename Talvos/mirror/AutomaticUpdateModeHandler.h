#pragma once
// The server's update mirrors: one channel (VekServerGuxInterface) per
// configured mirror, keyed by the mirror's server name, kept in line with the
// entry list the consoles store, and the questions the other parts of the
// server ask about a mirror by its name.
//
// No call to a mirror happens under the handler's lock: sessions of new
// mirrors are opened before the map changes, and removed mirrors are taken
// out of the map under the lock and ended after it is released. Lock order:
// the node tree, this handler, the consoles' mirror sessions, a connection; a
// mirror object, its settings.

#include "mirror/GuxServerEntry.h"
#include "mirror/VekServerGuxInterface.h"

#include "guxinterface/IGuxChannel.h"
#include "nodes/IUpdateMirrorSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CJobExecutor;
class CNodeContainer;

class AutomaticUpdateModeHandler {
public:
    struct Settings {
        // The text that identifies the server to a mirror: "ClientType=Vek(<guid>)".
        std::wstring clientType;
        // The authorities a mirror's certificate is checked against when an
        // entry asks for server authentication; empty: the system's.
        std::string caFile;
        // Whether a mirror that comes up has its products synchronised with
        // the software repository.
        std::function<bool()> automaticPackageSync;
        // Ends the consoles' mirror sessions with a mirror (by host name).
        std::function<void(const std::wstring&)> dropConsoleSessions;
        // Posts a change of the mirror list (code 26) to the consoles.
        std::function<void()> postMirrorListChanged;
        // How the channels reach the mirrors (SOAP when null); the poll
        // interval and back-off of the notification handler (0: defaults).
        std::shared_ptr<IGuxChannelFactory> channels;
        int32_t pollIntervalMs = 0;
        int32_t maxBackoffMs = 0;

        // What the work on product notifications and the package
        // synchronisation use; a step whose part is missing fails with a
        // "... is not available yet" error.
        // The server name of the default mirror ("vek_default_gux").
        std::function<std::wstring()> defaultMirror;
        // Adds an update notification for the consoles (kept once).
        std::function<void(const std::wstring&)> addUpdateNotification;
        // Updates the package from the default mirror; throws on failure.
        std::function<void(uint32_t softwareId)> updateSoftwarePackage;
        // The repository's package ids in its order, and a package's name
        // (throws for an unknown id).
        std::function<std::vector<uint32_t>()> softwareIds;
        std::function<std::wstring(uint32_t softwareId)> softwareName;
        // The node tree whose computers get the updates, and the executor
        // their update jobs are queued on (null: the server's).
        CNodeContainer* nodes = nullptr;
        CJobExecutor* executor = nullptr;
    };

    AutomaticUpdateModeHandler(const std::vector<GuxServerEntry>& entries, Settings settings);
    virtual ~AutomaticUpdateModeHandler();
    AutomaticUpdateModeHandler(const AutomaticUpdateModeHandler&) = delete;
    AutomaticUpdateModeHandler& operator=(const AutomaticUpdateModeHandler&) = delete;

    // Brings the mirror objects in line with the entry list.
    void InitGuxInterface(const std::vector<GuxServerEntry>& entries);

    bool HasMirror(const std::wstring& serverName);
    bool IsTestMode(const std::wstring& serverName);
    bool IsConnected(const std::wstring& serverName);
    bool IsUpdating(const std::wstring& serverName);
    std::wstring GetHttpServerIp(const std::wstring& serverName);
    int32_t GetHttpServerPort(const std::wstring& serverName);
    int32_t GetHttpServerTestPort(const std::wstring& serverName);
    // Appends the server name of every mirror in ascending order.
    void ListMirrors(std::vector<std::wstring>& names);
    // The entries the mirror objects were last made from.
    std::vector<GuxServerEntry> GetEntries();
    // Appends the names of the connected mirrors in automatic update mode.
    void ListAutomaticMirrors(std::vector<std::wstring>& names);
    // What the node tree and the updater ask: the automatic mirrors, a
    // mirror's test mode (false for a name that is no mirror) and its HTTP
    // port.
    IUpdateMirrorSettings& MirrorSettings() { return m_settingsView; }

    // The mirror object of the name (shared, so that it outlives a removal
    // while the caller uses it); an unknown name throws 7740.
    std::shared_ptr<VekServerGuxInterface> FindMirror(const std::wstring& serverName);

    // What the mirror objects ask of the handler.
    bool GetAutomaticPackageSync() const;
    void DropConsoleSessions(const std::wstring& serverName);
    // Whether the mirror holds update files for the product: it mirrors the
    // product (of its test files in test mode) with at least one version.
    bool HasUpdateFilesForProduct(const std::wstring& serverName, uint32_t productId);
    // Adds the product to every mirror, in name order; the first refusal
    // throws 7735 (that mirror, its text) and the later mirrors are not asked.
    void AddProduct(uint32_t productId);
    // Removes the product from every mirror; a refusal is logged (7736) and
    // the next mirror asked.
    void RemoveProduct(uint32_t productId);

    // The work on a mirror's product notification (on the mirror's worker):
    // update notifications and package updates when the default mirror
    // reports live products, then for every computer that selected this
    // mirror a pending update command (pull mode, for a product it holds)
    // or an update job (kind 4). An agent that cannot get the job now gets
    // the pending update command instead.
    virtual void ProcessUpdatedProducts(bool live, const std::wstring& serverName, const std::vector<uint32_t>& ids);
    // Updates the package from the default mirror when live; a failure is
    // logged (7629) and goes no further.
    void TryUpdateSoftwarePackage(uint32_t productId, bool live);
    // Makes the mirror's product list the repository's packages and the
    // server and console: missing products are added, others removed (those
    // without an id by name). Single failures are passed over.
    virtual void SynchronizePackages(const std::wstring& serverName);

private:
    class SettingsView : public IUpdateMirrorSettings {
    public:
        explicit SettingsView(AutomaticUpdateModeHandler& owner) : m_owner(owner) {}
        void GetAutomaticUpdateMode(std::vector<std::wstring>& serverNames) override;
        bool IsTestMode(const std::wstring& serverName) override;
        bool GetHttpServerPort(const std::wstring& serverName, uint16_t& port) override;

    private:
        AutomaticUpdateModeHandler& m_owner;
    };

    std::shared_ptr<VekServerGuxInterface> MakeMirror(const GuxServerEntry& entry);
    // The product's update for one computer (pull mode: the pending command).
    void GiveUpdate(uint32_t nodeId, const std::wstring& netName, bool usePull, uint32_t productId);
    void AddUpdateCommand(uint32_t nodeId, const std::wstring& netName, uint32_t productId);
    // The mirror objects in name order (the lock is not held while they are asked).
    std::vector<std::shared_ptr<VekServerGuxInterface>> Mirrors();

    Settings m_settings;
    std::mutex m_initMutex;  // one change of the entry list at a time
    std::mutex m_lock;       // guards the entries and the map
    std::vector<GuxServerEntry> m_entries;
    std::map<std::wstring, std::shared_ptr<VekServerGuxInterface>> m_mirrors;
    SettingsView m_settingsView{*this};
};
