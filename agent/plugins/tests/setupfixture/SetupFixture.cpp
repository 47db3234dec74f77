// A product setup library for the installation tests. What it does is chosen
// by the setup configuration's name:
//   "report"        writes a report (see below) and answers true;
//   "fail:<text>"   answers false with <text> in the error buffer;
//   "gate:<file>"   waits until <file> exists, then reports.
// The report goes to the file that the product configuration's name gives:
// the tag of this build, the setup directory, the product id, the setup
// library's name, the package name, one per line. A server sends its
// configurations without names: then the parameter "mode" of the setup
// configuration and "report" of the product configuration say the same.

#include "plugins/EnterprisePlugin.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// The configuration's name, else the value of its first parameter of that
// name in any section.
std::string Setting(const PluginConfiguration& configuration, const char* key) {
    if (!configuration.name.empty()) return configuration.name;
    for (const PluginSection& section : configuration.sections)
        for (const PluginParameter& parameter : section.parameters)
            if (parameter.name == key) return parameter.value;
    return std::string();
}

void Report(const char* setupDirectory, const ProductRecord& record, const PluginConfiguration& product) {
    std::ofstream out(Setting(product, "report"), std::ios::trunc);
    out << SETUP_FIXTURE_TAG << '\n'
        << setupDirectory << '\n'
        << record.productId << '\n'
        << record.moduleName << '\n'
        << record.version << '\n';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool InstallProduct4(const char* setupDirectory,
                                                                       const ProductRecord* record,
                                                                       const PluginConfiguration* setup,
                                                                       const PluginConfiguration* product, char* error,
                                                                       uint32_t size) {
    const std::string mode = Setting(*setup, "mode");
    if (mode.rfind("fail:", 0) == 0) {
        std::snprintf(error, size, "%s", mode.c_str() + 5);
        return false;
    }
    if (mode.rfind("gate:", 0) == 0) {
        struct stat st;
        while (::stat(mode.c_str() + 5, &st) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Report(setupDirectory, *record, *product);
    return true;
}
