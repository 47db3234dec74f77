// The clean-up of old events against the real evhost.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

TEST(EvhostCleanupTest, OldEventsAreDroppedOnlyWhenAskedFor) {
    CEvhostTestProcess evhost;
    evhost.Set(L"evhost.general", L"max_event_age", L"3600");
    evhost.Start();
    auto client = evhost.Client();
    const int now = static_cast<int>(std::time(nullptr));
    std::vector<RepEntEvent> events = {MakeEvent("two hours old", 1, 20, now - 7200),
                                       MakeEvent("half an hour old", 1, 20, now - 1800), MakeEvent("new", 1, 20, now)};
    RepEntEventArray array;
    array.array = &events;
    xsd__uint id = 1;
    struct empty out;
    ASSERT_EQ(client->sendReport(&id, &array, &out), SOAP_OK) << FaultText(client->soap);
    evhost.Stop();

    // drop_old_events off (the default): a restart keeps everything.
    evhost.Start();
    client = evhost.Client();
    EventInfoArrayResponse answer;
    ASSERT_EQ(client->getEvents(answer), SOAP_OK);
    EXPECT_EQ(Messages(answer).size(), 3u);
    evhost.Stop();

    // On: the start drops what is older than max_event_age.
    evhost.Set(L"evhost.general", L"drop_old_events", L"true");
    evhost.Start();
    client = evhost.Client();
    std::vector<std::string> messages;
    for (int i = 0; i < 500; ++i) {
        EventInfoArrayResponse current;
        ASSERT_EQ(client->getEvents(current), SOAP_OK);
        messages = Messages(current);
        if (messages.size() < 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(messages, std::vector<std::string>({"new", "half an hour old"}));
    // The clean-up logs once its deletion is committed, a moment after.
    for (int i = 0; i < 250 && evhost.ReadLog().find("Old-event clean-up: 1 events") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(evhost.ReadLog().find("Old-event clean-up: 1 events issued before"), std::string::npos)
        << evhost.ReadLog();
}

}  // namespace
