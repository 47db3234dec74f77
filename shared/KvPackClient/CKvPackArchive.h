#pragma once
// One archive opened through the archive library (see KvPackLibrary.h): a
// library session and the archive in it. Entries are walked with FindFirst
// and FindNext; each starts with its name, UTF-8 (the system's ANSI code
// page). Close ends both; the destructor closes what is still open.

#include "KvPackClient/KvPackLibrary.h"

#include <cstdint>
#include <string>

class CKvPackArchive {
public:
    // Starts a session and opens the archive (the library must be loaded).
    // The library's flags, the entry count output and the reserved value are
    // passed on (0, null, 0 as the server uses them). Throws Exception with
    // the library's text for the code (code -1) when either fails; the
    // session is ended again then.
    explicit CKvPackArchive(const std::wstring& path, uint32_t flags = 0, uint32_t* entryCount = nullptr,
                            uintptr_t reserved = 0);
    ~CKvPackArchive();

    CKvPackArchive(const CKvPackArchive&) = delete;
    CKvPackArchive& operator=(const CKvPackArchive&) = delete;

    // The first or next entry; null when there is none (or no more).
    const KvPackEntry* FindFirst();
    const KvPackEntry* FindNext();
    // Writes one entry below the destination directory as fileName. 0; a
    // failure of the library throws Exception with its text (code -1).
    int32_t ExtractFile(const KvPackEntry* entry, const std::wstring& destinationDirectory,
                        const std::wstring& fileName);
    // Closes the archive, then ends the session; a second call does nothing.
    void Close();

    // The library's text of an error code, thrown as Exception (code -1).
    [[noreturn]] static void ThrowLibraryError(int32_t code);

private:
    void* m_session = nullptr;
    void* m_archive = nullptr;
};
