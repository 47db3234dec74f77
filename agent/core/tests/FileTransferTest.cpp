// File transfer: where names from a request may lead, which files the agent
// hands out, the UTF-16 copy of text files, and the four operations over
// loopback on a running agent (set-up and upload on one kept-alive
// connection, the signature check before a received program runs).

#include "core/tests/CAgentTestSupport.h"

#include "core/AgentFileTransfer.h"
#include "core/AgentMessages.h"

#include "soapruntime/DimeStreams.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef AGENT_FIXTURE_PLUGIN_V2605_FILE
#error "AGENT_FIXTURE_PLUGIN_V2605_FILE must name the fixture plug-in of interface 2605"
#endif
#ifndef KVSIGN_PROGRAM
#error "KVSIGN_PROGRAM must name the signing tool"
#endif

namespace {

std::string Refusal(const std::wstring& path) { return WideToUtf8(AgentMessage(1082, {L"Agent", path})); }

// The text of the Exception that call throws, or "" when it throws none.
template <class F>
std::string ThrownText(F call) {
    try {
        call();
    } catch (const Exception& e) {
        EXPECT_EQ(-1, e.code());
        return WideToUtf8(e.twhat());
    }
    return "";
}

std::vector<std::string> DirectoryEntries(const std::wstring& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(WideToUtf8(directory).c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string ReadDescriptor(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

std::string Utf16(const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- names

TEST(FileTransferPaths, RequestNamesStayBelowTheBase) {
    const CPathString base = L"/base/product";
    const struct {
        const wchar_t* subdirectory;
        const wchar_t* name;
        const wchar_t* expected;  // null: refused
    } cases[] = {
        {L"", L"a.txt", L"/base/product/a.txt"},
        {L"sub/deeper", L"a.txt", L"/base/product/sub/deeper/a.txt"},
        {L"sub\\win\\", L"a.txt", L"/base/product/sub/win/a.txt"},
        {L"./sub//x", L"...", L"/base/product/sub/x/..."},
        {L"", L"dir\\a.txt", L"/base/product/dir/a.txt"},
        {L"../other", L"a.txt", nullptr},
        {L"", L"../a.txt", nullptr},
        {L"", L"..\\a.txt", nullptr},
        {L"a\\..\\..", L"x", nullptr},
        {L"sub/..", L"x", nullptr},
        {L"/etc", L"x", nullptr},
        {L"", L"/etc/passwd", nullptr},
        {L"\\etc", L"x", nullptr},
        {L"C:\\Windows", L"x", nullptr},
        {L"", L"c:x", nullptr},
        {L"", L"", nullptr},
        {L"sub", L".", nullptr},
        {L"sub", L"/", nullptr},
        {L"", L"a\nb", nullptr},
        {L"x\ty", L"a", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.subdirectory) + L" | " + c.name));
        if (c.expected) {
            EXPECT_EQ(std::wstring(c.expected), ConfineProductPath(base, c.subdirectory, c.name));
        } else {
            EXPECT_EQ(Refusal(base + L"/" + c.subdirectory + L"/" + c.name),
                      ThrownText([&] { ConfineProductPath(base, c.subdirectory, c.name); }));
        }
    }
    // Without an absolute base there is nothing to stay below.
    EXPECT_EQ(Refusal(L"relative/dir/a"), ThrownText([] { ConfineProductPath(L"relative", L"dir", L"a"); }));
    EXPECT_EQ(Refusal(L"//a"), ThrownText([] { ConfineProductPath(L"", L"", L"a"); }));
}

TEST(FileTransferPaths, ServedFilesAreListedOrBelowARoot) {
    AgentTestEnvironment env;
    const std::wstring root = env.root + L"/served";
    const std::wstring outside = env.root + L"/outside";
    CreateDir(root + L"/sub");
    CreateDir(outside);
    WriteFileAtomic(root + L"/sub/file.txt", "x");
    WriteFileAtomic(root + L"/secret.ini", "x");
    WriteFileAtomic(outside + L"/private.txt", "x");
    WriteFileAtomic(outside + L"/listed.log", "x");
    ASSERT_EQ(0, ::symlink(WideToUtf8(outside + L"/private.txt").c_str(), WideToUtf8(root + L"/link.txt").c_str()));
    ASSERT_EQ(0, ::symlink(WideToUtf8(outside).c_str(), WideToUtf8(root + L"/dirlink").c_str()));
    const std::vector<std::wstring> listed{outside + L"/listed.log", L"relative.log"};
    const std::vector<CPathString> roots{root};
    const std::vector<CPathString> secrets{root + L"/secret.ini"};

    const struct {
        std::wstring path;
        bool served;
    } cases[] = {
        {root + L"/sub/file.txt", true},
        {root + L"/sub/../sub/file.txt", true},
        {outside + L"/listed.log", true},
        {outside + L"/../outside/listed.log", true},
        {outside + L"/private.txt", false},
        {root + L"/link.txt", false},
        {root + L"/dirlink/private.txt", false},
        {root + L"/../outside/private.txt", false},
        {root + L"/secret.ini", false},
        {root + L"/sub/missing.txt", false},
        {root, false},
        {L"relative.log", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        if (c.served) {
            EXPECT_EQ("", ThrownText([&] { CheckServedFilePath(c.path, listed, roots, secrets); }));
        } else {
            EXPECT_EQ(Refusal(c.path), ThrownText([&] { CheckServedFilePath(c.path, listed, roots, secrets); }));
        }
    }
}

// ---------------------------------------------------------------- text conversion

TEST(FileTransferConversion, TextGoesAsUtf16AndNothingStaysBehind) {
    AgentTestEnvironment env;
    const std::wstring temp = env.root + L"/temp";
    const struct {
        const char* name;
        std::string content;
        bool converted;
        std::string sent;
    } cases[] = {
        {"text with both line ends", "ab\r\nc\n", true, Utf16("ab\r\nc\n")},
        {"last line without an end", "x\ny", true, Utf16("x\ny")},
        {"empty file", "", true, Utf16("")},
        {"UTF-8 byte-order mark gives way", "\xEF\xBB\xBF\xC3\xA9", true, std::string("\xFF\xFE\xE9\x00", 4)},
        {"outside the basic plane", "\xF0\x9F\x98\x80", true, std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
        {"already UTF-16", std::string("\xFF\xFEz\x00", 4), false, std::string("\xFF\xFEz\x00", 4)},
        {"binary with a zero byte", std::string("MZ\x00\x01text", 7), false, std::string("MZ\x00\x01text", 7)},
        {"not UTF-8", "caf\xE9 latin-1", false, "caf\xE9 latin-1"},
        {"overlong form", "\xC0\xAF", false, "\xC0\xAF"},
        {"surrogate in UTF-8", "\xED\xA0\x80", false, "\xED\xA0\x80"},
        {"cut off at the end", "ok\xE2\x82", false, "ok\xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring source = env.root + L"/source.txt";
        WriteFileAtomic(source, c.content);
        bool converted = !c.converted;
        const int fd = convertFileToUnicode(source, temp, converted);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c.converted, converted);
        EXPECT_EQ(c.sent, ReadDescriptor(fd));
        ::close(fd);
        // The source is untouched; no copy beside it or in the temporary folder.
        EXPECT_EQ(c.content, ReadFileBytes(source));
        EXPECT_FALSE(FileExists(source + L".tmp"));
        EXPECT_TRUE(DirectoryEntries(temp).empty());
    }
    EXPECT_EQ(Refusal(env.root + L"/missing"), ThrownText([&] {
                  bool c;
                  convertFileToUnicode(env.root + L"/missing", temp, c);
              }));
    EXPECT_EQ(Refusal(env.root), ThrownText([&] {
                  bool c;
                  convertFileToUnicode(env.root, temp, c);
              }));
}

// ---------------------------------------------------------------- the operations on a running agent

namespace {

// A running agent with the fixture plug-in (product 101, files below its
// install directory "/opt/fixture") and a copy of the plug-in of interface
// 2605 (product 104) in the test's folder, whose files go beside it.
class FileTransferTest : public ::testing::Test {
protected:
    void StartAgent(bool pullMode = false) {
        CreateDir(productDir);
        CopyFileW(Utf8ToWide(AGENT_FIXTURE_PLUGIN_V2605_FILE), productDir + L"/plugin.so");
        f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
        f.config.SetPlugin(L"copied", productDir + L"/plugin.so");
        f.config.SetPullModeEnabled(pullMode);
        f.Start();
        ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    }

    // A client that keeps its connection between calls.
    std::unique_ptr<EnterpriseAgent> KeptAliveClient(const char* guid = "G1") {
        auto client = f.Client(guid);
        soap_set_mode(client->soap, SOAP_IO_KEEPALIVE);
        return client;
    }

    int Setup(EnterpriseAgent& client, xsd__uint product, const std::string& name, const std::string& sub) {
        std::string n = name, s = sub;
        struct empty out;
        return client.setupDimeWrite(&product, n.data(), s.data(), &out);
    }

    int Upload(EnterpriseAgent& client, xsd__uint product, const std::wstring& localFile) {
        struct xsd__base64Binary file {};
        DimeSendFile(client.soap, file, WideToUtf8(localFile), "application/octet-stream", "File");
        struct empty out;
        return client.installFile(&product, &file, &out);
    }

    int Execute(EnterpriseAgent& client, xsd__uint product, const std::string& sub, const std::string& name,
                const std::string& line) {
        std::string s = sub, n = name, l = line;
        struct empty out;
        return client.executeFile(&product, s.data(), n.data(), l.data(), &out);
    }

    int Get(EnterpriseAgent& client, const std::wstring& path, std::string& bytes) {
        std::string name = WideToUtf8(path);
        xsd__uint product = 101;
        struct Agent__getFileResponse result {};
        const int status = client.getFile(&product, name.data(), result);
        if (status == SOAP_OK && result.file.__ptr)
            bytes.assign(reinterpret_cast<const char*>(result.file.__ptr), static_cast<size_t>(result.file.__size));
        return status;
    }

    RunningAgentFixture f;
    std::wstring productDir = f.env.root + L"/product";
};

}  // namespace

TEST_F(FileTransferTest, SetupAndUploadOnOneConnectionPutTheFileAtTheProductsPlace) {
    StartAgent();
    const std::string payload("bytes\0with zero\xFF\n", 17);
    const std::wstring local = f.env.root + L"/local.bin";
    WriteFileAtomic(local, payload);
    const std::wstring target = productDir + L"/sub/inner/payload.bin";

    auto client = KeptAliveClient();
    ASSERT_EQ(SOAP_OK, Setup(*client, 104, "payload.bin", "sub\\inner")) << RunningAgentFixture::FaultText(*client);
    ASSERT_EQ(SOAP_OK, Upload(*client, 104, local)) << RunningAgentFixture::FaultText(*client);
    EXPECT_EQ(payload, ReadFileBytes(target));
    EXPECT_TRUE(f.journal.Has("FixturePluginV2605", "installFiles " + WideToUtf8(target)));

    // The set-up belongs to its connection and takes one attachment: an
    // upload on another connection, or a second one, is refused and the
    // plug-in hears of nothing.
    const size_t told = f.journal.Lines("FixturePluginV2605").size();
    WriteFileAtomic(local, "other");
    auto other = KeptAliveClient();
    EXPECT_NE(SOAP_OK, Upload(*other, 104, local));
    EXPECT_NE(SOAP_OK, Upload(*client, 104, local));
    EXPECT_EQ(payload, ReadFileBytes(target));
    EXPECT_EQ(told, f.journal.Lines("FixturePluginV2605").size());

    // An unknown product fails in the container.
    auto third = KeptAliveClient();
    EXPECT_NE(SOAP_OK, Setup(*third, 999, "x", ""));
    EXPECT_EQ(WideToUtf8(AgentMessage(1062, {L"999"})), RunningAgentFixture::FaultText(*third));
}

TEST_F(FileTransferTest, NamesThatLeaveTheProductsPlaceAreRefused) {
    StartAgent();
    const struct {
        const char* name;
        const char* sub;
    } cases[] = {
        {"../escaped.txt", ""},   {"escaped.txt", "../.."}, {"escaped.txt", "..\\.."},
        {"/tmp/escaped.txt", ""}, {"escaped.txt", "/tmp"},  {"x", "sub/../../.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " | " + c.name);
        const std::wstring shown = productDir + L"/" + Utf8ToWide(c.sub) + L"/" + Utf8ToWide(c.name);
        auto client = KeptAliveClient();
        EXPECT_NE(SOAP_OK, Setup(*client, 104, c.name, c.sub));
        EXPECT_EQ(Refusal(shown), RunningAgentFixture::FaultText(*client));
        auto runner = KeptAliveClient();
        EXPECT_NE(SOAP_OK, Execute(*runner, 104, c.sub, c.name, ""));
        EXPECT_EQ(Refusal(shown), RunningAgentFixture::FaultText(*runner));
    }
    EXPECT_FALSE(FileExists(f.env.root + L"/escaped.txt"));
    EXPECT_FALSE(FileExists(L"/tmp/escaped.txt"));

    // A link inside the product's folder does not lead out of it either.
    CreateDir(f.env.root + L"/elsewhere");
    ASSERT_EQ(0, ::symlink(WideToUtf8(f.env.root + L"/elsewhere").c_str(), WideToUtf8(productDir + L"/out").c_str()));
    auto client = KeptAliveClient();
    EXPECT_NE(SOAP_OK, Setup(*client, 104, "x.txt", "out"));
    EXPECT_EQ(Refusal(productDir + L"/out/x.txt"), RunningAgentFixture::FaultText(*client));
    EXPECT_FALSE(FileExists(f.env.root + L"/elsewhere/x.txt"));

    // Plug-ins of interface 2610 answer their install directory.
    auto fixture = KeptAliveClient();
    EXPECT_NE(SOAP_OK, Setup(*fixture, 101, "../x", ""));
    EXPECT_EQ(Refusal(L"/opt/fixture//../x"), RunningAgentFixture::FaultText(*fixture));
}

TEST_F(FileTransferTest, OnlySignedProgramsRun) {
    StartAgent();
    const std::wstring marker = f.env.root + L"/ran.txt";
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$1\"\nexit 0\n";
    const std::wstring local = f.env.root + L"/tool.sh";
    WriteFileAtomic(local, script);

    // Received as it came, without a signature: refused, nothing runs.
    auto client = KeptAliveClient();
    ASSERT_EQ(SOAP_OK, Setup(*client, 104, "tool.sh", "bin")) << RunningAgentFixture::FaultText(*client);
    ASSERT_EQ(SOAP_OK, Upload(*client, 104, local)) << RunningAgentFixture::FaultText(*client);
    const std::wstring program = productDir + L"/bin/tool.sh";
    auto runner = KeptAliveClient();
    EXPECT_NE(SOAP_OK, Execute(*runner, 104, "bin", "tool.sh", WideToUtf8(marker) + " two"));
    EXPECT_EQ(WideToUtf8(AgentMessage(1083, {program})), RunningAgentFixture::FaultText(*runner));
    // A file that is not there fails the check as well.
    auto missing = KeptAliveClient();
    EXPECT_NE(SOAP_OK, Execute(*missing, 104, "bin", "none.sh", ""));
    EXPECT_EQ(WideToUtf8(AgentMessage(1083, {productDir + L"/bin/none.sh"})), RunningAgentFixture::FaultText(*missing));
    ::usleep(200 * 1000);
    EXPECT_FALSE(FileExists(marker));

#if KV_TEST_BUILTIN_KEYS_ARE_TEST_KEYS
    // Signed with the project's tool: it runs with the path as its name and
    // the command line as its arguments.
    ASSERT_EQ(0, RunProcess(Utf8ToWide(KVSIGN_PROGRAM),
                            L"--key \"" + Utf8ToWide(KV_TEST_PRIMARY_KEY) + L"\" \"" + local + L"\"", -1));
    auto signedUpload = KeptAliveClient();
    ASSERT_EQ(SOAP_OK, Setup(*signedUpload, 104, "tool.sh", "bin")) << RunningAgentFixture::FaultText(*signedUpload);
    ASSERT_EQ(SOAP_OK, Upload(*signedUpload, 104, local)) << RunningAgentFixture::FaultText(*signedUpload);
    auto signedRun = KeptAliveClient();
    EXPECT_EQ(SOAP_OK, Execute(*signedRun, 104, "bin", "tool.sh", "\"" + WideToUtf8(marker) + "\" \"two words\""))
        << RunningAgentFixture::FaultText(*signedRun);
    ASSERT_TRUE(
        WaitUntil([&] { return FileExists(marker) && ReadFileBytes(marker).find("two words") != std::string::npos; }));
    EXPECT_EQ(WideToUtf8(program) + "\n" + WideToUtf8(marker) + "\ntwo words\n", ReadFileBytes(marker));
#else
    GTEST_SKIP() << "the agent is built with keys other than the test keys: no file can be signed for it here";
#endif
}

TEST_F(FileTransferTest, GetFileSendsOnlyWhatTheAgentMayHandOut) {
    StartAgent();
    const std::wstring dataFile = f.env.data + L"/report.txt";
    WriteFileAtomic(dataFile, "line 1\nline 2\n");
    const std::string binary("\x7F"
                             "ELF\x00\x01\x02",
                             7);
    WriteFileAtomic(productDir + L"/module.bin", binary);

    auto client = KeptAliveClient();
    std::string bytes;
    ASSERT_EQ(SOAP_OK, Get(*client, dataFile, bytes)) << RunningAgentFixture::FaultText(*client);
    EXPECT_EQ(Utf16("line 1\nline 2\n"), bytes);
    EXPECT_EQ("line 1\nline 2\n", ReadFileBytes(dataFile));
    EXPECT_FALSE(FileExists(dataFile + L".tmp"));
    EXPECT_TRUE(DirectoryEntries(f.env.data + L"/" + AGENT_TEMP_FOLDER).empty());

    bytes.clear();
    ASSERT_EQ(SOAP_OK, Get(*client, productDir + L"/module.bin", bytes)) << RunningAgentFixture::FaultText(*client);
    EXPECT_EQ(binary, bytes);

    const std::wstring refused[] = {
        L"/etc/passwd",
        f.env.data + L"/" + AgentConfig::FILE_NAME,
        f.env.data + L"/../registry.ini",
        f.env.install + L"/" + AGENT_MESSAGE_FILE,
        L"report.txt",
        f.env.data + L"/missing.txt",
    };
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(WideToUtf8(path));
        auto one = KeptAliveClient();
        std::string none;
        EXPECT_NE(SOAP_OK, Get(*one, path, none));
        EXPECT_EQ(Refusal(path), RunningAgentFixture::FaultText(*one));
    }
}

TEST_F(FileTransferTest, PullModeAndGuid) {
    StartAgent(true);
    const std::wstring dataFile = f.env.data + L"/report.txt";
    WriteFileAtomic(dataFile, std::string("\xFF\xFEu\x00", 4));
    const std::wstring local = f.env.root + L"/local.bin";
    WriteFileAtomic(local, "x");
    const std::string pullMode = WideToUtf8(AgentMessage(1112));
    const std::string otherAgent = WideToUtf8(AgentMessage(1084, {L"127.0.0.1"}));

    // getFile works in pull mode; a UTF-16 file goes unchanged.
    auto client = KeptAliveClient();
    std::string bytes;
    ASSERT_EQ(SOAP_OK, Get(*client, dataFile, bytes)) << RunningAgentFixture::FaultText(*client);
    EXPECT_EQ(std::string("\xFF\xFEu\x00", 4), bytes);

    const std::function<int(EnterpriseAgent&)> refusedInPullMode[] = {
        [&](EnterpriseAgent& a) { return Setup(a, 104, "x", ""); },
        [&](EnterpriseAgent& a) { return Upload(a, 104, local); },
        [&](EnterpriseAgent& a) { return Execute(a, 104, "", "x", ""); },
    };
    for (const auto& call : refusedInPullMode) {
        auto one = KeptAliveClient();
        EXPECT_NE(SOAP_OK, call(*one));
        EXPECT_EQ(pullMode, RunningAgentFixture::FaultText(*one));
    }
    auto wrong = KeptAliveClient("G2");
    EXPECT_NE(SOAP_OK, Get(*wrong, dataFile, bytes));
    EXPECT_EQ(otherAgent, RunningAgentFixture::FaultText(*wrong));
    EXPECT_FALSE(f.journal.Has("FixturePluginV2605", "installFiles " + WideToUtf8(productDir + L"/x")));
}

TEST_F(FileTransferTest, AnotherAgentsGuidIsRefused) {
    StartAgent();
    const std::wstring local = f.env.root + L"/local.bin";
    WriteFileAtomic(local, "x");
    const std::string otherAgent = WideToUtf8(AgentMessage(1084, {L"127.0.0.1"}));
    const std::function<int(EnterpriseAgent&)> calls[] = {
        [&](EnterpriseAgent& a) { return Setup(a, 104, "x", ""); },
        [&](EnterpriseAgent& a) { return Upload(a, 104, local); },
        [&](EnterpriseAgent& a) { return Execute(a, 104, "", "x", ""); },
        [&](EnterpriseAgent& a) {
            std::string b;
            return Get(a, f.env.data + L"/x", b);
        },
    };
    for (const auto& call : calls) {
        auto one = KeptAliveClient("G2");
        EXPECT_NE(SOAP_OK, call(*one));
        EXPECT_EQ(otherAgent, RunningAgentFixture::FaultText(*one));
    }
    EXPECT_FALSE(FileExists(productDir + L"/x"));
}
