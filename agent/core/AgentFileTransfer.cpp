#include "core/AgentFileTransfer.h"

#include "core/AgentMessages.h"

#include "plugins/EnterprisePlugin.h"
#include "plugins/PluginContainer.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <stdsoap2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Refuse(const std::wstring& path) {
    throw Exception(AgentMessage(MSG_PROGRAM_NOT_FOUND, {L"Agent", path}), -1);
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Splits a name that a request carries into its components. False when the
// name is absolute, names a drive, climbs with ".." or holds a control
// character. Empty and "." components are dropped.
bool SplitRequestName(const std::wstring& name, std::vector<std::wstring>& parts) {
    if (name.empty()) return true;
    if (IsSeparator(name[0])) return false;
    if (name.size() >= 2 && name[1] == L':' &&
        ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z')))
        return false;
    std::wstring part;
    auto flush = [&] {
        if (part == L"..") return false;
        if (!part.empty() && part != L".") parts.push_back(part);
        part.clear();
        return true;
    };
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        if (IsSeparator(c)) {
            if (!flush()) return false;
        } else {
            part += c;
        }
    }
    return flush();
}

// The path with symbolic links resolved; empty when it does not exist.
std::string RealPath(const std::wstring& path) {
    char* real = ::realpath(WideToUtf8(path).c_str(), nullptr);
    if (!real) return {};
    std::string result(real);
    std::free(real);
    return result;
}

bool IsBelowOrSame(const std::string& path, const std::string& base) {
    if (base.empty() || path.empty()) return false;
    if (path == base) return true;
    const std::string prefix = base == "/" ? base : base + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// The directory a product's files go to: the install directory that a
// plug-in of interface 2610 or later answers, else its library's folder.
// The caller holds the container's lock.
CPathString ProductBase(PluginContainer& container, int32_t productId) {
    EnterprisePlugin* plugin = container.GetPluginByProductId(productId);
    CPathString base;
    if (container.GetInterfaceVersion(productId) >= PLUGIN_VERSION_LOG_AND_INSTALL_DIR) {
        std::string directory;
        if (!plugin->getInstallDirectory(directory)) base = Utf8ToWide(directory);
    }
    if (base.empty()) base = CPathString(container.GetPluginPath(productId)).GetPath();
    return base;
}

// ---- the connection's target path, a gSOAP plug-in of the context

const char kTargetPluginId[] = "AgentDimeTargetPath";

struct TargetPath {
    std::wstring path;
};

void TargetDelete(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<TargetPath*>(plugin->data);
    plugin->data = nullptr;
}

// A copied context (a new connection) starts without a target.
int TargetCopy(struct soap*, struct soap_plugin* dst, struct soap_plugin*) {
    dst->data = new (std::nothrow) TargetPath;
    return dst->data ? SOAP_OK : SOAP_EOM;
}

int TargetCreate(struct soap*, struct soap_plugin* plugin, void*) {
    plugin->id = kTargetPluginId;
    plugin->data = new (std::nothrow) TargetPath;
    plugin->fcopy = TargetCopy;
    plugin->fdelete = TargetDelete;
    return plugin->data ? SOAP_OK : SOAP_EOM;
}

TargetPath* FindTarget(struct soap* soap) {
    return soap ? static_cast<TargetPath*>(soap_lookup_plugin(soap, kTargetPluginId)) : nullptr;
}

// ---- UTF-8 to UTF-16LE, streamed

class Utf16Writer {
public:
    explicit Utf16Writer(int fd) : m_fd(fd) {}
    // false when the bytes are not valid UTF-8 text (or hold a zero byte).
    bool Feed(const unsigned char* data, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            const unsigned char b = data[i];
            if (m_need == 0) {
                if (b == 0) return false;
                if (b < 0x80) {
                    Put(b);
                } else if (b >= 0xC2 && b <= 0xDF) {
                    Start(b & 0x1F, 1, 0x80);
                } else if (b >= 0xE0 && b <= 0xEF) {
                    Start(b & 0x0F, 2, 0x800);
                } else if (b >= 0xF0 && b <= 0xF4) {
                    Start(b & 0x07, 3, 0x10000);
                } else {
                    return false;
                }
            } else {
                if ((b & 0xC0) != 0x80) return false;
                m_code = (m_code << 6) | (b & 0x3F);
                if (--m_need == 0) {
                    if (m_code < m_min || m_code > 0x10FFFF || (m_code >= 0xD800 && m_code <= 0xDFFF)) return false;
                    // A byte-order mark of UTF-8 at the start gives way to ours.
                    if (!(m_first && m_code == 0xFEFF)) Put(m_code);
                }
            }
            if (m_need == 0) m_first = false;
        }
        return true;
    }
    bool Finish() { return m_need == 0 && Flush(); }
    bool Ok() const { return m_ok; }

private:
    void Start(uint32_t bits, int need, uint32_t min) {
        m_code = bits;
        m_need = need;
        m_min = min;
    }
    void Put(uint32_t code) {
        if (code >= 0x10000) {
            code -= 0x10000;
            Unit(static_cast<uint16_t>(0xD800 + (code >> 10)));
            Unit(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            Unit(static_cast<uint16_t>(code));
        }
    }
    void Unit(uint16_t unit) {
        m_buffer.push_back(static_cast<char>(unit & 0xFF));
        m_buffer.push_back(static_cast<char>(unit >> 8));
        if (m_buffer.size() >= 65536) Flush();
    }
    bool Flush() {
        const char* p = m_buffer.data();
        size_t left = m_buffer.size();
        while (m_ok && left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_ok = false;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        m_buffer.clear();
        return m_ok;
    }

    int m_fd;
    std::string m_buffer;
    uint32_t m_code = 0;
    uint32_t m_min = 0;
    int m_need = 0;
    bool m_first = true;
    bool m_ok = true;
};

}  // namespace

CPathString ConfineProductPath(const CPathString& base, const std::wstring& subdirectory,
                               const std::wstring& fileName) {
    const std::wstring shown = base + L"/" + subdirectory + L"/" + fileName;
    std::vector<std::wstring> directories;
    std::vector<std::wstring> names;
    if (base.empty() || base[0] != L'/') Refuse(shown);
    if (!SplitRequestName(subdirectory, directories) || !SplitRequestName(fileName, names) || names.empty())
        Refuse(shown);
    CPathString path = base;
    for (const std::wstring& part : directories) path.Extend(part);
    for (const std::wstring& part : names) path.Extend(part);
    return path;
}

CPathString resolveProductFilePath(PluginContainer& container, int32_t productId, const std::wstring& subdirectory,
                                   const std::wstring& fileName) {
    CPathString base;
    {
        CriticalSectionLock hold(container);
        base = ProductBase(container, productId);
    }
    CPathString path = ConfineProductPath(base, subdirectory, fileName);
    DirExists(path.GetPath(), true);
    // Links already in the product's folders must not lead out of it.
    const std::string realBase = RealPath(base);
    if (!IsBelowOrSame(RealPath(path.GetPath()), realBase)) Refuse(path);
    struct stat st {};
    if (::lstat(WideToUtf8(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) Refuse(path);
    return path;
}

std::vector<CPathString> ProductFilePlaces(PluginContainer& container) {
    std::vector<CPathString> places;
    CriticalSectionLock hold(container);
    for (const auto& [productId, entry] : container.GetEntries()) {
        (void)entry;
        places.push_back(ProductBase(container, productId));
    }
    return places;
}

std::vector<CPathString> ServedFileRoots(PluginContainer& container, const CPathString& dataDirectory,
                                         const CPathString& installDirectory) {
    std::vector<CPathString> roots{dataDirectory};
    const std::string install = RealPath(installDirectory);
    for (const CPathString& place : ProductFilePlaces(container)) {
        const std::string real = RealPath(place);
        if (real.empty() || IsBelowOrSame(install, real)) continue;
        roots.push_back(place);
    }
    return roots;
}

void AllowOwnerToRun(const CPathString& path) {
    const std::string file = WideToUtf8(path);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 ||
        (!(st.st_mode & S_IXUSR) && ::chmod(file.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0)) {
        const int error = errno;
        throw Exception(L"Cannot make " + path + L" runnable: " + Utf8ToWide(std::strerror(error)), error);
    }
}

void StartCheckedProgram(IPluginHost& host, const CPathString& program, const std::wstring& arguments) {
    if (program.empty() || program.back() == L' ' || program.back() == L'"')
        throw Exception(AgentMessage(MSG_PROGRAM_NOT_FOUND, {L"Agent", program}), -1);
    if (host.VerifyFileSignature(program) != 0)
        throw Exception(AgentMessage(MSG_SIGNATURE_CHECK_FAILED, {program}), -1);
    AllowOwnerToRun(program);
    RunProcess(program, arguments, 0);
}

void SetDimeTargetPath(struct soap* soap, const std::wstring& path) {
    TargetPath* target = FindTarget(soap);
    if (!target) {
        if (soap_register_plugin_arg(soap, TargetCreate, nullptr) != SOAP_OK || !(target = FindTarget(soap)))
            throw Exception(L"Out of memory preparing a SOAP attachment", SOAP_EOM);
    }
    target->path = path;
}

std::wstring GetDimeTargetPath(struct soap* soap) {
    const TargetPath* target = FindTarget(soap);
    return target ? target->path : std::wstring();
}

void ClearDimeTargetPath(struct soap* soap) {
    if (TargetPath* target = FindTarget(soap)) target->path.clear();
}

CPathString CheckServedFilePath(const std::wstring& path, const std::vector<std::wstring>& listedFiles,
                                const std::vector<CPathString>& roots, const std::vector<CPathString>& secrets) {
    if (path.empty() || path[0] != L'/') Refuse(path);
    const std::string real = RealPath(path);
    if (real.empty()) Refuse(path);
    for (const CPathString& secret : secrets) {
        if (real == RealPath(secret)) Refuse(path);
    }
    bool allowed = false;
    for (const std::wstring& listed : listedFiles) {
        if (!listed.empty() && listed[0] == L'/' && RealPath(listed) == real) allowed = true;
    }
    for (const CPathString& root : roots) {
        if (!allowed && IsBelowOrSame(real, RealPath(root)) && real != RealPath(root)) allowed = true;
    }
    if (!allowed) Refuse(path);
    return CPathString(Utf8ToWide(real));
}

int convertFileToUnicode(const CPathString& path, const CPathString& tempFolder, bool& converted) {
    converted = false;
    const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) Refuse(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Refuse(path);
    }
    unsigned char mark[2] = {0, 0};
    const ssize_t got = ::pread(fd, mark, 2, 0);
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) return fd;

    // The copy has no name once it is open: nothing stays behind, whatever
    // becomes of the transfer.
    if (!DirExists(tempFolder, true)) {
        KVLOG(KvLogWarning,
              L"The temporary folder " << tempFolder << L" cannot be made; " << path << L" is sent unchanged");
        return fd;
    }
    std::string name = WideToUtf8(tempFolder.getExtend(L"getfile-XXXXXX"));
    const int copy = ::mkostemp(name.data(), O_CLOEXEC);
    if (copy < 0) {
        KVLOG(KvLogWarning, L"No temporary copy of " << path << L" can be made; it is sent unchanged");
        return fd;
    }
    ::unlink(name.c_str());
    Utf16Writer writer(copy);
    const unsigned char bom[2] = {0xFF, 0xFE};
    bool text = ::write(copy, bom, 2) == 2;
    unsigned char buffer[65536];
    off_t offset = 0;
    while (text) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text = false;
            break;
        }
        if (n == 0) break;
        offset += n;
        text = writer.Feed(buffer, static_cast<size_t>(n));
    }
    text = text && writer.Finish() && writer.Ok();
    if (!text || ::lseek(copy, 0, SEEK_SET) != 0) {
        // Not UTF-8 text (or the copy failed): the file goes as it is.
        ::close(copy);
        return fd;
    }
    ::close(fd);
    converted = true;
    return copy;
}
