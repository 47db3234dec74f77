#pragma once

// C++ names of the values of the wire enumerations. On the wire and in the records every
// enumeration is a plain 32-bit int: a field may hold any number, not only these. The
// symbol texts that travel are in EnumSerializers.cpp.

enum EAddRemoveNodeActionValue : int { eAddAction = 0, eRemoveAction = 1 };

enum ESoapNetworkImportSettingValue : int { eSoapNetworkImportCurrentDomain = 0, eSoapNetworkImportAll = 1 };

enum ESoapADSImportSettingValue : int { eSoapFlattenByDns = 0, eSoapMaintainByDns = 1, eSoapMaintainByOu = 2 };

enum ESoapImportTypeValue : int { eSoapImportSourceADS = 0, eSoapImportSourceCsv = 1, eSoapImportSourceNetwork = 2 };

enum EModuleErrorFilterValue : int { eFilterModuleOutOfDate = 1, eFilterGeneralModuleError = 2, eFilterAll = 3 };

enum EVirtualGroupFilterTypeValue : int {
    eFilterErrorState = 0,
    eFilterModuleErrorState = 1,
    eFilterProduct = 2,
    eFilterWildcardSearch = 3,
    eFilterAgentNotification = 4,
    eFilterNone = 5
};

enum ESoapNodeErrorLevelValue : int {
    eSoapErrorLevelNone = 0,
    eSoapErrorLevelError = 1,
    eSoapErrorLevelWarning = 2,
    eSoapErrorLevelIgnore = 3
};

enum ProductFileValidationStatusValue : int {
    statusProductFileDirty = 0,
    statusProductFileTidy = 1,
    statusProductNotFound = 2,
    statusProductFileNotFound = 3
};

enum ProductFileTypeValue : int { productFileTypeSetup = 0 };

enum PendingOperationTypeValue : int {
    ePendingOpNone = 0,
    ePendingOpConfig = 1,
    ePendingOpCommand = 2,
    ePendingOpInstall = 3,
    ePendingOpUninstall = 4,
    ePendingOpUpdate = 5,
    ePendingOpCopyFiles = 6,
    ePendingOpSyncServerTasks = 7
};

enum Agent_ErrorLevelValue : int { eAgentErrorLevelNone = 0, eAgentErrorLevelError = 1, eAgentErrorLevelWarning = 2 };

enum EMirroredProductsTypeValue : int { eMirroredProducts = 0, eMirroredProductsRelease = 1 };

enum soapPlatFormIDValue : int {
    soapplatFormIDAll = 0,
    soapplatFormIDWIN9X = 1,
    soapplatFormIDWin = 2,
    soapplatFormIDLinux_glibc22 = 3,
    soapplatFormIDLinux_glibc20 = 4,
    soapplatFormIDLinux_libc5 = 5,
    soapplatFormIDFreebsd = 6,
    soapplatFormIDFreebsd_5 = 7,
    soapplatFormIDOpenbsd = 8,
    soapplatFormIDOpenbsd_elf = 9,
    soapplatFormIDSolaris = 10,
    soapplatFormIDUnix = 11
};

enum soapLanguageIDValue : int {
    soaplanguageIDALL = 0,
    soaplanguageIDDE = 1,
    soaplanguageIDEN = 2,
    soaplanguageIDRU = 3,
    soaplanguageIDJP = 4,
    soaplanguageIDIT = 5,
    soaplanguageIDES = 6,
    soaplanguageIDFR = 7,
    soaplanguageIDRO = 8
};

enum soapProcessorTypeValue : int {
    soapprocessorTypeALL = 0,
    soapprocessorTypeI386 = 1,
    soapprocessorTypeSPARC = 2,
    soapprocessorTypeS390 = 3,
    soapprocessorTypePPC = 4,
    soapprocessorTypeI386_64 = 5,
    soapprocessorTypeSPARC_64 = 6
};

enum ModuleExecutionStatusValue : int {
    EXECUTION_STATUS_NOT_AVAILABLE = 0,
    EXECUTION_STATUS_RUNNING = 1,
    EXECUTION_STATUS_NOT_RUNNING = 2,
    EXECUTION_STATUS_DISABLED = 3,
    EXECUTION_STATUS_NOT_INSTALLED = 4
};

enum ModuleErrorStatusValue : int {
    ERROR_STATUS_NOT_AVAILABLE = 0,
    ERROR_STATUS_OK = 1,
    ERROR_STATUS_NOT_OK = 2,
    ERROR_STATUS_OUT_OF_DATE = 3
};

// Bit set: the bit of a day is 1 << (days since Sunday).
enum WeekDaysValue : int {
    WEEKDAY_SUNDAY = 1,
    WEEKDAY_MONDAY = 2,
    WEEKDAY_TUESDAY = 4,
    WEEKDAY_WEDNESDAY = 8,
    WEEKDAY_THURSDAY = 16,
    WEEKDAY_FRIDAY = 32,
    WEEKDAY_SATURDAY = 64,
    WEEKDAY_ALL = 127
};

enum TaskExecutionStateValue : int {
    TASK_EXEC_SUCCESS = 0,
    TASK_EXEC_FAILURE = 1,
    TASK_EXEC_IN_PROGRESS = 2,
    TASK_EXEC_NOT_TIME = 3
};

enum TaskPeriodicityValue : int { ONE_TIME = 0, HOURLY = 1, DAILY = 2, WEEKLY = 3, MONTHLY = 4, USERDEFINED = 5 };

enum Enum_1Value : int { COL_P1 = 1, COL_P2 = 2, COL_P3 = 4, COL_P4 = 8, COL_P5 = 16, COL_HOST = 32 };

enum RepLevelValue : int {
    REP_LEVEL_CRITICAL = 0,
    REP_LEVEL_WARNING = 1,
    REP_LEVEL_INFO = 2,
    REP_LEVEL_INFO_NO_DROP = 3,
    REP_LEVEL_SECURITY = 4,
    REP_LEVEL_ERROR = 5
};

enum RepAttributeValue : int { REP_ATTR_NONE = 0, REP_ATTR_HIDDEN = 1, REP_ATTR_NO_DROP = 2, REP_ATTR_OVERWRITE = 4 };

enum configuration_flagsValue : int { configuration_empty = 0, configuration_na = 1, configuration_avail = 2 };

enum parameter_flagsValue : int { READ_ONLY = 0, READ_WRITE = 1 };

enum parameter_typeValue : int {
    MP_STRING = 0,
    MP_NUMBER = 1,
    MP_LIST = 2,
    MP_EMAIL = 3,
    MP_HOST = 4,
    MP_FILENAME = 5,
    MP_BOOLEAN = 6,
    MP_MASTER = 7,
    MP_IP = 8,
    MP_URL = 9,
    MP_PASSWORD = 10,
    MP_DATE = 11,
    MP_TIME = 12,
    MP_HIDDEN = 13,
    MP_COMBO = 14
};
