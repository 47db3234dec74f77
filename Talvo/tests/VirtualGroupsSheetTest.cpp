// The virtual-groups wizard on the offscreen platform, driven by its
// controls' ids: which buttons each page offers, the record each kind of
// filter gives, and an existing filter shown on its own page.

#include "CVirtualGroupsSheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

std::vector<console::CSoftwarePackageInfo> Packages() {
    console::CSoftwarePackageInfo core, mail;
    core.id = 3;
    core.name = L"Core";
    mail.id = 12;
    mail.name = L"Mail";
    return {core, mail};
}

struct VirtualGroupsSheetTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
    }
    void TearDown() override { SetConsoleServices(nullptr); }
    TestServices services;
};

// What the wizard's buttons offer now.
struct Buttons {
    bool next;
    bool finish;
    bool operator==(const Buttons&) const = default;
};
Buttons Offered(CVirtualGroupsSheet& sheet) {
    auto* next = Control<QPushButton>(sheet, "12324");
    auto* finish = Control<QPushButton>(sheet, "12325");
    return {next->isVisible() && next->isEnabled(), finish->isVisible() && finish->isEnabled()};
}

TEST_F(VirtualGroupsSheetTest, TheWelcomePageOffersNextOrFinishByKindOnceTheGroupHasAName) {
    struct Case {
        int kind;
        const char* name;
        Buttons buttons;
    };
    const Case cases[] = {
        {-1, "Desks", {false, false}}, {-1, "", {false, false}}, {0, "Desks", {false, true}}, {0, "", {false, false}},
        {1, "Desks", {true, false}},   {3, "", {false, false}},  {4, "Desks", {true, false}},
    };
    for (const Case& c : cases) {
        CVirtualGroupsSheet sheet(Packages(), L"Virtual group");
        sheet.show();
        Control<QComboBox>(sheet, "475")->setCurrentIndex(c.kind);
        Control<QLineEdit>(sheet, "1001")->setText(c.name);
        EXPECT_EQ(Offered(sheet), c.buttons) << c.kind << " '" << c.name << "'";
        EXPECT_FALSE(Control<QPushButton>(sheet, "12323")->isVisible()) << "no Back on the only page";
    }
}

TEST_F(VirtualGroupsSheetTest, TheErrorStateKindFinishesOnTheWelcomePageWithTheNameAlone) {
    CVirtualGroupsSheet sheet(Packages(), L"Virtual group");
    bool found = false;
    WhenModal<CVirtualGroupsSheet>(
        [](CVirtualGroupsSheet& running) {
            Control<QLineEdit>(running, "1001")->setText("Failing");
            Control<QComboBox>(running, "475")->setCurrentIndex(0);
            Control<QPushButton>(running, "12325")->click();
        },
        &found);
    EXPECT_EQ(sheet.DoModal(), CVirtualGroupsSheet::kFinishButton);
    EXPECT_TRUE(found);
    VirtualGroupFilterInfo filter;
    sheet.GetFilter(filter);
    EXPECT_EQ(filter.filterKind, 0);
    EXPECT_EQ(filter.filterName, L"Failing");
    EXPECT_EQ(filter.productId, -1);
    EXPECT_EQ(filter.moduleErrorFilter, -1);
    EXPECT_TRUE(filter.searchCriteria.empty());
    EXPECT_EQ(filter.lastNotificationPeriod, 0u);
}

// Each kind's page, set as the case says, and the record it gives.
struct KindCase {
    const char* what;
    int kind;
    std::function<void(CVirtualGroupsSheet&)> set;
    bool finish;
    std::function<void(const VirtualGroupFilterInfo&)> check;
};

TEST_F(VirtualGroupsSheetTest, EachKindsPageGivesItsPartOfTheRecord) {
    const KindCase cases[] = {
        {"both module boxes", 1, [](auto&) {}, true, [](const auto& f) { EXPECT_EQ(f.moduleErrorFilter, 3); }},
        {"out of date only", 1, [](auto& s) { Control<QCheckBox>(s, "1004")->setChecked(false); }, true,
         [](const auto& f) { EXPECT_EQ(f.moduleErrorFilter, 1); }},
        {"in error only", 1, [](auto& s) { Control<QCheckBox>(s, "1003")->setChecked(false); }, true,
         [](const auto& f) { EXPECT_EQ(f.moduleErrorFilter, 2); }},
        {"no module box", 1,
         [](auto& s) {
             Control<QCheckBox>(s, "1003")->setChecked(false);
             Control<QCheckBox>(s, "1004")->setChecked(false);
         },
         false, nullptr},
        {"a product installed", 2,
         [](auto& s) {
             Control<QComboBox>(s, "232")->setCurrentIndex(1);
             s.product.m_installed->setChecked(true);
         },
         true,
         [](const auto& f) {
             EXPECT_EQ(f.productId, 12);
             EXPECT_TRUE(f.installed);
         }},
        {"a product not installed", 2, [](auto&) {}, true,
         [](const auto& f) {
             EXPECT_EQ(f.productId, 3);
             EXPECT_FALSE(f.installed);
         }},
        {"a pattern", 3, [](auto& s) { Control<QLineEdit>(s, "472")->setText("pc*"); }, true,
         [](const auto& f) { EXPECT_EQ(f.searchCriteria, L"pc*"); }},
        {"no pattern", 3, [](auto&) {}, false, nullptr},
        {"seven days", 4, [](auto& s) { Control<QSpinBox>(s, "474")->setValue(7); }, true,
         [](const auto& f) { EXPECT_EQ(f.lastNotificationPeriod, 604800u); }},
        {"the default period", 4, [](auto&) {}, true,
         [](const auto& f) { EXPECT_EQ(f.lastNotificationPeriod, 14u * 86400u); }},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        CVirtualGroupsSheet sheet(Packages(), L"Virtual group");
        sheet.show();
        Control<QLineEdit>(sheet, "1001")->setText("Members");
        Control<QComboBox>(sheet, "475")->setCurrentIndex(c.kind);
        Control<QPushButton>(sheet, "12324")->click();
        ASSERT_EQ(sheet.Pages().size(), 2u);
        EXPECT_TRUE(Control<QPushButton>(sheet, "12323")->isEnabled()) << "Back";
        c.set(sheet);
        EXPECT_EQ(Offered(sheet), (Buttons{false, c.finish}));
        if (!c.finish) continue;
        Control<QPushButton>(sheet, "12325")->click();
        EXPECT_EQ(sheet.result(), CVirtualGroupsSheet::kFinishButton);
        VirtualGroupFilterInfo filter;
        sheet.GetFilter(filter);
        EXPECT_EQ(filter.filterKind, c.kind);
        EXPECT_EQ(filter.filterName, L"Members");
        c.check(filter);
    }
}

TEST_F(VirtualGroupsSheetTest, BackAndAnotherKindReplaceTheSecondPage) {
    CVirtualGroupsSheet sheet(Packages(), L"Virtual group");
    sheet.show();
    Control<QLineEdit>(sheet, "1001")->setText("Members");
    Control<QComboBox>(sheet, "475")->setCurrentIndex(3);
    Control<QPushButton>(sheet, "12324")->click();
    EXPECT_EQ(sheet.ActivePage(), &sheet.wildcard);
    Control<QPushButton>(sheet, "12323")->click();
    EXPECT_EQ(sheet.ActivePage(), &sheet.welcome);
    Control<QComboBox>(sheet, "475")->setCurrentIndex(4);
    Control<QPushButton>(sheet, "12324")->click();
    EXPECT_EQ(sheet.Pages(), (std::vector<CSafePropertyPage*>{&sheet.welcome, &sheet.agentRegistration}));
    Control<QPushButton>(sheet, "2")->click();
    EXPECT_EQ(sheet.result(), 2);
}

TEST_F(VirtualGroupsSheetTest, AnExistingFilterShowsOnItsOwnPage) {
    auto product = [] {
        VirtualGroupFilterInfo f;
        f.filterKind = 2;
        f.productId = 12;
        f.installed = true;
        f.filterName = L"Mail users";
        return f;
    };
    auto period = [](uint32_t seconds) {
        VirtualGroupFilterInfo f;
        f.filterKind = 4;
        f.lastNotificationPeriod = seconds;
        return f;
    };
    auto module = [](int32_t which) {
        VirtualGroupFilterInfo f;
        f.filterKind = 1;
        f.moduleErrorFilter = which;
        return f;
    };
    auto errors = [] {
        VirtualGroupFilterInfo f;
        f.filterKind = 0;
        f.filterName = L"Failing";
        return f;
    };
    const std::vector<std::pair<const char*, VirtualGroupFilterInfo>> filters = {
        {"product", product()},  {"one day", period(100000)}, {"a year", period(365 * 86400)},
        {"in error", module(2)}, {"error states", errors()},
    };
    for (const auto& [what, filter] : filters) {
        SCOPED_TRACE(what);
        CVirtualGroupsSheet sheet(Packages(), L"Virtual group");
        sheet.SetFilter(filter, true);
        sheet.show();
        ASSERT_EQ(sheet.Pages().size(), 1u);
        EXPECT_FALSE(Control<QPushButton>(sheet, "12323")->isVisible());
        switch (filter.filterKind) {
        case 2:
            EXPECT_EQ(sheet.ActivePage(), &sheet.product);
            EXPECT_EQ(Control<QComboBox>(sheet, "232")->currentText(), QString("Mail"));
            EXPECT_TRUE(sheet.product.m_installed->isChecked());
            break;
        case 4:
            EXPECT_EQ(sheet.ActivePage(), &sheet.agentRegistration);
            EXPECT_EQ(Control<QSpinBox>(sheet, "474")->value(),
                      static_cast<int>(filter.lastNotificationPeriod / 86400));
            break;
        case 1:
            EXPECT_EQ(sheet.ActivePage(), &sheet.moduleStatus);
            EXPECT_FALSE(Control<QCheckBox>(sheet, "1003")->isChecked());
            EXPECT_TRUE(Control<QCheckBox>(sheet, "1004")->isChecked());
            break;
        default:
            // A kind without a page of its own keeps the first one.
            EXPECT_EQ(sheet.ActivePage(), &sheet.welcome);
            EXPECT_EQ(Control<QLineEdit>(sheet, "1001")->text(), QString("Failing"));
        }
        EXPECT_TRUE(Offered(sheet).finish);
        Control<QPushButton>(sheet, "12325")->click();
        VirtualGroupFilterInfo back;
        sheet.GetFilter(back);
        EXPECT_EQ(back.filterKind, filter.filterKind);
        EXPECT_EQ(back.filterName, filter.filterName);
    }
}

TEST_F(VirtualGroupsSheetTest, AnEnteredFilterStartsAgainOnTheWelcomePage) {
    VirtualGroupFilterInfo entered;
    entered.filterKind = 3;
    entered.searchCriteria = L"lap*";
    entered.filterName = L"Laptops";
    CVirtualGroupsSheet sheet(Packages(), L"Virtual group");
    sheet.SetFilter(entered, false);
    sheet.show();
    EXPECT_EQ(sheet.ActivePage(), &sheet.welcome);
    EXPECT_EQ(Control<QLineEdit>(sheet, "1001")->text(), QString("Laptops"));
    EXPECT_EQ(Control<QComboBox>(sheet, "475")->currentIndex(), 3);
    EXPECT_EQ(Offered(sheet), (Buttons{true, false}));
    Control<QPushButton>(sheet, "12324")->click();
    EXPECT_EQ(Control<QLineEdit>(sheet, "472")->text(), QString("lap*"));
}

}  // namespace
