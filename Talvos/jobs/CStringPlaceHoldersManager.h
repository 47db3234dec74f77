#pragma once
// Placeholders ("@COMPUTERNAME@", "%PRODUCT%"...) and their values, applied
// one placeholder at a time in ascending code-unit order of the placeholder.

#include <cstddef>
#include <map>
#include <string>

class CStringPlaceHoldersManager {
public:
    virtual ~CStringPlaceHoldersManager() = default;

    // A placeholder already set keeps its first value.
    void SetPlaceHolder(const std::wstring& placeholder, const std::wstring& value);
    // Every occurrence of each placeholder replaced by its value, the
    // placeholders taken in ascending order; values are not scanned again.
    std::wstring Apply(const std::wstring& input) const;
    size_t GetCount() const { return m_values.size(); }

private:
    std::map<std::wstring, std::wstring> m_values;
};
