#include "jobs/CAgentSetupParamWriter.h"
#include "service/CServerServiceConfig.h"

#include "CTestTempDir.h"
#include "corlibw/IniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::wstring Key(const std::wstring& path, const wchar_t* key) {
    return GetPrivateProfileStringW(CAgentSetupParamWriter::kSection, key, L"<absent>", path);
}

class SetupParamWriter : public ::testing::Test {
protected:
    CTestTempDir dir{"kvparams"};
    CServerServiceConfig config{dir.WPath("vek.conf")};
    std::wstring ini = dir.WPath("installvekagent.iss");
};

TEST_F(SetupParamWriter, ServerHalfTakesHostsAndPortsOfTheServersAddresses) {
    struct Case {
        std::wstring useSsl, serverUri, evhostUri, updateUri, agentPort;
        std::wstring serverIp, serverPort, evhostIp, evhostPort, agentPortText;
    };
    const std::vector<Case> cases = {
        {L"false", L"http://talvos.corp:7000", L"http://10.0.0.5:7005/evhost", L"http://talvos.corp:7000/update",
         L"7130", L"talvos.corp", L"7000", L"10.0.0.5", L"7005", L"7130"},
        // No port: the scheme's (the server's scheme follows use_ssl); an empty
        // update source stays empty; no agent port: 7030.
        {L"true", L"https://secure.corp", L"http://ev.corp", L"", L"", L"secure.corp", L"443", L"ev.corp", L"443",
         L"7030"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "installvekagent.iss");
        config.manual_set(L"soap", L"use_ssl", c.useSsl);
        config.manual_set(L"soap", L"server_uri", c.serverUri);
        config.manual_set(L"soap", L"evhost_uri", c.evhostUri);
        config.manual_set(L"communication", L"update_uri", c.updateUri);
        config.manual_set(L"server", L"communication", L"agentport", c.agentPort);
        CAgentSetupParamWriter writer(ini, config);
        ASSERT_TRUE(writer.WriteServerSettings());
        EXPECT_EQ(Key(ini, L"serverip"), c.serverIp);
        EXPECT_EQ(Key(ini, L"serverport"), c.serverPort);
        EXPECT_EQ(Key(ini, L"evhostip"), c.evhostIp);
        EXPECT_EQ(Key(ini, L"evhostport"), c.evhostPort);
        EXPECT_EQ(Key(ini, L"updateuri"), c.updateUri);
        EXPECT_EQ(Key(ini, L"agentport"), c.agentPortText);
        // Without a node tree the root configures no pull mode.
        EXPECT_EQ(Key(ini, L"pullmode"), L"false");
    }
}

TEST_F(SetupParamWriter, ComputerHalfMarksEmptyValuesAndReadsPullModeCaseSensitively) {
    struct Case {
        std::wstring displayName, productConfig, pullmode;
    };
    const std::vector<Case> cases = {
        {L"", L"[general]$use_pull_mode=true$port=5", L"true"},
        // Anywhere in the text, also in another section.
        {L"PC 1", L"[other]$x=1$[general]$use_pull_mode=true", L"true"},
        {L"PC 1", L"[general]$use_pull_mode=TRUE", L"false"},
        {L"PC 1", L"", L"false"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "installvekagent.iss");
        CAgentSetupParamWriter writer(ini, config);
        ASSERT_TRUE(writer.WriteComputerSettings(c.displayName, L"pc1", L"{GUID}", L"[setup]$a=b", c.productConfig,
                                                 L"c:\\$orlani$temp\\"));
        EXPECT_EQ(Key(ini, L"vekdisplayname"), c.displayName.empty() ? L"EMPTY" : c.displayName);
        EXPECT_EQ(Key(ini, L"networkname"), L"pc1");
        EXPECT_EQ(Key(ini, L"guid"), L"{GUID}");
        EXPECT_EQ(Key(ini, L"setupconfig"), L"[setup]$a=b");
        EXPECT_EQ(Key(ini, L"productconfig"), c.productConfig.empty() ? L"EMPTY" : c.productConfig);
        EXPECT_EQ(Key(ini, L"logdir"), L"c:\\$orlani$temp\\");
        EXPECT_EQ(Key(ini, L"pullmode"), c.pullmode);
    }
}

TEST_F(SetupParamWriter, KeepsOtherKeysAndStartsANewTargetFileWithCrLf) {
    {
        std::ofstream(dir / "installvekagent.iss") << "[Other]\nkeep=1\n";
        CAgentSetupParamWriter writer(ini, config);
        writer.SetCrLfLineEnds(true);  // an existing file keeps its own line ends
        ASSERT_TRUE(writer.WriteComputerSettings(L"a", L"b", L"c", L"d", L"e", L"f"));
        EXPECT_EQ(GetPrivateProfileStringW(L"Other", L"keep", L"", ini), L"1");
        EXPECT_EQ(ReadAll(dir / "installvekagent.iss").find('\r'), std::string::npos);
    }
    std::filesystem::remove(dir / "installvekagent.iss");
    CAgentSetupParamWriter writer(ini, config);
    writer.SetCrLfLineEnds(true);
    ASSERT_TRUE(writer.WriteComputerSettings(L"a", L"b", L"c", L"d", L"e", L"f"));
    const std::string text = ReadAll(dir / "installvekagent.iss");
    EXPECT_EQ(text.rfind("[{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters]\r\n", 0), 0u) << text;
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++lines;
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
    EXPECT_EQ(lines, 8u);  // the section and seven keys
}

TEST_F(SetupParamWriter, AFailedKeyDoesNotStopTheOthers) {
    CAgentSetupParamWriter writer(ini, config);
    // A line break cannot stand in an ini value: that key fails, the rest are written.
    EXPECT_FALSE(writer.WriteComputerSettings(L"bad\nname", L"pc1", L"g", L"s", L"p", L"l"));
    EXPECT_EQ(Key(ini, L"vekdisplayname"), L"<absent>");
    EXPECT_EQ(Key(ini, L"networkname"), L"pc1");
    EXPECT_EQ(Key(ini, L"logdir"), L"l");
    // A file that cannot be written at all.
    CAgentSetupParamWriter nowhere(dir.WPath("missing/dir/file.iss"), config);
    EXPECT_FALSE(nowhere.WriteServerSettings());
}

}  // namespace
