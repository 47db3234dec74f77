// The wait cursor, the activation context and the local addresses.

#include "CActivationContext.h"
#include "CWaitCursor.h"
#include "ConsoleHarness.h"
#include "LocalAddresses.h"

#include <gtest/gtest.h>

namespace {

// These tests cover three small helpers of the console. The cursor test installs its own recording
// services and removes them at its end, and it uses the value SetCursor returns, the cursor shown
// before, to see which one was in place. The address test passes hand-made interface lists, then
// asks the real machine once.
TEST(WaitCursor, NestedCursorsRestoreInTurn) {
    TestServices services;
    SetConsoleServices(&services);
    services.SetCursor(CWaitCursor::IDC_ARROW);
    {
        CWaitCursor outer;
        // Setting the hourglass again changes nothing but returns what was shown, so this probes
        // the current cursor.
        EXPECT_EQ(services.SetCursor(CWaitCursor::IDC_WAIT), CWaitCursor::IDC_WAIT);
        { CWaitCursor inner; }
        EXPECT_EQ(services.SetCursor(CWaitCursor::IDC_WAIT), CWaitCursor::IDC_WAIT)
            << "the inner end dropped the hourglass";
    }
    EXPECT_EQ(services.SetCursor(0), CWaitCursor::IDC_ARROW);
    {
        // Nothing shown before: the arrow afterwards.
        CWaitCursor cursor;
    }
    EXPECT_EQ(services.SetCursor(0), CWaitCursor::IDC_ARROW);
    SetConsoleServices(nullptr);
}

TEST(ActivationContext, ActivatingAndDeactivatingChangeNothing) {
    CActivationContext context(L"libTalvo.so", 2);
    context.Deactivate();
    EXPECT_EQ(context.Cookie(), 0u);
    context.Activate();
    EXPECT_EQ(context.Cookie(), 0u);
    CActivationContext activating(L"libTalvo.so");
    // The context reports itself as not valid and its cookie stays 0.
    EXPECT_FALSE(activating.IsValid());
}

TEST(LocalAddresses, OnlyEthernetInterfacesCount) {
    // A wireless adapter reports the Ethernet type as well.
    const std::vector<LocalInterfaceAddress> none = {{"lo", "127.0.0.1", 772, true},
                                                     {"wlan0", "10.0.0.7", 1, false, true},
                                                     {"wlan1", "10.0.0.8", 801, false},
                                                     {"ppp0", "10.64.0.1", 512, false}};
    // Neither loopback, wireless nor the other interface types count.
    EXPECT_TRUE(GetLocalAddresses(none).empty());
    const std::vector<LocalInterfaceAddress> some = {
        {"eth0", "192.168.1.4", 1, false}, {"lo", "127.0.0.1", 772, true}, {"eth1", "0.0.0.0", 1, false}};
    EXPECT_EQ(GetLocalAddresses(some), (std::vector<std::wstring>{L"192.168.1.4", L"0.0.0.0"}));
    for (const std::wstring& address : GetLocalAddresses()) EXPECT_NE(address, L"127.0.0.1");
}

}  // namespace
