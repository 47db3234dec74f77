#include "KvPack/CArchiveReader.h"

#include "KvPack/CConfinedTarget.h"
#include "KvPack/KvPackError.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <memory>

namespace {

constexpr size_t kBlockSize = 64 * 1024;

// The characters 0x80 to 0xFF of code page 437, the character set of zip
// entry names that are not marked as UTF-8.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-8 of an 8-bit name in code page 437 (zip) or ISO 8859-1 (others).
std::string EightBitToUtf8(const std::string& raw, bool cp437) {
    std::string out;
    for (unsigned char c : raw) {
        AppendUtf8(out, c < 0x80 ? c : (cp437 ? kCp437High[c - 0x80] : c));
    }
    return out;
}

bool EndsWithNoCase(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The name of the one entry of a single gzip file: the archive's file name
// without ".gz", or with ".out" appended when it has no such ending.
std::string SingleFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (EndsWithNoCase(name, ".gz")) return name.substr(0, name.size() - 3);
    return name + ".out";
}

void WriteAll(int fd, const char* data, size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw CKvPackFailure(KVPACK_E_WRITE, what + ": " + std::strerror(err));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

bool HeaderOk(int rc) { return rc == ARCHIVE_OK || rc == ARCHIVE_WARN; }

// libarchive converts entry names into the character set of the calling
// thread's locale, and a name that does not fit that set is lost (a daemon
// runs in the "C" locale, where no non-ASCII name fits). While the library
// reads, the thread uses a UTF-8 locale; the process's locale is untouched.
class CUtf8ThreadLocale {
public:
    CUtf8ThreadLocale() {
        // Made once and freed when the library is unloaded: programs load
        // and unload it for each package.
        struct Utf8Locale {
            locale_t locale;
            Utf8Locale() {
                locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
                if (!locale) locale = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
            }
            ~Utf8Locale() {
                if (locale) ::freelocale(locale);
            }
        };
        static const Utf8Locale utf8;
        if (utf8.locale) m_previous = ::uselocale(utf8.locale);
    }
    ~CUtf8ThreadLocale() {
        if (m_previous) ::uselocale(m_previous);
    }
    CUtf8ThreadLocale(const CUtf8ThreadLocale&) = delete;
    CUtf8ThreadLocale& operator=(const CUtf8ThreadLocale&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(0);
};

bool HasGzipMagic(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char magic[2] = {0, 0};
    const bool gzip = ::read(fd, magic, 2) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    ::close(fd);
    return gzip;
}

}  // namespace

CArchiveReader::CArchiveReader(const std::string& path) : m_path(path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw CKvPackFailure(KVPACK_E_OPEN, path + ": " + std::strerror(err));
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw CKvPackFailure(KVPACK_E_OPEN, path + ": " + std::strerror(err));
    if (!S_ISREG(st.st_mode)) throw CKvPackFailure(KVPACK_E_OPEN, path + ": not a file");
    m_fileSize = st.st_size;
    ReadList();
}

CArchiveReader::~CArchiveReader() { CloseReader(); }

void CArchiveReader::Fail(int32_t code, struct archive* a, const std::string& what) const {
    const char* text = a ? archive_error_string(a) : nullptr;
    throw CKvPackFailure(code, m_path + ": " + what + (text ? std::string(": ") + text : std::string()));
}

struct archive* CArchiveReader::NewReader(Kind kind) const {
    struct archive* a = archive_read_new();
    if (!a) throw CKvPackFailure(KVPACK_E_NO_MEMORY, "cannot start an archive reader");
    if (kind == Kind::Archive) {
        archive_read_support_format_zip(a);
        archive_read_support_format_tar(a);
    } else {
        archive_read_support_format_raw(a);
    }
    archive_read_support_filter_gzip(a);
    return a;
}

struct archive* CArchiveReader::OpenReader(Kind kind) const {
    struct archive* a = NewReader(kind);
    if (archive_read_open_filename(a, m_path.c_str(), kBlockSize) != ARCHIVE_OK) {
        const std::string text = archive_error_string(a) ? archive_error_string(a) : "cannot read";
        archive_read_free(a);
        throw CKvPackFailure(KVPACK_E_DAMAGED, m_path + ": " + text);
    }
    return a;
}

void CArchiveReader::CloseReader() {
    if (m_reader) archive_read_free(m_reader);
    m_reader = nullptr;
    m_current = nullptr;
    m_readerPosition = -1;
    m_dataRead = false;
}

std::string CArchiveReader::EntryName(struct archive_entry* entry) const {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (utf8 && KvPackIsUtf8(utf8)) return utf8;
    const char* raw = archive_entry_pathname(entry);
    if (!raw) return utf8 ? EightBitToUtf8(utf8, false) : std::string();
    if (KvPackIsUtf8(raw)) return raw;
    return EightBitToUtf8(raw, m_zip);
}

void CArchiveReader::AddEntry(struct archive_entry* entry, uint64_t position, uint64_t size) {
    const mode_t type = archive_entry_filetype(entry);
    uint32_t attributes;
    if (type == AE_IFDIR) {
        attributes = KVPACK_ATTR_DIRECTORY;
        size = 0;
    } else if (type == AE_IFREG && !archive_entry_hardlink(entry)) {
        attributes = KVPACK_ATTR_FILE;
    } else {
        return;  // links and special files are not offered
    }
    const std::string name = m_kind == Kind::SingleGzip ? SingleFileName(m_path) : EntryName(entry);
    if (name.size() >= KVPACK_MAX_NAME) {
        throw CKvPackFailure(KVPACK_E_UNSUPPORTED, m_path + ": an entry name is longer than " +
                                                       std::to_string(KVPACK_MAX_NAME - 1) + " bytes");
    }
    KvPackEntry e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.szFileName, name.data(), name.size());
    e.dwAttributes = attributes;
    e.dwIndex = static_cast<uint32_t>(m_entries.size());
    e.qwSize = size;
    e.tModified = archive_entry_mtime_is_set(entry) ? static_cast<int64_t>(archive_entry_mtime(entry)) : 0;
    m_entries.push_back(e);
    m_positions.push_back(position);
    m_encrypted.push_back(archive_entry_is_encrypted(entry) != 0);
    m_expandedSize += static_cast<int64_t>(size);
}

void CArchiveReader::ReadList() {
    CUtf8ThreadLocale locale;
    const bool gzip = HasGzipMagic(m_path);
    std::unique_ptr<struct archive, int (*)(struct archive*)> a(NewReader(Kind::Archive), archive_read_free);
    struct archive_entry* entry = nullptr;
    int rc = archive_read_open_filename(a.get(), m_path.c_str(), kBlockSize);
    if (rc == ARCHIVE_OK) rc = archive_read_next_header(a.get(), &entry);
    const int format = archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK;
    if (rc != ARCHIVE_EOF && !HeaderOk(rc)) {
        if (!gzip && format != 0) Fail(KVPACK_E_DAMAGED, a.get(), "cannot read the entries");
        if (!gzip) Fail(KVPACK_E_FORMAT, a.get(), "unknown format");
        // Compressed data that is no archive (or cannot be read as one): a
        // single compressed file, whose data tells whether it is intact.
        m_kind = Kind::SingleGzip;
    } else if (gzip && format == ARCHIVE_FORMAT_ZIP) {
        m_kind = Kind::SingleGzip;  // a compressed zip archive: one file
    }
    m_zip = format == ARCHIVE_FORMAT_ZIP && m_kind == Kind::Archive;

    if (m_kind == Kind::SingleGzip) {
        a.reset(NewReader(Kind::SingleGzip));
        rc = archive_read_open_filename(a.get(), m_path.c_str(), kBlockSize);
        if (rc == ARCHIVE_OK) rc = archive_read_next_header(a.get(), &entry);
        if (!HeaderOk(rc)) Fail(KVPACK_E_DAMAGED, a.get(), "cannot read the compressed data");
        // The size is only known after decompressing, which also checks the data.
        std::unique_ptr<char[]> block(new char[kBlockSize]);
        uint64_t size = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block.get(), kBlockSize);
            if (n == 0) break;
            if (n < 0) Fail(KVPACK_E_DAMAGED, a.get(), "cannot decompress");
            size += static_cast<uint64_t>(n);
        }
        AddEntry(entry, 0, size);
        return;
    }

    for (uint64_t position = 0; rc != ARCHIVE_EOF; ++position) {
        if (!HeaderOk(rc)) Fail(KVPACK_E_DAMAGED, a.get(), "cannot read the entries");
        const uint64_t size = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
        AddEntry(entry, position, size);
        rc = archive_read_next_header(a.get(), &entry);
    }
}

struct archive_entry* CArchiveReader::SeekTo(uint64_t position) {
    const int64_t wanted = static_cast<int64_t>(position);
    const bool atHeader = m_reader && m_readerPosition == wanted && !m_dataRead;
    if (atHeader) return m_current;
    if (!m_reader || m_readerPosition >= wanted) {
        CloseReader();
        m_reader = OpenReader(m_kind);
    }
    while (m_readerPosition < wanted) {
        const int rc = archive_read_next_header(m_reader, &m_current);
        if (rc == ARCHIVE_EOF) {
            CloseReader();
            throw CKvPackFailure(KVPACK_E_DAMAGED, m_path + ": the archive changed since it was opened");
        }
        if (!HeaderOk(rc)) {
            const std::string text = archive_error_string(m_reader) ? archive_error_string(m_reader) : "";
            CloseReader();
            throw CKvPackFailure(KVPACK_E_DAMAGED, m_path + ": cannot read the entries: " + text);
        }
        ++m_readerPosition;
        m_dataRead = false;
    }
    return m_current;
}

void CArchiveReader::Extract(size_t index, const std::string& destination, const std::string& target) {
    CUtf8ThreadLocale locale;
    const KvPackEntry& e = m_entries.at(index);
    const std::string name = target.empty() ? std::string(e.szFileName) : target;
    CConfinedTarget out(destination, CConfinedTarget::SplitRelative(name));
    if (e.dwAttributes == KVPACK_ATTR_DIRECTORY) {
        out.MakeDirectory();
        return;
    }
    if (m_encrypted[index]) {
        throw CKvPackFailure(KVPACK_E_UNSUPPORTED, std::string(e.szFileName) + " is encrypted");
    }

    struct archive_entry* entry = SeekTo(m_positions[index]);
    const bool executable = (archive_entry_perm(entry) & 0111) != 0;
    const int fd = out.CreateFile(executable);
    m_dataRead = true;
    std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (;;) {
        const la_ssize_t n = archive_read_data(m_reader, block.get(), kBlockSize);
        if (n == 0) break;
        if (n < 0) {
            const std::string text = archive_error_string(m_reader) ? archive_error_string(m_reader) : "";
            CloseReader();
            throw CKvPackFailure(KVPACK_E_DAMAGED,
                                 m_path + ": cannot read " + e.szFileName + (text.empty() ? "" : ": " + text));
        }
        WriteAll(fd, block.get(), static_cast<size_t>(n), name);
    }
    out.Commit(e.tModified);
}
