// The server backup with the real zip program: what the archive holds, what
// it leaves out, and that a failed run leaves no archive.

#include "SchedulerTestSupport.h"

#include "scheduler/CServerBackupGenerator.h"

#include "corlibw/Process.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <sys/stat.h>

namespace schedtest {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The entry names of an archive, each without the part up to `base`.
std::set<std::string> Entries(const std::wstring& archive, const std::string& base) {
    uint32_t code = 0;
    std::wstring output, errors;
    EXPECT_TRUE(RunProcessWithPipes(L"", L"unzip -Z1 " + QuoteArgument(archive), L"", 30000, code, output, errors));
    std::set<std::string> names;
    std::string text = WideToUtf8(output);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        const size_t at = name.find(base);
        if (at != std::string::npos) name = name.substr(at + base.size());
        if (!name.empty() && name.back() != '/') names.insert(name);
        start = end + 1;
    }
    return names;
}

class ServerBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Write(root / "data" / "Nodes.xml");
        Write(root / "data" / "talvos.ini");
        Write(root / "data" / "SSHKeys" / "key1");
        Write(root / "data" / "talvos.pid");
        Write(root / "data" / "Administrator" / "KvConfig.ini");
        Write(root / "data" / "Administrator" / "Temp" / "upload.bin");
        Write(root / "data" / "alice" / "Temp" / "serverbackup.zip", "another console's archive");
        Write(root / "mirror" / "gux.conf");
        Write(root / "mirror" / "program.bin");
        Write(root / "mirror" / "logs" / "gux.log");
        sources.tempDirectory = Utf8ToWide((root / "data" / "Administrator" / "Temp").string());
        sources.dataDirectory = Utf8ToWide((root / "data").string());
        sources.mirrorDataDirectory = Utf8ToWide((root / "mirror").string());
        sources.accountDirectories = {Utf8ToWide((root / "data" / "Administrator").string())};
    }

    CTestTempDir root{"backup"};
    ServerBackupSources sources;
};

TEST_F(ServerBackupTest, TheArchiveHoldsTheDataTheMirrorsFilesAndTheAccountsButNoTempOrPidFiles) {
    CServerBackupGenerator generator(sources, L"zip");
    std::wstring archive;
    ASSERT_TRUE(generator.Generate(archive));
    EXPECT_EQ(Entries(archive, root.Path().substr(1) + "/"),
              (std::set<std::string>{"data/Nodes.xml", "data/talvos.ini", "data/SSHKeys/key1",
                                     "data/Administrator/KvConfig.ini", "mirror/gux.conf", "mirror/logs/gux.log"}));
    struct stat info {};
    ASSERT_EQ(::stat(WideToUtf8(archive).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(WideToUtf8(sources.tempDirectory).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The next backup starts from an empty archive.
    fs::remove(root / "data" / "talvos.ini");
    ASSERT_TRUE(generator.Generate(archive));
    EXPECT_EQ(Entries(archive, root.Path().substr(1) + "/").count("data/talvos.ini"), 0u);
}

TEST_F(ServerBackupTest, AZipThatFailsOrIsMissingFailsTheBackupAndLeavesNoArchive) {
    const fs::path failing = root / "bin" / "zip";
    Write(failing, "#!/bin/sh\n/usr/bin/zip \"$@\" >/dev/null\nexit 2\n");
    fs::permissions(failing, fs::perms::owner_all);
    for (const std::wstring& program : {Utf8ToWide(failing.string()), Utf8ToWide((root / "none").string())}) {
        SCOPED_TRACE(WideToUtf8(program));
        CServerBackupGenerator generator(sources, program);
        std::wstring archive;
        EXPECT_THROW(generator.Generate(archive), Exception);
        EXPECT_FALSE(fs::exists(WideToUtf8(archive)));
    }
}

}  // namespace
}  // namespace schedtest
