// Product installation against the real archive library and fixture setup
// libraries: packages are built with tar in a temporary directory.

#include "plugins/ProductInstallation.h"

#include "CTestTempDir.h"
#include "KvProgram.h"

#include "core/AgentMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs tar with the given arguments in directory; true when it succeeded.
bool Tar(const fs::path& directory, std::vector<std::string> args) {
    args.insert(args.begin(), {"tar", "-C", directory.string()});
    return kvtest::RunsToSuccess(args);
}

struct Failure {
    int32_t productId;
    std::wstring text;
};

class ProductInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = root / "data";
        install = root / "install";
        work = root / "work";
        for (const fs::path& d : {data, install, work}) fs::create_directories(d);
        fs::copy_file(KVPACK_LIBRARY_FILE, install / "libKvPack.so");
    }
    void TearDown() override { installation.reset(); }

    ProductInstallation& Installation() {
        if (!installation) {
            ProductInstallationSettings settings;
            settings.dataDirectory = Utf8ToWide(data.string());
            settings.installDirectory = Utf8ToWide(install.string());
            settings.verifySignature = [this](const std::wstring& path) {
                std::lock_guard<std::mutex> hold(guard);
                checked.push_back(WideToUtf8(path));
                return signatureResult;
            };
            settings.reportFailure = [this](int32_t id, const std::wstring& text) {
                std::lock_guard<std::mutex> hold(guard);
                failures.push_back({id, text});
            };
            installation = std::make_unique<ProductInstallation>(std::move(settings));
        }
        return *installation;
    }

    // A package "pkg.tar" in work holding the given files (name -> source),
    // optionally inside a nested "inner.tar".
    fs::path Package(const std::vector<std::pair<std::string, std::string>>& files, bool nested,
                     const std::string& name = "pkg.tar") {
        const fs::path content = work / (name + ".d");
        fs::create_directories(content / "docs");
        std::ofstream(content / "docs" / "readme.txt") << "read me";
        std::vector<std::string> names;
        for (const auto& [target, source] : files) {
            fs::copy_file(source, content / target, fs::copy_options::overwrite_existing);
            names.push_back(target);
        }
        if (nested) {
            std::vector<std::string> args = {"-cf", (content / "inner.tar").string()};
            args.insert(args.end(), names.begin(), names.end());
            EXPECT_TRUE(Tar(content, args));
            for (const std::string& n : names) fs::remove(content / n);
            names = {"inner.tar"};
        }
        std::vector<std::string> args = {"-cf", (work / name).string(), "docs"};
        args.insert(args.end(), names.begin(), names.end());
        EXPECT_TRUE(Tar(content, args));
        return work / name;
    }

    // Installs product id from package with the setup library name wanted;
    // the setup configuration's name picks the fixture's behaviour.
    void Install(int32_t id, const fs::path& package, const std::string& wanted, const std::string& mode,
                 const fs::path& report) {
        PluginConfiguration setup, product;
        setup.name = mode;
        product.name = report.string();
        Installation().Install(
            id,
            [&](const CPathString& directory) {
                fs::copy_file(package, fs::path(WideToUtf8(directory)) / package.filename());
                ProductRecord record;
                record.productId = id;
                record.name = "Product";
                record.moduleName = wanted;
                record.version = package.filename().string();
                return record;
            },
            setup, product);
    }

    fs::path SetupOf(int32_t id) const { return data / "SETUP" / std::to_string(id); }

    CTestTempDir m_tmp{"product-install"};
    fs::path root{m_tmp.Path()};
    fs::path data, install, work;
    std::unique_ptr<ProductInstallation> installation;
    std::mutex guard;
    int32_t signatureResult = 0;
    std::vector<std::string> checked;
    std::vector<Failure> failures;
};

TEST_F(ProductInstallationTest, RunsTheSetupLibraryFoundInANestedArchiveWithoutRegardToCase) {
    // Another product's setup folder stays as it is.
    fs::create_directories(SetupOf(99));
    std::ofstream(SetupOf(99) / "keep.txt") << "kept";
    const fs::path package = Package({{"Setup.SO", SetupFixture_FILE}}, true);
    const fs::path report = work / "report.txt";
    Install(5, package, "setup.so", "report", report);
    Installation().WaitForInstallation();

    const std::vector<std::string> lines = ReadLines(report);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("SetupFixture", lines[0]);
    EXPECT_EQ(SetupOf(5).string(), lines[1]);
    EXPECT_EQ("5", lines[2]);
    EXPECT_EQ("setup.so", lines[3]);
    EXPECT_EQ("pkg.tar", lines[4]);
    // The library was checked where it was extracted, under the wanted name.
    ASSERT_EQ(1u, checked.size());
    EXPECT_EQ((SetupOf(5) / "setup.so").string(), checked[0]);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(SetupOf(5)));
    EXPECT_TRUE(fs::exists(SetupOf(99) / "keep.txt"));
}

TEST_F(ProductInstallationTest, APackageWithoutTheSetupLibraryFailsWith1109) {
    const fs::path package = Package({{"other.so", SetupFixture_FILE}}, true);
    try {
        Install(6, package, "setup.so", "report", work / "report.txt");
        FAIL() << "installed without a setup library";
    } catch (const Exception& e) {
        EXPECT_EQ(AgentMessage(1109, {L"setup.so", L"pkg.tar"}), e.text());
    }
    EXPECT_TRUE(checked.empty());
    EXPECT_FALSE(fs::exists(work / "report.txt"));
}

TEST_F(ProductInstallationTest, FailuresOnTheThreadAreReportedAndTheFolderRemoved) {
    struct Case {
        const char* name;
        std::string mode;
        int32_t signature;
        std::wstring text;  // empty: the signature refusal of the extracted file
    };
    const std::vector<Case> cases = {
        {"setup library says false", "fail:disk full on /opt", 0, L"disk full on /opt"},
        {"signature refused", "report", 2, L""},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        signatureResult = c.signature;
        failures.clear();
        const fs::path package = Package({{"setup.so", SetupFixture_FILE}}, false, "p" + std::to_string(id) + ".tar");
        const fs::path report = work / ("report" + std::to_string(id));
        Install(id, package, "setup.so", c.mode, report);
        Installation().WaitForInstallation();
        ASSERT_EQ(1u, failures.size());
        EXPECT_EQ(id, failures[0].productId);
        const std::wstring expected =
            c.text.empty() ? AgentMessage(1083, {Utf8ToWide((SetupOf(id) / "setup.so").string())}) : c.text;
        EXPECT_EQ(expected, failures[0].text);
        EXPECT_FALSE(fs::exists(report));
        if (c.text.empty())
            EXPECT_TRUE(fs::exists(SetupOf(id)));  // never loaded, left for inspection
        else
            EXPECT_FALSE(fs::exists(SetupOf(id)));
    }
}

TEST_F(ProductInstallationTest, AnOldSetupLibraryIsReplacedByTheAgentsCopy) {
    fs::copy_file(SetupFixture_FILE, install / "setup.so");
    const fs::path package = Package({{"setup.so", SetupFixtureOld_FILE}}, false);
    const fs::path report = work / "report.txt";
    Install(7, package, "setup.so", "report", report);
    Installation().WaitForInstallation();
    const std::vector<std::string> lines = ReadLines(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("SetupFixture", lines[0]);
    ASSERT_EQ(1u, checked.size());
    EXPECT_EQ((install / "setup.so").string(), checked[0]);
}

TEST_F(ProductInstallationTest, ASecondInstallationWaitsForTheFirst) {
    const fs::path gate = work / "gate";
    const fs::path first = Package({{"setup.so", SetupFixture_FILE}}, false, "a.tar");
    const fs::path second = Package({{"setup.so", SetupFixture_FILE}}, false, "b.tar");
    Install(31, first, "setup.so", "gate:" + gate.string(), work / "report31");
    auto next = std::async(std::launch::async, [&] { Install(32, second, "setup.so", "report", work / "report32"); });
    // While the first runs, the second has not even prepared its folder.
    EXPECT_EQ(std::future_status::timeout, next.wait_for(std::chrono::milliseconds(200)));
    EXPECT_FALSE(fs::exists(SetupOf(32)));
    EXPECT_TRUE(fs::exists(SetupOf(31) / "setup.so"));
    std::ofstream(gate) << "open";
    next.get();
    Installation().WaitForInstallation();
    EXPECT_EQ("a.tar", ReadLines(work / "report31").at(4));
    EXPECT_EQ("b.tar", ReadLines(work / "report32").at(4));
    EXPECT_TRUE(failures.empty());
}

TEST(ProductInstallationVersion, ComparesWithNineAsNumbers) {
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"8.5.0.0", true}, {L"8.5", true},       {L"", true},         {L"-", true},          {L"9.0.0.0", false},
        {L"9", false},      {L"10.0.0.0", false}, {L"8..9.9.9", true}, {L"9.0.0.0.7", false}, {L"9..1", false},
    };
    for (const auto& [version, below] : cases)
        EXPECT_EQ(below, IsSetupVersionBelowNine(version)) << WideToUtf8(version);
}

}  // namespace
