/*
 * Carries out the XML helpers: a once-only Xerces start, conversions between wide and UTF-16 text,
 * and the replacement of characters XML cannot hold.
 */
#include "corlibw/XercesSupport.h"

#include "corlibw/StringConv.h"

#include <xercesc/util/PlatformUtils.hpp>

static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces text is UTF-16");

void EnsureXerces() {
    static const bool ready = [] {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)ready;
}

XercesText::XercesText(std::wstring_view text) : m_text(WideToU16(text)) {}

std::wstring XercesToWide(const char16_t* text) {
    if (!text) return std::wstring();
    return U16ToWide(std::u16string_view(text));
}

std::wstring XmlSafeText(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& wc : out) {
        const auto c = static_cast<char32_t>(wc);
        // The surrogates 0xD800 to 0xDFFF and the values 0xFFFE and 0xFFFF fall between these
        // ranges. One character replaces one, so the length stays.
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!ok) wc = L'\xFFFD';
    }
    return out;
}
