// The C entry points of the archive library. Every entry point catches what
// the work throws and turns it into an error code; nothing escapes into the
// calling program.

#include "KvPack/KvPack.h"

#include "KvPack/CArchiveReader.h"
#include "KvPack/KvPackError.h"

#include <archive.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr uint32_t kSessionMagic = 0x5350564B;  // "KVPS"
constexpr uint32_t kArchiveMagic = 0x4150564B;  // "KVPA"

struct Session {
    uint32_t magic = kSessionMagic;
};

struct ArchiveHandle {
    uint32_t magic = kArchiveMagic;
    std::mutex mutex;
    std::unique_ptr<CArchiveReader> reader;
    size_t cursor = 0;  // the entry that ArchiveFindNext gives
};

Session* AsSession(void* handle) {
    auto* s = static_cast<Session*>(handle);
    return s && s->magic == kSessionMagic ? s : nullptr;
}

ArchiveHandle* AsArchive(void* handle) {
    auto* a = static_cast<ArchiveHandle*>(handle);
    return a && a->magic == kArchiveMagic ? a : nullptr;
}

void SetResult(int32_t* out, int32_t code) {
    if (out) *out = code;
}

// Runs work; returns KVPACK_OK or the failure's code, keeping its detail.
template <class Work>
int32_t Guarded(Work&& work) {
    try {
        work();
        return KVPACK_OK;
    } catch (const CKvPackFailure& f) {
        KvPackSetLastFailure(f.code(), f.what());
        return f.code();
    } catch (const std::bad_alloc&) {
        KvPackSetLastFailure(KVPACK_E_NO_MEMORY, "");
        return KVPACK_E_NO_MEMORY;
    } catch (const std::exception& e) {
        KvPackSetLastFailure(KVPACK_E_INVALID_ARGUMENT, e.what());
        return KVPACK_E_INVALID_ARGUMENT;
    } catch (...) {
        KvPackSetLastFailure(KVPACK_E_INVALID_ARGUMENT, "unexpected failure");
        return KVPACK_E_INVALID_ARGUMENT;
    }
}

const KvPackEntry* EntryAt(ArchiveHandle* a, size_t index, uint32_t* pIndex) {
    const auto& entries = a->reader->Entries();
    if (index >= entries.size()) return nullptr;
    a->cursor = index + 1;
    if (pIndex) *pIndex = static_cast<uint32_t>(index);
    return &entries[index];
}

void CopyText(const std::wstring& text, wchar_t* buffer, size_t chars) {
    const size_t n = text.size() < chars ? text.size() : chars - 1;
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
}

}  // namespace

extern "C" {

KVPACK_API void* KvPackInit(int32_t reserved, int32_t* pError, uint32_t* pVersion) {
    Session* session = nullptr;
    const int32_t rc = Guarded([&] {
        if (reserved != 0) throw CKvPackFailure(KVPACK_E_INVALID_ARGUMENT, "the first argument must be 0");
        session = new Session;
    });
    SetResult(pError, rc);
    if (pVersion && session) *pVersion = KVPACK_INTERFACE_VERSION;
    return session;
}

KVPACK_API void KvPackUninit(void* handle) {
    Session* session = AsSession(handle);
    if (!session) return;
    session->magic = 0;
    delete session;
}

KVPACK_API void* ArchiveOpenW(void* session, const wchar_t* path, uint32_t flags, int32_t* pError,
                              uint32_t* pEntryCount, uintptr_t reserved) {
    ArchiveHandle* handle = nullptr;
    const int32_t rc = Guarded([&] {
        if (!AsSession(session)) throw CKvPackFailure(KVPACK_E_INVALID_ARGUMENT, "no valid session");
        if (flags != 0 || reserved != 0) {
            throw CKvPackFailure(KVPACK_E_INVALID_ARGUMENT, "unknown open flags");
        }
        const std::string file = KvPackWideToUtf8(path, "archive path");
        if (file.empty()) throw CKvPackFailure(KVPACK_E_INVALID_ARGUMENT, "empty archive path");
        auto reader = std::make_unique<CArchiveReader>(file);
        handle = new ArchiveHandle;
        handle->reader = std::move(reader);
    });
    SetResult(pError, rc);
    if (pEntryCount && handle) *pEntryCount = static_cast<uint32_t>(handle->reader->Entries().size());
    return handle;
}

KVPACK_API void ArchiveCloseW(void* handle) {
    ArchiveHandle* archive = AsArchive(handle);
    if (!archive) return;
    archive->magic = 0;
    delete archive;
}

KVPACK_API const KvPackEntry* ArchiveFindFirst(void* handle, uint32_t* pIndex) {
    ArchiveHandle* archive = AsArchive(handle);
    if (!archive) return nullptr;
    std::lock_guard<std::mutex> lock(archive->mutex);
    return EntryAt(archive, 0, pIndex);
}

KVPACK_API const KvPackEntry* ArchiveFindNext(void* handle, uint32_t* pIndex) {
    ArchiveHandle* archive = AsArchive(handle);
    if (!archive) return nullptr;
    std::lock_guard<std::mutex> lock(archive->mutex);
    return EntryAt(archive, archive->cursor, pIndex);
}

KVPACK_API int32_t ArchiveExtractFileW(void* handle, const KvPackEntry* entry, const wchar_t* destDir,
                                       const wchar_t* fileName) {
    ArchiveHandle* archive = AsArchive(handle);
    if (!archive) {
        KvPackSetLastFailure(KVPACK_E_INVALID_ARGUMENT, "no valid archive");
        return KVPACK_E_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(archive->mutex);
    return Guarded([&] {
        const auto& entries = archive->reader->Entries();
        // The entry must be one of those this archive handed out.
        const auto first = reinterpret_cast<uintptr_t>(entries.data());
        const auto given = reinterpret_cast<uintptr_t>(entry);
        if (!entry || entries.empty() || given < first || given >= first + entries.size() * sizeof(KvPackEntry) ||
            (given - first) % sizeof(KvPackEntry) != 0) {
            throw CKvPackFailure(KVPACK_E_ENTRY, "the entry was not found in this archive");
        }
        const size_t index = (given - first) / sizeof(KvPackEntry);
        const std::string destination = KvPackWideToUtf8(destDir, "destination directory");
        if (destination.empty()) throw CKvPackFailure(KVPACK_E_DESTINATION, "no destination directory");
        const std::string target = fileName ? KvPackWideToUtf8(fileName, "target name") : std::string();
        archive->reader->Extract(index, destination, target);
    });
}

KVPACK_API int64_t ArchiveGetSize(void* handle) {
    ArchiveHandle* archive = AsArchive(handle);
    return archive ? archive->reader->FileSize() : -1;
}

KVPACK_API int64_t ArchiveGetExpSize(void* handle) {
    ArchiveHandle* archive = AsArchive(handle);
    return archive ? archive->reader->ExpandedSize() : -1;
}

KVPACK_API int32_t ArchiveGetFileCount(void* handle) {
    ArchiveHandle* archive = AsArchive(handle);
    return archive ? static_cast<int32_t>(archive->reader->Entries().size()) : -1;
}

KVPACK_API int32_t ArchiveGetVersionInfo(wchar_t* buffer, uint32_t chars) {
    if (!buffer || chars == 0) {
        KvPackSetLastFailure(KVPACK_E_INVALID_ARGUMENT, "no buffer for the version text");
        return KVPACK_E_INVALID_ARGUMENT;
    }
    return Guarded([&] {
        const std::wstring text = L"KvPack " + std::to_wstring(KVPACK_INTERFACE_VERSION) + L".0 (" +
                                  KvPackUtf8ToWide(archive_version_string()) + L")";
        CopyText(text, buffer, chars);
    });
}

KVPACK_API void ArchiveGetErrorMessageW(int32_t code, wchar_t* buffer) {
    if (!buffer) return;
    try {
        CopyText(KvPackErrorText(code), buffer, KVPACK_ERROR_TEXT_CHARS);
    } catch (...) {
        CopyText(L"Out of memory in the archive library", buffer, KVPACK_ERROR_TEXT_CHARS);
    }
}

}  // extern "C"
