/*
 * Tests how the repository keeps its package records in Software.ini: saving them, reading them
 * back, refusing damaged text and surviving a save cut short. A test either adds packages with
 * AddSoftware and writes them with SaveIni, or puts hand-made bytes on disk and reads them with
 * LoadIni. Where the records must come from the file and not from memory, Reopen replaces the
 * repository object first. LoadIni, AddSoftware and CheckSoftwareFile report refusals as
 * exceptions, which are compared by message id, while SaveIni returns false. The last two tests
 * turn to the lock and to the lookup of a package's files.
 */
#include "RepositoryTestSupport.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/FileUtils.h"
#include "service/CReadWriteLockGuard.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace repotest;

namespace {

// Builds a record that passes the checks of AddSoftware as long as its name and id are free. The
// order of the file list matters: the console list numbers the files from 0, so plug.so becomes
// File2 there.
CSoftwarePackageInfo Package(uint32_t id, const std::wstring& name) {
    CSoftwarePackageInfo entry;
    entry.SetId(id);
    entry.SetName(name);
    entry.SetInstaller(L"setup.zip");
    entry.SetTemplateFile(L"template.xml");
    entry.SetPlugin(L"plug.so");
    entry.SetVersion(L"1.0");
    entry.GetFiles() = {L"setup.zip", L"template.xml", L"plug.so"};
    return entry;
}

// An index in the stored form: UTF-16LE with its mark, CR LF line ends.
std::string IndexBytes(const std::wstring& text) { return EncodeText(text, TextEncoding::Utf16LE); }

// A complete section that the edge cases put first. When a later section is damaged, id 1201 must
// still be loaded, which shows that reading got past this one.
const wchar_t* const kSection0 =
    L"[Software0]\r\nName=Scanner\r\nID=1201\r\nMaxCount=100000\r\nWithInstaller=True\r\nTemplateFile=t.xml\r\n"
    L"Static=False\r\nFile0=setup.zip\r\n";
// The truncated case keeps the first 40 characters of this text. The header, Name and ID lines
// take 13 + 13 + 9 = 35 of them with their line ends, so the cut falls inside a key and leaves
// "MaxCo".
const wchar_t* const kSection1 =
    L"[Software1]\r\nName=Mailer\r\nID=1300\r\nMaxCount=5\r\nWithInstaller=False\r\nTemplateFile=\r\n"
    L"Static=True\r\n";

}  // namespace

// GoogleTest builds a new fixture object for each test, so a test starts with an empty Software
// folder of its own and no index left by another test.
class SoftwareIndex : public RepositoryTest {};

// The comparison is byte for byte, so the mark, the line ends, the key order and the order of the
// sections are all part of the format that must not change.
TEST_F(SoftwareIndex, TwoEntriesSaveAsTheGoldenFile) {
    CSoftwarePackageInfo scanner = Package(1201, L"Scanner");
    scanner.SetGuiPlugin(L"");
    scanner.SetReportLib(L"report.so");
    scanner.SetOsVersion(L"ALLUNIX,WINXPPROF");
    scanner.SetIcon(L"scanner.ico");
    scanner.GetFiles().push_back(L"report.so");
    scanner.GetFiles().push_back(L"scanner.ico");
    CSoftwarePackageInfo files;
    files.SetName(L"Tools for the lab");
    files.SetWithInstaller(false);
    // The largest 32-bit value. It must come back unchanged after the restart below, so the count
    // has to be read as unsigned.
    files.SetMaxCount(4294967295u);
    files.GetFiles() = {L"a.txt"};
    uint32_t id = 0;
    ASSERT_TRUE(m_repository->AddSoftware(files, id));
    // The record came without an id and without an installer, so AddSoftware chose the id and
    // returned it through the second argument. The scanner below brings its own id, 1201.
    EXPECT_EQ(id, 65535u);
    ASSERT_TRUE(m_repository->AddSoftware(scanner, id));
    ASSERT_TRUE(m_repository->SaveIni());
    EXPECT_EQ(ReadFile(Index()), ReadFile(fs::path(KV_TEST_SOURCE_DIR) / "golden" / "Software.ini"));

    // Read back by a restarted repository: the same records.
    Reopen();
    ASSERT_TRUE(m_repository->LoadIni());
    const CSoftwarePackageInfo back = m_repository->GetSoftware(1201);
    EXPECT_EQ(back.GetOsVersionText(), L"ALLUNIX,WINXPPROF");
    // The three files set by Package plus report.so and scanner.ico.
    EXPECT_EQ(back.GetFiles().size(), 5u);
    EXPECT_EQ(back.GetReportLib(), L"report.so");
    EXPECT_EQ(m_repository->GetSoftware(65535).GetMaxCount(), 4294967295u);
    EXPECT_TRUE(m_repository->IsTempSoftware(65535));
}

// Sections are read by number from 0 until one is absent: with 0, 1 and 3 the last is not reached,
// and without section 0 nothing is read, both without an error. A repeated ID is passed over
// quietly and the first entry stays. Bad values and incomplete sections end the load with an
// exception, but the entries read before them remain in memory.
TEST_F(SoftwareIndex, IndexEdgeCases) {
    const struct {
        const char* what;
        std::wstring text;
        std::vector<uint32_t> ids;  // what is loaded
        long failure;               // message id LoadIni throws, 0 for none
    } cases[] = {
        {"no first section", L"[Software1]\r\nID=5\r\n", {}, 0},
        {"sections 0, 1 and 3",
         std::wstring(kSection0) + kSection1 +
             L"[Software3]\r\nName=X\r\nID=9\r\nMaxCount=1\r\nWithInstaller=True\r\n"
             L"TemplateFile=\r\nStatic=False\r\n",
         {1201, 1300},
         0},
        {"Name \"Default\"", std::wstring(kSection0) + L"[Software1]\r\nName=Default\r\nID=5\r\n", {1201}, 6000},
        {"duplicate ID",
         std::wstring(kSection0) + L"[Software1]\r\nName=Other\r\nID=1201\r\nMaxCount=1\r\nWithInstaller=True\r\n"
                                   L"TemplateFile=\r\nStatic=False\r\n",
         {1201},
         0},
        {"ID beyond 32 bits", L"[Software0]\r\nName=A\r\nID=4294967296\r\n", {}, 6000},
        {"ID not decimal", L"[Software0]\r\nName=A\r\nID=0x10\r\n", {}, 6000},
        {"file name with a folder",
         std::wstring(kSection0) + L"[Software1]\r\nName=B\r\nID=7\r\nMaxCount=1\r\nWithInstaller=True\r\n"
                                   L"TemplateFile=\r\nStatic=False\r\nInstaller=../../etc/passwd\r\n",
         {1201},
         6000},
        {"a damaged section 2",
         std::wstring(kSection0) + kSection1 + L"[Software2]\r\nID=8\r\nName=C\r\n",
         {1201, 1300},
         6000},
        {"truncated in section 1", std::wstring(kSection0) + std::wstring(kSection1).substr(0, 40), {1201}, 6000},
    };
    for (const auto& c : cases) {
        WriteFile(Index(), IndexBytes(c.text));
        // A new object for each case, so that records loaded by the case before cannot show up in
        // this one.
        Reopen();
        long failure = 0;
        try {
            m_repository->LoadIni();
        } catch (const Exception& e) {
            failure = MessageIdOf(e);
        }
        EXPECT_EQ(failure, c.failure) << c.what;
        std::vector<uint32_t> ids;
        for (const auto& [id, entry] : m_repository->GetAllSoftwareRecords()) ids.push_back(id);
        // The comparison includes the order, so the records have to come out as the case lists
        // them.
        EXPECT_EQ(ids, c.ids) << c.what;
        if (c.failure) {
            // No later change reaches the damaged index.
            const std::string before = ReadFile(Index());
            // After a failed load the memory holds just the sections before the damage. With a
            // damaged section 2 that is 1201 and 1300, and writing them out would remove the third
            // entry from the disk for good.
            EXPECT_FALSE(m_repository->SaveIni()) << c.what;
            EXPECT_EQ(ReadFile(Index()), before) << c.what;
        }
    }
}

// Flags count as set for the word "true" in any of the spellings tried here (true, TRUE, True
// elsewhere). Other words give false without an error: Static=yes and WithInstaller=1 both read as
// not set.
TEST_F(SoftwareIndex, ValuesAsTheyAreRead) {
    WriteFile(
        Index(),
        IndexBytes(
            L"[Software0]\r\nName=Agent\r\nID=3\r\nMaxCount=1\r\nWithInstaller=true\r\nTemplateFile=\r\nStatic=yes\r\n"
            L"GuiPlugin=\r\n"
            L"[Software1]\r\nName=B\r\nID=4\r\nMaxCount=1\r\nWithInstaller=1\r\nTemplateFile=\r\nStatic=TRUE\r\n"
            L"[Software2]\r\nName=C\r\nID=5\r\nMaxCount=1\r\nWithInstaller=TRUE\r\nTemplateFile=\r\nStatic=False\r\n"));
    ASSERT_TRUE(m_repository->LoadIni());
    EXPECT_TRUE(m_repository->GetSoftware(3).GetWithInstaller());
    EXPECT_FALSE(m_repository->GetSoftware(3).GetStatic());
    // The agent's own entry with an empty GuiPlugin names its setup plug-in.
    EXPECT_EQ(m_repository->GetSoftware(3).GetGuiPlugin(), L"AgentSetupPlug.dll");
    EXPECT_FALSE(m_repository->GetSoftware(4).GetWithInstaller());
    EXPECT_TRUE(m_repository->GetSoftware(4).GetStatic());
    EXPECT_TRUE(m_repository->GetSoftware(5).GetWithInstaller());
    EXPECT_EQ(m_repository->GetSoftware(5).GetGuiPlugin(), L"");
    // An unknown id is no error for these lookups: the name falls back to the id in decimal, and
    // the system check passes for 0 but not for 0x80000001.
    EXPECT_EQ(m_repository->GetSoftwareName(70000), L"70000");
    EXPECT_TRUE(m_repository->IsOsSupported(70000, 0));
    EXPECT_FALSE(m_repository->IsOsSupported(70000, 0x80000001));
    // Id 4 is left out although it was loaded. It is the entry that has no installer and is
    // static.
    EXPECT_EQ(m_repository->GetSoftwareIds(), (std::vector<uint32_t>{3, 5}));
}

// The reader decodes the index itself: what it reads must be what the text
// library reads from the same bytes (pairs joined, a lone surrogate
// replaced), and a repeated key keeps its first value.
TEST_F(SoftwareIndex, NamesReadAsTheTextLibraryDecodesThem) {
    // Writes each unit low byte first, so 0xD83D becomes the bytes 3D D8. The bytes are put
    // together by hand so that no encoder can replace a lone surrogate before the reader sees it.
    auto units = [](std::initializer_list<uint16_t> list) {
        std::string bytes;
        for (uint16_t u : list) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        return bytes;
    };
    const struct {
        const char* what;
        std::string name;  // UTF-16LE units of the Name value
    } cases[] = {
        {"a pair", units({'A', 0xD83D, 0xDE00, 'B'})},     {"a lone high surrogate", units({'A', 0xD83D, 'B'})},
        {"a lone low surrogate", units({0xDE00, 'B'})},    {"a high surrogate at the end", units({'A', 0xD83D})},
        {"letters beyond ASCII", units({0x00E4, 0x4E2D})},
    };
    for (const auto& c : cases) {
        const std::string before = IndexBytes(L"[Software0]\r\nName=");
        const std::string after = IndexBytes(
            L"\r\nName=Second\r\nID=9\r\nMaxCount=1\r\nWithInstaller=True\r\nTemplateFile=\r\nStatic=False\r\n");
        // IndexBytes puts a mark in front of each text it encodes. The one of the first part stays
        // at the start of the file, and the two bytes of the second are cut off, or they would
        // become part of the name.
        const std::string bytes = before + c.name + after.substr(2);
        WriteFile(Index(), bytes);
        Reopen();
        ASSERT_TRUE(m_repository->LoadIni()) << c.what;
        // The name units carry no mark, so one is added here for DecodeText to recognise the
        // encoding.
        const std::wstring expected = DecodeText(std::string("\xFF\xFE") + c.name);
        EXPECT_EQ(m_repository->GetSoftwareName(9), expected) << c.what;
    }
}

TEST_F(SoftwareIndex, AUtf8IndexIsConverted) {
    WriteFile(Index(),
              "[Software0]\nName=Sc\xC3\xA4nner\nID=9\nMaxCount=1\nWithInstaller=True\nTemplateFile=\nStatic=False\n");
    ASSERT_TRUE(m_repository->LoadIni());
    EXPECT_EQ(m_repository->GetSoftwareName(9), L"Sc\u00e4nner");
    // LoadIni itself has rewritten the file: no SaveIni is called, yet the index now starts with
    // the UTF-16LE mark.
    EXPECT_EQ(ReadFile(Index()).substr(0, 2), "\xFF\xFE");
}

// Names of installer packages are compared without regard to case, so "Agent" collides with
// "AGENT". File sets are exempt, since two of them named "f" are both accepted below.
TEST_F(SoftwareIndex, AddingChecksNamesAndIds) {
    uint32_t id = 0;
    CSoftwarePackageInfo agent = Package(3, L"AGENT");
    ASSERT_TRUE(m_repository->AddSoftware(agent, id));
    EXPECT_TRUE(fs::is_directory(Software() / "3"));
    const struct {
        const char* what;
        CSoftwarePackageInfo entry;
        long failure;
        int32_t code;
    } cases[] = {
        {"name in use, other case", Package(4, L"Agent"), 13, 30024},
        {"id in use", Package(3, L"Other"), 14, 30022},
        {"name \"Default\"", Package(5, L"Default"), 33, -1},
    };
    for (const auto& c : cases) {
        CSoftwarePackageInfo entry = c.entry;
        try {
            m_repository->AddSoftware(entry, id);
            ADD_FAILURE() << c.what;
        } catch (const Exception& e) {
            EXPECT_EQ(MessageIdOf(e), c.failure) << c.what;
            EXPECT_EQ(e.code(), c.code) << c.what;
        }
    }
    // The refused records must leave no trace, so the agent is still the one entry.
    EXPECT_EQ(m_repository->GetAllSoftwareRecords().size(), 1u);

    // Plain file sets take the smallest free id from 65535.
    for (uint32_t expected : {65535u, 65536u}) {
        CSoftwarePackageInfo files;
        files.SetName(L"f");
        files.SetWithInstaller(false);
        ASSERT_TRUE(m_repository->AddSoftware(files, id));
        EXPECT_EQ(id, expected);
    }
    ASSERT_TRUE(m_repository->RemoveSoftware(65535));
    EXPECT_FALSE(fs::exists(Software() / "65535"));
    CSoftwarePackageInfo files;
    files.SetName(L"g");
    files.SetWithInstaller(false);
    m_repository->AddSoftware(files, id);
    // Removing 65535 made it the smallest free id again, although 65536 is in use. The next record
    // therefore has to skip both and gets 65537.
    EXPECT_EQ(id, 65535u);
    m_repository->AddSoftware(files, id);
    EXPECT_EQ(id, 65537u);
    EXPECT_FALSE(m_repository->RemoveSoftware(99));
}

TEST_F(SoftwareIndex, TheConsoleListHoldsInstallablePackagesOnly) {
    uint32_t id = 0;
    CSoftwarePackageInfo files;
    files.SetName(L"f");
    files.SetWithInstaller(false);
    m_repository->AddSoftware(files, id);
    CConfigTree tree;
    m_repository->ListSoftware(tree);
    // A file set is in the repository but yields no node at all, so the same tree can be filled
    // again below.
    EXPECT_TRUE(tree.HasNoChildren());

    CSoftwarePackageInfo scanner = Package(1201, L"Scanner");
    scanner.SetIcon(L"s.ico");
    m_repository->AddSoftware(scanner, id);
    m_repository->ListSoftware(tree);
    const CConfigTree* entry = tree.GetChild(L"Software");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetChild(L"ID")->GetString(), L"1201");
    EXPECT_EQ(entry->GetChild(L"PluginFile")->GetString(), L"plug.so");
    EXPECT_EQ(entry->GetChild(L"Icons")->GetString(), L"s.ico");
    EXPECT_EQ(entry->GetChild(L"WithInstaller")->GetString(), L"1");
    EXPECT_EQ(entry->GetChild(L"Files")->GetChild(L"File2")->GetString(), L"plug.so");
    // The template name is set in the record but is not passed on to the console.
    EXPECT_EQ(entry->GetChild(L"TemplateFile"), nullptr);
}

TEST_F(SoftwareIndex, AFailedSaveKeepsThePreviousIndex) {
    uint32_t id = 0;
    CSoftwarePackageInfo scanner = Package(1201, L"Scanner");
    m_repository->AddSoftware(scanner, id);
    const std::string before = ReadFile(Index());
    // A value that no index line can carry fails the save as a whole.
    scanner.SetVersion(L"1.0\n[Software9]");
    m_repository->ChangeSoftwarePackage(scanner);
    EXPECT_FALSE(m_repository->SaveIni());
    EXPECT_EQ(ReadFile(Index()), before);
}

TEST_F(SoftwareIndex, AKilledSaveLeavesAReadableIndex) {
    uint32_t id = 0;
    for (uint32_t n = 0; n < 300; ++n) {
        // The number keeps the names apart, because an installer package with a name in use is
        // refused.
        CSoftwarePackageInfo entry = Package(1000 + n, L"Package " + std::to_wstring(n));
        m_repository->AddSoftware(entry, id);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child does nothing but save and never returns to the test framework. SIGKILL cannot
        // be caught, so the save under way gets no chance to finish or tidy up.
        for (;;) m_repository->SaveIni();
    }
    usleep(300000);
    kill(child, SIGKILL);
    // Wait for the child's end before reading, so that no writer is left when the index is loaded.
    waitpid(child, nullptr, 0);
    Reopen();
    ASSERT_TRUE(m_repository->LoadIni());
    EXPECT_EQ(m_repository->GetAllSoftwareRecords().size(), 300u);
}

TEST_F(SoftwareIndex, BusyWhileAnotherThreadHoldsTheLock) {
    EXPECT_FALSE(m_repository->IsBusy());
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CReadWriteLockGuard guard(m_repository->GetLock(), KV_LOCK_EXCLUSIVE, KV_INFINITE);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // This has to be a check that lets the test go on. Leaving the test here would destroy a
    // thread that was not joined, which ends the whole process.
    EXPECT_TRUE(m_repository->IsBusy());
    release = true;
    holder.join();
}

TEST_F(SoftwareIndex, CheckSoftwareFileKinds) {
    uint32_t id = 0;
    CSoftwarePackageInfo scanner = Package(1201, L"Scanner");
    scanner.SetIcon(L"s.ico");
    m_repository->AddSoftware(scanner, id);
    WriteFile(Software() / "1201" / "s.ico", "icon");
    CSoftwarePackageInfo bare = Package(1300, L"Bare");
    m_repository->AddSoftware(bare, id);
    const std::wstring iconDigest = L"4c5d6a0fd3e2fc6d0c1b6e1be0f4a0f4";  // not the icon's
    std::wstring path;
    // A digest that differs gives false, not an exception, and the path is filled in all the same.
    // The next check relies on that path to compute the right digest.
    EXPECT_FALSE(m_repository->CheckSoftwareFile(1201, 1, iconDigest, path));
    EXPECT_EQ(path, Utf8ToWide((Software() / "1201" / "s.ico").string()));
    EXPECT_TRUE(m_repository->CheckSoftwareFile(1201, 1, GuiPluginFileDigest(path), path));
    const struct {
        uint32_t id;
        int32_t kind;
        long failure;
    } failures[] = {{99, 1, 7564}, {1300, 1, 7565}, {99, 0, 7463}, {1201, 0, 7463}, {1201, 2, 7463}, {99, 5, 7564}};
    for (const auto& f : failures) {
        try {
            m_repository->CheckSoftwareFile(f.id, f.kind, L"", path);
            ADD_FAILURE() << f.id << " " << f.kind;
        } catch (const Exception& e) {
            EXPECT_EQ(MessageIdOf(e), f.failure) << f.id << " " << f.kind;
        }
    }
    EXPECT_FALSE(m_repository->CheckSoftwareFile(1201, 5, L"", path));
}
