/*
 * Checks, creates, removes, copies, reads and writes files and directories by wide path, turned
 * into UTF-8 for the system calls. Single-file copies and whole-file writes fill a temporary file
 * beside the target and rename it over the target after flushing, so a failure before the rename
 * leaves the target as it was. The temporary names carry the process number, from which
 * RemoveStaleTemporaryFiles tells whether a leftover's writer has ended. DecodeText reports the
 * encoding it detected, so that EncodeText can write the same one back.
 */
#include "corlibw/FileUtils.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

const wchar_t szUnicodeByteOrder[] = L"\xFEFF";

namespace {

fs::path ToFsPath(const std::wstring& path) { return fs::path(WideToUtf8(path)); }

std::string Narrow(const std::wstring& path) { return WideToUtf8(path); }

[[noreturn]] void ThrowSystem(const std::wstring& what, const std::wstring& path, int err) {
    throw Exception(what + L" \"" + path + L"\": " + Utf8ToWide(std::strerror(err)), err);
}

[[noreturn]] void ThrowFs(const std::wstring& what, const std::wstring& path, const std::error_code& ec) {
    throw Exception(what + L" \"" + path + L"\": " + Utf8ToWide(ec.message()), ec.value());
}


// A name beside the target that no other writer uses.
std::string TemporaryNameFor(const std::string& target) {
    // A result looks like "a.ini.tmp1234_0_5678": process number, running count, random number.
    // IsStaleTemporarySuffix parses this form, so the two must change together.
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    return target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(rng() % 1000000);
}

// Whether the rest of a name after "<file>." is a temporary file's part:
// six letters or digits, or "tmp<pid>_<n>_<m>" of a process that has ended.
bool IsStaleTemporarySuffix(const std::string& rest) {
    // The cast matters because isalnum is undefined for negative char values.
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // Six lower-case letters read as a word ("backup"): a name somebody gave.
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    // "a1B2c3" counts as a temporary part here, while "backup" does not.
    if (rest.size() == 6 && std::all_of(rest.begin(), rest.end(), alnum))
        return !std::all_of(rest.begin(), rest.end(), lower);
    if (rest.rfind("tmp", 0) != 0) return false;
    size_t at = 3;
    long pid = 0;
    for (int part = 0; part < 3; ++part) {
        const size_t begin = at;
        while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at]))) ++at;
        // The limit of ten digits also keeps std::stol within the range of a 64-bit long.
        if (at == begin || at - begin > 10) return false;
        if (part == 0) pid = std::stol(rest.substr(begin, at - begin));
        if (part < 2) {
            if (at >= rest.size() || rest[at] != '_') return false;
            ++at;
        }
    }
    if (at != rest.size()) return false;
    // Signal 0 sends nothing and just tests whether the process exists; EPERM means that it does
    // but belongs to somebody else. The test for pid > 0 is needed because kill with 0 addresses
    // the caller's own process group.
    return pid != ::getpid() && !(pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM));
}

// Copies the bytes of one file into a new temporary file beside the target
// and renames it over the target.
void CopyFileAtomic(const std::wstring& from, const std::wstring& to) {
    // Every failure path closes the descriptors opened so far and saves errno before doing so,
    // since close may change it.
    const std::string src = Narrow(from);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) ThrowSystem(L"Cannot open file", from, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        ThrowSystem(L"Cannot copy file", from, err);
    }
    const std::string dst = Narrow(to);
    const std::string tmp = TemporaryNameFor(dst);
    // O_EXCL makes the open fail rather than write into a file that already has this name.
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        ThrowSystem(L"Cannot create file", to, err);
    }
    char buffer[65536];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        if (!WriteAllToDescriptor(out, buffer, static_cast<size_t>(n))) {
            err = errno;
            break;
        }
    }
    ::close(in);
    // The process's umask may have taken bits from the mode given at open, so the source's
    // permission bits are set again. From here on a step runs only while err is 0, and the first
    // error is the one reported.
    if (err == 0 && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (err == 0 && ::fdatasync(out) != 0) err = errno;
    // The descriptor is closed whatever happened before, but an error from close counts only when
    // there was none yet.
    if (::close(out) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), dst.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        ThrowSystem(L"Cannot copy file to", to, err);
    }
}

}  // namespace

bool FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    struct stat st {};
    // stat follows links, so a link to a file counts as a file and a dangling link as nothing.
    // Anything that is not a directory passes, devices and pipes included.
    return ::stat(Narrow(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::wstring& path, bool create) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(Narrow(path).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!create) return false;
    std::error_code ec;
    fs::create_directories(ToFsPath(path), ec);
    // The error from create_directories is ignored because this second look decides; a directory
    // that another process made in the meantime counts as success.
    return ::stat(Narrow(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDir(const std::wstring& path) {
    if (path.empty()) throw Exception(L"Cannot create a directory without a name", EINVAL);
    std::error_code ec;
    fs::create_directories(ToFsPath(path), ec);
    if (ec) ThrowFs(L"Cannot create directory", path, ec);
    if (!DirExists(path)) ThrowSystem(L"Cannot create directory", path, ENOTDIR);
}

bool RemoveDir(const std::wstring& path, bool recursive, bool ignoreErrors) {
    const fs::path p = ToFsPath(path);
    std::error_code ec;
    // symlink_status looks at the link itself, which lets the code below remove a link without
    // touching its target.
    const fs::file_status st = fs::symlink_status(p, ec);
    // A missing path may come with an error code too, so it is tested before ec and gives false
    // instead of an exception.
    if (path.empty() || st.type() == fs::file_type::not_found) return false;
    if (ec) {
        if (ignoreErrors) return false;
        ThrowFs(L"Cannot remove directory", path, ec);
    }
    if (st.type() == fs::file_type::symlink) {
        // A link to a directory goes; what it points to stays.
        if (fs::remove(p, ec)) return true;
    } else if (st.type() != fs::file_type::directory) {
        // A plain file is left in place and reported as "not a directory".
        ec = std::make_error_code(std::errc::not_a_directory);
    } else if (recursive) {
        fs::remove_all(p, ec);
        if (!ec) return true;
    } else if (fs::remove(p, ec)) {
        return true;
    }
    if (ignoreErrors) return false;
    ThrowFs(L"Cannot remove directory", path, ec);
}

bool RemoveFile(const std::wstring& path, bool ignoreErrors) {
    if (path.empty()) return false;
    const std::string p = Narrow(path);
    struct stat st {};
    // lstat does not follow links, so a link to a directory passes the directory test below and
    // the link itself is unlinked. ENOTDIR means that a parent in the path is no directory, which
    // counts as a missing file.
    if (::lstat(p.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        if (ignoreErrors) return false;
        ThrowSystem(L"Cannot remove file", path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        if (ignoreErrors) return false;
        ThrowSystem(L"Cannot remove file", path, EISDIR);
    }
    if (::unlink(p.c_str()) == 0) return true;
    // Another process may have removed the file since the lstat; that is treated like a file that
    // was never there.
    if (errno == ENOENT) return false;
    if (ignoreErrors) return false;
    ThrowSystem(L"Cannot remove file", path, errno);
}

void RenameFile(const std::wstring& from, const std::wstring& to) {
    const std::string src = Narrow(from);
    const std::string dst = Narrow(to);
    if (::rename(src.c_str(), dst.c_str()) == 0) return;
    const int err = errno;
    // EXDEV means that the two paths lie on different file systems, where rename cannot work; the
    // file is then copied and the source removed. If that removal fails, the exception leaves both
    // files in place.
    if (err != EXDEV) ThrowSystem(L"Cannot rename file \"" + from + L"\" to", to, err);
    CopyFileAtomic(from, to);
    if (::unlink(src.c_str()) != 0) ThrowSystem(L"Cannot remove moved file", from, errno);
}

void CopyFileW(const std::wstring& from, const std::wstring& to) { CopyFileAtomic(from, to); }

void CopyDir(const std::wstring& from, const std::wstring& to) {
    const fs::path src = ToFsPath(from);
    const fs::path dst = ToFsPath(to);
    std::error_code ec;
    if (!fs::is_directory(src, ec)) ThrowSystem(L"Cannot copy directory", from, ENOTDIR);
    // weakly_canonical resolves links in the part of the path that exists, so the target need not
    // exist yet. A trailing slash gives an empty last component, which is dropped so that "/a/b/"
    // and "/a/b" compare equal.
    auto real = [](const fs::path& p) {
        std::error_code e;
        fs::path r = fs::weakly_canonical(p, e);
        if (e) r = fs::absolute(p, e).lexically_normal();
        if (r.filename().empty()) r = r.parent_path();
        return r;
    };
    const fs::path srcReal = real(src);
    const fs::path dstReal = real(dst);
    // A target inside the source would be copied into itself without end.
    auto s = srcReal.begin();
    auto d = dstReal.begin();
    // Whole components are compared: "/a/b" into "/a/b/c" uses up the source and is refused, as is
    // a copy onto itself, while "/a/bc" differs at the second name and is allowed.
    for (; s != srcReal.end() && d != dstReal.end() && *s == *d; ++s, ++d) {
    }
    if (s == srcReal.end()) ThrowSystem(L"Cannot copy directory \"" + from + L"\" into itself at", to, EINVAL);
    fs::create_directories(dst, ec);
    if (ec) ThrowFs(L"Cannot create directory", to, ec);
    // Files already in the target are overwritten, others there stay, and links are copied as
    // links.
    fs::copy(src, dst,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    if (ec) ThrowFs(L"Cannot copy directory \"" + from + L"\" to", to, ec);
}

bool IsUnicodeFile(const std::wstring& path) {
    const int fd = ::open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowSystem(L"Cannot open file", path, errno);
    unsigned char mark[2] = {0, 0};
    ssize_t n;
    do {
        n = ::read(fd, mark, 2);
    } while (n < 0 && errno == EINTR);
    // errno is saved because close may overwrite it before the read error is reported.
    const int err = errno;
    ::close(fd);
    if (n < 0) ThrowSystem(L"Cannot read file", path, err);
    // A file shorter than two bytes is not an error and gives false.
    return n == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
}

bool verifyConvertUnicode(const std::wstring& path) {
    if (!FileExists(path)) return false;
    const std::string bytes = ReadFileBytes(path);
    TextEncoding encoding;
    const std::wstring text = DecodeText(bytes, &encoding);
    // A file that already starts with the UTF-16LE mark is not rewritten. An empty file is
    // detected as UTF-8 and so becomes one that holds just the mark.
    if (encoding == TextEncoding::Utf16LE) return true;
    WriteFileAtomic(path, EncodeText(text, TextEncoding::Utf16LE));
    return true;
}

std::wstring GetProgramFilePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure the path is empty.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::wstring();
    return Utf8ToWide(std::string(buffer.data(), static_cast<size_t>(n)));
}

std::string ReadFileBytes(const std::wstring& path) {
    const int fd = ::open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowSystem(L"Cannot open file", path, errno);
    std::string out;
    char buffer[65536];
    // Reading until read returns 0, instead of trusting a size from stat, also works for files
    // such as those in /proc that report a size of 0.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ThrowSystem(L"Cannot read file", path, err);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

void WriteFileAtomic(const std::wstring& path, std::string_view bytes) {
    if (path.empty()) throw Exception(L"Cannot write a file without a name", EINVAL);
    std::string target = Narrow(path);
    struct stat st {};
    bool exists = false;
    // Renaming over a link would replace the link, so the path that it resolves to becomes the
    // target and the temporary file is made beside that one.
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(fs::path(target), ec);
        if (!ec) target = real.string();
    }
    // This fills st anew for the resolved target, whose mode is applied to the temporary file
    // below.
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) ThrowSystem(L"Cannot write file", path, EISDIR);
        exists = true;
    }
    const std::string tmp = TemporaryNameFor(target);
    // The copy of an existing file is private until it has the file's own
    // mode, so a file kept from other readers is never readable through it.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0) ThrowSystem(L"Cannot create file beside", path, errno);
    int err = 0;
    // The mode is set before any content is written. A new file skips this and keeps 0666 less the
    // umask.
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    if (err == 0 && !WriteAllToDescriptor(fd, bytes.data(), bytes.size())) err = errno;
    if (err == 0 && ::fdatasync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    // Both names are in one directory, so the rename is atomic and a reader opens either the old
    // content or the new.
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        ThrowSystem(L"Cannot write file", path, err);
    }
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        // The lead byte gives the length and the first bits. E2 82 AC starts with 2, becomes 0x82
        // and ends as 0x20AC. C0, C1 and bytes from F5 up can start no valid sequence.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid; the check also keeps the loop
        // below inside the buffer.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms and surrogates are refused: E0 80 80 would give 0 in three bytes, and ED
        // A0 80 gives 0xD800.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

TextEncoding DetectTextEncoding(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return TextEncoding::Utf16LE;
    }
    // This must precede the validity test, since the three mark bytes are valid UTF-8 themselves
    // and the file would be reported as having no mark. Plain ASCII and empty input end up as
    // Utf8.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8Bom;
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp1252;
}

std::wstring DecodeText(std::string_view bytes, TextEncoding* detected) {
    const TextEncoding encoding = DetectTextEncoding(bytes);
    if (detected) *detected = encoding;
    switch (encoding) {
    // The mark is cut off before conversion, so it does not appear in the text; EncodeText puts it
    // back.
    case TextEncoding::Utf16LE: return Utf16LEToWide(bytes.substr(2));
    case TextEncoding::Utf8Bom: return Utf8ToWide(bytes.substr(3));
    case TextEncoding::Cp1252: return Cp1252ToWide(bytes);
    case TextEncoding::Utf8: break;
    }
    return Utf8ToWide(bytes);
}

std::string EncodeText(std::wstring_view text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16LE: return std::string("\xFF\xFE") + WideToUtf16LE(text);
    case TextEncoding::Utf8Bom: return std::string("\xEF\xBB\xBF") + WideToUtf8(text);
    case TextEncoding::Cp1252: return WideToCp1252(text);
    case TextEncoding::Utf8: break;
    }
    return WideToUtf8(text);
}

bool WriteAllToDescriptor(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may accept fewer bytes than asked, so the loop goes on with the rest. On failure
        // errno is left for the caller to read.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::vector<std::wstring> RemoveStaleTemporaryFiles(const std::wstring& directory,
                                                    const std::vector<std::wstring>& names) {
    std::vector<std::wstring> removed;
    std::error_code ec;
    std::filesystem::directory_iterator entries(Narrow(directory), ec);
    // A directory that cannot be opened gives an empty list, not an exception.
    if (ec) return removed;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string file = entry.path().filename().string();
        bool ours = false;
        for (const std::wstring& name : names) {
            // The added dot ends the name: for "a.ini" the file "a.ini.tmp1234_0_5678" is examined
            // further, but "a.ini2" is not.
            const std::string base = Narrow(name) + ".";
            if (file.size() > base.size() && file.compare(0, base.size(), base) == 0 &&
                IsStaleTemporarySuffix(file.substr(base.size()))) {
                ours = true;
                break;
            }
        }
        if (!ours) continue;
        const std::string path = entry.path().string();
        struct stat info {};
        // Links, directories and files of other users are passed over, even when their names
        // match.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // A file that cannot be removed is skipped, so the result lists just those that are gone.
        if (::unlink(path.c_str()) != 0) continue;
        removed.push_back(Utf8ToWide(path));
        KVLOG(KvLogInfo, L"Removed the stale temporary file " << removed.back());
    }
    return removed;
}
