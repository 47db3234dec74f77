// The event manager's operations against the real evhost program on
// loopback, over each event database backend.

#include "CEvhostTestProcess.h"
#include "CTestDatabase.h"
#include "EvhostTestWire.h"
#include "KvLoopback.h"

#include "corlibw/BasicXmlConfig.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>

namespace {

// Each test runs once for each backend, with a database and an evhost process of its own, so no
// test sees the events of another.
class EvhostOperationsTest : public ::testing::TestWithParam<ETestBackend> {
protected:
    void SetUp() override {
        const std::string why = CTestDatabase::Unavailable(GetParam());
        // The skip leaves SetUp before anything is created. TearDown still runs then, and
        // resetting the empty pointers does nothing.
        if (!why.empty()) GTEST_SKIP() << why;
        m_database = std::make_unique<CTestDatabase>(GetParam());
        // The database has to exist first, because the process is given its connection string.
        m_evhost = std::make_unique<CEvhostTestProcess>(m_database->ConnectionString());
        // Across restarts the log is continued, so a test can read every run.
        m_evhost->Set(L"general", L"log_append", L"true");
        // Settings made before this line are in place when the program starts.
        m_evhost->Start();
        m_client = m_evhost->Client();
    }
    void TearDown() override {
        // The reverse of SetUp: the client goes before the process it talks to, and the database
        // last, since the process uses it until it ends.
        m_client.reset();
        m_evhost.reset();
        m_database.reset();
    }

    // Needed after each restart of the event manager, as the former client belongs to the run that
    // has ended. An answer received through the former client must not be used afterwards, because
    // its data belongs to that client's soap context.
    void Reconnect() { m_client = m_evhost->Client(); }

    void Register(const EntityInfo& source) { RegisterSource(*m_client, source); }
    void Send(uint32_t sourceId, std::vector<RepEntEvent> events) {
        SendReport(*m_client, sourceId, std::move(events));
    }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failed call the test goes on with the answer as it is, so a test that needs the array checks
    // the pointer first.
    EventInfoArrayResponse GetEvents() {
        EventInfoArrayResponse answer;
        EXPECT_EQ(m_client->getEvents(answer), SOAP_OK) << FaultText(m_client->soap);
        return answer;
    }

    std::vector<std::string> AllMessages() { return Messages(GetEvents()); }

    // Two sources and eight events that the filter cases select from; the
    // messages name the events, e1 the oldest.
    void StoreFilterData(int base) {
        // Both sources are registered before their events are sent, so that the answers can carry
        // the names "alpha" and "beta".
        Register(MakeSource(1, "alpha"));
        Register(MakeSource(2, "beta"));
        // The numbers after the message are level, product, time, type and subtype. The time is
        // base plus the number in the name, so the order from newest to oldest is e8 down to e1.
        // Several tests list their expected messages from this data, so a change here has to be
        // followed there.
        Send(1,
             {MakeEvent("e1 disk full", 0, 20, base + 1, 7, 3), MakeEvent("e2 scan done", 2, 20, base + 2, 8, 1),
              MakeEvent("e3 Disk check", 1, 30, base + 3, 7, 4), MakeEvent("e4 virus found", 4, 30, base + 4, 7, 3)});
        Send(2,
             {MakeEvent("e5 disk error", 5, 20, base + 5, 9, 3), MakeEvent("e6 update ok", 2, 40, base + 6, 8, 1),
              MakeEvent("e7 virus found", 0, 30, base + 7, 7, 3), MakeEvent("e8 service up", 3, 40, base + 8, 8, 2)});
    }

    std::unique_ptr<CTestDatabase> m_database;
    std::unique_ptr<CEvhostTestProcess> m_evhost;
    std::unique_ptr<EnterpriseEvhost> m_client;
};

TEST_P(EvhostOperationsTest, RegisterSourceAnswersTheCurrentTimeAndKeepsTheSource) {
    EntityInfo source = MakeSource(17, "first name");
    xsd__long serverTime = 0;
    // The time is taken before and after the call on the same machine, so the answer must lie
    // between the two, however long the call takes.
    const int before = static_cast<int>(std::time(nullptr));
    ASSERT_EQ(m_client->registerSource(&source, serverTime), SOAP_OK) << FaultText(m_client->soap);
    const int after = static_cast<int>(std::time(nullptr));
    EXPECT_GE(serverTime, before);
    EXPECT_LE(serverTime, after);

    // The same id again replaces the stored source.
    source.display_name = "second name";
    // The list of products is replaced as a whole; the check below finds only 5, not 5 added to
    // what was there.
    source.product_ids = {5};
    ASSERT_EQ(m_client->registerSource(&source, serverTime), SOAP_OK);

    // Nothing is registered under 99. Such an id is left out of the answer and does not make the
    // call fail.
    EntityInfoArrayResponse answer;
    ASSERT_EQ(m_client->getEntities({17, 99}, answer), SOAP_OK) << FaultText(m_client->soap);
    ASSERT_NE(answer.return_.array, nullptr);
    ASSERT_EQ(answer.return_.array->size(), 1u);
    const EntityInfo& stored = answer.return_.array->front();
    EXPECT_EQ(stored.id, 17u);
    EXPECT_EQ(stored.display_name, "second name");
    EXPECT_EQ(stored.product_ids, std::vector<xsd__uint>({5}));
    EXPECT_EQ(stored.host, "host17");
    EXPECT_EQ(stored.ip, "127.0.0.1");
    EXPECT_EQ(stored.os_name, "Debian");

    // A source that has been registered may report itself alive; the call takes only its id.
    xsd__uint id = 17;
    struct empty out;
    EXPECT_EQ(m_client->keepAlive(&id, &out), SOAP_OK) << FaultText(m_client->soap);
}

// The events are sent in mixed order under one source, so the order of the answer has to come from
// their times and not from the order of arrival.
TEST_P(EvhostOperationsTest, ThousandEventsComeBackNewestFirstWithTheirSource) {
    // The name holds a two-byte and a three-byte UTF-8 character, which shows that text beyond
    // ASCII survives the way into the database and back.
    Register(MakeSource(3, "gamma \xC3\xA4\xE2\x82\xAC"));
    const int base = 1700000000;
    std::vector<int> times(1000);
    std::iota(times.begin(), times.end(), base);
    // The fixed seed gives the same mixed order on each run, so a failure can be repeated.
    std::shuffle(times.begin(), times.end(), std::mt19937(42));
    std::vector<RepEntEvent> events;
    for (int time : times) {
        // Text, level and product all follow from the time, so the loop below can work out what to
        // expect from issue_time alone. The event at base, 1700000000, gets level 2 and product
        // 22, as the remainder is 2 both by 6 and by 3.
        RepEntEvent event = MakeEvent("event " + std::to_string(time - base), time % 6, 20 + time % 3, time);
        event.p1 = "p1-" + std::to_string(time);
        event.p8 = "p8 \xC3\xBC";
        event.event_attribute = 2;
        event.msg_index = 109;
        events.push_back(event);
    }
    Send(3, events);

    const EventInfoArrayResponse answer = GetEvents();
    ASSERT_NE(answer.return_.array, nullptr);
    const std::vector<EventInfo>& stored = *answer.return_.array;
    ASSERT_EQ(stored.size(), 1000u);
    std::set<xsd__uint> ids;
    for (size_t i = 0; i < stored.size(); ++i) {
        const EventInfo& info = stored[i];
        SCOPED_TRACE("answer " + std::to_string(i));
        // The newest comes first: answer 0 has the time base + 999 and answer 999 the time base.
        EXPECT_EQ(info.ev.issue_time, base + 999 - static_cast<int>(i));
        EXPECT_EQ(info.ev.msg, "event " + std::to_string(999 - i));
        EXPECT_EQ(info.ev.p1, "p1-" + std::to_string(info.ev.issue_time));
        EXPECT_EQ(info.ev.p8, "p8 \xC3\xBC");
        EXPECT_EQ(info.ev.event_level, info.ev.issue_time % 6);
        EXPECT_EQ(info.ev.product_id, static_cast<xsd__uint>(20 + info.ev.issue_time % 3));
        EXPECT_EQ(info.ev.event_attribute, 2);
        EXPECT_EQ(info.ev.msg_index, 109u);
        EXPECT_EQ(info.ent.id, 3u);
        EXPECT_EQ(info.ent.display_name, "gamma \xC3\xA4\xE2\x82\xAC");
        EXPECT_EQ(info.ent.host, "host3");
        ids.insert(info.ev.event_id);
        // One wrong answer is enough to see the fault; without this the same message could appear
        // a thousand times.
        if (HasFailure()) break;
    }
    EXPECT_EQ(ids.size(), 1000u) << "every stored event has an id of its own";
}

TEST_P(EvhostOperationsTest, CountEventsGroupsLargestFirst) {
    Register(MakeSource(1, "alpha"));
    Register(MakeSource(2, "beta"));
    std::vector<RepEntEvent> first;
    std::vector<RepEntEvent> second;
    // Fourteen events in all. Source 1 gets the 5 of "a" and the 2 of "b", source 2 the 7 of "c",
    // so each source has 7.
    const std::map<std::string, int> p1Counts = {{"a", 5}, {"b", 2}, {"c", 7}};
    int time = 1700000000;
    for (const auto& [value, count] : p1Counts) {
        for (int i = 0; i < count; ++i) {
            // Only "b" is of product 30, so a count limited to that product must give its 2 events
            // and nothing else.
            RepEntEvent event = MakeEvent("m", 1, value == "b" ? 30 : 20, ++time);
            event.p1 = value;
            (value == "c" ? second : first).push_back(event);
        }
    }
    Send(1, first);
    Send(2, second);

    struct Case {
        const char* name;
        std::vector<xsd__uint> ids;
        std::vector<xsd__uint> products;
        // Column 1 groups by P1 and column 32 by the display name of the source.
        xsd__uint column;
        // The order is compared as well as the counts. Where the counts are equal, as with 7 for
        // both sources, "alpha" is expected before "beta".
        std::vector<std::pair<std::string, xsd__uint>> expected;
    } cases[] = {
        {"by P1, every source", {1, 2}, {}, 1, {{"c", 7}, {"a", 5}, {"b", 2}}},
        {"by P1, one source", {1}, {}, 1, {{"a", 5}, {"b", 2}}},
        {"by P1, one product", {1, 2}, {30}, 1, {{"b", 2}}},
        {"by the source's name", {1, 2}, {}, 32, {{"alpha", 7}, {"beta", 7}}},
        {"no source", {}, {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventFilter filter;
        filter.product_ids = c.products;
        // The call takes a pointer to a value it could change, so the constant case is copied
        // first.
        xsd__uint column = c.column;
        ItemCountArrayResponse answer;
        ASSERT_EQ(m_client->countEvents(c.ids, &filter, &column, answer), SOAP_OK) << FaultText(m_client->soap);
        std::vector<std::pair<std::string, xsd__uint>> got;
        // An answer without an array counts as an empty one; the case "no source" expects exactly
        // that.
        if (answer.return_.array)
            for (const ItemCount& item : *answer.return_.array) got.emplace_back(item.item, item.count);
        EXPECT_EQ(got, c.expected);
    }

    // A column the event database does not know, and no column at all.
    xsd__uint unknown = 3;
    ItemCountArrayResponse answer;
    // For an unknown column it is enough that the call fails.
    EXPECT_NE(m_client->countEvents({1}, nullptr, &unknown, answer), SOAP_OK);
    // A missing column is also refused, and here the code is checked. FaultCode reads the fault of
    // the latest call, so the check has to follow directly.
    EXPECT_NE(m_client->countEvents({1}, nullptr, nullptr, answer), SOAP_OK);
    EXPECT_EQ(FaultCode(m_client->soap), 87);
}

// Each case is one call with the messages it must return, in order. Calls that lack their value
// must succeed with an empty answer: they neither fail nor return every event.
TEST_P(EvhostOperationsTest, FiltersSelectTheirEventsNewestFirst) {
    const int base = 1700000000;
    StoreFilterData(base);
    using Call = std::function<int(EnterpriseEvhost&, EventInfoArrayResponse&)>;
    // Builds a filter in which an empty list leaves its field unrestricted and a time of -1 leaves
    // that end of the range open.
    auto filter = [](std::vector<xsd__uint> products, std::vector<xsd__uint> types, std::vector<xsd__uint> subtypes,
                     int start, int end) {
        EventFilter f;
        f.product_ids = std::move(products);
        f.event_types = std::move(types);
        f.event_subtypes = std::move(subtypes);
        f.start_time = start;
        f.end_time = end;
        return f;
    };
    // The calls are stored as functions because the operations take different parameters. Some of
    // them refer to base and to the helper above, which is fine as long as they run inside this
    // test.
    struct Case {
        const char* name;
        Call call;
        std::vector<std::string> expected;
    } cases[] = {
        {"every event",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.getEvents(a); },
         {"e8 service up", "e7 virus found", "e6 update ok", "e5 disk error", "e4 virus found", "e3 Disk check",
          "e2 scan done", "e1 disk full"}},
        {"entity 1",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // The operation takes a pointer, so that an absent id can be told from an id of 0;
             // the local variable only has to live for the call.
             xsd__uint id = 1;
             return c.filterEntity(&id, a);
         },
         {"e4 virus found", "e3 Disk check", "e2 scan done", "e1 disk full"}},
        {"entity without an id",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.filterEntity(nullptr, a); },
         {}},
        {"product 30",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             xsd__uint id = 30;
             return c.filterProduct(&id, a);
         },
         {"e7 virus found", "e4 virus found", "e3 Disk check"}},
        {"product without an id",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.filterProduct(nullptr, a); },
         {}},
        {"level critical",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // Level 0 is a real level. It has to select the critical events and must not be
             // treated like the absent level further down.
             RepLevel level = 0;
             return c.filterLevel(&level, a);
         },
         {"e7 virus found", "e1 disk full"}},
        {"level 3 is not level 2",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // Levels 2 and 3 share the text "Informational", but the filter compares the codes:
             // e2 and e6 are of level 2 and stay out.
             RepLevel level = 3;
             return c.filterLevel(&level, a);
         },
         {"e8 service up"}},
        {"level without a value",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.filterLevel(nullptr, a); },
         {}},
        {"message text, case as written",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.filterString(const_cast<char*>("disk"), a); },
         {"e5 disk error", "e1 disk full"}},
        {"message text with SQL in it",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // If this text were pasted into a statement, its condition would hold for every
             // event. Handled as plain text it occurs in no message, so the answer is empty.
             return c.filterString(const_cast<char*>("x' OR '1'='1"), a);
         },
         {}},
        {"message without a text",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.filterString(nullptr, a); },
         {}},
        {"filter: both sources, product 20",
         [&](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // Product 20 occurs under both sources: e1 and e2 come from the first, e5 from the
             // second.
             EventFilter f = filter({20}, {}, {}, -1, -1);
             return c.filterEventFilter({1, 2}, &f, a);
         },
         {"e5 disk error", "e2 scan done", "e1 disk full"}},
        {"filter: one source, type 7 subtype 3",
         [&](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // Both conditions must hold: e3 is of type 7 but of subtype 4, and e7 fits both but
             // belongs to source 2.
             EventFilter f = filter({}, {7}, {3}, -1, -1);
             return c.filterEventFilter({1}, &f, a);
         },
         {"e4 virus found", "e1 disk full"}},
        {"filter: time range, ends included",
         [&](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // An event exactly on either end belongs to the range, so e3 at base + 3 and e6 at
             // base + 6 are both in the answer.
             EventFilter f = filter({}, {}, {}, base + 3, base + 6);
             return c.filterEventFilter({1, 2}, &f, a);
         },
         {"e6 update ok", "e5 disk error", "e4 virus found", "e3 Disk check"}},
        {"filter: products and types together",
         [&](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // Within a list one match is enough, while the lists must all match. Of source 2 only
             // e5 drops out, with product 20 and type 9.
             EventFilter f = filter({30, 40}, {7, 8}, {}, -1, -1);
             return c.filterEventFilter({2}, &f, a);
         },
         {"e8 service up", "e7 virus found", "e6 update ok"}},
        {"filter: no sources selects nothing",
         [&](EnterpriseEvhost& c, EventInfoArrayResponse& a) {
             // The filter itself restricts nothing here, so the empty answer comes from the empty
             // list of sources alone.
             EventFilter f = filter({}, {}, {}, -1, -1);
             return c.filterEventFilter({}, &f, a);
         },
         {}},
        {"filter absent: every event of the sources",
         [](EnterpriseEvhost& c, EventInfoArrayResponse& a) { return c.filterEventFilter({2}, nullptr, a); },
         {"e8 service up", "e7 virus found", "e6 update ok", "e5 disk error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventInfoArrayResponse answer;
        ASSERT_EQ(c.call(*m_client, answer), SOAP_OK) << FaultText(m_client->soap);
        EXPECT_EQ(Messages(answer), c.expected);
        if (answer.return_.array) {
            for (const EventInfo& info : *answer.return_.array) {
                // This compares text, which works because the names are "e" and one digit: "e4
                // virus found" sorts before "e5", "e5 disk error" after it. A name such as "e10"
                // would be put with the wrong source.
                const bool first = info.ev.msg < "e5";
                EXPECT_EQ(info.ent.id, first ? 1u : 2u);
                EXPECT_EQ(info.ent.display_name, first ? "alpha" : "beta");
            }
        }
        // Frees what the client's context allocated for this answer, so it has to come after the
        // last look at the answer. Without it the data of all cases would pile up until the client
        // goes.
        vCleanupSoapData(m_client->soap);
    }
}

// The steps build on each other: eight events are stored, six are left after the first deletion,
// five after the second and none at the end. A new step has to take account of what the earlier
// ones removed.
TEST_P(EvhostOperationsTest, DeletionsRemoveWhatTheyName) {
    const int base = 1700000000;
    StoreFilterData(base);
    struct empty out;

    // Two events by their ids.
    EventInfoArrayResponse all = GetEvents();
    ASSERT_NE(all.return_.array, nullptr);
    // The operation takes signed ids while the events carry unsigned ones, hence the conversion
    // below.
    std::vector<xsd__int> ids;
    for (const EventInfo& info : *all.return_.array)
        if (info.ev.msg == "e2 scan done" || info.ev.msg == "e7 virus found")
            ids.push_back(static_cast<xsd__int>(info.ev.event_id));
    // Both events must have been found, or the deletion would be tried with too few ids.
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_EQ(m_client->deleteReports(ids, &out), SOAP_OK) << FaultText(m_client->soap);
    EXPECT_EQ(AllMessages(), std::vector<std::string>({"e8 service up", "e6 update ok", "e5 disk error",
                                                       "e4 virus found", "e3 Disk check", "e1 disk full"}));
    // An empty list deletes nothing; it does not stand for all events.
    ASSERT_EQ(m_client->deleteReports({}, &out), SOAP_OK);
    EXPECT_EQ(AllMessages().size(), 6u);

    // The events of one product of one source.
    xsd__int source = 1;
    xsd__int product = 20;
    // Source 1 had e1 and e2 of product 20, and e2 is already gone, so only e1 disappears. The
    // event e5 is of the same product but of source 2 and stays.
    ASSERT_EQ(m_client->deleteProductEvents(&source, &product, &out), SOAP_OK) << FaultText(m_client->soap);
    EXPECT_EQ(AllMessages(), std::vector<std::string>({"e8 service up", "e6 update ok", "e5 disk error",
                                                       "e4 virus found", "e3 Disk check"}));
    // Without a product the call is refused; it does not widen to all events of the source.
    EXPECT_NE(m_client->deleteProductEvents(&source, nullptr, &out), SOAP_OK);
    EXPECT_EQ(FaultCode(m_client->soap), 87);

    // Sources: none named removes nothing; a removed source's events stay.
    ASSERT_EQ(m_client->unregisterSources({}, &out), SOAP_OK);
    ASSERT_EQ(m_client->unregisterSources({2}, &out), SOAP_OK) << FaultText(m_client->soap);
    EntityInfoArrayResponse entities;
    ASSERT_EQ(m_client->getEntities({1, 2}, entities), SOAP_OK);
    ASSERT_NE(entities.return_.array, nullptr);
    // Source 2 is simply missing from the answer, and source 1 was not touched.
    ASSERT_EQ(entities.return_.array->size(), 1u);
    EXPECT_EQ(entities.return_.array->front().id, 1u);
    EventInfoArrayResponse ofRemoved;
    xsd__uint removed = 2;
    ASSERT_EQ(m_client->filterEntity(&removed, ofRemoved), SOAP_OK);
    // Left of source 2 are e5, e6 and e8, since e7 was deleted by its id above.
    ASSERT_EQ(Messages(ofRemoved).size(), 3u);
    // An event keeps the id of its source, so it can still be selected by it. The name comes from
    // the stored source and is empty once that is removed.
    EXPECT_EQ(ofRemoved.return_.array->front().ent.id, 2u);
    EXPECT_EQ(ofRemoved.return_.array->front().ent.display_name, "");

    // Everything.
    ASSERT_EQ(m_client->deleteAllReports(&out), SOAP_OK) << FaultText(m_client->soap);
    EXPECT_TRUE(AllMessages().empty());
}

TEST_P(EvhostOperationsTest, SetConfigWithoutSectionsChangesNothingAndWithSectionsSavesAndRestarts) {
    Register(MakeSource(1, "alpha"));
    // This event must still be there at the end, which shows that the restart leaves the stored
    // events alone.
    Send(1, {MakeEvent("kept", 1, 20, 1700000001)});
    // The text of the whole file is kept, so that even a rewrite with the same meaning but other
    // bytes would be noticed.
    const std::string before = kvtest::ReadTextFile(m_evhost->ConfigPath());
    const pid_t firstPid = m_evhost->RunningPid();
    ASSERT_GT(firstPid, 0);

    std::vector<Section> noSections;
    Configuration withoutList;
    Configuration withEmptyList;
    withEmptyList.sections = &noSections;
    struct Case {
        const char* name;
        Configuration* configuration;
    } cases[] = {
        {"no configuration", nullptr}, {"no section list", &withoutList}, {"an empty section list", &withEmptyList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value starts as the opposite of what is expected, so an answer that leaves it unset
        // makes the test fail. The call further down starts from false for the same reason.
        xsd__boolean set = true;
        ASSERT_EQ(m_client->setConfig(c.configuration, set), SOAP_OK) << FaultText(m_client->soap);
        EXPECT_FALSE(set);
        EXPECT_EQ(kvtest::ReadTextFile(m_evhost->ConfigPath()), before);
    }

    // Sections: their keys are set, the other keys stay, the file is saved
    // (privately) and the event manager restarts once.
    OneSectionConfiguration changes("evhost.general", {{"smtp_to", "admin@example.org"}, {"max_event_age", "86400"}});
    xsd__boolean set = false;
    ASSERT_EQ(m_client->setConfig(&changes.configuration, set), SOAP_OK) << FaultText(m_client->soap);
    EXPECT_TRUE(set);

    // The file is read right after the answer and before the wait for the restart, so it must
    // already be saved when the call returns.
    BasicXmlConfig saved(Utf8ToWide(m_evhost->ConfigPath()), true);
    EXPECT_EQ(saved.find_value(L"evhost.general", L"smtp_to"), L"admin@example.org");
    EXPECT_EQ(saved.find_value(L"evhost.general", L"max_event_age"), L"86400");
    // The port was not among the changes. If the save lost it, the restarted event manager would
    // use the default port and the client could not reach it again.
    EXPECT_EQ(saved.find_value(L"evhost.communication", L"port"), std::to_wstring(m_evhost->Port()));
    struct stat status {};
    ASSERT_EQ(::stat(m_evhost->ConfigPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The restart happens inside the process: the pid file stays right.
    ASSERT_TRUE(m_evhost->WaitForRestart(60000)) << m_evhost->ReadLog();
    // The pid is the one noted before the changes, so the process was not replaced by a new one.
    EXPECT_EQ(m_evhost->RunningPid(), firstPid);
    // The restart has ended the former connection, and the checks below need a client of the new
    // run.
    Reconnect();
    ConfigurationResponse answer;
    ASSERT_EQ(m_client->getConfig(answer), SOAP_OK) << FaultText(m_client->soap);
    std::map<std::string, std::string> general;
    ASSERT_NE(answer.return_.sections, nullptr);
    for (const Section& section : *answer.return_.sections) {
        // Sections other than the changed one, and any without a list of parameters, are passed
        // over.
        if (section.name != "evhost.general" || !section.parameters) continue;
        for (const Parameter& parameter : *section.parameters) general[parameter.name] = parameter.value;
    }
    // A missing key gives an empty text here, so the comparison fails in the ordinary way.
    EXPECT_EQ(general["smtp_to"], "admin@example.org");
    EXPECT_EQ(AllMessages(), std::vector<std::string>({"kept"}));

    const std::string log = m_evhost->ReadLog();
    // The log is continued across restarts, as SetUp asks for, so it covers the whole test. The
    // count of one therefore also shows that none of the three empty configurations caused a
    // restart.
    size_t restarts = 0;
    for (size_t at = log.find("restarts itself"); at != std::string::npos; at = log.find("restarts itself", at + 1))
        ++restarts;
    EXPECT_EQ(restarts, 1u) << log;
}

// Once a report has been answered, its events must survive the sudden end of the process. The
// answer may therefore only be given when they are stored for good.
TEST_P(EvhostOperationsTest, KillRightAfterTheAnswerLosesNoAcknowledgedEvent) {
    Register(MakeSource(5, "epsilon"));
    for (int batch = 0; batch < 5; ++batch) {
        std::vector<RepEntEvent> events;
        // Each event has its own text and time: batch 0 covers the seconds 0 to 199 after
        // 1700000000, batch 4 the seconds 800 to 999.
        for (int i = 0; i < 200; ++i)
            events.push_back(
                MakeEvent("b" + std::to_string(batch) + "-" + std::to_string(i), 2, 20, 1700000000 + batch * 200 + i));
        Send(5, events);
    }
    // An orderly stop could still write out events held back in memory and so hide a loss. All
    // five reports have been answered by now.
    m_evhost->Kill();

    // The new process works on the same database, which the fixture keeps for the whole test.
    m_evhost->Start();
    Reconnect();
    const std::vector<std::string> messages = AllMessages();
    EXPECT_EQ(messages.size(), 1000u);
    // The total shows that nothing was lost, and the set of different texts that nothing was
    // stored twice in place of another event.
    EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), 1000u);
}

// Gives the test instances the name of their backend in place of a number. GoogleTest wants such
// names to be unique and made of letters, digits and underscores.
struct BackendName {
    std::string operator()(const ::testing::TestParamInfo<ETestBackend>& info) const {
        return CTestDatabase::Name(info.param);
    }
};

// A further backend has to be added to this list to be tested; one that is unavailable on the
// machine is skipped by SetUp and does not fail.
INSTANTIATE_TEST_SUITE_P(Backends, EvhostOperationsTest,
                         ::testing::Values(ETestBackend::SQLite, ETestBackend::PostgreSQL), BackendName());

}  // namespace
