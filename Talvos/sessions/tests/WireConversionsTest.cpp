// The conversions between the wire records and the server's records: every
// field survives a round trip (texts outside ASCII included), the fields
// that do not map one to one behave as documented, nested vectors that are
// absent are created in the reply's context, and the records' defaults.

#include "sessions/CUserAccount.h"
#include "sessions/WireConversions.h"

#include "nodes/PermissionNames.h"
#include "nodes/VirtualGroupFilterInfo.h"

#include "corlibw/BasicConfig.h"
#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Texts that a conversion which treats UTF-8 as Latin-1, or drops a field
// into another, would change.
const std::wstring kUmlauts = L"Gr\u00fc\u00dfe aus K\u00f6ln";
// Each of these ideographs takes three bytes in UTF-8, so the wire text is longer than the wide
// one: four ideographs and a space make 13 bytes.
const std::wstring kCjk = L"\u6771\u4eac \u5927\u962a";
// U+1F600 lies outside the basic plane: four bytes in UTF-8, and two units where wchar_t has 16
// bits. A conversion that handles one unit at a time would break it.
const std::wstring kAstral = L"emoji \U0001F600 and more";

// Holds one SOAP context per test. Vectors that a conversion creates for a reply belong to this
// context, so pointers inside the wire records are valid only until TearDown frees it.
class WireConversions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(soap, nullptr); }
    void TearDown() override { KvSoapFreeContext(soap); }
    struct soap* soap = KvSoapNewContext(SoapContextRole::Server);
};

// The eight texts all differ, so a conversion that mixes up two of them fails the comparison. The
// numbers stay off the defaults, for example flags 2 where a new record has 1, so a dropped field
// shows as well.
ParameterRecord SampleParameter(uint32_t id) {
    ParameterRecord p;
    p.id = id;
    p.type = 7;
    p.name = L"name" + std::to_wstring(id);
    p.label = kUmlauts;
    p.value = kCjk;
    p.help = kAstral;
    p.err = L"err";
    p.flags = 2;
    p.x = 11;
    p.y = 12;
    p.listelements = L"a|b|c";
    p.minVal = 3;
    p.maxVal = 99;
    p.validation = L"^[0-9]+$";
    p.subsection = L"sub";
    return p;
}

// The order of the sections matters to other tests: index 0 has two parameters, and index 1 has
// none and covers the empty nested vector.
ConfigurationRecord SampleConfiguration() {
    ConfigurationRecord c;
    c.name = L"profile " + kUmlauts;
    c.flags = 2;
    SectionRecord first;
    first.name = L"General";
    first.label = kCjk;
    first.help = L"help";
    first.profileLabel = kAstral;
    first.parameters = {SampleParameter(1), SampleParameter(2)};
    SectionRecord empty;
    empty.name = L"Empty";
    c.sections = {first, empty};
    return c;
}

// The last parameter has neither name nor value and must still be carried, so callers count three
// parameters and not two.
CommandRecord SampleCommand() {
    CommandRecord c;
    c.name = L"Scan " + kCjk;
    c.parameters = {{L"path", L"/home/" + kUmlauts}, {L"depth", L"3"}, {L"", L""}};
    return c;
}

// The fields stay off the defaults where a lost value would go unnoticed: State 1 instead of 3,
// DoCatchUp false instead of true, ClientTimezoneOffset 3600 instead of -1. The negative start
// time checks that the sign survives.
ServerTaskData SampleTask() {
    ServerTaskData t;
    t.TaskName = L"Nightly " + kAstral;
    t.TaskID = 10007;
    t.Command = SampleCommand();
    t.Periodicity = 2;
    t.State = 1;
    t.TaskStartTime = -5;
    t.TaskLastRun = 1700000000;
    t.UserName = L"svc-" + kUmlauts;
    t.Password = L"s3cret-" + kCjk;
    t.TaskSoftwareID = 42;
    t.UserdefinedInterval = 5;
    t.UserdefinedIntervalSeconds = 17;
    t.WeekDays = 0x2A;
    t.CreationTime = 1600000000;
    t.DoCatchUp = false;
    t.ClientTimezoneOffset = 3600;
    return t;
}

// ---- round trips ------------------------------------------------------------------------

TEST_F(WireConversions, RecordsSurviveTheRoundTripOverTheWire) {
    // The name goes into the trace of a failure, and check does one full round trip with its own
    // assertions.
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    // The lambdas capture by reference and use soap through this. That holds because they run in
    // the loop at the end of this same function.
    const std::vector<Case> cases = {
        {"Parameter",
         [&] {
             const ParameterRecord in = SampleParameter(5);
             Parameter wire;
             ParameterToWire(in, wire);
             ParameterRecord out;
             ParameterFromWire(wire, out);
             // Compares whole records, so a field added to ParameterRecord is covered as soon as
             // its operator== and SampleParameter include it.
             EXPECT_EQ(out, in);
         }},
        {"Configuration with sections and parameters",
         [&] {
             const ConfigurationRecord in = SampleConfiguration();
             Configuration wire;
             // The pointer must have a defined value before the conversion looks at it. Null makes
             // ConfigurationToWire create the vector in the context.
             wire.sections = nullptr;
             ConfigurationToWire(soap, in, wire);
             ConfigurationRecord out;
             ConfigurationFromWire(wire, out);
             EXPECT_EQ(out, in);
         }},
        {"Command",
         [&] {
             const CommandRecord in = SampleCommand();
             Command wire;
             // No context is passed here, because the wire command holds its parameters by value
             // and nothing has to be allocated for the reply.
             CommandToWire(in, wire);
             CommandRecord out;
             CommandFromWire(wire, out);
             EXPECT_EQ(out, in);
         }},
        {"Task (for the agents: the password travels)",
         [&] {
             const ServerTaskData in = SampleTask();
             Task wire;
             TaskToWire(in, wire);
             ServerTaskInfo out;
             TaskFromWire(wire, out);
             // The way back fills only a ServerTaskInfo, so the cast limits the comparison to that
             // part of the ServerTaskData.
             EXPECT_EQ(out, static_cast<const ServerTaskInfo&>(in));
         }},
        {"LogFile",
         [&] {
             // The numbers are size, date and productid in that order: 4096, -1 and 7 in the first
             // record. The date of -1 must come back negative.
             const std::vector<CLogFileRecord> in = {{kUmlauts, L"/var/log/" + kCjk, 4096, -1, 7},
                                                     {L"server", L"a.log", 0, 1700000000, 0}};
             LogFileArray wire;
             wire.array = nullptr;
             LogFileArrayToWire(soap, in, wire);
             std::vector<CLogFileRecord> out;
             LogFileArrayFromWire(wire, out);
             // The size is asserted before the loop, as a shorter result would be read past its
             // end. The assertion leaves only this lambda, so the cases after it still run.
             ASSERT_EQ(out.size(), in.size());
             for (size_t i = 0; i < in.size(); ++i) {
                 EXPECT_EQ(out[i].owner, in[i].owner);
                 EXPECT_EQ(out[i].name, in[i].name);
                 EXPECT_EQ(out[i].size, in[i].size);
                 EXPECT_EQ(out[i].date, in[i].date);
                 EXPECT_EQ(out[i].productid, in[i].productid);
             }
         }},
        {"VersionInfo",
         [&] {
             // The second record has the product id -1, which must come back as -1 and not as a
             // large positive number.
             const std::vector<NodeVersionInfo> in = {{kCjk, L"1.2.3", kUmlauts, 17}, {L"agent", L"-", L"-", -1}};
             std::vector<VersionInfo> wire;
             VersionInfoListToWire(in, wire);
             std::vector<NodeVersionInfo> out;
             VersionInfoFromWire(wire, out);
             ASSERT_EQ(out.size(), in.size());
             for (size_t i = 0; i < in.size(); ++i) {
                 EXPECT_EQ(out[i].component, in[i].component);
                 EXPECT_EQ(out[i].version, in[i].version);
                 EXPECT_EQ(out[i].details, in[i].details);
                 EXPECT_EQ(out[i].productId, in[i].productId);
             }
         }},
        {"ModuleStatus",
         [&] {
             // errorState 2 and execState 1 differ, so exchanging the two states would fail. The
             // second record covers zeros and an empty text.
             const std::vector<NodeModuleStatus> in = {{kAstral, 2, 1, kCjk, 9}, {L"m", 0, 0, L"", 0}};
             std::vector<ModuleStatus> wire;
             ModuleStatusListToWire(in, wire);
             std::vector<NodeModuleStatus> out;
             ModuleStatusArrayFromWire(wire, out);
             ASSERT_EQ(out.size(), in.size());
             for (size_t i = 0; i < in.size(); ++i) {
                 EXPECT_EQ(out[i].name, in[i].name);
                 EXPECT_EQ(out[i].errorState, in[i].errorState);
                 EXPECT_EQ(out[i].execState, in[i].execState);
                 EXPECT_EQ(out[i].details, in[i].details);
                 EXPECT_EQ(out[i].productId, in[i].productId);
             }
         }},
        {"ProductStatus",
         [&] {
             // Product 12 with error state 3 shows an exchange of the two numbers, which the
             // all-zero second record could not.
             const std::vector<NodeProductStatus> in = {{12, 3, kUmlauts}, {0, 0, L""}};
             std::vector<ProductStatus> wire;
             ProductStatusListToWire(in, wire);
             std::vector<NodeProductStatus> out;
             ProductStatusArrayFromWire(wire, out);
             ASSERT_EQ(out.size(), in.size());
             for (size_t i = 0; i < in.size(); ++i) {
                 EXPECT_EQ(out[i].productId, in[i].productId);
                 EXPECT_EQ(out[i].errorState, in[i].errorState);
                 EXPECT_EQ(out[i].details, in[i].details);
             }
         }},
        {"CAddRemoveNodeInfo",
         [&] {
             // The empty second record must be kept as an entry of its own: the lists are compared
             // as a whole, so skipping it would fail.
             const std::vector<AddRemoveNodeRecord> in = {{1, L"/Berlin/" + kUmlauts, kCjk, L"HOST1", 1005},
                                                          {0, L"", L"", L"", 0}};
             std::vector<CAddRemoveNodeInfo> wire;
             AddRemoveNodeInfoListToWire(in, wire);
             std::vector<AddRemoveNodeRecord> out;
             AddRemoveNodeInfoArrayFromWire(wire, out);
             EXPECT_EQ(out, in);
         }},
        {"Virtual-group filter",
         [&] {
             VirtualGroupFilterInfo in;
             in.meFilterType = eFilterWildcardSearch;
             in.mulProductID = 77;
             in.mbFilterInstalledProduct = true;
             in.meModuleErrorFilterType = eFilterGeneralModuleError;
             in.mcSearchCriteria = L"PC-*" + kCjk;
             in.mulLastNotificationPeriod = 3600;
             in.mcFilterName = kUmlauts;
             CSoapVirtualGroupFilter wire;
             VirtualGroupFilterToWire(in, wire);
             // The wire numbers are pinned as well, because a wrong number used in both directions
             // would cancel out and still pass the round trip.
             EXPECT_EQ(wire.meFilterType, 3);
             EXPECT_EQ(wire.meModuleErrorFilterType, 2);
             VirtualGroupFilterInfo out;
             VirtualGroupFilterFromWire(wire, out);
             EXPECT_EQ(out.meFilterType, in.meFilterType);
             EXPECT_EQ(out.mulProductID, in.mulProductID);
             EXPECT_EQ(out.mbFilterInstalledProduct, in.mbFilterInstalledProduct);
             EXPECT_EQ(out.meModuleErrorFilterType, in.meModuleErrorFilterType);
             EXPECT_EQ(out.mcSearchCriteria, in.mcSearchCriteria);
             EXPECT_EQ(out.mulLastNotificationPeriod, in.mulLastNotificationPeriod);
             EXPECT_EQ(out.mcFilterName, in.mcFilterName);
         }},
        {"Automatic product installation",
         [&] {
             ProductInstallSettings in;
             in.productIds = {3, 17, 5};
             in.enabled = true;
             in.inherited = false;
             in.agent = true;
             in.uninstall = false;
             NodeProductInstallationConfig wire;
             // Both directions share one function name, and the argument types choose the
             // overload: the source comes first and the target second.
             CopyAutomaticInstallationConfig(in, wire);
             // The four flags are checked on the wire too, as two flags exchanged in both
             // directions would look right again after the way back.
             EXPECT_TRUE(wire.featureEnabled);
             EXPECT_FALSE(wire.inheritFromParent);
             EXPECT_TRUE(wire.automaticAgentInstall);
             EXPECT_FALSE(wire.automaticProductUninstallation);
             ProductInstallSettings out;
             CopyAutomaticInstallationConfig(wire, out);
             EXPECT_EQ(out.productIds, in.productIds);
             EXPECT_EQ(out.enabled, in.enabled);
             EXPECT_EQ(out.inherited, in.inherited);
             EXPECT_EQ(out.agent, in.agent);
             EXPECT_EQ(out.uninstall, in.uninstall);
         }},
        {"Report template (start time -1 stays -1)",
         [&] {
             ReportTemplateData in;
             in.SoftwarePackageID = 3;
             in.TemplateID = 4;
             in.TemplateName = kCjk;
             in.ServerGroupID = 1002;
             in.ServerGroupName = kUmlauts;
             in.InfoID = 6;
             // The largest 32-bit value must pass unchanged, so the field may not be narrowed or
             // treated as signed on the way.
             in.Timeframe = 0xFFFFFFFFu;
             in.StartTime = -1;
             in.ScheduleType = 2;
             in.HasReports = true;
             CSoapReportTemplateData wire;
             ReportTemplateDataToWire(in, wire);
             ReportTemplateData out;
             ReportTemplateDataFromWire(wire, out);
             EXPECT_EQ(out, in);
         }},
        {"Node rights",
         [&] {
             CNodeUserPermissions::Entries in;
             in[CNodeUserPermissions::ALL_USERS].Add(gBrowseNodes);
             in[0].Add(gAll);
             in[7].Add(gServerTasks);
             in[7].Add(gBrowseNodes);
             // operator[] creates the entry with an empty set of rights. The user must still be
             // listed after the round trip, which the size check below relies on.
             in[8];  // no rights at all
             CSoapNodeUserPermissionList wire;
             wire.list = nullptr;
             NodeUserPermissionListToWire(soap, in, wire);
             // The next conversion dereferences the list, so the test case must stop here if none
             // was created.
             ASSERT_NE(wire.list, nullptr);
             CNodeUserPermissions::Entries out;
             NodeUserPermissionListFromWire(*wire.list, out);
             ASSERT_EQ(out.size(), in.size());
             // at() throws if a user id got lost, which gtest reports as a failure. operator[]
             // would add an empty entry instead and hide the loss.
             for (const auto& [id, rights] : in) EXPECT_TRUE(out.at(id).Equals(rights)) << id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST_F(WireConversions, UserAccountCarriesRightsAsTextAndItsIdApart) {
    CUserAccount account;
    account.m_userName = L"m\u00fcller";
    account.m_realName = kCjk;
    account.m_description = kAstral;
    account.m_email = L"m@example.org";
    account.m_lastLogin = 1700000000;
    account.m_disabled = true;
    // The rights are added in the opposite order to the text expected on the wire, so the text
    // does not follow the order of adding.
    account.m_permissions.Add(gServerTasks);
    account.m_permissions.Add(gBrowseNodes);
    account.m_status = 1;

    CSoapUserAccount wire;
    UserAccountToWire(account, wire);
    EXPECT_EQ(wire.muiAccountID, account.GetUserId());
    EXPECT_EQ(wire.mcUserPermissions, "BROWSE_NODES,SERVERTASKS");
    EXPECT_EQ(wire.meStatus, 1);

    // The id is changed on the wire so that the 12 read back can only come from there.
    // UserAccountFromWire hands it out through its own parameter, apart from the account.
    wire.muiAccountID = 12;
    CUserAccount out;
    uint32_t id = 0;
    UserAccountFromWire(wire, out, id);
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(out.m_userName, account.m_userName);
    EXPECT_EQ(out.m_realName, account.m_realName);
    EXPECT_EQ(out.m_description, account.m_description);
    EXPECT_EQ(out.m_email, account.m_email);
    EXPECT_EQ(out.m_lastLogin, account.m_lastLogin);
    EXPECT_EQ(out.m_disabled, account.m_disabled);
    EXPECT_TRUE(out.m_permissions.Equals(account.m_permissions));
}

// ---- fields that do not map one to one --------------------------------------------------

TEST_F(WireConversions, ConsoleTaskListingNeverCarriesTheStoredPassword) {
    ServerTaskList tasks;
    tasks.push_back(SampleTask());
    tasks.back().NodeName = kUmlauts;
    tasks.back().NodeID = 1003;
    tasks.back().Inherited = true;
    ExtTaskArray wire;
    // Null asks ExtTaskListToWire for a vector in the context; the assertions after the call guard
    // the access to its first element.
    wire.array = nullptr;
    ExtTaskListToWire(soap, tasks, wire);
    ASSERT_NE(wire.array, nullptr);
    ASSERT_EQ(wire.array->size(), 1u);
    const ExtTask& task = wire.array->front();
    // Only the password is blanked. The user name still arrives, so a console can show which
    // account a task runs under.
    EXPECT_EQ(task.password, "");
    EXPECT_EQ(task.username, TextToWire(tasks.back().UserName));
    EXPECT_EQ(task.NodeName, TextToWire(kUmlauts));
    EXPECT_EQ(task.NodeID, 1003u);
    EXPECT_TRUE(task.inheritedTask);
    // The 42 is the TaskSoftwareID of the sample task, which travels under the name entity_id.
    EXPECT_EQ(task.entity_id, 42u);

    // The placeholder coming back keeps the stored password; a new one replaces it.
    ServerTaskInfo changed;
    TaskFromWire(task, changed);
    // The incoming password is empty here, so the stored one is put back; with "new" further down,
    // the incoming one stays. An empty text therefore means "unchanged" and cannot be used to
    // clear a password.
    KeepStoredTaskPassword(tasks.back(), changed);
    EXPECT_EQ(changed.Password, tasks.back().Password);
    changed.Password = L"new";
    KeepStoredTaskPassword(tasks.back(), changed);
    EXPECT_EQ(changed.Password, L"new");
}

TEST_F(WireConversions, SignedTimesAreWidenedAndWrittenAsTheirLow32Bits) {
    RepEntEvent event;
    // soap_default gives the members defined values, so that the conversion does not read
    // uninitialised fields which the test leaves unset.
    event.soap_default(soap);
    event.event_id = 4711;
    event.issue_time = -1;
    EventRecord record;
    RepEntEventFromWire(event, record);
    // The record's time must be -1 and not 4294967295, so the wire value has to be widened with
    // its sign.
    EXPECT_EQ(record.issueTime, -1);

    CSoapReportTemplateData templ;
    templ.soap_default(soap);
    // A second negative value shows that the sign is kept in general and that -1 is not just
    // handled as a special case.
    templ.StartTime = -2;
    ReportTemplateData data;
    ReportTemplateDataFromWire(templ, data);
    EXPECT_EQ(data.StartTime, -2);

    // Only the low 32 bits are written, read as a signed number: 0xFFFFFFFF becomes -1, 2^32
    // becomes 0, and 2^32 + 1700000000 becomes 1700000000. A time outside the int32_t range
    // therefore does not come back as it was.
    const struct {
        int64_t time;
        int32_t wire;
    } cases[] = {
        {0, 0},
        {-1, -1},
        {int64_t(0xFFFFFFFF), -1},
        {int64_t(1) << 32, 0},
        {(int64_t(1) << 32) + 1700000000, 1700000000},
        {int64_t(0x80000000), INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // The same time goes into start and end, so both fields are held to the same rule, while
        // the 9 shows that the id beside them is not touched.
        ReportRecord report{c.time, c.time, 9};
        CSoapServerReportData wire;
        ServerReportDataToWire(report, wire);
        EXPECT_EQ(wire.m_ReportStart, c.wire);
        EXPECT_EQ(wire.m_ReportEnd, c.wire);
        EXPECT_EQ(wire.m_ReportDataID, 9);
        ReportTemplateData t;
        t.StartTime = c.time;
        CSoapReportTemplateData w;
        ReportTemplateDataToWire(t, w);
        EXPECT_EQ(w.StartTime, c.wire);
    }
}

TEST_F(WireConversions, EventIdAndRegistrationConnectTimeAreNotKept) {
    EventInfo wire;
    wire.soap_default(soap);
    wire.ev.event_id = 99;
    wire.ev.product_id = 3;
    wire.ev.msg = TextToWire(kCjk);
    wire.ev.p8 = "eighth";
    wire.ev.event_level = 2;
    wire.ent.id = 5;
    wire.ent.display_name = TextToWire(kUmlauts);
    wire.ent.product_ids = {3, 4};
    // One wire entity is read by two conversions: inside an event the time is kept, while
    // EntityInfoFromWire leaves the target at its default of 0.
    wire.ent.connect_time = 1700000000;

    EventRecord event;
    EventInfoFromWire(wire, event);
    EXPECT_EQ(event.productId, 3u);
    EXPECT_EQ(event.message, kCjk);
    EXPECT_EQ(event.p8, L"eighth");
    EXPECT_EQ(event.level, 2u);
    EXPECT_EQ(event.entity.displayName, kUmlauts);
    EXPECT_EQ(event.entity.productIds, (std::vector<uint32_t>{3, 4}));
    // The event manager's entity keeps its connect time ...
    EXPECT_EQ(event.entity.connectTime, 1700000000u);
    // ... a registering agent's does not.
    EntityRecord registering;
    EntityInfoFromWire(wire.ent, registering);
    EXPECT_EQ(registering.connectTime, 0u);
    // The id shows that the conversion did run, so the connect time of 0 above is not just the
    // state of an unfilled record.
    EXPECT_EQ(registering.id, 5u);
}

TEST_F(WireConversions, EventFilterCopiesOnlyTheIdListsAndNewFiltersSpanAllTime) {
    EventFilter filter;
    EXPECT_TRUE(filter.product_ids.empty());
    EXPECT_TRUE(filter.event_types.empty());
    EXPECT_TRUE(filter.event_subtypes.empty());
    EXPECT_EQ(filter.start_time, -1);
    EXPECT_EQ(filter.end_time, -1);

    // The three lists have the lengths 2, 1 and 3, so putting one of them into the wrong member
    // shows at once.
    EventFilterToWire(EventFilterRecord{{1, 2}, {3}, {4, 5, 6}}, filter);
    EXPECT_EQ(filter.product_ids, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(filter.event_types, (std::vector<uint32_t>{3}));
    EXPECT_EQ(filter.event_subtypes, (std::vector<uint32_t>{4, 5, 6}));
    // Still -1 after the conversion: EventFilterToWire leaves the time range alone, so a caller
    // who wants one has to set it separately.
    EXPECT_EQ(filter.start_time, -1);
    EXPECT_EQ(filter.end_time, -1);
}

TEST_F(WireConversions, DefaultsOfTheRecordsTheServerMakes) {
    // The default start time is the clock's time at construction, so it has no fixed expected
    // value. Both objects are made between two readings of the clock, and any value in that range
    // passes, even if a second ends in between.
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    Task task;
    ServerTaskData data;
    const int32_t after = static_cast<int32_t>(std::time(nullptr));

    EXPECT_EQ(task.name, "");
    EXPECT_EQ(task.id, 0u);
    EXPECT_EQ(task.command.name, "");
    EXPECT_TRUE(task.command.parameters.empty());
    EXPECT_EQ(task.periodicity, 0);
    EXPECT_EQ(task.state, 3);
    EXPECT_GE(task.start, before);
    EXPECT_LE(task.start, after);
    EXPECT_EQ(task.lastRun, 0);
    EXPECT_EQ(task.username, "");
    EXPECT_EQ(task.password, "");
    EXPECT_EQ(task.entity_id, 0u);
    EXPECT_EQ(task.userdefinedInterval, 0u);
    EXPECT_EQ(task.userdefinedIntervalSeconds, 0u);
    EXPECT_EQ(task.weekDays, 127);
    EXPECT_EQ(task.creationTime, 0);
    EXPECT_TRUE(task.doCatchUp);

    // The defaults of the two task types are not the same: the wire task starts with id 0 and
    // entity_id 0, the server's record with 0xFFFFFFFF for both. Code that compares a fresh record
    // with "no id" must use the value of its own type.
    EXPECT_EQ(data.TaskID, 0xFFFFFFFFu);
    EXPECT_EQ(data.Type, 0u);
    EXPECT_EQ(data.Periodicity, 0);
    EXPECT_EQ(data.State, 3);
    EXPECT_GE(data.TaskStartTime, before);
    EXPECT_LE(data.TaskStartTime, after);
    EXPECT_EQ(data.TaskLastRun, 0);
    EXPECT_EQ(data.TaskSoftwareID, 0xFFFFFFFFu);
    EXPECT_EQ(data.WeekDays, 127);
    EXPECT_EQ(data.CreationTime, 0);
    EXPECT_TRUE(data.DoCatchUp);
    EXPECT_EQ(data.ClientTimezoneOffset, -1);
    EXPECT_EQ(data.NodeID, 0xFFFFFFFFu);
    EXPECT_FALSE(data.Inherited);

    const ParameterRecord parameter;
    EXPECT_EQ(parameter.id, 0xFFFFFFFFu);
    EXPECT_EQ(parameter.type, 0);
    // The default is 1, but parameters rebuilt from a configuration tree get 0, so the two ways of
    // making a record are not interchangeable.
    EXPECT_EQ(parameter.flags, 1);
    EXPECT_EQ(parameter.x, 0u);
    EXPECT_EQ(parameter.y, 0u);
    EXPECT_EQ(parameter.minVal, 0xFFFFFFFFu);
    EXPECT_EQ(parameter.maxVal, 0xFFFFFFFFu);
    EXPECT_EQ(parameter.name, L"");
    EXPECT_EQ(parameter.value, L"");

    // Each parameter read from the wire starts from those defaults: a wire
    // section whose parameter vector is absent gives none.
    Section section;
    // A null vector must be read as an empty list and not be dereferenced; the name of the section
    // is still taken over.
    section.parameters = nullptr;
    section.name = "S";
    SectionRecord record;
    SectionFromWire(section, record);
    EXPECT_TRUE(record.parameters.empty());
    EXPECT_EQ(record.name, L"S");
}

// ---- nested vectors and absent array members --------------------------------------------

TEST_F(WireConversions, AbsentNestedVectorsAreCreatedInTheReplyContext) {
    PendingOpRecord op;
    op.pendingOpID = 8;
    op.type = 2;
    op.productid = 3;
    op.configData = SampleConfiguration();
    op.commandData = SampleCommand();
    op.updateUrl = L"http://mirror/" + kCjk;
    op.fileList = {L"a.txt", kUmlauts};
    PendingOpInfo wire;
    wire.soap_default(soap);
    // Checks the starting point: unless the pointers are null before the call, the assertions
    // after it would not prove that the conversion creates the vectors.
    ASSERT_EQ(wire.configData.sections, nullptr);
    ASSERT_EQ(wire.setupData.sections, nullptr);
    // The record's setupData is never filled above, so this one call covers both a full and an
    // empty configuration.
    PendingOpInfoToWire(soap, op, wire);
    ASSERT_NE(wire.configData.sections, nullptr);
    ASSERT_NE(wire.setupData.sections, nullptr);  // an empty configuration still gets its vector
    EXPECT_TRUE(wire.setupData.sections->empty());
    ASSERT_EQ(wire.configData.sections->size(), 2u);
    // Index 1 is the section "Empty" of the sample, so a section without parameters has a vector
    // to walk through as well.
    ASSERT_NE((*wire.configData.sections)[1].parameters, nullptr);  // the empty section too
    EXPECT_EQ(wire.commandData.parameters.size(), 3u);
    EXPECT_EQ(wire.fileList, (std::vector<std::string>{"a.txt", TextToWire(kUmlauts)}));
    EXPECT_EQ(wire.updateUrl, TextToWire(op.updateUrl));
    EXPECT_EQ(wire.pendingOpID, 8u);
    EXPECT_EQ(wire.type, 2);

    // The vectors belong to the context: its release frees them (a leak or a
    // double free shows under the sanitizers and valgrind).
    ConfigurationRecord back;
    // The reading back has to happen inside the test, while the context and the vectors in it
    // still exist.
    ConfigurationFromWire(wire.configData, back);
    EXPECT_EQ(back, op.configData);
}

// These conversions take no context and so have nowhere to create a vector. When the member is
// null they drop the entries, so the caller must set it first if the list is to be sent.
TEST_F(WireConversions, ListsIntoAnAbsentArrayWriteNothing) {
    CSoapReportTemplateDatas templates{};
    templates.array = nullptr;
    // The list holds one record, so the conversion has something to write and must still leave the
    // pointer null.
    ReportTemplateDataListToWire({ReportTemplateData{}}, templates);
    EXPECT_EQ(templates.array, nullptr);

    CSoapServerReportTemplateInfos kinds{};
    kinds.array = nullptr;
    ReportTemplateInfoListToWire({ServerReportInfo{}}, kinds);
    EXPECT_EQ(kinds.array, nullptr);

    CSoapServerReportDatas reports{};
    reports.array = nullptr;
    ServerReportDataListToWire({ReportRecord{}}, reports);
    EXPECT_EQ(reports.array, nullptr);

    CSoapServerPendingOpDatas ops{};
    ops.array = nullptr;
    ServerPendingOpDataListToWire({PendingOperationRecord{}}, ops);
    EXPECT_EQ(ops.array, nullptr);

    CSoapUserAccountList accounts{};
    accounts.list = nullptr;
    UserAccountListToWire({CUserAccount{}}, accounts);
    EXPECT_EQ(accounts.list, nullptr);

    // With the member present they append, in order.
    std::vector<CSoapServerPendingOpData> vector;
    // Here the vector is a local of the test and ops only points to it, so it must outlive the use
    // of ops and is not freed with the context.
    ops.array = &vector;
    // The five plain texts are all different, because some change their name on the way: "kind"
    // arrives as mcAction and "details" as mcRemarks.
    PendingOperationRecord first{1, 2, L"PC1", L"kind", L"product", L"details", kUmlauts, 1004, 1700000000};
    ServerPendingOpDataListToWire({first, PendingOperationRecord{}}, ops);
    // The default record counts as an entry too, and the checks at index 0 show that the first
    // record stayed in front of it.
    ASSERT_EQ(vector.size(), 2u);
    EXPECT_EQ(vector[0].mulPendingOpID, 1u);
    EXPECT_EQ(vector[0].mulProductID, 2u);
    EXPECT_EQ(vector[0].mcComputerName, "PC1");
    EXPECT_EQ(vector[0].mcAction, "kind");
    EXPECT_EQ(vector[0].mcProductName, "product");
    EXPECT_EQ(vector[0].mcRemarks, "details");
    EXPECT_EQ(vector[0].mcComputerDisplayName, TextToWire(kUmlauts));
    EXPECT_EQ(vector[0].mulNodeID, 1004u);
    EXPECT_EQ(vector[0].mulCreationTime, 1700000000u);
}

TEST_F(WireConversions, FromWireAppendsAndEmptyListsStayEmpty) {
    std::vector<NodeVersionInfo> versions = {{L"kept", L"1", L"", 1}};
    // An empty wire list leaves the target as it was, with the one entry that it already held.
    VersionInfoFromWire({}, versions);
    ASSERT_EQ(versions.size(), 1u);
    VersionInfo v;
    v.componentName = "new";
    v.version = "2";
    v.details = "";
    v.progid = 2;
    // The new entry goes behind "kept" and replaces nothing, so a caller who wants only the wire's
    // entries must pass an empty vector.
    VersionInfoFromWire({v}, versions);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].component, L"kept");
    EXPECT_EQ(versions[1].component, L"new");

    std::vector<EventRecord> events;
    EventInfoArray none;
    // An absent array is read as no events, just like an empty one.
    none.array = nullptr;
    EventInfoArrayFromWire(none, events);
    EXPECT_TRUE(events.empty());

    ServerTaskList tasks;
    TaskArray array;
    array.array = nullptr;
    ServerTaskListToWire(soap, tasks, array);
    // With a context at hand, even an empty list gets its vector. This differs from the
    // conversions without a context, which leave a null member null.
    ASSERT_NE(array.array, nullptr);
    EXPECT_TRUE(array.array->empty());

    std::vector<uint32_t> ids = {1};
    // Adds to the ids already present: 1 followed by 2 and 3.
    AppendIdList({2, 3}, ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
}

// These records travel in one direction only, so no round trip can test them. Each target field is
// compared with its source directly, with different numbers where two fields could be exchanged.
TEST_F(WireConversions, OneWayRecordsMapTheirFields) {
    GroupComputerInfo group;
    group.computers = 12;
    group.agentsAvailable = 5;
    // Each pair is a product id and the number of installations. The second pair is checked below:
    // 17 goes to mulProductID and 2 to miInstallationCount.
    group.computersPerSoftware = {{3, 12}, {17, 2}};
    CGroupComputerInfo groupWire;
    GroupComputerInfoToWire(group, groupWire);
    EXPECT_EQ(groupWire.miComputerCount, 12);
    EXPECT_EQ(groupWire.miComputerOnlineCount, 5);
    ASSERT_EQ(groupWire.mcGroupProductsInfo.size(), 2u);
    EXPECT_EQ(groupWire.mcGroupProductsInfo[1].mulProductID, 17u);
    EXPECT_EQ(groupWire.mcGroupProductsInfo[1].miInstallationCount, 2);

    NodeErrorStateInfo error;
    // The node's name and id stand outside the entry, and the wire record puts both parts into one
    // flat record.
    error.entry = NodeErrorEntry{7001, 3, kCjk, 2, 1700000000};
    error.nodeName = kUmlauts;
    error.nodeId = 1009;
    CSoapNodeErrorStateInfoList errors;
    errors.list = nullptr;
    NodeErrorStateInfoListToWire(soap, {error}, errors);
    ASSERT_NE(errors.list, nullptr);
    ASSERT_EQ(errors.list->size(), 1u);
    // A reference into the vector that the context owns, valid until TearDown.
    const CSoapNodeErrorStateInfo& e = errors.list->front();
    EXPECT_EQ(e.mcNodeName, TextToWire(kUmlauts));
    EXPECT_EQ(e.muiErrorID, 7001u);
    EXPECT_EQ(e.muiProductID, 3u);
    EXPECT_EQ(e.mcErrorString, TextToWire(kCjk));
    EXPECT_EQ(e.meErrorLevel, 2);
    EXPECT_EQ(e.muiNodeID, 1009u);
    EXPECT_EQ(e.mulErrorCreation, 1700000000);

    ReportData report;
    report.ColumnHeaders = {L"Computer", kUmlauts};
    // The second row ends with an empty cell. The rows must keep one cell per column header, or
    // later values would move under the wrong header.
    report.DataRows = {{L"PC1", kCjk}, {L"PC2", L""}};
    CSoapReportData reportWire;
    ReportDataToWire(report, reportWire);
    EXPECT_EQ(reportWire.m_ColumnHeaders, (std::vector<std::string>{"Computer", TextToWire(kUmlauts)}));
    ASSERT_EQ(reportWire.m_DataRows.size(), 2u);
    EXPECT_EQ(reportWire.m_DataRows[0], (std::vector<std::string>{"PC1", TextToWire(kCjk)}));

    CSoapServerReportTemplateInfo kind;
    ReportTemplateInfoToWire(ServerReportInfo{3, 11, kCjk, kUmlauts, true}, kind);
    EXPECT_EQ(kind.m_SoftwarePackageID, 3);
    EXPECT_EQ(kind.m_InfoID, 11);
    EXPECT_EQ(kind.m_InfoName, TextToWire(kCjk));
    EXPECT_EQ(kind.m_InfoDescription, TextToWire(kUmlauts));
    EXPECT_TRUE(kind.m_hasTimeframe);

    CNodeCommandInfo command;
    // The software id 3 and the command id 4 stand at opposite ends of the record and differ, so
    // an exchange would show.
    NodeCommandInfoToWire(NodeCommandRecord{3, L"scan", kCjk, L"help", 4}, command);
    EXPECT_EQ(command.mulCommandSoftwareID, 3u);
    EXPECT_EQ(command.mcCommandName, "scan");
    EXPECT_EQ(command.mcCommandLabel, TextToWire(kCjk));
    EXPECT_EQ(command.mcCommandHelp, "help");
    EXPECT_EQ(command.mulCommandID, 4u);

    std::vector<ProfileInfo> profiles;
    ProfileInfoListToWire({{L"default", kUmlauts}}, profiles);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].profileName, "default");
    EXPECT_EQ(profiles[0].profileLabel, TextToWire(kUmlauts));

    BasicProduct product;
    // This one runs the other way, from the wire's UTF-8 texts to the wide texts of the record.
    product.product_id = 3;
    product.product_name = TextToWire(kCjk);
    product.plugin_name = "libplug.so";
    product.setup_name = "setup";
    BasicProductRecord productRecord;
    BasicProductFromWire(product, productRecord);
    EXPECT_EQ(productRecord, (BasicProductRecord{3, kCjk, L"libplug.so", L"setup"}));

    NodeInfo node;
    NodeInfoToWire(RegisteredNodeInfo{1010, L"{GUID}", kUmlauts}, node);
    EXPECT_EQ(node.id, 1010u);
    EXPECT_EQ(node.guid, "{GUID}");
    EXPECT_EQ(node.display_name, TextToWire(kUmlauts));

    // VersionInfoListToWire is overloaded: a list of CModuleVersionRecord takes the same path to
    // VersionInfo as the NodeVersionInfo list of the round trips. The highest 32-bit id must
    // arrive unchanged.
    std::vector<CModuleVersionRecord> modules = {{L"talvos", L"1.0", L"-", 0xFFFFFFFFu}};
    std::vector<VersionInfo> moduleWire;
    VersionInfoListToWire(modules, moduleWire);
    ASSERT_EQ(moduleWire.size(), 1u);
    EXPECT_EQ(moduleWire[0].progid, 0xFFFFFFFFu);

    SoapImportConfig import;
    import.importType = 2;
    import.adsImportSetting = 1;
    import.networkImportSetting = 1;
    ImportTaskParameters parameters;
    ImportSettingsFromWire(import, parameters);
    // The expected order is import type, directory setting, network setting, as the assignments
    // above give 2, 1 and 1.
    EXPECT_EQ(parameters, (ImportTaskParameters{2, 1, 1}));
}

// ---- configuration trees ----------------------------------------------------------------

TEST_F(WireConversions, ConfigurationThroughTheTreeLowersNamesAndNumbersParameters) {
    ConfigurationRecord in = SampleConfiguration();
    // Mixed case in the section and key names makes the lowering visible. The umlaut shows that it
    // also has to work outside ASCII, from U+00C4 to U+00E4.
    in.sections[0].name = L"GeNeRaL";
    in.sections[0].parameters[0].name = L"ServerURI";
    in.sections[0].parameters[1].name = L"\u00c4nderung";
    BasicConfig tree;
    // Anything already in the tree must be gone afterwards: the conversion replaces the content
    // and does not merge into it.
    tree.manual_set(L"stale", L"key", L"value");
    EXPECT_TRUE(ConfigurationToBasicConfig(in, tree));
    EXPECT_FALSE(tree.has_section(L"stale"));
    // The sections keep the order of the configuration, as sorting would put "empty" first. A
    // section without keys is not lost either.
    EXPECT_EQ(tree.get_section_names(), (std::vector<std::wstring>{L"general", L"empty"}));
    EXPECT_EQ(tree.get_key_names(L"general"), (std::vector<std::wstring>{L"serveruri", L"\u00e4nderung"}));
    // Only the names are lowered; the value is found as it was given.
    EXPECT_EQ(tree.find_value(L"general", L"serveruri"), kCjk);

    ConfigurationRecord out;
    // The tree keeps names and values but not the other fields of a parameter, so the way back has
    // to fill those in and the result is not equal to the original.
    EXPECT_TRUE(BasicConfigToConfiguration(tree, out));
    ASSERT_EQ(out.sections.size(), 2u);
    EXPECT_EQ(out.sections[0].name, L"general");
    ASSERT_EQ(out.sections[0].parameters.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const ParameterRecord& p = out.sections[0].parameters[i];
        // Ids are numbered anew from 0: the sample's parameters had 1 and 2 and come back with 0
        // and 1, so an id must not be used to recognise a parameter across this conversion.
        EXPECT_EQ(p.id, i);
        EXPECT_EQ(p.type, 0);
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.x, 0u);
        EXPECT_EQ(p.y, 0u);
        // With no label in the tree, the lowered name takes its place, and the sample's label does
        // not return.
        EXPECT_EQ(p.label, p.name);
        EXPECT_EQ(p.help, L"");
        EXPECT_EQ(p.value, kCjk);
    }
    EXPECT_EQ(out.sections[0].parameters[1].name, L"\u00e4nderung");
    EXPECT_TRUE(out.sections[1].parameters.empty());
}

TEST_F(WireConversions, OnlyATreeOfExactlyOneSectionIsACommand) {
    const CommandRecord original = SampleCommand();
    BasicConfig tree;
    EXPECT_TRUE(CommandToBasicConfig(original, tree));
    // The command's name becomes the only section and keeps its capital S, so commands are not
    // lowered as configurations are.
    EXPECT_EQ(tree.get_section_names(), (std::vector<std::wstring>{original.name}));

    CommandRecord command;
    EXPECT_TRUE(BasicConfigToCommand(tree, command));
    EXPECT_EQ(command.name, original.name);
    // The count includes the parameter with an empty name and an empty value, so such a key must
    // survive in the tree.
    ASSERT_EQ(command.parameters.size(), 3u);
    EXPECT_EQ(command.parameters.front(), original.parameters.front());

    const CommandRecord untouched = SampleCommand();
    BasicConfig empty;
    // Sets a known content first, so that the comparisons after the two refused calls can show
    // that nothing was written.
    command = untouched;
    // Without a section there is no command name to take. The result is false and the target keeps
    // its content.
    EXPECT_FALSE(BasicConfigToCommand(empty, command));
    EXPECT_EQ(command, untouched);

    BasicConfig two;
    two.manual_set(L"a", L"k", L"v");
    two.manual_set(L"b", L"k", L"v");
    // With two sections it would be open which one names the command, so the conversion refuses
    // instead of taking the first.
    EXPECT_FALSE(BasicConfigToCommand(two, command));
    EXPECT_EQ(command, untouched);
}

}  // namespace
