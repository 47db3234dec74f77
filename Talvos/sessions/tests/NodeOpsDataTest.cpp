// The console operations on node data and settings, through the real SOAP
// port: data sets stored on nodes (virtual groups standing for their
// members), refused texts and lists, resets, the tree-wide product settings,
// the automatic installation and update settings of a node, and the static
// configuration that the server answers itself. Operations whose answer
// needs parts this build lacks say so instead of answering half.

#include "NodeOpsTestSupport.h"

#include "repository/CSoftwareRepository.h"
#include "service/CServerServiceConfig.h"
#include "service/CXmlStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodeops::NodeOpsTest;
using nodeops::Text;

// Stores, reads, resets and copies the settings of a product on tree nodes, and reads and changes
// the server's own configuration, all through SOAP calls on a running server. Settings travel as
// XML bytes and are kept by node and product; many checks then look into the container directly,
// which tells a node's own value from an inherited one. A refusal comes either as an error code in
// a good answer or as a SOAP fault with a message id, and which of the two depends on the
// operation. Tests that need certain configuration values start the server with them.
constexpr uint32_t kContainerId = 0x40000000u;
constexpr uint32_t kProduct = 5;
constexpr uint32_t kOtherProduct = 6;

// One section "install" with one key "path". OwnSetupPath and OwnConfigPath look for exactly this
// key, so a change here has to be made there too.
const std::string kSetupXml =
    "<Config><Config Name=\"install\"><Config Name=\"path\">/opt/p</Config></Config></Config>";

// The result points into the text and owns nothing, so the string must live until the call is
// done. The cast drops const only because the SOAP structure has a plain pointer.
CSoapDynamicByteArray Bytes(const std::string& text) {
    CSoapDynamicByteArray data{};
    data.pchData = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    data.__sizepchData = static_cast<int>(text.size());
    return data;
}

class NodeOpsDataTest : public NodeOpsTest {
protected:
    void SetUp() override {
        NodeOpsTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so without this check
        // the groups and computers would be created on a server that may not be there.
        if (HasFatalFailure()) return;
        berlin = Group(0, "Berlin");
        pc1 = Computer(berlin, "PC1", "pc1");
        pc2 = Computer(berlin, "PC2", "pc2");
    }

    // The node's own value of install/path of the product ("" when none).
    std::wstring OwnSetupPath(uint32_t id, uint32_t product = kProduct) {
        CConfigTree data;
        EXPECT_TRUE(Container().GetNodeSetupData(id, product, data, true));
        // A missing section, a missing key and an empty stored value all end as "", so these
        // helpers cannot tell them apart.
        const CConfigTree* section = data.GetChild(L"install");
        const CConfigTree* key = section ? section->GetChild(L"path") : nullptr;
        return key ? key->GetString() : std::wstring();
    }
    // Configuration data is kept apart from setup data, hence a reader of its own, fixed to
    // kProduct.
    std::wstring OwnConfigPath(uint32_t id) {
        CConfigTree data;
        EXPECT_TRUE(Container().GetNodeConfigData(id, kProduct, data, true));
        const CConfigTree* section = data.GetChild(L"install");
        const CConfigTree* key = section ? section->GetChild(L"path") : nullptr;
        return key ? key->GetString() : std::wstring();
    }

    uint32_t berlin = 0, pc1 = 0, pc2 = 0;
};

TEST_F(NodeOpsDataTest, SetupDataIsStoredOnEveryListedNode) {
    unsigned int error = 99;
    ASSERT_EQ(soap_call_SetNodesSetupData(soap(), endpoint(), "", std::vector<unsigned int>{pc1, pc2}, kProduct,
                                          Bytes(kSetupXml), error),
              SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(OwnSetupPath(pc1), L"/opt/p");
    EXPECT_EQ(OwnSetupPath(pc2), L"/opt/p");
    // The parent of both computers was not listed and gets nothing: data goes to the listed nodes,
    // not up to the group.
    EXPECT_EQ(OwnSetupPath(berlin), L"");
}

TEST_F(NodeOpsDataTest, VirtualGroupStandsForItsMembers) {
    CSoapVirtualGroupFilter filter{};
    filter.meFilterType = 3;
    filter.mulProductID = 0xFFFFFFFFu;
    filter.meModuleErrorFilterType = -1;
    // Matches PC1 in lower case and not PC2, so the virtual group has exactly one of Berlin's two
    // computers as a member.
    filter.mcSearchCriteria = "pc1";
    filter.mcFilterName = "One";
    empty out{};
    ASSERT_EQ(soap_call_AddVirtualGroup(soap(), endpoint(), "", berlin, &filter, &out), SOAP_OK) << admin->FaultText();
    // The virtual group was added for Berlin, but it is listed under the container id and not
    // among Berlin's children.
    const auto groups = Children(kContainerId);
    ASSERT_EQ(groups.size(), 1u);
    const uint32_t vg = groups[0].nodeId;

    unsigned int error = 99;
    ASSERT_EQ(soap_call_SetNodesConfigData(soap(), endpoint(), "", std::vector<unsigned int>{vg}, kProduct,
                                           Bytes(kSetupXml), error),
              SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(error, 0u);
    // The value lands on the member itself. PC2 stays empty because the filter does not take it
    // in, although it is in the same real group.
    EXPECT_EQ(OwnConfigPath(pc1), L"/opt/p");
    EXPECT_EQ(OwnConfigPath(pc2), L"");

    // A list may not mix virtual groups and other nodes.
    EXPECT_NE(soap_call_SetNodesConfigData(soap(), endpoint(), "", std::vector<unsigned int>{vg, pc2}, kProduct,
                                           Bytes(kSetupXml), error),
              SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7671);
    // PC2 was named in the refused list, so its missing value shows that the mixed list stored
    // nothing on it.
    EXPECT_EQ(OwnConfigPath(pc2), L"");
}

TEST_F(NodeOpsDataTest, RefusedDataAnswers1208AndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<unsigned int> ids;
        std::string xml;
    };
    // The first three cases use a node that exists and vary the text, while the last one has a
    // good text and varies the node. Whichever half is wrong, the answer is the same 1208.
    const Case cases[] = {
        {"text that does not parse", {pc1}, "<Config><Config Name=\"a\">"},
        {"document type declaration",
         {pc1},
         "<!DOCTYPE Config [<!ENTITY x \"y\">]><Config><Config Name=\"install\">&x;</Config></Config>"},
        {"no text", {pc1}, ""},
        {"unknown node", {4711}, kSetupXml},
    };
    for (const Case& c : cases) {
        unsigned int error = 99;
        // A refused text or node is no SOAP fault here, so the call must succeed and only the code
        // shows the refusal.
        ASSERT_EQ(soap_call_SetNodesSetupData(soap(), endpoint(), "", c.ids, kProduct, Bytes(c.xml), error), SOAP_OK)
            << c.what << ": " << admin->FaultText();
        EXPECT_EQ(error, 1208u) << c.what;
    }
    // PC1 was the target of three of the four cases, so one stored text would show here.
    EXPECT_EQ(OwnSetupPath(pc1), L"");
}

TEST_F(NodeOpsDataTest, ResetAllChildrenDropsOwnDataBelowTheNodes) {
    unsigned int error = 99;
    // Both levels get a value of their own first, so the reset has something to remove on the
    // group as well as on the computer.
    ASSERT_EQ(soap_call_SetNodesConfigData(soap(), endpoint(), "", std::vector<unsigned int>{berlin, pc1}, kProduct,
                                           Bytes(kSetupXml), error),
              SOAP_OK);
    ASSERT_EQ(error, 0u);
    empty out{};
    ASSERT_EQ(soap_call_ResetAllChildren(soap(), endpoint(), "", std::vector<unsigned int>{berlin}, kProduct, &out),
              SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(OwnConfigPath(pc1), L"");
    // The reset takes in the listed node itself and not only the nodes below it.
    EXPECT_EQ(OwnConfigPath(berlin), L"");

    // An unknown node is a SOAP fault here, unlike in SetNodesSetupData, which answers it with an
    // error code.
    EXPECT_NE(soap_call_ResetAllChildren(soap(), endpoint(), "", std::vector<unsigned int>{4711}, kProduct, &out),
              SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);
}

TEST_F(NodeOpsDataTest, ProductSettingsOfTheWholeTree) {
    // Starts as true, so that the false below must have come from the call.
    bool has = true;
    ASSERT_EQ(soap_call_HasProductSettings(soap(), endpoint(), "", kProduct, has), SOAP_OK);
    EXPECT_FALSE(has);
    unsigned int error = 99;
    ASSERT_EQ(soap_call_SetNodesSetupData(soap(), endpoint(), "", std::vector<unsigned int>{pc1}, kProduct,
                                          Bytes(kSetupXml), error),
              SOAP_OK);
    // One value on a single computer is enough for the product to count as having settings in the
    // tree.
    ASSERT_EQ(soap_call_HasProductSettings(soap(), endpoint(), "", kProduct, has), SOAP_OK);
    EXPECT_TRUE(has);

    empty out{};
    // The source product comes first and the target second. The copy keeps the value on the same
    // node, PC1.
    ASSERT_EQ(soap_call_CopyProductSettings(soap(), endpoint(), "", kProduct, kOtherProduct, &out), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(OwnSetupPath(pc1, kOtherProduct), L"/opt/p");

    ASSERT_EQ(soap_call_RemoveProductSettings(soap(), endpoint(), "", kProduct, &out), SOAP_OK) << admin->FaultText();
    ASSERT_EQ(soap_call_HasProductSettings(soap(), endpoint(), "", kProduct, has), SOAP_OK);
    EXPECT_FALSE(has);
    // The copied value is independent of its source: it stays when the settings of the first
    // product are removed.
    EXPECT_EQ(OwnSetupPath(pc1, kOtherProduct), L"/opt/p");
}

TEST_F(NodeOpsDataTest, AutomaticInstallationSettingsRoundTrip) {
    NodeProductInstallationConfig config{};
    config.installedSoftware = {kProduct, kOtherProduct};
    config.featureEnabled = true;
    config.inheritFromParent = false;
    empty out{};
    ASSERT_EQ(soap_call_SetAutomaticProductInstallationConfig(soap(), endpoint(), "", berlin, &config, &out), SOAP_OK)
        << admin->FaultText();

    NodeProductInstallationConfig read{};
    ASSERT_EQ(soap_call_GetAutomaticProductInstallationConfig(soap(), endpoint(), "", berlin, read), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(read.installedSoftware, (std::vector<unsigned int>{kProduct, kOtherProduct}));
    EXPECT_TRUE(read.featureEnabled);
    EXPECT_FALSE(read.inheritFromParent);
    // A computer below takes the group's settings.
    ASSERT_EQ(soap_call_GetAutomaticProductInstallationConfig(soap(), endpoint(), "", pc1, read), SOAP_OK);
    // PC1 has no settings of its own. The enabled feature comes from Berlin, while the inherit
    // flag describes PC1 and is therefore true, although Berlin's own flag is false.
    EXPECT_TRUE(read.featureEnabled);
    EXPECT_TRUE(read.inheritFromParent);

    EXPECT_NE(soap_call_GetAutomaticProductInstallationConfig(soap(), endpoint(), "", 4711, read), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);
    // Reading and writing refuse an unknown node in the same way, with a SOAP fault and message
    // 7080.
    EXPECT_NE(soap_call_SetAutomaticProductInstallationConfig(soap(), endpoint(), "", 4711, &config, &out), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);
}

TEST_F(NodeOpsDataTest, AutomaticUpdateSettingsAreInheritedDownwards) {
    empty out{};
    // The two flags are inheritance (off) and test mode (on), in that order, as the values read
    // back below show.
    ASSERT_EQ(soap_call_SetAutomaticUpdateModeNodeSettings(soap(), endpoint(), "", berlin, false, true, "mirror-1",
                                                           &out),
              SOAP_OK)
        << admin->FaultText();
    AutomaticUpdateModeSettings read{};
    ASSERT_EQ(soap_call_GetAutomaticUpdateModeNodeSettings(soap(), endpoint(), "", berlin, read), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(read.m_selectedServer, "mirror-1");
    EXPECT_FALSE(read.m_inherit);
    EXPECT_TRUE(read.m_useTestMode);
    // No update mirror is configured: no mirror names, no test mode on.
    EXPECT_TRUE(read.m_serverNames.empty());
    // This differs from m_useTestMode, which is true: that one is the setting stored on the node,
    // while this one depends on the configured mirror.
    EXPECT_FALSE(read.m_testModeActivated);

    ASSERT_EQ(soap_call_GetAutomaticUpdateModeNodeSettings(soap(), endpoint(), "", pc1, read), SOAP_OK);
    // The server name is taken from Berlin, and the inherit flag below tells the console that it
    // is not PC1's own.
    EXPECT_EQ(read.m_selectedServer, "mirror-1");
    EXPECT_TRUE(read.m_inherit);
    // An unknown node gives the defaults.
    ASSERT_EQ(soap_call_GetAutomaticUpdateModeNodeSettings(soap(), endpoint(), "", 4711, read), SOAP_OK);
    EXPECT_TRUE(read.m_inherit);
    // The structure still held "mirror-1" from the read before, so the empty name shows that the
    // defaults were written over it. The installation settings answer an unknown node with a fault
    // instead.
    EXPECT_EQ(read.m_selectedServer, "");
}

TEST_F(NodeOpsDataTest, ModifyComputersOfAProductWithoutPackageIsRefusedAfterStoringTheSetupData) {
    empty out{};
    EXPECT_NE(soap_call_ModifyComputers(soap(), endpoint(), "", std::vector<unsigned int>{pc1}, kProduct,
                                        Bytes(kSetupXml), &out),
              SOAP_OK);
    EXPECT_NE(admin->FaultText().find(";[17]"), std::string::npos) << admin->FaultText();
    ASSERT_EQ(admin->Relogin(), SOAP_OK);
    // The setup data is stored before the package is looked for, and the refusal does not take it
    // back.
    EXPECT_EQ(OwnSetupPath(pc1), L"/opt/p");
}

TEST_F(NodeOpsTest, ReadsTakeTheProductsTemplate) {
    // The fixture has already started a server without this option, so the client and then the
    // server are taken down before a new one starts with it.
    admin.reset();
    server.reset();
    consoletest::ServerOptions options;
    options.config.push_back({L"server.general", L"use_config_profiles", L"1"});
    Start(options);
    const uint32_t pc1 = Computer(Group(0, "Berlin"), "PC1", "pc1");
    CCompleteConfigData data{};
    EXPECT_NE(soap_call_GetNodeConfigData(soap(), endpoint(), "", 4711, kProduct, data), SOAP_OK);
    // The product has no package either, yet the answer is the one for an unknown node, so the
    // node is checked first.
    EXPECT_EQ(AdminFaultMessage(), 7080);
    // No package, so no template.
    EXPECT_NE(soap_call_GetNodeSetupData(soap(), endpoint(), "", pc1, kProduct, data), SOAP_OK);
    // The same missing package gives 7166 for setup data and 7468 for configuration data below.
    EXPECT_EQ(AdminFaultMessage(), 7166);
    EXPECT_NE(soap_call_GetNodeConfigData(soap(), endpoint(), "", pc1, kProduct, data), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7468);

    CSoftwareRepository* repository = server->Manager().GetSoftwareRepository();
    ASSERT_NE(repository, nullptr);
    CSoftwarePackageInfo entry;
    // The package gets the id of the product that the test asks for, which ties the template file
    // to it.
    entry.SetId(kProduct);
    entry.SetName(L"Scanner");
    entry.SetInstaller(L"setup.zip");
    entry.SetPlugin(L"plug.so");
    entry.SetTemplateFile(L"template.xml");
    uint32_t id = 0;
    ASSERT_TRUE(repository->AddSoftware(entry, id));
    // The file goes where the repository expects the package's files, under the name set as the
    // template file above.
    shelltest::WriteFile(
        WideToUtf8(repository->GetPackageFilePath(entry, L"template.xml")),
        "<template><config>"
        "<section name=\"[a]net\" label=\"N\" ><parameter name=\"port\" value=\"80\"/></section>"
        "</config><config profilename=\"A\" profilelabel=\"Office\">"
        "<section name=\"mail\" label=\"M\"><parameter name=\"relay\" value=\"smtp\"/></section>"
        "<section name=\"scan\" label=\"S\"><parameter name=\"deep\" value=\"1\"/></section>"
        "</config><config profilename=\"B\" profilelabel=\"Lab\">"
        "<section name=\"mail\" label=\"M\"><parameter name=\"relay\" value=\"lab\"/></section>"
        "</config><config profilename=\"A\" profilelabel=\"Office\">"
        "<section name=\"log\" label=\"L\"><parameter name=\"level\" value=\"2\"/></section>"
        "</config><commands><command name=\"scan\" label=\"Scan\"><parameter name=\"deep\" value=\"1\"/>"
        "</command></commands></template>");
    ASSERT_EQ(soap_call_GetNodeConfigData(soap(), endpoint(), "", 0, kProduct, data), SOAP_OK) << admin->FaultText();
    ASSERT_NE(data.mpcInheritableData, nullptr);
    EXPECT_EQ(data.mpcInheritableData->ulErrorCode, 0u);
    ASSERT_NE(data.mpcTemplate, nullptr);
    ASSERT_NE(data.mpcTemplate->sections, nullptr);
    // The sections of all config blocks are put into one list: one from the first block, two from
    // the first profile A, one from B and one from the second A make five.
    EXPECT_EQ(data.mpcTemplate->sections->size(), 5u);
    CConfigTree effective;
    const CSoapDynamicByteArray& complete = data.mpcInheritableData->mcCompleteData;
    ASSERT_TRUE(CXmlStorage::LoadFromBuffer(effective, reinterpret_cast<const char*>(complete.pchData),
                                            static_cast<size_t>(complete.__sizepchData)));
    ASSERT_NE(effective.GetChild(L"[a]net"), nullptr);
    // No node was given a port, so the 80 is the template's default. The section keeps its full
    // name, with the bracket in front.
    EXPECT_EQ(effective.GetChild(L"[a]net")->GetChild(L"port")->GetString(), L"80");
    // The computer inherits what the root now carries.
    ASSERT_EQ(soap_call_GetNodeConfigData(soap(), endpoint(), "", pc1, kProduct, data), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(data.mpcInheritableData->ulErrorCode, 0u);

    // Profiles: labels "", Office, Office, Lab, Office give four changes.
    std::vector<ProfileInfo> profiles;
    ASSERT_EQ(soap_call_GetProfileInfo(soap(), endpoint(), "", kProduct, profiles), SOAP_OK);
    std::vector<std::string> labels;
    for (const ProfileInfo& profile : profiles) labels.push_back(profile.profileName + "/" + profile.profileLabel);
    // Names come back in lower case. The first one has no profile in the template and takes its
    // name from the bracket in "[a]net", with an empty label. Only neighbours with the same
    // profile are merged, so "a/Office" is there twice: once for mail and scan, and again for log
    // after Lab.
    EXPECT_EQ(labels, (std::vector<std::string>{"a/", "a/Office", "b/Lab", "a/Office"}));
    // A product without a package has no profiles, which is an empty list and not a fault.
    ASSERT_EQ(soap_call_GetProfileInfo(soap(), endpoint(), "", 4711, profiles), SOAP_OK);
    EXPECT_TRUE(profiles.empty());

    // The template's command, and a position it does not have.
    CConfigData command{};
    ASSERT_EQ(soap_call_GetNodesCommand(soap(), endpoint(), "", {pc1}, kProduct, 0, command), SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(command.mpcTemplate, nullptr);
    ASSERT_NE(command.mpcTemplate->sections, nullptr);
    // Each command is handed out as a template with one section that has the command's name.
    ASSERT_EQ(command.mpcTemplate->sections->size(), 1u);
    EXPECT_EQ(command.mpcTemplate->sections->at(0).name, "scan");
    // The template has one command, so position 0 is the only valid one and 1 is already past the
    // end.
    EXPECT_NE(soap_call_GetNodesCommand(soap(), endpoint(), "", {pc1}, kProduct, 1, command), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7469);
    // A computer that has the product lists the template's command.
    ASSERT_TRUE(Container().UpdateNodeSoftware(pc1, {kProduct}));
    Container().SetAgentAvailable(pc1, true);
    CNodeCommands commands{};
    ASSERT_EQ(soap_call_GetNodesCommands(soap(), endpoint(), "", {pc1}, commands), SOAP_OK) << admin->FaultText();
    ASSERT_EQ(commands.mcCommandInfos.size(), 1u);
    EXPECT_EQ(commands.mcCommandInfos[0].mulCommandSoftwareID, kProduct);
    EXPECT_EQ(commands.mcCommandInfos[0].mcCommandName, "scan");
    EXPECT_EQ(commands.mcCommandInfos[0].mcCommandLabel, "Scan");
    // The id is the command's position in the template, the same 0 that GetNodesCommand took
    // above.
    EXPECT_EQ(commands.mcCommandInfos[0].mulCommandID, 0u);
    repository->RemoveSoftware(kProduct);
}

class NodeOpsStaticConfigTest : public NodeOpsTest {
protected:
    // Replaces the base's SetUp instead of calling it, so that the one server started has the
    // update address from the beginning.
    void SetUp() override {
        consoletest::ServerOptions options;
        options.config.push_back({L"communication", L"update_uri", L"http://mirror.example:8081/update"});
        Start(options);
    }
};

TEST_F(NodeOpsStaticConfigTest, MirrorPortComesFromTheUpdateAddress) {
    CCompleteConfigData data{};
    ASSERT_EQ(soap_call_GetStaticConfig(soap(), endpoint(), "", 2, data), SOAP_OK) << admin->FaultText();
    ASSERT_NE(data.mpcInheritableData, nullptr);
    EXPECT_EQ(data.mpcInheritableData->ulErrorCode, 0u);
    const CSoapDynamicByteArray& complete = data.mpcInheritableData->mcCompleteData;
    CConfigTree config;
    ASSERT_TRUE(CXmlStorage::LoadFromBuffer(config, reinterpret_cast<const char*>(complete.pchData),
                                            static_cast<size_t>(complete.__sizepchData)));
    // Only this one section is given out, not the rest of the server's configuration.
    ASSERT_EQ(config.GetChildren().size(), 1u);
    const CConfigTree* section = config.GetChild(L"gux.communication");
    ASSERT_NE(section, nullptr);
    const CConfigTree* port = section->GetChild(L"http_server_port");
    ASSERT_NE(port, nullptr);
    // The port part of the configured update_uri, without its host and path.
    EXPECT_EQ(port->GetString(), L"8081");
    // These settings belong to no node, so there is neither a difference from a parent nor a
    // parent's data to send.
    EXPECT_EQ(data.mpcInheritableData->mcDeltaData.__sizepchData, 0);
    EXPECT_EQ(data.mpcInheritableData->mcParentCompleteData.__sizepchData, 0);

    // Kinds without a configuration service.
    EXPECT_NE(soap_call_GetStaticConfig(soap(), endpoint(), "", 5, data), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 6505);
    const std::string xml = "<Config><Config Name=\"a\"><Config Name=\"b\">1</Config></Config></Config>";
    CSoapDynamicByteArray text = Bytes(xml);
    empty out{};
    // Kind 2 is in the list on purpose: it can be read, as shown above, but not written.
    for (unsigned int kind : {2u, 3u, 5u}) {
        EXPECT_NE(soap_call_SetStaticConfig(soap(), endpoint(), "", kind, &text, &out), SOAP_OK) << kind;
        EXPECT_EQ(AdminFaultMessage(), 6505) << kind;
    }
    // A text that does not parse is ignored.
    const std::string broken = "<Config>";
    CSoapDynamicByteArray brokenText = Bytes(broken);
    // The same kind 2 was refused with a good text, so the text is parsed before the kind is
    // looked at.
    EXPECT_EQ(soap_call_SetStaticConfig(soap(), endpoint(), "", 2, &brokenText, &out), SOAP_OK) << admin->FaultText();
}

TEST_F(NodeOpsTest, TheServersOwnSettingsWithoutTheirSecrets) {
    admin.reset();
    server.reset();
    consoletest::ServerOptions options;
    // Section and key are written in mixed case here and looked up in lower case below, so the
    // server has to bring the names to one form before it recognises the password.
    options.config.push_back({L"Mail.Settings", L"SMTP_Password", L"very-secret"});
    options.config.push_back({L"Mail.Settings", L"smtp_server", L"mail.example"});
    options.config.push_back({L"server.general", L"keep_me", L"1"});
    Start(options);

    // Gives an empty tree when the answer has no data, so the checks after it fail on a missing
    // section and not on a null pointer.
    auto read = [&](unsigned int kind) {
        CCompleteConfigData data{};
        EXPECT_EQ(soap_call_GetStaticConfig(soap(), endpoint(), "", kind, data), SOAP_OK) << admin->FaultText();
        CConfigTree config;
        if (data.mpcInheritableData) {
            const CSoapDynamicByteArray& complete = data.mpcInheritableData->mcCompleteData;
            CXmlStorage::LoadFromBuffer(config, reinterpret_cast<const char*>(complete.pchData),
                                        static_cast<size_t>(complete.__sizepchData));
        }
        return config;
    };
    CConfigTree config = read(0);
    const CConfigTree* mail = config.GetChild(L"mail.settings");
    ASSERT_NE(mail, nullptr);
    // The key itself is still sent and only its value is emptied, so a console can show that the
    // setting exists.
    ASSERT_NE(mail->GetChild(L"smtp_password"), nullptr);
    EXPECT_EQ(mail->GetChild(L"smtp_password")->GetString(), L"");
    EXPECT_EQ(mail->GetChild(L"smtp_server")->GetString(), L"mail.example");

    // Only the keys sent change; the secret sent back empty stays.
    const std::string xml = "<Config><Config Name=\"mail.settings\"><Config Name=\"smtp_server\">relay.example</Config>"
                            "<Config Name=\"smtp_password\"></Config></Config></Config>";
    // The password goes back empty, just as a console would return what it has read. Taking that
    // as a new value would wipe the stored one with each saved change.
    CSoapDynamicByteArray text = Bytes(xml);
    empty out{};
    ASSERT_EQ(soap_call_SetStaticConfig(soap(), endpoint(), "", 0, &text, &out), SOAP_OK) << admin->FaultText();
    // Opens the configuration file anew, so the checks see what was written to disk and not what
    // the running server holds in memory.
    CServerServiceConfig reread(server->Manager().GetServerConfig().getFileName());
    EXPECT_EQ(reread.find_value(L"mail.settings", L"smtp_server"), L"relay.example");
    EXPECT_EQ(reread.find_value(L"mail.settings", L"smtp_password"), L"very-secret");
    // A section that the text did not mention must survive the rewriting of the file.
    EXPECT_EQ(reread.find_value(L"server.general", L"keep_me"), L"1");
}

}  // namespace
