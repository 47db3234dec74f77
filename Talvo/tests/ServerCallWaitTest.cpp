// A server call made on the user-interface thread runs on a worker while
// that thread waits in a loop of its own: against the test's scripting
// server holding a reply, posted work runs, the wait cursor shows, changes
// of the asynchronous channel wait until the call has returned, a fault's
// box comes once afterwards on the user-interface thread, and a call made
// from posted work meanwhile answers too. In the Qt window (offscreen) the
// window repaints and a click into the tree reaches no node; the workers of
// the import wizard and the update wait dialog leave the window as
// responsive.

#include "CAsyncChangeRouter.h"
#include "CClientManager.h"
#include "CConsoleWindow.h"
#include "IAsyncChangeReceivers.h"
#include "CImportWizard.h"
#include "CUpdateSoftwareWaitDialog.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "GroupFaultConsole.h"
#include "mmc/CHeadlessView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Waits (off the user-interface thread) until the condition holds.
bool AwaitOffUi(const std::function<bool()>& condition) {
    // The limit turns a condition that never holds into a false result instead of a test run that
    // hangs. The steady clock keeps a change of the system time from stretching or cutting it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The asynchronous channel's replies as the test hands them over; the
// channel ends when the test ends.
class AsyncReplies {
public:
    // Answers one request of the channel and blocks inside the scripted server's handler until
    // Rename() has queued a reply or End() was called. The wait gives up the mutex, so both can
    // get in meanwhile.
    std::string Next() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counted before the wait, so a request that is still without a reply already shows in
        // Asked(). The tests use this to tell that the reply before it has been taken in.
        ++m_asked;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_ended || !m_replies.empty(); });
        // The queue is tested and not m_ended, so replies queued before End() are still handed out
        // in order. Only an empty queue after End() yields the terminating reply.
        if (m_replies.empty()) return "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>";
        std::string reply = std::move(m_replies.front());
        m_replies.pop_front();
        return reply;
    }
    // A reply with one change of kind 27: node id's new name.
    void Rename(uint32_t id, const std::string& name) {
        // Rename(0, "First") gives an entry named 0 with DataType 27 and NodeInfoTagName First.
        // The name goes into the XML as it is, so it must not hold markup characters.
        const std::string tree =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"Tree0\"><Config Name=\"" +
            std::to_string(id) +
            "\">Unknown<Config Name=\"DataType\">27</Config>"
            "<Config Name=\"NodeInfoTagName\">" +
            name + "</Config></Config></Config></Config>";
        std::lock_guard<std::mutex> lock(m_mutex);
        // The tree travels as Base64 inside mcData, which keeps its own markup apart from the
        // reply's. mbTerminate stays false, so the channel comes back with another request.
        m_replies.push_back("<CBinaryRet><mcData>" + FaultServer::Base64(tree) +
                            "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>");
        m_changed.notify_all();
    }
    // How many replies the channel has asked for.
    int Asked() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }
    // Lets a request blocked in Next() return. The flag is not reset, so later requests end at
    // once too, and a second End() changes nothing.
    void End() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_replies;
    int m_asked = 0;
    bool m_ended = false;
};

// Both answers are fixed text, so the node id 12 the tests ask with has no influence on them.
const char* const kName = "<GetNodeNameResponse><szName>Berlin</szName></GetNodeNameResponse>";
const char* const kHostName = "<GetNodeHostNameResponse><szName>pc.example.test</szName></GetNodeHostNameResponse>";

// The answers are scripted here, before a test calls fault.Connect(), because the login opens the
// asynchronous channel and its first request must already meet async.Next().
struct ServerCallWaitTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // Unlike the reply ScriptLogin sets, which ends the channel at once, this one keeps a
        // request pending until the test has a change to hand over.
        fault.server.On("GetAsyncReplyDime", [this](const std::string&) { return async.Next(); });
        fault.server.On("GetNodeName", kName);
        fault.server.On("GetNodeHostName", kHostName);
    }
    // Runs before the members are destroyed, so no request is still blocked in Next() when the
    // server and then the replies go.
    void TearDown() override { async.End(); }
    // Off the user-interface thread once the call is held: posts the work.
    std::thread PostWhenHeld(const std::string& operation, std::function<void()> work) {
        // The thread takes the operation and the work by value because it outlives this call. The
        // work usually refers to locals of the test, so the caller has to join the thread before
        // those go. Waiting() must be exactly 1: the call has reached the server and its reply is
        // held back.
        return std::thread([this, operation, work = std::move(work)] {
            if (AwaitOffUi([&] { return fault.server.Waiting(operation) == 1; }))
                fault.console->services.PostToUiThread(work);
            else
                fault.server.Release(operation);
        });
    }

    // Declared before the console and so destroyed after it, because the server's handler uses it
    // through the captured fixture.
    AsyncReplies async;
    GroupFaultConsole fault;
};

// The reply is released by the posted work itself, so the call can return only if the waiting
// thread runs posted work. The work also notes what it sees at that moment: the reply still held
// and the cursor shown.
TEST_F(ServerCallWaitTest, PostedWorkRunsUnderTheWaitCursorWhileTheReplyIsHeldAndTheAnswerFollows) {
    ASSERT_TRUE(fault.Connect());
    TestServices& services = fault.console->services;
    // The login has made calls of its own, so the count is compared with this value and not with
    // zero.
    const int waitsBefore = services.waits;
    // The hold has to be in place before the call goes out, or the reply could arrive before
    // anything is posted.
    fault.server.Hold("GetNodeName");
    bool ranWhileHeld = false;
    int cursorWhileHeld = 0;
    std::thread poster = PostWhenHeld("GetNodeName", [&] {
        ranWhileHeld = fault.server.Waiting("GetNodeName") == 1;
        cursorWhileHeld = services.Cursor();
        fault.server.Release("GetNodeName");
    });
    std::wstring name;
    EXPECT_TRUE(fault.connection().GetNodeName(12, name));
    poster.join();
    EXPECT_EQ(name, L"Berlin") << "call, then act on the answer";
    EXPECT_TRUE(ranWhileHeld);
    EXPECT_EQ(cursorWhileHeld, CWaitCursor::IDC_WAIT);
    EXPECT_EQ(services.Cursor(), CWaitCursor::IDC_ARROW) << "restored";
    // One call on the user-interface thread makes exactly one wait.
    EXPECT_EQ(services.waits, waitsBefore + 1);
    EXPECT_TRUE(services.boxes.empty());

    // A call of another thread (a dialog's worker) runs there at once.
    const int waits = services.waits;
    std::wstring host;
    // The user-interface thread sits in join() while this call runs, so a call that needed that
    // thread's loop would not come back. The unchanged wait count below shows that no waiting loop
    // was entered.
    std::thread worker([&] { EXPECT_TRUE(fault.connection().GetNodeHostName(12, host)); });
    worker.join();
    EXPECT_EQ(host, L"pc.example.test");
    EXPECT_EQ(services.waits, waits);
}

// Two renames of the root group arrive while a reply is held. The name is read at three points:
// during the call, right after it returned, and after the next pump. Only the last may show a
// change.
TEST_F(ServerCallWaitTest, ChangesThatArriveDuringTheCallApplyAfterItReturnsInArrivalOrder) {
    ASSERT_TRUE(fault.Connect());
    TestServices& services = fault.console->services;
    CHeadlessHost& host = fault.console->host;
    // The root group is the last child of the root. The name is read from the host's tree, so it
    // changes only when a change has really been applied.
    const auto rootGroupName = [&] { return host.DisplayName(host.Children(host.Root()).back()); };
    ASSERT_EQ(rootGroupName(), L"Root");
    fault.server.Hold("GetNodeName");
    std::wstring nameWhileHeld;
    std::thread poster([&] {
        if (!AwaitOffUi([&] { return fault.server.Waiting("GetNodeName") == 1; })) return;
        // Read before the renames are queued. With one request pending this is 1: First answers
        // it, the second request takes Second, and the third request brings the count to 3, which
        // is asked + 2. Both batches have then left the queue.
        const int asked = async.Asked();
        async.Rename(0, "First");
        async.Rename(0, "Second");
        // The channel asks again once it has handed both batches over.
        if (!AwaitOffUi([&] { return async.Asked() >= asked + 2; })) return;
        // Posted only after both batches were handed over, so an unchanged name read here means
        // they are being held, not that they are still on their way. The release comes last,
        // because it lets the call end.
        services.PostToUiThread([&] {
            nameWhileHeld = rootGroupName();
            fault.server.Release("GetNodeName");
        });
    });
    std::wstring name;
    EXPECT_TRUE(fault.connection().GetNodeName(12, name));
    poster.join();
    EXPECT_EQ(nameWhileHeld, L"Root") << "held during the call";
    // Nothing is pumped between the return of the call and this check, so a change showing here
    // would have been applied inside the call.
    EXPECT_EQ(rootGroupName(), L"Root") << "the caller acts on its answer first";
    // The pump stops at the first name other than Root. Finding Second afterwards shows that both
    // batches were applied and that First did not come last.
    EXPECT_TRUE(services.PumpUntil([&] { return rootGroupName() != L"Root"; }));
    EXPECT_EQ(rootGroupName(), L"Second") << "in arrival order";

    // Outside a call a change applies at once.
    async.Rename(0, "Third");
    EXPECT_TRUE(services.PumpUntil([&] { return rootGroupName() == L"Third"; }));
}

// The box must not open from the worker or while the reply is held. The number of boxes is taken
// during the wait, and the thread that showed the box is compared with the test's own.
TEST_F(ServerCallWaitTest, AFaultsBoxComesOnceAfterTheWaitOnTheUserInterfaceThread) {
    ASSERT_TRUE(fault.Connect());
    TestServices& services = fault.console->services;
    services.boxThreads.clear();
    fault.server.On("GetNodeName", FaultServer::Fault("Server", "the node is gone", 7371));
    fault.server.Hold("GetNodeName");
    // A value the expectation cannot accept, so the test fails if the posted work never ran. Zero
    // would pass unnoticed.
    size_t boxesWhileHeld = 99;
    std::thread poster = PostWhenHeld("GetNodeName", [&] {
        boxesWhileHeld = services.boxes.size();
        fault.server.Release("GetNodeName");
    });
    // Filled beforehand to show that a failed call leaves the caller's variable as it was.
    std::wstring name = L"kept";
    EXPECT_FALSE(fault.connection().GetNodeName(12, name));
    poster.join();
    EXPECT_EQ(name, L"kept");
    EXPECT_EQ(boxesWhileHeld, 0u);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_NE(services.boxes[0].text.find(L"the node is gone"), std::wstring::npos);
    ASSERT_EQ(services.boxThreads.size(), 1u);
    EXPECT_EQ(services.boxThreads[0], std::this_thread::get_id());
    EXPECT_NE(services.Cursor(), CWaitCursor::IDC_WAIT);
}

// The second call starts inside the first one's waiting loop, so two waits are nested on the same
// thread. The inner call must keep the loop going, since the release that both depend on is still
// to be run there.
TEST_F(ServerCallWaitTest, ACallOfPostedWorkDuringAnotherCallsWaitAnswersAfterItWithoutDeadlock) {
    ASSERT_TRUE(fault.Connect());
    TestServices& services = fault.console->services;
    fault.server.Hold("GetNodeName");
    std::wstring host;
    bool hostOk = false;
    std::thread poster = PostWhenHeld("GetNodeName", [&] {
        // This call waits for the held one on its own worker while the
        // loop goes on and lets the held reply go.
        services.PostToUiThread([&] { fault.server.Release("GetNodeName"); });
        hostOk = fault.connection().GetNodeHostName(12, host);
    });
    std::wstring name;
    EXPECT_TRUE(fault.connection().GetNodeName(12, name));
    poster.join();
    EXPECT_EQ(name, L"Berlin") << "the first answer outlives the second call";
    EXPECT_TRUE(hostOk);
    EXPECT_EQ(host, L"pc.example.test");
    const std::vector<std::string> received = fault.server.Received();
    // If GetNodeName had not been received, find would give end() and the comparison would fail.
    // That the second call arrived is covered by hostOk.
    const auto first = std::find(received.begin(), received.end(), "GetNodeName");
    const auto second = std::find(received.begin(), received.end(), "GetNodeHostName");
    EXPECT_LT(first, second);
    EXPECT_EQ(services.Cursor(), CWaitCursor::IDC_ARROW);
}

// The repository's changes as they reach it; a hook runs inside one.
class SoftwareChanges : public IAsyncChangeReceivers {
public:
    // Notes each change as kind and id, so kind 8 of node 1 becomes "8:1". The entry is written
    // before the hook runs, which keeps the list in order of application even when the hook
    // delivers more.
    void OnSoftwareChange(int32_t kind, uint32_t id) override {
        calls.push_back(std::to_string(kind) + ":" + std::to_string(id));
        // The hook is emptied before it is called, so it runs once, and a change that is applied
        // while it runs does not start it again.
        if (hook) std::exchange(hook, nullptr)();
    }
    void OnReportChange(int32_t, uint32_t, uint32_t) override {}
    void OnAccountChange(int32_t, uint32_t) override {}
    void RefreshRootViews() override {}
    void RefreshGroupInformation() override {}
    std::vector<std::string> calls;
    std::function<void()> hook;
};

CAsyncChangeRecord Software(int32_t kind, uint32_t id) {
    CAsyncChangeRecord change;
    change.kind = kind;
    change.nodeId = id;
    return change;
}

// Works on the router alone, with no server: a CallWait object marks the time a call is under way,
// and its scope is the length of the call. Batches delivered within it must be held, whichever
// nested wait they arrive in.
TEST(AsyncChangeHold, BatchesWaitForTheLastCallThenApplyInArrivalOrderAfterIt) {
    TestServices services;
    IConsoleServices* previous = GetConsoleServices();
    // The router posts its later delivery through these services, so they have to be set before
    // the first batch and pumped by hand to let it run.
    SetConsoleServices(&services);
    CClientManager nodes;
    SoftwareChanges changes;
    SoftwareChanges goneChanges;
    CAsyncChangeRouter router(nodes, changes);
    {
        // A second router under the same wait. It shows that the wait is common to the routers
        // while the held batches belong to each one.
        auto gone = std::make_unique<CAsyncChangeRouter>(nodes, goneChanges);
        CAsyncChangeRouter::CallWait outer;
        router.DeliverAll({Software(8, 1)});
        {
            // The end of this inner wait must not release anything, since the outer one goes on. A
            // plain flag cleared here would let the batches through too early.
            CAsyncChangeRouter::CallWait inner;
            router.DeliverAll({Software(8, 2), Software(9, 2)});
            gone->DeliverAll({Software(8, 7)});
        }
        EXPECT_TRUE(CAsyncChangeRouter::IsCallWaiting()) << "the outer call still waits";
        // Pumped while the outer wait lasts, to show that no delivery was posted that would apply
        // the batches now.
        services.Pump();
        EXPECT_TRUE(changes.calls.empty());
        // Batches are counted, not changes: 8:1 is one, and 8:2 with 9:2 is the other. The batch
        // of the second router does not count here.
        EXPECT_EQ(router.HeldCount(), 2u);
        // Destroyed before the outer wait ends, so the end of the wait and the later pump must not
        // reach this router any more. The empty goneChanges below confirms that its batch was
        // dropped.
        gone.reset();  // a console that goes with held changes
    }
    EXPECT_FALSE(CAsyncChangeRouter::IsCallWaiting());
    EXPECT_TRUE(changes.calls.empty()) << "the caller acts on its answer first";
    // A batch that arrives before the posted delivery runs goes behind the
    // held ones.
    router.DeliverAll({Software(8, 3)});
    // Checked before the pump: the new batch was applied at once and took the held ones with it,
    // ahead of itself. Applying 8:3 alone would have put it first.
    EXPECT_EQ(changes.calls, (std::vector<std::string>{"8:1", "8:2", "9:2", "8:3"}));
    // The delivery posted at the end of the wait still runs, but finds nothing held, so the count
    // stays at four and no change is applied twice.
    services.Pump();
    EXPECT_EQ(changes.calls.size(), 4u);
    EXPECT_TRUE(goneChanges.calls.empty());

    // A handler that calls the server while held batches apply: what
    // arrives during that call waits behind the batches held before it.
    changes.calls.clear();
    {
        CAsyncChangeRouter::CallWait wait;
        router.DeliverAll({Software(8, 10)});
        router.DeliverAll({Software(8, 11)});
    }
    // Runs while 8:10 is applied and 8:11 is still to come. If the end of the nested wait
    // delivered its batch directly, the order would be 8:10, 8:12, 8:11.
    changes.hook = [&] {
        CAsyncChangeRouter::CallWait nested;
        router.DeliverAll({Software(8, 12)});
    };
    services.Pump();
    EXPECT_EQ(changes.calls, (std::vector<std::string>{"8:10", "8:11", "8:12"}));
    EXPECT_EQ(router.HeldCount(), 0u);
    // The services are a local of this test, so the global pointer must not keep pointing at them
    // once it ends.
    SetConsoleServices(previous);
}

// The host's window with the test's login and boxes.
class TestWindow : public CConsoleWindow {
public:
    bool HasWindow() const override { return false; }
    // Fills the login in and agrees without opening a dialog, so that StartSnapIn() in the fixture
    // gets through without a user.
    bool RunLoginDialog(CStaticNode&, std::wstring& server, std::wstring& login, std::wstring& password,
                        bool&) override {
        server = L"127.0.0.1";
        login = L"someone";
        password = L"pw";
        return true;
    }
    // Records the text and answers at once. A real box would open a modal loop and stop the test
    // there.
    int MessageBox(intptr_t, const std::wstring& text, const std::wstring&, unsigned) override {
        boxes.push_back(text);
        return answer;
    }
    std::vector<std::wstring> boxes;
    // Tests that meet a question set this beforehand; the import wizard's test needs IDYES.
    int answer = IDOK;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    std::atomic<int> paints{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the widget still paints; the filter only looks on.
        return false;
    }
};

// Runs the steps on the user-interface thread's timer, each until it answers
// true (within the limit), while the test's call waits.
class TimedSteps {
public:
    // The timer is served by whichever event loop is running on this thread, including the one
    // inside a waiting call or a modal dialog. That lets the test act while its own code is
    // blocked in the call. The steps refer to the test's locals, so those have to be declared
    // before this object.
    explicit TimedSteps(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // At most one step is finished for each timeout, so events are handled between two
            // steps. A step that answers false is tried again from its beginning, so it must not
            // have changed anything before that answer.
            if (m_next < m_steps.size() && m_steps[m_next]()) ++m_next;
            // 2000 timeouts of 5 ms make about ten seconds. After that the timer stops with steps
            // left over, and AllDone() tells the test.
            if (m_next == m_steps.size() || ++m_ticks > 2000) m_timer.stop();
        });
        m_timer.start(5);
    }
    bool AllDone() const { return m_next == m_steps.size(); }

private:
    std::vector<std::function<bool()>> m_steps;
    size_t m_next = 0;
    int m_ticks = 0;
    QTimer m_timer;
};

// The counterpart of AwaitOffUi() for the user-interface thread: it handles events between two
// checks instead of sleeping, because the condition usually depends on them.
bool ProcessUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The whole console in a real window. The window serves as the console services, so posted work
// and message boxes go through it, and the snap-in logs in to the scripted server during SetUp().
struct ServerCallWaitWindowTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        fault.server.On("GetAsyncReplyDime", [this](const std::string&) { return async.Next(); });
        fault.server.On("GetNodeName", kName);
        previous = GetConsoleServices();
        SetConsoleServices(&window);
        snapIn = new CManagementCenter();
        window.resize(800, 500);
        window.show();
        // Logs in, so the server's answers and the console services have to be set by now. A
        // refused login shows in the next line as a missing connection.
        ASSERT_TRUE(window.StartSnapIn(snapIn));
        ASSERT_NE(snapIn->GetRootNode()->GetServerConnection(), nullptr);
        tree = window.findChild<QTreeWidget*>("scope");
        ASSERT_NE(tree, nullptr);
        // The tree widget is filled through events, so the tests may rely on its items only after
        // this wait.
        ASSERT_TRUE(
            ProcessUntil([&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() > 0; }));
    }
    void TearDown() override {
        // First of all the pending channel request is let go, then the snap-in is stopped, and
        // only then deleted. The window remains the console services until that is done, since it
        // is restored last.
        async.End();
        window.StopSnapIn();
        delete snapIn;
        SetConsoleServices(previous);
    }
    CServerConnection& connection() { return *snapIn->GetRootNode()->GetServerConnection(); }

    QApplication& app = DialogTestApp();  // before the window
    AsyncReplies async;
    GroupFaultConsole fault;
    TestWindow window;
    CManagementCenter* snapIn = nullptr;
    IConsoleServices* previous = nullptr;
    QTreeWidget* tree = nullptr;
};

// The first step throws clicks, a key and a close at the window while the reply is held. The
// second waits until posted work has run and a paint has come, and only then judges the selection
// and releases the reply.
TEST_F(ServerCallWaitWindowTest, TheWindowRepaintsRunsPostedWorkAndDropsAClickIntoTheTreeWhileAReplyIsHeld) {
    QTreeWidgetItem* target = tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1);
    ASSERT_NE(target, nullptr);
    const HSCOPEITEM selectedBefore = window.Host()->View(0).SelectedScope();
    QTreeWidgetItem* currentBefore = tree->currentItem();
    // The target must not be current already, or a click that got through would change nothing and
    // the test would prove nothing.
    ASSERT_NE(currentBefore, target);
    // An item view paints its items on the viewport, so that is the widget to watch.
    PaintCounter painted(tree->viewport());
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);

    fault.server.Hold("GetNodeName");
    int paintsAtHold = 0;
    bool posted = false;
    bool waitCursor = false;
    bool clickDropped = false;
    bool closeRefused = false;
    TimedSteps steps({
        [&] {
            if (fault.server.Waiting("GetNodeName") != 1) return false;
            // Taken before update() below, so that only paints of the waiting time count.
            paintsAtHold = painted.paints;
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            window.PostToUiThread([&] { posted = true; });
            // Only asks for a paint. It is carried out when an event loop runs, which here can
            // only be the one of the wait.
            tree->viewport()->update();
            const QPoint at = tree->visualItemRect(target).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            // The key is tried as well, because it would move the current item without a click.
            QTest::keyClick(tree, Qt::Key_Down);
            // The close box: the window system's close of the window.
            QCloseEvent close;
            QCoreApplication::sendEvent(window.windowHandle(), &close);
            closeRefused = window.isVisible();
            return true;
        },
        [&] {
            // Both take further turns of the loop, so the step is repeated until they have
            // happened. Nothing has been changed when it answers false.
            if (!posted || painted.paints <= paintsAtHold) return false;
            // Looked at in a later turn than the clicks, so a selection that was merely delayed
            // within the loop has had a chance to show.
            clickDropped =
                tree->currentItem() == currentBefore && window.Host()->View(0).SelectedScope() == selectedBefore;
            fault.server.Release("GetNodeName");
            return true;
        },
    });
    std::wstring name;
    EXPECT_TRUE(connection().GetNodeName(12, name));
    EXPECT_TRUE(steps.AllDone());
    fault.server.Release("GetNodeName");
    EXPECT_EQ(name, L"Berlin");
    EXPECT_TRUE(posted) << "posted work ran during the wait";
    EXPECT_GT(painted.paints, paintsAtHold) << "the window repainted during the wait";
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(clickDropped) << "no node was selected";
    EXPECT_TRUE(closeRefused) << "the window stays while the call runs";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
    EXPECT_EQ(window.Host()->View(0).SelectedScope(), selectedBefore);

    // Once the wait is over the tree takes clicks again.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(target).center());
    EXPECT_TRUE(ProcessUntil([&] { return window.Host()->View(0).SelectedScope() != selectedBefore; }));
}

// Input is dropped for the window during a wait, but a dialog opened meanwhile must still get it.
// Otherwise the user could not close the dialog, and the wait could not end.
TEST_F(ServerCallWaitWindowTest, AModalWindowThatPostedWorkOpensDuringTheWaitTakesTheUsersInput) {
    fault.server.Hold("GetNodeName");
    bool clicked = false;
    bool forced = false;
    TimedSteps steps({
        [&] {
            if (fault.server.Waiting("GetNodeName") != 1) return false;
            window.PostToUiThread([&] {
                QDialog dialog(&window);
                auto* button = new QPushButton("OK", &dialog);
                button->setObjectName("1");
                button->resize(80, 30);
                QObject::connect(button, &QPushButton::clicked, &dialog, [&] {
                    clicked = true;
                    dialog.accept();
                });
                // Runs inside the loop of dialog.exec() below, when the dialog is shown. With the
                // dialog as context the timer lapses if the dialog goes first.
                QTimer::singleShot(20, &dialog, [&] {
                    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
                });
                // A dropped click would leave it open: the test ends it then.
                QTimer::singleShot(5000, &dialog, [&] {
                    forced = true;
                    dialog.reject();
                });
                dialog.exec();
                // Released only after the dialog has closed, so the call was waiting for the whole
                // time the click was handled.
                fault.server.Release("GetNodeName");
            });
            return true;
        },
    });
    std::wstring name;
    EXPECT_TRUE(connection().GetNodeName(12, name));
    fault.server.Release("GetNodeName");
    EXPECT_TRUE(steps.AllDone());
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(forced);
    EXPECT_EQ(name, L"Berlin");
}

// The same two rules as without a window, here through the real event loop and tree: changes wait
// behind the caller, and a fault's box waits for the end of the call.
TEST_F(ServerCallWaitWindowTest, AChangeDuringTheCallAppliesAfterItAndAFaultsBoxComesOnceAfterTheWait) {
    CHeadlessHost& host = *window.Host();
    const auto rootGroupName = [&] { return host.DisplayName(host.Children(host.Root()).back()); };
    ASSERT_EQ(rootGroupName(), L"Root");
    fault.server.On("GetNodeName", FaultServer::Fault("Server", "the node is gone", 7371));
    fault.server.Hold("GetNodeName");
    int asked = 0;
    std::wstring nameWhileHeld;
    size_t boxesWhileHeld = 99;
    TimedSteps steps({
        [&] {
            if (fault.server.Waiting("GetNodeName") != 1) return false;
            // Kept outside the steps because the next step needs it: that one waits for two more
            // requests, the sign that both renames were handed over.
            asked = async.Asked();
            async.Rename(0, "First");
            async.Rename(0, "Second");
            return true;
        },
        [&] {
            if (async.Asked() < asked + 2) return false;
            // The channel's posts are ahead of this one.
            window.PostToUiThread([&] {
                nameWhileHeld = rootGroupName();
                boxesWhileHeld = window.boxes.size();
                fault.server.Release("GetNodeName");
            });
            return true;
        },
    });
    std::wstring name;
    EXPECT_FALSE(connection().GetNodeName(12, name));
    EXPECT_TRUE(steps.AllDone());
    fault.server.Release("GetNodeName");
    EXPECT_EQ(nameWhileHeld, L"Root");
    EXPECT_EQ(boxesWhileHeld, 0u);
    ASSERT_EQ(window.boxes.size(), 1u) << "shown after the wait";
    EXPECT_NE(window.boxes[0].find(L"the node is gone"), std::wstring::npos);
    // No events have been handled since the call returned, so the held changes cannot have been
    // applied yet in the proper order of things.
    EXPECT_EQ(rootGroupName(), L"Root") << "the caller acts on its answer first";
    EXPECT_TRUE(ProcessUntil([&] { return rootGroupName() != L"Root"; }));
    EXPECT_EQ(rootGroupName(), L"Second") << "in arrival order";
    // The host's tree changes first and the widget follows through events, so the text needs a
    // wait of its own.
    EXPECT_TRUE(ProcessUntil([&] {
        return tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1)->text(0) == "Second";
    })) << "the tree shows it";
}

// Here the call runs on the dialog's worker and the dialog's modal loop keeps the window alive.
// The steps try to close the dialog while the reply is held, then let the reply go and close it
// with OK.
TEST_F(ServerCallWaitWindowTest, TheUpdateWaitDialogsWorkerLeavesTheWindowResponsiveAndOkHeld) {
    fault.server.On("UpdateSoftware", "<empty/>");
    fault.server.Hold("UpdateSoftware");
    CUpdateSoftwareWaitDialog dialog(connection(), true, 17, &window);
    PaintCounter painted(&window);
    PaintCounter dialogPainted(&dialog);
    auto* ok = dialog.findChild<QPushButton*>("1");
    auto* bar = dialog.findChild<QProgressBar*>("324");
    ASSERT_TRUE(ok && bar);
    int paintsAtHold = 0;
    int dialogPaintsAtHold = 0;
    bool posted = false;
    bool okHeld = false;
    bool stayed = false;
    TimedSteps steps({
        [&] {
            if (fault.server.Waiting("UpdateSoftware") != 1) return false;
            paintsAtHold = painted.paints;
            dialogPaintsAtHold = dialogPainted.paints;
            window.PostToUiThread([&] { posted = true; });
            window.update();
            okHeld = !ok->isEnabled();
            // Three ways out are tried in a row: the direct rejection, the Escape key and the OK
            // button. The dialog must still be visible after all of them.
            dialog.reject();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            ok->click();
            stayed = dialog.isVisible();
            return true;
        },
        [&] {
            // The bar has to move as well, so the dialog's own display goes on while its worker is
            // blocked, not only its painting.
            if (!posted || painted.paints <= paintsAtHold || dialogPainted.paints <= dialogPaintsAtHold ||
                bar->value() < 2)
                return false;
            fault.server.Release("UpdateSoftware");
            return true;
        },
        [&] {
            // OK becomes available after the worker's call has returned, which takes some turns of
            // the loop. The click then ends DoModal().
            if (!ok->isEnabled()) return false;
            ok->click();
            return true;
        },
    });
    // Runs the modal loop that drives the steps' timer, and returns only once the last step has
    // pressed OK.
    dialog.DoModal();
    fault.server.Release("UpdateSoftware");
    EXPECT_TRUE(steps.AllDone());
    EXPECT_TRUE(posted);
    EXPECT_GT(painted.paints, paintsAtHold) << "the window repainted while the worker waited";
    EXPECT_TRUE(okHeld);
    EXPECT_TRUE(stayed) << "Escape and OK do nothing while the call runs";
    EXPECT_EQ(window.boxes, std::vector<std::wstring>{FormatText(7154)});
}

// The wizard is shown without a modal loop and its call runs on a worker, so the test keeps
// control and drives the events itself with ProcessUntil() instead of timed steps.
TEST_F(ServerCallWaitWindowTest, TheImportWizardsWorkerLeavesTheWindowResponsiveAndTheButtonsOff) {
    fault.server.On("ImportNetworkNeighbourhood",
                    "<ImportNetworkNeighbourhoodResponse><ret><action>0</action><nodePath>/Berlin</nodePath>"
                    "<displayName>pc-new</displayName><computerHostName>pc-new.example.test</computerHostName>"
                    "<nodeID>0</nodeID></ret></ImportNetworkNeighbourhoodResponse>");
    fault.server.Hold("ImportNetworkNeighbourhood");
    CImportWizard wizard(false, connection());
    PaintCounter painted(&window);
    PaintCounter wizardPainted(&wizard);
    wizard.show();
    wizard.Button(CImportWizard::kNextButton)->click();
    ASSERT_EQ(wizard.ActiveIndex(), CImportWizard::kSource);
    // Set before the next click, so a question raised from there on is answered with yes and not
    // with the default IDOK.
    window.answer = IDYES;
    wizard.Button(CImportWizard::kNextButton)->click();
    ASSERT_EQ(wizard.ActiveIndex(), CImportWizard::kRead);
    // The click returns before the worker's request has reached the server, so the held state has
    // to be awaited before anything is measured.
    ASSERT_TRUE(ProcessUntil([&] { return fault.server.Waiting("ImportNetworkNeighbourhood") == 1; }));

    const int paintsAtHold = painted.paints;
    const int wizardPaintsAtHold = wizardPainted.paints;
    bool posted = false;
    window.PostToUiThread([&] { posted = true; });
    window.update();
    wizard.update();
    EXPECT_TRUE(ProcessUntil([&] {
        return posted && painted.paints > paintsAtHold && wizardPainted.paints > wizardPaintsAtHold &&
               wizard.read.m_progress->value() >= 2;
    })) << "the user-interface thread runs while the worker waits";
    EXPECT_FALSE(wizard.Button(CImportWizard::kBackButton)->isEnabled());
    EXPECT_FALSE(wizard.Button(CImportWizard::kNextButton)->isEnabled());
    EXPECT_FALSE(wizard.Button(2)->isEnabled()) << "no Cancel while the call runs";
    // Cancelling must be refused by the wizard itself too, not only by the disabled button.
    wizard.reject();
    EXPECT_TRUE(wizard.isVisible());
    // No call of the user-interface thread waits: a change applies at once.
    CHeadlessHost& host = *window.Host();
    async.Rename(0, "Meanwhile");
    EXPECT_TRUE(ProcessUntil([&] { return host.DisplayName(host.Children(host.Root()).back()) == L"Meanwhile"; }));
    // The import is still held, which shows that the rename was applied during the call and not
    // after it.
    EXPECT_EQ(fault.server.Waiting("ImportNetworkNeighbourhood"), 1u);

    fault.server.Release("ImportNetworkNeighbourhood");
    // The Next button coming back marks the end of the worker's call; the status and the nodes are
    // filled by then.
    ASSERT_TRUE(ProcessUntil([&] { return wizard.Button(CImportWizard::kNextButton)->isEnabled(); }));
    EXPECT_TRUE(wizard.Button(CImportWizard::kBackButton)->isEnabled());
    EXPECT_TRUE(wizard.Button(2)->isEnabled());
    EXPECT_EQ(wizard.read.m_status->text().toStdWString(), FormatText(7701));
    // The reply holds one ret element, so one node is expected.
    EXPECT_EQ(wizard.Nodes().size(), 1u);
}

}  // namespace
