// Sheets whose pages are their own members: the pages go before the sheet,
// and nothing of the sheet may reach a page that is going or gone (run
// under AddressSanitizer, a call into such a page is a use after free).

#include "CMMCDialogs.h"
#include "CVirtualGroupsSheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What reached the pages or the sheet's own page handler after the sheet
// began to go.
struct Teardown {
    bool going = false;
    std::vector<std::string> late;
};

class RecordingPage : public CSafePropertyPage {
public:
    RecordingPage(int id, Teardown& teardown) : CSafePropertyPage(id, 0), m_teardown(teardown) {}
    bool OnKillActive() override {
        Note("leave");
        return true;
    }
    void OnSetActive() override { Note("show"); }

private:
    void Note(const char* what) {
        if (m_teardown.going) m_teardown.late.push_back(objectName().toStdString() + " " + what);
    }
    Teardown& m_teardown;
};

// A sheet of three member pages that follows its tabs, as the wizards do.
class MemberPagesSheet : public CMMCPropertySheet {
public:
    explicit MemberPagesSheet(Teardown& teardown)
        : CMMCPropertySheet(QStringLiteral("pages")),
          first(501, teardown),
          second(502, teardown),
          third(503, teardown),
          m_teardown(teardown) {
        AddPage(&first);
        AddPage(&second);
        AddPage(&third);
        connect(Tabs(), &QTabWidget::currentChanged, this, [this](int index) {
            if (m_teardown.going) m_teardown.late.push_back("tabs " + std::to_string(index));
        });
    }
    ~MemberPagesSheet() override { m_teardown.going = true; }
    MemberPagesSheet(const MemberPagesSheet&) = delete;
    MemberPagesSheet& operator=(const MemberPagesSheet&) = delete;

    RecordingPage first;
    RecordingPage second;
    RecordingPage third;

private:
    Teardown& m_teardown;
};

struct SheetTeardownTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
    }
};

TEST_F(SheetTeardownTest, MemberPagesLeaveTheSheetWithoutAnyHandlerRunning) {
    for (const int active : {0, 1, 2}) {
        SCOPED_TRACE(active);
        Teardown teardown;
        {
            auto sheet = std::make_unique<MemberPagesSheet>(teardown);
            sheet->show();
            ASSERT_TRUE(sheet->SetActivePage(active));
            ASSERT_EQ(sheet->ActiveIndex(), active);
        }
        EXPECT_TRUE(teardown.going);
        EXPECT_TRUE(teardown.late.empty()) << teardown.late.front();
    }
}

TEST_F(SheetTeardownTest, APageThatGoesFirstLeavesTheRestOfTheSheetWorking) {
    Teardown teardown;
    MemberPagesSheet sheet(teardown);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(2));
    {
        // A page of the sheet's own that goes while the sheet stays.
        auto extra = std::make_unique<RecordingPage>(504, teardown);
        sheet.AddPage(extra.get());
        ASSERT_EQ(sheet.PageCount(), 4);
    }
    EXPECT_EQ(sheet.PageCount(), 3);
    EXPECT_EQ(sheet.Tabs()->count(), 3);
    EXPECT_EQ(sheet.ActiveIndex(), 2);
    EXPECT_EQ(sheet.Page(2), &sheet.third);
    EXPECT_TRUE(sheet.SetActivePage(0));
}

// The virtual-groups wizard reads its welcome page whenever its tabs
// change; it goes on any of its pages without reading a page that is gone.
TEST_F(SheetTeardownTest, TheVirtualGroupsWizardGoesOnAnyOfItsPages) {
    console::CSoftwarePackageInfo package;
    package.id = 3;
    package.name = L"Core";
    for (const bool onSecondPage : {false, true}) {
        SCOPED_TRACE(onSecondPage);
        auto sheet = std::make_unique<CVirtualGroupsSheet>(std::vector<console::CSoftwarePackageInfo>{package},
                                                           L"Virtual group");
        sheet->show();
        Control<QLineEdit>(*sheet, "1001")->setText("Desks");
        if (onSecondPage) {
            Control<QComboBox>(*sheet, "475")->setCurrentIndex(1);
            Control<QPushButton>(*sheet, "12324")->click();
            ASSERT_EQ(sheet->ActiveIndex(), 1);
        }
        sheet.reset();
    }
}

}  // namespace
