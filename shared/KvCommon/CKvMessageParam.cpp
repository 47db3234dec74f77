#include "KvCommon/CKvMessageParam.h"

#include "corlibw/Exception.h"

#include <algorithm>

namespace {

constexpr int32_t kBadRadixCode = 22;  // EINVAL

std::wstring UnsignedText(uint32_t value, int radix) {
    if (radix < 2 || radix > 36) throw Exception(L"A message parameter needs a radix from 2 to 36.", kBadRadixCode);
    static const wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring text;
    do {
        text.push_back(digits[value % static_cast<uint32_t>(radix)]);
        value /= static_cast<uint32_t>(radix);
    } while (value != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

}  // namespace

CKvMessageParam::CKvMessageParam(const wchar_t* text) : m_text(text ? text : L"Null") {}

CKvMessageParam::CKvMessageParam(const std::wstring& text) : m_text(text) {}

CKvMessageParam::CKvMessageParam(int32_t value, int radix) {
    if (radix == 10 && value < 0) {
        // The magnitude of INT32_MIN does not fit a signed 32-bit number.
        const uint32_t magnitude = 0u - static_cast<uint32_t>(value);
        m_text = L"-" + UnsignedText(magnitude, radix);
    } else {
        m_text = UnsignedText(static_cast<uint32_t>(value), radix);
    }
}

CKvMessageParam::CKvMessageParam(uint32_t value, int radix) : m_text(UnsignedText(value, radix)) {}
