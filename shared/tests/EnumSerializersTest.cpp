// Wire enumerations: symbols and numbers of every table, numbers without a symbol, and
// texts that are neither.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct EnumCase {
    const char *name;
    const char *(*toText)(struct soap *, int);
    int (*fromText)(struct soap *, const char *, int *);
    std::vector<std::pair<int, const char *>> symbols;
};

#define ENUM_CASE(Name, ...)                                   \
    EnumCase {                                                 \
#Name, soap_##Name##2s, soap_s2##Name, { __VA_ARGS__ } \
    }

// The symbol tables as the schema fixes them.
const std::vector<EnumCase> &enumCases() {
    static const std::vector<EnumCase> cases = {
        ENUM_CASE(EAddRemoveNodeAction, {0, "eAddAction"}, {1, "eRemoveAction"}),
        ENUM_CASE(ESoapNetworkImportSetting, {0, "eSoapNetworkImportCurrentDomain"}, {1, "eSoapNetworkImportAll"}),
        ENUM_CASE(ESoapADSImportSetting, {0, "eSoapFlattenByDns"}, {1, "eSoapMaintainByDns"}, {2, "eSoapMaintainByOu"}),
        ENUM_CASE(ESoapImportType, {0, "eSoapImportSourceADS"}, {1, "eSoapImportSourceCsv"},
                  {2, "eSoapImportSourceNetwork"}),
        ENUM_CASE(EModuleErrorFilter, {1, "eFilterModuleOutOfDate"}, {2, "eFilterGeneralModuleError"},
                  {3, "eFilterAll"}),
        ENUM_CASE(EVirtualGroupFilterType, {0, "eFilterErrorState"}, {1, "eFilterModuleErrorState"},
                  {2, "eFilterProduct"}, {3, "eFilterWildcardSearch"}, {4, "eFilterAgentNotification"},
                  {5, "eFilterNone"}),
        ENUM_CASE(ESoapNodeErrorLevel, {0, "eSoapErrorLevelNone"}, {1, "eSoapErrorLevelError"},
                  {2, "eSoapErrorLevelWarning"}, {3, "eSoapErrorLevelIgnore"}),
        ENUM_CASE(ProductFileValidationStatus, {0, "statusProductFileDirty"}, {1, "statusProductFileTidy"},
                  {2, "statusProductNotFound"}, {3, "statusProductFileNotFound"}),
        ENUM_CASE(ProductFileType, {0, "productFileTypeSetup"}),
        ENUM_CASE(PendingOperationType, {0, "ePendingOpNone"}, {1, "ePendingOpConfig"}, {2, "ePendingOpCommand"},
                  {3, "ePendingOpInstall"}, {4, "ePendingOpUninstall"}, {5, "ePendingOpUpdate"},
                  {6, "ePendingOpCopyFiles"}, {7, "ePendingOpSyncServerTasks"}),
        ENUM_CASE(Agent_ErrorLevel, {0, "eAgentErrorLevelNone"}, {1, "eAgentErrorLevelError"},
                  {2, "eAgentErrorLevelWarning"}),
        ENUM_CASE(EMirroredProductsType, {0, "eMirroredProducts"}, {1, "eMirroredProductsRelease"}),
        ENUM_CASE(soapPlatFormID, {0, "soapplatFormIDAll"}, {1, "soapplatFormIDWIN9X"}, {2, "soapplatFormIDWin"},
                  {3, "soapplatFormIDLinux-glibc22"}, {4, "soapplatFormIDLinux-glibc20"},
                  {5, "soapplatFormIDLinux-libc5"}, {6, "soapplatFormIDFreebsd"}, {7, "soapplatFormIDFreebsd-5"},
                  {8, "soapplatFormIDOpenbsd"}, {9, "soapplatFormIDOpenbsd-elf"}, {10, "soapplatFormIDSolaris"},
                  {11, "soapplatFormIDUnix"}),
        ENUM_CASE(soapLanguageID, {0, "soaplanguageIDALL"}, {1, "soaplanguageIDDE"}, {2, "soaplanguageIDEN"},
                  {3, "soaplanguageIDRU"}, {4, "soaplanguageIDJP"}, {5, "soaplanguageIDIT"}, {6, "soaplanguageIDES"},
                  {7, "soaplanguageIDFR"}, {8, "soaplanguageIDRO"}),
        ENUM_CASE(soapProcessorType, {0, "soapprocessorTypeALL"}, {1, "soapprocessorTypeI386"},
                  {2, "soapprocessorTypeSPARC"}, {3, "soapprocessorTypeS390"}, {4, "soapprocessorTypePPC"},
                  {5, "soapprocessorTypeI386-64"}, {6, "soapprocessorTypeSPARC-64"}),
        ENUM_CASE(ModuleExecutionStatus, {0, "EXECUTION-STATUS-NOT-AVAILABLE"}, {1, "EXECUTION-STATUS-RUNNING"},
                  {2, "EXECUTION-STATUS-NOT-RUNNING"}, {3, "EXECUTION-STATUS-DISABLED"},
                  {4, "EXECUTION-STATUS-NOT-INSTALLED"}),
        ENUM_CASE(ModuleErrorStatus, {0, "ERROR-STATUS-NOT-AVAILABLE"}, {1, "ERROR-STATUS-OK"},
                  {2, "ERROR-STATUS-NOT-OK"}, {3, "ERROR-STATUS-OUT-OF-DATE"}),
        ENUM_CASE(WeekDays, {1, "WEEKDAY-SUNDAY"}, {2, "WEEKDAY-MONDAY"}, {4, "WEEKDAY-TUESDAY"},
                  {8, "WEEKDAY-WEDNESDAY"}, {16, "WEEKDAY-THURSDAY"}, {32, "WEEKDAY-FRIDAY"}, {64, "WEEKDAY-SATURDAY"}),
        ENUM_CASE(TaskExecutionState, {0, "TASK-EXEC-SUCCESS"}, {1, "TASK-EXEC-FAILURE"}, {2, "TASK-EXEC-IN-PROGRESS"},
                  {3, "TASK-EXEC-NOT-TIME"}),
        ENUM_CASE(TaskPeriodicity, {0, "ONE-TIME"}, {1, "HOURLY"}, {2, "DAILY"}, {3, "WEEKLY"}, {4, "MONTHLY"},
                  {5, "USERDEFINED"}),
        ENUM_CASE(Enum_1, {1, "COL-P1"}, {2, "COL-P2"}, {4, "COL-P3"}, {8, "COL-P4"}, {16, "COL-P5"}, {32, "COL-HOST"}),
        ENUM_CASE(RepLevel, {0, "REP-LEVEL-CRITICAL"}, {1, "REP-LEVEL-WARNING"}, {2, "REP-LEVEL-INFO"},
                  {3, "REP-LEVEL-INFO-NO-DROP"}, {4, "REP-LEVEL-SECURITY"}, {5, "REP-LEVEL-ERROR"}),
        ENUM_CASE(RepAttribute, {0, "REP-ATTR-NONE"}, {1, "REP-ATTR-HIDDEN"}, {2, "REP-ATTR-NO-DROP"},
                  {4, "REP-ATTR-OVERWRITE"}),
        ENUM_CASE(configuration_flags, {0, "configuration-empty"}, {1, "configuration-na"}, {2, "configuration-avail"}),
        ENUM_CASE(parameter_flags, {0, "READ-ONLY"}, {1, "READ-WRITE"}),
        ENUM_CASE(parameter_type, {0, "MP-STRING"}, {1, "MP-NUMBER"}, {2, "MP-LIST"}, {3, "MP-EMAIL"}, {4, "MP-HOST"},
                  {5, "MP-FILENAME"}, {6, "MP-BOOLEAN"}, {7, "MP-MASTER"}, {8, "MP-IP"}, {9, "MP-URL"},
                  {10, "MP-PASSWORD"}, {11, "MP-DATE"}, {12, "MP-TIME"}, {13, "MP-HIDDEN"}, {14, "MP-COMBO"}),
    };
    return cases;
}

TEST(EnumSerializers, SchemaHasTwentySixEnumerations) { EXPECT_EQ(26u, enumCases().size()); }

TEST(EnumSerializers, EverySymbolTravelsBothWays) {
    WireTestContext wire;
    for (const EnumCase &e : enumCases())
        for (const auto &[number, symbol] : e.symbols) {
            EXPECT_STREQ(symbol, e.toText(wire.soap(), number)) << e.name;
            int value = -99;
            EXPECT_EQ(SOAP_OK, e.fromText(wire.soap(), symbol, &value)) << e.name << " " << symbol;
            EXPECT_EQ(number, value) << e.name << " " << symbol;
        }
}

TEST(EnumSerializers, NumbersWithoutSymbolTravelAsDigitsUnchanged) {
    WireTestContext wire;
    for (const EnumCase &e : enumCases())
        for (int number : {-1, 99, INT_MAX, INT_MIN}) {
            const std::string text = e.toText(wire.soap(), number);
            EXPECT_EQ(std::to_string(number), text) << e.name;
            int value = 0;
            EXPECT_EQ(SOAP_OK, e.fromText(wire.soap(), text.c_str(), &value)) << e.name << " " << text;
            EXPECT_EQ(number, value) << e.name;
        }
    int value = 0;
    EXPECT_STREQ("127", soap_WeekDays2s(wire.soap(), 127));
    EXPECT_EQ(SOAP_OK, soap_s2WeekDays(wire.soap(), "34", &value));
    EXPECT_EQ(WEEKDAY_MONDAY | WEEKDAY_FRIDAY, value);
    EXPECT_STREQ("9", soap_PendingOperationType2s(wire.soap(), 9));
    EXPECT_STREQ("0", soap_EModuleErrorFilter2s(wire.soap(), 0));
    // A number is taken as such even where it is also a symbol's value.
    EXPECT_EQ(SOAP_OK, soap_s2RepLevel(wire.soap(), "5", &value));
    EXPECT_EQ(REP_LEVEL_ERROR, value);
}

TEST(EnumSerializers, TextThatIsNeitherSymbolNorNumberIsATypeError) {
    const struct {
        int (*fromText)(struct soap *, const char *, int *);
        const char *text;
    } cases[] = {
        {soap_s2WeekDays, "weekday-friday"},
        {soap_s2WeekDays, "WEEKDAY_FRIDAY"},
        {soap_s2WeekDays, "WEEKDAY-FRIDAY "},
        {soap_s2WeekDays, "WEEKDAY-FRIDAY|WEEKDAY-MONDAY"},
        {soap_s2RepLevel, "MP-STRING"},
        {soap_s2RepLevel, ""},
        {soap_s2RepLevel, "4294967296"},
        {soap_s2RepLevel, "1.5"},
        {soap_s2RepLevel, "3x"},
        {soap_s2parameter_flags, "read-write"},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        int value = 77;
        EXPECT_EQ(SOAP_TYPE, c.fromText(wire.soap(), c.text, &value)) << '"' << c.text << '"';
        EXPECT_EQ(77, value) << c.text;
    }
}

TEST(EnumSerializers, FieldsInRecordsReadSymbolsAndNumbers) {
    const struct {
        const char *text;
        int error;
        int weekDays;
    } cases[] = {
        {"WEEKDAY-FRIDAY", SOAP_OK, 32},  {"34", SOAP_OK, 34},        {"127", SOAP_OK, 127}, {"-1", SOAP_OK, -1},
        {"WEEKDAY-friday", SOAP_TYPE, 0}, {"ONE-TIME", SOAP_TYPE, 0},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        Task task;
        const std::string body = std::string("<Task><weekDays>") + c.text + "</weekDays></Task>";
        ASSERT_EQ(c.error, wire.readRecord(wireEnvelope(body), task, "Task")) << c.text;
        if (c.error == SOAP_OK) {
            EXPECT_EQ(c.weekDays, task.weekDays) << c.text;
        }
    }
}

TEST(EnumSerializers, FieldsInRecordsWriteSymbolsOrDigits) {
    WireTestContext wire;
    RepEntEvent event;
    event.event_level = REP_LEVEL_ERROR;
    event.event_attribute = REP_ATTR_HIDDEN | REP_ATTR_OVERWRITE;
    const std::string written = wireBody(wire.writeRecord(event, "ev"));
    EXPECT_NE(std::string::npos, written.find("<event-attribute>5</event-attribute>"
                                              "<event-level>REP-LEVEL-ERROR</event-level>"))
        << written;

    CSoapVirtualGroupFilter filter;
    filter.meFilterType = eFilterNone;
    const std::string groupFilter = wireBody(wire.write(
        [&](struct soap *s) { soap_serialize_CSoapVirtualGroupFilter(s, &filter); },
        [&](struct soap *s) { return soap_put_CSoapVirtualGroupFilter(s, &filter, "CSoapVirtualGroupFilter", ""); }));
    EXPECT_EQ("<CSoapVirtualGroupFilter><meFilterType>eFilterNone</meFilterType><mulProductID>0</mulProductID>"
              "<mbFilterInstalledProduct>false</mbFilterInstalledProduct>"
              "<meModuleErrorFilterType>0</meModuleErrorFilterType><mcSearchCriteria/>"
              "<mulLastNotificationPeriod>0</mulLastNotificationPeriod><mcFilterName/></CSoapVirtualGroupFilter>",
              groupFilter);
}

// An xsi:type on an enumeration element must name the enumeration or the XML Schema type
// that carries its text or number, under any prefix bound to that namespace.
TEST(EnumSerializers, TypeAttributeMustFit) {
    const struct {
        const char *attribute;
        int error;
    } cases[] = {
        {"xsi:type=\"WeekDays\"", SOAP_OK},
        {"xsi:type=\"xsd:int\"", SOAP_OK},
        {"xsi:type=\"xsd:string\"", SOAP_OK},
        {"xsi:type=\"s:int\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\"", SOAP_OK},
        {"xsi:type=\"xsd:boolean\"", SOAP_TYPE},
        {"xsi:type=\"RepLevel\"", SOAP_TYPE},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        Task task;
        const std::string body = std::string("<Task><weekDays ") + c.attribute + ">WEEKDAY-MONDAY</weekDays></Task>";
        ASSERT_EQ(c.error, wire.readRecord(wireEnvelope(body), task, "Task")) << c.attribute;
        if (c.error == SOAP_OK) {
            EXPECT_EQ(WEEKDAY_MONDAY, task.weekDays);
        }
    }
}

}  // namespace
