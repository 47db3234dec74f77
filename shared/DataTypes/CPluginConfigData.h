#pragma once
// Configuration as GUI plug-ins and the configuration pages exchange it:
// section name -> (key -> value), names unique at both levels, in name order.

#include <map>
#include <string>

using CPluginConfigSection = std::map<std::wstring, std::wstring>;
using CPluginConfigData = std::map<std::wstring, CPluginConfigSection>;
