// Writing, querying, counting and deleting events, on SQLite and PostgreSQL.

#include "EventDbTestSupport.h"

#include "EvhostDb/COdbcStatement.h"
#include "EvhostDb/EvhostDbErrors.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <thread>

using EvhostDbEventsTest = EvhostDbBackendTest;

// The order checked here is issue time descending, then event number descending. Every event must
// also carry the full registered source.
TEST_P(EvhostDbEventsTest, AnswersAThousandEventsNewestFirstWithTheirSource) {
    Db().RegisterActor(MakeActor(7, L"Seven"));
    std::vector<CDbEvent> batch;
    for (int i = 0; i < 1000; ++i) {
        // Issue times repeat, so the order among equal times shows too.
        int32_t time = 1700000000 + (i * 7919) % 500;
        // 7919 and 500 have no common factor, so the first 500 events get 500 different times in a
        // scattered order, and event i + 500 gets the time of event i again. Events 0 and 500 both
        // have 1700000000, event 1 has 1700000419. Sorting by time alone would leave each such
        // pair undecided.
        batch.push_back(MakeEvent(7, 3, 1, 1019, 0, time, L"event " + std::to_wstring(i), std::to_wstring(i)));
    }
    Db().WriteEvents(batch);

    std::vector<CDbEventInfo> events = Db().QueryEvents({});
    ASSERT_EQ(events.size(), 1000u);
    for (size_t i = 1; i < events.size(); ++i) {
        const CDbEvent& newer = events[i - 1].event;
        const CDbEvent& older = events[i].event;
        ASSERT_TRUE(newer.issueTime > older.issueTime ||
                    (newer.issueTime == older.issueTime && newer.eventId > older.eventId))
            << "position " << i;
        // Among equal times the later written comes first.
        if (newer.issueTime == older.issueTime) {
            // The tag in params[7] is the running number of the event in the batch. Comparing it
            // ties the event numbers to the order of writing: of events 0 and 500, event 500 has
            // to come first.
            ASSERT_GT(std::stoi(newer.params[7]), std::stoi(older.params[7]));
        }
    }
    for (const CDbEventInfo& info : events) ASSERT_EQ(info.actor, MakeActor(7, L"Seven"));
    // Each written event is there once.
    std::vector<std::wstring> tags = Tags(events);
    // std::unique only compares neighbours, so equal tags must be brought together first. With
    // 1000 events and no repeated tag, nothing was lost or written twice.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end());
}

TEST_P(EvhostDbEventsTest, EventOfAnUnknownSourceCarriesOnlyTheSourceId) {
    // Source 99 is never registered. Writing must succeed all the same, because events may arrive
    // before their source is known or stay after it was removed.
    Db().WriteEvents({MakeEvent(99, 3, 1, 1019, 0, 5, L"orphan", L"o")});
    std::vector<CDbEventInfo> events = Db().QueryEvents({});
    ASSERT_EQ(events.size(), 1u);
    // Apart from the id, every field has to equal that of a default-constructed CDbActor.
    CDbActor expected;
    expected.id = 99;
    EXPECT_EQ(events[0].actor, expected);
}

TEST_P(EvhostDbEventsTest, KeepsEveryFieldOfAnEvent) {
    CDbEvent full;
    // The largest unsigned 32-bit values, 4294967295 being 2^32 - 1. Passed through a signed
    // 32-bit column or variable they would come back changed or be refused.
    full.actorId = 4294967295u;
    full.productId = 4294967294u;
    // U+1F600 lies outside the basic plane: it takes two units in UTF-16 and four bytes in UTF-8.
    // A conversion that counts one unit for each character would cut or damage the text.
    full.productName = L"Produkt \u00c4\u00d6\u00dc \u20ac \U0001F600 \u4e2d\u6587";
    full.moduleName = L"Scanner \"core\"";
    full.attribute = 6;
    full.level = 5;
    full.type = 4000000000u;
    full.subtype = 1001;
    // The lower end of the signed range; the empty event below takes the upper end. Issue times
    // are signed, unlike the ids.
    full.issueTime = INT32_MIN;
    // The quote, the comment marker, the backslash and the LIKE wildcards must all be stored as
    // plain text. If the message were pasted into the statement, the quote would end the literal
    // early.
    full.msg = L"'; DROP TABLE Events; -- \\ % _";
    full.msgIndex = 4294967295u;
    for (int i = 0; i < 8; ++i) full.params[i] = L"p" + std::to_wstring(i + 1) + L" \u00df";

    CDbEvent empty;  // every text empty, every number 0
    empty.issueTime = INT32_MAX;

    // 100001 characters with a non-ASCII one at the very end, so a text cut off at any length, or
    // split wrongly when read in pieces, no longer compares equal.
    CDbEvent longText = MakeEvent(1, 1, 0, 1, 0, 0, std::wstring(100000, L'x') + L"\u00e9", L"long");
    // Every character here takes two bytes in UTF-8, so 70000 characters become 140000 bytes. A
    // buffer sized by the number of characters would be too small.
    longText.params[0] = std::wstring(70000, L'\u00fc');

    const std::vector<CDbEvent> cases = {full, empty, longText};
    for (const CDbEvent& written : cases) {
        // Each case starts with an empty table, so events[0] can only be the event just written.
        Db().DeleteAllEvents();
        Db().WriteEvents({written});
        std::vector<CDbEventInfo> events = Db().QueryEvents({});
        ASSERT_EQ(events.size(), 1u);
        CDbEvent read = events[0].event;
        EXPECT_NE(read.eventId, 0u);
        // The database assigns the event number, so it is checked for being nonzero and then taken
        // out of the comparison. All other fields are compared at once.
        read.eventId = written.eventId;
        EXPECT_EQ(read, written) << "message of " << written.msg.size() << " characters";
    }
}

// A batch written in several statements (whole ones and a shorter last
// one): every event keeps each of its own fields, and the ids follow the
// order of the batch.
TEST_P(EvhostDbEventsTest, EveryFieldOfEveryEventOfALargeBatchIsKept) {
    // 49, 50 and 51 lie on both sides of a batch of fifty, 1 is the smallest batch, and 123 is two
    // fifties and a rest of 23.
    for (size_t size : {1u, 49u, 50u, 51u, 123u}) {
        Db().DeleteAllEvents();
        std::vector<CDbEvent> batch;
        for (uint32_t i = 0; i < size; ++i) {
            CDbEvent event;
            // Most numbers have a range of their own that moves with i: event 7 has source 1007,
            // product 2007, type 3007, subtype 4007 and message index 5007. A value that slips
            // into a neighbouring column or row is therefore noticed.
            event.actorId = 1000 + i;
            event.productId = 2000 + i;
            event.productName = L"product " + std::to_wstring(i);
            // Every third event, starting with event 0, has an empty module name, so empty and
            // filled texts alternate within one batch.
            event.moduleName = i % 3 ? L"module " + std::to_wstring(i) : std::wstring();
            event.attribute = i % 7;
            event.level = i % 6;
            event.type = 3000 + i;
            event.subtype = 4000 + i;
            event.issueTime = 1700000000 + static_cast<int32_t>(i);
            event.msg = L"message \u00e9 " + std::to_wstring(i);
            event.msgIndex = 5000 + i;
            for (uint32_t k = 0; k < 8; ++k)
                event.params[k] = L"p" + std::to_wstring(k + 1) + L"." + std::to_wstring(i);
            batch.push_back(event);
        }
        Db().WriteEvents(batch);
        std::vector<CDbEventInfo> events = Db().QueryEvents({});
        ASSERT_EQ(events.size(), size);
        // QueryEvents answers newest first. Sorting by event number and then comparing position by
        // position also proves that the numbers rise in the order of the batch.
        std::sort(events.begin(), events.end(),
                  [](const CDbEventInfo& a, const CDbEventInfo& b) { return a.event.eventId < b.event.eventId; });
        for (size_t i = 0; i < size; ++i) {
            CDbEvent read = events[i].event;
            read.eventId = batch[i].eventId;
            EXPECT_EQ(read, batch[i]) << "event " << i << " of " << size;
        }
    }
}

namespace {
// The events of the filter and count cases: three sources, two products.
std::vector<CDbEvent> FilterDataset() {
    // The arguments are source, product, level, type, subtype, issue time, message and tag; the
    // tag is found again in params[7]. The times rise from 100 to 700, so newest first always
    // means from e7 down to e1, which the expected lists of the filter and deletion tests rely on.
    return {
        MakeEvent(1, 10, 0, 1019, 1, 100, L"Virus found in mail", L"e1"),
        MakeEvent(1, 10, 1, 1020, 2, 200, L"virus found in file", L"e2"),
        MakeEvent(1, 20, 2, 1006, 0, 300, L"Inventory", L"e3"),
        MakeEvent(2, 10, 0, 1019, 1, 400, L"Virus found in web", L"e4"),
        MakeEvent(2, 20, 5, 1007, 3, 500, L"Licence '100%' used", L"e5"),
        MakeEvent(3, 30, 4, 1021, 2, 600, L"Security: login", L"e6"),
        MakeEvent(3, 10, 0, 1019, 1, 700, L"Virus found again", L"e7"),
    };
}

struct FilterCase {
    const char* name;
    CDbEventQuery query;
    std::vector<std::wstring> expected;  // tags, newest first
};

// Lets a row of a case table build its query in place and name only the fields it restricts.
// Fields left alone keep their defaults, which restrict nothing.
CDbEventQuery Query(const std::function<void(CDbEventQuery&)>& fill) {
    CDbEventQuery query;
    fill(query);
    return query;
}
}  // namespace

TEST_P(EvhostDbEventsTest, FiltersSelectTheMatchingEventsNewestFirst) {
    for (uint32_t id : {1u, 2u, 3u}) Db().RegisterActor(MakeActor(id, L"Source " + std::to_wstring(id)));
    Db().WriteEvents(FilterDataset());

    // Values within one list are alternatives, while different restrictions must all hold. An
    // actorIds that is not set selects every source, but one set to an empty list selects none.
    // Message text is matched literally: "Virus" does not find the "virus" of e2, and "_" finds
    // nothing, though as a LIKE wildcard it would match any message here.
    const std::vector<FilterCase> cases = {
        {"no filter", {}, {L"e7", L"e6", L"e5", L"e4", L"e3", L"e2", L"e1"}},
        {"one source", Query([](auto& q) { q.actorIds = std::vector<uint32_t>{2}; }), {L"e5", L"e4"}},
        {"several sources",
         Query([](auto& q) {
             q.actorIds = std::vector<uint32_t>{3, 1};
         }),
         {L"e7", L"e6", L"e3", L"e2", L"e1"}},
        {"empty source list", Query([](auto& q) { q.actorIds = std::vector<uint32_t>{}; }), {}},
        {"unknown source", Query([](auto& q) { q.actorIds = std::vector<uint32_t>{42}; }), {}},
        {"one product", Query([](auto& q) { q.productIds = {20}; }), {L"e5", L"e3"}},
        {"level critical", Query([](auto& q) { q.levels = {0}; }), {L"e7", L"e4", L"e1"}},
        {"level error", Query([](auto& q) { q.levels = {5}; }), {L"e5"}},
        {"types",
         Query([](auto& q) {
             q.types = {1020, 1021};
         }),
         {L"e6", L"e2"}},
        {"subtypes",
         Query([](auto& q) {
             q.subtypes = {2, 3};
         }),
         {L"e6", L"e5", L"e2"}},
        {"time range, bounds included",
         Query([](auto& q) {
             // Both ends belong to the range: e2 at exactly 200 and e5 at exactly 500 are
             // selected.
             q.startTime = 200;
             q.endTime = 500;
         }),
         {L"e5", L"e4", L"e3", L"e2"}},
        {"time range of one moment",
         Query([](auto& q) {
             q.startTime = 300;
             q.endTime = 300;
         }),
         {L"e3"}},
        {"time bounds of a received filter without times",
         Query([](auto& q) {
             // Zero is a bound like any other and does not mean "no limit". The range is the
             // single moment 0, at which no event was issued.
             q.startTime = 0;
             q.endTime = 0;
         }),
         {}},
        {"message text, case as written", Query([](auto& q) { q.msgContains = L"Virus"; }), {L"e7", L"e4", L"e1"}},
        {"message text with quote and percent", Query([](auto& q) { q.msgContains = L"'100%'"; }), {L"e5"}},
        {"message text that is a pattern elsewhere", Query([](auto& q) { q.msgContains = L"_"; }), {}},
        {"every restriction at once",
         Query([](auto& q) {
             // Product 10 with type 1019 and subtype 1 leaves e1, e4 and e7. The start time 150
             // then drops e1, issued at 100, and e7 stays because its time equals the end time
             // 700.
             q.actorIds = std::vector<uint32_t>{1, 2, 3};
             q.productIds = {10};
             q.types = {1019};
             q.subtypes = {1};
             q.startTime = 150;
             q.endTime = 700;
         }),
         {L"e7", L"e4"}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDbEventInfo> events = Db().QueryEvents(c.query);
        EXPECT_EQ(Tags(events), c.expected);
        // All sources of the dataset are registered, so each selected event must carry the name
        // belonging to its own source id.
        for (const CDbEventInfo& info : events)
            EXPECT_EQ(info.actor.displayName, L"Source " + std::to_wstring(info.event.actorId));
    }
}

TEST_P(EvhostDbEventsTest, CountsGroupByTheColumnLargestFirst) {
    for (uint32_t id : {1u, 2u, 3u}) Db().RegisterActor(MakeActor(id, L"Source " + std::to_wstring(id)));
    // Fills the first three parameters, which the counts group by, and leaves the others empty.
    // That is why the counts by P4 and P5 find only the empty text.
    auto malware = [](uint32_t actor, const std::wstring& name, const std::wstring& p2, int32_t time) {
        CDbEvent event = MakeEvent(actor, 10, 0, 1019, 0, time, L"found", L"");
        event.params[0] = name;
        event.params[1] = p2;
        event.params[2] = L"file";
        return event;
    };
    Db().WriteEvents({
        malware(1, L"EICAR", L"test", 1),
        malware(2, L"EICAR", L"test", 2),
        malware(3, L"EICAR", L"virus", 3),
        malware(1, L"Trojan.X", L"trojan", 4),
        malware(1, L"Trojan.X", L"trojan", 5),
        malware(2, L"Worm.Y", L"worm", 6),
        malware(2, L"Adware", L"", 7),
        MakeEvent(99, 10, 0, 1019, 0, 8, L"from an unknown source", L""),
        MakeEvent(1, 10, 2, 1006, 0, 9, L"inventory, not counted by type", L""),
    });
    CDbEventQuery malwareOnly;
    // Leaves out the inventory event of type 1006, so eight of the nine events are counted. The
    // event of source 99 is among them, with empty parameters and no display name, and appears as
    // the empty item.
    malwareOnly.types = {1019, 1020, 1021};

    struct CountCase {
        const char* name;
        uint32_t column;
        CDbEventQuery query;
        std::vector<CDbItemCount> expected;
    };
    CDbEventQuery sources12 = malwareOnly;
    // Drops source 3 and the unknown source 99. Three events remain for each of the other two:
    // EICAR and two Trojan.X for source 1, EICAR, Worm.Y and Adware for source 2.
    sources12.actorIds = std::vector<uint32_t>{1, 2};
    // An empty text forms a group of its own and is not left out. By P2 it counts 2: the Adware
    // event and the one from the unknown source.
    const std::vector<CountCase> cases = {
        {"P1", kCountByP1, malwareOnly, {{L"EICAR", 3}, {L"", 1}, {L"Trojan.X", 2}, {L"Adware", 1}, {L"Worm.Y", 1}}},
        {"P2", kCountByP2, malwareOnly, {{L"", 2}, {L"test", 2}, {L"trojan", 2}, {L"virus", 1}, {L"worm", 1}}},
        {"P3", kCountByP3, malwareOnly, {{L"file", 7}, {L"", 1}}},
        {"P4 (always empty)", kCountByP4, malwareOnly, {{L"", 8}}},
        {"P5 (always empty)", kCountByP5, {}, {{L"", 9}}},
        {"display name of the source",
         kCountByActorDisplayName,
         malwareOnly,
         {{L"Source 1", 3}, {L"Source 2", 3}, {L"", 1}, {L"Source 3", 1}}},
        {"display name, two sources", kCountByActorDisplayName, sources12, {{L"Source 1", 3}, {L"Source 2", 3}}},
        {"no source", kCountByP1, Query([](auto& q) { q.actorIds = std::vector<uint32_t>{}; }), {}},
    };
    // Taken by value because the expected list is sorted in place below.
    for (CountCase c : cases) {
        SCOPED_TRACE(c.name);
        // Largest count first, equal counts by their text.
        std::stable_sort(c.expected.begin(), c.expected.end(), [](const CDbItemCount& a, const CDbItemCount& b) {
            // By P1 this gives EICAR with 3, Trojan.X with 2, and then the three single ones by
            // text: the empty item, Adware, Worm.Y. CountEvents must answer in exactly this order.
            return a.count != b.count ? a.count > b.count : a.item < b.item;
        });
        EXPECT_EQ(Db().CountEvents(c.query, c.column), c.expected);
    }

    // A column number that is not known must be refused as a wrong argument. An empty answer would
    // look like a count that found nothing.
    for (uint32_t unknown : {0u, 3u, 64u, 33u}) {
        try {
            Db().CountEvents(malwareOnly, unknown);
            ADD_FAILURE() << "column " << unknown << " was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), kEvhostDbErrorArgument);
        }
    }
}

TEST_P(EvhostDbEventsTest, DeletionsRemoveExactlyTheirEvents) {
    struct DeleteCase {
        const char* name;
        // Gets the event numbers by tag, because the database assigns them and, with the table
        // refilled for each case, they are not known in advance.
        std::function<uint32_t(IEventDB&, const std::map<std::wstring, uint32_t>&)> remove;
        uint32_t removed;
        std::vector<std::wstring> left;
    };
    // The return value counts events really deleted. An empty list deletes nothing. The product
    // deletion needs both source and product to match: for source 1 and product 10 it takes e1 and
    // e2 but leaves e3 of product 20 and e4 of source 2. The time limit is exclusive: with 400, e1
    // to e3 go and e4, issued at exactly 400, stays.
    const std::vector<DeleteCase> cases = {
        {"by event numbers, unknown ones ignored",
         [](IEventDB& db, const auto& ids) {
             return db.DeleteEvents({ids.at(L"e2"), ids.at(L"e5"), 999999});
         },
         2,
         {L"e7", L"e6", L"e4", L"e3", L"e1"}},
        {"no event numbers",
         [](IEventDB& db, const auto&) { return db.DeleteEvents({}); },
         0,
         {L"e7", L"e6", L"e5", L"e4", L"e3", L"e2", L"e1"}},
        {"everything", [](IEventDB& db, const auto&) { return db.DeleteAllEvents(); }, 7, {}},
        {"one product of one source",
         [](IEventDB& db, const auto&) { return db.DeleteProductEvents(1, 10); },
         2,
         {L"e7", L"e6", L"e5", L"e4", L"e3"}},
        {"a product the source does not have",
         [](IEventDB& db, const auto&) { return db.DeleteProductEvents(3, 20); },
         0,
         {L"e7", L"e6", L"e5", L"e4", L"e3", L"e2", L"e1"}},
        {"issued before a time",
         [](IEventDB& db, const auto&) { return db.DeleteEventsIssuedBefore(400); },
         3,
         {L"e7", L"e6", L"e5", L"e4"}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave the table partly emptied, so each one begins with the whole dataset.
        Db().DeleteAllEvents();
        Db().WriteEvents(FilterDataset());
        std::map<std::wstring, uint32_t> ids;
        for (const CDbEventInfo& info : Db().QueryEvents({})) ids[info.event.params[7]] = info.event.eventId;
        // Both the number reported and the events left are checked, since a right count could
        // still belong to the wrong events.
        EXPECT_EQ(c.remove(Db(), ids), c.removed);
        EXPECT_EQ(Tags(Db().QueryEvents({})), c.left);
    }
}

TEST_P(EvhostDbEventsTest, LongIdListsWork) {
    // Lists longer than any statement's parameters take (the library moves
    // them into a temporary table).
    for (uint32_t id : {5u, 1205u}) Db().RegisterActor(MakeActor(id, L"S" + std::to_wstring(id)));
    std::vector<CDbEvent> batch;
    for (uint32_t i = 0; i < 40; ++i)
        batch.push_back(MakeEvent(i % 2 ? 5 : 1205, 1, 0, 1019, 0, static_cast<int32_t>(i), L"m", std::to_wstring(i)));
    // Its source is in none of the lists below. If a long list were dropped instead of applied,
    // this event would appear as the 41st.
    batch.push_back(MakeEvent(77777, 1, 0, 1019, 0, 99, L"m", L"outside"));
    Db().WriteEvents(batch);

    CDbEventQuery query;
    std::vector<uint32_t> ids;
    // The ids 1 to 1500 contain source 5 near the start and source 1205 near the end, so a list
    // cut off after its first thousand entries would lose half of the events.
    for (uint32_t id = 1; id <= 1500; ++id) ids.push_back(id);
    query.actorIds = ids;
    std::vector<uint32_t> types;
    // A second long list in the same query, 700 types with the 1019 of the events among them. Both
    // lists have to work side by side without mixing their values.
    for (uint32_t type = 1000; type < 1700; ++type) types.push_back(type);
    query.types = types;
    EXPECT_EQ(Db().QueryEvents(query).size(), 40u);
    // The 40 events alternate between the two sources, 20 each. With equal counts the text
    // decides, and "S1205" comes before "S5" because the comparison goes character by character.
    EXPECT_EQ(Db().CountEvents(query, kCountByActorDisplayName),
              (std::vector<CDbItemCount>{{L"S1205", 20}, {L"S5", 20}}));
    // Of the 1500 ids asked for only two are registered; the others are left out.
    EXPECT_EQ(Db().GetActors(ids).size(), 2u);

    std::vector<uint32_t> eventIds;
    for (const CDbEventInfo& info : Db().QueryEvents(query)) eventIds.push_back(info.event.eventId);
    // 1200 numbers that no event has are added to the 40 real ones. They make the list long but
    // must not raise the count of deleted events.
    for (uint32_t extra = 0; extra < 1200; ++extra) eventIds.push_back(900000 + extra);
    EXPECT_EQ(Db().DeleteEvents(eventIds), 40u);
    EXPECT_EQ(Tags(Db().QueryEvents({})), std::vector<std::wstring>{L"outside"});
}

TEST_P(EvhostDbEventsTest, AFailingEventWritesNothingOfItsBatch) {
    {
        // A trigger of the test refuses the event whose message is "refuse".
        auto connection = RawConnection();
        // Opening the database through the library creates the Events table, which has to exist
        // before a trigger can be put on it.
        Db();  // the schema
        // SQLite takes the condition in the trigger itself. PostgreSQL needs a function for it,
        // whose RETURN NEW lets all other rows pass unchanged.
        if (GetParam() == ETestBackend::SQLite) {
            connection->Execute("CREATE TRIGGER Refuse BEFORE INSERT ON Events WHEN NEW.Msg = 'refuse' "
                                "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        } else {
            connection->Execute("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.Msg = 'refuse' THEN "
                                "RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            connection->Execute("CREATE TRIGGER Refuse BEFORE INSERT ON Events FOR EACH ROW EXECUTE FUNCTION refuse()");
        }
        // Until this commit the library, which works on another connection, would not see the
        // trigger.
        connection->Commit();
    }
    std::vector<CDbEvent> batch;
    // The refused event is the 51st and one more follows it. Rows that were already sent before
    // the failure must be rolled back too, so the whole batch has to be one transaction.
    for (int i = 0; i < 50; ++i) batch.push_back(MakeEvent(1, 1, 0, 1, 0, i, L"fine", std::to_wstring(i)));
    batch.push_back(MakeEvent(1, 1, 0, 1, 0, 60, L"refuse", L"bad"));
    batch.push_back(MakeEvent(1, 1, 0, 1, 0, 61, L"fine", L"after"));
    try {
        Db().WriteEvents(batch);
        ADD_FAILURE() << "the batch was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), kEvhostDbErrorDatabase);
        // The trigger's own message must reach the caller, so the reason given by the database is
        // not lost on the way.
        EXPECT_NE(std::string(e.what()).find("refused by the test"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Db().QueryEvents({}).size(), 0u);
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Events"), 0);
    // The connection goes on working.
    batch.pop_back();
    batch.pop_back();
    // The two removed entries were "after" and "refuse", so 50 good events remain. Writing them
    // shows that the failed transaction was ended and does not block the next one.
    Db().WriteEvents(batch);
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Events"), 50);
}

TEST_P(EvhostDbEventsTest, WrittenEventsSurviveTheKillOfTheWriter) {
    // A writer process is killed (SIGKILL) as soon as WriteEvents returned:
    // what it was told is written must be in the database.
    const std::wstring connectionString = m_database->ConnectionString();
    // This test calls Db() only once the child is gone, and the child opens an instance of its
    // own. An ODBC connection must not be shared across a fork.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            IEventDB* db = IEventDB::New(connectionString);
            std::vector<CDbEvent> batch;
            for (int i = 0; i < 300; ++i) batch.push_back(MakeEvent(8, 1, 0, 1, 0, i, L"kill", std::to_wstring(i)));
            db->WriteEvents(batch);
        } catch (...) {
            // The child must not return into the test runner, or it would go on running tests as a
            // second process. _exit also skips the exit handlers inherited from the parent.
            _exit(3);
        }
        // SIGKILL cannot be caught, so neither Release nor any destructor runs. Only what was
        // committed inside WriteEvents can survive.
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit with 3 means writing threw, 4 that the kill had no effect. Either one ends the test
    // here, before the missing events are blamed on the database.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Events WHERE Msg = 'kill'"), 300);
    EXPECT_EQ(Db().QueryEvents({}).size(), 300u);
}

TEST_P(EvhostDbEventsTest, ConcurrentCallersLoseNothing) {
    // Fetched once before the threads start, so they share one open instance and do not race to
    // open it.
    IEventDB& db = Db();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (uint32_t t = 0; t < 4; ++t) {
        // t is captured by value because it changes while the threads run. The counter is captured
        // by reference, which holds because all threads are joined before it goes out of scope.
        threads.emplace_back([&db, t, &failures] {
            try {
                for (int b = 0; b < 25; ++b) {
                    std::vector<CDbEvent> batch;
                    for (int i = 0; i < 10; ++i)
                        batch.push_back(MakeEvent(t, 1, 0, 1, 0, b * 10 + i, L"c", std::to_wstring(b * 10 + i)));
                    db.WriteEvents(batch);
                    db.KeepAlive(t, b);
                    CDbEventQuery mine;
                    mine.actorIds = std::vector<uint32_t>{t};
                    // Each thread writes under its own source id, so it must see exactly its own
                    // events so far, whatever the others do: after the batch with b = 2 that is
                    // 30. A smaller number would mean that a finished write is not yet visible.
                    if (db.QueryEvents(mine).size() != static_cast<size_t>(b + 1) * 10) ++failures;
                }
            } catch (const std::exception&) {
                // An exception that left the thread function would end the whole process, so it is
                // counted and reported after the join.
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Four threads with 25 batches of 10 events each.
    EXPECT_EQ(db.QueryEvents({}).size(), 1000u);
}

EVHOSTDB_INSTANTIATE_BACKENDS(EvhostDbEventsTest);
