// Agent:installProduct on a running agent: the package comes from the fake
// server, the fixture setup library (signed with the test key) runs, and a
// failure reaches the server as Server:notifyError.

#include "core/tests/ProductPackageTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ProductInstallationAgentTest : public ProductPackageTest {
protected:
    void SetUp() override {
        PreparePackage();
        StartAgent();
    }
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
