#include "plugins/CEventQueue.h"

#include "plugins/CEventFilter.h"
#include "plugins/CEventQueueJournal.h"
#include "plugins/CEventQueuePersistence.h"
#include "plugins/PluginContainer.h"
#include "plugins/tests/RecordingPluginHost.h"

#include "core/AgentMessages.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"
#include "core/tests/AgentSoapFakes.h"
#include "core/tests/AgentTestEnvironment.h"

#include "corlibw/BasicXMLParser.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include "WireEnums.h"

#include <gtest/gtest.h>

#include <cctype>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

RepEntEvent MakeEvent(uint32_t type, uint32_t msgIndex = 0, uint32_t productId = 101) {
    RepEntEvent e;
    e.event_id = 1000 + type;
    e.product_id = productId;
    e.product_name = "Product \xC3\xA4";
    e.actor_name = "actor";
    e.event_attribute = REP_ATTR_HIDDEN;
    e.event_level = REP_LEVEL_WARNING;
    e.event_type = type;
    e.event_subtype = 9;
    e.issue_time = 1700000000 + static_cast<int32_t>(type);
    e.msg = "message <&> " + std::to_string(type);
    e.msg_index = msgIndex;
    e.p1 = "one";
    e.p8 = "eight";
    return e;
}

// Every field, so that two events compare as a whole.
std::string Describe(const RepEntEvent& e) {
    return std::to_string(e.event_id) + "|" + std::to_string(e.product_id) + "|" + e.product_name + "|" + e.actor_name +
           "|" + std::to_string(e.event_attribute) + "|" + std::to_string(e.event_level) + "|" +
           std::to_string(e.event_type) + "|" + std::to_string(e.event_subtype) + "|" + std::to_string(e.issue_time) +
           "|" + e.msg + "|" + std::to_string(e.msg_index) + "|" + e.p1 + "|" + e.p2 + "|" + e.p3 + "|" + e.p4 + "|" +
           e.p5 + "|" + e.p6 + "|" + e.p7 + "|" + e.p8;
}

std::vector<std::string> Describe(const std::vector<RepEntEvent>& events) {
    std::vector<std::string> texts;
    for (const RepEntEvent& e : events) texts.push_back(Describe(e));
    return texts;
}

// An event manager that also keeps every batch it accepted; with failFrom
// set, the reports from that number on (counting from 1) are refused.
class RecordingEvhost : public FakeEvhost {
public:
    std::atomic<int> failFrom{0};

    int Evhost__sendReport(struct soap* s, unsigned int* id, RepEntEventArray* array, struct empty* out) override {
        const int report = ++m_reports;
        if (failFrom > 0 && report >= failFrom) return soap_receiver_fault(s, "refused by the test", nullptr);
        const int rc = FakeEvhost::Evhost__sendReport(s, id, array, out);
        if (rc == SOAP_OK) {
            std::lock_guard<std::mutex> lock(m_batchMutex);
            m_batches.push_back(array && array->array ? *array->array : std::vector<RepEntEvent>());
        }
        return rc;
    }
    std::vector<std::vector<RepEntEvent>> Batches() {
        std::lock_guard<std::mutex> lock(m_batchMutex);
        return m_batches;
    }

private:
    std::atomic<int> m_reports{0};
    std::mutex m_batchMutex;
    std::vector<std::vector<RepEntEvent>> m_batches;
};

// The element names of each "Event" of a file, in order.
class EventShape : public BasicXMLParser {
public:
    std::wstring root;
    std::vector<std::vector<std::wstring>> events;

protected:
    void onBranch(int depth, const std::wstring& name) override {
        if (depth == 0) root = name;
        if (depth == 1) events.emplace_back();
    }
    void onElement(int depth, const std::wstring& name) override {
        if (depth == 2 && !events.empty()) events.back().push_back(name);
    }
};

class EventQueueTest : public ::testing::Test {
protected:
    EventQueueTest() : clientConfig(env.data + L"/client.ini", false) { queueFile = env.data + L"/EventQueue.xml"; }

    // The fake event manager and server on loopback, and the agent's clients
    // towards them; evhostUp false points the event manager's client at a
    // port where nothing listens.
    void StartPeers(bool evhostUp = true) {
        serverPeer = std::make_unique<LoopbackPeer>(server);
        std::wstring evhostEndpoint = L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort());
        if (evhostUp) {
            evhostPeer = std::make_unique<LoopbackPeer>(evhost);
            evhostEndpoint = evhostPeer->endpoint();
        }
        ConfigureClients(clientConfig, serverPeer->endpoint(), evhostEndpoint);
        evhostProxy = std::make_unique<EvhostProxy>(clientConfig);
        serverProxy = std::make_unique<ServerProxy>(clientConfig);
    }

    // A queue that sends every 100 ms (ticks of 10 ms, an interval of 1).
    std::unique_ptr<CEventQueue> MakeQueue() {
        auto queue = std::make_unique<CEventQueue>(queueFile, 10ms);
        queue->SetCommitInterval(1);
        queue->SetAgentId(4711);
        queue->SetEventManager(evhostProxy.get());
        queue->SetServer(serverProxy.get());
        return queue;
    }

    // What the files keep (EventQueue.xml and its journal).
    std::vector<RepEntEvent> FileEvents() { return CEventQueue::ReadKeptEvents(queueFile); }
    bool LogHas(const std::string& text) const { return env.LogText().find(text) != std::string::npos; }
    // Waits long enough for several sends to have come, had there been any.
    static void SeveralIntervals() { std::this_thread::sleep_for(600ms); }

    AgentTestEnvironment env;
    RecordingEvhost evhost;
    FakeServer server;
    std::unique_ptr<LoopbackPeer> evhostPeer;
    std::unique_ptr<LoopbackPeer> serverPeer;
    AgentConfig clientConfig;
    std::unique_ptr<EvhostProxy> evhostProxy;
    std::unique_ptr<ServerProxy> serverProxy;
    std::wstring queueFile;
};

// ---- the rules ----

TEST(EventQueueRules, CriticalEvents) {
    const struct {
        uint32_t type;
        uint32_t msgIndex;
        bool critical;
    } cases[] = {
        {1, 109, false}, {1, 110, true},  {1, 0, true},      {2, 109, false},  {2, 7, true},
        {3, 109, true},  {3, 0, true},    {1019, 109, true}, {1020, 0, true},  {1021, 5, true},
        {0, 0, false},   {4, 110, false}, {1018, 1, false},  {1022, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.msgIndex));
        EXPECT_EQ(c.critical, CEventFilter::IsCriticalEvent(c.type, c.msgIndex));
        EXPECT_EQ(c.critical, CEventFilter::IsCriticalEvent(MakeEvent(c.type, c.msgIndex)));
    }
}

TEST(EventQueueRules, DropFilter) {
    const struct {
        int32_t dropEvents;
        int32_t level;
        int32_t attribute;
        bool passes;
    } cases[] = {
        {1, REP_LEVEL_INFO, REP_ATTR_NONE, false},
        {1, REP_LEVEL_INFO, REP_ATTR_NO_DROP, true},
        {1, REP_LEVEL_INFO, REP_ATTR_NO_DROP | REP_ATTR_HIDDEN, true},
        {1, REP_LEVEL_INFO, REP_ATTR_HIDDEN | REP_ATTR_OVERWRITE, false},
        {1, REP_LEVEL_WARNING, REP_ATTR_NONE, true},
        {0, REP_LEVEL_INFO, REP_ATTR_NONE, false},
        {0, REP_LEVEL_WARNING, REP_ATTR_NONE, true},
        {2, REP_LEVEL_INFO, REP_ATTR_NONE, false},
        {2, REP_LEVEL_WARNING, REP_ATTR_NONE, false},
        {2, REP_LEVEL_WARNING, REP_ATTR_NO_DROP, true},
        {3, REP_LEVEL_INFO, REP_ATTR_NONE, true},
        {3, REP_LEVEL_WARNING, REP_ATTR_NONE, true},
        {-1, REP_LEVEL_INFO, REP_ATTR_NONE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dropEvents) + "/" + std::to_string(c.level) + "/" + std::to_string(c.attribute));
        EXPECT_EQ(c.passes, CEventFilter::PassesDropFilter(c.dropEvents, c.level, c.attribute));
    }
    for (int32_t level : {REP_LEVEL_CRITICAL, REP_LEVEL_INFO_NO_DROP, REP_LEVEL_SECURITY, REP_LEVEL_ERROR}) {
        for (int32_t drop : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::to_string(drop) + "/" + std::to_string(level));
            EXPECT_TRUE(CEventFilter::PassesDropFilter(drop, level, REP_ATTR_NONE));
        }
    }
}

// ---- EventQueue.xml ----

TEST_F(EventQueueTest, QueuedEventsAreKeptInTheFileAndQueuedFirstAtTheNextStart) {
    std::vector<RepEntEvent> events = {MakeEvent(1), MakeEvent(2), MakeEvent(3)};
    events[0].product_id = 4294967295u;
    events[0].event_type = 4294967295u;
    events[1].actor_name.clear();
    events[1].p1.clear();
    events[2].issue_time = -5;
    {
        auto queue = MakeQueue();
        for (const RepEntEvent& e : events) queue->pushEvent(e);
    }
    EventShape shape;
    shape.parse(queueFile);
    EXPECT_EQ(L"EventQueue", shape.root);
    const std::vector<std::wstring> children = {
        L"eventId",    L"productId", L"productName",  L"actorName", L"eventAttribute",
        L"eventLevel", L"eventType", L"eventSubtype", L"issueTime", L"msg",
        L"msgIndex",   L"p1",        L"p2",           L"p3",        L"p4",
        L"p5",         L"p6",        L"p7",           L"p8"};
    ASSERT_EQ(3u, shape.events.size());
    for (const auto& names : shape.events) EXPECT_EQ(children, names);
    const std::string text = ReadFileBytes(queueFile);
    EXPECT_NE(std::string::npos, text.find("<productId>-1</productId>"));
    EXPECT_NE(std::string::npos, text.find("<eventType>-1</eventType>"));

    auto queue = MakeQueue();
    queue->pushEvent(MakeEvent(4));
    std::vector<RepEntEvent> expected = events;
    expected.push_back(MakeEvent(4));
    EXPECT_EQ(Describe(expected), Describe(queue->GetEvents()));
    EXPECT_TRUE(FileExists(queueFile)) << "kept until its events are delivered";
}

TEST_F(EventQueueTest, NamesAreReadWithoutRegardToCase) {
    const std::string fields =
        "<eventId>7</eventId><productId>-1</productId><productName>P</productName><actorName>A</actorName>"
        "<eventAttribute>2</eventAttribute><eventLevel>1</eventLevel><eventType>3</eventType>"
        "<eventSubtype>4</eventSubtype><issueTime>1700000000</issueTime><msg>M</msg><msgIndex>109</msgIndex>"
        "<p1>1</p1><p2>2</p2><p3>3</p3><p4>4</p4><p5>5</p5><p6>6</p6><p7>7</p7><p8>8</p8>";
    auto withCase = [&](bool upper) {
        std::string text = "<EventQueue><Event>" + fields + "</Event></EventQueue>";
        bool inTag = false;
        for (char& c : text) {
            if (c == '<') inTag = true;
            if (c == '>') inTag = false;
            if (inTag) c = upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(std::tolower(c));
        }
        return text;
    };
    WriteFileAtomic(queueFile, "<EventQueue><Event>" + fields + "</Event></EventQueue>");
    const std::vector<std::string> asWritten = Describe(FileEvents());
    ASSERT_EQ(1u, asWritten.size());
    EXPECT_EQ("7|4294967295|P|A|2|1|3|4|1700000000|M|109|1|2|3|4|5|6|7|8", asWritten[0]);
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "capitals" : "small letters");
        WriteFileAtomic(queueFile, withCase(upper));
        EXPECT_EQ(asWritten, Describe(FileEvents()));
    }
}

TEST_F(EventQueueTest, FieldsThatAnEventLacksStayEmpty) {
    WriteFileAtomic(queueFile,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Queue><Event><msg>only</msg><colour>red</colour>"
                    "<eventType>5</eventType><eventType>6</eventType><p2></p2></Event><Event></Event>"
                    "<Event><issueTime>x</issueTime></Event></Queue>");
    const std::vector<std::string> events = Describe(FileEvents());
    ASSERT_EQ(2u, events.size()) << "an Event element without children holds no event";
    EXPECT_EQ("0|0|||0|0|6|0|0|only|0||||||||", events[0]);
    EXPECT_EQ("0|0|||0|0|0|0|0||0||||||||", events[1]);
}

TEST_F(EventQueueTest, AStopWithAnEmptyQueueLeavesNoFile) {
    { MakeQueue(); }
    EXPECT_FALSE(FileExists(queueFile));
    WriteFileAtomic(queueFile, "<EventQueue/>");
    {
        auto queue = MakeQueue();
        EXPECT_TRUE(queue->GetEvents().empty());
    }
    EXPECT_FALSE(FileExists(queueFile));
    EXPECT_FALSE(FileExists(CEventQueueJournal::PathFor(queueFile)));
}

TEST_F(EventQueueTest, AnUnreadableFileFailsTheConstruction) {
    for (const char* text : {"<EventQueue><Event>", "<!DOCTYPE q [<!ENTITY e \"x\">]><EventQueue/>"}) {
        SCOPED_TRACE(text);
        WriteFileAtomic(queueFile, text);
        EXPECT_THROW(MakeQueue(), Exception);
        EXPECT_TRUE(FileExists(queueFile)) << "left for the owner";
    }
}

// ---- the journal beside EventQueue.xml ----

// A journal with three events over the file in place (or none), damaged in
// one way each: what a start queues, and that the queue appends new events
// after what it kept (a torn end is cut off first, or they would be lost
// behind it).
TEST_F(EventQueueTest, AStartQueuesTheIntactPartOfTheJournal) {
    const std::wstring journalFile = CEventQueueJournal::PathFor(queueFile);
    const std::vector<RepEntEvent> base = {MakeEvent(40), MakeEvent(41)};
    const std::vector<RepEntEvent> journaled = {MakeEvent(51), MakeEvent(52), MakeEvent(53)};
    const size_t lastRecord = CEventQueueJournal::EncodeRecord(journaled[2]).size();
    struct Case {
        const char* what;
        bool withFile;
        std::function<void(std::string&)> damage;
        size_t journalKept;  // of the three
    };
    const Case cases[] = {
        {"intact", false, [](std::string&) {}, 3},
        {"intact, over EventQueue.xml", true, [](std::string&) {}, 3},
        {"last record cut short", false, [&](std::string& b) { b.resize(b.size() - lastRecord / 2); }, 2},
        {"only its first byte left", false, [&](std::string& b) { b.resize(b.size() - lastRecord + 1); }, 2},
        {"a byte of the last record changed", false, [](std::string& b) { b[b.size() - 3] ^= 0x20; }, 2},
        {"garbage after the records", false, [](std::string& b) { b += "\x01garbage"; }, 3},
        {"a header cut short", false, [](std::string& b) { b.resize(10); }, 0},
        {"over a file that is gone", false, [](std::string&) {}, 0},
        {"over an older EventQueue.xml", true, [](std::string&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveFile(queueFile, true);
        RemoveFile(journalFile, true);
        const bool stale = std::string(c.what).find("over a") != std::string::npos;
        std::vector<RepEntEvent> expected;
        if (c.withFile || stale) {
            std::vector<RepEntEvent> file = base;
            CEventQueuePersistence(queueFile, file).saveEventQueue();
            if (c.withFile) expected = base;
        }
        {
            const bool exists = FileExists(queueFile);
            CEventQueueJournal journal(queueFile);
            journal.Restart(CEventQueueJournal::BaseOf(exists, exists ? ReadFileBytes(queueFile) : std::string()));
            journal.Append(journaled.data(), journaled.size());
        }
        if (std::string(c.what) == "over a file that is gone") RemoveFile(queueFile);
        if (std::string(c.what) == "over an older EventQueue.xml") {
            std::vector<RepEntEvent> newer = {MakeEvent(60)};
            CEventQueuePersistence(queueFile, newer).saveEventQueue();
            expected = newer;
        }
        std::string bytes = ReadFileBytes(journalFile);
        c.damage(bytes);
        WriteFileAtomic(journalFile, bytes);
        expected.insert(expected.end(), journaled.begin(),
                        journaled.begin() + static_cast<std::ptrdiff_t>(c.journalKept));

        EXPECT_EQ(Describe(expected), Describe(FileEvents()));
        auto queue = MakeQueue();
        queue->SetEventManager(nullptr);
        EXPECT_EQ(Describe(expected), Describe(queue->GetEvents()));
        queue->pushEvent(MakeEvent(70));
        queue->Start();
        expected.push_back(MakeEvent(70));
        EXPECT_TRUE(WaitUntil([&] { return FileEvents().size() == expected.size(); }));
        EXPECT_EQ(Describe(expected), Describe(FileEvents()));
        queue->Stop();
        queue.reset();
        EXPECT_FALSE(FileExists(journalFile)) << "a stop leaves EventQueue.xml alone";
        EXPECT_EQ(Describe(expected), Describe(FileEvents()));
    }
}

// New events go to the journal: EventQueue.xml is not written again while
// the queue runs, however many events come.
TEST_F(EventQueueTest, NewEventsAreAppendedWithoutRewritingTheFile) {
    std::vector<RepEntEvent> expected = {MakeEvent(80), MakeEvent(81)};
    {
        std::vector<RepEntEvent> file = expected;
        CEventQueuePersistence(queueFile, file).saveEventQueue();
    }
    const std::string fileBefore = ReadFileBytes(queueFile);
    StartPeers(false);
    auto queue = MakeQueue();
    queue->Start();
    for (uint32_t round = 0; round < 5; ++round) {
        for (uint32_t i = 0; i < 20; ++i) {
            queue->pushEvent(MakeEvent(100 + round * 20 + i));
            expected.push_back(MakeEvent(100 + round * 20 + i));
        }
        ASSERT_TRUE(WaitUntil([&] { return FileEvents().size() == expected.size(); }));
    }
    EXPECT_EQ(Describe(expected), Describe(FileEvents()));
    EXPECT_EQ(fileBefore, ReadFileBytes(queueFile));
    queue->Stop();
    queue.reset();
    EXPECT_EQ(Describe(expected), Describe(FileEvents()));
    EXPECT_FALSE(FileExists(CEventQueueJournal::PathFor(queueFile)));
}

// ---- sending ----

TEST_F(EventQueueTest, EachIntervalSendsWhatWasQueuedInOneReport) {
    StartPeers();
    auto queue = MakeQueue();
    const std::vector<RepEntEvent> first = {MakeEvent(3), MakeEvent(1, 110), MakeEvent(7)};
    for (const RepEntEvent& e : first) queue->pushEvent(e);
    queue->Start();
    ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 1; }));
    EXPECT_EQ(Describe(first), Describe(evhost.Batches()[0]));
    ASSERT_TRUE(WaitUntil([&] { return !FileExists(queueFile); })) << "delivered events leave the file";

    const std::vector<RepEntEvent> second = {MakeEvent(8), MakeEvent(9)};
    for (const RepEntEvent& e : second) queue->pushEvent(e);
    ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 2; }));
    EXPECT_EQ(Describe(second), Describe(evhost.Batches()[1]));
    SeveralIntervals();
    queue->Stop();
    EXPECT_EQ((std::vector<std::string>{"sendReport 4711 3", "sendReport 4711 2"}), evhost.CallsOf("sendReport"))
        << "an empty list sends nothing";
    EXPECT_TRUE(server.CallsOf("notifyError").empty()) << "critical events are not notified unless configured";
    EXPECT_TRUE(queue->GetEvents().empty());
}

// A backlog goes out oldest first in reports of at most
// MAX_EVENTS_PER_REPORT; when one fails, the reports delivered before it
// leave the list and the files, the rest stays for the next attempt, also
// across a stop and start; every event arrives once.
TEST_F(EventQueueTest, ABacklogGoesOutInBoundedReportsAndAFailedOneKeepsTheRest) {
    constexpr size_t kMax = CEventQueue::MAX_EVENTS_PER_REPORT;
    const size_t total = 2 * kMax + kMax / 2;
    std::vector<RepEntEvent> events;
    for (size_t i = 0; i < total; ++i) events.push_back(MakeEvent(static_cast<uint32_t>(10000 + i)));
    StartPeers();
    evhost.failFrom = 2;
    {
        auto queue = MakeQueue();
        queue->SetCommitInterval(3600);  // one send, at the first interval of the next queue
        for (const RepEntEvent& e : events) queue->pushEvent(e);
        queue->Start();
        ASSERT_TRUE(WaitUntil([&] { return FileEvents().size() == total; }));
        queue->Stop();
    }
    {
        auto queue = MakeQueue();
        queue->Start();
        ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 1; }));
        ASSERT_TRUE(WaitUntil([&] { return FileEvents().size() == total - kMax; }));
        EXPECT_EQ(Describe(std::vector<RepEntEvent>(events.begin() + kMax, events.end())), Describe(FileEvents()));
        queue->Stop();
    }
    ASSERT_EQ(1u, evhost.Batches().size());
    evhost.failFrom = 0;
    {
        auto queue = MakeQueue();
        queue->Start();
        ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 3 && FileEvents().empty(); }));
        SeveralIntervals();
        queue->Stop();
    }
    std::vector<RepEntEvent> received;
    for (const auto& batch : evhost.Batches()) {
        EXPECT_LE(batch.size(), kMax);
        received.insert(received.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(Describe(events), Describe(received));
}

TEST_F(EventQueueTest, WithTheEventManagerDownTheEventsStayQueuedInTheFile) {
    StartPeers(false);
    const std::vector<RepEntEvent> events = {MakeEvent(11), MakeEvent(12), MakeEvent(13)};
    {
        auto queue = MakeQueue();
        queue->Start();
        for (const RepEntEvent& e : events) queue->pushEvent(e);
        ASSERT_TRUE(WaitUntil([&] { return LogHas("events could not be sent to the event manager; 3 events"); }));
        ASSERT_TRUE(WaitUntil([&] { return FileEvents().size() == 3; }));
        EXPECT_EQ(Describe(events), Describe(queue->GetEvents()));
        queue->Stop();
    }
    EXPECT_EQ(Describe(events), Describe(FileEvents()));

    // The event manager is back at the next start.
    evhostPeer = std::make_unique<LoopbackPeer>(evhost);
    ConfigureClients(clientConfig, serverPeer->endpoint(), evhostPeer->endpoint());
    evhostProxy = std::make_unique<EvhostProxy>(clientConfig);
    {
        auto queue = MakeQueue();
        queue->Start();
        ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 1 && !FileExists(queueFile); }));
        SeveralIntervals();
        queue->Stop();
    }
    {
        MakeQueue()->Start();
        SeveralIntervals();
    }
    ASSERT_EQ(1u, evhost.Batches().size()) << "sent once";
    EXPECT_EQ(Describe(events), Describe(evhost.Batches()[0]));
}

TEST_F(EventQueueTest, EventsOfAKilledProcessAreSentOnceAfterTheRestart) {
    // The child queues three events and is killed without its destructor
    // running; it starts no other thread before the fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            CEventQueue queue(queueFile, 10ms);
            queue.SetCommitInterval(3600);
            for (uint32_t type : {21u, 22u, 23u}) queue.pushEvent(MakeEvent(type));
            queue.Start();
            for (;;) ::pause();
        } catch (...) {
        }
        ::_exit(3);
    }
    const bool kept = WaitUntil([&] { return FileEvents().size() == 3; });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(WIFSIGNALED(status));

    StartPeers();
    {
        auto queue = MakeQueue();
        EXPECT_EQ(3u, queue->GetEvents().size());
        queue->Start();
        ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 1 && !FileExists(queueFile); }));
        SeveralIntervals();
    }
    {
        auto queue = MakeQueue();
        EXPECT_TRUE(queue->GetEvents().empty());
        queue->Start();
        SeveralIntervals();
    }
    ASSERT_EQ(1u, evhost.Batches().size());
    EXPECT_EQ(Describe({MakeEvent(21), MakeEvent(22), MakeEvent(23)}), Describe(evhost.Batches()[0]));
}

TEST_F(EventQueueTest, ADeliveredBatchIsNotSentAgainWhenTheNotificationsFail) {
    StartPeers();
    server.Script("notifyError", FakeAnswer::ServerFault);
    auto queue = MakeQueue();
    queue->SetErrorOnCriticalEvent(true);
    queue->pushEvent(MakeEvent(3, 109, 101));
    queue->pushEvent(MakeEvent(1, 109, 102));  // not critical
    queue->pushEvent(MakeEvent(1019, 0, 103));
    queue->Start();
    ASSERT_TRUE(WaitUntil([&] { return server.CallsOf("notifyError").size() == 2; }));
    SeveralIntervals();
    queue->Stop();
    EXPECT_EQ(1u, evhost.CallsOf("sendReport").size());
    const std::string text = WideToUtf8(AgentMessage(1100));
    EXPECT_EQ((std::vector<std::string>{"notifyError 4711 101 1 " + text, "notifyError 4711 103 1 " + text}),
              server.CallsOf("notifyError"));
    EXPECT_FALSE(FileExists(queueFile));
}

TEST_F(EventQueueTest, EventsOfAPluginReachTheEventManagerThroughTheFilter) {
    StartPeers();
    // A host whose event filter hands the events to the queue, as the
    // agent's does.
    class QueueingHost : public RecordingPluginHost {
    public:
        using RecordingPluginHost::RecordingPluginHost;
        void QueueEvent(const PluginEvent& event) override {
            if (CEventFilter::PassesDropFilter(config.GetDropEvents(), event.eventLevel, event.eventAttribute))
                queue->pushEvent(event);
        }
        CEventQueue* queue = nullptr;
    };
    QueueingHost host(env.data + L"/agent.ini");
    host.clockOffset = 30;
    auto queue = MakeQueue();
    host.queue = queue.get();
    host.config.SetPlugin(L"fixture", Utf8ToWide(FixturePlugin_FILE));
    PluginContainer container(host);
    container.loadAllPlugins(host.config);
    container.StartPlugins();
    auto raise = [&](const std::string& level, const std::string& attribute, const std::string& type) {
        const PluginCommand command{{{"level", level},
                                     {"attribute", attribute},
                                     {"type", type},
                                     {"subtype", "4"},
                                     {"msg-index", "110"},
                                     {"issue-time", "1700000000"},
                                     {"actor", "scanner"},
                                     {"msg", "found"},
                                     {"p1", "a"},
                                     {"p5", "e"},
                                     {"p6", "f"},
                                     {"p8", "h"}},
                                    "raise-event"};
        CriticalSectionLock hold(container);
        container.GetPluginByProductId(101)->commandProduct(command);
    };
    raise("2", "0", "1");  // informational: dropped at the default drop_events
    raise("1", "0", "2");
    raise("2", "2", "3");  // informational, but not to be dropped
    queue->Start();
    ASSERT_TRUE(WaitUntil([&] { return evhost.Batches().size() == 1; }));
    queue->Stop();
    container.StopPlugins();
    container.UnloadPlugins();
    EXPECT_EQ((std::vector<std::string>{"0|101|Fixture 101|scanner|0|1|2|4|1700000030|found|110|a||||e|f||h",
                                        "0|101|Fixture 101|scanner|2|2|3|4|1700000030|found|110|a||||e|f||h"}),
              Describe(evhost.Batches()[0]));
}

}  // namespace
