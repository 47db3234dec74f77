#pragma once
// Shared with the console: the declarations live in KvCommon.
#include "KvCommon/CIniFileConfigEntry.h"
