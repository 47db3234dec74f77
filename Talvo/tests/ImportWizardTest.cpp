// The import wizard on the offscreen platform against a server of the test
// that scripts the import answers (and can hold one until the test lets it
// go): the pages' buttons, the lists of computers to add and remove, what
// is sent, and that the wizard stays usable and cannot be left while a
// call runs.

#include "CAddRemoveComputersListCtrl.h"
#include "CImportWizard.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "GroupFaultConsole.h"


#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The text goes into the XML unescaped, so arguments must not contain characters such as & or <.
// The tests use action 0 for a computer that belongs in the add list and 1 for one that belongs in
// the remove list.
std::string Node(int action, const char* path, const char* name, const char* host, unsigned id) {
    return "<ret><action>" + std::to_string(action) + "</action><nodePath>" + path + "</nodePath><displayName>" + name +
           "</displayName><computerHostName>" + host + "</computerHostName><nodeID>" + std::to_string(id) +
           "</nodeID></ret>";
}

// Runs the event loop until the condition holds (at most ten seconds).
bool WaitFor(const std::function<bool()>& condition) {
    // The steady clock keeps the limit at ten seconds even when the system time is changed during
    // a run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        // The condition is tried before the clock is read, so one that already holds returns true
        // without waiting, and false comes only after a failed try past the deadline.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // qWait keeps processing events during these 10 ms. A plain sleep would hold back the very
        // queued calls and timers that can make the condition true.
        QTest::qWait(10);
    }
    return true;
}

// A reply the test holds until it lets it go.
class HeldReply {
public:
    // Called inside a server handler, so the request stays unanswered while the test goes on. The
    // waiting flag is set under the mutex before blocking, and the wait gives the mutex up, so
    // Waiting and Release can get in meanwhile.
    std::string Wait(const std::string& body) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        // The predicate covers spurious wake-ups and also a Release that came before Wait, in
        // which case the body is returned at once.
        m_changed.wait(lock, [this] { return m_released; });
        return body;
    }
    bool Waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Stays true after the release: it tells that a request has arrived, not that one is being
    // held now.
    bool m_waiting = false;
    // Never set back, so one object holds replies only until its first Release; later requests
    // pass straight through.
    bool m_released = false;
};

struct ImportWizardTest : ::testing::Test {
    // The apply handler is in place before Connect, so no request can arrive without it. A failed
    // Connect leaves console null, which is harmless because gtest skips the test body after a
    // fatal failure in SetUp.
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        server.On("AddRemoveComputers", [this](const std::string& request) {
            // The server answers outside the test's thread, as the held reply shows by blocking
            // while the wizard goes on. The list of requests is therefore touched only under this
            // mutex, here and in Applied.
            std::lock_guard<std::mutex> lock(mutex);
            applied.push_back(request);
            return std::string("<empty/>");
        });
        ASSERT_TRUE(fault.Connect());
        console = fault.console.get();
    }
    CServerConnection& connection() { return *console->root().GetServerConnection(); }
    std::vector<RecordedBox>& boxes() { return console->services.boxes; }
    // Compares whole operation names, so "ImportHostList" does not also count
    // "PrepareImportHostList".
    int Count(const std::string& operation) {
        const std::vector<std::string> received = server.Received();
        return static_cast<int>(std::count(received.begin(), received.end(), operation));
    }
    // Returns a copy made under the lock, so the checks can read it while the server is still able
    // to add to the original.
    std::vector<std::string> Applied() {
        std::lock_guard<std::mutex> lock(mutex);
        return applied;
    }
    // QPushButton::click does nothing on a disabled button, so a step taken too early shows up in
    // the page or result check after it. Wait for the button to be enabled first.
    static void Click(CImportWizard& wizard, int id) { wizard.Button(id)->click(); }
    // Welcome, then the source page with the network neighbourhood.
    static void ToSource(CImportWizard& wizard) {
        wizard.show();
        Click(wizard, CImportWizard::kNextButton);
        ASSERT_EQ(wizard.ActiveIndex(), CImportWizard::kSource);
    }
    // isVisible is also false while the wizard itself is not shown, so this means something only
    // after ToSource or show.
    static bool Shown(QPushButton* button) { return button->isVisible() && button->isEnabled(); }

    // Must stay the first member: server and dir below are references into it, and members are
    // initialised in the order of their declaration.
    GroupFaultConsole fault;
    FaultServer& server = fault.server;
    CTestTempDir& dir = fault.dir;
    // Points into fault, which keeps the ownership; set once the connection stands.
    TestConsole* console = nullptr;
    std::mutex mutex;
    std::vector<std::string> applied;
};

TEST_F(ImportWizardTest, ReadPruneAndApplyWhileTheWizardStaysResponsiveAndCannotBeLeft) {
    HeldReply held;
    // Two records with action 0 and one with action 1, which the sync page must split into an add
    // list of two rows and a remove list of one.
    const std::string answer =
        "<ImportNetworkNeighbourhoodResponse>" + Node(0, "/Berlin", "pc-new", "pc-new.example.test", 0) +
        Node(0, "/Berlin", "pc-gone-too", "pc-gone-too.example.test", 0) +
        Node(1, "/Hamburg", "pc-old", "pc-old.example.test", 1200) + "</ImportNetworkNeighbourhoodResponse>";
    server.On("ImportNetworkNeighbourhood", [&](const std::string&) { return held.Wait(answer); });
    CImportWizard wizard(false, connection());
    ToSource(wizard);
    EXPECT_TRUE(Shown(wizard.Button(CImportWizard::kBackButton)));
    // Set before the click, because the question is put and answered within it. The services
    // record the box and give this answer, so no modal box stops the test.
    console->services.answer = IDYES;
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, FormatText(7775));
    boxes().clear();
    ASSERT_EQ(wizard.ActiveIndex(), CImportWizard::kRead);

    // While the server holds its answer: no button works, the progress
    // moves, and neither Cancel, Escape nor closing ends the wizard.
    ASSERT_TRUE(WaitFor([&] { return held.Waiting(); }));
    EXPECT_FALSE(wizard.Button(CImportWizard::kBackButton)->isEnabled());
    EXPECT_FALSE(wizard.Button(CImportWizard::kNextButton)->isEnabled());
    // The button with id 2 is the wizard's Cancel.
    EXPECT_FALSE(wizard.Button(2)->isEnabled());
    // The frame's close button goes as well, while the close() further down covers a close request
    // that comes by another way.
    EXPECT_FALSE(wizard.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(wizard.read.m_status->text().toStdWString(), FormatText(7700));
    // The queued call runs only when the UI thread gets back to its event loop, so posted turning
    // true shows that the import call does not block it.
    bool posted = false;
    QMetaObject::invokeMethod(
        &wizard, [&] { posted = true; }, Qt::QueuedConnection);
    auto* progress = wizard.read.m_progress;
    EXPECT_EQ(progress->objectName(), QString("427"));
    // A value of at least 2 asks for more than a single step, so the bar must keep moving while
    // the reply is held.
    EXPECT_TRUE(WaitFor([&] { return posted && progress->value() >= 2; })) << "the UI thread runs";
    // Three ways out are tried in turn: the dialog's own reject, the Escape key and closing the
    // window.
    wizard.reject();
    QTest::keyClick(&wizard, Qt::Key_Escape);
    EXPECT_FALSE(wizard.close());
    EXPECT_TRUE(wizard.isVisible());
    // 0 is also the value of QDialog::Rejected, so this check alone would not tell a refused
    // reject from one that worked; the visibility check before it does.
    EXPECT_EQ(wizard.result(), 0);
    // Until this point the handler is blocked. Without the release the wait below would run into
    // its deadline.
    held.Release();

    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kNextButton)->isEnabled(); }));
    EXPECT_EQ(wizard.read.m_status->text().toStdWString(), FormatText(7701));
    // While the call ran, only a lower bound could be checked, as the value depends on time. Once
    // the call is over the value is fixed.
    EXPECT_EQ(progress->value(), 99);
    EXPECT_TRUE(wizard.Button(CImportWizard::kBackButton)->isEnabled());
    EXPECT_TRUE(wizard.Button(2)->isEnabled());
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_EQ(wizard.ActiveIndex(), CImportWizard::kSync);

    // The lists: two to add, one to remove; one add is dropped and a host
    // name edited.
    auto* added = Control<CAddRemoveComputersListCtrl>(wizard, "428");
    // The controls are looked up by object name, which here is a number written as text, as the
    // check of "427" above shows for the progress bar.
    auto* removed = Control<CAddRemoveComputersListCtrl>(wizard, "429");
    ASSERT_EQ(added->topLevelItemCount(), 2);
    ASSERT_EQ(removed->topLevelItemCount(), 1);
    auto* dropAdded = Control<QPushButton>(wizard, "319");
    EXPECT_FALSE(dropAdded->isEnabled());
    // front() needs at least one match, which the row count asserted above together with the
    // scripted names provides. findItems searches column 0, so that column holds the display name.
    added->findItems("pc-gone-too", Qt::MatchExactly).front()->setSelected(true);
    EXPECT_TRUE(dropAdded->isEnabled());
    dropAdded->click();
    ASSERT_EQ(added->topLevelItemCount(), 1);
    EXPECT_EQ(removed->topLevelItemCount(), 1) << "the other list is intact";
    // Column 2 holds the host name. Setting the text stands for an edit by the user and must reach
    // the wizard's records, which the check of the sent request proves.
    added->topLevelItem(0)->setText(2, "pc-new.example.org");
    // Three records were read and one was dropped, which leaves one to add and one to remove in
    // the single list behind both controls.
    EXPECT_EQ(wizard.Nodes().size(), 2u);

    Click(wizard, CImportWizard::kNextButton);
    ASSERT_EQ(boxes().size(), 1u);
    // The two arguments are the counts of computers to add and to remove, one each after the drop.
    EXPECT_EQ(boxes()[0].text, FormatText(7703, {L"1", L"1"}));
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kFinishButton)->isEnabled(); }));
    EXPECT_FALSE(wizard.Button(CImportWizard::kBackButton)->isEnabled());
    EXPECT_FALSE(wizard.Button(CImportWizard::kNextButton)->isVisible());
    EXPECT_FALSE(wizard.Button(2)->isEnabled()) << "applied: nothing to cancel";
    // Read only after Finish is enabled, when the apply call is over and its request has been
    // recorded.
    const std::vector<std::string> sent = Applied();
    ASSERT_EQ(sent.size(), 1u);
    // The answer named this host pc-new.example.test, so finding .org shows that the edited name
    // was sent and not the one read.
    EXPECT_NE(sent[0].find("pc-new.example.org"), std::string::npos);
    EXPECT_NE(sent[0].find("pc-old"), std::string::npos);
    EXPECT_EQ(sent[0].find("pc-gone-too"), std::string::npos);
    Click(wizard, CImportWizard::kFinishButton);
    // The wizard ends with the id of its Finish button as the result, not with QDialog::Accepted.
    EXPECT_EQ(wizard.result(), CImportWizard::kFinishButton);
}

// Runs the wizard through a failing read, a successful second read and then a failing apply. Both
// failures must leave a way back and neither may let the user go forward.
TEST_F(ImportWizardTest, AFailedStepLeavesOnlyBackAndTheServersMessageComesOnTheUiThread) {
    server.On("ImportADS", FaultServer::Fault("Server", "The directory is not available yet.", -1));
    CImportWizard wizard(false, connection());
    ToSource(wizard);
    Control<QRadioButton>(wizard, "1004")->click();
    console->services.answer = IDYES;
    Click(wizard, CImportWizard::kNextButton);
    // Waits for Back and not for Next, since after a failure Next stays disabled and the wait
    // would end at its deadline.
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kBackButton)->isEnabled(); }));
    EXPECT_EQ(wizard.read.m_status->text().toStdWString(), FormatText(7702));
    EXPECT_FALSE(wizard.Button(CImportWizard::kNextButton)->isEnabled());
    EXPECT_TRUE(wizard.Button(2)->isEnabled());
    ASSERT_EQ(boxes().size(), 2u) << "the question and the server's fault";
    // Box 0 is the question put on leaving the source page, box 1 the fault's own text from the
    // server.
    EXPECT_NE(boxes()[1].text.find(L"not available yet"), std::wstring::npos);

    // Back leads to the source page; the apply step fails the same way
    // with Finish shown but disabled.
    Click(wizard, CImportWizard::kBackButton);
    EXPECT_EQ(wizard.ActiveIndex(), CImportWizard::kSource);
    // Scripting the same operation again replaces the fault, so the second attempt gets one
    // computer to add.
    server.On("ImportADS",
              "<ImportADSResponse>" + Node(0, "/Ou", "pc-ou", "pc-ou.example.test", 0) + "</ImportADSResponse>");
    // This also replaces the recording handler from SetUp, so nothing is collected in applied from
    // here on.
    server.On("AddRemoveComputers", FaultServer::Fault("Server", "Refused.", -1));
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kNextButton)->isEnabled(); }));
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_EQ(wizard.ActiveIndex(), CImportWizard::kSync);
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kBackButton)->isEnabled(); }));
    EXPECT_TRUE(wizard.Button(CImportWizard::kFinishButton)->isVisible());
    EXPECT_FALSE(wizard.Button(CImportWizard::kFinishButton)->isEnabled());
    // From the failed apply step Back returns to the lists, not to the source page, so the
    // computers need not be read again.
    Click(wizard, CImportWizard::kBackButton);
    EXPECT_EQ(wizard.ActiveIndex(), CImportWizard::kSync);
}

TEST_F(ImportWizardTest, AMissingHostListIsRefusedBeforeAnyServerCall) {
    CImportWizard wizard(false, connection());
    ToSource(wizard);
    Control<QRadioButton>(wizard, "1003")->click();
    // Choosing the host list opens its path field and locks two controls that do not apply to this
    // source.
    EXPECT_TRUE(Control<QLineEdit>(wizard, "270")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(wizard, "456")->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(wizard, "416")->isEnabled());
    // An empty path, a file that does not exist and the data folder in place of a file must all be
    // refused with the same message.
    for (const std::string& path : {std::string(), (dir / "missing.txt").string(), (dir / "data").string()}) {
        Control<QLineEdit>(wizard, "270")->setText(QString::fromStdString(path));
        // Emptied in each round, so that the count of one box below belongs to this path alone.
        boxes().clear();
        Click(wizard, CImportWizard::kNextButton);
        EXPECT_EQ(wizard.ActiveIndex(), CImportWizard::kSource) << path;
        ASSERT_EQ(boxes().size(), 1u) << path;
        EXPECT_EQ(boxes()[0].text, FormatText(7704));
    }
    // The sum is 0 only if neither the preparing call nor the import itself was sent for any of
    // the three paths.
    EXPECT_EQ(Count("PrepareImportHostList") + Count("ImportHostList"), 0);
}

TEST_F(ImportWizardTest, TwoEmptyListsGoOnWithoutAQuestionAndSendAnEmptyList) {
    server.On("ImportNetworkNeighbourhood",
              "<ImportNetworkNeighbourhoodResponse></ImportNetworkNeighbourhoodResponse>");
    CImportWizard wizard(false, connection());
    ToSource(wizard);
    console->services.answer = IDYES;
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kNextButton)->isEnabled(); }));
    Click(wizard, CImportWizard::kNextButton);
    // Back and on again reads the source once more, the list emptied first.
    Click(wizard, CImportWizard::kBackButton);
    EXPECT_EQ(wizard.ActiveIndex(), CImportWizard::kSource);
    Click(wizard, CImportWizard::kNextButton);
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kNextButton)->isEnabled(); }));
    // One read for each pass over the source page: the first answer is not reused.
    EXPECT_EQ(Count("ImportNetworkNeighbourhood"), 2);
    Click(wizard, CImportWizard::kNextButton);
    // Cleared on the sync page, after the questions of both reads, so that only a box from the
    // apply step could be found below.
    boxes().clear();
    Click(wizard, CImportWizard::kNextButton);
    EXPECT_TRUE(boxes().empty()) << "no question for nothing";
    ASSERT_TRUE(WaitFor([&] { return wizard.Button(CImportWizard::kFinishButton)->isEnabled(); }));
    const std::vector<std::string> sent = Applied();
    // An empty list is still sent, exactly once; the missing displayName shows that the request
    // carries no record.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find("displayName"), std::string::npos);
}

// With true as the first argument the wizard only collects settings: the source is fixed, and Next
// on the source page already ends it with the Finish result.
TEST_F(ImportWizardTest, InTaskModeTheDirectoryServiceIsTheSourceAndNextFinishes) {
    CImportWizard wizard(true, connection());
    ToSource(wizard);
    EXPECT_TRUE(Control<QRadioButton>(wizard, "1004")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(wizard, "1002")->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(wizard, "1003")->isEnabled());
    Control<QRadioButton>(wizard, "419")->click();
    Click(wizard, CImportWizard::kNextButton);
    EXPECT_EQ(wizard.result(), CImportWizard::kFinishButton);
    EXPECT_TRUE(boxes().empty()) << "no question";
    // Read after the wizard has ended, so the choices must outlive the closing. The click on "419"
    // is expected back as adsImportSetting 2.
    const CImportSettingsRecord settings = wizard.GetImportSettings();
    EXPECT_EQ(settings.importType, 2);
    EXPECT_EQ(settings.adsImportSetting, 2);
    // Choosing the settings must not start the import itself.
    EXPECT_EQ(Count("ImportADS"), 0);
}

// The lists over one record list.
TEST(AddRemoveComputersListTest, AddAndRemoveOfOneComputerInARowCancelOut) {
    DialogTestApp();
    // The records differ only in action and name: the path is the same for all and the host name
    // follows from the display name.
    auto record = [](int action, const wchar_t* name) {
        AddRemoveNodeRecord r;
        r.action = action;
        r.displayName = name;
        r.nodePath = L"/G";
        r.hostName = std::wstring(name) + L".test";
        return r;
    };
    struct Case {
        const char* what;
        std::vector<AddRemoveNodeRecord> records;
        int added;
        int removed;
    };
    // The order decides. Add "PC" then remove "pc" is the same computer regardless of case, and
    // both rows vanish (0, 0). Remove "pc" then add "pc" keeps both rows (1, 1), as do records of
    // different computers.
    const Case cases[] = {
        {"add then remove, other case", {record(0, L"PC"), record(1, L"pc")}, 0, 0},
        {"remove then add", {record(1, L"pc"), record(0, L"pc")}, 1, 1},
        {"other computers", {record(0, L"a"), record(1, L"b")}, 1, 1},
        {"two adds", {record(0, L"a"), record(0, L"b")}, 2, 0},
    };
    for (const Case& c : cases) {
        // A copy, because the lists take a pointer to a vector they may change. It is declared
        // before the lists, so it outlives them.
        std::vector<AddRemoveNodeRecord> records = c.records;
        CAddRemoveComputersListCtrl add, remove;
        // Both controls get the same vector and each shows only the records of its kind. The rows
        // appear with FillRows, which needs the records set first.
        add.SetRecords(CAddRemoveComputersListCtrl::kAddList, &records);
        remove.SetRecords(CAddRemoveComputersListCtrl::kRemoveList, &records);
        add.FillRows();
        remove.FillRows();
        EXPECT_EQ(add.topLevelItemCount(), c.added) << c.what;
        EXPECT_EQ(remove.topLevelItemCount(), c.removed) << c.what;
    }

    // Delete drops the selected computers from the records; only the add
    // list takes edits.
    std::vector<AddRemoveNodeRecord> records = {record(0, L"a"), record(0, L"b"), record(0, L"c"), record(1, L"d")};
    CAddRemoveComputersListCtrl add, remove;
    add.SetRecords(CAddRemoveComputersListCtrl::kAddList, &records);
    remove.SetRecords(CAddRemoveComputersListCtrl::kRemoveList, &records);
    add.FillRows();
    remove.FillRows();
    // Editing is shut off twice in the remove list, by the triggers and by the item flags.
    EXPECT_EQ(remove.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(remove.topLevelItem(0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(add.topLevelItem(0)->flags() & Qt::ItemIsEditable);
    add.findItems("a", Qt::MatchExactly).front()->setSelected(true);
    // "a" and "c" are not neighbours on purpose. Of the records a, b, c, d the indexes 0 and 2
    // must go; taking out 0 first moves "c" to 1, so a careless deletion would hit "d".
    add.findItems("c", Qt::MatchExactly).front()->setSelected(true);
    add.show();
    QTest::keyClick(&add, Qt::Key_Delete);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].displayName, L"b");
    // "d" belongs to the remove list and must survive a deletion made in the add list.
    EXPECT_EQ(records[1].displayName, L"d");
    ASSERT_EQ(add.topLevelItemCount(), 1);
    add.topLevelItem(0)->setText(1, "/Other");
    // Column 1 is the node path. After the deletion the only row left, "b", must write to index 0
    // and no longer to its former index 1.
    EXPECT_EQ(records[0].nodePath, L"/Other");
}

}  // namespace
