// The directory import against a real slapd: the three arrangements, the
// filter paths, the containers, and how the directory is reached (down,
// missing, a password bind, StartTLS).

#include "SchedulerTestSupport.h"
#include "SlapdFixture.h"

#include "CScopedEnv.h"

#include "scheduler/CLdapDirectory.h"
#include "scheduler/CServerImportTask.h"
#include "scheduler/CServerMaintenance.h"
#include "scheduler/CServerUpdater.h"
#include "scheduler/CVekImporter.h"

#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"

#include "corlibw/StringEncoding.h"

#include <memory>

namespace schedtest {
namespace {

// Runs CVekImporter and CServerImportTask over a CLdapDirectory that talks to one slapd shared by
// the whole suite, while each test has its own configuration, temporary directory and log capture.
// A test first writes its settings, then calls Import, which returns the hosts as sorted strings,
// or Failure, which runs the same import and cuts the message id out of the exception's text. The
// last test goes one level higher and runs whole import tasks against a node tree.
constexpr const wchar_t* kSection = L"server.general.adsimport";

class DirectoryImportTest : public ::testing::Test {
protected:
    // The server outlives the single tests, so its log grows from test to test; a test that reads
    // it has to note the size first and look only at what follows.
    static void SetUpTestSuite() { slapd = new Slapd(); }
    static void TearDownTestSuite() {
        delete slapd;
        slapd = nullptr;
    }
    void SetUp() override {
        UseServerMessages();
        config = std::make_unique<CServerServiceConfig>(dir.WPath("vek.conf"));
        // A default for every test; those about an unreachable or unnamed directory overwrite it
        // afterwards.
        Set(L"ldap_uri", Utf8ToWide(slapd->Uri()));
    }
    void Set(const wchar_t* key, const std::wstring& value) { config->manual_set(kSection, key, value); }

    // "group path|display name|network name" of each host.
    std::vector<std::string> Import(uint32_t setting) {
        // Both objects are built anew for each call, so a setting changed between two calls takes
        // effect no matter when they read it.
        CLdapDirectory directory(config.get());
        CVekImporter importer(directory, *config);
        std::vector<ImportHostEntry> hosts;
        importer.ImportFromDirectory(setting, hosts);
        std::vector<std::string> rows;
        for (const ImportHostEntry& host : hosts)
            rows.push_back(WideToUtf8(host.groupPath + L"|" + host.displayName + L"|" + host.netName));
        // LDAP promises no order of results, so the rows are sorted. The comma sorts before the
        // bar, which is why "Europe/Sales, North|..." stands ahead of "Europe/Sales|..." in the
        // expected lists.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The message id and text of the localized exception of a search.
    std::pair<long, std::string> Failure(uint32_t setting = CVekImporter::kMaintainByOu) {
        try {
            Import(setting);
        } catch (const CKvLocalizedException& e) {
            const std::wstring text = e.twhat();
            const size_t open = text.find(L";[");
            // The text ends like ";[7502]": skipping two characters from the mark lands on the
            // digits, and wcstol stops at the bracket. The id is -1 when the text carries none.
            return {open == std::wstring::npos ? -1 : std::wcstol(text.c_str() + open + 2, nullptr, 10),
                    WideToUtf8(text)};
        }
        // Reached when the import did not throw: the same -1, but with an empty text.
        return {-1, ""};
    }

    static Slapd* slapd;
    CTestTempDir dir{"directory"};
    CapturedLog log;
    std::unique_ptr<CServerServiceConfig> config;
};

Slapd* DirectoryImportTest::slapd = nullptr;

TEST_F(DirectoryImportTest, TheThreeArrangementsOfTheDirectorysComputers) {
    EXPECT_EQ(Import(CVekImporter::kMaintainByOu), (std::vector<std::string>{"Europe/Sales, North|PC2|pc2.corp.example",
                                                                             "Europe/Sales|PC1|pc1.corp.example"}));
    // NODNS is in none of the expected lists but must be named in the log. Checking right after
    // the first import means that run alone has to have logged it.
    EXPECT_TRUE(log.Contains("[7636]")) << log.Text();
    EXPECT_TRUE(log.Contains("NODNS")) << log.Text();
    // By DNS the domain labels become the groups, last label first: "pc1.corp.example" goes to
    // "example/corp", and its display name is the first label, "pc1", instead of "PC1".
    EXPECT_EQ(Import(CVekImporter::kMaintainByDns),
              (std::vector<std::string>{"example/corp|pc1|pc1.corp.example", "example/corp|pc2|pc2.corp.example"}));
    EXPECT_EQ(Import(CVekImporter::kFlattenByDns),
              (std::vector<std::string>{"New computers|PC1|pc1.corp.example", "New computers|PC2|pc2.corp.example"}));
}

TEST_F(DirectoryImportTest, OnlyTheFilterPathsOfOuKeysAreSearched) {
    config->manual_set(L"server.general.adsimport.filter", L"OU1",
                       Utf8ToWide("LDAP://" + slapd->HostPort() + "/OU=Sales,OU=Europe,DC=corp,DC=example"));
    // The key does not begin with OU, so its path has to be ignored. Were it searched, PC2 below
    // ou=Europe would turn up beside PC1.
    config->manual_set(L"server.general.adsimport.filter", L"filter1", L"LDAP://ou=Europe,dc=corp,dc=example");
    EXPECT_EQ(Import(CVekImporter::kMaintainByOu), (std::vector<std::string>{"Europe/Sales|PC1|pc1.corp.example"}));
}

TEST_F(DirectoryImportTest, TheContainersHoldingComputersAreListed) {
    CLdapDirectory directory(config.get());
    CVekImporter importer(directory, *config);
    std::vector<std::pair<std::wstring, std::wstring>> containers;
    importer.GetDirectoryContainers(containers);
    std::vector<std::string> rows;
    for (const auto& [path, description] : containers) rows.push_back(WideToUtf8(path + L"|" + description));
    std::sort(rows.begin(), rows.end());
    // The comma inside a name stays escaped as \2C here because the path is a distinguished name,
    // while the group path of an import shows it plain. A container without a description gives an
    // empty one.
    EXPECT_EQ(rows, (std::vector<std::string>{"LDAP://ou=Europe,dc=corp,dc=example|",
                                              "LDAP://ou=Sales,ou=Europe,dc=corp,dc=example|Sales in Europe",
                                              "LDAP://ou=Sales\\2C North,ou=Europe,dc=corp,dc=example|"}));
}

TEST_F(DirectoryImportTest, NoDirectoryOrANonAnsweringOneIsReportedClearly) {
    Set(L"ldap_uri", L"");
    {
        CScopedEnv noUri("LDAPURI", "");
        // The file does not exist until it is written below, so the first search finds no URI and
        // ends with 7503.
        CScopedEnv noConf("LDAPCONF", (dir / "ldap.conf").string());
        EXPECT_EQ(Failure().first, 7503);
        // The system's client configuration names the directory instead.
        std::ofstream(dir / "ldap.conf") << "# test\nURI " << slapd->Uri() << " ldap://other\n";
        // The URI line names two servers; both hosts arriving shows that the first one, the
        // running slapd, was used.
        EXPECT_EQ(Import(CVekImporter::kMaintainByOu).size(), 2u);
    }
    // Nothing listens on that port, so the connection fails at once. A directory that is named but
    // cannot be used gives 7502, as opposed to 7503 for none named.
    Set(L"ldap_uri", L"ldap://127.0.0.1:" + std::to_wstring(kvtest::FreeLoopbackPort()));
    const auto [id, text] = Failure();
    EXPECT_EQ(id, 7502);
    EXPECT_NE(text.find("Can't contact LDAP server"), std::string::npos) << text;
    Set(L"ldap_uri", L"not a uri");
    EXPECT_EQ(Failure().first, 7502);
}

TEST_F(DirectoryImportTest, APasswordNeverGoesOverPlainLdapUnlessAllowed) {
    Set(L"ldap_bind_dn", L"cn=admin,dc=corp,dc=example");
    Set(L"ldap_bind_password", Utf8ToWide(EncodeStringA("secret")));
    // From here on only this test's own traffic counts.
    const size_t before = slapd->Log().size();
    EXPECT_EQ(Failure().first, 7502);
    // The refusal has to come before anything is sent: the server must not have seen a bind at
    // all, not merely have rejected one.
    EXPECT_EQ(slapd->Log().substr(before).find("BIND"), std::string::npos);

    Set(L"ldap_allow_plain_bind", L"true");
    EXPECT_EQ(Import(CVekImporter::kMaintainByOu).size(), 2u);
    // The same starting point still serves, since the check above found no bind in the first
    // attempt.
    EXPECT_NE(slapd->Log().substr(before).find("BIND dn=\"cn=admin,dc=corp,dc=example\""), std::string::npos);
    EXPECT_FALSE(log.Contains("secret"));
}

TEST_F(DirectoryImportTest, StartTlsChecksTheDirectorysCertificate) {
    Set(L"ldap_start_tls", L"true");
    Set(L"ldap_bind_dn", L"cn=admin,dc=corp,dc=example");
    Set(L"ldap_bind_password", Utf8ToWide(EncodeStringA("secret")));
    // Plain binds are not allowed in this test's fresh configuration, so the import can succeed
    // only because StartTLS protects the password.
    Set(L"ldap_ca_file", Utf8ToWide(slapd->CaFile()));
    EXPECT_EQ(Import(CVekImporter::kMaintainByOu).size(), 2u);
    // Only the CA file changes, so the failure comes from the check of the server's certificate
    // and not from the bind data.
    Set(L"ldap_ca_file", Utf8ToWide(slapd->OtherCaFile()));
    EXPECT_EQ(Failure().first, 7502);
}

TEST_F(DirectoryImportTest, TheImportTaskFillsTheTreeAndReportsItsCounts) {
    CNodeContainer nodes(0);
    std::vector<std::wstring> notices;
    CServerUpdater updater(config.get());
    CServerMaintenance maintenance(
        updater, [&](const std::wstring& text) { notices.push_back(text); }, &nodes, config.get());
    CServerTaskEnvironment environment;
    environment.maintenance = &maintenance;
    ServerTaskData record;
    record.TaskName = L"nightly import";
    record.TaskID = 10004;
    record.Type = kServerTaskImport;
    // The first 0 selects the directory as the source of the import.
    CServerImportTask task(record, ImportTaskParameters{0, CVekImporter::kMaintainByOu, 0}, environment);
    task.Execute();
    EXPECT_EQ(task.GetRecord().State, 0);
    uint32_t id = 0;
    EXPECT_TRUE(nodes.FindComputerByNetName(L"pc1.corp.example", id));
    EXPECT_TRUE(log.Contains("[7749]"));
    // Two computers to add and none to move, as the tree was empty.
    EXPECT_TRUE(log.Contains("[7750],%1=\"nightly import\",%2=\"2\",%3=\"0\"")) << log.Text();
    EXPECT_TRUE(notices.empty());

    // Same record, tree and environment as before; only the directory is now out of reach.
    Set(L"ldap_uri", L"ldap://127.0.0.1:" + std::to_wstring(kvtest::FreeLoopbackPort()));
    CServerImportTask failing(record, ImportTaskParameters{0, CVekImporter::kMaintainByOu, 0}, environment);
    failing.Execute();
    // Execute does not let the error out: it shows as state 1, as a log line and as exactly one
    // notice.
    EXPECT_EQ(failing.GetRecord().State, 1);
    EXPECT_TRUE(log.Contains("[7734]")) << log.Text();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(L"[7734]"), std::wstring::npos);
}

}  // namespace
}  // namespace schedtest
