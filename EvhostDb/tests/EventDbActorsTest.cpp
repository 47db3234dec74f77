// Sources and their keep-alives, on SQLite and PostgreSQL.

#include "EventDbTestSupport.h"

using EvhostDbActorsTest = EvhostDbBackendTest;

TEST_P(EvhostDbActorsTest, RegisteringAgainReplacesTheSource) {
    CDbActor first = MakeActor(12, L"Before");
    Db().RegisterActor(first);
    EXPECT_EQ(Db().GetActors({12}), std::vector<CDbActor>{first});

    // Only the id stays the same. 4294967295 and 0x80000000 lie above the signed 32-bit range, so
    // a conversion through a signed type would show here as a changed value.
    CDbActor changed = first;
    changed.displayName = L"After \u00e4";
    changed.productIds = {};
    changed.ip = L"192.168.1.12";
    changed.connectTime = 4294967295u;
    changed.osId = 0x80000000u;
    Db().RegisterActor(changed);
    EXPECT_EQ(Db().GetActors({12}), std::vector<CDbActor>{changed});
    // GetActors could hide a leftover row, so the table itself is counted: the second registration
    // must replace the row, not add one.
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Actors"), 1);
}

TEST_P(EvhostDbActorsTest, GetActorsAnswersInTheOrderAsked) {
    for (uint32_t id : {1u, 2u, 3u, 4294967295u}) Db().RegisterActor(MakeActor(id, L"A" + std::to_wstring(id)));
    // 99 is not registered and is left out without an error, and the second 3 adds no second
    // entry. Five ids therefore give three sources, in the order of their first mention: 3,
    // 4294967295, 1.
    std::vector<CDbActor> actors = Db().GetActors({3, 99, 4294967295u, 1, 3});
    ASSERT_EQ(actors.size(), 3u);
    EXPECT_EQ(actors[0], MakeActor(3, L"A3"));
    EXPECT_EQ(actors[1], MakeActor(4294967295u, L"A4294967295"));
    EXPECT_EQ(actors[2], MakeActor(1, L"A1"));
    EXPECT_TRUE(Db().GetActors({}).empty());
}

TEST_P(EvhostDbActorsTest, UnregisteringRemovesSourceAndKeepAliveButNotItsEvents) {
    for (uint32_t id : {1u, 2u}) {
        Db().RegisterActor(MakeActor(id, L"A" + std::to_wstring(id)));
        Db().KeepAlive(id, 1000);
    }
    Db().WriteEvents({MakeEvent(1, 1, 0, 1, 0, 1, L"m", L"one"), MakeEvent(2, 1, 0, 1, 0, 2, L"m", L"two")});

    // An empty list means no source, not every source.
    EXPECT_EQ(Db().UnregisterActors({}), 0u);
    // Only sources that existed are counted: 55 was never registered, so the answer is 1.
    EXPECT_EQ(Db().UnregisterActors({1, 55}), 1u);

    EXPECT_EQ(Db().GetActors({1, 2}), std::vector<CDbActor>{MakeActor(2, L"A2")});
    int32_t time = 0;
    EXPECT_FALSE(Db().GetAliveTime(1, time));
    EXPECT_TRUE(Db().GetAliveTime(2, time));
    std::vector<CDbEventInfo> events = Db().QueryEvents({});
    ASSERT_EQ(Tags(events), (std::vector<std::wstring>{L"two", L"one"}));
    // The event outlives its source: the id is still reported, while the display name comes back
    // empty because source 1 is no longer registered.
    EXPECT_EQ(events[1].actor.id, 1u);
    EXPECT_TRUE(events[1].actor.displayName.empty());
    EXPECT_EQ(events[0].actor.displayName, L"A2");
}

TEST_P(EvhostDbActorsTest, KeepAliveKeepsTheLatestTimeOnce) {
    int32_t time = 0;
    EXPECT_FALSE(Db().GetAliveTime(5, time));
    Db().KeepAlive(5, 100);
    ASSERT_TRUE(Db().GetAliveTime(5, time));
    EXPECT_EQ(time, 100);
    Db().KeepAlive(5, 250);
    // A negative time is kept as given, so only the return value of GetAliveTime tells whether a
    // keep-alive exists. Neither 5 nor 6 is a registered source.
    Db().KeepAlive(6, -3);
    ASSERT_TRUE(Db().GetAliveTime(5, time));
    EXPECT_EQ(time, 250);
    ASSERT_TRUE(Db().GetAliveTime(6, time));
    EXPECT_EQ(time, -3);
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Alive_Msgs WHERE Actor_ID = 5"), 1);
}

EVHOSTDB_INSTANTIATE_BACKENDS(EvhostDbActorsTest);
