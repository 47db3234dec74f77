/*
 * Checks path joining and splitting, the file and directory functions, and CSimpleFile on real
 * files. Tests that need files run on one temporary directory fixture under two suite names. They
 * prepare files with Put, call the code under test with the wide names from Path, and look at the
 * result through Get or std::filesystem with the native names from N. Written content is thus
 * mostly compared as bytes on disk and not with what the same class reads back.
 */
#include "TempDirTest.h"
#include "corlibw/CPathString.h"
#include "corlibw/CSimpleFile.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TempDir = KvTempDirTest;

}  // namespace

// ---- CPathString ----

TEST(CPathStringTest, ExtendJoinsWithExactlyOneSeparator) {
    struct Case {
        const wchar_t* base;
        const wchar_t* part;
        const wchar_t* joined;
    };
    // Separators of either kind are dropped at the joint and a single slash is put in: "/data//"
    // and "\logs" give "/data/logs". An empty base leaves the part as it is, so "/abs" stays
    // absolute. A part that is empty or made of separators adds nothing. Backslashes inside the
    // base are kept.
    const Case cases[] = {
        {L"/data", L"logs", L"/data/logs"},
        {L"/data/", L"logs", L"/data/logs"},
        {L"/data", L"/logs", L"/data/logs"},
        {L"/data//", L"\\logs", L"/data/logs"},  // a wire name cannot make the path absolute
        {L"C:\\dir\\", L"file.txt", L"C:\\dir/file.txt"},
        {L"", L"logs", L"logs"},
        {L"", L"/abs", L"/abs"},
        {L"/data", L"", L"/data"},
        {L"/data", L"//", L"/data"},
        {L"/", L"etc", L"/etc"},
        {L"a", L"b/c", L"a/b/c"},
    };
    for (const auto& c : cases) {
        CPathString p(c.base);
        // getExtend has to run before Extend, which changes p itself. Extend also returns the
        // extended path, and that makes the chained calls further down possible.
        const CPathString copy = p.getExtend(c.part);
        EXPECT_EQ(copy, c.joined) << c.base << " + " << c.part;
        EXPECT_EQ(p, c.base) << "getExtend must leave the original alone";
        EXPECT_EQ(p.Extend(c.part), c.joined);
        EXPECT_EQ(p, c.joined);
    }
    CPathString chained(L"/a");
    chained.Extend(L"b").Extend(L"c.txt");
    EXPECT_EQ(chained, L"/a/b/c.txt");
}

TEST(CPathStringTest, PartsOfAPath) {
    struct Case {
        const wchar_t* path;
        const wchar_t* dir;
        const wchar_t* name;
        const wchar_t* ext;
    };
    // The last separator of either kind divides directory and name, and the extension starts at
    // the last dot of the name: "archive.tar.gz" gives ".gz", while the dot in "dir.v2" does not
    // count for "README". After a trailing separator the name is empty, a file in the root keeps
    // "/" as its directory, and ".profile" is name and extension at once.
    const Case cases[] = {
        {L"/opt/agent/agent.ini", L"/opt/agent", L"agent.ini", L".ini"},
        {L"pkg\\sub\\Setup.ZIP", L"pkg\\sub", L"Setup.ZIP", L".ZIP"},
        {L"dir/archive.tar.gz", L"dir", L"archive.tar.gz", L".gz"},
        {L"dir.v2/README", L"dir.v2", L"README", L""},
        {L"/file", L"/", L"file", L""},
        {L"name", L"", L"name", L""},
        {L"a/b/", L"a/b", L"", L""},
        {L"x/.profile", L"x", L".profile", L".profile"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        const CPathString p(c.path);
        EXPECT_EQ(p.GetPath(), c.dir) << c.path;
        EXPECT_EQ(p.GetName(), c.name) << c.path;
        EXPECT_EQ(p.GetExt(), c.ext) << c.path;
    }
}

// ---- file and directory functions ----

using FileUtilsTest = TempDir;

TEST_F(FileUtilsTest, ExistenceAndDirectoryCreation) {
    Put("f", "x");
    EXPECT_TRUE(FileExists(Path("f")));
    EXPECT_FALSE(FileExists(Path("missing")));
    EXPECT_FALSE(FileExists(Utf8ToWide(m_dir.string())));  // a directory is no file
    EXPECT_FALSE(FileExists(L""));

    // Without the second argument DirExists just looks. With true it makes the missing levels,
    // here three of them, and its result tells whether the directory is there afterwards. The
    // looking call must come first, or it would find what the other one made.
    EXPECT_FALSE(DirExists(Path("a/b/c")));
    EXPECT_TRUE(DirExists(Path("a/b/c"), true));
    EXPECT_TRUE(fs::is_directory(N("a/b/c")));
    EXPECT_FALSE(DirExists(Path("f")));
    EXPECT_FALSE(DirExists(Path("f/sub"), true));  // cannot be created below a file

    CreateDir(Path("x/y"));
    CreateDir(Path("x/y"));  // existing is fine
    EXPECT_TRUE(fs::is_directory(N("x/y")));
    try {
        CreateDir(Path("f/sub"));
        FAIL() << "created a directory below a file";
    } catch (const Exception& e) {
        EXPECT_NE(e.code(), 0);
        // The message names the path, so a caller's log shows which directory failed.
        EXPECT_NE(std::string(e.what()).find("f/sub"), std::string::npos);
    }
}

TEST_F(FileUtilsTest, RemoveFileAndDirectory) {
    Put("f", "x");
    EXPECT_TRUE(RemoveFile(Path("f")));
    EXPECT_FALSE(fs::exists(N("f")));
    EXPECT_FALSE(RemoveFile(Path("f")));  // nothing there is no failure
    fs::create_directories(N("d"));
    // A directory is an error for RemoveFile, unlike a missing file. Passing true as second
    // argument turns the exception into a false result.
    EXPECT_THROW(RemoveFile(Path("d")), Exception);
    EXPECT_FALSE(RemoveFile(Path("d"), true));

    fs::create_directories(N("tree/a/b"));
    Put("tree/a/b/file", "1");
    Put("tree/top", "2");
    // A link inside the tree goes, what it points to stays.
    fs::create_directories(N("outside"));
    Put("outside/keep", "3");
    fs::create_directory_symlink(N("outside"), N("tree/link"));
    // The refused call comes first, while the tree is still full. The next call shows that removal
    // is recursive by default.
    EXPECT_THROW(RemoveDir(Path("tree"), false), Exception);  // not empty, not recursive
    EXPECT_TRUE(RemoveDir(Path("tree")));
    EXPECT_FALSE(fs::exists(N("tree")));
    EXPECT_TRUE(fs::exists(N("outside/keep")));
    // A tree that is already gone gives false without an exception. A plain file does throw,
    // unless the third argument asks for false instead; the file stays in place.
    EXPECT_FALSE(RemoveDir(Path("tree")));
    Put("plain", "x");
    EXPECT_THROW(RemoveDir(Path("plain")), Exception);
    EXPECT_FALSE(RemoveDir(Path("plain"), true, true));
    EXPECT_TRUE(fs::exists(N("plain")));
}

TEST_F(FileUtilsTest, RenameAndCopyFilesReplaceTheTarget) {
    Put("a", "new");
    Put("b", "old");
    ::chmod(N("a").c_str(), 0640);
    CopyFileW(Path("a"), Path("b"));
    EXPECT_EQ(Get("b"), "new");
    EXPECT_EQ(Get("a"), "new");
    // 0640 is read and write for the owner and read for the group. The bits were set on "a" with
    // chmod, which the umask does not touch, and the copy carries them over to "b" along with the
    // content.
    EXPECT_EQ(fs::status(N("b")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CopyFileW(Path("a"), Path("a"));  // onto itself: the content survives
    EXPECT_EQ(Get("a"), "new");
    EXPECT_THROW(CopyFileW(Path("missing"), Path("c")), Exception);
    EXPECT_FALSE(fs::exists(N("c")));

    Put("c", "moved");
    RenameFile(Path("c"), Path("b"));
    EXPECT_EQ(Get("b"), "moved");
    EXPECT_FALSE(fs::exists(N("c")));
    // "c" was renamed away just above, so the system error must be ENOENT, passed on unchanged as
    // the code of the exception.
    try {
        RenameFile(Path("c"), Path("d"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    // No temporary files are left behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir)) ++entries;
    // Just "a" and "b" remain: "c" was renamed onto "b", and the failed calls created neither "c"
    // nor "d". A forgotten temporary file would raise the count.
    EXPECT_EQ(entries, 2u);
}

TEST_F(FileUtilsTest, CopyDirCopiesTheTreeAndRefusesItself) {
    fs::create_directories(N("src/sub/deep"));
    Put("src/one", "1");
    Put("src/sub/deep/two", "2");
    fs::create_symlink("one", N("src/link"));
    fs::create_directories(N("dst"));
    Put("dst/one", "old");
    Put("dst/other", "stays");
    // Copying into an existing directory merges: "one" is replaced, "other" stays because the
    // source has no such name, and the link arrives as a link and not as a copy of what it points
    // to.
    CopyDir(Path("src"), Path("dst"));
    EXPECT_EQ(Get("dst/one"), "1");
    EXPECT_EQ(Get("dst/sub/deep/two"), "2");
    EXPECT_EQ(Get("dst/other"), "stays");
    EXPECT_TRUE(fs::is_symlink(N("dst/link")));

    // The parent "fresh" does not exist yet and is created on the way.
    CopyDir(Path("src"), Path("fresh/new"));
    EXPECT_EQ(Get("fresh/new/sub/deep/two"), "2");

    // A copy into its own subtree could keep meeting the files it has just written. The refusal
    // comes before anything is created, which the check for src/sub/copy confirms.
    EXPECT_THROW(CopyDir(Path("src"), Path("src/sub/copy")), Exception);
    EXPECT_THROW(CopyDir(Path("src"), Path("src")), Exception);
    EXPECT_FALSE(fs::exists(N("src/sub/copy")));
    EXPECT_THROW(CopyDir(Path("missing"), Path("x")), Exception);
}

TEST_F(FileUtilsTest, UnicodeDetectionAndConversion) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The literal is split so that the "a" is not read as a further hex digit of \xFE.
    Put("u16", std::string("\xFF\xFE"
                           "a\0",
                           4));
    Put("u8", "a=\xC3\xA4\r\nb\n");
    Put("u8bom", "\xEF\xBB\xBFk=v\n");
    // E4 opens a UTF-8 sequence of three bytes and 80 continues it, but the line feed stands where
    // the third byte should be. Read as Windows-1252 the two bytes are U+00E4 and U+20AC.
    Put("ansi", "k=\xE4\x80\n");  // not valid UTF-8: Windows-1252
    Put("empty", "");
    EXPECT_TRUE(IsUnicodeFile(Path("u16")));
    EXPECT_FALSE(IsUnicodeFile(Path("u8")));
    EXPECT_FALSE(IsUnicodeFile(Path("empty")));
    EXPECT_THROW(IsUnicodeFile(Path("missing")), Exception);

    struct Case {
        const char* name;
        std::string after;
    };
    // The UTF-8 mark is replaced by the UTF-16 one and does not turn up again as a character of
    // the text. Line ends are kept as they were, CR LF and LF alike, and an empty file becomes the
    // bare mark.
    const Case cases[] = {
        {"u16", std::string("\xFF\xFE"
                            "a\0",
                            4)},  // already in form: untouched
        {"u8", "\xFF\xFE" + WideToUtf16LE(L"a=\u00e4\r\nb\n")},
        {"u8bom", "\xFF\xFE" + WideToUtf16LE(L"k=v\n")},
        {"ansi", "\xFF\xFE" + WideToUtf16LE(L"k=\u00e4\u20ac\n")},
        {"empty", "\xFF\xFE"},
    };
    for (const auto& c : cases) {
        // True means that the file is UTF-16 now, not that it was changed: "u16" gives true as
        // well. False is left for the missing file, which is not created.
        EXPECT_TRUE(verifyConvertUnicode(Path(c.name))) << c.name;
        EXPECT_EQ(Get(c.name), c.after) << c.name;
        EXPECT_TRUE(IsUnicodeFile(Path(c.name)));
    }
    EXPECT_FALSE(verifyConvertUnicode(Path("missing")));
    EXPECT_FALSE(fs::exists(N("missing")));
}

TEST_F(FileUtilsTest, AtomicWriteKeepsModeAndFollowsLinks) {
    Put("target", "old");
    ::chmod(N("target").c_str(), 0600);
    fs::create_symlink("target", N("link"));
    // The write goes through the link name. A rename onto that name would put a plain file in
    // place of the link and leave "target" with its old text, so the link, the content and the
    // mode are checked separately.
    WriteFileAtomic(Path("link"), "new");
    EXPECT_TRUE(fs::is_symlink(N("link")));
    EXPECT_EQ(Get("target"), "new");
    EXPECT_EQ(fs::status(N("target")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(WriteFileAtomic(Path("no/such/dir/file"), "x"), Exception);
    EXPECT_THROW(WriteFileAtomic(Utf8ToWide(m_dir.string()), "x"), Exception);
}

// ---- CSimpleFile ----

using CSimpleFileTest = TempDir;

// /proc/self/exe is the kernel's own link to the running program and gives an answer independent
// of GetProgramFilePath. The last check ties the test to the name of the executable: if the build
// target is renamed, it must change too.
TEST(ProgramFileTest, TheRunningProgramIsThisTestProgram) {
    const std::wstring program = GetProgramFilePath();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program[0], L'/');
    EXPECT_EQ(WideToUtf8(program), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(CPathString(program).GetName(), L"corlibw_tests");
}

TEST_F(CSimpleFileTest, Utf16FileWithMarkRoundTrips) {
    {
        CSimpleFile f(Path("cmd.txt"), "wb");
        // The mark has to be the first thing in the file and gets no line feed of its own. The
        // lines after it each gain one, written as 0a 00. The empty line consists of nothing else,
        // which is why the expected text ends in two.
        f.WriteLine(szUnicodeByteOrder);  // the two mark bytes only
        f.WriteLine(L"install");
        // U+1F600 lies above U+FFFF. It is one wchar_t on Linux but a surrogate pair of four bytes
        // in the file, so it tests the conversion in both directions.
        f.WriteLine(L"\u00e4rg \U0001F600");
        f.WriteLine(L"");
        f.Close();
    }
    EXPECT_EQ(Get("cmd.txt"), "\xFF\xFE" + WideToUtf16LE(L"install\n\u00e4rg \U0001F600\n\n"));

    // Read as the callers do: skip the mark by position, or let ReadLine do it.
    for (bool skipByPosition : {true, false}) {
        CSimpleFile f(Path("cmd.txt"), "rb");
        // Positions count bytes, and the mark is two bytes long. In the second pass ReadLine
        // starts on the mark itself and must not return it as part of "install".
        if (skipByPosition) f.SetPos(2);
        std::wstring line;
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(line, L"install");
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(line, L"\u00e4rg \U0001F600");
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(line, L"");
        // The empty line before gave true with an empty text, so the end shows in the result and
        // not in the string. Asking again at the end gives the same answer.
        EXPECT_FALSE(f.ReadLine(line));
        EXPECT_FALSE(f.ReadLine(line));
    }

    // Appending to a UTF-16 file in text mode keeps UTF-16.
    {
        // There is no Close here: the end of the scope has to write the line out before the file
        // is opened again below.
        CSimpleFile f(Path("cmd.txt"), "at");
        f.WriteLine(L"more");
    }
    CSimpleFile f(Path("cmd.txt"), "rt");
    std::wstring line;
    std::wstring last;
    while (f.ReadLine(line)) last = line;
    EXPECT_EQ(last, L"more");
}

TEST_F(CSimpleFileTest, NarrowFilesReadAsWideLines) {
    struct Case {
        const char* bytes;
        std::wstring first;
        std::wstring second;
    };
    // ReadLine removes LF and CR LF, and a last line without an end still counts. In the third
    // case E9 would open a UTF-8 sequence but a line feed follows, so the file is taken as
    // Windows-1252, where E9 is U+00E9 and 80 is U+20AC.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "eins\r\nzwei",
         L"eins", L"zwei"},                                    // UTF-8 mark, CR LF, no last line end
        {"gr\xC3\xBC\xC3\x9F\nx\n", L"gr\u00fc\u00df", L"x"},  // UTF-8
        {"caf\xE9\n\x80uro\n", L"caf\u00e9", L"\u20acuro"},    // not UTF-8: Windows-1252
    };
    for (const auto& c : cases) {
        Put("t.txt", c.bytes);
        CSimpleFile f(Path("t.txt"), "rt");
        std::wstring line;
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(line, c.first);
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(line, c.second);
        EXPECT_FALSE(f.ReadLine(line));
    }
}

TEST_F(CSimpleFileTest, ReadLineAKeepsLineFeedsAndPositionsAreBytes) {
    Put("n.xml", "<a>\r\n<b/>\nlast");
    CSimpleFile f(Path("n.xml"), "rb");
    std::string line;
    std::vector<std::pair<std::string, int64_t>> seen;
    while (f.ReadLineA(line)) seen.emplace_back(line, f.GetPos());
    // GetPos gives the end of the line just returned, even if more has been read ahead. "<a>" with
    // CR LF ends at 3 + 2 = 5, "<b/>" with LF at 5 + 5 = 10, and "last", which has no line end, at
    // 14.
    const std::vector<std::pair<std::string, int64_t>> expected = {{"<a>\r\n", 5}, {"<b/>\n", 10}, {"last", 14}};
    EXPECT_EQ(seen, expected);
    f.SetEndPos();
    EXPECT_EQ(f.GetPos(), 14);
    f.SetStartPos();
    char head[3] = {};
    EXPECT_EQ(f.Read(head, 3), 3u);
    EXPECT_EQ(std::string(head, 3), "<a>");
    // A position past the end is accepted and reading there gives no bytes; a negative one is
    // refused.
    f.SetPos(100);
    EXPECT_EQ(f.Read(head, 3), 0u);
    EXPECT_THROW(f.SetPos(-1), Exception);
}

TEST_F(CSimpleFileTest, NarrowLinesConvertedToUtf16PassThroughUnchanged) {
    // The conversion a caller makes: narrow lines with their ends into a UTF-16 copy.
    Put("src.txt", "a=1\r\nb=\xC3\xA4\nc");
    CSimpleFile in(Path("src.txt"), "rt");
    CSimpleFile out(Path("dst.txt"), "wb");
    out.Write("\xFF\xFE", 2);
    std::string line;
    while (in.ReadLineA(line)) out.WriteLine(Utf8ToWide(line));
    out.Close();
    // WriteLine adds a line feed just where the line has none at its end. So CR LF and LF pass
    // through without being doubled, while the last line, "c", gains one.
    EXPECT_EQ(Get("dst.txt"), "\xFF\xFE" + WideToUtf16LE(L"a=1\r\nb=\u00e4\nc\n"));

    // Narrow lines in text mode; a narrow line into a UTF-16 file is converted.
    {
        CSimpleFile t(Path("trailer.txt"), "wt");
        t.WriteLine(std::string("<Hash Value=\"x\">"));
        t.WriteLine(std::string("</Hash>\n"));
    }
    EXPECT_EQ(Get("trailer.txt"), "<Hash Value=\"x\">\n</Hash>\n");
    {
        CSimpleFile u(Path("dst.txt"), "ab");
        u.WriteLine(std::string("\xC3\xA4"));
    }
    // The UTF-8 bytes c3 a4 arrive as e4 00, followed by the line feed 0a 00: four bytes at the
    // end of the file.
    EXPECT_EQ(Get("dst.txt").substr(Get("dst.txt").size() - 4), WideToUtf16LE(L"\u00e4\n"));
}

TEST_F(CSimpleFileTest, FailuresThrowWithTheSystemError) {
    CSimpleFile f;
    try {
        f.Open(Path("missing"), "rb");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
    }
    // A failed Open leaves the object closed and usable, so the same f serves for the attempts
    // that follow.
    EXPECT_FALSE(f.IsOpen());
    EXPECT_THROW(f.Open(Path("x"), "q"), Exception);
    EXPECT_THROW(f.Open(Path("x"), "rz"), Exception);
    EXPECT_THROW(f.Open(Path("x"), ""), Exception);
    // On Linux the system lets a directory be opened for reading, so this failure does not come
    // from the open call by itself.
    EXPECT_THROW(f.Open(Utf8ToWide(m_dir.string()), "rb"), Exception);
    EXPECT_THROW(f.Open(Path("no/dir/x"), "wb"), Exception);
    std::string line;
    EXPECT_THROW(f.ReadLineA(line), Exception);  // not open
    EXPECT_THROW(f.Write("x", 1), Exception);
    f.Close();  // closing a closed file is fine

    Put("ro", "data");
    CSimpleFile r(Path("ro"), "rb");
    EXPECT_THROW(r.Write("x", 1), Exception);  // opened for reading only
}
