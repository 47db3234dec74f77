// The console operations for imports and SSH keys, through the real SOAP
// port: upload names are confined to the session's upload folder, a key
// file arrives as a DIME attachment into a file only the server can read,
// the console gets an identifier that holds neither path nor pass phrase,
// an import without a directory says so, and every import needs its rights.

#include "CScopedEnv.h"
#include "NodeOpsTestSupport.h"

#include "sessions/CSshKeyStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using nodeops::NodeOpsTest;
using nodeops::Text;
namespace fs = std::filesystem;

const std::string kKeyBytes =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nnot really a key\n-----END OPENSSH PRIVATE KEY-----\n";

// An attachment of the request, streamed by the runtime as DIME.
xsd__base64Binary Attachment(struct soap* soap, const std::string& bytes, const char* option) {
    xsd__base64Binary data{};
    data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    data.__size = static_cast<int>(bytes.size());
    data.type = const_cast<char*>("application/octet-stream");
    data.options = soap_dime_option(soap, 0, option);
    return data;
}

class NodeOpsImportTest : public NodeOpsTest {
protected:
    std::wstring UploadPath(const std::wstring& name) {
        auto session = server->Manager().FindSession(admin->SessionId());
        EXPECT_NE(session, nullptr);
        return session ? session->GetUploadFilePath(name) : std::wstring();
    }
    CSshKeyStore Keys() {
        return CSshKeyStore(Utf8ToWide((consoletest::ConsoleTestServer::DataDir() / "SSHKeys").string()));
    }
};

TEST_F(NodeOpsImportTest, HostListNamesStayInTheUploadFolder) {
    const char* refused[] = {"../escape.txt", "/tmp/escape.txt", "sub/hosts.txt", "sub\\hosts.txt", ".", "..", ""};
    empty out{};
    for (const char* name : refused) {
        EXPECT_NE(soap_call_PrepareImportHostList(soap(), endpoint(), "", Text(name), &out), SOAP_OK) << name;
        EXPECT_EQ(AdminFaultMessage(), 7115) << name;
    }
    EXPECT_FALSE(fs::exists(consoletest::ConsoleTestServer::DataDir() / "escape.txt"));

    ASSERT_EQ(soap_call_PrepareImportHostList(soap(), endpoint(), "", Text("hosts.txt"), &out), SOAP_OK)
        << admin->FaultText();
    const fs::path uploaded = WideToUtf8(UploadPath(L"hosts.txt"));
    EXPECT_TRUE(fs::exists(uploaded)) << uploaded;

    // The list arrives and is compared with the tree: pc1 is new, PC9 sits
    // in another group already; the upload is gone afterwards.
    const uint32_t elsewhere = Container().InsertGroupNode(0, L"Elsewhere", CNodeContainer::kNoNode, L"");
    Container().AddComputerNode(elsewhere, L"PC9", L"pc9", CNodeContainer::kNoNode, L"", false);
    const std::string list = "Sites\\Hamburg\\ , pc1 , pc1.corp.example\r\nSites,PC9,pc9\r\n";
    std::vector<CAddRemoveNodeInfo>* result = nullptr;
    ASSERT_EQ(soap_call_ImportHostList(soap(), endpoint(), "", Attachment(soap(), list, "Host List"), Text("hosts.txt"),
                                       result),
              SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(result, nullptr);
    std::vector<std::string> rows;
    for (const CAddRemoveNodeInfo& info : *result)
        rows.push_back(std::to_string(info.action) + " " + info.nodePath + "|" + info.displayName + "|" +
                       info.computerHostName);
    EXPECT_EQ(rows, (std::vector<std::string>{"0 Sites/Hamburg|pc1|pc1.corp.example", "1 Elsewhere|PC9|PC9",
                                              "0 Sites|PC9|pc9"}));
    EXPECT_FALSE(fs::exists(uploaded));

    // A malformed list: message 7336 with the line, and no upload left.
    ASSERT_EQ(soap_call_PrepareImportHostList(soap(), endpoint(), "", Text("hosts.txt"), &out), SOAP_OK);
    EXPECT_NE(soap_call_ImportHostList(soap(), endpoint(), "", Attachment(soap(), "\n\na,b,c,d,e\n", "Host List"),
                                       Text("hosts.txt"), result),
              SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7336);
    EXPECT_FALSE(fs::exists(uploaded));
}

TEST_F(NodeOpsImportTest, SshKeyArrivesIntoAPrivateFileBehindAnOpaqueIdentifier) {
    char* identifier = nullptr;
    ASSERT_EQ(soap_call_PrepareSendSSHKeyFile(soap(), endpoint(), "", std::string("pass phrase,SSHPASS:x"), identifier),
              SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(identifier, nullptr);
    const std::string id = identifier;
    EXPECT_EQ(id.rfind("SSHPRIVKEYFILE:SSH", 0), 0u) << id;
    EXPECT_EQ(id.find("pass phrase"), std::string::npos) << id;
    EXPECT_EQ(id.find("SSHPASS"), std::string::npos) << id;
    EXPECT_EQ(id.find('/'), std::string::npos) << id;

    empty out{};
    ASSERT_EQ(soap_call_SendSSHKeyFile(soap(), endpoint(), "", Text(id),
                                       Attachment(soap(), kKeyBytes, "SSH Secret key file"), &out),
              SOAP_OK)
        << admin->FaultText();

    std::wstring keyPath, passPhrase;
    ASSERT_TRUE(Keys().Resolve(Utf8ToWide(id), keyPath, passPhrase));
    EXPECT_EQ(passPhrase, L"pass phrase,SSHPASS:x");
    const fs::path key = WideToUtf8(keyPath);
    EXPECT_EQ(shelltest::ReadFile(key), kKeyBytes);
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(key.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(NodeOpsImportTest, SshKeyWithoutPassPhrase) {
    char* identifier = nullptr;
    ASSERT_EQ(soap_call_PrepareSendSSHKeyFile(soap(), endpoint(), "", std::string(), identifier), SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(identifier, nullptr);
    const std::string id = identifier;
    EXPECT_EQ(id.find(",SSHPASS:"), std::string::npos);
    std::wstring keyPath, passPhrase = L"x";
    ASSERT_TRUE(Keys().Resolve(Utf8ToWide(id), keyPath, passPhrase));
    EXPECT_TRUE(passPhrase.empty());
    EXPECT_FALSE(fs::exists(WideToUtf8(keyPath) + ".pass"));
}

TEST_F(NodeOpsImportTest, SshKeyWithoutItsPreparedUploadIsRefused) {
    char* identifier = nullptr;
    ASSERT_EQ(soap_call_PrepareSendSSHKeyFile(soap(), endpoint(), "", std::string("pw"), identifier), SOAP_OK);
    const std::string id = identifier;
    // The upload comes on another connection, which has nothing prepared:
    // the key stays empty and is dropped.
    consoletest::ConsoleClient other(server->SyncPort());
    ASSERT_EQ(other.Reattach(admin->SessionId()), SOAP_OK) << other.FaultText();
    empty out{};
    EXPECT_NE(soap_call_SendSSHKeyFile(other.soap(), other.endpoint(), "", Text(id),
                                       Attachment(other.soap(), kKeyBytes, "SSH Secret key file"), &out),
              SOAP_OK);
    EXPECT_EQ(nodeops::MessageIdOfFault(other.FaultText()), 7115) << other.FaultText();
    std::wstring keyPath, passPhrase;
    EXPECT_FALSE(Keys().Resolve(Utf8ToWide(id), keyPath, passPhrase));

    // An identifier that is not the store's own names no file.
    ASSERT_EQ(admin->Relogin(), SOAP_OK);
    const std::string forged = "SSHPRIVKEYFILE:" + (consoletest::ConsoleTestServer::DataDir() / "talvos.ini").string();
    EXPECT_NE(soap_call_SendSSHKeyFile(soap(), endpoint(), "", Text(forged), Attachment(soap(), kKeyBytes, "x"), &out),
              SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7115);
    EXPECT_TRUE(fs::exists(consoletest::ConsoleTestServer::DataDir() / "talvos.ini"));
}

TEST_F(NodeOpsImportTest, WithoutADirectoryTheImportSaysSoAndImportsNeedTheirRights) {
    // No ldap_uri, and the system's client configuration names none.
    CScopedEnv noUri("LDAPURI", "");
    CScopedEnv noConf("LDAPCONF", "/nonexistent/ldap.conf");
    std::vector<CAddRemoveNodeInfo>* added = nullptr;
    EXPECT_NE(soap_call_ImportADS(soap(), endpoint(), "", 0, added), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7503) << admin->FaultText();
    ASSERT_EQ(admin->Relogin(), SOAP_OK);
    std::vector<SoapOUListEntry>* units = nullptr;
    ASSERT_EQ(soap_call_GetADSStructureData(soap(), endpoint(), "", units), SOAP_OK) << admin->FaultText();
    EXPECT_TRUE(!units || units->empty());
    // Any user would make the server search with its credentials: the
    // rights of an import are needed.
    auto plain = User(L"plain", {gBrowseNodes});
    EXPECT_NE(soap_call_GetADSStructureData(plain->soap(), plain->endpoint(), "", units), SOAP_OK);
    EXPECT_NE(plain->FaultText().find("[7371]"), std::string::npos) << plain->FaultText();
    ASSERT_EQ(plain->Relogin(), SOAP_OK);
    EXPECT_NE(soap_call_ImportNetworkNeighbourhood(plain->soap(), plain->endpoint(), "", true, added), SOAP_OK);
    EXPECT_NE(plain->FaultText().find("[7371]"), std::string::npos) << plain->FaultText();
}

}  // namespace
