#pragma once
// The report manager: the reporting libraries (its base), the template table,
// the HTML pages of reports and the files of their layout.
//
// The session manager makes it at start with the libraries, loads the
// templates once the scheduler runs and releases them before the scheduler
// goes (saved, every schedule removed, a running generation waited for);
// the libraries go with the manager.

#include "scheduler/CReportLibs.h"
#include "scheduler/CReportTemplates.h"
#include "scheduler/ReportEnvironment.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSoftwareRepository;

class CReportManager : public CReportLibs {
public:
    static constexpr uint32_t kServerSoftwareId = 3;

    explicit CReportManager(ReportEnvironment environment,
                            ReportLibrarySignatureCheck check = BuiltInReportLibraryCheck());
    ~CReportManager() override;

    // Where the failure of a package's library at start goes besides the log
    // (the session manager's pending notifications).
    using Notification = std::function<void(const std::wstring& text)>;

    // The server's own library "libReporting.so" of the program directory as
    // software id 3; when it cannot be opened, 7660 is logged and thrown (a
    // version or export fault throws its own message). Then the reporting
    // library of every package of the repository that names one, in id
    // order: a library that cannot be opened is passed over (7210 logged);
    // one that fails its version or exports gives 7214 in the log and the
    // notification, and the next package follows. The repository (which
    // outlives the manager) also answers GetOfferingSoftwareIds and
    // GetSoftwarePackageName; without one the manager has only its own.
    void LoadReportLibraries(CSoftwareRepository* repository = nullptr, const Notification& notify = {});
    // Makes the template table on the scheduler and loads it; on failure
    // the table is dropped without being saved and the error thrown.
    void LoadTemplates(CScheduler& scheduler);
    // Saves the table and removes its schedules; before the scheduler goes.
    void ReleaseTemplates();
    // Throws while no table is loaded.
    CReportTemplates& GetTemplates();

    // The server's own id and the repository's installable packages that
    // have a library (every library without a repository).
    std::vector<uint32_t> GetOfferingSoftwareIds() override;
    // The package's Name in the repository; empty when it has none.
    std::wstring GetSoftwarePackageName(uint32_t softwareId) override;

    // The report kinds for the nodes: with allPackages those of
    // GetOfferingSoftwareIds; otherwise those of the software the nodes have
    // installed.
    void CollectReportInfos(const std::vector<uint32_t>& nodeIds, int64_t softwareId,
                            std::vector<ServerReportInfo>& infos, bool unique, bool allPackages);

    // Renders the report into a new file "Htm..." of the directory and gives
    // its path; nothing is left behind when rendering fails.
    std::wstring RenderReportToTempFile(int32_t templateId, uint32_t reportId, const std::wstring& directory,
                                        const std::vector<uint32_t>& rowOrder);
    // The file name of entry position of "ReportTemplate.zip" (its directory
    // parts dropped at "/" and "\"); false when there is no such entry or its
    // name is empty, "." or "..".
    bool GetReportTemplateArchiveEntryName(int32_t position, std::wstring& name);
    // Extracts that entry into the directory under its file name.
    bool ExtractReportTemplateArchiveEntry(int32_t position, const std::wstring& directory, std::wstring& path);

    std::wstring LayoutPath() const;
    std::wstring ArchivePath() const;

private:
    bool FindArchiveEntry(int32_t position, const std::wstring* extractTo, std::wstring& name);

    ReportEnvironment m_environment;
    CSoftwareRepository* m_repository = nullptr;
    std::unique_ptr<CReportTemplates> m_templates;
};
