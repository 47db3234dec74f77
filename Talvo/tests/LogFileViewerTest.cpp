// The log-file viewer: the texts it makes of a log (decoding, entries, the
// level filter) and the dialog against the test's scripted server.

#include "CShowLogFileDlg.h"
#include "DialogServices.h"
#include "DialogTestSupport.h"
#include "LogFileText.h"
#include "ScriptedConsole.h"
#include "StateListMessageIds.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// A line as the logger writes it.
std::wstring Line(int level, const std::wstring& text) {
    // The logger's own formatter is used so that the level names in the tests follow those of real
    // logs. Its UTF-8 result is widened for the comparisons.
    return Utf8ToWide(CKvLogger::formatLine(L"[%date%,%time%] %loglevel% %logstring%", level, text, nullptr, -1));
}

// Writes the mark FF FE and then each character with its low byte first: U+00FC becomes FC 00.
// Only the low 16 bits are kept, so characters above U+FFFF cannot be used here.
std::string Utf16File(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// Binary mode keeps every byte as stored, which the comparison of marks and line ends needs. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring text;
};

TEST(LogFileTextTest, DecodesTheEncodingsALogComesIn) {
    // In the odd-length case the single byte "c" after two full units is dropped. An invalid byte
    // becomes U+FFFD and decoding goes on behind it. The literal is split before "b" because the
    // hex escape would otherwise take in the b as a further digit.
    const DecodeCase cases[] = {
        {"utf-8 without mark", "gr\xC3\xBC\xC3\x9F", L"gr\u00FC\u00DF"},
        {"utf-8 with mark", "\xEF\xBB\xBFok", L"ok"},
        {"utf-16 with mark", Utf16File(L"gr\u00FC\u00DF"), L"gr\u00FC\u00DF"},
        {"utf-16 of odd length", Utf16File(L"ab") + "c", L"ab"},
        {"lone byte-order mark", "\xFF\xFE", L""},
        {"invalid utf-8",
         "a\xFF"
         "b",
         L"a\uFFFD"
         "b"},
        {"nothing", "", L""},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(LogFileText::Decode(c.bytes), c.text) << c.name;
}

TEST(LogFileTextTest, AnAnsiLogAndAUtf16LogShowTheSameText) {
    // An error with a continuation line and an info line: at the debug level both remain, at the
    // error level only the first with its continuation.
    const std::wstring text =
        Line(KvLogError, L"Pr\u00FCfung fehlgeschlagen") + L"\r\n  weiter\r\n" + Line(KvLogInfo, L"fertig") + L"\r\n";
    const std::string ansi = WideToUtf8(text);
    for (int level : {KvLogDebug, KvLogError})
        EXPECT_EQ(LogFileText::FilterLines(LogFileText::Decode(ansi), level),
                  LogFileText::FilterLines(LogFileText::Decode(Utf16File(text)), level));
    // Two equal but empty or garbled results would pass the comparison above, so the umlaut is
    // looked for once by itself.
    EXPECT_NE(LogFileText::FilterLines(LogFileText::Decode(ansi), KvLogDebug).find(L"Pr\u00FCfung"),
              std::wstring::npos);
}

// The lines expected at a level, without their line ends.
struct FilterCase {
    int level;
    std::vector<std::wstring> shown;
};

TEST(LogFileTextTest, TheLineFilterKeepsContinuationsWithTheirLevel) {
    const std::wstring error = Line(KvLogError, L"disk full");
    const std::wstring warning = Line(KvLogWarning, L"disk almost full");
    const std::wstring info = Line(KvLogInfo, L"started");
    // Mixes both kinds of line end and has a blank line after the warning's detail. The expected
    // text ends each line with a single \n and has no blank line.
    const std::wstring text = L"banner before any level\n" + info + L"\n  info detail\n" + warning +
                              L"\r\n  warning detail\r\n\r\n" + error + L"\n  error detail\n";
    // An indented line has no level of its own and shares the fate of the line above it. At the
    // warning level "  info detail" goes with its info line while "  warning detail" stays. The
    // banner precedes every level and is therefore kept even at critical, where nothing else is
    // left.
    const FilterCase cases[] = {
        {KvLogDebug,
         {L"banner before any level", info, L"  info detail", warning, L"  warning detail", error, L"  error detail"}},
        {KvLogWarning, {L"banner before any level", warning, L"  warning detail", error, L"  error detail"}},
        {KvLogError, {L"banner before any level", error, L"  error detail"}},
        {KvLogCritical, {L"banner before any level"}},
    };
    for (const FilterCase& c : cases) {
        std::wstring expected;
        // Every shown line gets one \n, the last included, whatever its line end was in the log.
        for (const std::wstring& line : c.shown) expected += line + L"\n";
        EXPECT_EQ(LogFileText::FilterLines(text, c.level), expected) << "level " << c.level;
    }
}

TEST(LogFileTextTest, OnlyTheFirstLineTellsWhetherALogCarriesLevels) {
    EXPECT_TRUE(LogFileText::CarriesLevels(Line(KvLogInfo, L"x") + L"\nplain"));
    // The level word is enough: this line has a date without a time and an upper-case level,
    // unlike the logger's own lines.
    EXPECT_TRUE(LogFileText::CarriesLevels(L"[1.1.2026] WARNING something"));
    // The second line does have a level, but the first does not, and that decides.
    EXPECT_FALSE(LogFileText::CarriesLevels(L"plain first line\n" + Line(KvLogError, L"x")));
    EXPECT_FALSE(LogFileText::CarriesLevels(L""));
}

struct ServerLogTest : ::testing::Test {
    // The server's entries refer to messages by number, so the catalogue must be loaded before
    // they can be rendered.
    void SetUp() override { LoadTestCatalogue(); }
};

TEST_F(ServerLogTest, EntriesRunToTheNextBracketAndTheirMessagesAreRendered) {
    // The first entry names message 7102 and gives pc1 for %1, which yields "Log files of pc1".
    // The last names a number the catalogue lacks, so its quoted text is shown instead. The second
    // has no quoted message and is taken as it stands, with its continuation.
    const std::wstring text = L"[1.1.2026,10:00:00] info   \"Log files of %1\";[7102],%1=\"pc1\"\r\n"
                              L"[1.1.2026,10:00:01] error lost contact\n"
                              L"  second line of it\n"
                              L"[1.1.2026,10:00:02] info \"Not in the catalogue\";[1],%1=\"x\"\n";
    EXPECT_EQ(LogFileText::FormatServerLog(text, false, KvLogDebug),
              L"[1.1.2026,10:00:00] info Log files of pc1\n"
              L"[1.1.2026,10:00:01] error lost contact\n  second line of it\n"
              L"[1.1.2026,10:00:02] info Not in the catalogue\n");
    // The filter works on whole entries: the error keeps its second line, and both info entries
    // go.
    EXPECT_EQ(LogFileText::FormatServerLog(text, true, KvLogError),
              L"[1.1.2026,10:00:01] error lost contact\n  second line of it\n");
}

TEST_F(ServerLogTest, ALogWithoutLevelsKeepsEveryEntry) {
    const std::wstring text = L"no level here\n[x] error y\n";
    // Even at the critical level nothing is hidden, although the second entry reads "error": the
    // first line has no level, so the filter does not apply.
    EXPECT_EQ(LogFileText::FormatServerLog(text, false, KvLogCritical), L"no level here\n[x] error y\n");
}

TEST(LogFileTextTest, DoubledCarriageReturnsBecomeSingle) {
    // Two or three \r before a \n shrink to one, and a proper \r\n stays as it is.
    EXPECT_EQ(LogFileText::SingleCarriageReturns(L"a\r\r\nb\r\r\r\nc\r\n"), L"a\r\nb\r\nc\r\n");
}

// The dialog against the scripted server, run shown (not modal) so that the
// test looks at it between steps.
struct LogViewerTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        ASSERT_TRUE(console.connected);
        // The level index is static and outlives a dialog, so it is reset before and after each
        // test; otherwise the result would depend on the order of the tests.
        CShowLogFileDlg::SetStoredLevelIndex(0);
        // The default is a node with no files of its own and a server log of one info and one
        // error entry. Tests that need other answers script them before Open.
        console.server.On("GetLogFilesList", Files({}));
        console.server.On("GetComputerNodeLogFile",
                          ServerLog("[1.1.2026,10:00:00] info first\n[1.1.2026,10:00:01] error second\n"));
    }
    void TearDown() override {
        // The chooser set by a test captures that test's local variables by reference, so it must
        // not stay installed once the test is over.
        SetSaveFileChooser({});
        CShowLogFileDlg::SetStoredLevelIndex(0);
    }

    struct File {
        std::string owner;
        std::string name;
        uint32_t product;
    };
    // Size and date are fixed at 0, as the tests look only at owner, name and product.
    static std::string Files(const std::vector<File>& files) {
        std::string body = "<LogFileArrayResponse><return>";
        for (const File& f : files)
            body += "<array>" + Element("owner", f.owner) + Element("name", f.name) + "<size>0</size><date>0</date>" +
                    Element("productid", std::to_string(f.product)) + "</array>";
        return body + "</return></LogFileArrayResponse>";
    }
    static std::string ServerLog(const std::string& text) {
        return "<GetComputerNodeLogFileResponse>" + Element("cRet", FaultServer::Base64(text)) +
               "</GetComputerNodeLogFileResponse>";
    }
    // A complete answer in one piece: error 0, no termination, and the bytes in Base64, so that
    // UTF-16 data passes through the XML unharmed.
    static std::string AgentFile(const std::string& bytes) {
        return "<CBinaryRet>" + Element("mcData", FaultServer::Base64(bytes)) +
               "<mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
    }

    // Shown without exec, so the call returns and the test can act on the dialog. The events are
    // processed once, so that whatever showing it has queued is done before the first check.
    std::unique_ptr<CShowLogFileDlg> Open(uint32_t nodeId, uint32_t productId) {
        auto dialog = std::make_unique<CShowLogFileDlg>(nodeId, L"pc1", console.console->root(), nullptr, productId);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }
    static QComboBox& Sources(CShowLogFileDlg& d) { return *Control<QComboBox>(d, "233"); }
    static QComboBox& Levels(CShowLogFileDlg& d) { return *Control<QComboBox>(d, "234"); }
    static std::string Text(CShowLogFileDlg& d) {
        return Control<QPlainTextEdit>(d, "148")->toPlainText().toStdString();
    }
    std::vector<std::wstring> BoxTexts() {
        std::vector<std::wstring> texts;
        // Copies the texts, so the result stays valid when the recorded boxes are cleared.
        for (const RecordedBox& box : console.console->services.boxes) texts.push_back(box.text);
        return texts;
    }

    ScriptedConsole console;
};

TEST_F(LogViewerTest, ANodeWithoutAnyLogDisablesBothBoxes) {
    // Asked for product 3 alone, the dialog does not offer the server's log, although one is
    // scripted. With no files either, nothing is left to choose.
    auto dialog = Open(7, 3);
    EXPECT_FALSE(Sources(*dialog).isEnabled());
    EXPECT_FALSE(Levels(*dialog).isEnabled());
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{FormatText(MSG_LOG_NONE)});
    EXPECT_FALSE(Control<QPushButton>(*dialog, "393")->isEnabled());
    EXPECT_EQ(dialog->windowTitle().toStdWString(), FormatText(MSG_LOG_TITLE, {L"pc1"}));
}

TEST_F(LogViewerTest, TheOnlySourceLoadsAtOnceAndALogWithoutLevelsShowsEveryEntry) {
    console.server.On("GetComputerNodeLogFile",
                      ServerLog("no levels here\n[1.1.2026,10:00:01] error second\n[c] info third\n"));
    // Index 2 would hide the info entry, as the next test shows, so seeing all three entries
    // proves that the stored level is not applied to a log without levels.
    CShowLogFileDlg::SetStoredLevelIndex(2);
    auto dialog = Open(7, CShowLogFileDlg::kAllProducts);
    EXPECT_FALSE(Sources(*dialog).isEnabled());
    // The level box is locked as well, because a choice in it could have no effect.
    EXPECT_FALSE(Levels(*dialog).isEnabled());
    EXPECT_EQ(Text(*dialog), "no levels here\n[1.1.2026,10:00:01] error second\n[c] info third\n");
    EXPECT_TRUE(Control<QPushButton>(*dialog, "393")->isEnabled());
    EXPECT_TRUE(console.console->services.boxes.empty());
}

TEST_F(LogViewerTest, TheChosenLevelFiltersAndIsWhereTheNextDialogStarts) {
    auto dialog = Open(7, CShowLogFileDlg::kAllProducts);
    ASSERT_TRUE(Levels(*dialog).isEnabled());
    EXPECT_EQ(Text(*dialog), "[1.1.2026,10:00:00] info first\n[1.1.2026,10:00:01] error second\n");
    Levels(*dialog).setCurrentIndex(2);
    EXPECT_EQ(Text(*dialog), "[1.1.2026,10:00:01] error second\n");
    // The first dialog is gone before the second opens, so the level can only have come from the
    // stored index.
    dialog.reset();
    EXPECT_EQ(CShowLogFileDlg::StoredLevelIndex(), 2);
    auto next = Open(7, CShowLogFileDlg::kAllProducts);
    // The index must also be applied to the text on opening, not just shown in the box, which the
    // text check after it covers.
    EXPECT_EQ(Levels(*next).currentIndex(), 2);
    EXPECT_EQ(Text(*next), "[1.1.2026,10:00:01] error second\n");
}

TEST_F(LogViewerTest, F5ReloadsTheCurrentSource) {
    auto dialog = Open(7, CShowLogFileDlg::kAllProducts);
    // Opening the dialog has already fetched the log, so F5 is measured against this count and not
    // against zero.
    const size_t before = console.Count("GetComputerNodeLogFile");
    console.server.On("GetComputerNodeLogFile", ServerLog("[1.1.2026,10:00:02] info newer\n"));
    // Shortcuts work only in the active window, so the dialog is made active and the text field
    // gets the focus. The key is sent to that field and must still reach the dialog.
    QApplication::setActiveWindow(dialog.get());
    Control<QPlainTextEdit>(*dialog, "148")->setFocus();
    QTest::keyClick(Control<QPlainTextEdit>(*dialog, "148"), Qt::Key_F5);
    EXPECT_EQ(console.Count("GetComputerNodeLogFile"), before + 1);
    EXPECT_EQ(Text(*dialog), "[1.1.2026,10:00:02] info newer\n");
}

TEST_F(LogViewerTest, SeveralSourcesWaitForAChoiceAndOfferOnlyTheProductsFiles) {
    console.server.On(
        "GetLogFilesList",
        Files({{"Agent", "/var/log/agent.log", 1}, {"Scanner", "scan.log", 3}, {"Scanner detail", "scan2.log", 3}}));
    auto dialog = Open(7, 3);
    ASSERT_EQ(Sources(*dialog).count(), 2);
    EXPECT_EQ(Sources(*dialog).itemText(0), "Scanner");
    EXPECT_EQ(Sources(*dialog).itemText(1), "Scanner detail");
    // -1 means that nothing is chosen yet, which is why no file has been fetched and the text is
    // empty.
    EXPECT_EQ(Sources(*dialog).currentIndex(), -1);
    EXPECT_TRUE(Sources(*dialog).isEnabled());
    EXPECT_FALSE(Levels(*dialog).isEnabled());
    EXPECT_EQ(console.Count("GetFileFromAgent"), 0u);
    EXPECT_TRUE(Text(*dialog).empty());
}

TEST_F(LogViewerTest, AnAgentsFileIsFetchedIntoAPrivateFileThatGoesWithTheDialog) {
    const std::wstring careful = Line(KvLogWarning, L"careful");
    const std::wstring bad = Line(KvLogError, L"bad");
    // The name climbs out of a folder: appended to data/logs it would give etc/evil in the test's
    // directory. It has to reach the agent unchanged but must not shape the local path.
    console.server.On("GetLogFilesList", Files({{"Scanner", "../../etc/evil", 3}}));
    std::string requested;
    console.server.On("GetFileFromAgent", [&](const std::string& request) {
        requested = request;
        // The last line has no line end and the others have \r\n; the shown text ends every line
        // with a single \n.
        return AgentFile(Utf16File(careful + L"\r\n  detail\r\n" + bad));
    });
    auto dialog = Open(7, 3);
    EXPECT_NE(requested.find("../../etc/evil"), std::string::npos);
    const std::filesystem::path fetched = dialog->FetchedFile();
    ASSERT_FALSE(fetched.empty());
    // The local copy lies directly in the log folder, whatever the agent's file is called.
    EXPECT_EQ(fetched.parent_path().lexically_normal(), (console.dir / "data/logs").lexically_normal());
    struct stat info {};
    ASSERT_EQ(::stat(fetched.c_str(), &info), 0);
    // Read and write for the owner alone, as a log can hold details not meant for other users of
    // the machine.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(Levels(*dialog).isEnabled());
    EXPECT_EQ(Utf8ToWide(Text(*dialog)), careful + L"\n  detail\n" + bad + L"\n");
    Levels(*dialog).setCurrentIndex(2);
    EXPECT_EQ(Utf8ToWide(Text(*dialog)), bad + L"\n");
    // The change of level fetched the file a second time, after the first fetch on opening.
    EXPECT_EQ(console.Count("GetFileFromAgent"), 2u);
    dialog->done(1);
    // The path was taken while the dialog was open; done must remove the file without waiting for
    // the dialog to be destroyed.
    EXPECT_FALSE(std::filesystem::exists(fetched));
    EXPECT_FALSE(std::filesystem::exists(console.dir / "etc/evil"));
}

TEST_F(LogViewerTest, AFailedFetchShowsTheErrorAndLeavesTheTextAsItWas) {
    console.server.On("GetLogFilesList", Files({{"Scanner", "scan.log", 0xFFFFFFFF}}));
    console.server.On("GetFileFromAgent", FaultServer::Fault("Server", "agent unreachable", 1));
    auto dialog = Open(7, CShowLogFileDlg::kAllProducts);
    // With all products allowed, the server's log comes first and the agent's file second.
    ASSERT_EQ(Sources(*dialog).count(), 2);
    // Loads the working source first, so that there is a text the failed fetch could damage.
    Sources(*dialog).setCurrentIndex(0);
    ASSERT_EQ(Text(*dialog), "[1.1.2026,10:00:00] info first\n[1.1.2026,10:00:01] error second\n");
    // Leaves only the box of the failed fetch to be counted.
    console.console->services.boxes.clear();
    Sources(*dialog).setCurrentIndex(1);
    EXPECT_EQ(console.Count("GetFileFromAgent"), 1u);
    EXPECT_EQ(console.console->services.boxes.size(), 1u);
    EXPECT_EQ(Text(*dialog), "[1.1.2026,10:00:00] info first\n[1.1.2026,10:00:01] error second\n");
}

TEST_F(LogViewerTest, TheServerItselfAlsoOffersTheConsolesUpdaterLog) {
    std::filesystem::create_directories(console.dir / "data/logs");
    const std::wstring checked = Line(KvLogInfo, L"update checked");
    kvtest::WriteTextFile((console.dir / "data/logs/updategui.log").string(), WideToUtf8(checked + L"\n"));
    // Node 0 is the server itself, and only there is the local updategui.log offered beside the
    // server's log.
    auto dialog = Open(0, CShowLogFileDlg::kAllProducts);
    ASSERT_EQ(Sources(*dialog).count(), 2);
    EXPECT_EQ(Sources(*dialog).itemText(1).toStdWString(), FormatText(MSG_LOG_UPDATER_SOURCE));
    Sources(*dialog).setCurrentIndex(1);
    // The line in this log does carry a level, yet the level box stays locked for this source.
    EXPECT_FALSE(Levels(*dialog).isEnabled());
    EXPECT_EQ(Utf8ToWide(Text(*dialog)), checked + L"\n");
    // Another node than the server has no updater log.
    auto other = Open(7, CShowLogFileDlg::kAllProducts);
    EXPECT_EQ(Sources(*other).count(), 1);
}

TEST_F(LogViewerTest, SaveWritesTheShownTextAsUtf16WithItsMark) {
    console.server.On("GetComputerNodeLogFile", ServerLog("[a] info gr\xC3\xBC\xC3\x9F\n"));
    auto dialog = Open(7, CShowLogFileDlg::kAllProducts);
    const std::filesystem::path target = console.dir / "saved.txt";
    QString extension;
    // Takes the place of the file dialog, which would otherwise wait for a user. An empty optional
    // stands for a cancelled choice.
    SetSaveFileChooser([&](QWidget*, const QString&, const QString& ext) -> std::optional<QString> {
        extension = ext;
        return QString::fromStdString(target.string());
    });
    Control<QPushButton>(*dialog, "393")->click();
    EXPECT_EQ(extension.toStdWString(), FormatText(MSG_LOG_SAVE_EXTENSION));
    // The log came as UTF-8 and is saved as UTF-16: C3 BC becomes FC 00, after the mark FF FE. The
    // line end stays a single \n.
    EXPECT_EQ(ReadAll(target), Utf16File(L"[a] info gr\u00FC\u00DF\n"));

    // A cancelled choice writes nothing; a folder that is not there says so.
    SetSaveFileChooser([](QWidget*, const QString&, const QString&) { return std::optional<QString>(); });
    Control<QPushButton>(*dialog, "393")->click();
    SetSaveFileChooser([&](QWidget*, const QString&, const QString&) {
        // The folder "missing" does not exist, so the file cannot be created, and the message must
        // name the path.
        return std::optional<QString>(QString::fromStdString((console.dir / "missing/x.txt").string()));
    });
    console.console->services.boxes.clear();
    Control<QPushButton>(*dialog, "393")->click();
    ASSERT_EQ(console.console->services.boxes.size(), 1u);
    EXPECT_NE(console.console->services.boxes[0].text.find(L"missing/x.txt"), std::wstring::npos);
}

TEST_F(LogViewerTest, TheTextGrowsWithTheDialogAndTheButtonsKeepToTheRight) {
    auto dialog = Open(7, CShowLogFileDlg::kAllProducts);
    QWidget* text = Control<QWidget>(*dialog, "148");
    QWidget* close = Control<QWidget>(*dialog, "1");
    QWidget* save = Control<QWidget>(*dialog, "393");
    QWidget* sources = Control<QWidget>(*dialog, "233");
    // Copies of the rectangles taken before the resize, since geometry() reports the current
    // state.
    const QRect before[] = {text->geometry(), close->geometry(), save->geometry(), sources->geometry()};
    dialog->resize(dialog->width() + 100, dialog->height() + 50);
    // Lets pending layout work finish before the new positions are read.
    QApplication::processEvents();
    // Only the right and bottom edges move, by 100 and 50, so the text field takes up all the new
    // room.
    EXPECT_EQ(text->geometry(), before[0].adjusted(0, 0, 100, 50));
    // Shifted by 100 to the right but not down: the buttons keep their size and their height in
    // the dialog. The source box does not move at all.
    EXPECT_EQ(close->geometry(), before[1].translated(100, 0));
    EXPECT_EQ(save->geometry(), before[2].translated(100, 0));
    EXPECT_EQ(sources->geometry(), before[3]);
}

}  // namespace
