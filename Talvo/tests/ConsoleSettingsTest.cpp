// Talvo.ini: defaults, the log level word, the CA file name, flags as
// words, the proxy password stored encoded and the file's mode.

#include "CIniConfigData.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "corlibw/StringConv.h"
#include "corlibw/FileUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::wstring Path(const CTestTempDir& dir) { return dir.WPath("Talvo.ini"); }

// The file's text whatever its encoding (the reader keeps it as UTF-16LE).
std::string ReadSettings(const CTestTempDir& dir) {
    const std::string bytes = kvtest::ReadTextFile((dir / "Talvo.ini").string());
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return WideToUtf8(Utf16LEToWide(std::string_view(bytes).substr(2)));
    return bytes;
}

TEST(ConsoleSettings, AnEmptyOrMissingFileReadsTheDefaults) {
    for (const char* content :
         {static_cast<const char*>(nullptr), "", "no equals sign\n[Server]\nSyncPort=KeyInvalid\n"}) {
        CTestTempDir dir;
        if (content) kvtest::WriteTextFile((dir / "Talvo.ini").string(), content);
        CIniConfigData settings;
        EXPECT_TRUE(settings.Load(Path(dir)));
        EXPECT_TRUE(settings.GetUseSSL());
        EXPECT_EQ(settings.GetSyncPort(), 7000);
        EXPECT_EQ(settings.GetAsyncPort(), 7001);
        EXPECT_EQ(settings.GetAccountName(), L"Administrator");
        EXPECT_TRUE(settings.GetUseCurrentAccount());
        EXPECT_EQ(settings.GetLogLevelText(), L"info");
        EXPECT_EQ(settings.GetLogLevel(), 2);
        EXPECT_EQ(settings.GetServerConnectTimeout(), 5);
        EXPECT_EQ(settings.GetSSLCAFile(), L"cacert.pem");
        EXPECT_TRUE(settings.GetSSLUseServerAuth()) << "the server's certificate must be checked by default";
        EXPECT_TRUE(settings.GetServerName().empty());
    }
}

TEST(ConsoleSettings, ValuesAsTheFileGivesThem) {
    struct Case {
        const char* content;
        int logLevel;
        const char* writtenLevel;
        const wchar_t* caFile;
        int syncPort;
    };
    const Case cases[] = {
        {"[Frontend]\nLogLevel=WaRnInG\n", 3, "LogLevel=warning", L"cacert.pem", 7000},
        {"[Frontend]\nLogLevel=verbose\n", 3, "LogLevel=verbose", L"cacert.pem", 7000},
        {"[Frontend]\nLogLevel=Critical\n[Server]\nSSLCAFile=\n", 5, "LogLevel=critical", L"cacert.pem", 7000},
        {"[Server]\nSSLCAFile=my-ca.pem\nSyncPort=abc\n", 2, "LogLevel=info", L"my-ca.pem", 0},
    };
    for (const Case& c : cases) {
        CTestTempDir dir;
        kvtest::WriteTextFile((dir / "Talvo.ini").string(), c.content);
        CIniConfigData settings;
        ASSERT_TRUE(settings.Load(Path(dir)));
        EXPECT_EQ(settings.GetLogLevel(), c.logLevel) << c.content;
        EXPECT_EQ(settings.GetSSLCAFile(), c.caFile) << c.content;
        EXPECT_EQ(settings.GetSyncPort(), c.syncPort) << c.content;
        ASSERT_TRUE(settings.Save(Path(dir)));
        EXPECT_NE(ReadSettings(dir).find(c.writtenLevel), std::string::npos) << ReadSettings(dir);
    }
}

TEST(ConsoleSettings, LongValuesAreCutTo259Characters) {
    CTestTempDir dir;
    kvtest::WriteTextFile((dir / "Talvo.ini").string(), "[Server]\nServerName=" + std::string(300, 's') +
                                                            "\nServerLogin=" + std::string(259, 'l') + "\n");
    CIniConfigData settings;
    ASSERT_TRUE(settings.Load(Path(dir)));
    EXPECT_EQ(settings.GetServerName(), std::wstring(259, L's'));
    EXPECT_EQ(settings.GetServerLogin(), std::wstring(259, L'l'));
}

TEST(ConsoleSettings, ProxyFlagsSurviveASaveAndTheProxyPasswordIsStoredEncoded) {
    CTestTempDir dir;
    kvtest::WriteTextFile((dir / "Talvo.ini").string(), "[Server]\nProxyPass=plain-proxy-secret\n");
    {
        CIniConfigData settings;
        ASSERT_TRUE(settings.Load(Path(dir)));
        EXPECT_EQ(settings.GetProxyPass(), L"plain-proxy-secret");
        EXPECT_TRUE(settings.IsModified()) << "a password in the clear must be written back encoded";
        settings.SetUseProxy(true);
        settings.SetUseProxyOnlyForUpdate(false);
        ASSERT_TRUE(settings.Save(Path(dir)));
    }
    const std::string text = ReadSettings(dir);
    EXPECT_EQ(text.find("plain-proxy-secret"), std::string::npos) << text;
    EXPECT_NE(text.find("UseProxy=True"), std::string::npos) << text;
    EXPECT_NE(text.find("UseProxyOnlyForUpdate=False"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "Talvo.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    CIniConfigData again;
    ASSERT_TRUE(again.Load(Path(dir)));
    EXPECT_EQ(again.GetProxyPass(), L"plain-proxy-secret");
    EXPECT_FALSE(again.IsModified());
    EXPECT_TRUE(again.GetUseProxy());
    EXPECT_FALSE(again.GetUseProxyOnlyForUpdate());
}

TEST(ConsoleSettings, TheDataDirectoryIsMadePrivate) {
    CTestTempDir dir;
    const std::wstring path = dir.WPath("made/Talvo.ini");
    CIniConfigData settings;
    settings.Load(path);
    ASSERT_TRUE(settings.Save(path));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "made").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ConsoleSettings, TheCaFileIsLookedForInTheDataDirectoryThenItsSslFolder) {
    CTestTempDir dir;
    CIniConfigData settings;
    settings.Load(Path(dir));
    const std::wstring base = dir.WPath("");
    EXPECT_EQ(settings.FindCAFile(base), base + L"SSL/cacert.pem");
    kvtest::WriteTextFile((dir / "cacert.pem").string(), "x");
    EXPECT_EQ(settings.FindCAFile(base), base + L"cacert.pem");
}

}  // namespace
