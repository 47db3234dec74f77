// Element names and field order of every record: each record, with every list and optional
// field given one item, is written under its own schema name, and its children must be the
// field elements of the schema's table in order.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

namespace {

// Names of the root element and of its direct children, in order.
struct ElementNames {
    std::string root;
    std::string children;
};

ElementNames elementNames(const std::string &body) {
    ElementNames names;
    int depth = 0;
    for (size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
        if (body[at + 1] == '/') {
            --depth;
            continue;
        }
        const size_t end = body.find_first_of(" />", at + 1);
        const std::string name = body.substr(at + 1, end - at - 1);
        const size_t close = body.find('>', at);
        const bool selfClosing = body[close - 1] == '/';
        if (depth == 0)
            names.root = name;
        else if (depth == 1)
            names.children += (names.children.empty() ? "" : " ") + name;
        if (!selfClosing) ++depth;
    }
    return names;
}

template <class T>
std::string written(WireTestContext &wire, const T &record) {
    return wireBody(wire.writeRecord(record, NULL));
}

template <class T>
std::string writtenStruct(WireTestContext &wire, const T &record, void (*serialize)(struct soap *, const T *),
                          int (*put)(struct soap *, const T *, const char *, const char *)) {
    return wireBody(wire.write([&](struct soap *s) { serialize(s, &record); },
                               [&](struct soap *s) { return put(s, &record, NULL, ""); }));
}

// One item of any list, kept alive for the test program's run.
template <class T>
std::vector<T> *one() {
    static std::vector<T> items(1);
    return &items;
}

unsigned char byteItem[1] = {1};
xsd__unsignedLong numberItem[1] = {1};
char textItem[] = "t";

struct RecordCase {
    const char *name;
    const char *children;
    std::function<std::string(WireTestContext &)> write;
};

#define RECORD(Name, Children, ...)                               \
    RecordCase {                                                  \
        Name, Children, [](WireTestContext &wire) { __VA_ARGS__ } \
    }

const char *const kTaskFields = "name id command periodicity state start lastRun username password entity-id "
                                "userdefinedInterval userdefinedIntervalSeconds weekDays creationTime doCatchUp "
                                "clienttimezoneoffset";

const std::vector<RecordCase> &recordCases() {
    static const std::vector<RecordCase> cases =
    { RECORD("Configuration", "sections name flags", Configuration r; r.sections = one<Section>();
             return written(wire, r);),
      RECORD("Section", "parameters name label help profileLabel", Section r; r.parameters = one<Parameter>();
             return written(wire, r);),
      RECORD("Parameter",
             "id type name label value help err flags position listelements min-val max-val validation subsection",
             return written(wire, Parameter());),
      RECORD("parameter-position", "x y", return written(wire, parameter_position());),
      RECORD("Command", "name parameters", Command r; r.parameters.resize(1); return written(wire, r);),
      RECORD("CommandParam", "name value", return written(wire, CommandParam());),
      RECORD("StringArray", "array", StringArray r; r.array = one<std::string>(); return written(wire, r);),
      RECORD("Task", kTaskFields, return written(wire, Task());),
      RECORD("TaskArray", "array", TaskArray r; r.array = one<Task>(); return written(wire, r);),
      RECORD("RepEntEvent",
             "event-id product-id product-name actor-name event-attribute event-level event-type event-subtype "
             "issue-time msg msg-index p1 p2 p3 p4 p5 p6 p7 p8",
             return written(wire, RepEntEvent());),
      RECORD("EntityInfo", "id type name version display-name guid product-ids host ip port os-id os-name connect-time",
             EntityInfo r;
             r.product_ids = {1}; return written(wire, r);),
      RECORD("EventInfo", "ev ent", return written(wire, EventInfo());),
      RECORD("EventFilter", "product-ids event-types event-subtypes start-time end-time", EventFilter r;
             r.product_ids = {1}; r.event_types = {2}; r.event_subtypes = {3}; return written(wire, r);),
      RECORD("ItemCount", "item count", return written(wire, ItemCount());),
      RECORD("VersionInfo", "componentName version details progid", return written(wire, VersionInfo());),
      RECORD("OSVersionInfo", "id name", return written(wire, OSVersionInfo());),
      RECORD("BasicProduct", "product-id product-name plugin-name setup-name", return written(wire, BasicProduct());),
      RECORD("ProductStatus", "product-id error-status details", return written(wire, ProductStatus());),
      RECORD("ModuleStatus", "module-name error-status execution-status details product-id",
             return written(wire, ModuleStatus());),
      RECORD("LogFile", "owner name size date productid", return written(wire, LogFile());),
      RECORD("NodeInfo", "id guid display-name", return written(wire, NodeInfo());),
      RECORD("RepEntEventArray", "array", RepEntEventArray r; r.array = one<RepEntEvent>(); return written(wire, r);),
      RECORD("EntityInfoArray", "array", EntityInfoArray r; r.array = one<EntityInfo>(); return written(wire, r);),
      RECORD("EventInfoArray", "array", EventInfoArray r; r.array = one<EventInfo>(); return written(wire, r);),
      RECORD("ItemCountArray", "array", ItemCountArray r; r.array = one<ItemCount>(); return written(wire, r);),
      RECORD("VersionInfoArray", "array", VersionInfoArray r; r.array = one<VersionInfo>(); return written(wire, r);),
      RECORD("BasicProductArray", "array", BasicProductArray r; r.array = one<BasicProduct>();
             return written(wire, r);),
      RECORD("LogFileArray", "array", LogFileArray r; r.array = one<LogFile>(); return written(wire, r);),
      RECORD("ConfigurationResponse", "return", return written(wire, ConfigurationResponse());),
      RECORD("TaskArrayResponse", "return", return written(wire, TaskArrayResponse());),
      RECORD("OSVersionInfoResponse", "return", return written(wire, OSVersionInfoResponse());),
      RECORD("VersionInfoArrayResponse", "return", return written(wire, VersionInfoArrayResponse());),
      RECORD("BasicProductArrayResponse", "return", return written(wire, BasicProductArrayResponse());),
      RECORD("BasicProductResponse", "return", return written(wire, BasicProductResponse());),
      RECORD("LogFileArrayResponse", "return", return written(wire, LogFileArrayResponse());),
      RECORD("ItemCountArrayResponse", "return", return written(wire, ItemCountArrayResponse());),
      RECORD("EventInfoArrayResponse", "return", return written(wire, EventInfoArrayResponse());),
      RECORD("EntityInfoArrayResponse", "return", return written(wire, EntityInfoArrayResponse());),

      RECORD("CSoapNodeIDAndError", "ulNewNodeID ulErrorCode", return written(wire, CSoapNodeIDAndError());),
      RECORD("CSoapStringNodeIDAndError", "mcNodeIDAndError mszString", CSoapStringNodeIDAndError r;
             r.mszString = textItem; return written(wire, r);),
      RECORD("CSoapNodeIDs", "pulNodeIDs ulError", CSoapNodeIDs r; r.__sizepulNodeIDs = 1; r.pulNodeIDs = numberItem;
             return written(wire, r);),
      RECORD("CAddRemoveNodeInfo", "action nodePath displayName computerHostName nodeID",
             return written(wire, CAddRemoveNodeInfo());),
      RECORD("SoapOUListEntry", "m-adsPath m-description", return written(wire, SoapOUListEntry());),
      RECORD("SoapImportConfig", "importType adsImportSetting networkImportSetting", SoapImportConfig r;
             return writtenStruct(wire, r, soap_serialize_SoapImportConfig, soap_put_SoapImportConfig);),
      RECORD("CGroupComputerInfo", "miComputerCount miComputerOnlineCount mcGroupProductsInfo", CGroupComputerInfo r;
             r.mcGroupProductsInfo.resize(1); return written(wire, r);),
      RECORD("CGroupProductsInfo", "mulProductID miInstallationCount", return written(wire, CGroupProductsInfo());),
      RECORD("CSoapVirtualGroupFilter",
             "meFilterType mulProductID mbFilterInstalledProduct meModuleErrorFilterType mcSearchCriteria "
             "mulLastNotificationPeriod mcFilterName",
             CSoapVirtualGroupFilter r;
             return writtenStruct(wire, r, soap_serialize_CSoapVirtualGroupFilter, soap_put_CSoapVirtualGroupFilter);),
      RECORD("CSoapNodeErrorStateInfoList", "list", CSoapNodeErrorStateInfoList r;
             r.list = one<CSoapNodeErrorStateInfo>(); return written(wire, r);),
      RECORD("CSoapNodeErrorStateInfo",
             "mcNodeName muiErrorID muiProductID mcErrorString meErrorLevel muiNodeID mulErrorCreation",
             return written(wire, CSoapNodeErrorStateInfo());),
      RECORD("CSoapNodeUserPermissionList", "list bIsInherited", CSoapNodeUserPermissionList r;
             r.list = one<CSoapNodeUserPermission>(); return written(wire, r);),
      RECORD("CSoapNodeUserPermission", "muiAccountID mcNodeUserPermissions",
             return written(wire, CSoapNodeUserPermission());),
      RECORD("CSoapUserAccountList", "list", CSoapUserAccountList r; r.list = one<CSoapUserAccount>();
             return written(wire, r);),
      RECORD("CSoapUserAccount",
             "muiAccountID mcName mcRealName mcDescription mcEmail mulLastLogin mbDisabled mcUserPermissions meStatus",
             return written(wire, CSoapUserAccount());),
      RECORD("CSoapDynamicByteArray", "pchData ulError bTerminate", CSoapDynamicByteArray r; r.__sizepchData = 1;
             r.pchData = byteItem; return written(wire, r);),
      RECORD("CInheritableDataRet", "mcParentCompleteData mcCompleteData mcDeltaData ulErrorCode",
             return written(wire, CInheritableDataRet());),
      RECORD("CCompleteConfigData", "mpcInheritableData mpcTemplate", static CInheritableDataRet data;
             static Configuration configuration; CCompleteConfigData r; r.mpcInheritableData = &data;
             r.mpcTemplate = &configuration;
             return writtenStruct(wire, r, soap_serialize_CCompleteConfigData, soap_put_CCompleteConfigData);),
      RECORD("CConfigData", "mpcCommandData mpcTemplate", static CSoapDynamicByteArray data;
             static Configuration configuration; CConfigData r; r.mpcCommandData = &data;
             r.mpcTemplate = &configuration;
             return writtenStruct(wire, r, soap_serialize_CConfigData, soap_put_CConfigData);),
      RECORD("CBinaryRet", "mcData mulError mbTerminate", return written(wire, CBinaryRet());),
      RECORD("ProfileInfo", "profileName profileLabel", return written(wire, ProfileInfo());),
      RECORD("CNodeCommandInfo", "mulCommandSoftwareID mcCommandName mcCommandLabel mcCommandHelp mulCommandID",
             return written(wire, CNodeCommandInfo());),
      RECORD("CNodeCommands", "mcCommandInfos mcInstSoftware mulRet", CNodeCommands r; r.mcCommandInfos.resize(1);
             return writtenStruct(wire, r, soap_serialize_CNodeCommands, soap_put_CNodeCommands);),
      RECORD("CSoftwareInfo",
             "mpcSoftwareNodesUnion mpcSoftwareNodesIntersection mpcOsMatchingSoftware mbComputerOnline ulError",
             CSoftwareInfo r;
             static std::vector<DWORD> a{1}, b{2}, c{3}; r.mpcSoftwareNodesUnion = &a;
             r.mpcSoftwareNodesIntersection = &b; r.mpcOsMatchingSoftware = &c; return written(wire, r);),
      RECORD("CSoftwareConfig", "mcViewName mcTemplateFileName mulID", return written(wire, CSoftwareConfig());),
      RECORD("CSoftwareConfigRet", "return", CSoftwareConfigRet r; r.return_.resize(1);
             return writtenStruct(wire, r, soap_serialize_CSoftwareConfigRet, soap_put_CSoftwareConfigRet);),
      RECORD("NodeProductInstallationConfig",
             "installedSoftware featureEnabled inheritFromParent automaticAgentInstall automaticProductUninstallation",
             NodeProductInstallationConfig r;
             r.installedSoftware = {1}; return writtenStruct(wire, r, soap_serialize_NodeProductInstallationConfig,
                                                             soap_put_NodeProductInstallationConfig);),
      RECORD("AutomaticUpdateModeSettings",
             "m-selectedServer m-serverNames m-inherit m-testModeActivated m-useTestMode",
             AutomaticUpdateModeSettings r;
             r.m_serverNames = {"s"}; return written(wire, r);),
      RECORD("CSoapSoftwareList", "array", CSoapSoftwareList r; r.array = one<CSoapSoftware>();
             return written(wire, r);),
      RECORD("CSoapSoftware",
             "mulId mcInstallerFileName mcTemplateFileName mcPluginFileName mcReportLib mcGuiLib mcName "
             "mbWithInstaller mulMaxCount mcFiles mbStatic mcPackageVersion mbHasConfigSettings",
             CSoapSoftware r;
             r.mcFiles = {"f"}; return written(wire, r);),
      RECORD("CSoapServerPendingOpDatas", "array", CSoapServerPendingOpDatas r;
             r.array = one<CSoapServerPendingOpData>(); return written(wire, r);),
      RECORD("CSoapServerPendingOpData",
             "mulPendingOpID mulProductID mcComputerName mcAction mcProductName mcRemarks mcComputerDisplayName "
             "mulNodeID mulCreationTime",
             return written(wire, CSoapServerPendingOpData());),
      RECORD("PendingOpInfo",
             "pendingOpID type productid configData setupData commandData updateUrl fileName fileParams fileList",
             PendingOpInfo r;
             r.fileList = {"f"}; return written(wire, r);),
      RECORD("CSoapServerReportTemplateInfos", "array", CSoapServerReportTemplateInfos r;
             r.array = one<CSoapServerReportTemplateInfo>(); return written(wire, r);),
      RECORD("CSoapServerReportTemplateInfo",
             "m-InfoID m-InfoName m-InfoDescription m-hasTimeframe m-SoftwarePackageID",
             return written(wire, CSoapServerReportTemplateInfo());),
      RECORD("CSoapReportTemplateDatas", "array", CSoapReportTemplateDatas r; r.array = one<CSoapReportTemplateData>();
             return written(wire, r);),
      RECORD("CSoapReportTemplateData",
             "SoftwarePackageID TemplateID TemplateName ServerGroupID ServerGroupName InfoID Timeframe StartTime "
             "ScheduleType HasReports",
             return written(wire, CSoapReportTemplateData());),
      RECORD("CSoapServerReportDatas", "array", CSoapServerReportDatas r; r.array = one<CSoapServerReportData>();
             return written(wire, r);),
      RECORD("CSoapServerReportData", "m-ReportStart m-ReportEnd m-ReportDataID",
             return written(wire, CSoapServerReportData());),
      RECORD("CSoapReportData", "m-ColumnHeaders m-DataRows", CSoapReportData r; r.m_ColumnHeaders = {"h"};
             r.m_DataRows = {{"c"}}; return written(wire, r);),
      RECORD("ExtTaskArray", "array", ExtTaskArray r; r.array = one<ExtTask>(); return written(wire, r);),
      RECORD("ExtTask",
             "name id command periodicity state start lastRun username password entity-id userdefinedInterval "
             "userdefinedIntervalSeconds weekDays creationTime doCatchUp clienttimezoneoffset NodeName NodeID "
             "inheritedTask",
             return written(wire, ExtTask());),
      RECORD("CSoftwareInfoResponse", "return", return written(wire, CSoftwareInfoResponse());),
      RECORD("CSoapNodeErrorStateInfoListResponse", "return",
             return written(wire, CSoapNodeErrorStateInfoListResponse());),
      RECORD("CSoapNodeUserPermissionListResponse", "return",
             return written(wire, CSoapNodeUserPermissionListResponse());),
      RECORD("CSoapUserAccountListResponse", "return", return written(wire, CSoapUserAccountListResponse());),
      RECORD("CSoapServerPendingOpDatasResponse", "return", return written(wire, CSoapServerPendingOpDatasResponse());),
      RECORD("CSoapServerReportDatasResponse", "return", return written(wire, CSoapServerReportDatasResponse());),
      RECORD("CSoapReportTemplateDatasResponse", "return", return written(wire, CSoapReportTemplateDatasResponse());),
      RECORD("CSoapServerReportTemplateInfosResponse", "return",
             return written(wire, CSoapServerReportTemplateInfosResponse());),
      RECORD("CSoapSoftwareListResponse", "return", return written(wire, CSoapSoftwareListResponse());),
      RECORD("ExtTaskArrayResponse", "return", return written(wire, ExtTaskArrayResponse());),
      RECORD("PendingOpInfoResponse", "return", return written(wire, PendingOpInfoResponse());),

      RECORD("GUX:Product",
             "name vekID productName displayName processortype languageid platformid processor language platform",
             return written(wire, GUX__Product());),
      RECORD("GUX:MirroredProduct", "name vekID displayName dirty lastUpdate",
             return written(wire, GUX__MirroredProduct());),
      RECORD("GUX:MirroredProductVersion", "productName versionName version lastUpdate dirty",
             return written(wire, GUX__MirroredProductVersion());),
      RECORD("GUX:MirroredProductInfo", "versions", GUX__MirroredProductInfo r; r.versions.resize(1);
             return written(wire, r);),
      RECORD("GUX:AsyncData",
             "m-asyncDataType m-Param1 m-Param2 m-Param3 m-Param4 m-Param5 m-Param6 m-Param7 m-Param8 m-Param9",
             return written(wire, GUX__AsyncData());),
    };
    return cases;
}

TEST(RecordNames, EveryRecordIsWrittenWithTheSchemasNamesInOrder) {
    for (const RecordCase &c : recordCases()) {
        WireTestContext wire;
        const std::string body = c.write(wire);
        const ElementNames names = elementNames(body);
        EXPECT_EQ(c.name, names.root) << body;
        EXPECT_EQ(c.children, names.children) << c.name << ": " << body;
    }
}

// A top-level element is typed by its name alone (the schema's element-name map): each
// record read so and written again gives the same text. The generic writer marks the root
// with its type, which is dropped before comparing.
TEST(RecordNames, EveryRecordIsFoundByItsNameAndReadsBackWhatItWrote) {
    for (const RecordCase &c : recordCases()) {
        WireTestContext wire;
        const std::string body = c.write(wire);
        WireTestContext reader;
        std::string rewritten;
        ASSERT_EQ(SOAP_OK, reader.read(wireEnvelope(body), [&](struct soap *s) {
            int type = 0;
            void *read = soap_getelement(s, NULL, &type);
            if (read) {
                WireTestContext writer;
                rewritten =
                    wireBody(writer.write([&](struct soap *w) { soap_markelement(w, read, type); },
                                          [&](struct soap *w) { return soap_putelement(w, read, c.name, 0, type); }));
            }
            return read;
        })) << c.name;
        auto withoutRootType = [&](std::string text) {
            const std::string attribute = std::string(" xsi:type=\"") + c.name + "\"";
            const size_t at = text.find(attribute);
            if (at != std::string::npos && at < text.find('>')) text.erase(at, attribute.size());
            return text;
        };
        EXPECT_EQ(withoutRootType(body), withoutRootType(rewritten)) << c.name;
    }
}

}  // namespace
