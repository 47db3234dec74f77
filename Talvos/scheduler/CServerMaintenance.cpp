/*
 * Joins the updater, the software repository and the node tree into the operations that server
 * tasks call. For a package update the updater works first, and the repository then takes over
 * what changed by way of a temporary extraction folder. An import gathers hosts from the network
 * or the directory, lets the tree work out the changes and applies them. The repository, the
 * mirror check and the tree may be absent, in which case the operation that needs them throws.
 */
#include "scheduler/CServerMaintenance.h"

#include "scheduler/CLdapDirectory.h"
#include "scheduler/CServerUpdater.h"
#include "scheduler/CVekImporter.h"

#include "nodes/CNodeContainer.h"
#include "nodes/NodeTreeMessages.h"
#include "repository/CSoftwareRepository.h"

#include "service/FileTools.h"
#include "service/ServerGlobals.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <stdlib.h>

#include <list>

namespace {

constexpr uint32_t kNoMirrorFiles = 7668;
constexpr uint32_t kOnlyOnePackage = 7757;

[[noreturn]] void NotAvailableYet(const std::wstring& what) { throw Exception(what + L" is not available yet.", -1); }

// An extraction folder of one package update below the temporary folder,
// private to it (two updates never share or empty each other's folder) and
// removed with everything in it when the update ends.
class UpdateFolder {
public:
    explicit UpdateFolder(const std::wstring& parent) {
        if (parent.empty()) throw Exception(L"No temporary folder is set for package updates.", -1);
        if (!DirExists(parent) && !CreateDirectoryTree(parent))
            throw Exception(L"The temporary folder " + parent + L" cannot be created.", -1);
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
        // string holds the real path afterwards. The folder is created with access for its owner
        // only.
        std::string pattern = WideToUtf8(JoinPath(parent, L"UpdateXXXXXX"));
        if (!::mkdtemp(pattern.data())) throw Exception(L"No extraction folder can be made in " + parent + L".", -1);
        m_path = Utf8ToWide(pattern);
    }
    // Runs on an exception too, so a failed take-over leaves no extracted files behind.
    ~UpdateFolder() { RemoveDir(m_path, true, true); }
    UpdateFolder(const UpdateFolder&) = delete;
    UpdateFolder& operator=(const UpdateFolder&) = delete;
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

}  // namespace

// The updater is kept by reference and the tree and configuration as plain pointers, so they must
// outlive this object.
CServerMaintenance::CServerMaintenance(const CServerUpdater& updater, std::function<void(const std::wstring&)> notify,
                                       CNodeContainer* nodes, const CServerServiceConfig* config,
                                       PackageUpdateSources packages)
    : m_updater(updater),
      m_notify(std::move(notify)),
      m_nodes(nodes),
      m_config(config),
      m_packages(std::move(packages)) {}

bool CServerMaintenance::CheckForServerUpdate() { return m_updater.CheckForUpdate(0); }

CSoftwareRepository& CServerMaintenance::Repository() const {
    if (!m_packages.repository) NotAvailableYet(L"The software repository");
    return *m_packages.repository;
}

void CServerMaintenance::CheckMirrorHolds(uint32_t productId) const {
    // An unset callback is reported as a missing mirror, not as a mirror without files. Calling it
    // unset would throw std::bad_function_call instead.
    if (!m_packages.mirrorHasUpdateFiles) NotAvailableYet(L"The update mirror");
    if (!m_packages.mirrorHasUpdateFiles(productId)) throw MakeNodeException(kNoMirrorFiles);
}

bool CServerMaintenance::UpdateAllPackages() {
    CSoftwareRepository& repository = Repository();
    // Only a count of exactly one is refused; an empty repository passes.
    if (repository.GetSoftwareIds().size() == 1) throw MakeNodeException(kOnlyOnePackage);
    if (!m_packages.mirrorHasUpdateFiles) NotAvailableYet(L"The update mirror");
    // Packages the mirror does not hold are passed over. One package's
    // failure is named to the consoles and the others go on, so that every
    // package the updater changed is taken over.
    const std::vector<uint32_t> updated = m_updater.UpdateAllPackages(
        repository, m_packages.mirrorHasUpdateFiles, [this](uint32_t id, const Exception& failure) {
            const std::wstring text = failure.GetDisplayText();
            KVLOG(KvLogError, L"The update of software package " << id << L" failed: " << text);
            PostUpdateNotification(text);
        });
    // The folder is made only when a package changed, so a missing temporary folder setting does
    // not disturb a run without changes. All changed packages share one folder and one repository
    // call.
    if (!updated.empty()) {
        UpdateFolder folder(m_packages.temporaryFolder);
        repository.UpdateSoftwarePackages(std::list<uint32_t>(updated.begin(), updated.end()), folder.Path());
    }
    return true;
}

bool CServerMaintenance::UpdateSoftwarePackage(uint32_t softwareId) {
    CSoftwareRepository& repository = Repository();
    CheckMirrorHolds(softwareId);
    if (!m_updater.UpdateSoftwarePackage(repository, softwareId)) return false;
    TakeOverPackage(softwareId);
    return true;
}

void CServerMaintenance::TakeOverPackage(uint32_t softwareId) {
    CSoftwareRepository& repository = Repository();
    // A named local, so that the folder exists until the repository call has returned.
    UpdateFolder folder(m_packages.temporaryFolder);
    repository.UpdateSoftwarePackage(softwareId, folder.Path());
}

void CServerMaintenance::ImportComputers(const ImportTaskParameters& parameters, uint32_t& added, uint32_t& removed) {
    // Set before anything can throw, so the caller has defined counts after a failure too.
    added = removed = 0;
    if (!m_nodes) NotAvailableYet(parameters.ImportType == 2 ? L"The network import" : L"The directory import");
    std::vector<ImportHostEntry> hosts;
    // Computers the tree holds elsewhere move into the imported groups for a
    // network import and for directory imports that keep a structure.
    bool move = true;
    if (parameters.ImportType == 2) {
        CVekImporter::ImportFromNetwork(parameters.ImportNetworkSetting == 1, hosts);
    } else {
        // A configuration given at construction wins; otherwise the server's current one is looked
        // up anew at each directory import.
        const CServerServiceConfig* config = m_config ? m_config : GetServerConfig();
        if (!config) NotAvailableYet(L"The directory import");
        CLdapDirectory directory(config);
        CVekImporter(directory, *config).ImportFromDirectory(parameters.ImportAdsSetting, hosts);
        move = parameters.ImportAdsSetting != 0;
    }
    std::vector<ImportHostEntry> changes;
    m_nodes->ImportHosts(hosts, changes);
    for (ImportHostEntry& change : changes) {
        // An entry the tree reports as InTree is to be removed and one in another state added.
        // Three entries with one InTree give added 2 and removed 1. The kind must be set first,
        // because the next line counts by it and AddRemoveComputers receives it.
        change.kind = change.state == ImportHostEntry::InTree ? ImportHostEntry::Remove : ImportHostEntry::Add;
        ++(change.kind == ImportHostEntry::Add ? added : removed);
    }
    m_nodes->AddRemoveComputers(changes, move);
}

void CServerMaintenance::PostUpdateNotification(const std::wstring& text) {
    // Without a callback the text is dropped, so callers need no check of their own.
    if (m_notify) m_notify(text);
}
