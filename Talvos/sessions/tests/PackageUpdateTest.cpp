// Package updates from the default update mirror, end to end in the
// in-process server: the test mirror over https says which products it
// holds, a stand-in "kvupdate" in the server's program directory (the real
// one is the maker's) puts a package's new installer archive into its
// folder, and the real repository takes the package over. Reached through
// the console's UpdateSoftware and UpdateAll and through the repository
// update tasks (types 3 and 4).

#include "ConsoleOpsTestSupport.h"
#include "MirrorTestSupport.h"

#include "KvProgram.h"
#include "repository/CSoftwareRepository.h"
#include "sessions/CKvSessionManager.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeStateManager.h"
#include "service/IReportLibraries.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace consoletest;
namespace fs = std::filesystem;

constexpr uint32_t kNoNode = 0xFFFFFFFF;

class PackageUpdate : public TestMirrorConsoleTest {
protected:
    void SetUp() override {
        TestMirrorConsoleTest::SetUp();
        const fs::path library = ConsoleTestServer::ServerDir() / "libKvPack.so";
        if (!fs::exists(library)) fs::copy_file(fs::path(KV_BUILD_DIR) / "bin" / "libKvPack.so", library);
        WriteUpdater();
    }
    void TearDown() override {
        TestMirrorConsoleTest::TearDown();
        for (const auto& entry : fs::directory_iterator(ConsoleTestServer::ServerDir()))
            if (entry.path().filename().string().rfind("kvupdate", 0) == 0 ||
                entry.path().filename().string().rfind("update", 0) == 0)
                fs::remove(entry.path());
    }

    // The stand-in updater: records its arguments per package and, when the
    // test left a new package file for the id, puts it into the install
    // folder as the installer archive and exits 0; else exits 1 (nothing to
    // do), or with the code the test left.
    static void WriteUpdater() {
        const fs::path program = ConsoleTestServer::ServerDir() / "kvupdate";
        std::ofstream(program) << "#!/bin/sh\n"
                                  "id=; dir=\n"
                                  "for a in \"$@\"; do case \"$a\" in\n"
                                  "  --add-var-pair=SWPACKAGEID=*) id=${a#--add-var-pair=SWPACKAGEID=};;\n"
                                  "  --install-dir=*) dir=${a#--install-dir=};;\n"
                                  "esac; done\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args$id\"\n"
                                  "[ -f \"$0.code$id\" ] && exit $(cat \"$0.code$id\")\n"
                                  "[ -f \"$0.payload$id\" ] || exit 1\n"
                                  "mv \"$0.payload$id\" \"$dir/scanner.zip\" && exit 0\n"
                                  "exit 9\n";
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(ConsoleTestServer::ServerDir() / "update_packages.conf") << "";
    }

    // A package file of the id in that version.
    static fs::path PackageFile(uint32_t id, const std::string& version,
                                const std::string& templateText = "<template/>") {
        const fs::path stage = ConsoleTestServer::Root() / ("stage" + std::to_string(id) + "-" + version);
        fs::create_directories(stage);
        shelltest::WriteFile(stage / "scanner.pkg", "ID=" + std::to_string(id) + "\nNAME=Product" + std::to_string(id) +
                                                        "\nPLUGIN=scanplug.so\nARCHIVE=scanner.zip\n"
                                                        "TEMPLATE=template.xml\nVERSION=" +
                                                        version + "\nOS=ALLUNIX\n");
        shelltest::WriteFile(stage / "scanplug.so", "agent plug-in " + version);
        shelltest::WriteFile(stage / "template.xml", templateText);
        const fs::path zip = stage / "package.zip";
        fs::remove(zip);
        const auto result = kvtest::RunProgram({"zip", "-j", "-q", zip.string(), (stage / "scanner.pkg").string(),
                                                (stage / "scanplug.so").string(), (stage / "template.xml").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return zip;
    }

    CSoftwareRepository& Repository() { return *server->Manager().GetSoftwareRepository(); }

    void Import(uint32_t id, const std::string& templateText = "<template/>") {
        const fs::path upload = ConsoleTestServer::Root() / ("upload" + std::to_string(id));
        fs::create_directories(upload);
        fs::copy_file(PackageFile(id, "2.1", templateText), upload / "package.zip",
                      fs::copy_options::overwrite_existing);
        std::list<CSoftwarePackageInfo> added;
        ASSERT_TRUE(Repository().AddSoftwarePackage(Utf8ToWide((upload / "package.zip").string()), added));
    }
    // The mirror holds update files for these products.
    static void Mirrored(const std::vector<uint32_t>& ids) {
        std::vector<GuxTestMirror::Product> products;
        for (uint32_t id : ids) products.push_back({"Product" + std::to_string(id), id, {"2.2"}});
        Mirror().SetProducts(0, products);
    }
    static void Offer(uint32_t id) {
        fs::copy_file(PackageFile(id, "2.2"),
                      ConsoleTestServer::ServerDir() / ("kvupdate.payload" + std::to_string(id)),
                      fs::copy_options::overwrite_existing);
    }
    static void ExitWith(uint32_t id, int code) {
        std::ofstream(ConsoleTestServer::ServerDir() / ("kvupdate.code" + std::to_string(id))) << code;
    }
    static bool UpdaterRanFor(uint32_t id) {
        return fs::exists(ConsoleTestServer::ServerDir() / ("kvupdate.args" + std::to_string(id)));
    }
    std::wstring Version(uint32_t id) { return Repository().GetSoftware(id).GetVersion(); }
    // No extraction folder is left in the server's Temp.
    static bool TempIsClean() {
        const fs::path temp = ConsoleTestServer::DataDir() / "Temp";
        if (!fs::exists(temp)) return true;
        for (const auto& entry : fs::directory_iterator(temp))
            if (entry.path().filename().string().rfind("Update", 0) == 0) return false;
        return true;
    }
    int UpdateSoftware(uint32_t id) {
        empty out{};
        return soap_call_UpdateSoftware(soap(), endpoint(), "", id, &out);
    }
    int UpdateAll() {
        empty out{};
        return soap_call_UpdateAll(soap(), endpoint(), "", &out);
    }
};

TEST_F(PackageUpdate, UpdateSoftwareTakesTheUpdatersFilesIntoTheRepository) {
    Import(1201);
    Mirrored({1201});
    Offer(1201);
    ASSERT_EQ(UpdateSoftware(1201), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(Version(1201), L"2.2");
    EXPECT_EQ(shelltest::ReadFile(ConsoleTestServer::DataDir() / "Software" / "1201" / "scanplug.so"),
              "agent plug-in 2.2");
    EXPECT_TRUE(TempIsClean());

    // Nothing new: the stored package stays.
    ASSERT_EQ(UpdateSoftware(1201), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(Version(1201), L"2.2");

    // A product the default mirror does not hold: 7668, the updater never runs.
    Import(1202);
    EXPECT_NE(UpdateSoftware(1202), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 7668);
    EXPECT_FALSE(UpdaterRanFor(1202));
    EXPECT_EQ(Version(1202), L"2.1");

    // Only an administrator may ask.
    auto user = User(L"viewer", {L"BROWSE_NODES"});
    empty out{};
    EXPECT_NE(soap_call_UpdateSoftware(user->soap(), user->endpoint(), "", 1201, &out), SOAP_OK);
    EXPECT_NE(soap_call_UpdateAll(user->soap(), user->endpoint(), "", &out), SOAP_OK);
}

// Every mirrored package but the agent's is updated; one whose updater run
// fails is named to the consoles and the others are still taken over.
TEST_F(PackageUpdate, UpdateAllUpdatesWhatTheMirrorHoldsAndNamesAFailure) {
    Import(1201);
    EXPECT_NE(UpdateAll(), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 7757);  // only one package

    Import(1202);
    Import(1203);
    Mirrored({1201, 1202});
    Offer(1201);
    Offer(1202);
    ExitWith(1202, 7);
    server->Manager().TakeFrontendWarnings();
    ASSERT_EQ(UpdateAll(), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(Version(1201), L"2.2");
    EXPECT_EQ(Version(1202), L"2.1");
    EXPECT_FALSE(UpdaterRanFor(1203));
    const std::vector<std::wstring> warnings = server->Manager().TakeFrontendWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(L"7664"), std::wstring::npos) << WideToUtf8(warnings[0]);
    EXPECT_TRUE(TempIsClean());
}

// The repository update tasks run the same work on the scheduler.
TEST_F(PackageUpdate, RepositoryUpdateTasksUpdateOnePackageOrAll) {
    Import(1201);
    Import(1202);
    Mirrored({1201, 1202});
    Offer(1201);
    Task task;
    task.name = "update 1201";
    task.periodicity = 0;
    task.start = 2000000000;
    task.weekDays = 127;
    task.entity_id = 1201;
    empty out{};
    ASSERT_EQ(soap_call_AddSWReposProductUpdateTask(soap(), endpoint(), "", &task, 1201, &out), SOAP_OK)
        << admin->FaultText();
    task.name = "update all";
    task.entity_id = 0;
    ASSERT_EQ(soap_call_AddSWReposUpdateTask(soap(), endpoint(), "", &task, &out), SOAP_OK) << admin->FaultText();

    // The state the task list shows for the task of that type.
    auto state = [&](int type) {
        ExtTaskArrayResponse result;
        if (soap_call_GetTasks(soap(), endpoint(), "", type, result) != SOAP_OK || !result.return_.array ||
            result.return_.array->empty())
            return -1;
        return result.return_.array->front().state;
    };
    // Runs the task by hand; its state once the updater has run for the
    // package (the task is in progress from before that run to its end).
    auto run = [&](int type, unsigned int taskId, uint32_t package) {
        const fs::path arguments = ConsoleTestServer::ServerDir() / ("kvupdate.args" + std::to_string(package));
        fs::remove(arguments);
        EXPECT_EQ(soap_call_ExecuteTask(soap(), endpoint(), "", kNoNode, taskId, &out), SOAP_OK) << admin->FaultText();
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(arguments) && state(type) != 2; })) << state(type);
        return state(type);
    };
    EXPECT_EQ(run(4, 10000, 1201), 0);
    EXPECT_EQ(Version(1201), L"2.2");
    // Nothing new for the single package: the task failed to update.
    EXPECT_EQ(run(4, 10000, 1201), 1);

    Offer(1202);
    EXPECT_EQ(run(3, 10001, 1202), 0);
    EXPECT_EQ(Version(1202), L"2.2");
    EXPECT_TRUE(TempIsClean());
}

// Deleting and completing packages: what holds a deletion back, and what a
// completed package brings along (the root's defaults, the mirrors' product,
// its reporting library).
class PackageLifecycle : public PackageUpdate {
protected:
    unsigned int DeleteSoftware(uint32_t id) {
        unsigned int ret = 99;
        EXPECT_EQ(soap_call_DeleteSoftware(soap(), endpoint(), "", id, ret), SOAP_OK) << admin->FaultText();
        return ret;
    }
    bool MirrorUpdating() { return server->Manager().GetServerGuxInterface()->IsUpdating(L"127.0.0.1"); }
    static bool MirrorWasAsked(const std::string& operation, uint32_t id) {
        for (const auto& request : Mirror().RequestsOf(operation))
            if (request.detail.find(std::to_string(id)) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PackageLifecycle, ADeletionWaitsForJobsAndMirrorUpdatesThenTellsTheMirror) {
    Import(1201);
    const uint32_t pc = Container().AddComputerNode(0, L"PC1", L"pc1", kNoNode, L"", false);
    ASSERT_TRUE(Container().UpdateNodeSoftware(pc, {1201}));
    {
        // A job holds a computer that has the package.
        CNodeStateManager hold(this, pc);
        EXPECT_EQ(DeleteSoftware(1201), 30005u);
        EXPECT_TRUE(Repository().HasSoftware(1201));
    }

    // The mirror runs an update: neither deletion nor upload.
    Mirror().QueueNotification({5, "", ""});
    ASSERT_TRUE(WaitUntil([&] { return MirrorUpdating(); }));
    unsigned int ret = 99;
    EXPECT_NE(soap_call_DeleteSoftware(soap(), endpoint(), "", 1201, ret), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 7782);
    empty out{};
    EXPECT_NE(soap_call_PrepareAddSoftwarePackage(soap(), endpoint(), "", const_cast<char*>("p.zip"), &out), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 7781);
    EXPECT_TRUE(Repository().HasSoftware(1201));

    Mirror().QueueNotification({6, "", ""});
    ASSERT_TRUE(WaitUntil([&] { return !MirrorUpdating(); }));
    EXPECT_EQ(DeleteSoftware(1201), 0u);
    EXPECT_FALSE(Repository().HasSoftware(1201));
    EXPECT_TRUE(MirrorWasAsked("removeProduct", 1201));
    EXPECT_EQ(DeleteSoftware(1201), 1208u);  // gone
}

// A mirror that refuses the new product fails the console's operation with
// 7735 naming the mirror and its text; the package is removed again as on a
// refusal of the package-added hook: gone from memory, the index and the
// disk, the mirrors told of the removal, and a second try succeeds.
TEST_F(PackageLifecycle, AMirrorRefusingTheNewProductFailsWith7735AndNothingIsLeft) {
    struct Arrival {
        const char* how;
        // Brings the package in and completes it; the package's id.
        std::function<int(uint32_t&)> arrive;
        // Whether a second try succeeds here (a copy would go on to ask
        // the computer's agent, which this fixture has not).
        bool retry = true;
    };
    const Arrival arrivals[] = {
        {"imported, then completed",
         [this](uint32_t& id) {
             id = 1202;
             Import(id);
             if (!Repository().HasSoftware(id)) return -1;
             unsigned int ret = 99;
             return soap_call_TempSoftwareComplete(soap(), endpoint(), "", id, ret);
         }},
        {"plain file set with an uploaded file, then completed",
         [this](uint32_t& id) {
             CSoftwarePackageInfo files;
             files.SetName(L"Product file set");
             files.SetWithInstaller(false);
             if (!Repository().AddSoftware(files, id)) return -1;
             shelltest::WriteFile(WideToUtf8(Repository().GetPackageFilePath(id, L"notes.txt")), "notes");
             if (!Repository().AddFileToSoftware(id, L"notes.txt")) return -1;
             unsigned int ret = 99;
             return soap_call_TempSoftwareComplete(soap(), endpoint(), "", id, ret);
         }},
        {"uploaded",
         [this](uint32_t& id) {
             id = 1203;
             const std::string bytes = shelltest::ReadFile(PackageFile(id, "2.1"));
             empty out{};
             const int prepared = soap_call_PrepareAddSoftwarePackage(soap(), endpoint(), "", Text("upload.zip"), &out);
             if (prepared != SOAP_OK) return prepared;
             xsd__base64Binary data{};
             data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
             data.__size = static_cast<int>(bytes.size());
             data.type = const_cast<char*>("application/octet-stream");
             data.options = soap_dime_option(soap(), 0, "Package");
             CSoapSoftware added;
             return soap_call_AddSoftwarePackage(soap(), endpoint(), "", Text("upload.zip"), data, added);
         }},
        {"a file copied to computers",
         [this](uint32_t& id) {
             const uint32_t pc = Container().AddComputerNode(0, L"PC7", L"pc7", kNoNode, L"", false);
             const int prepared =
                 soap_call_PrepareCopyFileToComputers(soap(), endpoint(), "", 1201, Text("tools.bin"), id);
             if (prepared != SOAP_OK) return prepared;
             const std::string bytes = "lab tools";
             xsd__base64Binary data{};
             data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
             data.__size = static_cast<int>(bytes.size());
             data.type = const_cast<char*>("application/octet-stream");
             data.options = soap_dime_option(soap(), 0, "File");
             empty out{};
             return soap_call_CopyFileToComputers(soap(), endpoint(), "", {pc}, 1201, id, Text("tools.bin"), data,
                                                  &out);
         },
         false},
    };
    const fs::path index = ConsoleTestServer::DataDir() / "Software" / "Software.ini";
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.how);
        Mirror().FailOperation("addProduct", "the mirror is full", 17, 1);
        uint32_t id = 0;
        EXPECT_NE(arrival.arrive(id), SOAP_OK);
        const std::string fault = admin->FaultText();
        EXPECT_NE(fault.find("127.0.0.1"), std::string::npos) << fault;
        EXPECT_NE(fault.find("the mirror is full"), std::string::npos) << fault;
        EXPECT_EQ(FaultMessage(*admin), 7735) << fault;
        EXPECT_TRUE(MirrorWasAsked("addProduct", id));

        EXPECT_FALSE(Repository().HasSoftware(id));
        EXPECT_FALSE(fs::exists(ConsoleTestServer::DataDir() / "Software" / std::to_string(id)));
        const std::string saved = shelltest::ReadFile(index);
        EXPECT_EQ(saved.find(WideToUtf16LE(L"=" + std::to_wstring(id) + L"\r\n")), std::string::npos);
        EXPECT_EQ(saved.find(WideToUtf16LE(L"Product")), std::string::npos);
        EXPECT_TRUE(MirrorWasAsked("removeProduct", id));

        // Nothing half-added stands in the way of the next try.
        if (!arrival.retry) continue;
        ASSERT_EQ(arrival.arrive(id), SOAP_OK) << admin->FaultText();
        EXPECT_TRUE(Repository().HasSoftware(id));
        ASSERT_TRUE(Repository().RemoveSoftware(id));
    }
}

TEST_F(PackageLifecycle, ACompletedPackageBringsTheRootsDefaultsTheMirrorsProductAndItsReportLibrary) {
    // A package with an installer whose template has configuration.
    Import(1201, "<template><config><section name=\"Net\" label=\"Network\"><parameter name=\"port\" "
                 "value=\"80\"/></section></config></template>");
    CConfigTree root;
    Container().GetNodeConfigData(0, 1201, root, true);
    EXPECT_EQ(root.GetChild(L"net"), nullptr);
    unsigned int ret = 99;
    ASSERT_EQ(soap_call_TempSoftwareComplete(soap(), endpoint(), "", 1201, ret), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(ret, 0u);
    ASSERT_TRUE(Container().GetNodeConfigData(0, 1201, root, true));
    EXPECT_NE(root.GetChild(L"net"), nullptr);
    EXPECT_TRUE(MirrorWasAsked("addProduct", 1201));

    // A plain file set that names a reporting library (signed at build).
    CSoftwarePackageInfo files;
    files.SetName(L"Report pack");
    files.SetReportLib(L"libpack.so");
    files.SetWithInstaller(false);
    uint32_t id = 0;
    ASSERT_TRUE(Repository().AddSoftware(files, id));
    fs::copy_file(fs::path(KV_BUILD_DIR) / "report_fixtures" / "libreportfix_offer1000.so",
                  WideToUtf8(Repository().GetPackageFilePath(id, L"libpack.so")));
    ASSERT_TRUE(Repository().AddFileToSoftware(id, L"libpack.so"));
    ASSERT_EQ(soap_call_TempSoftwareComplete(soap(), endpoint(), "", id, ret), SOAP_OK) << admin->FaultText();
    IReportLibraries* libraries = GetReportLibraries();
    ASSERT_NE(libraries, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(libraries->Lock());
        EXPECT_TRUE(libraries->HasLibrary(id));
    }
    EXPECT_NE(shelltest::ReadFile(ConsoleTestServer::DataDir() / "Software" / "Software.ini")
                  .find(WideToUtf16LE(L"Report pack")),
              std::string::npos);

    // An id the repository does not hold changes nothing.
    ASSERT_EQ(soap_call_TempSoftwareComplete(soap(), endpoint(), "", 4242, ret), SOAP_OK);
    EXPECT_EQ(ret, 0u);
}

}  // namespace
