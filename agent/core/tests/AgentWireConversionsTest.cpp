#include "core/AgentWireConversions.h"

#include "soapruntime/SoapContext.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// A context whose objects are freed with the fixture.
class AgentWireConversionsTest : public ::testing::Test {
protected:
    AgentWireConversionsTest() : soap(KvSoapNewContext()) {}
    ~AgentWireConversionsTest() override { KvSoapFreeContext(soap); }
    struct soap* soap;
};

CommandParam WireParam(const std::string& name, const std::string& value) {
    CommandParam p;
    p.name = name;
    p.value = value;
    return p;
}

ConfigurationParameterRecord FullParameter(uint32_t id, uint32_t bound) {
    ConfigurationParameterRecord p;
    p.id = id;
    p.type = 7;
    p.name = L"Größe";
    p.label = L"Étiquette";
    p.value = L"日本";
    p.help = L"help";
    p.err = L"err";
    p.flags = 5;
    p.x = 0xFFFFFFFFu;
    p.y = 3;
    p.listelements = L"a|b";
    p.minVal = 0;
    p.maxVal = bound;
    p.validation = L"^[0-9]+$";
    p.subsection = L"sub";
    return p;
}

ConfigurationRecord FullConfiguration() {
    ConfigurationRecord c;
    c.name = L"Konfiguration";
    c.flags = 3;
    ConfigurationSectionRecord s1;
    s1.name = L"allgemein";
    s1.label = L"Übersicht";
    s1.help = L"h";
    s1.profileLabel = L"p";
    s1.parameters.push_back(FullParameter(4294967295u, 4294967295u));
    s1.parameters.push_back(FullParameter(1, 2147483648u));
    ConfigurationSectionRecord s2;
    s2.name = L"leer";
    c.sections.push_back(s1);
    c.sections.push_back(s2);
    return c;
}

TEST_F(AgentWireConversionsTest, NewParameterRecordHasTheDocumentedDefaults) {
    const ConfigurationParameterRecord p;
    EXPECT_EQ(4294967295u, p.id);
    EXPECT_EQ(0, p.type);
    EXPECT_EQ(1, p.flags);
    EXPECT_EQ(0u, p.x);
    EXPECT_EQ(0u, p.y);
    EXPECT_EQ(4294967295u, p.minVal);
    EXPECT_EQ(4294967295u, p.maxVal);
    EXPECT_TRUE(p.name.empty() && p.value.empty() && p.subsection.empty());
}

TEST_F(AgentWireConversionsTest, ConfigurationRoundTripKeepsEveryFieldAndNonAsciiText) {
    const ConfigurationRecord original = FullConfiguration();
    Configuration wire;
    ConvertConfigurationToWire(soap, original, wire);

    ASSERT_NE(nullptr, wire.sections);
    ASSERT_EQ(2u, wire.sections->size());
    const Section& first = (*wire.sections)[0];
    EXPECT_EQ("Übersicht", first.label);
    ASSERT_NE(nullptr, first.parameters);
    ASSERT_EQ(2u, first.parameters->size());
    const Parameter& p = (*first.parameters)[0];
    EXPECT_EQ(4294967295u, p.id);
    EXPECT_EQ(4294967295u, p.max_val);
    EXPECT_EQ(4294967295u, p.position.x);
    EXPECT_EQ("Größe", p.name);
    EXPECT_EQ("日本", p.value);
    EXPECT_EQ(5, p.flags);
    ASSERT_NE(nullptr, (*wire.sections)[1].parameters);  // an empty section keeps an (empty) list
    EXPECT_TRUE((*wire.sections)[1].parameters->empty());

    ConfigurationRecord back;
    ConvertConfigurationFromWire(wire, back);
    EXPECT_EQ(original, back);
}

TEST_F(AgentWireConversionsTest, AbsentWireListsAndEmptyRecords) {
    // A wire configuration without a section list gives no sections; back on
    // the wire it carries an empty list, not an absent one.
    Configuration absent;
    absent.name = "x";
    absent.sections = nullptr;
    ConfigurationRecord record;
    ConvertConfigurationFromWire(absent, record);
    EXPECT_TRUE(record.sections.empty());
    EXPECT_EQ(L"x", record.name);

    Configuration wire;
    wire.sections = nullptr;
    ConvertConfigurationToWire(soap, record, wire);
    ASSERT_NE(nullptr, wire.sections);
    EXPECT_TRUE(wire.sections->empty());

    // A section without a parameter list gives no parameters.
    Section section;
    section.parameters = nullptr;
    section.name = "s";
    ConfigurationSectionRecord sectionRecord;
    ConvertSectionFromWire(section, sectionRecord);
    EXPECT_EQ(L"s", sectionRecord.name);
    EXPECT_TRUE(sectionRecord.parameters.empty());
}

TEST_F(AgentWireConversionsTest, ConvertersAppendToListsOfTheDestination) {
    CommandRecord record;
    record.parameters.push_back({L"kept", L"1"});
    Command wire;
    wire.name = "scan";
    wire.parameters.push_back(WireParam("path", "/tmp/ä"));
    wire.parameters.push_back(WireParam("depth", "2"));
    ConvertCommandFromWire(wire, record);
    ASSERT_EQ(3u, record.parameters.size());
    EXPECT_EQ(L"kept", record.parameters[0].name);
    EXPECT_EQ((CommandParameterRecord{L"path", L"/tmp/ä"}), record.parameters[1]);
    EXPECT_EQ(L"scan", record.name);

    Command back;
    ConvertCommandToWire(record, back);
    ASSERT_EQ(3u, back.parameters.size());
    EXPECT_EQ("/tmp/ä", back.parameters[1].value);
    EXPECT_EQ("depth", back.parameters[2].name);
}

TEST_F(AgentWireConversionsTest, PendingOperationRoundTrip) {
    PendingOpInfo wire;
    wire.pendingOpID = 4294967295u;
    wire.type = 6;
    wire.productid = 101;
    wire.configData.sections = nullptr;  // no section list
    wire.setupData.sections = soap_new_std__vectorTemplateOfSection(soap);
    wire.commandData.name = "run";
    wire.updateUrl = "http://mirror/ü";
    wire.fileName = "setup.sh";
    wire.fileParams = "--quiet";
    wire.fileList = {"dir/a.txt", "dir/b.txt", "dir/c.txt"};

    PendingOpRecord record;
    ConvertPendingOpFromWire(wire, record);
    EXPECT_EQ(4294967295u, record.pendingOpID);
    EXPECT_EQ(6, record.type);
    EXPECT_EQ(101u, record.productid);
    EXPECT_TRUE(record.configData.sections.empty());
    EXPECT_EQ(L"http://mirror/ü", record.updateUrl);
    EXPECT_EQ((std::vector<std::wstring>{L"dir/a.txt", L"dir/b.txt", L"dir/c.txt"}), record.fileList);

    PendingOpInfo back;
    back.configData.sections = nullptr;
    back.setupData.sections = nullptr;
    ConvertPendingOpToWire(soap, record, back);
    EXPECT_EQ(wire.pendingOpID, back.pendingOpID);
    EXPECT_EQ(wire.fileList, back.fileList);
    EXPECT_EQ(wire.updateUrl, back.updateUrl);
    EXPECT_EQ("run", back.commandData.name);
    ASSERT_NE(nullptr, back.configData.sections);  // created, empty
    EXPECT_TRUE(back.configData.sections->empty());
}

TEST_F(AgentWireConversionsTest, PluginConfigurationToWireAndBack) {
    struct Case {
        const char* name;
        PluginConfiguration plugin;
        bool sectionList;                // the wire configuration gets a section list
        std::vector<size_t> parameters;  // parameters of each wire section
    };
    const Case cases[] = {
        {"no sections", {{}, "empty"}, false, {}},
        {"one section without parameters", {{{"s", {}}}, "c"}, true, {0}},
        {"two sections", {{{"a", {{"k", "v"}, {"k2", "ü"}}}, {"b", {{"x", ""}}}}, "c"}, true, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration wire;
        wire.sections = nullptr;
        const int flagsBefore = wire.flags;
        ConvertPluginConfigurationToWire(soap, c.plugin, wire);
        EXPECT_EQ(c.plugin.name, wire.name);
        EXPECT_EQ(flagsBefore, wire.flags);
        ASSERT_EQ(c.sectionList, wire.sections != nullptr);
        if (wire.sections) {
            ASSERT_EQ(c.parameters.size(), wire.sections->size());
            for (size_t i = 0; i < c.parameters.size(); ++i) {
                const Section& s = (*wire.sections)[i];
                EXPECT_TRUE(s.label.empty() && s.help.empty() && s.profileLabel.empty());
                ASSERT_NE(nullptr, s.parameters);
                EXPECT_EQ(c.parameters[i], s.parameters->size());
            }
        }
        PluginConfiguration back;
        ConvertWireConfigurationToPlugin(wire, back);
        EXPECT_EQ(c.plugin, back);
    }
}

TEST_F(AgentWireConversionsTest, WireConfigurationToPluginDropsSectionsWithoutListAndExtraFields) {
    Configuration wire;
    wire.name = "cfg";
    wire.sections = soap_new_std__vectorTemplateOfSection(soap);
    Section withoutList;
    withoutList.name = "gone";
    withoutList.parameters = nullptr;
    Section emptyList;
    emptyList.name = "empty";
    emptyList.parameters = soap_new_std__vectorTemplateOfParameter(soap);
    Section full;
    full.name = "full";
    full.label = "label is lost";
    full.parameters = soap_new_std__vectorTemplateOfParameter(soap);
    Parameter p;
    p.name = "n";
    p.value = "v";
    p.help = "help is lost";
    p.id = 9;
    full.parameters->push_back(p);
    wire.sections->push_back(withoutList);
    wire.sections->push_back(emptyList);
    wire.sections->push_back(full);

    PluginConfiguration plugin;
    ConvertWireConfigurationToPlugin(wire, plugin);
    const PluginConfiguration expected{{{"empty", {}}, {"full", {{"n", "v"}}}}, "cfg"};
    EXPECT_EQ(expected, plugin);

    Configuration again;
    again.sections = nullptr;
    ConvertPluginConfigurationToWire(soap, plugin, again);
    const Parameter& q = (*(*again.sections)[1].parameters)[0];
    EXPECT_EQ("v", q.value);
    EXPECT_TRUE(q.help.empty());
    EXPECT_EQ(Parameter().id, q.id);
}

TEST_F(AgentWireConversionsTest, CommandToPlugin) {
    Command wire;
    wire.name = "raise-status";
    wire.parameters = {WireParam("status", "3"), WireParam("thread", "worker")};
    PluginCommand plugin;
    ConvertWireCommandToPlugin(wire, plugin);
    EXPECT_EQ((PluginCommand{{{"status", "3"}, {"thread", "worker"}}, "raise-status"}), plugin);
}

TEST_F(AgentWireConversionsTest, PluginReportsToWire) {
    std::vector<ModuleStatus> modules;
    ConvertModuleStatusList({{"m1", 2, 1, "d1"}, {"m2", -1, 4, ""}}, 101, modules);
    ASSERT_EQ(2u, modules.size());
    EXPECT_EQ("m1", modules[0].module_name);
    EXPECT_EQ(2, modules[0].error_status);
    EXPECT_EQ(1, modules[0].execution_status);
    EXPECT_EQ("d1", modules[0].details);
    EXPECT_EQ(101, modules[1].product_id);
    EXPECT_EQ(-1, modules[1].error_status);

    VersionInfoArray versions;
    versions.array = nullptr;
    ConvertVersionInfoList(soap, {{-1, "Display", "main.so", "1.2", "det", 7}, {5, "x", "b.so", "", "", 0}}, versions);
    ASSERT_NE(nullptr, versions.array);
    ASSERT_EQ(2u, versions.array->size());
    EXPECT_EQ("main.so", (*versions.array)[0].componentName);
    EXPECT_EQ("1.2", (*versions.array)[0].version);
    EXPECT_EQ("det", (*versions.array)[0].details);
    EXPECT_EQ(4294967295u, (*versions.array)[0].progid);
    EXPECT_EQ(5u, (*versions.array)[1].progid);

    VersionInfoArray noContext;
    noContext.array = nullptr;
    EXPECT_THROW(ConvertVersionInfoList(nullptr, {}, noContext), Exception);
}

TEST_F(AgentWireConversionsTest, LogFileTimesBecomeSigned32BitSeconds) {
    struct Case {
        int64_t date;
        int32_t wire;
    };
    const Case cases[] = {
        {0, 0},
        {1700000000, 1700000000},
        {2147483647, 2147483647},
        {2147483648LL, 2147483647},  // past 2038: clamped, not wrapped
        {int64_t(1) << 40, 2147483647},
        {-5, -5},
        {-(int64_t(1) << 40), std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        LogFileArray files;
        files.array = nullptr;
        ConvertLogFileList(soap, {{"owner", "/var/log/x.log", -1, c.date}}, 103, files);
        ASSERT_EQ(1u, files.array->size());
        const LogFile& f = (*files.array)[0];
        EXPECT_EQ(c.wire, f.date);
        EXPECT_EQ(4294967295u, f.size);  // the plug-in's -1 as the wire's unsigned number
        EXPECT_EQ(103u, f.productid);
        EXPECT_EQ("owner", f.owner);
    }
}

}  // namespace
