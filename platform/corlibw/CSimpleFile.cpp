#include "corlibw/CSimpleFile.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::wstring DecodeNarrowLine(std::string_view bytes) {
    return IsValidUtf8(bytes) ? Utf8ToWide(bytes) : Cp1252ToWide(bytes);
}

// Whether the file begins with FF FE; read through a descriptor of its own,
// since the file may be open for writing only.
bool StartsWithUtf16Mark(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char mark[2] = {0, 0};
    const ssize_t n = ::pread(fd, mark, 2, 0);
    ::close(fd);
    return n == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
}

}  // namespace

CSimpleFile::CSimpleFile() = default;

CSimpleFile::CSimpleFile(const std::wstring& path, const char* mode) { Open(path, mode); }

CSimpleFile::~CSimpleFile() {
    if (m_file) std::fclose(m_file);
}

void CSimpleFile::Fail(const wchar_t* what, int err) const {
    throw Exception(std::wstring(what) + L" \"" + m_path + L"\": " + Utf8ToWide(std::strerror(err)), err);
}

void CSimpleFile::RequireOpen() const {
    if (!m_file) throw Exception(L"File \"" + m_path + L"\" is not open", EBADF);
}

void CSimpleFile::Open(const std::wstring& path, const char* mode) {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_path = path;
    m_lastOp = LastOp::None;
    m_utf16 = false;

    const std::string modeText = mode ? mode : "";
    if (modeText.empty() || std::strchr("rwa", modeText[0]) == nullptr) {
        throw Exception(L"Invalid mode for file \"" + path + L"\": " + Utf8ToWide(modeText), EINVAL);
    }
    bool plus = false;
    bool binary = false;
    for (size_t i = 1; i < modeText.size(); ++i) {
        switch (modeText[i]) {
        case '+': plus = true; break;
        case 'b': binary = true; break;
        case 't': binary = false; break;
        default: throw Exception(L"Invalid mode for file \"" + path + L"\": " + Utf8ToWide(modeText), EINVAL);
        }
    }
    std::string cmode(1, modeText[0]);
    if (plus) cmode += '+';
    cmode += 'e';  // not inherited by child processes

    const std::string narrowPath = WideToUtf8(path);
    struct stat st {};
    if (::stat(narrowPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail(L"Cannot open file", EISDIR);
    std::FILE* file = std::fopen(narrowPath.c_str(), cmode.c_str());
    if (!file) Fail(L"Cannot open file", errno);
    m_file = file;

    switch (modeText[0]) {
    case 'r': m_utf16 = StartsWithUtf16Mark(narrowPath); break;
    case 'w': m_utf16 = binary; break;
    case 'a':
        if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0)
            m_utf16 = StartsWithUtf16Mark(narrowPath);
        else
            m_utf16 = binary;
        break;
    }
}

void CSimpleFile::Close() {
    if (!m_file) return;
    std::FILE* file = m_file;
    m_file = nullptr;
    if (std::fclose(file) != 0) Fail(L"Cannot close file", errno);
}

void CSimpleFile::PrepareRead() {
    RequireOpen();
    // The C library wants a seek between writing and reading.
    if (m_lastOp == LastOp::Write && fseeko(m_file, 0, SEEK_CUR) != 0) Fail(L"Cannot seek in file", errno);
    m_lastOp = LastOp::Read;
}

void CSimpleFile::PrepareWrite() {
    RequireOpen();
    if (m_lastOp == LastOp::Read && fseeko(m_file, 0, SEEK_CUR) != 0) Fail(L"Cannot seek in file", errno);
    m_lastOp = LastOp::Write;
}

size_t CSimpleFile::Read(void* buffer, size_t size) {
    PrepareRead();
    const size_t n = std::fread(buffer, 1, size, m_file);
    if (n < size && std::ferror(m_file)) {
        const int err = errno ? errno : EIO;
        std::clearerr(m_file);
        Fail(L"Cannot read file", err);
    }
    return n;
}

void CSimpleFile::Write(const void* data, size_t size) {
    PrepareWrite();
    if (size == 0) return;
    if (std::fwrite(data, 1, size, m_file) != size) {
        const int err = errno ? errno : EIO;
        std::clearerr(m_file);
        Fail(L"Cannot write file", err);
    }
}

bool CSimpleFile::ReadLineA(std::string& line) {
    PrepareRead();
    line.clear();
    int c;
    while ((c = getc_unlocked(m_file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
    if (std::ferror(m_file)) {
        const int err = errno ? errno : EIO;
        std::clearerr(m_file);
        Fail(L"Cannot read file", err);
    }
    return !line.empty();
}

bool CSimpleFile::ReadLine(std::wstring& line) {
    line.clear();
    const bool atStart = GetPos() == 0;
    if (!m_utf16) {
        std::string bytes;
        if (!ReadLineA(bytes)) return false;
        if (atStart && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        line = DecodeNarrowLine(bytes);
        return true;
    }
    PrepareRead();
    std::string units;
    bool any = false;
    for (;;) {
        const int lo = getc_unlocked(m_file);
        if (lo == EOF) break;
        const int hi = getc_unlocked(m_file);
        any = true;
        if (hi == EOF) break;  // a lone last byte is no character
        if (lo == 0x0A && hi == 0) break;
        units.push_back(static_cast<char>(lo));
        units.push_back(static_cast<char>(hi));
    }
    if (std::ferror(m_file)) {
        const int err = errno ? errno : EIO;
        std::clearerr(m_file);
        Fail(L"Cannot read file", err);
    }
    if (!any) return false;
    if (atStart && units.size() >= 2 && static_cast<unsigned char>(units[0]) == 0xFF &&
        static_cast<unsigned char>(units[1]) == 0xFE) {
        units.erase(0, 2);
    }
    if (units.size() >= 2 && units[units.size() - 2] == '\r' && units.back() == 0) units.resize(units.size() - 2);
    line = Utf16LEToWide(units);
    return true;
}

void CSimpleFile::WriteLine(std::wstring_view line) {
    if (line.size() == 1 && line[0] == szUnicodeByteOrder[0]) {
        Write("\xFF\xFE", 2);
        m_utf16 = true;
        return;
    }
    const bool ended = !line.empty() && line.back() == L'\n';
    std::string bytes;
    if (m_utf16) {
        bytes = WideToUtf16LE(line);
        if (!ended) bytes.append("\n\0", 2);
    } else {
        bytes = WideToUtf8(line);
        if (!ended) bytes.push_back('\n');
    }
    Write(bytes.data(), bytes.size());
}

void CSimpleFile::WriteLine(std::string_view line) {
    if (m_utf16) {
        WriteLine(std::wstring_view(Utf8ToWide(line)));
        return;
    }
    Write(line.data(), line.size());
    if (line.empty() || line.back() != '\n') Write("\n", 1);
}

int64_t CSimpleFile::GetPos() const {
    RequireOpen();
    const off_t pos = ftello(m_file);
    if (pos < 0) Fail(L"Cannot get the position in file", errno);
    return pos;
}

void CSimpleFile::SetPos(int64_t pos) {
    RequireOpen();
    if (pos < 0) Fail(L"Cannot seek in file", EINVAL);
    if (fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) != 0) Fail(L"Cannot seek in file", errno);
    m_lastOp = LastOp::None;
}

void CSimpleFile::SetEndPos() {
    RequireOpen();
    if (fseeko(m_file, 0, SEEK_END) != 0) Fail(L"Cannot seek in file", errno);
    m_lastOp = LastOp::None;
}
