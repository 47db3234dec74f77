#pragma once
// A running agent that installs product 5 from a package: pkg.tar, a tar
// archive of the fixture setup library setup.so signed with the test key,
// which the fake server hands out as the product's setup file. The
// archive library goes beside the agent's program, where the installation
// loads it from.

#include "core/tests/CAgentTestSupport.h"

#include "KvProgram.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef SETUP_FIXTURE_FILE
#error "SETUP_FIXTURE_FILE must name the fixture setup library"
#endif

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ProductPackageTest : public ::testing::Test {
protected:
    // Makes the package in the test's directory and names it as product 5's.
    void PreparePackage() {
        namespace fs = std::filesystem;
        root = WideToUtf8(f.env.root);
        fs::copy_file(KVPACK_LIBRARY_FILE, fs::path(WideToUtf8(f.env.install)) / "libKvPack.so");
        const fs::path content = root / "package";
        fs::create_directories(content);
        fs::copy_file(SETUP_FIXTURE_FILE, content / "setup.so");
        ASSERT_TRUE(
            kvtest::RunsToSuccess({KVSIGN_PROGRAM, "--key", KV_TEST_PRIMARY_KEY, (content / "setup.so").string()}));
        ASSERT_TRUE(
            kvtest::RunsToSuccess({"tar", "-C", content.string(), "-cf", (root / "pkg.tar").string(), "setup.so"}));
        f.server.attachmentSource = (root / "pkg.tar").string();
        f.server.product.product_id = 5;
        f.server.product.product_name = "Product";
        f.server.product.plugin_name = "setup.so";
        f.server.product.setup_name = "pkg.tar";
    }

    // Starts the agent and waits until it registered with the server.
    void StartAgent() {
        f.Start();
        ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
        ASSERT_TRUE(WaitUntil([&] { return !f.server.Registrations().empty(); }));
    }

    // Agent:installProduct of product id: the fixture setup library takes
    // mode as what to do and report as the file it writes; the fault text
    // goes into lastFault.
    int Install(unsigned int id, const std::string& mode, const std::filesystem::path& report) {
        auto client = f.Client("G1");
        Configuration install, product;
        install.name = mode;
        product.name = report.string();
        struct empty out;
        const int rc = client->installProduct(&id, &install, &product, &out);
        lastFault = RunningAgentFixture::FaultText(*client);
        return rc;
    }

    // The setup folder of a product in the agent's data directory.
    std::filesystem::path SetupOf(int id) const {
        return std::filesystem::path(WideToUtf8(f.env.data)) / "SETUP" / std::to_string(id);
    }

    RunningAgentFixture f;
    std::filesystem::path root;
    std::string lastFault;
};
