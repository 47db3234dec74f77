// The owner of dialogs and boxes, and the events of a hosted control.

#include "COcxHelperBase.h"
#include "ConsoleHarness.h"
#include "ModalWindow.h"

#include <gtest/gtest.h>

namespace {

class WindowServices : public TestServices {
public:
    void* MainWindow() override { return &mainWindow; }
    int mainWindow = 0;
};

TEST(ModalWindow, TheModalWindowOwnsDialogsWhileItRuns) {
    WindowServices services;
    SetConsoleServices(&services);
    int dialog = 0;
    EXPECT_EQ(GetDialogParentWnd(), &services.mainWindow);
    SetCurrentModalWnd(&dialog);
    EXPECT_EQ(GetDialogParentWnd(), &dialog);
    EXPECT_EQ(GetDialogParentHwnd(), reinterpret_cast<intptr_t>(&dialog));
    SetCurrentModalWnd(nullptr);
    EXPECT_EQ(GetDialogParentWnd(), &services.mainWindow);
    SetConsoleServices(nullptr);
    EXPECT_EQ(GetDialogParentWnd(), nullptr);
}

class FakeControl : public COcxHelperBase {
public:
    bool Invoke(int32_t id, const std::vector<std::wstring>&, std::wstring& result) override {
        if (id < kFirstDispatchId || id > kLastDispatchId) return false;
        result = std::to_wstring(id);
        return true;
    }
    using COcxHelperBase::FireEvent;
};

class Sink : public CMyOcxEventSink {
public:
    void OnControlEvent(int32_t event) override { events.push_back(event); }
    std::vector<int32_t> events;
};

TEST(HostedControl, OnlyEventsOneAndTwoReachTheSink) {
    FakeControl control;
    Sink sink;
    control.Advise(&sink);
    for (int32_t event : {1, 2, 3, 0}) control.FireEvent(event);
    control.Unadvise();
    control.FireEvent(1);
    EXPECT_EQ(sink.events, (std::vector<int32_t>{1, 2}));
    std::wstring result;
    EXPECT_FALSE(control.Invoke(4, {}, result));
    EXPECT_TRUE(control.Invoke(3, {}, result));
}

}  // namespace
