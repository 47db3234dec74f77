/*
 * Combines two sources into one text: the distribution's name, parsed from an os-release file, and
 * the kernel fields from uname. The file is read into a key/value map from which the name is
 * chosen; uname then appends its part and alone decides the code. A source that gives nothing only
 * shortens the text, since the name has a fixed last resort and the code starts out as ALLUNIX.
 */
#include "corlibw/SystemInfo.h"

#include "corlibw/StringConv.h"

#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

// The value of an os-release assignment: unquoted, or in double quotes with
// backslash escapes, or in single quotes taken literally.
std::string UnquoteValue(const std::string& raw) {
    if (raw.empty()) return raw;
    const char quote = raw[0];
    if (quote != '"' && quote != '\'') {
        const size_t end = raw.find_last_not_of(" \t\r");
        return end == std::string::npos ? "" : raw.substr(0, end + 1);
    }
    std::string out;
    for (size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        // Text after the closing quote is dropped; without a closing quote the value runs to the
        // end of the line.
        if (c == quote) break;
        if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
            continue;
        }
        out += c;
    }
    return out;
}

std::map<std::string, std::string> ReadOsRelease(const std::string& path) {
    std::map<std::string, std::string> values;
    // A file that cannot be opened makes the first getline fail, so the map comes back empty,
    // which DistributionName takes as the cue to try its second path.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(start, eq - start);
        // A key given twice keeps its last value.
        values[key] = UnquoteValue(line.substr(eq + 1));
    }
    return values;
}

std::string DistributionName(const std::wstring& osReleasePath) {
    std::map<std::string, std::string> values;
    if (!osReleasePath.empty()) {
        values = ReadOsRelease(WideToUtf8(osReleasePath));
    } else {
        values = ReadOsRelease("/etc/os-release");
        if (values.empty()) values = ReadOsRelease("/usr/lib/os-release");
    }
    const auto value = [&](const char* key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    if (!value("PRETTY_NAME").empty()) return value("PRETTY_NAME");
    std::string name = value("NAME");
    const std::string version = value("VERSION");
    if (name.empty()) return "Linux";
    if (!version.empty()) name += " " + version;
    return name;
}

}  // namespace

uint32_t GetOSVersion(std::wstring& text, const std::wstring& osReleasePath) {
    std::string description = DistributionName(osReleasePath);
    uint32_t code = kOsCodeAllUnix;
    struct utsname un {};
    if (::uname(&un) == 0) {
        description += std::string(", ") + un.sysname + " " + un.release + " " + un.machine;
        const std::string machine = un.machine;
        // Matches i386, i686 and the like by shape: four characters, 'i' first and "86" from index
        // 2.
        if (machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0)) {
            code = kOsCodeLinuxGlibc22I386;
        } else if (machine.rfind("s390", 0) == 0) {
            // The test is for a prefix, so s390x comes here as well.
            code = kOsCodeLinuxGlibc22S390;
        }
    }
    text = Utf8ToWide(description);
    return code;
}
