// A node's result views: show, clear and the timing accumulator.

#include "CRunTime.h"
#include "CViewManager.h"
#include "ConsoleHarness.h"

#include <gtest/gtest.h>

namespace {

class RecordingView : public CResultView {
public:
    RecordingView(std::vector<std::string>& log, std::string name, bool columns)
        : m_log(log), m_name(std::move(name)), m_columns(columns) {}
    bool InsertColumns(IConsole2*) override {
        m_log.push_back(m_name + " columns");
        return m_columns;
    }
    bool Fill(IConsole2* console) override {
        m_log.push_back(m_name + " fill");
        RESULTDATAITEM item;
        item.mask = RDI_STR;
        item.str = const_cast<wchar_t*>(L"row");
        console->ResultData()->InsertItem(&item);
        return true;
    }
    void Clear(IConsole2*) override { m_log.push_back(m_name + " clear"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_columns;
};

TEST(ViewManager, ShowEmptiesTheListAndFillsOnlyAfterTheColumns) {
    LoadTestCatalogue();
    TestConsole console;
    std::vector<std::string> log;
    {
        CViewManager views;
        EXPECT_TRUE(views.Register(0, std::make_unique<RecordingView>(log, "a", true)));
        EXPECT_FALSE(views.Register(0, std::make_unique<RecordingView>(log, "duplicate", true)));
        EXPECT_TRUE(views.Register(1, std::make_unique<RecordingView>(log, "b", false)));
        EXPECT_FALSE(views.ClearCurrentView(&console.host.View(0)));
        EXPECT_FALSE(views.ShowView(7, &console.host.View(0)));
        ASSERT_TRUE(views.ShowView(0, &console.host.View(0)));
        ASSERT_TRUE(views.ShowView(0, &console.host.View(0)));
        EXPECT_EQ(console.host.View(0).Results().size(), 1u) << "the list was not emptied first";
        EXPECT_FALSE(views.ShowView(1, &console.host.View(0)));
        EXPECT_TRUE(console.host.View(0).Results().empty());
        EXPECT_EQ(views.CurrentIndex(), 1u);
        EXPECT_TRUE(views.ClearCurrentView(&console.host.View(0)));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a columns", "a fill", "a columns", "a fill", "b columns", "b clear",
                                             "a clear", "b clear"}));
}

TEST(RunTime, StopsAddUpAndReportsNameTheEntry) {
    CRunTime timing(L"login");
    timing.Stop(L"login");
    const auto first = timing.Total(L"login");
    timing.Stop(L"login");
    EXPECT_EQ(timing.Total(L"login"), first) << "a stopped entry went on counting";
    timing.Start(L"login");
    timing.Stop(L"login");
    EXPECT_GE(timing.Total(L"login"), first);
    EXPECT_EQ(timing.Report(L"login").rfind(L"login: ", 0), 0u);
    EXPECT_EQ(timing.Total(L"unknown").count(), 0);
}

}  // namespace
