#pragma once
// The loaded reporting libraries, one per software id (3 is the server's own
// library), and the listing of the report kinds they offer.
//
// A library is opened only after the signature check has accepted its file,
// and only by an absolute path. Its entry points are resolved into locals and
// taken into the registry only when all three are there and the interface
// version holds; a failed re-open removes the entry, so that nothing ever
// calls an entry point of a library that is gone.
//
// One recursive lock guards the map and every call into a library:
// LoadLibrary, UnloadLibrary and CollectReportInfos take it themselves; the
// callers of GetLibrary, HasLibrary, ReloadLibrary and ReleaseLibrary hold it.

#include "ReportPlugin/ReportInterface.h"
#include "service/IReportLibraries.h"
#include "sessions/ReportRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Whether the file at the path may be opened (its signature is valid).
using ReportLibrarySignatureCheck = std::function<bool(const std::wstring& path)>;
// The check with the build's keys: a signature block made with the primary key.
ReportLibrarySignatureCheck BuiltInReportLibraryCheck();

// One loaded library. Moving hands the module over; the destructor frees it.
class ReportLibrary {
public:
    ReportLibrary() = default;
    explicit ReportLibrary(std::wstring path) : m_path(std::move(path)) {}
    ReportLibrary(ReportLibrary&& other) noexcept;
    ReportLibrary& operator=(ReportLibrary&& other) noexcept;
    ~ReportLibrary();

    const std::wstring& Path() const { return m_path; }
    bool IsOpen() const { return m_module != nullptr; }
    // Null while the library is released.
    GetReportInfosFunc GetReportInfos() const { return m_getReportInfos; }
    GetReportFunc GetReport() const { return m_getReport; }

    // Frees the module and forgets the entry points.
    void Release();
    // Takes the module and entry points.
    void Take(void* module, GetReportInfosFunc infos, GetReportFunc report);

private:
    void* m_module = nullptr;
    std::wstring m_path;
    GetReportInfosFunc m_getReportInfos = nullptr;
    GetReportFunc m_getReport = nullptr;
};

class CReportLibs : public IReportLibraries {
public:
    explicit CReportLibs(ReportLibrarySignatureCheck check = BuiltInReportLibraryCheck());
    virtual ~CReportLibs();
    CReportLibs(const CReportLibs&) = delete;
    CReportLibs& operator=(const CReportLibs&) = delete;

    // Registers and opens the library. An id that has one throws 7208 with
    // the path; a version or export that does not hold throws 7211, 7212 or
    // 7210 (nothing registered). False (7210 logged) when the file cannot be
    // opened at all: a relative path, a refused signature, a failed load.
    bool TryLoadLibrary(uint32_t softwareId, const std::wstring& path);
    // TryLoadLibrary; a false result throws 7210 with the path.
    void LoadLibrary(uint32_t softwareId, const std::wstring& path) override;
    // An unknown id throws 7209.
    void UnloadLibrary(uint32_t softwareId) override;
    bool HasLibrary(uint32_t softwareId) override;
    bool ReleaseLibrary(uint32_t softwareId) override;
    // Opens the registered library again from its stored path; an id without
    // a library is loaded from the path. A failed re-open removes the entry
    // and throws what made it fail.
    bool ReloadLibrary(uint32_t softwareId, const std::wstring& path) override;
    std::recursive_mutex& Lock() override { return m_lock; }

    // The entry of the id; an unknown id throws 7209. The caller holds the lock.
    ReportLibrary& GetLibrary(uint32_t softwareId);
    // The registered ids, ascending.
    std::vector<uint32_t> GetLibraryIds();
    // The ids whose report kinds count as those of "all packages": here
    // every registered id. Not called with the lock held.
    virtual std::vector<uint32_t> GetOfferingSoftwareIds() { return GetLibraryIds(); }
    // The name of the software package of the id (in messages); empty here.
    // Not called with the lock held.
    virtual std::wstring GetSoftwarePackageName(uint32_t /*softwareId*/) { return std::wstring(); }

    // Appends the report kinds of the libraries of those software ids (in
    // that order) whose id is the wanted one (kAnySoftware: any). With
    // unique, a kind whose id is listed already is passed over. An id
    // without a usable library, or whose library fails, is passed over.
    static constexpr int64_t kAnySoftware = -1;
    void CollectReportInfos(const std::vector<uint32_t>& softwareIds, int64_t wantedSoftwareId,
                            std::vector<ServerReportInfo>& infos, bool unique);

private:
    // Opens the entry's file and takes its entry points when all hold; false
    // when the file cannot be opened. Throws for a version or export fault,
    // leaving the entry without a module.
    bool Open(ReportLibrary& library);

    ReportLibrarySignatureCheck m_check;
    std::recursive_mutex m_lock;
    std::map<uint32_t, ReportLibrary> m_libraries;
};
