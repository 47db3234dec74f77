// The console's sheet around a GUI plug-in's configuration dialog
// (offscreen): the widget framed exactly, the defaults check box and its
// rules, the buttons and their results, resizing, and the widget handed
// back.

#include "CGuiPluginPropertySheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "PluginHostMessageIds.h"

#include "DataTypes/CConfigTree.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The plug-in's side: a configuration dialog that records what it is
// given and gives back what the test sets.
class PluginDialog : public QWidget, public CGuiPluginCallbacks {
public:
    // Each call is appended as a (base, own) pair, so a test can check how often the sheet loaded
    // the plug-in, in which order and with what.
    void setConfiguration(const CPluginConfigData& base, const CPluginConfigData& own) override {
        loads.emplace_back(base, own);
    }
    // A refusal returns before result is written, so the caller's data stays as it was.
    bool getConfiguration(CPluginConfigData& result) override {
        if (!accept) return false;
        result = answer;
        return true;
    }
    std::vector<std::pair<CPluginConfigData, CPluginConfigData>> loads;
    // The delay of 45 differs from the 30 of the defaults and the 40 of the inherited data, so a
    // stored tree that equals this can only have come from the dialog.
    CPluginConfigData answer = {{L"agent.general", {{L"registration_delay", L"45"}}}};
    bool accept = true;
};

// Builds a tree from the section map form, so the tests can write their data as literals and
// compare it in that form again.
CConfigTree TreeOf(const CPluginConfigData& data) {
    CConfigTree tree;
    tree.LoadFromSectionMap(data);
    return tree;
}

// Defaults and inherited data share section and key and differ only in the value, 30 against 40,
// which is how a recorded load shows its source.
const CPluginConfigData kDefaults = {{L"agent.general", {{L"registration_delay", L"30"}}}};
const CPluginConfigData kInherited = {{L"agent.general", {{L"registration_delay", L"40"}}}};

// Holds everything a sheet is given by address: the dialog, the three trees and the services. The
// sheets are locals of the test bodies, so they are gone before TearDown deletes the dialog.
struct GuiPluginPropertySheetTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        SetConsoleServices(&services);
        // Created without a parent, so the fixture owns it. Qt needs an application object before
        // the first widget, hence DialogTestApp above.
        plugin = new PluginDialog();
        plugin->resize(660, 440);
        plugin->hide();
        defaults = TreeOf(kDefaults);
        inherited = TreeOf(kInherited);
    }
    void TearDown() override {
        // If the dialog has already been destroyed, the QPointer is null and the delete does
        // nothing.
        delete plugin.data();
        SetConsoleServices(nullptr);
    }
    // The dialog is passed twice because it plays two parts, the widget to frame and the callbacks
    // to load and query. The trees go in by address, so a test has to set own before or after this
    // call knowing that the sheet works on the same object.
    std::unique_ptr<CGuiPluginPropertySheet> Make(bool showCheck, bool disableDefaults = false, bool resizable = false,
                                                  int mode = CGuiPluginPropertySheet::kConfiguration) {
        GuiPluginDialogInfo info;
        info.width = 660;
        info.height = 440;
        info.Resizable = resizable;
        info.ShowDefaultsCheck = showCheck;
        return std::make_unique<CGuiPluginPropertySheet>(plugin.data(), plugin.data(), &defaults, &inherited, &own,
                                                         QStringLiteral("Configuration"), mode, info, disableDefaults);
    }

    TestServices services;
    // QPointer turns null when the widget is destroyed, so a test can tell a dialog handed back
    // from one deleted along with its sheet.
    QPointer<PluginDialog> plugin;
    CConfigTree defaults;
    CConfigTree inherited;
    CConfigTree own;
};

TEST_F(GuiPluginPropertySheetTest, TheSheetFramesThePluginsDialogExactlyAndHandsItBack) {
    // The frame is what the sheet has beyond its page, and it is added to the dialog's size: 400 -
    // 380 = 20 and 300 - 220 = 80 give 660 + 20 = 680 by 440 + 80 = 520. The next line starts from
    // a larger sheet with the same frame and must shrink to the same size.
    EXPECT_EQ(CGuiPluginPropertySheet::FittedSheetSize({400, 300}, {380, 220}, {660, 440}), QSize(680, 520));
    EXPECT_EQ(CGuiPluginPropertySheet::FittedSheetSize({900, 700}, {880, 620}, {660, 440}), QSize(680, 520));
    auto sheet = Make(false);
    sheet->show();
    EXPECT_EQ(plugin->parentWidget(), sheet.get());
    EXPECT_EQ(plugin->size(), QSize(660, 440));
    EXPECT_EQ(plugin->geometry(), sheet->PageArea());
    // The dialog lies below the tab bar, where the page would be.
    const QRect tabBar(sheet->Tabs()->tabBar()->mapTo(sheet.get(), QPoint(0, 0)), sheet->Tabs()->tabBar()->size());
    // QRect::bottom() is the last row inside the rectangle, so the first row below the tab bar is
    // one further.
    EXPECT_GE(plugin->geometry().top(), tabBar.bottom() + 1);
    EXPECT_FALSE(plugin->geometry().intersects(tabBar));
    EXPECT_FALSE(plugin->isHidden());
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize()) << "not resizable";
    EXPECT_EQ(sheet->PageCount(), 1);
    EXPECT_EQ(sheet->Tabs()->tabText(0), QStringLiteral("Test"));
    // A QWidget deletes its children when it is destroyed. The dialog was a child of the sheet
    // until now, so it survives only if the sheet gives it up first.
    sheet.reset();
    ASSERT_FALSE(plugin.isNull());
    EXPECT_EQ(plugin->parentWidget(), nullptr);
}

TEST_F(GuiPluginPropertySheetTest, TheDefaultsCheckTakesThePlaceOfTheDefaultsButton) {
    const struct {
        const char* what;
        bool showCheck;
        CPluginConfigData own;
        bool disable;
        bool checked;
        bool enabled;
    } cases[] = {
        {"no check box", false, {}, false, false, false},
        {"a node without own data", true, {}, false, true, true},
        {"a node with own data", true, kInherited, false, false, true},
        {"defaults enforced", true, kInherited, true, true, false},
    };
    // The box starts checked when the node has no own data or the defaults are enforced, and only
    // enforcement disables it. In the last row enforcement wins over the own data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        own = TreeOf(c.own);
        auto sheet = Make(c.showCheck, c.disable);
        auto* button = sheet->findChild<QPushButton*>("213");
        ASSERT_NE(button, nullptr);
        // The sheet is not shown here, so isVisible() would be false for every child. isHidden()
        // tells whether the button itself was hidden.
        EXPECT_EQ(button->isHidden(), c.showCheck);
        auto* check = sheet->findChild<QCheckBox*>("1005");
        ASSERT_EQ(check != nullptr, c.showCheck);
        // The first case has no check box, and the checks below would go through a null pointer.
        if (!check) continue;
        EXPECT_EQ(check->text().toStdWString(), FormatText(MSG_PLUGIN_DEFAULTS_CHECK));
        EXPECT_EQ(check->isChecked(), c.checked);
        EXPECT_EQ(check->isEnabled(), c.enabled);
    }

    // Checked, the plug-in shows the defaults alone; cleared, the inherited
    // and the own data.
    own = TreeOf({{L"agent.general", {{L"drop_events", L"2"}}}});
    // With own data present the box starts cleared, so the first click checks it and the second
    // clears it again.
    auto sheet = Make(true);
    auto* check = sheet->findChild<QCheckBox*>("1005");
    check->click();
    check->click();
    // The list is not emptied in this test, so a count of two also shows that building the sheets
    // loads nothing into the dialog.
    ASSERT_EQ(plugin->loads.size(), 2u);
    EXPECT_EQ(plugin->loads[0].first, kDefaults);
    EXPECT_TRUE(plugin->loads[0].second.empty());
    EXPECT_EQ(plugin->loads[1].first, kInherited);
    EXPECT_EQ(plugin->loads[1].second, (CPluginConfigData{{L"agent.general", {{L"drop_events", L"2"}}}}));
}

TEST_F(GuiPluginPropertySheetTest, OkAndSaveOnlyStoreTheOwnTreeAndARefusalKeepsTheSheetOpen) {
    const struct {
        const char* button;
        int result;
    } cases[] = {{"1", 1}, {"341", 341}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Emptied for each button, or the data stored by the first case would make the check after
        // the refusal fail in the second.
        own = CConfigTree();
        plugin->accept = false;
        auto sheet = Make(false);
        sheet->show();
        sheet->SheetButton(std::stoi(c.button))->click();
        // The refused click must leave both the sheet open and the own tree empty. The same button
        // then closes the sheet once the dialog accepts, with its number as the result.
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(own.HasNoChildren());
        plugin->accept = true;
        sheet->SheetButton(std::stoi(c.button))->click();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), c.result);
        CPluginConfigData stored;
        own.SaveToSectionMap(stored);
        EXPECT_EQ(stored, plugin->answer);
    }
    // 213 loads the defaults alone.
    auto sheet = Make(false);
    // Drops whatever was recorded before, so the count below belongs to this click alone.
    plugin->loads.clear();
    sheet->SheetButton(213)->click();
    ASSERT_EQ(plugin->loads.size(), 1u);
    EXPECT_EQ(plugin->loads[0].first, kDefaults);
    EXPECT_TRUE(plugin->loads[0].second.empty());
    // OK reads "Send" in the configuration modes and is off in the modes
    // without OK.
    const struct {
        int mode;
        bool send;
        bool enabled;
    } modes[] = {{0, true, true}, {1, false, true}, {2, false, false}, {3, true, false}};
    for (const auto& m : modes) {
        auto modeSheet = Make(false, false, false, m.mode);
        QPushButton* ok = modeSheet->SheetButton(1);
        // Compares two truth values, so a row with send false demands any text other than "Send".
        // Mode 3 shows that text and enabled state are separate: it reads "Send" and is off.
        EXPECT_EQ(ok->text().toStdWString() == FormatText(MSG_SHEET_SEND), m.send) << m.mode;
        EXPECT_EQ(ok->isEnabled(), m.enabled) << m.mode;
    }
}

TEST_F(GuiPluginPropertySheetTest, AResizableSheetGrowsThePluginsDialogWithIt) {
    auto sheet = Make(false, false, true);
    EXPECT_NE(sheet->findChild<QWidget*>("32767"), nullptr);
    // The minimum is the size the plug-in asked for, without the frame added.
    EXPECT_EQ(sheet->minimumSize(), QSize(660, 440));
    sheet->show();
    const QSize before = sheet->size();
    sheet->resize(before + QSize(50, 20));
    // sendEvent delivers before it returns, so the dialog's size can be checked without running an
    // event loop. The growth counts once: 660 + 50 = 710 and 440 + 20 = 460.
    QResizeEvent event(sheet->size(), before);
    QApplication::sendEvent(sheet.get(), &event);
    EXPECT_EQ(plugin->size(), QSize(710, 460));
}

}  // namespace
