#include "core/SecretMasking.h"

#include "corlibw/StringUtils.h"

namespace {

constexpr std::wstring_view kNameStarts = L"$&?;[] \t\"'=";
constexpr std::wstring_view kValueEnds = L"$&;";

}  // namespace

bool IsSecretKeyName(std::wstring_view name) {
    const std::wstring lowered = getLower(name);
    return lowered.find(L"password") != std::wstring::npos || lowered.find(L"passwd") != std::wstring::npos;
}

std::wstring MaskSecretValue(std::wstring_view name, std::wstring_view value) {
    if (IsSecretKeyName(name)) return MASKED_SECRET;
    return std::wstring(value);
}

std::wstring MaskSecrets(std::wstring_view text) {
    std::wstring out;
    size_t copied = 0;  // text before this index is in out already
    size_t pos = text.find(L'=');
    while (pos != std::wstring_view::npos) {
        const size_t before = pos == 0 ? std::wstring_view::npos : text.find_last_of(kNameStarts, pos - 1);
        const size_t nameStart = before == std::wstring_view::npos ? 0 : before + 1;
        // A name never reaches back into text that was masked already.
        const std::wstring_view name = text.substr(nameStart, pos - nameStart);
        if (nameStart >= copied && IsSecretKeyName(name)) {
            size_t valueEnd = text.find_first_of(kValueEnds, pos + 1);
            if (valueEnd == std::wstring_view::npos) valueEnd = text.size();
            out.append(text.substr(copied, pos + 1 - copied));
            out.append(MASKED_SECRET);
            copied = valueEnd;
            pos = text.find(L'=', valueEnd);
        } else {
            pos = text.find(L'=', pos + 1);
        }
    }
    out.append(text.substr(copied));
    return out;
}
