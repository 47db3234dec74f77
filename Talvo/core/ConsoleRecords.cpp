/*
 * Turns the server's XML package list into records. The buffer is parsed into a configuration
 * tree, each "Software" child is read field by field through Value and ReadNumber, and the results
 * reach the caller's vector at the end.
 */
#include "ConsoleRecords.h"

#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"

#include <cwchar>

namespace console {

namespace {

// A missing child and an empty one both give an empty text.
std::wstring Value(const CConfigTree& entry, const wchar_t* key) {
    const CConfigTree* child = entry.GetChild(key);
    return child ? child->GetString() : std::wstring();
}

// Takes the whole text or nothing: "12a" and "4294967296" (one above the limit) are refused, and
// value then keeps what it held. The test for a minus is needed because wcstoull accepts one and
// wraps the result to unsigned.
bool ReadNumber(const std::wstring& text, uint32_t& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    const unsigned long long number = std::wcstoull(text.c_str(), &end, 10);
    if (!end || *end != L'\0' || number > 0xFFFFFFFFull || text[0] == L'-') return false;
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

bool ReadSoftwareList(const char* data, size_t size, std::vector<CSoftwarePackageInfo>& packages) {
    CConfigTree list;
    if (!data || size == 0) return true;  // an empty repository
    if (!CXmlStorage::LoadFromBuffer(list, data, size, true)) return false;
    std::vector<CSoftwarePackageInfo> read;
    const auto range = list.GetChildren().equal_range(L"Software");
    for (auto it = range.first; it != range.second; ++it) {
        const CConfigTree& entry = *it->second;
        CSoftwarePackageInfo package;
        if (!ReadNumber(Value(entry, L"ID"), package.id)) continue;
        package.name = Value(entry, L"Name");
        // The result is ignored on purpose of the default: without a usable number maxCount stays
        // 0.
        ReadNumber(Value(entry, L"MaxCount"), package.maxCount);
        package.withInstaller = Value(entry, L"WithInstaller") == L"1";
        package.installer = Value(entry, L"Installer");
        package.pluginFile = Value(entry, L"PluginFile");
        package.version = Value(entry, L"Version");
        package.isStatic = Value(entry, L"Static") == L"1";
        package.icons = Value(entry, L"Icons");
        // File0, File1, ... in their number's order.
        if (const CConfigTree* files = entry.GetChild(L"Files"))
            for (uint32_t i = 0;; ++i) {
                const CConfigTree* file = files->GetChild(L"File" + std::to_wstring(i));
                // The first gap ends the list: with File0, File1 and File3, two files are read.
                if (!file) break;
                package.files.push_back(file->GetString());
            }
        read.push_back(std::move(package));
    }
    // Appends, so packages the caller already had stay in front.
    packages.insert(packages.end(), read.begin(), read.end());
    return true;
}

}  // namespace console
