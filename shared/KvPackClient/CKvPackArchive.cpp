#include "KvPackClient/CKvPackArchive.h"

#include "corlibw/Exception.h"

#include <cwchar>

void CKvPackArchive::ThrowLibraryError(int32_t code) {
    const KvPackEntryPoints& kv = GetKvPackEntryPoints();
    wchar_t buffer[KVPACK_ERROR_TEXT_CHARS] = {};
    if (kv.ArchiveGetErrorMessageW) kv.ArchiveGetErrorMessageW(code, buffer);
    buffer[KVPACK_ERROR_TEXT_CHARS - 1] = L'\0';
    std::wstring text(buffer);
    if (text.empty()) text = L"The archive library failed with error " + std::to_wstring(code);
    throw Exception(text, -1);
}

CKvPackArchive::CKvPackArchive(const std::wstring& path, uint32_t flags, uint32_t* entryCount, uintptr_t reserved) {
    const KvPackEntryPoints& kv = GetKvPackEntryPoints();
    if (!kv.KvPackInit) throw Exception(L"The archive library is not loaded; cannot open " + path, -1);
    int32_t error = -1;
    m_session = kv.KvPackInit(0, &error, nullptr);
    if (!m_session) ThrowLibraryError(error);
    if (kv.ArchiveOpenW) {
        error = -1;
        m_archive = kv.ArchiveOpenW(m_session, path.c_str(), flags, &error, entryCount, reserved);
        if (!m_archive) {
            // The object is never built, so its owner cannot close it: the
            // session is ended here.
            Close();
            ThrowLibraryError(error);
        }
    }
}

CKvPackArchive::~CKvPackArchive() { Close(); }

const KvPackEntry* CKvPackArchive::FindFirst() {
    const KvPackEntryPoints& kv = GetKvPackEntryPoints();
    if (!kv.ArchiveFindFirst || !m_archive) return nullptr;
    uint32_t ignored = 0;
    return kv.ArchiveFindFirst(m_archive, &ignored);
}

const KvPackEntry* CKvPackArchive::FindNext() {
    const KvPackEntryPoints& kv = GetKvPackEntryPoints();
    if (!kv.ArchiveFindNext || !m_archive) return nullptr;
    uint32_t ignored = 0;
    return kv.ArchiveFindNext(m_archive, &ignored);
}

int32_t CKvPackArchive::ExtractFile(const KvPackEntry* entry, const std::wstring& destinationDirectory,
                                    const std::wstring& fileName) {
    const KvPackEntryPoints& kv = GetKvPackEntryPoints();
    if (!kv.ArchiveExtractFileW) return 0;
    const int32_t result = kv.ArchiveExtractFileW(m_archive, entry, destinationDirectory.c_str(), fileName.c_str());
    if (result != 0) ThrowLibraryError(result);
    return 0;
}

void CKvPackArchive::Close() {
    const KvPackEntryPoints& kv = GetKvPackEntryPoints();
    if (m_archive) {
        if (kv.ArchiveCloseW) kv.ArchiveCloseW(m_archive);
        m_archive = nullptr;
    }
    if (m_session) {
        if (kv.KvPackUninit) kv.KvPackUninit(m_session);
        m_session = nullptr;
    }
}
