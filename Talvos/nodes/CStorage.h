#pragma once
// The node tree file with its protection: a trailer holding the digest of
// the lines above it, and a ring of backup copies "<file>.sic0" to
// "<file>.sic5" with one gap (the newest backup is the one just below the
// gap, 0 wrapping to 5).
//
// Trailer (two lines, each ended by a line feed):
//   <Hash Value="<22-character MD5 text>">
//   </Hash>
// The digest covers every line before the trailer, each without its line
// feed (and without one carriage return before it), in file order; lines
// that begin with <Hash Value=" are left out. Only a trailer line that ends
// within the last 100 bytes of the file counts.

#include "nodes/CStorageBase.h"

#include <cstdint>
#include <memory>
#include <string>

class CStorage {
public:
    static constexpr int kBackupCount = 6;
    static constexpr size_t kTrailerWindow = 100;
    static constexpr const char* kTrailerStart = "<Hash Value=\"";

    explicit CStorage(std::unique_ptr<CStorageBase> storage);
    ~CStorage();

    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    // Empties the container and reads the file. A file whose digest is wrong
    // is moved aside to "<file>.damaged-<yyyymmdd-hhmmss>" and replaced by the
    // newest valid backup: the tree is read from it and
    // CKvLocalizedException 7090 follows. Without a valid backup the damaged
    // backups are moved aside the same way, the tree stays the root alone
    // with its default rights and CKvLocalizedException 7089 follows. A missing file
    // without backups is a first start: the root alone, no message. True.
    bool Load(const std::wstring& path);
    // When the container is marked modified: under its tree lock clears the
    // mark, writes the file with its trailer (to a temporary file that then
    // replaces it) and copies it into the backup ring. A failed write sets
    // the mark again and throws CKvLocalizedException. True.
    bool Save(const std::wstring& path);

    // Whether the file ends with a trailer that holds the digest of its lines.
    // With truncate the file is cut where the trailer line starts (when there
    // is one), whatever the comparison gave. A file that cannot be read fails.
    static bool CheckDigest(const std::wstring& path, bool truncate);
    // Appends the trailer with the digest of the file's lines.
    static void AppendDigest(const std::wstring& path);
    // The digest text of the lines of a file's content (the rule above).
    static std::wstring ComputeDigest(const std::string& bytes);

    // "<file>.sic<n>".
    static std::wstring GetBackupPath(const std::wstring& path, int number);
    // Copies the file into the gap of the ring and deletes the backup after
    // it, so that the gap moves one step on. Without force only when there
    // is no backup 0 yet. With all six present, the oldest is replaced.
    // False when the copy or the deletion failed.
    static bool MakeBackup(const std::wstring& path, bool force);
    // Copies the newest backup whose digest is valid over the file. Each
    // backup is tried at most once, newest first: going down from the gap
    // (0 wrapping to 5), or by modification time when there is no gap. False
    // when none is valid or the copy failed.
    static bool RestoreFromBackup(const std::wstring& path);
    // Whether any backup of the ring exists.
    static bool HasBackups(const std::wstring& path);

    CStorageBase& GetStorage() { return *m_storage; }

private:
    std::unique_ptr<CStorageBase> m_storage;
};
