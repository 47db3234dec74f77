// Agent:installProduct on a running agent: the package comes from the fake
// server, the fixture setup library (signed with the test key) runs, and a
// failure reaches the server as Server:notifyError.

#include "core/tests/CAgentTestSupport.h"

#include "core/AgentMessages.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

#ifndef SETUP_FIXTURE_FILE
#error "SETUP_FIXTURE_FILE must name the fixture setup library"
#endif

namespace {

namespace fs = std::filesystem;

bool Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ProductInstallationAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = WideToUtf8(f.env.root);
        fs::copy_file(KVPACK_LIBRARY_FILE, fs::path(WideToUtf8(f.env.install)) / "libKvPack.so");
        // The package: a tar archive with the signed setup library.
        const fs::path content = root / "package";
        fs::create_directories(content);
        fs::copy_file(SETUP_FIXTURE_FILE, content / "setup.so");
        ASSERT_TRUE(Spawn({KVSIGN_PROGRAM, "--key", KV_TEST_PRIMARY_KEY, (content / "setup.so").string()}));
        ASSERT_TRUE(Spawn({"tar", "-C", content.string(), "-cf", (root / "pkg.tar").string(), "setup.so"}));
        f.server.attachmentSource = (root / "pkg.tar").string();
        f.server.product.product_id = 5;
        f.server.product.product_name = "Product";
        f.server.product.plugin_name = "setup.so";
        f.server.product.setup_name = "pkg.tar";
        f.Start();
        ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
        ASSERT_TRUE(WaitUntil([&] { return !f.server.Registrations().empty(); }));
    }

    int Install(unsigned int id, const std::string& mode, const fs::path& report) {
        auto client = f.Client("G1");
        Configuration install, product;
        install.name = mode;
        product.name = report.string();
        struct empty out;
        const int rc = client->installProduct(&id, &install, &product, &out);
        lastFault = RunningAgentFixture::FaultText(*client);
        return rc;
    }

    fs::path SetupOf(int id) const { return fs::path(WideToUtf8(f.env.data)) / "SETUP" / std::to_string(id); }

    RunningAgentFixture f;
    fs::path root;
    std::string lastFault;
};

TEST_F(ProductInstallationAgentTest, InstallsFromTheServersPackageAndReportsFailures) {
#if KV_TEST_BUILTIN_KEYS_ARE_TEST_KEYS
    fs::create_directories(SetupOf(99));
    std::ofstream(SetupOf(99) / "keep.txt") << "kept";

    const fs::path report = root / "report.txt";
    ASSERT_EQ(SOAP_OK, Install(5, "report", report)) << lastFault;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(report) && ReadLines(report).size() == 5u; }));
    const std::vector<std::string> lines = ReadLines(report);
    EXPECT_EQ("SetupFixture", lines[0]);
    EXPECT_EQ(SetupOf(5).string(), lines[1]);
    EXPECT_EQ("5", lines[2]);
    EXPECT_EQ("setup.so", lines[3]);
    EXPECT_EQ("pkg.tar", lines[4]);
    EXPECT_EQ(std::vector<std::string>{"getProductInfo2 4711 5"}, f.server.CallsOf("getProductInfo2"));
    EXPECT_EQ(std::vector<std::string>{"getSetupFile2 4711 5"}, f.server.CallsOf("getSetupFile2"));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(SetupOf(5)); }));
    EXPECT_TRUE(fs::exists(SetupOf(99) / "keep.txt"));
    EXPECT_TRUE(f.server.CallsOf("notifyError").empty());

    // The next one fails in the setup library: the server hears of it.
    const fs::path second = root / "second.txt";
    ASSERT_EQ(SOAP_OK, Install(5, "fail:no space left", second)) << lastFault;
    ASSERT_TRUE(WaitUntil([&] { return !f.server.CallsOf("notifyError").empty(); }));
    EXPECT_EQ(std::vector<std::string>{"notifyError 4711 5 1 no space left"}, f.server.CallsOf("notifyError"));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(SetupOf(99) / "keep.txt"));
#else
    GTEST_SKIP() << "the built-in keys are not the test keys";
#endif
}

TEST_F(ProductInstallationAgentTest, AFailedTransferEndsBeforeTheInstallation) {
    f.server.Script("getSetupFile2", FakeAnswer::ServerFault);
    EXPECT_NE(SOAP_OK, Install(5, "report", root / "report.txt"));
    EXPECT_NE(std::string::npos, lastFault.find("scripted failure of getSetupFile2")) << lastFault;
    EXPECT_TRUE(f.server.CallsOf("notifyError").empty());
    EXPECT_FALSE(fs::exists(root / "report.txt"));
}

}  // namespace
