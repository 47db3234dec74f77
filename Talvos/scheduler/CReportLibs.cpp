/*
 * Keeps the reporting libraries loaded through dlopen, one for each software id, and asks them
 * which report kinds they offer. Open is the one way in: path, signature, version and entry points
 * must all pass before Take stores the module. Between ReleaseLibrary and ReloadLibrary an entry
 * stays registered with its path but without a module. GetLibrary takes no lock, unlike the
 * methods that change or list the entries, so its caller must hold the lock for as long as it uses
 * the reference.
 */
#include "scheduler/CReportLibs.h"

#include "scheduler/ReportMessages.h"

#include "corlibw/StringConv.h"
#include "signature/BuiltInFileSignature.h"

#include <dlfcn.h>

#include <set>
#include <utility>

namespace {

constexpr uint32_t kLibraryAlreadyRegistered = 7208;
constexpr uint32_t kNoLibrary = 7209;
constexpr uint32_t kCannotLoad = 7210;
constexpr uint32_t kVersionTooLow = 7211;
constexpr uint32_t kVersionTooHigh = 7212;
constexpr uint32_t kOpenedAgain = 7213;

// Closes a module unless it was handed over.
struct ModuleGuard {
    // Set to null once a ReportLibrary owns the module; until then a throw in Open closes it here.
    void* module;
    ~ModuleGuard() {
        if (module) ::dlclose(module);
    }
};

}  // namespace

ReportLibrarySignatureCheck BuiltInReportLibraryCheck() {
    return [](const std::wstring& path) {
        int32_t code = 0;
        const bool valid = BuiltInBlockFileSignature().Verify(path, code, 0, CFileSignature::Digests::FullContent);
        // Both the result and the code have to say valid; either one alone refuses the library.
        if (!valid || code != CFileSignature::kValid) {
            KVLOG(KvLogError, L"The reporting library " << path << L" is not signed validly (code " << code
                                                        << L"); it is not loaded");
            return false;
        }
        return true;
    };
}

// ---- ReportLibrary --------------------------------------------------------------

ReportLibrary::ReportLibrary(ReportLibrary&& other) noexcept
    : m_module(std::exchange(other.m_module, nullptr)),
      m_path(std::move(other.m_path)),
      m_getReportInfos(std::exchange(other.m_getReportInfos, nullptr)),
      m_getReport(std::exchange(other.m_getReport, nullptr)) {}

// Without the self test, Release would close the module and the entry would end up empty.
ReportLibrary& ReportLibrary::operator=(ReportLibrary&& other) noexcept {
    if (this != &other) {
        Release();
        m_module = std::exchange(other.m_module, nullptr);
        m_path = std::move(other.m_path);
        m_getReportInfos = std::exchange(other.m_getReportInfos, nullptr);
        m_getReport = std::exchange(other.m_getReport, nullptr);
    }
    return *this;
}

ReportLibrary::~ReportLibrary() { Release(); }

// The function pointers lead into the module, so they are cleared before it is closed, and callers
// test them for null. m_path stays, because ReloadLibrary opens the library from it again.
void ReportLibrary::Release() {
    m_getReportInfos = nullptr;
    m_getReport = nullptr;
    if (m_module) ::dlclose(std::exchange(m_module, nullptr));
}

void ReportLibrary::Take(void* module, GetReportInfosFunc infos, GetReportFunc report) {
    Release();
    m_module = module;
    m_getReportInfos = infos;
    m_getReport = report;
}

// ---- CReportLibs ----------------------------------------------------------------

CReportLibs::CReportLibs(ReportLibrarySignatureCheck check) : m_check(std::move(check)) {}

CReportLibs::~CReportLibs() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_libraries.clear();
}

// Fails in two ways that callers must both handle: it returns false, after a server log entry,
// when the path, the signature check or dlopen refuses, and it throws when the module was loaded
// but its version or entry points do not fit.
bool CReportLibs::Open(ReportLibrary& library) {
    const std::wstring& path = library.Path();
    if (library.IsOpen()) {
        ReportToServerLog(KvLogWarning, kOpenedAgain, path);
        // While the old module is open, dlopen can hand it back for the same path, and a replaced
        // file would go unnoticed.
        library.Release();
    }
    if (path.empty() || path[0] != L'/') {
        KVLOG(KvLogError, L"The reporting library path " << path << L" is not absolute");
        ReportToServerLog(KvLogError, kCannotLoad, path);
        return false;
    }
    // Comes before dlopen because loading already runs the module's initializers. With no check
    // set, every library is refused.
    if (!m_check || !m_check(path)) {
        ReportToServerLog(KvLogError, kCannotLoad, path);
        return false;
    }
    // RTLD_NOW lets a missing symbol fail here and not in the middle of a report; RTLD_LOCAL keeps
    // the equally named entry points of the libraries apart.
    ModuleGuard module{::dlopen(WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!module.module) {
        const char* error = ::dlerror();
        KVLOG(KvLogError, L"dlopen: " << Utf8ToWide(error ? error : ""));
        ReportToServerLog(KvLogError, kCannotLoad, path);
        return false;
    }
    auto exchange = reinterpret_cast<ExchangeReportVersionFunc>(::dlsym(module.module, kExchangeReportVersionName));
    if (!exchange) throw ReportException(kVersionTooLow);
    int version = 0;
    // Each side learns the other's version, and only equal ones pass. Were the server's version 3,
    // a module that answers 2 would be too low, and one that answers 4 or refuses the exchange too
    // high.
    if (!exchange(kReportInterfaceVersion, &version)) throw ReportException(kVersionTooHigh);
    if (version < kReportInterfaceVersion) throw ReportException(kVersionTooLow);
    if (version > kReportInterfaceVersion) throw ReportException(kVersionTooHigh);
    auto infos = reinterpret_cast<GetReportInfosFunc>(::dlsym(module.module, kGetReportInfosName));
    auto report = reinterpret_cast<GetReportFunc>(::dlsym(module.module, kGetReportName));
    if (!infos || !report) throw ReportException(kCannotLoad, path);
    // Emptying the guard in the same call leaves one owner, so the module is closed once.
    library.Take(std::exchange(module.module, nullptr), infos, report);
    return true;
}

bool CReportLibs::TryLoadLibrary(uint32_t softwareId, const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A released library still counts as registered; ReloadLibrary is the way to open it again.
    if (m_libraries.count(softwareId)) throw ReportException(kLibraryAlreadyRegistered, path);
    ReportLibrary library(path);
    // Nothing is registered on failure, so the same id can be tried again.
    if (!Open(library)) return false;
    m_libraries.emplace(softwareId, std::move(library));
    return true;
}

void CReportLibs::LoadLibrary(uint32_t softwareId, const std::wstring& path) {
    if (!TryLoadLibrary(softwareId, path)) throw ReportException(kCannotLoad, path);
}

void CReportLibs::UnloadLibrary(uint32_t softwareId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Erasing the entry also closes its module, through the destructor of ReportLibrary.
    if (!m_libraries.erase(softwareId)) throw ReportException(kNoLibrary, IdParam(softwareId));
}

bool CReportLibs::HasLibrary(uint32_t softwareId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_libraries.count(softwareId) != 0;
}

// Closes the module but keeps the entry, so that the file can be replaced and then reloaded. An
// unknown id is no error and also gives true.
bool CReportLibs::ReleaseLibrary(uint32_t softwareId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_libraries.find(softwareId);
    if (it != m_libraries.end()) it->second.Release();
    return true;
}

// The path given counts only for an id without an entry; a known id is opened again from its
// stored path. If that fails, by throw or by false, the entry is dropped and the id is unknown
// from then on.
bool CReportLibs::ReloadLibrary(uint32_t softwareId, const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_libraries.find(softwareId);
    if (it == m_libraries.end()) {
        LoadLibrary(softwareId, path);
        return true;
    }
    // A copy, because the erase below destroys the entry that holds the path, and the exception
    // still needs it.
    const std::wstring storedPath = it->second.Path();
    bool opened = false;
    try {
        opened = Open(it->second);
    } catch (...) {
        m_libraries.erase(softwareId);
        throw;
    }
    if (!opened) {
        m_libraries.erase(softwareId);
        throw ReportException(kCannotLoad, storedPath);
    }
    return true;
}

// The reference is good until the entry is erased, as UnloadLibrary or a failed ReloadLibrary
// does.
ReportLibrary& CReportLibs::GetLibrary(uint32_t softwareId) {
    const auto it = m_libraries.find(softwareId);
    if (it == m_libraries.end()) throw ReportException(kNoLibrary, IdParam(softwareId));
    return it->second;
}

std::vector<uint32_t> CReportLibs::GetLibraryIds() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<uint32_t> ids;
    for (const auto& [id, library] : m_libraries) ids.push_back(id);
    return ids;
}

void CReportLibs::CollectReportInfos(const std::vector<uint32_t>& softwareIds, int64_t wantedSoftwareId,
                                     std::vector<ServerReportInfo>& infos, bool unique) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::set<uint32_t> listed;
    // Kinds that the caller already has in infos count as listed. If software 5 and 9 both offer
    // kind 3, unique keeps the one that comes first in softwareIds; without unique both are added.
    for (const ServerReportInfo& info : infos) listed.insert(info.InfoID);
    for (uint32_t softwareId : softwareIds) {
        if (wantedSoftwareId != kAnySoftware && softwareId != wantedSoftwareId) continue;
        try {
            ReportLibrary& library = GetLibrary(softwareId);
            if (!library.GetReportInfos()) continue;  // released: nothing to call
            std::vector<ReportInfo> offered;
            library.GetReportInfos()(offered);
            for (const ReportInfo& offer : offered) {
                const uint32_t id = static_cast<uint32_t>(offer.id);
                if (unique && listed.count(id)) continue;
                listed.insert(id);
                infos.push_back(ServerReportInfo{softwareId, id, offer.title, offer.description, offer.hasTimeframe});
            }
        } catch (const CKvLocalizedException& e) {
            // A failure of this type costs one software's kinds and not the whole list; other
            // exceptions reach the caller.
            KVLOG(KvLogDebug, L"Report kinds of software " << softwareId << L" passed over: " << e.GetDisplayText());
        }
    }
}
