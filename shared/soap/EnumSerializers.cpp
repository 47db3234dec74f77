// Serializers of the wire enumerations.
//
// Every enumeration is a 32-bit int in memory. It is written as the symbol of its value, or,
// when the value has no symbol (bit-set combinations, future values), as its decimal digits.
// A reader accepts a symbol of the enumeration (whole, case-sensitive) or a decimal number,
// which it keeps unchanged; anything else is a type error. soapcpp2's own enumeration code
// range-checks numbers, so the schema declares the enumerations as `extern typedef int` and
// the functions soapcpp2 expects are defined here from one table per enumeration.

#include "enterpriseH.h"

#include <cstring>

namespace {

struct EnumSymbol {
    int value;
    const char *symbol;
};

struct EnumTable {
    const char *xmlName;
    const EnumSymbol *rows;
    size_t count;
    int soapType;
};

const char *enumToText(struct soap *soap, const EnumTable &table, int value) {
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].value == value) return table.rows[i].symbol;
    return soap_int2s(soap, value);
}

int enumFromText(struct soap *soap, const EnumTable &table, const char *text, int *value) {
    if (!text) return soap->error;
    for (size_t i = 0; i < table.count; ++i)
        if (std::strcmp(table.rows[i].symbol, text) == 0) {
            *value = table.rows[i].value;
            return SOAP_OK;
        }
    int number = 0;
    if (!*text || soap_s2int(soap, text, &number)) return soap->error = SOAP_TYPE;
    *value = number;
    return SOAP_OK;
}

// An xsi:type on an enumeration element must name the enumeration itself or the XML Schema
// type that carries its text (a symbol) or its number.
bool typeAttributeFits(struct soap *soap, const EnumTable &table) {
    const char *type = soap->type;
    return !*type || !soap_match_tag(soap, type, table.xmlName) || !soap_match_tag(soap, type, "xsd:string") ||
           !soap_match_tag(soap, type, "xsd:int");
}

int enumOut(struct soap *soap, const EnumTable &table, const char *tag, int id, const int *a, const char *type) {
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, table.soapType), type) ||
        soap_send(soap, enumToText(soap, table, *a)))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

int *enumIn(struct soap *soap, const EnumTable &table, const char *tag, int *a, const char *type) {
    if (soap_element_begin_in(soap, tag, 0, NULL)) return NULL;
    if (type && !typeAttributeFits(soap, table)) {
        soap->error = SOAP_TYPE;
        return NULL;
    }
    a = static_cast<int *>(soap_id_enter(soap, soap->id, a, table.soapType, sizeof(int), NULL, NULL, NULL, NULL));
    if (!a) return NULL;
    if (*soap->href != '#') {
        int err = enumFromText(soap, table, soap_value(soap), a);
        if ((soap->body && soap_element_end_in(soap, tag)) || err) return NULL;
    } else {
        a = static_cast<int *>(soap_id_forward(soap, soap->href, static_cast<void *>(a), 0, table.soapType,
                                               table.soapType, sizeof(int), 0, NULL, NULL));
        if (soap->body && soap_element_end_in(soap, tag)) return NULL;
    }
    return a;
}

}  // namespace

#define WIRE_ENUM(Name, XmlName, ...)                                                                         \
    namespace {                                                                                               \
    const EnumSymbol Name##Symbols[] = {__VA_ARGS__};                                                         \
    const EnumTable Name##Table = {XmlName, Name##Symbols, sizeof(Name##Symbols) / sizeof(EnumSymbol),        \
                                   SOAP_TYPE_##Name};                                                         \
    }                                                                                                         \
    SOAP_FMAC1 void SOAP_FMAC2 soap_default_##Name(struct soap *, int *a) { *a = 0; }                         \
    SOAP_FMAC3S const char *SOAP_FMAC4S soap_##Name##2s(struct soap * soap, int n) {                          \
        return enumToText(soap, Name##Table, n);                                                              \
    }                                                                                                         \
    SOAP_FMAC3S int SOAP_FMAC4S soap_s2##Name(struct soap *soap, const char *s, int *a) {                     \
        return enumFromText(soap, Name##Table, s, a);                                                         \
    }                                                                                                         \
    SOAP_FMAC1 int SOAP_FMAC2 soap_out_##Name(struct soap *soap, const char *tag, int id, const int *a,       \
                                              const char *type) {                                             \
        return enumOut(soap, Name##Table, tag, id, a, type);                                                  \
    }                                                                                                         \
    SOAP_FMAC1 int *SOAP_FMAC2 soap_in_##Name(struct soap *soap, const char *tag, int *a, const char *type) { \
        return enumIn(soap, Name##Table, tag, a, type);                                                       \
    }

WIRE_ENUM(EAddRemoveNodeAction, "EAddRemoveNodeAction", {eAddAction, "eAddAction"}, {eRemoveAction, "eRemoveAction"})

WIRE_ENUM(ESoapNetworkImportSetting, "ESoapNetworkImportSetting",
          {eSoapNetworkImportCurrentDomain, "eSoapNetworkImportCurrentDomain"},
          {eSoapNetworkImportAll, "eSoapNetworkImportAll"})

WIRE_ENUM(ESoapADSImportSetting, "ESoapADSImportSetting", {eSoapFlattenByDns, "eSoapFlattenByDns"},
          {eSoapMaintainByDns, "eSoapMaintainByDns"}, {eSoapMaintainByOu, "eSoapMaintainByOu"})

WIRE_ENUM(ESoapImportType, "ESoapImportType", {eSoapImportSourceADS, "eSoapImportSourceADS"},
          {eSoapImportSourceCsv, "eSoapImportSourceCsv"}, {eSoapImportSourceNetwork, "eSoapImportSourceNetwork"})

WIRE_ENUM(EModuleErrorFilter, "EModuleErrorFilter", {eFilterModuleOutOfDate, "eFilterModuleOutOfDate"},
          {eFilterGeneralModuleError, "eFilterGeneralModuleError"}, {eFilterAll, "eFilterAll"})

WIRE_ENUM(EVirtualGroupFilterType, "EVirtualGroupFilterType", {eFilterErrorState, "eFilterErrorState"},
          {eFilterModuleErrorState, "eFilterModuleErrorState"}, {eFilterProduct, "eFilterProduct"},
          {eFilterWildcardSearch, "eFilterWildcardSearch"}, {eFilterAgentNotification, "eFilterAgentNotification"},
          {eFilterNone, "eFilterNone"})

WIRE_ENUM(ESoapNodeErrorLevel, "ESoapNodeErrorLevel", {eSoapErrorLevelNone, "eSoapErrorLevelNone"},
          {eSoapErrorLevelError, "eSoapErrorLevelError"}, {eSoapErrorLevelWarning, "eSoapErrorLevelWarning"},
          {eSoapErrorLevelIgnore, "eSoapErrorLevelIgnore"})

WIRE_ENUM(ProductFileValidationStatus, "ProductFileValidationStatus",
          {statusProductFileDirty, "statusProductFileDirty"}, {statusProductFileTidy, "statusProductFileTidy"},
          {statusProductNotFound, "statusProductNotFound"}, {statusProductFileNotFound, "statusProductFileNotFound"})

WIRE_ENUM(ProductFileType, "ProductFileType", {productFileTypeSetup, "productFileTypeSetup"})

WIRE_ENUM(PendingOperationType, "PendingOperationType", {ePendingOpNone, "ePendingOpNone"},
          {ePendingOpConfig, "ePendingOpConfig"}, {ePendingOpCommand, "ePendingOpCommand"},
          {ePendingOpInstall, "ePendingOpInstall"}, {ePendingOpUninstall, "ePendingOpUninstall"},
          {ePendingOpUpdate, "ePendingOpUpdate"}, {ePendingOpCopyFiles, "ePendingOpCopyFiles"},
          {ePendingOpSyncServerTasks, "ePendingOpSyncServerTasks"})

WIRE_ENUM(Agent_ErrorLevel, "Agent-ErrorLevel", {eAgentErrorLevelNone, "eAgentErrorLevelNone"},
          {eAgentErrorLevelError, "eAgentErrorLevelError"}, {eAgentErrorLevelWarning, "eAgentErrorLevelWarning"})

WIRE_ENUM(EMirroredProductsType, "EMirroredProductsType", {eMirroredProducts, "eMirroredProducts"},
          {eMirroredProductsRelease, "eMirroredProductsRelease"})

WIRE_ENUM(soapPlatFormID, "soapPlatFormID", {soapplatFormIDAll, "soapplatFormIDAll"},
          {soapplatFormIDWIN9X, "soapplatFormIDWIN9X"}, {soapplatFormIDWin, "soapplatFormIDWin"},
          {soapplatFormIDLinux_glibc22, "soapplatFormIDLinux-glibc22"},
          {soapplatFormIDLinux_glibc20, "soapplatFormIDLinux-glibc20"},
          {soapplatFormIDLinux_libc5, "soapplatFormIDLinux-libc5"}, {soapplatFormIDFreebsd, "soapplatFormIDFreebsd"},
          {soapplatFormIDFreebsd_5, "soapplatFormIDFreebsd-5"}, {soapplatFormIDOpenbsd, "soapplatFormIDOpenbsd"},
          {soapplatFormIDOpenbsd_elf, "soapplatFormIDOpenbsd-elf"}, {soapplatFormIDSolaris, "soapplatFormIDSolaris"},
          {soapplatFormIDUnix, "soapplatFormIDUnix"})

WIRE_ENUM(soapLanguageID, "soapLanguageID", {soaplanguageIDALL, "soaplanguageIDALL"},
          {soaplanguageIDDE, "soaplanguageIDDE"}, {soaplanguageIDEN, "soaplanguageIDEN"},
          {soaplanguageIDRU, "soaplanguageIDRU"}, {soaplanguageIDJP, "soaplanguageIDJP"},
          {soaplanguageIDIT, "soaplanguageIDIT"}, {soaplanguageIDES, "soaplanguageIDES"},
          {soaplanguageIDFR, "soaplanguageIDFR"}, {soaplanguageIDRO, "soaplanguageIDRO"})

WIRE_ENUM(soapProcessorType, "soapProcessorType", {soapprocessorTypeALL, "soapprocessorTypeALL"},
          {soapprocessorTypeI386, "soapprocessorTypeI386"}, {soapprocessorTypeSPARC, "soapprocessorTypeSPARC"},
          {soapprocessorTypeS390, "soapprocessorTypeS390"}, {soapprocessorTypePPC, "soapprocessorTypePPC"},
          {soapprocessorTypeI386_64, "soapprocessorTypeI386-64"},
          {soapprocessorTypeSPARC_64, "soapprocessorTypeSPARC-64"})

WIRE_ENUM(ModuleExecutionStatus, "ModuleExecutionStatus",
          {EXECUTION_STATUS_NOT_AVAILABLE, "EXECUTION-STATUS-NOT-AVAILABLE"},
          {EXECUTION_STATUS_RUNNING, "EXECUTION-STATUS-RUNNING"},
          {EXECUTION_STATUS_NOT_RUNNING, "EXECUTION-STATUS-NOT-RUNNING"},
          {EXECUTION_STATUS_DISABLED, "EXECUTION-STATUS-DISABLED"},
          {EXECUTION_STATUS_NOT_INSTALLED, "EXECUTION-STATUS-NOT-INSTALLED"})

WIRE_ENUM(ModuleErrorStatus, "ModuleErrorStatus", {ERROR_STATUS_NOT_AVAILABLE, "ERROR-STATUS-NOT-AVAILABLE"},
          {ERROR_STATUS_OK, "ERROR-STATUS-OK"}, {ERROR_STATUS_NOT_OK, "ERROR-STATUS-NOT-OK"},
          {ERROR_STATUS_OUT_OF_DATE, "ERROR-STATUS-OUT-OF-DATE"})

WIRE_ENUM(WeekDays, "WeekDays", {WEEKDAY_SUNDAY, "WEEKDAY-SUNDAY"}, {WEEKDAY_MONDAY, "WEEKDAY-MONDAY"},
          {WEEKDAY_TUESDAY, "WEEKDAY-TUESDAY"}, {WEEKDAY_WEDNESDAY, "WEEKDAY-WEDNESDAY"},
          {WEEKDAY_THURSDAY, "WEEKDAY-THURSDAY"}, {WEEKDAY_FRIDAY, "WEEKDAY-FRIDAY"},
          {WEEKDAY_SATURDAY, "WEEKDAY-SATURDAY"})

WIRE_ENUM(TaskExecutionState, "TaskExecutionState", {TASK_EXEC_SUCCESS, "TASK-EXEC-SUCCESS"},
          {TASK_EXEC_FAILURE, "TASK-EXEC-FAILURE"}, {TASK_EXEC_IN_PROGRESS, "TASK-EXEC-IN-PROGRESS"},
          {TASK_EXEC_NOT_TIME, "TASK-EXEC-NOT-TIME"})

WIRE_ENUM(TaskPeriodicity, "TaskPeriodicity", {ONE_TIME, "ONE-TIME"}, {HOURLY, "HOURLY"}, {DAILY, "DAILY"},
          {WEEKLY, "WEEKLY"}, {MONTHLY, "MONTHLY"}, {USERDEFINED, "USERDEFINED"})

WIRE_ENUM(Enum_1, "Enum-1", {COL_P1, "COL-P1"}, {COL_P2, "COL-P2"}, {COL_P3, "COL-P3"}, {COL_P4, "COL-P4"},
          {COL_P5, "COL-P5"}, {COL_HOST, "COL-HOST"})

WIRE_ENUM(RepLevel, "RepLevel", {REP_LEVEL_CRITICAL, "REP-LEVEL-CRITICAL"}, {REP_LEVEL_WARNING, "REP-LEVEL-WARNING"},
          {REP_LEVEL_INFO, "REP-LEVEL-INFO"}, {REP_LEVEL_INFO_NO_DROP, "REP-LEVEL-INFO-NO-DROP"},
          {REP_LEVEL_SECURITY, "REP-LEVEL-SECURITY"}, {REP_LEVEL_ERROR, "REP-LEVEL-ERROR"})

WIRE_ENUM(RepAttribute, "RepAttribute", {REP_ATTR_NONE, "REP-ATTR-NONE"}, {REP_ATTR_HIDDEN, "REP-ATTR-HIDDEN"},
          {REP_ATTR_NO_DROP, "REP-ATTR-NO-DROP"}, {REP_ATTR_OVERWRITE, "REP-ATTR-OVERWRITE"})

WIRE_ENUM(configuration_flags, "configuration-flags", {configuration_empty, "configuration-empty"},
          {configuration_na, "configuration-na"}, {configuration_avail, "configuration-avail"})

WIRE_ENUM(parameter_flags, "parameter-flags", {READ_ONLY, "READ-ONLY"}, {READ_WRITE, "READ-WRITE"})

WIRE_ENUM(parameter_type, "parameter-type", {MP_STRING, "MP-STRING"}, {MP_NUMBER, "MP-NUMBER"}, {MP_LIST, "MP-LIST"},
          {MP_EMAIL, "MP-EMAIL"}, {MP_HOST, "MP-HOST"}, {MP_FILENAME, "MP-FILENAME"}, {MP_BOOLEAN, "MP-BOOLEAN"},
          {MP_MASTER, "MP-MASTER"}, {MP_IP, "MP-IP"}, {MP_URL, "MP-URL"}, {MP_PASSWORD, "MP-PASSWORD"},
          {MP_DATE, "MP-DATE"}, {MP_TIME, "MP-TIME"}, {MP_HIDDEN, "MP-HIDDEN"}, {MP_COMBO, "MP-COMBO"})
