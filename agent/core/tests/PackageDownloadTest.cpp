// Packages from the update manager (packages_from_pov): the URL that the
// agent asks for, the unpacking of the compressed package, and
// Agent:installProduct on a running agent against a small HTTP server on
// loopback that plays the update manager, in push and in pull mode.

#include "core/tests/ProductPackageTest.h"

#include "CTestTempDir.h"
#include "KvLoopback.h"

#include "core/AgentMessages.h"
#include "core/PackageDownload.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    if (!fs::is_directory(directory)) return names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The gzip-compressed form of a file's bytes (made by the gzip program).
std::string Gzipped(const fs::path& file) {
    const fs::path compressed = file.string() + ".gz";
    fs::remove(compressed);
    if (!kvtest::RunsToSuccess({"gzip", "-k", "-n", file.string()})) return "";
    return ReadFileBytes(Utf8ToWide(compressed.string()));
}

// A gzip header followed by data that no inflater takes (every block of
// the reserved type).
std::string CorruptGzip(const std::string& valid) { return valid.substr(0, 10) + std::string(256, '\xFF'); }

// An HTTP server on 127.0.0.1 with a system-chosen port: answers each
// request for a known path with its status and body, any other with 404,
// and records what it was asked ("<method> <target> <Host header>").
class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        m_listener = kvtest::ListenOnLoopback(m_port, 16);
        if (m_listener < 0) throw std::runtime_error("the HTTP server cannot listen");
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return m_port; }

    void Answer(const std::string& path, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[path] = {status, body};
    }
    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.erase(path);
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }

private:
    struct Reply {
        int status;
        std::string body;
    };

    void Serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            timeval limit{10, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            Handle(connection);
            ::close(connection);
        }
    }

    void Handle(int connection) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<size_t>(n));
        }
        const std::string requestLine = head.substr(0, head.find("\r\n"));
        const size_t firstBlank = requestLine.find(' ');
        const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
        const std::string method = requestLine.substr(0, firstBlank);
        const std::string target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string host;
        const size_t at = lower.find("\r\nhost:");
        if (at != std::string::npos) {
            const size_t begin = head.find_first_not_of(' ', at + 7);
            host = head.substr(begin, head.find("\r\n", begin) - begin);
        }
        Reply reply{404, "not here"};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(method + " " + target + " " + host);
            auto it = m_answers.find(target);
            if (it != m_answers.end()) reply = it->second;
        }
        const std::string answer = "HTTP/1.1 " + std::to_string(reply.status) +
                                   " Test\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                   "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" +
                                   reply.body;
        (void)WriteAllToDescriptor(connection, answer.data(), answer.size());
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, Reply> m_answers;
    std::vector<std::string> m_requests;
};

constexpr const char PACKAGE_PATH[] = "/upd/pkg/down/packages/package5/pkg.tar.gz";

// ---------------------------------------------------------------- the URL

TEST(PackageDownloadUrlTest, TakesOnlyTheHostAndPortOfTheUpdateUri) {
    const struct {
        const wchar_t* updateUri;
        const wchar_t* setupName;
        const char* expected;
    } cases[] = {
        {L"http://mirror.example/some/path?x=1", L"pkg.tar",
         "http://mirror.example:80/upd/pkg/down/packages/package5/pkg.tar.gz"},
        {L"http://mirror.example:8080", L"pkg.tar",
         "http://mirror.example:8080/upd/pkg/down/packages/package5/pkg.tar.gz"},
        {L"https://mirror.example/secure", L"pkg.tar",
         "http://mirror.example:80/upd/pkg/down/packages/package5/pkg.tar.gz"},
        {L"mirror:81/x", L"pkg.tar", "http://mirror:81/upd/pkg/down/packages/package5/pkg.tar.gz"},
        {L"http://user@10.1.2.3/", L"Setup.ZIP", "http://10.1.2.3:80/upd/pkg/down/packages/package5/Setup.ZIP.gz"},
        {L"http://mirror", L"my pkg#1?.zip", "http://mirror:80/upd/pkg/down/packages/package5/my%20pkg%231%3F.zip.gz"},
        {L"http://mirror", L"p\u00e4ket.zip", "http://mirror:80/upd/pkg/down/packages/package5/p%C3%A4ket.zip.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.updateUri));
        EXPECT_EQ(c.expected, PackageDownloadUrl(c.updateUri, 5, c.setupName));
    }
    EXPECT_EQ("http://m:80/upd/pkg/down/packages/package4294967295/a.gz", PackageDownloadUrl(L"m", 4294967295u, L"a"));
    for (const wchar_t* noHost : {L"", L"http://", L"http:///path", L"http://mirror:0/", L"http://mirror:http/"}) {
        SCOPED_TRACE(WideToUtf8(noHost));
        EXPECT_THROW(PackageDownloadUrl(noHost, 5, L"pkg.tar"), Exception);
    }
}

// ---------------------------------------------------------------- unpacking

class UnpackGzipTest : public ::testing::Test {
protected:
    CTestTempDir m_tmp{"unpack-gzip"};
    fs::path dir{m_tmp.Path()};
};

TEST_F(UnpackGzipTest, GivesThePackageExactlyAndNothingOnFailure) {
    std::string content;
    for (int i = 0; i < 200000; ++i) content += static_cast<char>((i * 7919) % 251);
    // Zeros shrink so far that the last input block gives many output blocks.
    const std::string zeros(8 << 20, '\0');
    const auto gzippedOf = [&](const std::string& bytes) {
        WriteFileAtomic(Utf8ToWide((dir / "pkg.tar").string()), bytes);
        const std::string packed = Gzipped(dir / "pkg.tar");
        fs::remove(dir / "pkg.tar");
        fs::remove(dir / "pkg.tar.gz");
        return packed;
    };
    const std::string valid = gzippedOf(content);
    const std::string packedZeros = gzippedOf(zeros);
    ASSERT_FALSE(valid.empty());
    ASSERT_FALSE(packedZeros.empty());

    const struct {
        const char* name;
        std::string bytes;
        bool unpacks;
        std::string expected;
    } cases[] = {
        {"valid", valid, true, content},
        {"highly compressed", packedZeros, true, zeros},
        // gzip's appended files: the members one after the other.
        {"two members", valid + packedZeros, true, content + zeros},
        {"bytes after the last member", valid + "trailing", true, content},
        {"not compressed", content, false, ""},
        {"one byte", "\x1f", false, ""},
        {"header only", valid.substr(0, 10), false, ""},
        {"truncated", valid.substr(0, valid.size() / 2), false, ""},
        {"truncated second member", valid + packedZeros.substr(0, 100), false, ""},
        {"damaged", CorruptGzip(valid), false, ""},
        {"damaged checksum", valid.substr(0, valid.size() - 8) + "\x01\x02\x03\x04" + valid.substr(valid.size() - 4),
         false, ""},
        {"empty file", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring source = Utf8ToWide((dir / "pkg.tar.gz").string());
        const std::wstring target = Utf8ToWide((dir / "pkg.tar").string());
        WriteFileAtomic(source, c.bytes);
        if (c.unpacks) {
            UnpackGzipFile(source, target);
            EXPECT_TRUE(c.expected == ReadFileBytes(target));
            EXPECT_EQ((std::vector<std::string>{"pkg.tar", "pkg.tar.gz"}), Entries(dir));
        } else {
            try {
                UnpackGzipFile(source, target);
                ADD_FAILURE() << "unpacked";
            } catch (const Exception& e) {
                EXPECT_EQ(-1, e.code());
                EXPECT_NE(std::wstring::npos, e.text().find(source)) << e.what();
            }
            // No partial package, no temporary file left.
            EXPECT_EQ(std::vector<std::string>{"pkg.tar.gz"}, Entries(dir));
        }
        fs::remove(dir / "pkg.tar");
    }
    // A package that cannot be read names its file.
    try {
        UnpackGzipFile(Utf8ToWide((dir / "missing.gz").string()), Utf8ToWide((dir / "pkg.tar").string()));
        ADD_FAILURE() << "unpacked";
    } catch (const Exception& e) {
        EXPECT_NE(std::wstring::npos, e.text().find(L"missing.gz is damaged or cannot be read: ")) << e.what();
    }
}

// ---------------------------------------------------------------- on a running agent

// A running agent whose products' packages come from the loopback update
// manager: the package of product 5 is pkg.tar (the signed fixture setup
// library setup.so), served compressed as pkg.tar.gz.
class PackageDownloadAgentTest : public ProductPackageTest {
protected:
    void SetUp() override {
        // The server has the package too: its copy must not be the one
        // installed.
        PreparePackage();
        plainPackage = ReadFileBytes(Utf8ToWide((root / "pkg.tar").string()));
        compressedPackage = Gzipped(root / "pkg.tar");
        ASSERT_FALSE(compressedPackage.empty());
        f.config.SetValue(AgentConfig::SECTION_GENERAL, L"packages_from_pov", L"1");
        // The host by name, so that it is resolved; the path plays no part.
        f.config.SetUpdateUri(L"http://localhost:" + std::to_wstring(http.port()) + L"/mirror/path");
    }

    std::string ExpectedRequest() const {
        return "GET " + std::string(PACKAGE_PATH) + " localhost:" + std::to_string(http.port());
    }

    LoopbackHttpServer http;
    std::string plainPackage;
    std::string compressedPackage;
};

TEST_F(PackageDownloadAgentTest, InstallsThePackageOfTheUpdateManager) {
#if KV_TEST_BUILTIN_KEYS_ARE_TEST_KEYS
    http.Answer(PACKAGE_PATH, 200, compressedPackage);
    StartAgent();
    fs::create_directories(SetupOf(99));
    std::ofstream(SetupOf(99) / "keep.txt") << "kept";

    const fs::path report = root / "report.txt";
    ASSERT_EQ(SOAP_OK, Install(5, "report", report)) << lastFault << f.env.LogText();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(report) && ReadLines(report).size() == 5u; }));
    EXPECT_EQ((std::vector<std::string>{"SetupFixture", SetupOf(5).string(), "5", "setup.so", "pkg.tar"}),
              ReadLines(report));
    EXPECT_EQ(std::vector<std::string>{ExpectedRequest()}, http.Requests());
    EXPECT_EQ(std::vector<std::string>{"getProductInfo2 4711 5"}, f.server.CallsOf("getProductInfo2"));
    EXPECT_TRUE(f.server.CallsOf("getSetupFile2").empty());
    // Only the product's own setup folder goes afterwards.
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(SetupOf(5)); }));
    EXPECT_TRUE(fs::exists(SetupOf(99) / "keep.txt"));
    EXPECT_TRUE(f.server.CallsOf("notifyError").empty()) << Join(f.server.CallsOf("notifyError"));
#else
    GTEST_SKIP() << "the built-in keys are not the test keys";
#endif
}

TEST_F(PackageDownloadAgentTest, AFailedDownloadOrUnpackEndsBeforeTheInstallation) {
    StartAgent();
    const struct {
        const char* name;
        int status;  // 0: nothing served (404)
        std::string body;
        const char* setupName;
        const char* faultPart;
        std::vector<std::string> left;  // what stays in the setup folder
        bool requested;
    } cases[] = {
        {"not on the update manager", 0, "", "pkg.tar", "HTTP 404", {}, true},
        {"an answer other than 200", 204, "", "pkg.tar", "HTTP 204", {}, true},
        {"a damaged archive", 200, CorruptGzip(compressedPackage), "pkg.tar", "is damaged", {"pkg.tar.gz"}, true},
        {"an uncompressed package", 200, plainPackage, "pkg.tar", "is not gzip-compressed", {"pkg.tar.gz"}, true},
        {"a setup name with a folder", 200, compressedPackage, "../pkg.tar", "no valid setup file", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.ClearRequests();
        http.Forget(PACKAGE_PATH);
        if (c.status != 0) http.Answer(PACKAGE_PATH, c.status, c.body);
        f.server.product.setup_name = c.setupName;
        const fs::path report = root / (std::string("report-") + std::to_string(c.status) + ".txt");
        EXPECT_NE(SOAP_OK, Install(5, "report", report));
        EXPECT_NE(std::string::npos, lastFault.find(c.faultPart)) << lastFault;
        EXPECT_EQ(c.requested ? std::vector<std::string>{ExpectedRequest()} : std::vector<std::string>{},
                  http.Requests());
        // Nothing half written under a final name; the setup library never ran.
        EXPECT_EQ(c.left, Entries(SetupOf(5)));
        EXPECT_FALSE(fs::exists(report));
    }
    // The server heard of each failure as the fault of its request.
    EXPECT_TRUE(f.server.CallsOf("notifyError").empty()) << Join(f.server.CallsOf("notifyError"));
    EXPECT_TRUE(f.server.CallsOf("getSetupFile2").empty());
    EXPECT_TRUE(f.LogHas("could not be taken from the update manager"));
}

TEST_F(PackageDownloadAgentTest, InPullModeAFailedDownloadIsReportedWithNotifyError) {
    // The installation comes as the pending operation of each round (id 0
    // ends the round after it).
    f.config.SetPullModeEnabled(true);
    f.server.pendingOp = PendingOpInfo{};
    f.server.pendingOp.pendingOpID = 0;
    f.server.pendingOp.type = ePendingOpInstall;
    f.server.pendingOp.productid = 5;
    f.server.pendingOp.setupData.name = "report";
    f.server.pendingOp.configData.name = (root / "pull-report.txt").string();
    StartAgent();

    // Nothing served: the first round's download fails with 404.
    ASSERT_TRUE(WaitUntil([&] { return f.server.CallsOf("notifyError").size() == 1u; })) << f.env.LogText();
    const std::string notFound = f.server.CallsOf("notifyError")[0];
    EXPECT_EQ(0u, notFound.rfind("notifyError 4711 5 1 The update manager answered HTTP 404", 0)) << notFound;
    EXPECT_EQ(std::vector<std::string>{ExpectedRequest()}, http.Requests());

    // A damaged archive at the next round.
    http.Answer(PACKAGE_PATH, 200, CorruptGzip(compressedPackage));
    auto client = f.Client("G1");
    struct empty out;
    ASSERT_EQ(SOAP_OK, client->doServerSync(&out)) << RunningAgentFixture::FaultText(*client);
    ASSERT_TRUE(WaitUntil([&] { return f.server.CallsOf("notifyError").size() == 2u; })) << f.env.LogText();
    const std::string damaged = f.server.CallsOf("notifyError")[1];
    EXPECT_EQ(0u, damaged.rfind(
                      "notifyError 4711 5 1 The package " + (SetupOf(5) / "pkg.tar.gz").string() + " is damaged", 0))
        << damaged;
    EXPECT_FALSE(fs::exists(root / "pull-report.txt"));
    EXPECT_FALSE(fs::exists(SetupOf(5) / "pkg.tar"));
}

}  // namespace
