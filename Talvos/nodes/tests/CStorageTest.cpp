/*
 * Checks how the node file is protected: a digest trailer at its end, a ring of six numbered
 * backup places, and the repair when a file is damaged. The first half calls the static steps on
 * small files made by hand; the second half loads and saves a whole tree. A load first checks the
 * digest, falls back to the newest valid backup and, failing that, starts with the root alone. It
 * reports a repair by an exception after the tree is ready, so the tests look at the tree even
 * when loading threw.
 */
#include "nodes/CStorage.h"

#include "nodes/ExpatXMLStorage.h"

#include "NodeTreeFixture.h"

#include "service/Md5Digest.h"
#include "service/ServerGlobals.h"

#include <gtest/gtest.h>

#include <regex>

#include <chrono>

namespace {

using nodetest::ReadFile;
using nodetest::TempDir;
using nodetest::WriteFile;
using nodetest::fs::exists;

// Hashes the bytes as given, without the line handling of ComputeDigest, so the expected values
// spell out exactly which bytes count.
std::wstring Digest22(const std::string& bytes) {
    std::wstring out;
    HashNarrowString(bytes, out);
    return out;
}

class CStorageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }

    std::string Backup(int n) const { return "Nodes.xml.sic" + std::to_string(n); }
    std::wstring BackupPath(int n) const { return dir.wfile(Backup(n)); }

    // A file with a valid trailer whose first line names it.
    void WriteValid(const std::string& name, const std::string& tag) {
        WriteFile(dir / name, "<?xml version=\"1.0\"?>\n<GroupNode ID=\"0\" NodeName=\"" + tag + "\">\n</GroupNode>\n");
        CStorage::AppendDigest(dir.wfile(name));
    }
    void WriteDamaged(const std::string& name) {
        WriteValid(name, "damaged");
        std::string bytes = ReadFile(dir / name);
        // The first line takes 22 bytes with its line feed, so offset 30 is the "d" of
        // "GroupNode". The trailer was made before this change and no longer matches, while the
        // NodeName text stays readable for TagOf.
        bytes[30] = 'X';
        WriteFile(dir / name, bytes);
    }
    std::string TagOf(const std::string& name) const {
        const std::string bytes = ReadFile(dir / name);
        const size_t at = bytes.find("NodeName=\"");
        // 10 is the length of the text searched for, up to and including the opening quote. The
        // result is what stands before the next quote, or empty when there is no such attribute.
        return at == std::string::npos ? "" : bytes.substr(at + 10, bytes.find('"', at + 10) - at - 10);
    }
    // The copies of a file moved aside as damaged: "<name>.damaged-" with
    // the date and time, "yyyymmdd-hhmmss" (and "-<n>" within one second).
    std::vector<nodetest::fs::path> DamagedCopies(const std::string& name) const {
        // The dots of the name are escaped to stand for themselves. The whole file name must
        // match, so damaged copies of "Nodes.xml.sic0" are not counted for "Nodes.xml".
        const std::regex dated(std::regex_replace(name, std::regex(R"([.])"), R"(\.)") +
                               R"(\.damaged-\d{8}-\d{6}(-\d+)?)");
        std::vector<nodetest::fs::path> found;
        for (const auto& entry : nodetest::fs::directory_iterator(dir.path()))
            if (std::regex_match(entry.path().filename().string(), dated)) found.push_back(entry.path());
        return found;
    }
    std::vector<int> ExistingBackups() const {
        std::vector<int> out;
        // Numbers 0 to 5 are the six places of the ring. Usually at least one is free, and that
        // gap marks where the next backup goes.
        for (int n = 0; n < 6; ++n) {
            if (exists(dir / Backup(n))) out.push_back(n);
        }
        return out;
    }

    TempDir dir;
    // Initialised from `dir`, which therefore has to be declared first.
    std::wstring path = dir.wfile("Nodes.xml");
};

TEST_F(CStorageTest, TheDigestTextOfPasswordsAndLines) {
    std::wstring text;
    // Compared with literal texts, so a change in the text form of the digest is noticed; digests
    // already stored would no longer match. An empty password has a digest as well.
    HashPassword(L"admin", text);
    EXPECT_EQ(text, L"4O83EIGqCcxq3uPm7E4P2U");
    HashPassword(L"", text);
    EXPECT_EQ(text, L"p/qAqMw.gUHdU.aMvDV0TU");

    // The lines without their line feeds (and one carriage return each);
    // earlier trailer lines are left out.
    EXPECT_EQ(CStorage::ComputeDigest("ab\ncd\n"), Digest22("abcd"));
    // Neither the kind of line end nor a missing last line feed changes the digest.
    EXPECT_EQ(CStorage::ComputeDigest("ab\r\ncd"), Digest22("abcd"));
    EXPECT_EQ(CStorage::ComputeDigest("ab\r\r\ncd\n"), Digest22("ab\rcd"));
    EXPECT_EQ(CStorage::ComputeDigest("ab\n<Hash Value=\"x\">\ncd\n"), Digest22("abcd"));
    // Only a line that begins with the tag is a trailer; with a blank in front it is content and
    // counts.
    EXPECT_EQ(CStorage::ComputeDigest("ab\n <Hash Value=\"x\">\n"), Digest22("ab <Hash Value=\"x\">"));
    EXPECT_EQ(CStorage::ComputeDigest(""), Digest22(""));
}

TEST_F(CStorageTest, TheTrailerIsTwoLinesWithThe22CharacterDigest) {
    WriteFile(dir / "Nodes.xml", "line one\nline two\n");
    CStorage::AppendDigest(path);
    EXPECT_EQ(ReadFile(dir / "Nodes.xml"),
              "line one\nline two\n<Hash Value=\"" + WideToUtf8(Digest22("line oneline two")) + "\">\n</Hash>\n");
    EXPECT_TRUE(CStorage::CheckDigest(path, false));
}

TEST_F(CStorageTest, CheckDigest) {
    const std::string body = "<?xml version=\"1.0\"?>\n<GroupNode ID=\"0\">\n</GroupNode>\n";
    // The digest is taken over the body alone, so rows that keep the body's lines stay valid
    // whatever their line ends.
    const std::string good = "<Hash Value=\"" + WideToUtf8(CStorage::ComputeDigest(body)) + "\">";
    // With 120 further bytes the trailer lies outside the last 100 bytes, where it is looked for,
    // so an otherwise correct trailer doesn't count.
    const std::string filler(120, 'f');
    struct Row {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Row rows[] = {
        {"intact", body + good + "\n</Hash>\n", true},
        {"blanks after the trailer line", body + good + "  \t\n</Hash>\n", true},
        {"carriage returns of a Windows file",
         "<?xml version=\"1.0\"?>\r\n<GroupNode ID=\"0\">\r\n</GroupNode>\r\n" + good + "\r\n</Hash>\r\n", true},
        {"no closing line", body + good, true},
        {"one byte changed above the trailer",
         "<?xml version=\"1.0\"?>\n<GroupNode ID=\"1\">\n</GroupNode>\n" + good + "\n</Hash>\n", false},
        {"a blank added", "<?xml version=\"1.0\"?>\n<GroupNode  ID=\"0\">\n</GroupNode>\n" + good + "\n</Hash>\n",
         false},
        {"no trailer", body, false},
        {"wrong digest", body + "<Hash Value=\"AAAAAAAAAAAAAAAAAAAAAA\">\n</Hash>\n", false},
        {"trailer more than 100 bytes before the end", body + good + "\n</Hash>\n" + filler + "\n", false},
        {"trailer without quotes closed", body + "<Hash Value=\"" + WideToUtf8(CStorage::ComputeDigest(body)) + "\n",
         false},
        {"empty file", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(dir / "Nodes.xml", row.bytes);
        EXPECT_EQ(CStorage::CheckDigest(path, false), row.valid);
        // With false as second argument the check only reads, whatever its result.
        EXPECT_EQ(ReadFile(dir / "Nodes.xml"), row.bytes);
    }
    // A missing file is an invalid one, not an exception.
    EXPECT_FALSE(CStorage::CheckDigest(dir.wfile("missing.xml"), false));
}

TEST_F(CStorageTest, TruncationCutsAtTheTrailerWhateverTheCheckGave) {
    const std::string body = "a\nb\n";
    WriteFile(dir / "Nodes.xml", body + "<Hash Value=\"wrong\">\n</Hash>\n");
    // The result tells about the digest only: it is false here, and the trailer is cut all the
    // same.
    EXPECT_FALSE(CStorage::CheckDigest(path, true));
    EXPECT_EQ(ReadFile(dir / "Nodes.xml"), body);
    CStorage::AppendDigest(path);
    // A valid file loses its trailer too, so after a truncating check it has to be given a new one
    // to pass again.
    EXPECT_TRUE(CStorage::CheckDigest(path, true));
    EXPECT_EQ(ReadFile(dir / "Nodes.xml"), body);
    EXPECT_FALSE(CStorage::CheckDigest(path, true));  // no trailer: nothing to cut
    EXPECT_EQ(ReadFile(dir / "Nodes.xml"), body);
}

TEST_F(CStorageTest, BackupsFillTheGapAndMoveItOn) {
    struct Row {
        const char* what;
        std::vector<int> before;
        bool force;
        std::vector<int> after;
        int written;  // -1: none
    };
    // A backup goes into the gap, and the number after it is removed to become the next gap. With
    // 3 free, the new file becomes 3 and 4 is deleted, leaving 0, 1, 2, 3 and 5. After 5 the count
    // wraps, so filling 5 deletes 0.
    const Row rows[] = {
        {"first backup", {}, true, {0}, 0},
        {"first backup without force", {}, false, {0}, 0},
        {"0 to 4 present", {0, 1, 2, 3, 4}, true, {1, 2, 3, 4, 5}, 5},
        {"gap at 0: wraps", {1, 2, 3, 4, 5}, true, {0, 2, 3, 4, 5}, 0},
        {"gap at 3", {0, 1, 2, 4, 5}, true, {0, 1, 2, 3, 5}, 3},
        {"without force only while there is no backup 0", {0, 1}, false, {0, 1}, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row starts with an empty ring, since the rows share one directory.
        for (int n = 0; n < 6; ++n) nodetest::fs::remove(dir / Backup(n));
        for (int n : row.before) WriteValid(Backup(n), "old" + std::to_string(n));
        WriteValid("Nodes.xml", "new");
        // True even in the row where no backup is written: leaving it out is no failure.
        EXPECT_TRUE(CStorage::MakeBackup(path, row.force));
        EXPECT_EQ(ExistingBackups(), row.after);
        if (row.written >= 0) {
            EXPECT_EQ(TagOf(Backup(row.written)), "new");
        }
    }
}

TEST_F(CStorageTest, AFullRingReplacesItsOldestBackupAndGetsItsGapBack) {
    const auto now = nodetest::fs::file_time_type::clock::now();
    // Modification times: 2 is the oldest, 1 the newest.
    const int ageOrder[] = {3, 0, 5, 4, 1, 2};  // minutes of age per number
    for (int n = 0; n < 6; ++n) {
        WriteValid(Backup(n), "old" + std::to_string(n));
        // Set after writing, which would otherwise make every file equally new.
        nodetest::fs::last_write_time(dir / Backup(n), now - std::chrono::minutes(ageOrder[n]));
    }
    WriteValid("Nodes.xml", "new");
    EXPECT_TRUE(CStorage::MakeBackup(path, true));
    EXPECT_EQ(TagOf(Backup(2)), "new");
    EXPECT_EQ(TagOf(Backup(1)), "old1");
    // Number 2, five minutes old, is overwritten; then 3 is deleted as the number after it, so the
    // ring has a gap again.
    EXPECT_EQ(ExistingBackups(), (std::vector<int>{0, 1, 2, 4, 5}));
}

TEST_F(CStorageTest, RestoreTakesTheNewestValidBackupGoingDownFromTheGap) {
    struct Row {
        const char* what;
        std::vector<int> valid;
        std::vector<int> damaged;
        std::string restored;  // tag, "" for none
    };
    // The search starts below the gap, because the latest backup was written just before it. In
    // the wrapping row 1 and 2 are missing and 0 and 5 damaged, so the way down passes 0, goes on
    // at 5 and ends at 4.
    const Row rows[] = {
        {"newest just below the gap", {0, 1, 3, 4, 5}, {}, "old1"},
        {"newest damaged: the next older", {0, 3, 4, 5}, {1}, "old0"},
        {"gap at 0 wraps to 5", {1, 2, 3, 4, 5}, {}, "old5"},
        {"wrapping past 0", {3, 4}, {0, 5}, "old4"},
        {"all damaged", {}, {0, 1, 2, 4, 5}, ""},
        {"no backups", {}, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (int n = 0; n < 6; ++n) nodetest::fs::remove(dir / Backup(n));
        for (int n : row.valid) WriteValid(Backup(n), "old" + std::to_string(n));
        for (int n : row.damaged) WriteDamaged(Backup(n));
        WriteDamaged("Nodes.xml");
        EXPECT_EQ(CStorage::RestoreFromBackup(path), !row.restored.empty());
        // Without a valid backup the file must stay as it was, which its own tag shows.
        EXPECT_EQ(TagOf("Nodes.xml"), row.restored.empty() ? "damaged" : row.restored);
    }
}

TEST_F(CStorageTest, RestoreWithAllSixBackupsEnds) {
    // No gap: every backup is tried once, newest (by time) first.
    const auto now = nodetest::fs::file_time_type::clock::now();
    for (int n = 0; n < 6; ++n) {
        WriteDamaged(Backup(n));
        // The age in minutes equals the number, so 0 is the newest. Without a gap the times are
        // the only order there is.
        nodetest::fs::last_write_time(dir / Backup(n), now - std::chrono::minutes(n));
    }
    WriteDamaged("Nodes.xml");
    EXPECT_FALSE(CStorage::RestoreFromBackup(path));

    WriteValid(Backup(4), "old4");
    WriteValid(Backup(2), "old2");
    // Writing the two valid files made them new, so their ages are set again. Both would do, and 2
    // wins as the younger one.
    nodetest::fs::last_write_time(dir / Backup(4), now - std::chrono::minutes(4));
    nodetest::fs::last_write_time(dir / Backup(2), now - std::chrono::minutes(2));
    EXPECT_TRUE(CStorage::RestoreFromBackup(path));
    EXPECT_EQ(TagOf("Nodes.xml"), "old2");
}

// ---- Loading and saving through a container ----

class CStorageTreeTest : public CStorageTest {
protected:
    // The storage owns the reader and writer, which works on the caller's container; the container
    // has to live longer than the storage.
    CStorage MakeStorage(CNodeContainer& container) { return CStorage(std::make_unique<ExpatXMLStorage>(container)); }

    // Saves the basic tree once (file, trailer, backup 0).
    void SaveBasicTree() {
        CNodeContainer container(0);
        nodetest::BuildBasicTree(container);
        // Save writes nothing for a tree that isn't marked as modified.
        container.SetModified(true);
        MakeStorage(container).Save(path);
    }

    // Gives the message id of the exception, or 0 when loading threw none.
    static long LoadFails(CStorage& storage, const std::wstring& path) {
        try {
            storage.Load(path);
        } catch (const CKvLocalizedException& e) {
            return nodetest::MessageIdOf(e);
        }
        return 0;
    }
};

TEST_F(CStorageTreeTest, SaveWritesFileTrailerAndBackupOnlyWhenModified) {
    CNodeContainer container(0);
    nodetest::BuildBasicTree(container);
    CStorage storage = MakeStorage(container);
    // Takes back the mark that building the tree may have set. Saving an unchanged tree succeeds
    // without creating a file.
    container.SetModified(false);
    EXPECT_TRUE(storage.Save(path));
    EXPECT_FALSE(exists(dir / "Nodes.xml"));

    container.SetModified(true);
    EXPECT_TRUE(storage.Save(path));
    EXPECT_FALSE(container.IsModified());
    const std::string written = ReadFile(dir / "Nodes.xml");
    const std::string golden = nodetest::GoldenFile("NodesBasic.xml");
    EXPECT_EQ(written.substr(0, golden.size()), golden);
    EXPECT_EQ(written.substr(golden.size()),
              "<Hash Value=\"" + WideToUtf8(CStorage::ComputeDigest(golden)) + "\">\n</Hash>\n");
    EXPECT_EQ(ExistingBackups(), std::vector<int>{0});
    // The backup is the finished file, trailer included, so it can be checked by itself when it is
    // needed.
    EXPECT_EQ(ReadFile(dir / Backup(0)), written);
    EXPECT_FALSE(exists(dir / "Nodes.xml.tmp"));

    // A second save without a change writes nothing.
    const auto inode = nodetest::fs::last_write_time(dir / "Nodes.xml");
    EXPECT_TRUE(storage.Save(path));
    // An equal write time shows that the file was left alone.
    EXPECT_EQ(nodetest::fs::last_write_time(dir / "Nodes.xml"), inode);
    EXPECT_EQ(ExistingBackups(), std::vector<int>{0});

    container.SetModified(true);
    storage.Save(path);
    EXPECT_EQ(ExistingBackups(), (std::vector<int>{0, 1}));
}

TEST_F(CStorageTreeTest, AFailedWriteKeepsTheTreeMarkedModified) {
    CNodeContainer container(0);
    CStorage storage = MakeStorage(container);
    container.SetModified(true);
    // The directory doesn't exist, so the file can't be created.
    const std::wstring unwritable = dir.wfile("missing-directory/Nodes.xml");
    EXPECT_THROW(storage.Save(unwritable), CKvLocalizedException);
    // The mark must outlast the failure, or the next save would skip the changes that never
    // reached the disk.
    EXPECT_TRUE(container.IsModified());
}

TEST_F(CStorageTreeTest, AnIntactFileLoadsWithoutMessage) {
    SaveBasicTree();
    CNodeContainer container(0);
    CStorage storage = MakeStorage(container);
    EXPECT_EQ(LoadFails(storage, path), 0);
    ASSERT_NE(container.FindNode(1001), nullptr);
    // Writing the loaded tree out again compares all of it with the expected file, not only the
    // node looked up above.
    EXPECT_EQ(ExpatXMLStorage(container).SaveToString(), nodetest::GoldenFile("NodesBasic.xml"));
}

TEST_F(CStorageTreeTest, AHandEditedFileLoadsFromTheNewestBackupWith7090) {
    SaveBasicTree();
    std::string bytes = ReadFile(dir / "Nodes.xml");
    const std::string edited = [&] {
        std::string copy = bytes;
        // The edited text is still well-formed XML, so nothing but the digest can reveal the
        // change.
        copy.replace(copy.find("Hamburg"), 7, "Hamborg");
        return copy;
    }();
    WriteFile(dir / "Nodes.xml", edited);

    // Clears what earlier work left in the flag, so that it can be true below only because of the
    // load.
    TestAndClearNodesModified();
    CNodeContainer container(0);
    CStorage storage = MakeStorage(container);
    EXPECT_EQ(LoadFails(storage, path), 7090);
    ASSERT_NE(container.FindNode(1002), nullptr);
    EXPECT_EQ(container.FindNode(1002)->GetName(), L"Hamburg");
    EXPECT_TRUE(TestAndClearNodesModified());  // the next save writes a fresh file
    const std::vector<nodetest::fs::path> damaged = DamagedCopies("Nodes.xml");
    ASSERT_EQ(damaged.size(), 1u);
    // The edit is kept in the copy set aside, while the tree and the file in place come from the
    // backup.
    EXPECT_EQ(ReadFile(damaged[0]), edited);
    EXPECT_TRUE(CStorage::CheckDigest(path, false));
}

TEST_F(CStorageTreeTest, WithoutAValidBackupTheRootStartsAloneWith7089AndTheFileIsKept) {
    SaveBasicTree();
    std::string bytes = ReadFile(dir / "Nodes.xml");
    bytes[bytes.find("Hamburg")] = 'h';
    WriteFile(dir / "Nodes.xml", bytes);
    // One save has made only backup 0, so after this no valid backup is left.
    WriteDamaged(Backup(0));

    CNodeContainer container(0);
    CStorage storage = MakeStorage(container);
    EXPECT_EQ(LoadFails(storage, path), 7089);
    EXPECT_TRUE(container.FindNode(0)->GetChildren().empty());
    EXPECT_EQ(container.FindNode(1000), nullptr);
    // User 3 gets "All" from the defaults of the root, so the empty tree can still be
    // administered.
    EXPECT_EQ(container.FindNode(0)->GetPermissions().GetUserRights(3).ToString(), L"All");
    const std::vector<nodetest::fs::path> damaged = DamagedCopies("Nodes.xml");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(ReadFile(damaged[0]), bytes);
    // The damaged file is moved and not copied, so nothing stands in its place until the next
    // save.
    EXPECT_FALSE(exists(dir / "Nodes.xml"));
    // The damaged backup is kept aside before the ring could reuse its place.
    EXPECT_FALSE(exists(dir / Backup(0)));
    EXPECT_EQ(DamagedCopies(Backup(0)).size(), 1u);
}

TEST_F(CStorageTreeTest, EachDamageIsKeptUnderANameOfItsOwn) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The round before moved both the file and backup 0 away, so each round saves anew and
        // again fills place 0.
        SaveBasicTree();
        WriteDamaged("Nodes.xml");
        for (int n = 0; n < CStorage::kBackupCount; ++n)
            if (exists(dir / Backup(n))) WriteDamaged(Backup(n));
        CNodeContainer container(0);
        CStorage storage = MakeStorage(container);
        EXPECT_EQ(LoadFails(storage, path), 7089);
        // Rounds can fall within the same second, so the name has to get a number when the date
        // and time are already taken.
        EXPECT_EQ(DamagedCopies("Nodes.xml").size(), static_cast<size_t>(round + 1));
        EXPECT_EQ(DamagedCopies(Backup(0)).size(), static_cast<size_t>(round + 1));
    }
}

TEST_F(CStorageTreeTest, AFileThatPassesItsCheckButCannotBeReadIsRepairedToo) {
    SaveBasicTree();
    // The element is never closed, but the trailer is correct: the digest passes and only the
    // parser fails. This must lead to the same repair as a wrong digest.
    WriteFile(dir / "Nodes.xml", "<GroupNode ID=\"0\"><unclosed>\n");
    CStorage::AppendDigest(path);
    CNodeContainer container(0);
    CStorage storage = MakeStorage(container);
    EXPECT_EQ(LoadFails(storage, path), 7090);
    EXPECT_NE(container.FindNode(1001), nullptr);
    EXPECT_EQ(DamagedCopies("Nodes.xml").size(), 1u);
}

TEST_F(CStorageTreeTest, FirstStartAndAMissingFileWithBackups) {
    {
        CNodeContainer container(0);
        CStorage storage = MakeStorage(container);
        // Neither a file nor a backup means a first start, which is no error: the root gets its
        // defaults and nothing is set aside.
        EXPECT_EQ(LoadFails(storage, path), 0);
        EXPECT_TRUE(container.FindNode(0)->GetChildren().empty());
        EXPECT_EQ(container.FindNode(0)->GetPermissions().GetUserRights(8).ToString(), L"All");
        EXPECT_TRUE(DamagedCopies("Nodes.xml").empty());
    }
    SaveBasicTree();
    // Now a backup exists, so the missing file counts as a loss: it is restored and reported.
    nodetest::fs::remove(dir / "Nodes.xml");
    CNodeContainer container(0);
    CStorage storage = MakeStorage(container);
    EXPECT_EQ(LoadFails(storage, path), 7090);
    EXPECT_NE(container.FindNode(1001), nullptr);
}

TEST_F(CStorageTreeTest, SavesRunTheRingAroundTheGap) {
    CNodeContainer container(0);
    nodetest::BuildBasicTree(container);
    CStorage storage = MakeStorage(container);
    std::vector<std::vector<int>> seen;
    for (int i = 0; i < 8; ++i) {
        // Each save clears the mark, so it has to be set anew or the later rounds would write
        // nothing.
        container.SetModified(true);
        storage.Save(path);
        seen.push_back(ExistingBackups());
    }
    const std::vector<std::vector<int>> expected = {
        {0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, {0, 2, 3, 4, 5}, {0, 1, 3, 4, 5},
    };
    // Saves one to five fill places 0 to 4. The sixth writes 5 and removes 0, the seventh writes 0
    // and removes 1, the eighth writes 1 and removes 2, so five backups remain from the fifth save
    // on.
    EXPECT_EQ(seen, expected);
}

}  // namespace
