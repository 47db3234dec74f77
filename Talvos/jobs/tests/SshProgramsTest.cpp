// What the SSH installer and probe hand to the programs they run: shell
// quoting that the real shell reads back, the names refused, the argument
// vectors that never carry a secret, and the key file's shared use count.
#include "CTestTempDir.h"

#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "jobs/CAgentUnixSSHInstaller.h"
#include "jobs/CFileRefCntChecker.h"
#include "jobs/SshProbe.h"
#include "service/CServerServiceConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

std::string RunShell(const std::wstring& script) {
    ArgvRun run;
    run.argv = {L"/bin/sh", L"-c", script};
    run.timeoutMs = 10000;
    uint32_t code = 0;
    std::string out, err;
    EXPECT_TRUE(RunArgvWithPipes(run, code, out, err));
    EXPECT_EQ(err, "");
    return out;
}

TEST(SshQuotingTest, TheTargetsShellReadsEveryQuotedValueBackAsOneWord) {
    const std::wstring values[] = {
        L"",
        L"plain",
        L"with blanks  and\ttabs",
        L"it's",
        L"''",
        L"\"double\" \\back\\slash",
        L"$(touch /tmp/kv-quote-pwned) `id` $HOME ${PATH}",
        L"a;b|c&d>e<f",
        L"line\nbreak",
        L"[general]$use_pull_mode=true$port=5",
        L"-n",
    };
    for (const std::wstring& value : values) {
        SCOPED_TRACE(WideToUtf8(value));
        // Two words around it show that it stays one word.
        const std::wstring script = L"printf '<%s>' x " + QuoteForShell(value) + L" y";
        EXPECT_EQ(RunShell(script), "<x><" + WideToUtf8(value) + "><y>");
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/kv-quote-pwned"));
}

TEST(SshNamesTest, OnlyPlainHostNamesAddressesAndUserNamesPass) {
    struct Case {
        std::wstring text;
        bool host;
        bool user;
    };
    const Case cases[] = {
        {L"pc1", true, true},
        {L"pc-1.corp.example", true, true},
        {L"192.168.1.20", true, true},
        {L"kv_inst.2", false, true},
        {L"Root", true, true},
        {L"", false, false},
        {L"-oProxyCommand=x", false, false},
        {L"pc1;reboot", false, false},
        {L"pc1 x", false, false},
        {L"$(id)", false, false},
        {L"pc1\n", false, false},
        {L"a\"b", false, false},
        {L"a'b", false, false},
        {L"pc1.", false, true},
        {L"-pc1", false, false},
        {L"pc1-", false, true},
        {L"user@pc1", false, false},
        {L"300.1.1.1", true, true},  // no address, but a name of digits
        {std::wstring(64, L'a'), false, false},
        {std::wstring(33, L'u'), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_EQ(IsSshHostName(c.text), c.host);
        EXPECT_EQ(IsSshUserName(c.text), c.user);
    }
}

TEST(SshTargetTextTest, ControlCharactersBecomeBlanksAndTheTextIsCut) {
    EXPECT_EQ(CleanTargetText(std::string("  Linux\n")), L"Linux");
    EXPECT_EQ(CleanTargetText(std::string("a\x1b[31mb\r\nc\0d", 12)), L"a [31mb  c d");
    const std::wstring cut = CleanTargetText(std::string(5 * 1024 * 1024, 'e'));
    EXPECT_EQ(cut.size(), kMaxTargetTextLength);
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "line\n";
    EXPECT_EQ(CleanTargetText(lines).size(), kMaxTargetTextLength);
    EXPECT_EQ(CleanTargetText(std::string("\n\t \x01")), L"");
}

class SshProgramsTest : public ::testing::Test {
protected:
    CTestTempDir temp{"kvsshargv"};
    CServerServiceConfig config{temp.WPath("vek.conf")};

    static SshDestination Password(const std::wstring& password) {
        SshDestination to;
        to.login = L"kvinst";
        to.host = L"pc1";
        to.credential.password = password;
        return to;
    }
    static SshDestination Key(const std::wstring& passPhrase) {
        SshDestination to;
        to.login = L"root";
        to.host = L"pc1";
        to.credential.keyFile = true;
        to.credential.keyPath = L"/srv/keys/SSHabc";
        to.credential.passPhrase = passPhrase;
        return to;
    }
    static bool Has(const ArgvRun& run, const std::wstring& arg) {
        return std::find(run.argv.begin(), run.argv.end(), arg) != run.argv.end();
    }
    static bool Mentions(const ArgvRun& run, const std::wstring& text) {
        return std::any_of(run.argv.begin(), run.argv.end(),
                           [&](const std::wstring& a) { return a.find(text) != std::wstring::npos; });
    }
};

TEST_F(SshProgramsTest, SecretsGoToSshpassOnADescriptorAndNeverIntoTheArgumentsOrTheLogLine) {
    struct Case {
        SshDestination to;
        std::wstring secret;  // empty: no sshpass
        bool passPhrasePrompt;
    };
    const Case cases[] = {
        {Password(L"pw with \"quotes\""), L"pw with \"quotes\"", false},
        {Key(L""), L"", false},
        {Key(L"phrase 1"), L"phrase 1", true},
    };
    CSshPrograms programs(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.secret));
        for (const ArgvRun& run : {programs.Command(c.to, L"uname", "", 1000),
                                   programs.Copy(c.to, L"/data/agent.tgz", L"/tmp/talvos-agent.X", 1000)}) {
            if (c.secret.empty()) {
                EXPECT_TRUE(run.secret.empty());
                EXPECT_TRUE(run.argv[0] == L"ssh" || run.argv[0] == L"scp");
                EXPECT_TRUE(Has(run, L"BatchMode=yes"));
            } else {
                EXPECT_EQ(run.argv[0], L"sshpass");
                EXPECT_EQ(run.argv[1], L"-d");
                EXPECT_EQ(run.argv[2], L"3");
                EXPECT_EQ(run.secret, WideToUtf8(c.secret) + "\n");
                EXPECT_FALSE(Mentions(run, c.secret));
                EXPECT_EQ(Has(run, L"passphrase"), c.passPhrasePrompt);
            }
            EXPECT_TRUE(Has(run, L"StrictHostKeyChecking=yes"));
            EXPECT_TRUE(Has(run, L"UserKnownHostsFile=" + programs.GetKnownHostsFile()));
            EXPECT_TRUE(Has(run, L"GlobalKnownHostsFile=/dev/null"));
            EXPECT_TRUE(Has(run, L"-q"));
            EXPECT_TRUE(Has(run, L"LogLevel=ERROR"));
            EXPECT_EQ(Has(run, L"-i"), c.to.credential.keyFile);
            // The destination comes after "--", so no name can be an option.
            const auto dashes = std::find(run.argv.begin(), run.argv.end(), L"--");
            ASSERT_NE(dashes, run.argv.end());
            const bool destinationAfterDashes = std::any_of(dashes, run.argv.end(), [&](const std::wstring& a) {
                return a.rfind(c.to.login + L"@" + c.to.host, 0) == 0;
            });
            EXPECT_TRUE(destinationAfterDashes);
        }
        if (!c.secret.empty()) {
            const ArgvRun echo = programs.Command(c.to, L"echo " + c.secret, "", 1000);
            EXPECT_EQ(CSshPrograms::DescribeRun(echo, c.to.credential).find(c.secret), std::wstring::npos);
        }
    }
}

TEST_F(SshProgramsTest, TheSettingsNameTheProgramsTheKnownHostsAndThePolicy) {
    config.manual_set(L"server.communication", L"ssh_program", L"/opt/ssh/bin/ssh");
    config.manual_set(L"server.communication", L"sshpass_program", L"/opt/ssh/bin/sshpass");
    config.manual_set(L"server.communication", L"ssh_known_hosts", L"/etc/kv/known");
    config.manual_set(L"server.communication", L"ssh_host_key_policy", L"Accept-New");
    CSshPrograms programs(config);
    const ArgvRun run = programs.Command(Password(L"pw"), L"uname", "", 1000);
    EXPECT_EQ(run.argv[0], L"/opt/ssh/bin/sshpass");
    EXPECT_TRUE(Has(run, L"/opt/ssh/bin/ssh"));
    EXPECT_TRUE(Has(run, L"UserKnownHostsFile=/etc/kv/known"));
    EXPECT_TRUE(Has(run, L"StrictHostKeyChecking=accept-new"));

    config.manual_set(L"server.communication", L"ssh_host_key_policy", L"yes please");
    EXPECT_TRUE(Has(CSshPrograms(config).Command(Password(L"pw"), L"uname", "", 1000), L"StrictHostKeyChecking=yes"))
        << "an unknown policy is the strict one";
}

TEST(SshExitTest, ASilentFailureIsNamedByItsExitCode) {
    ArgvRun withSshpass;
    withSshpass.secret = "pw\n";
    const ArgvRun direct;
    struct Case {
        const ArgvRun* run;
        uint32_t code;
        std::wstring text;
    };
    const Case cases[] = {
        {&withSshpass, 5, L"refused the password"},
        {&withSshpass, 6, L"host key is not known"},
        {&withSshpass, 255, L"login failed"},
        {&direct, 255, L"login failed"},
        {&direct, 5, L"exit code 5"},
        {&direct, 1, L"exit code 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_NE(DescribeSshExit(*c.run, c.code).find(c.text), std::wstring::npos);
    }
}

TEST(SshTablesTest, TheTablesKeepTheirMessagesInOrderAndEnd) {
    struct Expected {
        const SshCommandStep* table;
        std::vector<std::vector<int32_t>> ids;
    };
    const Expected tables[] = {
        {CAgentUnixSSHInstaller::InstallationTable(), {{7414, 7415, 7270}, {7416, 7417, 7271}, {7418, 7419, 7272}}},
        {CAgentUnixSSHInstaller::CleanUpTable(), {{7420, 7421, 7273}}},
        {CAgentUnixSSHInstaller::ProbeTable(), {{-1, -1, 7274}}},
    };
    for (const Expected& t : tables) {
        size_t i = 0;
        for (const SshCommandStep* s = t.table; s->program != SshCommandStep::kEnd; ++s, ++i) {
            ASSERT_LT(i, t.ids.size());
            EXPECT_EQ((std::vector<int32_t>{s->before, s->after, s->failure}), t.ids[i]);
        }
        EXPECT_EQ(i, t.ids.size());
    }
}

TEST(FileRefCntCheckerTest, TheFileStaysUntilItsLastUserGoes) {
    CTestTempDir temp("kvrefcnt");
    const std::wstring path = temp.WPath("key");
    std::ofstream(WideToUtf8(path)) << "key";
    std::set<std::wstring> removed;
    {
        CFileRefCntChecker first(path, [&](const std::wstring& p) { removed.insert(p); });
        {
            CFileRefCntChecker second(path);
            EXPECT_EQ(CFileRefCntChecker::GetUseCount(path), 2u);
        }
        EXPECT_TRUE(removed.empty());
        EXPECT_EQ(CFileRefCntChecker::GetUseCount(path), 1u);
    }
    EXPECT_EQ(removed, std::set<std::wstring>{path}) << "the first user's way of removing it is taken";
    EXPECT_EQ(CFileRefCntChecker::GetUseCount(path), 0u);

    { CFileRefCntChecker only(path); }
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(path)));
}

}  // namespace
