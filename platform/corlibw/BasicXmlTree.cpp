#include "corlibw/BasicXmlTree.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>

namespace {

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStart(char32_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void CheckName(const std::wstring& name, const wchar_t* what) {
    bool ok = !name.empty() && IsNameStart(static_cast<char32_t>(name[0]));
    for (size_t i = 1; ok && i < name.size(); ++i) ok = IsNameChar(static_cast<char32_t>(name[i]));
    if (!ok) throw Exception(std::wstring(L"Cannot write ") + what + L" \"" + name + L"\": not an XML name", EINVAL);
}

void AppendText(std::wstring& out, const std::wstring& text, bool attribute) {
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        switch (c) {
        case L'&': out += L"&amp;"; continue;
        case L'<': out += L"&lt;"; continue;
        case L'>': out += L"&gt;"; continue;
        case L'\r': out += L"&#13;"; continue;
        default: break;
        }
        if (attribute) {
            if (c == L'"') {
                out += L"&quot;";
                continue;
            }
            if (c == L'\t') {
                out += L"&#9;";
                continue;
            }
            if (c == L'\n') {
                out += L"&#10;";
                continue;
            }
        }
        out += IsXmlChar(c) ? wc : L'\xFFFD';
    }
}

void AppendElement(std::wstring& out, const BasicXmlElement& e, size_t depth) {
    CheckName(e.getName(), L"the element");
    const std::wstring indent(depth * 2, L' ');
    out += indent;
    out += L'<';
    out += e.getName();
    for (const auto& [name, value] : e.getAttributes()) {
        CheckName(name, L"the attribute");
        out += L' ';
        out += name;
        out += L"=\"";
        AppendText(out, value, true);
        out += L'"';
    }
    if (e.getChildCount() == 0 && e.getContents().empty()) {
        out += L"/>\n";
        return;
    }
    out += L'>';
    AppendText(out, e.getContents(), false);
    if (e.getChildCount() > 0) {
        out += L'\n';
        for (size_t i = 0; i < e.getChildCount(); ++i) AppendElement(out, e.getChild(i), depth + 1);
        out += indent;
    }
    out += L"</";
    out += e.getName();
    out += L">\n";
}

}  // namespace

BasicXmlTree::BasicXmlTree(const std::wstring& rootName) : m_root(rootName) {}

BasicXmlTree::~BasicXmlTree() = default;

std::string BasicXmlTree::toXml() const {
    std::wstring out = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    AppendElement(out, m_root, 0);
    return WideToUtf8(out);
}
