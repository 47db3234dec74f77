// The software repository against the real server: a package the test
// makes is added through the repository's command, arrives by the server's
// change and is selected; its delete goes to the server and the node leaves
// the tree when the server reports the removal.

#include "CSoftwareNode.h"
#include "CSoftwareRepositoryNode.h"
#include "ConsoleHarness.h"
#include "KvProgram.h"
#include "SoftwareResources.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// A real server is given a package built on the spot with the zip program, and the console must
// follow it from the add to the delete. Both steps work alike: the console sends a request, and
// its tree changes only when the server reports the change back, so the test pumps the event loop
// until that report is in. The file dialog is replaced by a function that returns the path of the
// built zip.
const std::wstring kAdminPassword = L"console-test-secret";

// A package zip with a descriptor of that id and name; empty on failure
// (the reason in why).
std::string MakePackage(const std::filesystem::path& stage, uint32_t id, const std::string& name, std::string& why) {
    // zip updates an archive that already exists, so files of an earlier run are cleared away
    // first.
    std::filesystem::remove_all(stage);
    std::filesystem::create_directories(stage);
    // Each temporary stream is closed at the end of its statement, so the files are complete on
    // disk before zip reads them.
    std::ofstream(stage / "product.pkg") << "ID=" << id << "\nNAME=" << name
                                         << "\nPLUGIN=setup.so\nARCHIVE=product.zip\nTEMPLATE=template.xml"
                                            "\nVERSION=3.4\nOS=ALL\n";
    std::ofstream(stage / "template.xml") << "<template><config/></template>";
    std::ofstream(stage / "setup.so") << "not a library";
    const std::filesystem::path zip = stage / "upload.zip";
    // The -j option drops the directory names, which puts the three files at the top level of the
    // archive.
    const kvtest::ProgramResult zipping =
        kvtest::RunProgram({"zip", "-j", "-q", zip.string(), (stage / "product.pkg").string(),
                            (stage / "template.xml").string(), (stage / "setup.so").string()});
    if (zipping.exitCode != 0) {
        why = "zip: " + zipping.output;
        return std::string();
    }
    return zip.string();
}

TEST(SoftwareNodesLiveTest, AnAddedPackageArrivesSelectedAndLeavesWhenTheServerDeletedIt) {
    LoadTestCatalogue();
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    const uint32_t id = 861;
    std::string why;
    const std::string zip = MakePackage(server.Root() / "software-live", id, "Live package", why);
    ASSERT_FALSE(zip.empty()) << why;

    SoftwareDialogs dialogs;
    // The function holds a reference to the local zip, so the dialogs are reset before this test
    // ends.
    dialogs.choosePackageFile = [&zip](const std::wstring&, const std::wstring&) {
        return std::optional<std::wstring>(Utf8ToWide(zip));
    };
    SetSoftwareDialogs(dialogs);
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CSoftwareRepositoryNode* repository = console.root().GetSoftwareRepositoryNode();
    ASSERT_NE(repository, nullptr);
    ASSERT_EQ(console.host.Expand(repository->GetScopeItem()), S_OK);
    // A package left with this id would make the add below prove nothing.
    ASSERT_EQ(repository->FindChild(id), nullptr) << "a package of an earlier run";
    CHeadlessView& view = console.host.View(0);

    ASSERT_EQ(view.RunScopeCommand(repository->GetScopeItem(), kAddSoftwarePackageCommand), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] {
        // Waits for the recorded change of kind 8 and not for the node itself, so the checks that
        // follow can tell a missing report from a report that was not applied.
        const auto& changes = repository->ReceivedChanges();
        return std::find(changes.begin(), changes.end(), std::make_pair(8, id)) != changes.end();
    })) << "the server reports the package";
    CSoftwareNode* node = repository->FindChild(id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetPackageRecord().name, L"Live package");
    EXPECT_EQ(node->GetResultPaneColInfo(2), L"3.4");
    EXPECT_EQ(view.SelectedScope(), node->GetScopeItem()) << "selected after the add";
    // No box is expected during the add; one that came up is reported with its text.
    for (const RecordedBox& box : console.services.boxes) ADD_FAILURE() << WideToUtf8(box.text);

    // Stands for Yes to whatever the delete asks. OnDelete returns once that is done, while the
    // node stays until the removal is reported.
    console.services.answer = IDYES;
    EXPECT_EQ(node->OnDelete(&view), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return repository->FindChild(id) == nullptr; }))
        << "the server reports the removal";
    bool listed = false;
    // The tree of the host is checked as well, since the repository could forget the node and
    // still leave its row.
    for (HSCOPEITEM child : console.host.Children(repository->GetScopeItem()))
        listed = listed || console.host.DisplayName(child) == L"Live package";
    EXPECT_FALSE(listed);
    SetSoftwareDialogs({});
}

}  // namespace
