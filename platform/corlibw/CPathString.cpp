#include "corlibw/CPathString.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

size_t LastSeparator(const std::wstring& text) { return text.find_last_of(L"/\\"); }

}  // namespace

CPathString& CPathString::Extend(const std::wstring& component) {
    if (empty()) {
        assign(component);
        return *this;
    }
    size_t start = 0;
    while (start < component.size() && IsSeparator(component[start])) ++start;
    if (start == component.size()) return *this;
    size_t end = size();
    while (end > 0 && IsSeparator((*this)[end - 1])) --end;
    resize(end);
    push_back(L'/');
    append(component, start, std::wstring::npos);
    return *this;
}

CPathString CPathString::getExtend(const std::wstring& component) const {
    CPathString copy(*this);
    copy.Extend(component);
    return copy;
}

CPathString CPathString::GetPath() const {
    const size_t pos = LastSeparator(*this);
    if (pos == std::wstring::npos) return CPathString();
    if (pos == 0) return CPathString(substr(0, 1));
    return CPathString(substr(0, pos));
}

std::wstring CPathString::GetName() const {
    const size_t pos = LastSeparator(*this);
    return pos == std::wstring::npos ? std::wstring(*this) : substr(pos + 1);
}

std::wstring CPathString::GetExt() const {
    const std::wstring name = GetName();
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}
