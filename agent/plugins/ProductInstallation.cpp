#include "plugins/ProductInstallation.h"

#include "core/AgentMessages.h"

#include "KvPack/KvPack.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CLibrary.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "corlibw/Thread.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace {

enum : uint32_t {
    MSG_SETUP_EXPORTS_MISSING = 1064,
    MSG_SETUP_NOT_IN_PACKAGE = 1109,
    MSG_OLD_SETUP_REPLACED = 1111,
};

constexpr const wchar_t SETUP_FOLDER[] = L"SETUP";
constexpr const wchar_t ARCHIVE_LIBRARY[] = L"libKvPack.so";
constexpr uint32_t ERROR_BUFFER_SIZE = 1024;

using InstallProduct4Fn = bool (*)(const char* setupDirectory, const ProductRecord* record,
                                   const PluginConfiguration* setupConfiguration,
                                   const PluginConfiguration* productConfiguration, char* error, uint32_t size);
using InstallProduct3Fn = void (*)(const char* setupDirectory, const ProductRecord* record,
                                   const PluginConfiguration* setupConfiguration,
                                   const PluginConfiguration* productConfiguration);

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The archive library, loaded for one search and its nested searches.
struct ArchiveLibrary {
    CLibrary library;
    decltype(&::KvPackInit) init = nullptr;
    decltype(&::KvPackUninit) uninit = nullptr;
    decltype(&::ArchiveOpenW) open = nullptr;
    decltype(&::ArchiveCloseW) close = nullptr;
    decltype(&::ArchiveFindFirst) findFirst = nullptr;
    decltype(&::ArchiveFindNext) findNext = nullptr;
    decltype(&::ArchiveExtractFileW) extract = nullptr;
    void* session = nullptr;

    explicit ArchiveLibrary(const CPathString& installDirectory) {
        const CPathString path = installDirectory.getExtend(ARCHIVE_LIBRARY);
        library.Load(path);
        init = library.GetProc<decltype(init)>("KvPackInit");
        uninit = library.GetProc<decltype(uninit)>("KvPackUninit");
        open = library.GetProc<decltype(open)>("ArchiveOpenW");
        close = library.GetProc<decltype(close)>("ArchiveCloseW");
        findFirst = library.GetProc<decltype(findFirst)>("ArchiveFindFirst");
        findNext = library.GetProc<decltype(findNext)>("ArchiveFindNext");
        extract = library.GetProc<decltype(extract)>("ArchiveExtractFileW");
        if (!init || !uninit || !open || !close || !findFirst || !findNext || !extract)
            throw Exception(L"The archive library " + path + L" lacks an entry point.", -1);
        int32_t error = KVPACK_E_NOT_DONE;
        session = init(0, &error, nullptr);
        if (!session) throw Exception(L"The archive library could not start (" + std::to_wstring(error) + L").", -1);
    }
    ~ArchiveLibrary() {
        if (session) uninit(session);
    }
    ArchiveLibrary(const ArchiveLibrary&) = delete;
    ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;
};

// One open archive, closed when it goes.
struct OpenArchive {
    const ArchiveLibrary& kv;
    void* handle = nullptr;
    OpenArchive(const ArchiveLibrary& library, const std::wstring& path) : kv(library) {
        int32_t error = KVPACK_E_NOT_DONE;
        handle = kv.open(kv.session, path.c_str(), 0, &error, nullptr, 0);
        if (!handle)
            throw Exception(L"The archive " + path + L" cannot be opened (" + std::to_wstring(error) + L").", -1);
    }
    ~OpenArchive() { kv.close(handle); }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
};

bool IsNestedArchive(const std::wstring& lowerName) {
    for (const wchar_t* ext : {L".zip", L".tar", L".rar"}) {
        const std::wstring e(ext);
        if (lowerName.size() >= e.size() && lowerName.compare(lowerName.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// The last part of an entry name: entries are extracted flat into the
// directory, so a folder part of the archive never leads elsewhere.
std::wstring BaseName(const std::wstring& name) {
    const size_t slash = name.find_last_of(L"/\\");
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

bool Search(const ArchiveLibrary& kv, const CPathString& directory, const std::wstring& archiveName,
            const std::wstring& wantedLower, const std::wstring& wanted, int depth) {
    // A package nested deeper than this is taken as damaged.
    if (depth > 8) return false;
    OpenArchive archive(kv, directory.getExtend(archiveName));
    std::vector<std::wstring> nested;
    for (const KvPackEntry* entry = kv.findFirst(archive.handle, nullptr); entry;
         entry = kv.findNext(archive.handle, nullptr)) {
        if (entry->dwAttributes != KVPACK_ATTR_FILE) continue;
        const std::wstring name = BaseName(Utf8ToWide(entry->szFileName));
        const std::wstring lower = Lower(name);
        if (name.empty()) continue;
        if (!IsNestedArchive(lower)) {
            if (lower != wantedLower) continue;
            // Extracted under the wanted name: file names on this platform
            // are case-sensitive, and the library is loaded by that name.
            const int32_t rc = kv.extract(archive.handle, entry, directory.c_str(), wanted.c_str());
            if (rc != KVPACK_OK)
                throw Exception(L"The setup library could not be extracted (" + std::to_wstring(rc) + L").", -1);
            return true;
        }
        // A nested archive of the same name as its parent would overwrite it.
        if (Lower(archiveName) == lower) continue;
        if (kv.extract(archive.handle, entry, directory.c_str(), name.c_str()) != KVPACK_OK) continue;
        if (Search(kv, directory, name, wantedLower, wanted, depth + 1)) return true;
    }
    return false;
}

}  // namespace

bool IsSetupVersionBelowNine(const std::wstring& version) {
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t count = 0;
    size_t start = 0;
    while (start <= version.size() && count < 4) {
        size_t dot = version.find(L'.', start);
        if (dot == std::wstring::npos) dot = version.size();
        if (dot > start)
            parts[count++] = static_cast<uint32_t>(Str2Num(std::wstring_view(version).substr(start, dot - start)));
        start = dot + 1;
    }
    const uint32_t nine[4] = {9, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (parts[i] != nine[i]) return parts[i] < nine[i];
    return false;
}

class ProductInstallationThread : public Thread {
public:
    ProductInstallationThread(const ProductInstallation& owner, CPathString setupDirectory, ProductRecord record,
                              PluginConfiguration setupConfiguration, PluginConfiguration productConfiguration)
        : Thread(L""),
          m_owner(owner),
          m_setupDirectory(std::move(setupDirectory)),
          m_record(std::move(record)),
          m_setupConfiguration(std::move(setupConfiguration)),
          m_productConfiguration(std::move(productConfiguration)) {}
    ~ProductInstallationThread() override { Wait(-1); }

protected:
    void Run() override {
        m_owner.RunOnThread(m_setupDirectory, m_record, m_setupConfiguration, m_productConfiguration);
    }

private:
    const ProductInstallation& m_owner;
    CPathString m_setupDirectory;
    ProductRecord m_record;
    PluginConfiguration m_setupConfiguration;
    PluginConfiguration m_productConfiguration;
};

ProductInstallation::ProductInstallation(ProductInstallationSettings settings) : m_settings(std::move(settings)) {}

ProductInstallation::~ProductInstallation() {
    std::lock_guard<std::mutex> hold(m_sequence);
    m_thread.reset();
}

CPathString ProductInstallation::SetupDirectory(int32_t productId) const {
    return m_settings.dataDirectory.getExtend(SETUP_FOLDER).getExtend(std::to_wstring(productId));
}

CPathString ProductInstallation::PrepareSetupDirectory(int32_t productId) const {
    const CPathString directory = SetupDirectory(productId);
    RemoveDir(directory, true, true);
    CreateDir(directory);
    return directory;
}

void ProductInstallation::RemoveSetupDirectory(int32_t productId) const {
    RemoveDir(SetupDirectory(productId), true, true);
}

bool ProductInstallation::ExtractFromArchive(const CPathString& directory, const std::wstring& archiveName,
                                             const std::wstring& wanted) const {
    try {
        ArchiveLibrary kv(m_settings.installDirectory);
        return Search(kv, directory, archiveName, Lower(wanted), wanted, 0);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"Searching " << archiveName << L" for " << wanted << L" failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogWarning, L"Searching " << archiveName << L" for " << wanted << L" failed: " << Utf8ToWide(e.what()));
    }
    return false;
}

void ProductInstallation::Install(int32_t productId, const FetchPackage& fetch,
                                  const PluginConfiguration& setupConfiguration,
                                  const PluginConfiguration& productConfiguration) {
    std::lock_guard<std::mutex> hold(m_sequence);
    if (m_thread) m_thread->Wait(-1);
    const CPathString directory = PrepareSetupDirectory(productId);
    ProductRecord record = fetch(directory);
    const std::wstring library = Utf8ToWide(record.moduleName);
    const std::wstring package = Utf8ToWide(record.version);
    if (library.empty() || library != BaseName(library) || library == L"." || library == L"..")
        throw Exception(L"The product record names no valid setup library: \"" + library + L"\".", -1);
    if (!ExtractFromArchive(directory, package, library))
        throw Exception(AgentMessage(MSG_SETUP_NOT_IN_PACKAGE, {library, package}), -1);
    auto next = std::make_unique<ProductInstallationThread>(*this, directory, std::move(record), setupConfiguration,
                                                            productConfiguration);
    m_thread = std::move(next);
    if (!m_thread->Start()) throw Exception(L"The installation thread could not start.", -1);
}

void ProductInstallation::WaitForInstallation() {
    std::lock_guard<std::mutex> hold(m_sequence);
    if (m_thread) m_thread->Wait(-1);
}

void ProductInstallation::RunOnThread(const CPathString& setupDirectory, const ProductRecord& record,
                                      const PluginConfiguration& setupConfiguration,
                                      const PluginConfiguration& productConfiguration) const {
    try {
        RunSetupLibrary(setupDirectory, record, setupConfiguration, productConfiguration);
        return;
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"Installing product " << record.productId << L" failed: " << e.text());
        if (m_settings.reportFailure) m_settings.reportFailure(record.productId, e.text());
    } catch (const std::exception& e) {
        const std::wstring text = Utf8ToWide(e.what());
        KVLOG(KvLogError, L"Installing product " << record.productId << L" failed: " << text);
        if (m_settings.reportFailure) m_settings.reportFailure(record.productId, text);
    }
}

void ProductInstallation::RunSetupLibrary(const CPathString& setupDirectory, const ProductRecord& record,
                                          const PluginConfiguration& setupConfiguration,
                                          const PluginConfiguration& productConfiguration) const {
    const std::wstring name = Utf8ToWide(record.moduleName);
    CPathString path = setupDirectory.getExtend(name);
    ModuleInfo info;
    GetModuleInfo(path, info);
    if (IsSetupVersionBelowNine(info.version)) {
        path = m_settings.installDirectory.getExtend(name);
        KVLOG(KvLogInfo, AgentMessage(MSG_OLD_SETUP_REPLACED, {path}));
    }
    // The library runs inside the agent: only a signed one is loaded.
    if (!m_settings.verifySignature || m_settings.verifySignature(path) != 0)
        throw Exception(AgentMessage(MSG_SIGNATURE_CHECK_FAILED, {path}), -1);

    const std::string directory = WideToUtf8(setupDirectory);
    bool failed = false;
    std::wstring failure;
    bool called = false;
    {
        CLibrary library;
        library.Load(path);
        if (auto install4 = library.GetProc<InstallProduct4Fn>("InstallProduct4")) {
            std::vector<char> error(ERROR_BUFFER_SIZE, '\0');
            if (!install4(directory.c_str(), &record, &setupConfiguration, &productConfiguration, error.data(),
                          ERROR_BUFFER_SIZE)) {
                error.back() = '\0';
                failed = true;
                failure = AnsiToWide(error.data());
            }
            called = true;
        } else if (auto install3 = library.GetProc<InstallProduct3Fn>("InstallProduct3")) {
            install3(directory.c_str(), &record, &setupConfiguration, &productConfiguration);
            called = true;
        }
        library.Free();
    }
    if (!called) throw Exception(AgentMessage(MSG_SETUP_EXPORTS_MISSING, {path, L"InstallProduct2"}), -1);
    RemoveSetupDirectory(record.productId);
    if (failed) throw Exception(failure, -1);
}
