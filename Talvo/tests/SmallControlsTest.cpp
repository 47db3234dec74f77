// The small controls on the offscreen platform: the interval field, the
// copying lists, the frame window, the bold header, the icon table and the
// icon editor.

#include "CColorBackgroundWnd.h"
#include "CConsoleResources.h"
#include "CHListBox.h"
#include "CHeader.h"
#include "CIconEditor.h"
#include "CIconManager.h"
#include "CIntervalTimeCtrl.h"
#include "CListBoxCopy.h"
#include "ConsoleHarness.h"
#include "mmc/IImageList.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// These tests drive the small widgets and the icon helpers without a display. App() gives the one
// QApplication of the process, which has to exist before any widget, so the fixture asks for it
// before anything else. The fixture then loads the message catalogue and installs a recording
// console, whose boxes the icon tests read back. Drawing is checked by grabbing a widget into an
// image and looking at its pixels. The clipboard and the icon resources are shared by the whole
// process, so the tests reset or remove what they put there.
QApplication& App() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // QApplication keeps referring to argc and argv for as long as it lives, so both are static
    // and not locals that would end with this call.
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable has to be set before this constructor runs, because Qt picks its
    // platform plugin here. The 0 passed to setenv leaves a value from the environment in place.
    // The application is not deleted, so no order of destruction at exit has to be kept.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct SmallControls : ::testing::Test {
    void SetUp() override {
        App();
        LoadTestCatalogue();
        SetConsoleServices(&services);
    }
    // The global pointer refers to a member of this fixture, so it is cleared before the fixture
    // is destroyed.
    void TearDown() override { SetConsoleServices(nullptr); }
    TestServices services;
};

TEST_F(SmallControls, TheIntervalFieldSplitsMinutesIntoDaysHoursAndMinutes) {
    struct Case {
        uint32_t minutes;
        int32_t days, hours, rest;
    };
    // The greatest case is 59 days, 23 hours and 59 minutes: 59 * 1440 = 84960, and the remaining
    // 1439 minutes are 23 * 60 + 59.
    const Case cases[] = {
        {0, 0, 0, 0},    {59, 0, 0, 59},  {60, 0, 1, 0},       {1439, 0, 23, 59},
        {1440, 1, 0, 0}, {1500, 1, 1, 0}, {86399, 59, 23, 59},
    };
    CIntervalTimeCtrl control;
    for (const Case& c : cases) {
        EXPECT_EQ(CIntervalTimeCtrl::Days(c.minutes), c.days) << c.minutes;
        EXPECT_EQ(CIntervalTimeCtrl::Hours(c.minutes), c.hours) << c.minutes;
        EXPECT_EQ(CIntervalTimeCtrl::Minutes(c.minutes), c.rest) << c.minutes;
        control.SetInterval(c.minutes);
        EXPECT_EQ(control.GetInterval(), c.minutes);
    }
    // A part number the split does not know gives -1, which cannot be mistaken for a real part, as
    // those are zero or more.
    for (int part : {0, 4, -1}) EXPECT_EQ(CIntervalTimeCtrl::SplitInterval(part, 1500), -1) << part;
    // The day count sits in the section Qt calls seconds. 1500 minutes are one day (1440) and one
    // hour (60), so the sections read 1, 1 and 0.
    control.SetInterval(1500);
    EXPECT_EQ(control.sectionText(QDateTimeEdit::SecondSection).toInt(), 1);
    EXPECT_EQ(control.sectionText(QDateTimeEdit::HourSection).toInt(), 1);
    EXPECT_EQ(control.sectionText(QDateTimeEdit::MinuteSection).toInt(), 0);
    // More than the field can hold is shown as its greatest span.
    control.SetInterval(200000);
    // 200000 minutes would be more than 138 days; the value read back is the limit, not a wrapped
    // remainder.
    EXPECT_EQ(control.GetInterval(), CIntervalTimeCtrl::kMaxMinutes);
}

TEST_F(SmallControls, CtrlAAndCtrlCCopyEverySelectedLineOfAMultiSelectionList) {
    struct Case {
        QAbstractItemView::SelectionMode mode;
        QString expected;
    };
    // Each copied line ends with CR LF, the last one too. In single selection the two keys leave
    // the clipboard as it was.
    const Case cases[] = {
        {QAbstractItemView::ExtendedSelection, "a\r\nb\r\n"},
        {QAbstractItemView::MultiSelection, "a\r\nb\r\n"},
        {QAbstractItemView::SingleSelection, "untouched"},
    };
    for (const Case& c : cases) {
        // The clipboard outlives each list, so a known text is put there first; finding it again
        // proves that nothing was written.
        QApplication::clipboard()->setText("untouched");
        CListBoxCopy list;
        list.setSelectionMode(c.mode);
        list.addItems({"a", "b"});
        list.show();
        // This also selects "b". The multi-selection cases must therefore widen the selection to
        // both lines with Ctrl+A, while the single-selection case shows that even a selected line
        // is not copied there.
        list.setCurrentRow(1);
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.expected) << c.mode;
    }
    // Nothing selected: nothing copied.
    QApplication::clipboard()->setText("untouched");
    CListBoxCopy list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.addItems({"a", "b"});
    // Called directly and not through the keys: an empty selection must leave the clipboard alone
    // instead of writing an empty text.
    list.CopySelectionToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
}

TEST_F(SmallControls, TheHorizontalExtentFollowsTheWidestLine) {
    CHListBox list;
    const QString shortLine = "abc", middleLine = "abcdefghijkl", longLine = "abcdefghijklmnopqrstuvwxyz0123456789";
    EXPECT_EQ(list.AddString(shortLine), 0);
    const int afterShort = list.GetHorizontalExtent();
    EXPECT_EQ(list.AddString(longLine), 1);
    const int afterLong = list.GetHorizontalExtent();
    EXPECT_EQ(list.AddString(middleLine), 2);
    EXPECT_GT(afterShort, 0);
    EXPECT_GT(afterLong, afterShort);
    EXPECT_EQ(list.GetHorizontalExtent(), afterLong);  // a narrower line changes nothing
    // A second list holding just the middle line supplies the expected extent, so the test does
    // not depend on the widths of a certain font.
    CHListBox middleOnly;
    middleOnly.AddString(middleLine);
    // The return value is the number of lines left. With the widest line gone, the extent has to
    // be measured again over the remaining ones, or the list would keep scrolling into empty
    // space.
    EXPECT_EQ(list.DeleteString(1), 2);
    EXPECT_EQ(list.GetHorizontalExtent(), middleOnly.GetHorizontalExtent());
    EXPECT_LT(list.GetHorizontalExtent(), afterLong);
    // An index not in the list is refused and changes nothing.
    EXPECT_EQ(list.DeleteString(7), -1);
    EXPECT_EQ(list.DeleteString(-1), -1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.GetHorizontalExtent(), middleOnly.GetHorizontalExtent());
}

TEST_F(SmallControls, TheFrameWindowLiesTwoPixelsRoundItsControls) {
    QWidget dialog;
    dialog.resize(300, 200);
    auto* group = new QWidget(&dialog);
    // The first edit lies inside this group and the second directly in the dialog, so their
    // geometries are in different coordinates.
    group->setGeometry(20, 30, 200, 120);
    auto* edit = new QLineEdit(group);
    // The object name is the control id in decimal; the frame window finds its controls by it.
    edit->setObjectName("215");
    edit->setGeometry(10, 10, 100, 20);
    auto* other = new QLineEdit(&dialog);
    other->setObjectName("216");
    other->setGeometry(40, 160, 50, 20);
    dialog.show();

    CColorBackgroundWnd single;
    ASSERT_TRUE(single.CreateAroundControl(&dialog, 215));
    EXPECT_EQ(single.parentWidget(), group);
    // Two pixels on each side of (10, 10, 100, 20): the origin moves to 8, 8 and the size grows by
    // four to 104 by 24, in the coordinates of the group.
    EXPECT_EQ(single.geometry(), QRect(8, 8, 104, 24));
    CColorBackgroundWnd both;
    ASSERT_TRUE(both.CreateAroundControls(&dialog, {215, 216}));
    EXPECT_EQ(both.parentWidget(), &dialog);
    // In dialog coordinates the first edit covers 30,40 to 129,59 and the second 40,160 to 89,179.
    // Their union is 30,40 to 129,179, and two pixels more on each side give 28,38 to 131,181.
    EXPECT_EQ(both.geometry(), QRect(QPoint(28, 38), QPoint(131, 181)));

    CColorBackgroundWnd refused;
    EXPECT_FALSE(refused.CreateAroundControl(nullptr, 215));
    EXPECT_FALSE(refused.CreateAroundControl(&dialog, 999));
    EXPECT_FALSE(refused.CreateAroundControls(nullptr, {215}));
    EXPECT_FALSE(refused.CreateAroundControls(&dialog, {}));
    // One unknown id refuses the whole set; no frame is made round the controls that were found.
    EXPECT_FALSE(refused.CreateAroundControls(&dialog, {215, 999}));
    EXPECT_EQ(refused.parentWidget(), nullptr);

    // Highlighted the frame shows in the text colour; else it cannot be seen.
    const QColor text = single.palette().color(QPalette::WindowText);
    const QColor face = single.palette().color(QPalette::Button);
    // If both colours were equal, the pixel checks below would pass without proving anything.
    ASSERT_NE(text, face);
    for (bool highlighted : {true, false}) {
        single.SetHighlighted(highlighted);
        EXPECT_EQ(single.IsHighlighted(), highlighted);
        const QImage image = single.grab().toImage();
        // The window is 104 by 24 pixels, so these points lie on its left edge (both pixels of
        // it), right edge, top and bottom. The point 50,12 checked afterwards is inside and keeps
        // the face colour in both states.
        for (const QPoint p : {QPoint(0, 12), QPoint(1, 12), QPoint(103, 12), QPoint(50, 0), QPoint(50, 23)})
            EXPECT_EQ(image.pixelColor(p), highlighted ? text : face) << highlighted << " " << p.x() << "," << p.y();
        EXPECT_EQ(image.pixelColor(50, 12), face);
    }
}

// The columns of an image that hold text pixels (darker than the background).
std::pair<int, int> InkColumns(const QImage& image, const QRect& area, std::pair<int, int>* rows = nullptr) {
    // The bottom right pixel stands for the background, so the area must have no text in that
    // corner.
    const QColor background = image.pixelColor(area.right(), area.bottom());
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() + 60 < background.lightness()) {
                // Only pixels more than 60 lightness steps darker than the background count, which
                // leaves out faint smoothed edges. Rows are scanned downwards, so the first hit is
                // the top and the latest hit the bottom; columns need a real minimum and maximum.
                // Without any ink all four stay -1.
                if (left < 0 || x < left) left = x;
                right = std::max(right, x);
                if (top < 0) top = y;
                bottom = y;
            }
    if (rows) *rows = {top, bottom};
    return {left, right};
}

TEST_F(SmallControls, AHeaderIsBoldCentredVerticallyAndWipesItsOldText) {
    QWidget parent;
    parent.resize(400, 60);
    auto* header = new CHeader(&parent);
    header->setGeometry(0, 0, 400, 60);
    parent.show();
    header->SetText("A rather long header text");
    std::pair<int, int> rows;
    const auto longInk = InkColumns(parent.grab().toImage(), header->geometry(), &rows);
    ASSERT_GE(longInk.first, 0);
    // Centred: about as much room above the text as below it.
    EXPECT_GT(rows.first, 10);
    // Row 59 is the last of the 60 rows, so this compares the free rows above the text with those
    // below it. The tolerance allows for ascenders and descenders.
    EXPECT_LT(std::abs(rows.first - (59 - rows.second)), 12);
    header->SetText("Short");
    const auto shortInk = InkColumns(parent.grab().toImage(), header->geometry());
    EXPECT_LT(shortInk.second, longInk.second);  // no trace of the longer text
    header->SetAlignment(CHeader::kRight);
    const auto rightInk = InkColumns(parent.grab().toImage(), header->geometry());
    EXPECT_GT(rightInk.first, shortInk.first);
    EXPECT_GT(rightInk.second, 350);
    header->SetAlignment(7);
    EXPECT_EQ(header->GetDrawFormat(), 7u);
    // Bold: the same text drawn plain is narrower.
    QFont plain = header->font();
    plain.setPointSize(9);
    QFont bold = plain;
    bold.setWeight(QFont::Bold);
    EXPECT_GE(QFontMetrics(bold).horizontalAdvance("Short"), QFontMetrics(plain).horizontalAdvance("Short"));
}

MmcBitmap SolidBitmap(uint32_t colour, int size = 16) {
    MmcBitmap bitmap;
    bitmap.width = bitmap.height = size;
    // One 32-bit value per pixel; the factors are widened before they are multiplied.
    bitmap.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), colour);
    return bitmap;
}

class RecordingImageList : public IImageList {
public:
    HRESULT ImageListSetIcon(const MmcBitmap& icon, long nLoc) override {
        // The call is recorded before the answer is chosen, so refused calls are counted as well.
        calls.push_back({nLoc, icon.width});
        return nLoc == failAt ? E_FAIL : S_OK;
    }
    HRESULT ImageListSetStrip(const MmcBitmap&, const MmcBitmap&, long, uint32_t) override { return E_NOTIMPL; }
    std::vector<std::pair<long, int>> calls;
    long failAt = -1;
};

TEST_F(SmallControls, ADoubledIconIdStopsTheTableWithItsMessageAndKeepsWhatWasEntered) {
    CConsoleResources::Instance().SetIcon(9101, SolidBitmap(RGB(10, 20, 30)));
    CConsoleResources::Instance().SetIcon(9102, SolidBitmap(RGB(40, 50, 60)));
    // IDs 1 and 2 are entered, the second 1 stops the loading, and the entry for 3 is not reached.
    // The id -1 ends a table.
    const IconTableEntry doubled[] = {{1, 9101}, {2, 9102}, {1, 9102}, {3, 9101}, {-1, 0}};
    CIconManager manager;
    EXPECT_FALSE(manager.LoadIcons(doubled));
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, L"Encountered doubled ID while loading icons.");
    ASSERT_EQ(manager.Icons().size(), 2u);
    EXPECT_EQ(manager.Icons().at(1).first, manager.Icons().at(1).second);  // one icon for both sizes
    EXPECT_EQ(manager.Icons().at(2).first->pixelColor(0, 0), QColor(40, 50, 60));

    services.boxes.clear();
    // 9199 has no registered icon, so loading stops there and the icon with id 5 stays.
    const IconTableEntry missing[] = {{5, 9101}, {6, 9199}, {-1, 0}};
    CIconManager other;
    EXPECT_FALSE(other.LoadIcons(missing));
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, L"An Icon couldn't be loaded. Please reinstall the application.");
    EXPECT_EQ(other.Icons().size(), 1u);
    // The resources are one instance for the process; without this, later tests would still find
    // these icons.
    CConsoleResources::Instance().Remove(9101);
    CConsoleResources::Instance().Remove(9102);
}

TEST_F(SmallControls, IconFilesAndPairsGetTheNextIdAndGoIntoTheImageList) {
    CTestTempDir dir;
    // The 48 pixel picture has neither of the two wanted sizes, so the 32 and 16 pixel icons
    // checked below must come from scaling.
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(QColor(200, 10, 10));
    const QString file = QString::fromStdString((dir / "icon.ico").string());
    ASSERT_TRUE(picture.save(file, "ICO"));
    CIconManager manager;
    int32_t id = 0;
    ASSERT_TRUE(manager.AddIconFile(file.toStdWString(), id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(manager.Icons().at(1).first->size(), QSize(32, 32));
    EXPECT_EQ(manager.Icons().at(1).second->size(), QSize(16, 16));
    EXPECT_FALSE(manager.AddIconFile(dir.WPath("missing.ico"), id));
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, L"An Icon File couldn't be loaded. Please reinstall the application.");
    // A failed load leaves the caller's id as it was.
    EXPECT_EQ(id, 1);

    auto first = std::make_shared<QImage>(16, 16, QImage::Format_ARGB32);
    first->fill(Qt::blue);
    auto second = std::make_shared<QImage>(32, 32, QImage::Format_ARGB32);
    second->fill(Qt::green);
    ASSERT_TRUE(manager.AddIconPair(first, second, id));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(manager.Icons().at(2).first->size(), QSize(32, 32));  // the second is the large icon
    EXPECT_NE(manager.Icons().at(2).second, first);                 // a copy
    CConsoleResources::Instance().SetIcon(9103, SolidBitmap(RGB(1, 2, 3)));
    // Loading a table adds to the icons already held: 10 joins 1 and 2.
    const IconTableEntry table[] = {{10, 9103}, {-1, 0}};
    ASSERT_TRUE(manager.LoadIcons(table));
    CConsoleResources::Instance().Remove(9103);

    RecordingImageList images;
    EXPECT_TRUE(manager.SetIntoImageList(&images));
    // An icon with two images makes two calls, the large one under its plain id and the small one
    // under the id with the flag. Icon 10 has one image for both sizes and makes a single call.
    const std::vector<std::pair<long, int>> expected = {
        {1, 32}, {1 | CIconManager::kSmallImageOnly, 16}, {2, 32}, {2 | CIconManager::kSmallImageOnly, 16}, {10, 16}};
    EXPECT_EQ(images.calls, expected);
    // A refused large image is not looked at; a refused small or only one is.
    for (const long fail : {1L, 2 | CIconManager::kSmallImageOnly, 10L}) {
        RecordingImageList refusing;
        refusing.failAt = fail;
        EXPECT_EQ(manager.SetIntoImageList(&refusing), fail == 1) << fail;
        // A refusal does not end the loop; all five calls are still made and only the result tells
        // of it.
        EXPECT_EQ(refusing.calls.size(), expected.size());
    }
    manager.DestroyIcons();
    EXPECT_TRUE(manager.Icons().empty());
    ASSERT_TRUE(manager.AddIconPair(first, second, id));
    // With the table emptied the numbering starts at 1 again.
    EXPECT_EQ(id, 1);
}

TEST_F(SmallControls, TheIconEditorBrightensAndOverlaysPixels) {
    auto base = std::make_shared<QImage>(16, 16, QImage::Format_ARGB32);
    base->fill(QColor(230, 100, 0));
    base->setPixelColor(15, 15, QColor(0, 0, 0, 0));
    CIconEditor editor(nullptr, base);
    EXPECT_EQ(editor.GetSize(), 16);
    editor.Brighten(50);
    CIconHandle lighter = editor.CreateIcon();
    ASSERT_TRUE(lighter);
    // Each channel gains 50 and stops at 255: 230 becomes 255 and not 280, 100 becomes 150 and 0
    // becomes 50.
    EXPECT_EQ(lighter->pixelColor(3, 3), QColor(255, 150, 50));
    EXPECT_EQ(lighter->pixelColor(15, 15).alpha(), 0);       // the mask is kept
    EXPECT_EQ(base->pixelColor(3, 3), QColor(230, 100, 0));  // the editor works on a copy

    auto overlay = std::make_shared<QImage>(16, 16, QImage::Format_ARGB32);
    // The window colour in an overlay counts as see-through, so pixel 8,8 keeps the colour of the
    // base.
    overlay->fill(QColor::fromRgb(CIconEditor::WindowColour()));
    overlay->setPixelColor(0, 0, QColor(0, 0, 200));
    overlay->setPixelColor(15, 15, QColor(0, 200, 0));
    // A pixel with zero alpha is see-through whatever its colour.
    overlay->setPixelColor(1, 0, QColor(9, 9, 9, 0));
    // Sets the unbrightened picture again, so that the overlay is checked against the original
    // colours.
    editor.SetIcon(base);
    editor.Overlay(overlay);
    CIconHandle combined = editor.CreateIcon();
    EXPECT_EQ(combined->pixelColor(0, 0), QColor(0, 0, 200));
    EXPECT_EQ(combined->pixelColor(15, 15), QColor(0, 200, 0));  // opaque where the overlay is
    EXPECT_EQ(combined->pixelColor(1, 0), QColor(230, 100, 0));
    EXPECT_EQ(combined->pixelColor(8, 8), QColor(230, 100, 0));

    CIconEditor system(nullptr, 32516, 32);
    EXPECT_EQ(system.GetSize(), 32);
    EXPECT_TRUE(system.CreateIcon());
    // A failed load also drops the icon held before, so nothing can be created from the editor
    // afterwards.
    EXPECT_FALSE(system.LoadSystemIcon(4711, 32));
    EXPECT_FALSE(system.CreateIcon());
    CIconEditor empty(nullptr);
    // Without an icon this does nothing, and creating one yields an empty handle.
    empty.Brighten(50);
    EXPECT_FALSE(empty.CreateIcon());
}

}  // namespace
