#pragma once
// The server's store of software packages: the entries in memory, their
// index "Software.ini" (UTF-16LE) and one folder per entry below the
// repository folder (<data>/Software/<id>/), the GUI plug-ins of the
// installable packages, and the import and update of package files.
//
// Every operation holds the repository's reader/writer lock for its whole
// run, shared or exclusive as its comment says; the thread that holds it
// exclusively may take it again. A thread that holds it shared must never
// ask for it exclusively. The reporting libraries' lock is only ever taken
// after this one.

#include "repository/CGuiPluginManager.h"
#include "repository/CSoftwarePackageInfo.h"

#include "nodes/ISoftwareRepositoryQueries.h"
#include "service/CReadWriteLock.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CKvServerConfiguration;
class CConfigTree;
class PackageDescriptor;

class CSoftwareRepository : public ISoftwareRepositoryQueries {
public:
    // The configuration gives the repository folder and the log of its
    // warnings and errors.
    explicit CSoftwareRepository(CKvServerConfiguration& configuration);
    ~CSoftwareRepository() override;

    CSoftwareRepository(const CSoftwareRepository&) = delete;
    CSoftwareRepository& operator=(const CSoftwareRepository&) = delete;

    // Where the failures of a batch update go (the session manager's pending
    // update notifications); none: they are logged only.
    void SetUpdateNotificationSink(std::function<void(const std::wstring&)> sink);
    // The archive library's file ("KvPack.dll" of the program directory by
    // default).
    void SetKvPackLibraryPath(const std::wstring& path) { m_kvPackPath = path; }
    // The most bytes one import or update may extract (2 GiB by default).
    static constexpr uint64_t kDefaultExtractionLimit = uint64_t(2) << 30;
    void SetExtractionLimit(uint64_t bytes) { m_extractionLimit = bytes; }
    uint64_t GetExtractionLimit() const { return m_extractionLimit; }
    // The limit in bytes from the setting's text, a whole number of MiB from
    // 1 to 1048576 (1 TiB); empty gives the default, anything else the
    // default with a warning in the log.
    static uint64_t ExtractionLimitFromSetting(const std::wstring& mebibytes);

    // ---- readers (shared) ----
    // A copy of the entry; an unknown id throws 6004.
    CSoftwarePackageInfo GetSoftware(uint32_t id);
    bool HasSoftware(uint32_t id) override;
    // The Name, or the id in decimal for an unknown id.
    std::wstring GetSoftwareName(uint32_t id);
    bool IsOsSupported(uint32_t id, uint32_t osCode) override;
    // The ids of all installable packages, ascending.
    std::vector<uint32_t> GetSoftwareIds();
    // Appends the installable ids not in the list yet that the OS supports.
    void AddOsMatchingSoftwareIds(std::vector<uint32_t>& ids, uint32_t osCode);
    bool IsTempSoftware(uint32_t id);
    bool GetWithInstaller(uint32_t id) override;
    void GetModifiableSoftware(uint32_t osCode, std::vector<uint32_t>& ids) override;
    // The console list: one child "Software" per installable package.
    bool ListSoftware(CConfigTree& tree);
    std::map<uint32_t, CSoftwarePackageInfo> GetAllSoftwareRecords();
    // Whether the console's copy (digest) of a file is current: kind 0 the
    // GUI plug-in, 1 the icon, 2 the plug-in's dependency archive. The path
    // of the file is handed out.
    bool CheckSoftwareFile(uint32_t id, int32_t kind, const std::wstring& digest, std::wstring& path);
    // True when the lock could not be taken shared within one second.
    bool IsBusy();

    // The folder of the repository, of an entry, and a file of an entry (an
    // empty name gives the entry's folder).
    std::wstring GetRepositoryFolder() const;
    std::wstring GetPackageFilePath(const CSoftwarePackageInfo& entry, const std::wstring& fileName) const;
    std::wstring GetPackageFilePath(uint32_t id, const std::wstring& fileName) const;
    std::wstring GetIndexPath() const;

    // ---- changes (exclusive) ----
    // Adds an entry (a plain file set gets the smallest free id from 65535),
    // creates its folder and saves the index; 13 or 14 for a name or id in
    // use, 1208-style refusals for names that cannot be stored.
    bool AddSoftware(CSoftwarePackageInfo& entry, uint32_t& id);
    bool AddFileToSoftware(uint32_t id, const std::wstring& fileName);
    // Takes MaxCount and Version of the given entry into the stored one.
    bool ChangeSoftwarePackage(const CSoftwarePackageInfo& entry);
    bool RemoveSoftware(uint32_t id);
    bool SaveIni();
    // True, or throws 6000 on a damaged section (entries before it stay and
    // no later save writes the index).
    bool LoadIni();
    bool IsLoadFailed() const { return m_loadFailed; }

    // ---- import and update (exclusive) ----
    bool AddSoftwarePackage(const std::wstring& packagePath, std::list<CSoftwarePackageInfo>& added);
    bool HandlePackageFile(const std::wstring& packagePath, CSoftwarePackageInfo& entry,
                           const std::wstring& extractionFolder, bool byIndex, uint32_t indexOrId);
    bool ExtractFileFromZip(const std::wstring& archive, const std::wstring& pattern,
                            const std::wstring& extractionFolder, std::wstring& extracted, uint32_t index);
    bool ExtractPackageFiles(const std::wstring& archive, const PackageDescriptor& descriptor,
                             const std::wstring& extractionFolder);
    bool MovePackageFiles(const std::wstring& source, const std::wstring& target, std::list<std::wstring> files,
                          const std::list<std::wstring>& keep, const std::list<std::wstring>& copy);
    void CheckRequiredServerVersion(const std::wstring& required);
    bool UpdateSoftwarePackage(uint32_t id, const std::wstring& extractionFolder);
    bool UpdateSoftwarePackages(const std::list<uint32_t>& ids, const std::wstring& extractionFolder);

    // ---- GUI plug-ins (the manager's own rules) ----
    bool GetSetupDefaults(uint32_t id, CPluginConfigData& defaults, bool& hasSetup);
    bool GetConfigDefaults(uint32_t id, CPluginConfigData& defaults);
    bool GetCommands(uint32_t id, GuiPluginCommandList& commands);
    std::wstring GetGuiPluginDigest(uint32_t id);
    bool HasGuiPlugin(uint32_t id);
    bool QueryGuiPluginPath(uint32_t id, std::wstring& path);

    // The lock, for the tests and the console operations that check it.
    CReadWriteLock& GetLock() { return m_lock; }


private:
    struct ExtractionBudget;

    const CSoftwarePackageInfo* Find(uint32_t id) const;
    void RegisterGuiPlugin(const CSoftwarePackageInfo& entry);
    // The reporting library of an entry, through the report manager (none
    // running: logged, loaded when it starts); its file is signature-checked
    // first.
    void LoadReportLibrary(const CSoftwarePackageInfo& entry);
    void UnloadReportLibrary(uint32_t id);
    void CheckStorable(const CSoftwarePackageInfo& entry, uint32_t refusal) const;
    std::wstring ServerVersionText();
    bool ExtractFileFromZipAt(const std::wstring& archive, const std::wstring& pattern,
                              const std::wstring& extractionFolder, std::wstring& extracted, uint32_t index, int depth,
                              ExtractionBudget& budget);
    bool ExtractPackageFilesAt(const std::wstring& archive, const PackageDescriptor& descriptor,
                               const std::wstring& extractionFolder, int depth, ExtractionBudget& budget);
    void ReportLog(int level, uint32_t id, const std::wstring& p1);
    void ReportLog(int level, uint32_t id, const std::wstring& p1, const std::wstring& p2);

    CKvServerConfiguration& m_configuration;
    std::map<uint32_t, CSoftwarePackageInfo> m_entries;
    bool m_loadFailed = false;
    CReadWriteLock m_lock;
    CGuiPluginManager m_guiPlugins;
    std::function<void(const std::wstring&)> m_updateSink;
    std::wstring m_kvPackPath;
    uint64_t m_extractionLimit = kDefaultExtractionLimit;
};
