#include "core/PackageDownload.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CURLString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Network.h"
#include "corlibw/StringConv.h"

#include <curl/curl.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int DEFAULT_HTTP_PORT = 80;
constexpr const char PACKAGE_PATH[] = "/upd/pkg/down/packages/package";
constexpr const wchar_t COMPRESSED_SUFFIX[] = L".gz";
constexpr size_t BLOCK_SIZE = 64 * 1024;
// A connection that cannot be made in this time, or a transfer that moves
// no byte for this long, fails the download.
constexpr long CONNECT_TIMEOUT_SECONDS = 30;
constexpr long STALL_SECONDS = 120;

struct UpdateManager {
    std::wstring host;
    int port = DEFAULT_HTTP_PORT;
};

UpdateManager UpdateManagerOf(const std::wstring& updateUri) {
    CURLString uri;
    if (!uri.Split(updateUri))
        throw Exception(L"The agent setting update_uri (\"" + updateUri + L"\") names no host of an update manager.",
                        -1);
    UpdateManager manager;
    manager.host = uri.GetHost();
    if (uri.HasPort()) manager.port = uri.GetPort();
    return manager;
}

// A URL path segment: unreserved characters stay, every other byte of the
// UTF-8 text is written as %XX.
std::string PercentEncoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::string UrlOf(const UpdateManager& manager, uint32_t productId, const std::wstring& setupName) {
    const std::string path =
        PACKAGE_PATH + std::to_string(productId) + "/" + PercentEncoded(WideToUtf8(setupName + COMPRESSED_SUFFIX));
    return WideToUtf8(CURLString::Build(L"http", manager.host, L"", manager.port)) + path;
}

std::wstring ErrnoText(int error) { return Utf8ToWide(std::strerror(error)); }

// A file that is written under a temporary name beside its target and takes
// the target's name only when Commit is called; otherwise it goes.
class PendingFile {
public:
    explicit PendingFile(const CPathString& target) : m_target(WideToUtf8(target)) {
        const CPathString directory = target.GetPath();
        m_temporary = WideToUtf8(directory.getExtend(L"." + target.GetName() + L".XXXXXX"));
        m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            m_temporary.clear();
            throw Exception(L"The file " + target + L" cannot be created: " + ErrnoText(error), -1);
        }
    }
    ~PendingFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return m_fd; }
    std::wstring Name() const { return Utf8ToWide(m_target); }

    void Write(const char* data, size_t size) {
        if (!WriteAllToDescriptor(m_fd, data, size)) {
            const int error = errno;
            throw Exception(L"The file " + Name() + L" cannot be written: " + ErrnoText(error), -1);
        }
    }

    // Flushes the content to disk and gives it the target's name.
    void Commit() {
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            const int error = errno;
            m_fd = -1;
            throw Exception(L"The file " + Name() + L" cannot be written: " + ErrnoText(error), -1);
        }
        m_fd = -1;
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            throw Exception(L"The file " + Name() + L" cannot be put in place: " + ErrnoText(error), -1);
        }
        m_temporary.clear();
    }

private:
    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasy {
    CURL* handle = curl_easy_init();
    ~CurlEasy() {
        if (handle) curl_easy_cleanup(handle);
    }
};

struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
};

struct DownloadSink {
    PendingFile* file = nullptr;
    std::wstring failure;
};

size_t WriteToSink(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<DownloadSink*>(user);
    const size_t bytes = size * count;
    try {
        sink->file->Write(data, bytes);
    } catch (const Exception& e) {
        sink->failure = e.text();
        return 0;  // ends the transfer with a write error
    }
    return bytes;
}

// Downloads url into target over plain HTTP, connecting to address (dotted
// IPv4) for the URL's host and port. Anything but HTTP 200 fails; redirects
// are not followed and proxies of the environment are not used, the update
// manager being reached directly.
void DownloadHttpFile(const std::string& url, const UpdateManager& manager, const std::string& address,
                      const CPathString& target) {
    InitCurlOnce();
    CurlEasy curl;
    if (!curl.handle) throw Exception(L"The HTTP client cannot be set up.", -1);
    PendingFile file(target);
    DownloadSink sink;
    sink.file = &file;
    CurlList resolve;
    const std::string pin = WideToUtf8(manager.host) + ":" + std::to_string(manager.port) + ":" + address;
    resolve.list = curl_slist_append(nullptr, pin.c_str());
    if (!resolve.list) throw Exception(L"Out of memory for the download.", -1);
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.list);
    curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const std::wstring where = Utf8ToWide(url);
    if (rc == CURLE_WRITE_ERROR && !sink.failure.empty()) throw Exception(sink.failure, -1);
    if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && status != 200))
        throw Exception(L"The update manager answered HTTP " + std::to_wstring(status) + L" for " + where +
                            L": no package was downloaded.",
                        -1);
    if (rc != CURLE_OK) {
        const std::string reason = errorText[0] ? errorText : curl_easy_strerror(rc);
        throw Exception(L"The package could not be downloaded from " + where + L": " + Utf8ToWide(reason), -1);
    }
    file.Commit();
}

}  // namespace

std::string PackageDownloadUrl(const std::wstring& updateUri, uint32_t productId, const std::wstring& setupName) {
    return UrlOf(UpdateManagerOf(updateUri), productId, setupName);
}

void downloadProductPackage(const std::wstring& updateUri, uint32_t productId, const std::wstring& setupName,
                            const CPathString& setupDirectory) {
    const UpdateManager manager = UpdateManagerOf(updateUri);
    const std::string url = UrlOf(manager, productId, setupName);
    const CPathString compressed = setupDirectory.getExtend(setupName + COMPRESSED_SUFFIX);
    KVLOG(KvLogInfo, L"Downloading the package of product " << productId << L" from " << Utf8ToWide(url) << L"...");
    in_addr resolved{};
    resolved.s_addr = Network::GetHostAddr(manager.host);
    char address[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &resolved, address, sizeof address))
        throw Exception(L"The address of " + manager.host + L" cannot be written as text.", -1);
    DownloadHttpFile(url, manager, address, compressed);
    UnpackGzipFile(compressed, setupDirectory.getExtend(setupName));
    KVLOG(KvLogInfo, L"Downloading the package of product " << productId << L" from " << Utf8ToWide(url) << L"...OK");
}

void UnpackGzipFile(const CPathString& source, const CPathString& target) {
    const auto fail = [&](const std::wstring& what, const char* detail) {
        throw Exception(L"The package " + source + L" " + what +
                            (detail && *detail ? L": " + Utf8ToWide(detail) : std::wstring()) + L".",
                        -1);
    };
    const std::string path = WideToUtf8(source);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(L"is damaged or cannot be read", std::strerror(errno));
    struct Descriptor {
        int fd;
        ~Descriptor() { ::close(fd); }
    } input{fd};

    z_stream stream{};
    // 16 + window bits: only gzip data is taken (no raw deflate, no zlib).
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw Exception(L"Out of memory for unpacking " + source + L".", -1);
    struct Inflater {
        z_stream& stream;
        ~Inflater() { inflateEnd(&stream); }
    } inflater{stream};

    std::vector<unsigned char> in(BLOCK_SIZE);
    std::vector<unsigned char> out(BLOCK_SIZE);
    // Reads on until at least `wanted` bytes are unread (or the file ends);
    // the unread ones move to the front first.
    const auto fill = [&](size_t wanted) {
        if (stream.avail_in > 0 && stream.next_in != in.data())
            std::memmove(in.data(), stream.next_in, stream.avail_in);
        stream.next_in = in.data();
        while (stream.avail_in < wanted) {
            const ssize_t n = ::read(input.fd, in.data() + stream.avail_in, in.size() - stream.avail_in);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(L"is damaged or cannot be read", std::strerror(errno));
            if (n == 0) break;
            stream.avail_in += static_cast<uInt>(n);
        }
    };
    const auto atMember = [&] {
        fill(2);
        return stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b;
    };

    if (!atMember()) fail(L"is not gzip-compressed", nullptr);
    PendingFile file(target);
    // One member after the other (as gzip writes appended files); bytes after
    // the last member that start no new one are not part of the package, as
    // gzip itself treats them.
    do {
        if (inflateReset(&stream) != Z_OK) fail(L"is damaged", stream.msg);
        // A full output block may leave more output inside the inflater
        // with no input left: it is taken before more input is read.
        bool outputFull = false;
        for (int rc = Z_OK; rc != Z_STREAM_END;) {
            if (stream.avail_in == 0 && !outputFull) {
                fill(1);
                if (stream.avail_in == 0) fail(L"is damaged", "the data ends early");
            }
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR && stream.avail_in == 0) rc = Z_OK;  // no progress without more input
            if (rc != Z_OK && rc != Z_STREAM_END) fail(L"is damaged", stream.msg);
            outputFull = stream.avail_out == 0;
            file.Write(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        }
    } while (atMember());
    file.Commit();
}
