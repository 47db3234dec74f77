// The console's frame around a GUI plug-in's command dialog (offscreen):
// where the plug-in's widget goes and who owns it, OK and its refusal, the
// scheduling button's state and answer, and the resizing by anchors.

#include "CGuiPluginCommandsDlg.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "PluginHostMessageIds.h"

#include "DataTypes/CConfigTree.h"

#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The plug-in's side: a command page that accepts or refuses.
class PluginPage : public QWidget, public CGuiPluginCommandCallbacks {
public:
    bool GetCommandParameters(GuiPluginCommandParameters& parameters) override {
        ++calls;
        if (!accept) return false;
        parameters[L"app"] = L"/usr/bin/true";
        return true;
    }
    bool accept = true;
    int calls = 0;
};

struct GuiPluginCommandsDlgTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        SetConsoleServices(&services);
        page = new PluginPage();
        page->hide();
    }
    void TearDown() override {
        delete page.data();
        SetConsoleServices(nullptr);
    }
    std::unique_ptr<CGuiPluginCommandsDlg> Make(bool taskMode = false, uint32_t flags = 0, int32_t width = 0,
                                                int32_t height = 0) {
        return std::make_unique<CGuiPluginCommandsDlg>(nullptr, std::vector<uint32_t>{5}, page.data(), page.data(),
                                                       &tree, L"execute", taskMode, width, height, flags);
    }

    TestServices services;
    QPointer<PluginPage> page;
    CConfigTree tree;
};

TEST_F(GuiPluginCommandsDlgTest, ThePluginsWidgetSitsOnThePlaceholderAndGoesBackToThePlugin) {
    auto dialog = Make();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("316"));
    EXPECT_EQ(page->parentWidget(), dialog.get());
    EXPECT_EQ(page->geometry(), CCommandsDlgBase::PlaceholderRect());
    EXPECT_FALSE(page->isHidden());
    auto* placeholder = Control<QWidget>(*dialog, "306");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->geometry(), CCommandsDlgBase::PlaceholderRect());
    dialog.reset();
    // The dialog went; the plug-in's widget did not.
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page->parentWidget(), nullptr);
    EXPECT_TRUE(page->isHidden());
}

TEST_F(GuiPluginCommandsDlgTest, OkStoresOneSectionNamedAfterTheCommandAndARefusalKeepsTheDialogOpen) {
    auto dialog = Make();
    dialog->show();
    page->accept = false;
    Control<QPushButton>(*dialog, "1")->click();
    EXPECT_EQ(page->calls, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_TRUE(tree.HasNoChildren());

    page->accept = true;
    Control<QPushButton>(*dialog, "1")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 1);
    CPluginConfigData stored;
    tree.SaveToSectionMap(stored);
    EXPECT_EQ(stored, (CPluginConfigData{{L"execute", {{L"app", L"/usr/bin/true"}}}}));
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(GuiPluginCommandsDlgTest, SchedulingIsOfferedOnlyOutsideTaskModeAndWithoutTheThirdFlag) {
    const struct {
        bool taskMode;
        uint32_t flags;
        bool enabled;
    } cases[] = {{false, 0, true}, {false, 1, true}, {true, 0, false}, {false, 4, false}, {true, 5, false}};
    for (const auto& c : cases) {
        auto dialog = Make(c.taskMode, c.flags);
        EXPECT_EQ(Control<QPushButton>(*dialog, "319")->isEnabled(), c.enabled)
            << "task mode " << c.taskMode << ", flags " << c.flags;
    }

    // Parameters the plug-in refuses stop the scheduling first; without a
    // server the nodes' task names cannot be read, so no sheet opens and
    // nothing is kept.
    auto dialog = Make();
    dialog->show();
    page->accept = false;
    Control<QPushButton>(*dialog, "319")->click();
    EXPECT_EQ(page->calls, 1);
    EXPECT_TRUE(tree.HasNoChildren());
    page->accept = true;
    Control<QPushButton>(*dialog, "319")->click();
    EXPECT_EQ(page->calls, 2);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(dialog->GetScheduledTask(), nullptr);
}

TEST_F(GuiPluginCommandsDlgTest, AnchorsMoveTheEdgesTheyName) {
    const QRect rect(10, 20, 100, 50);
    const struct {
        int anchors;
        QRect moved;
    } cases[] = {
        {0, rect},
        {CGuiPluginCommandsDlg::kAnchorRight | CGuiPluginCommandsDlg::kAnchorBottom, {10, 20, 130, 40}},
        {CGuiPluginCommandsDlg::kAnchorLeft | CGuiPluginCommandsDlg::kAnchorRight, {40, 20, 100, 50}},
        {CGuiPluginCommandsDlg::kAnchorTop | CGuiPluginCommandsDlg::kAnchorBottom, {10, 10, 100, 50}},
        {15, {40, 10, 100, 50}},
        {CGuiPluginCommandsDlg::kAnchorLeft, {40, 20, 70, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGuiPluginCommandsDlg::AnchoredRect(rect, c.anchors, 30, -10), c.moved) << c.anchors;
    EXPECT_EQ(CGuiPluginCommandsDlg::MinimumTrackingSize(0, 0), QSize(350, 100));
    EXPECT_EQ(CGuiPluginCommandsDlg::MinimumTrackingSize(450, 370), QSize(450, 370));
}

TEST_F(GuiPluginCommandsDlgTest, AResizableDialogMovesItsButtonsAndGrowsThePluginsWidget) {
    auto dialog = Make(false, 1, 450, 370);
    EXPECT_NE(dialog->findChild<QWidget*>("32767"), nullptr);
    EXPECT_EQ(dialog->minimumSize(), QSize(450, 370));
    auto* ok = Control<QPushButton>(*dialog, "1");
    auto* schedule = Control<QPushButton>(*dialog, "319");
    const QRect okBefore = ok->geometry();
    const QRect scheduleBefore = schedule->geometry();
    const QRect pageBefore = page->geometry();
    dialog->show();
    dialog->resize(CCommandsDlgBase::kClientWidth + 40, CCommandsDlgBase::kClientHeight + 30);
    QResizeEvent event(dialog->size(), QSize(CCommandsDlgBase::kClientWidth, CCommandsDlgBase::kClientHeight));
    QApplication::sendEvent(dialog.get(), &event);
    EXPECT_EQ(ok->geometry(), okBefore.translated(40, 30));
    EXPECT_EQ(schedule->geometry(), scheduleBefore.translated(0, 30));
    EXPECT_EQ(page->geometry(), pageBefore.adjusted(0, 0, 40, 30));

    // Not resizable: a fixed size without grip.
    auto fixed = Make(false, 0, 450, 370);
    EXPECT_EQ(fixed->findChild<QWidget*>("32767"), nullptr);
    EXPECT_EQ(fixed->minimumSize(), fixed->maximumSize());
}

}  // namespace
