#pragma once
// One archive file read through libarchive: zip, tar (plain or gzip
// compressed) or a single gzip-compressed file. The constructor reads the
// list of entries; Extract reads the archive again up to an entry and writes
// its data. Reading goes on from the last extracted entry when the next one
// lies further on, so extracting in archive order reads the archive once.
// Not thread-safe: the caller serialises.

#include "KvPack/KvPack.h"

#include <cstdint>
#include <string>
#include <vector>

struct archive;

class CArchiveReader {
public:
    // Throws CKvPackFailure: KVPACK_E_OPEN, KVPACK_E_FORMAT, KVPACK_E_DAMAGED,
    // KVPACK_E_UNSUPPORTED.
    explicit CArchiveReader(const std::string& path);
    ~CArchiveReader();
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    const std::vector<KvPackEntry>& Entries() const { return m_entries; }
    int64_t FileSize() const { return m_fileSize; }
    int64_t ExpandedSize() const { return m_expandedSize; }

    // Writes entry index below destination under target (a relative name;
    // empty for the entry's own name). Throws CKvPackFailure.
    void Extract(size_t index, const std::string& destination, const std::string& target);

private:
    enum class Kind { Archive, SingleGzip };

    struct archive* NewReader(Kind kind) const;
    struct archive* OpenReader(Kind kind) const;
    void CloseReader();
    void ReadList();
    void AddEntry(struct archive_entry* entry, uint64_t position, uint64_t size);
    // Positions the reader at the header of the given position.
    struct archive_entry* SeekTo(uint64_t position);
    std::string EntryName(struct archive_entry* entry) const;
    [[noreturn]] void Fail(int32_t code, struct archive* a, const std::string& what) const;

    std::string m_path;
    Kind m_kind = Kind::Archive;
    bool m_zip = false;  // names without a UTF-8 mark are code page 437
    int64_t m_fileSize = 0;
    int64_t m_expandedSize = 0;
    std::vector<KvPackEntry> m_entries;
    std::vector<uint64_t> m_positions;  // header position of each entry in the archive
    std::vector<bool> m_encrypted;

    struct archive* m_reader = nullptr;
    int64_t m_readerPosition = -1;  // header position whose data the reader has passed
    struct archive_entry* m_current = nullptr;
    bool m_dataRead = false;
};
