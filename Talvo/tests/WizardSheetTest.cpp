// The console's wizard sheet under the offscreen platform: which buttons
// the flags show and enable, Enter on the offered step, the steps the
// pages refuse, the answer of a finished run, and pages added and removed
// while the wizard runs.

#include "CMMCDialogs.h"
#include "DialogTestSupport.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A page that offers the steps it was given and records what the wizard
// asked of it.
class StepPage : public CSafePropertyPage {
public:
    StepPage(int id, int flags, std::vector<std::string>& log) : CSafePropertyPage(id, 0), m_flags(flags), m_log(log) {}

    void OnSetActive() override {
        m_log.push_back(Name() + " active");
        if (auto* wizard = dynamic_cast<CMMCWizardSheet*>(Sheet())) wizard->SetWizardButtons(m_flags);
    }
    bool OnKillActive() override { return Record("leave", leave); }
    bool OnWizardBack() override { return Record("back", back); }
    bool OnWizardNext() override { return Record("next", next); }
    bool OnWizardFinish() override { return Record("finish", finish); }

    bool leave = true;
    bool back = true;
    bool next = true;
    bool finish = true;

private:
    std::string Name() const { return objectName().toStdString(); }
    bool Record(const char* step, bool answer) {
        m_log.push_back(Name() + " " + step);
        return answer;
    }

    int m_flags;
    std::vector<std::string>& m_log;
};

// A wizard that records its start and, when told, goes to another page
// on Next than the one after.
class StartingWizard : public CMMCWizardSheet {
public:
    explicit StartingWizard(std::vector<std::string>& log) : CMMCWizardSheet(QStringLiteral("Wizard")), m_log(log) {}

    bool jump = false;
    int jumpTarget = -1;

protected:
    void OnWizardStart() override { m_log.push_back("start"); }
    int OnWizardNext() override { return jump ? jumpTarget : CMMCWizardSheet::OnWizardNext(); }

private:
    std::vector<std::string>& m_log;
};

struct WizardSheetTest : ::testing::Test {
    QApplication& app = DialogTestApp();
    std::vector<std::string> log;
    StartingWizard wizard{log};
    StepPage first{901, CMMCWizardSheet::kNext, log};
    StepPage middle{902, CMMCWizardSheet::kBack | CMMCWizardSheet::kNext, log};
    StepPage last{903, CMMCWizardSheet::kBack | CMMCWizardSheet::kFinish, log};

    void Start(std::initializer_list<StepPage*> pages) {
        for (StepPage* page : pages) wizard.AddPage(page);
        wizard.show();
        log.clear();
    }
    QPushButton* Button(int id) { return wizard.WizardButton(id); }
};

TEST_F(WizardSheetTest, TheFlagsShowAndEnableTheButtons) {
    using W = CMMCWizardSheet;
    struct Case {
        int flags;
        bool backEnabled;
        bool nextShown;
        bool nextEnabled;
        bool finishEnabled;
    };
    const Case cases[] = {
        {0, false, true, false, false},
        {W::kBack, true, true, false, false},
        {W::kNext, false, true, true, false},
        {W::kBack | W::kNext, true, true, true, false},
        {W::kFinish, false, false, false, true},
        {W::kBack | W::kFinish, true, false, false, true},
        {W::kDisabledFinish, false, false, false, false},
        {W::kBack | W::kDisabledFinish, true, false, false, false},
        // Finish takes the place of Next even when Next is asked for too.
        {W::kNext | W::kFinish, false, false, true, true},
    };
    Start({&first, &last});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        wizard.SetWizardButtons(c.flags);
        EXPECT_EQ(wizard.WizardButtons(), c.flags);
        EXPECT_TRUE(Button(W::kBackButton)->isVisible());
        EXPECT_EQ(Button(W::kBackButton)->isEnabled(), c.backEnabled);
        EXPECT_EQ(Button(W::kNextButton)->isVisible(), c.nextShown);
        EXPECT_EQ(Button(W::kNextButton)->isEnabled(), c.nextEnabled);
        EXPECT_EQ(Button(W::kFinishButton)->isVisible(), !c.nextShown);
        EXPECT_EQ(Button(W::kFinishButton)->isEnabled(), c.finishEnabled);
        // Enter takes the step that is offered.
        EXPECT_EQ(Button(W::kNextButton)->isDefault(), c.nextShown);
        EXPECT_EQ(Button(W::kFinishButton)->isDefault(), !c.nextShown);
    }
}

TEST_F(WizardSheetTest, TheWizardShowsNoTabsNoOkAndNoApply) {
    Start({&first, &last});
    EXPECT_FALSE(wizard.Tabs()->tabBar()->isVisible());
    ASSERT_NE(wizard.SheetButton(1), nullptr);
    EXPECT_FALSE(wizard.SheetButton(1)->isVisible());
    EXPECT_EQ(wizard.SheetButton(12321), nullptr);
    ASSERT_NE(wizard.WizardButton(2), nullptr);
    EXPECT_TRUE(wizard.WizardButton(2)->isVisible());
}

TEST_F(WizardSheetTest, TheFirstShowStartsTheWizardOnceThenActivatesThePage) {
    wizard.AddPage(&first);
    wizard.AddPage(&last);
    wizard.show();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "901 active"}));
    wizard.hide();
    log.clear();
    wizard.show();
    EXPECT_TRUE(log.empty());
}

TEST_F(WizardSheetTest, EnterTakesTheOfferedStepAndFinishAnswersItsId) {
    Start({&first, &last});
    QTest::keyClick(&wizard, Qt::Key_Return);
    ASSERT_EQ(wizard.ActiveIndex(), 1);
    EXPECT_TRUE(wizard.isVisible());
    QTest::keyClick(&wizard, Qt::Key_Return);
    EXPECT_EQ(wizard.result(), CMMCWizardSheet::kFinishButton);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"901 next", "901 leave", "903 active", "903 leave", "903 finish"}));
}

TEST_F(WizardSheetTest, APageOrAMissingFlagKeepsTheWizardWhereItIs) {
    Start({&first, &middle, &last});
    first.next = false;
    wizard.Next();
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    first.next = true;
    first.leave = false;
    wizard.Next();
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    first.leave = true;
    // Back is not offered on the first page, whatever the page would say.
    wizard.Back();
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    wizard.Next();
    ASSERT_EQ(wizard.ActiveIndex(), 1);

    middle.back = false;
    wizard.Back();
    EXPECT_EQ(wizard.ActiveIndex(), 1);
    // Finish is not offered on the middle page.
    wizard.Finish();
    EXPECT_EQ(wizard.result(), 0);
    wizard.Next();
    ASSERT_EQ(wizard.ActiveIndex(), 2);

    // A refused Finish, by leaving or by finishing, keeps the wizard open.
    last.leave = false;
    wizard.Finish();
    last.leave = true;
    last.finish = false;
    wizard.Finish();
    EXPECT_EQ(wizard.result(), 0);
    EXPECT_TRUE(wizard.isVisible());
    last.finish = true;
    Button(CMMCWizardSheet::kFinishButton)->click();
    EXPECT_EQ(wizard.result(), CMMCWizardSheet::kFinishButton);
}

TEST_F(WizardSheetTest, NextGoesToThePageItsStepNamesAndAnIndexWithoutAPageStays) {
    Start({&first, &middle, &last});
    wizard.jump = true;
    for (const int target : {-1, 3, 17}) {
        wizard.jumpTarget = target;
        wizard.Next();
        EXPECT_EQ(wizard.ActiveIndex(), 0) << target;
    }
    wizard.jumpTarget = 2;
    wizard.Next();
    EXPECT_EQ(wizard.ActiveIndex(), 2);
    EXPECT_EQ(wizard.Tabs()->currentWidget(), &last);
    wizard.Back();
    EXPECT_EQ(wizard.ActiveIndex(), 1);
}

TEST_F(WizardSheetTest, CancelAnswersTwo) {
    Start({&first, &last});
    wizard.WizardButton(2)->click();
    EXPECT_EQ(wizard.result(), 2);
    EXPECT_FALSE(wizard.isVisible());
}

TEST_F(WizardSheetTest, APageAddedWhileRunningIsReachedByNext) {
    Start({&first});
    wizard.AddPage(&last);
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    wizard.Next();
    ASSERT_EQ(wizard.ActiveIndex(), 1);
    EXPECT_EQ(wizard.Tabs()->currentWidget(), &last);
    EXPECT_EQ(wizard.WizardButtons(), CMMCWizardSheet::kBack | CMMCWizardSheet::kFinish);
}

TEST_F(WizardSheetTest, RemovingPagesWhileRunningKeepsAPageActive) {
    Start({&first, &middle, &last});
    wizard.Next();
    ASSERT_EQ(wizard.ActiveIndex(), 1);
    log.clear();

    // A page before the active one goes: the same page stays active.
    wizard.RemovePage(&first);
    EXPECT_EQ(wizard.PageCount(), 2);
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    EXPECT_EQ(wizard.Page(0), &middle);
    EXPECT_EQ(wizard.Tabs()->currentWidget(), &middle);
    EXPECT_TRUE(log.empty());

    // The active page goes: the one after it becomes active.
    wizard.RemovePage(&middle);
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    EXPECT_EQ(wizard.Page(0), &last);
    EXPECT_EQ(log, (std::vector<std::string>{"903 active"}));
    EXPECT_EQ(wizard.WizardButtons(), CMMCWizardSheet::kBack | CMMCWizardSheet::kFinish);

    // A page the wizard does not hold changes nothing.
    wizard.RemovePage(&first);
    EXPECT_EQ(wizard.PageCount(), 1);

    // The last active page goes: the one before it becomes active.
    wizard.AddPage(&first);
    wizard.Next();
    wizard.SetWizardButtons(CMMCWizardSheet::kBack);
    ASSERT_EQ(wizard.ActiveIndex(), 0) << "Next was not offered";
    wizard.SetActivePage(1);
    ASSERT_EQ(wizard.ActiveIndex(), 1);
    log.clear();
    wizard.RemovePage(&first);
    EXPECT_EQ(wizard.ActiveIndex(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"903 active"}));

    wizard.RemovePage(&last);
    EXPECT_EQ(wizard.PageCount(), 0);
    EXPECT_EQ(wizard.ActiveIndex(), -1);
}

}  // namespace
