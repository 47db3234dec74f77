#include "service/ModuleVersion.h"

#include "corlibw/ModuleInfo.h"
#include "corlibw/StringUtils.h"

#include <tuple>
#include <vector>

ModuleVersion::ModuleVersion(const std::wstring& versionText) { *this = ParseVersionNumbers(versionText); }

bool ModuleVersion::operator<(const ModuleVersion& other) const {
    return std::tie(major, minor, third, fourth) < std::tie(other.major, other.minor, other.third, other.fourth);
}

bool ModuleVersion::operator==(const ModuleVersion& other) const {
    return std::tie(major, minor, third, fourth) == std::tie(other.major, other.minor, other.third, other.fourth);
}

ModuleVersion ParseVersionNumbers(const std::wstring& text) {
    ModuleVersion version;
    version.text = text;
    std::vector<std::wstring> pieces;
    Tokenize(text, pieces, L".", true);
    uint32_t* parts[] = {&version.major, &version.minor, &version.third, &version.fourth};
    for (size_t i = 0; i < pieces.size() && i < 4; ++i) *parts[i] = static_cast<uint32_t>(Str2Num(pieces[i]));
    return version;
}

ModuleVersion GetModuleVersion(const std::wstring& path) {
    ModuleInfo info;
    GetModuleInfo(path, info);
    return ParseVersionNumbers(info.version);
}
