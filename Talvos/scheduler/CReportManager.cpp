#include "scheduler/CReportManager.h"

#include "scheduler/CReportTemplate.h"
#include "scheduler/ReportMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "nodes/CNodeContainer.h"
#include "repository/CSoftwareRepository.h"
#include "KvPackClient/CKvPackArchive.h"
#include "service/FileTools.h"
#include "service/KvPackLibrary.h"
#include "service/ServerGlobals.h"

#include <stdlib.h>
#include <algorithm>
#include <unistd.h>

namespace {

constexpr uint32_t kOwnLibraryFailed = 7660;
constexpr uint32_t kPackageLibraryFailed = 7214;
constexpr const wchar_t* kOwnLibraryName = L"libReporting.so";

// The file-name part of an archive entry's name; empty for a name that
// names no file of its own.
std::wstring EntryFileName(const std::wstring& name) {
    const size_t separator = name.find_last_of(L"/\\");
    std::wstring file = separator == std::wstring::npos ? name : name.substr(separator + 1);
    if (file == L"." || file == L"..") file.clear();
    return file;
}

}  // namespace

CReportManager::CReportManager(ReportEnvironment environment, ReportLibrarySignatureCheck check)
    : CReportLibs(std::move(check)), m_environment(std::move(environment)) {}

CReportManager::~CReportManager() { ReleaseTemplates(); }

void CReportManager::LoadReportLibraries(CSoftwareRepository* repository, const Notification& notify) {
    const std::wstring path = JoinPath(m_environment.programDirectory, kOwnLibraryName);
    if (!TryLoadLibrary(kServerSoftwareId, path)) {
        ReportToServerLog(KvLogCritical, kOwnLibraryFailed);
        throw ReportException(kOwnLibraryFailed);
    }
    m_repository = repository;
    if (!repository) return;
    // A copy: the repository's lock is not held while libraries open.
    for (const auto& [id, entry] : repository->GetAllSoftwareRecords()) {
        if (entry.GetReportLib().empty()) continue;
        const std::wstring libraryPath = repository->GetPackageFilePath(entry, entry.GetReportLib());
        try {
            TryLoadLibrary(id, libraryPath);
        } catch (const CKvLocalizedException& e) {
            ReportToServerLog(KvLogError, kPackageLibraryFailed, e.GetDisplayText(), entry.GetName());
            if (notify) {
                const CKvMessage message(GetMessageLocalizer());
                notify(message.FormatPortableText(kPackageLibraryFailed, CKvMessageParam(e.GetDisplayText()),
                                                  CKvMessageParam(entry.GetName())));
            }
        }
    }
}

std::vector<uint32_t> CReportManager::GetOfferingSoftwareIds() {
    std::vector<uint32_t> ids = GetLibraryIds();
    if (!m_repository) return ids;
    const std::vector<uint32_t> packages = m_repository->GetSoftwareIds();
    std::erase_if(ids, [&](uint32_t id) {
        return id != kServerSoftwareId && !std::binary_search(packages.begin(), packages.end(), id);
    });
    return ids;
}

std::wstring CReportManager::GetSoftwarePackageName(uint32_t softwareId) {
    if (!m_repository) return std::wstring();
    try {
        return m_repository->GetSoftware(softwareId).GetName();
    } catch (...) {
        return std::wstring();
    }
}

void CReportManager::LoadTemplates(CScheduler& scheduler) {
    ReleaseTemplates();
    auto templates = std::make_unique<CReportTemplates>(*this, m_environment, scheduler);
    templates->Load();
    m_templates = std::move(templates);
}

void CReportManager::ReleaseTemplates() { m_templates.reset(); }

CReportTemplates& CReportManager::GetTemplates() {
    if (!m_templates) throw Exception(L"The report templates are not loaded.", -1);
    return *m_templates;
}

void CReportManager::CollectReportInfos(const std::vector<uint32_t>& nodeIds, int64_t softwareId,
                                        std::vector<ServerReportInfo>& infos, bool unique, bool allPackages) {
    std::vector<uint32_t> softwareIds;
    if (allPackages) {
        softwareIds = GetOfferingSoftwareIds();
    } else if (CNodeContainer* nodes = GetNodeContainer()) {
        CNodeContainer::IdList unionIds, intersection;
        try {
            nodes->GetNodesSoftwareInfo(nodeIds, unionIds, intersection, nullptr, false);
        } catch (const CKvLocalizedException& e) {
            KVLOG(KvLogDebug, L"Installed software of the report's nodes: " << e.GetDisplayText());
        }
        softwareIds.assign(unionIds.begin(), unionIds.end());
    }
    CReportLibs::CollectReportInfos(softwareIds, softwareId, infos, unique);
}

std::wstring CReportManager::LayoutPath() const {
    return JoinPath(m_environment.programDirectory, L"ReportTemplate.html");
}
std::wstring CReportManager::ArchivePath() const {
    return JoinPath(m_environment.programDirectory, L"ReportTemplate.zip");
}

std::wstring CReportManager::RenderReportToTempFile(int32_t templateId, uint32_t reportId,
                                                    const std::wstring& directory,
                                                    const std::vector<uint32_t>& rowOrder) {
    auto reportTemplate = GetTemplates().GetTemplate(templateId);
    std::string pattern = WideToUtf8(JoinPath(directory, L"HtmXXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw ReportException(7223, Utf8ToWide(pattern));
    ::close(fd);
    const std::wstring path = Utf8ToWide(pattern);
    try {
        reportTemplate->RenderReport(reportId, LayoutPath(), rowOrder, path);
    } catch (...) {
        RemoveFile(path, true);
        throw;
    }
    return path;
}

bool CReportManager::FindArchiveEntry(int32_t position, const std::wstring* extractTo, std::wstring& name) {
    name.clear();
    if (position < 0) return false;
    LoadKvPackLibraryOrThrow(JoinPath(m_environment.programDirectory, L"KvPack.dll"));
    CKvPackArchive archive(ArchivePath());
    const KvPackEntry* entry = archive.FindFirst();
    for (int32_t i = 0; entry && i < position; ++i) entry = archive.FindNext();
    if (!entry) return false;
    const std::wstring file = EntryFileName(Utf8ToWide(entry->szFileName));
    if (file.empty()) return false;
    if (extractTo) archive.ExtractFile(entry, *extractTo, file);
    name = file;
    return true;
}

bool CReportManager::GetReportTemplateArchiveEntryName(int32_t position, std::wstring& name) {
    return FindArchiveEntry(position, nullptr, name);
}

bool CReportManager::ExtractReportTemplateArchiveEntry(int32_t position, const std::wstring& directory,
                                                       std::wstring& path) {
    std::wstring name;
    if (!FindArchiveEntry(position, &directory, name)) return false;
    path = JoinPath(directory, name);
    return true;
}
