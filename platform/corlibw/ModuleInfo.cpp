#include "corlibw/ModuleInfo.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CLibrary.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char kNoteSection[] = ".note.orlani.version";
constexpr const char kNoteOwner[] = "Orlani";
constexpr uint32_t kNoteType = 1;
// Limits against damaged headers: a section name table or a note section of
// our files is tiny.
constexpr uint64_t kMaxSectionBytes = 1u << 20;
constexpr uint64_t kMaxSections = 1u << 16;

class FileReader {
public:
    FileReader(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    uint64_t size() const { return m_size; }

    // Reads exactly bytes at offset; false when the range lies outside the
    // file. Throws when the system refuses the read.
    bool Read(uint64_t offset, void* buffer, uint64_t bytes, const std::wstring& path) const {
        if (offset > m_size || bytes > m_size - offset) return false;
        auto* out = static_cast<char*>(buffer);
        uint64_t done = 0;
        while (done < bytes) {
            const ssize_t got = ::pread(m_fd, out + done, bytes - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                const int err = errno;
                throw Exception(L"Cannot read " + path + L": " + Utf8ToWide(std::strerror(err)), err);
            }
            if (got == 0) return false;
            done += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size;
};

struct Section {
    uint32_t name = 0;
    uint32_t link = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The version text of the first note of our owner and type in the bytes of a
// note section.
std::optional<std::string> FindVersionNote(const std::vector<char>& bytes) {
    size_t pos = 0;
    const auto align4 = [](uint64_t n) { return (n + 3) & ~uint64_t(3); };
    while (bytes.size() - pos >= 12) {
        uint32_t namesz, descsz, type;
        std::memcpy(&namesz, bytes.data() + pos, 4);
        std::memcpy(&descsz, bytes.data() + pos + 4, 4);
        std::memcpy(&type, bytes.data() + pos + 8, 4);
        pos += 12;
        const uint64_t nameEnd = pos + align4(namesz);
        if (nameEnd > bytes.size()) return std::nullopt;
        const uint64_t descEnd = nameEnd + align4(descsz);
        if (nameEnd + descsz > bytes.size()) return std::nullopt;
        const bool ours = namesz == sizeof(kNoteOwner) && type == kNoteType &&
                          std::memcmp(bytes.data() + pos, kNoteOwner, sizeof(kNoteOwner)) == 0;
        if (ours) {
            const char* desc = bytes.data() + nameEnd;
            const size_t len = ::strnlen(desc, descsz);
            std::string text(desc, len);
            for (unsigned char c : text) {
                if (c < 0x20 || c == 0x7f) return std::nullopt;
            }
            if (text.empty()) return std::nullopt;
            return text;
        }
        if (descEnd > bytes.size()) return std::nullopt;
        pos = static_cast<size_t>(descEnd);
    }
    return std::nullopt;
}

template <class Ehdr, class Shdr>
std::optional<std::string> ReadNote(const FileReader& file, const std::wstring& path) {
    Ehdr eh;
    if (!file.Read(0, &eh, sizeof eh, path)) return std::nullopt;
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return std::nullopt;

    const auto readSection = [&](uint64_t index, Section& out) {
        Shdr sh;
        if (!file.Read(eh.e_shoff + index * sizeof(Shdr), &sh, sizeof sh, path)) return false;
        out.name = sh.sh_name;
        out.link = sh.sh_link;
        out.offset = sh.sh_offset;
        out.size = sh.sh_size;
        return true;
    };

    // Section 0 holds the real count and name-table index when they overflow
    // the header fields.
    uint64_t count = eh.e_shnum;
    uint64_t strIndex = eh.e_shstrndx;
    if (count == 0 || strIndex == SHN_XINDEX) {
        Section first;
        if (!readSection(0, first)) return std::nullopt;
        if (count == 0) count = first.size;
        if (strIndex == SHN_XINDEX) strIndex = first.link;
    }
    if (count == 0 || count > kMaxSections || strIndex >= count) return std::nullopt;

    Section names;
    if (!readSection(strIndex, names) || names.size > kMaxSectionBytes) return std::nullopt;
    std::vector<char> nameTable(static_cast<size_t>(names.size));
    if (!file.Read(names.offset, nameTable.data(), names.size, path)) return std::nullopt;

    for (uint64_t i = 1; i < count; ++i) {
        Section sec;
        if (!readSection(i, sec)) return std::nullopt;
        if (sec.name >= nameTable.size()) continue;
        const size_t left = nameTable.size() - sec.name;
        const char* name = nameTable.data() + sec.name;
        if (::strnlen(name, left) == left || std::strcmp(name, kNoteSection) != 0) continue;
        if (sec.size > kMaxSectionBytes) return std::nullopt;
        std::vector<char> bytes(static_cast<size_t>(sec.size));
        if (!file.Read(sec.offset, bytes.data(), sec.size, path)) return std::nullopt;
        if (auto text = FindVersionNote(bytes)) return text;
    }
    return std::nullopt;
}

std::optional<std::string> ReadVersionNote(const FileReader& file, const std::wstring& path) {
    unsigned char ident[EI_NIDENT];
    if (!file.Read(0, ident, sizeof ident, path)) return std::nullopt;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
    // Only files in this machine's byte order are ours.
    const unsigned char hostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != hostOrder) return std::nullopt;
    switch (ident[EI_CLASS]) {
    case ELFCLASS64: return ReadNote<Elf64_Ehdr, Elf64_Shdr>(file, path);
    case ELFCLASS32: return ReadNote<Elf32_Ehdr, Elf32_Shdr>(file, path);
    default: return std::nullopt;
    }
}

}  // namespace

void GetModuleInfo(const std::wstring& path, ModuleInfo& info) {
    const std::wstring file = CLibrary::MapModulePath(path);
    const int fd = ::open(WideToUtf8(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw Exception(L"Cannot open " + file + L": " + Utf8ToWide(std::strerror(err)), err);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        throw Exception(L"Cannot read " + file + L": " + Utf8ToWide(std::strerror(err)), err);
    }
    if (!S_ISREG(st.st_mode)) {
        throw Exception(L"Not a file: " + file, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }

    const FileReader reader(fd, static_cast<uint64_t>(st.st_size));
    const std::optional<std::string> version = ReadVersionNote(reader, file);
    info.version = version ? Utf8ToWide(*version) : L"-";
    info.details = info.version;
}

bool TryGetModuleInfo(const std::wstring& path, ModuleInfo& info) {
    try {
        GetModuleInfo(path, info);
        return true;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The version of " << path << L" cannot be read: " << e.text());
        return false;
    }
}
