#include "KvCommon/CKvLocalizer.h"

#include "KvCommon/CKvLocalizerParser.h"

#include "corlibw/WFormat.h"

#include <cwctype>
#include <limits>

// The language-independent form:
//     "<rendered text>";[<id>],%1="<parameter 1>",%2="<parameter 2>"
// Inside the quotes a double quote is written \" and a backslash \\, so that
// any text can travel; a text without either is written as it is. A backslash
// before any other character stands for itself, so texts written before the
// escapes existed read the same unless they hold \\ or \".

namespace {

const wchar_t kWrongFormat[] = L"Parsing failure: Language independent text has wrong format. ";

std::wstring Escape(const std::wstring& text) {
    if (text.find_first_of(L"\"\\") == std::wstring::npos) return text;
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') out.push_back(L'\\');
        out.push_back(c);
    }
    return out;
}

std::wstring Unescape(const std::wstring& text) {
    if (text.find(L'\\') == std::wstring::npos) return text;
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'"' || text[i + 1] == L'\\')) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// The first double quote from pos that no backslash escapes.
size_t FindClosingQuote(const std::wstring& text, size_t pos) {
    for (size_t i = pos; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'"' || text[i + 1] == L'\\'))
            ++i;
        else if (text[i] == L'"')
            return i;
    }
    return std::wstring::npos;
}

bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool Fail(std::wstring& out, const std::wstring& message) {
    out = message;
    return false;
}

}  // namespace

CKvLocalizer::CKvLocalizer() : CKvMessage(this) {}

CKvLocalizer::~CKvLocalizer() = default;

bool CKvLocalizer::Clear() {
    m_table.clear();
    return true;
}

bool CKvLocalizer::Load(const std::wstring& path) {
    m_table.clear();
    CKvLocalizerParser parser;
    return parser.ParseFile(path, m_table);
}

bool CKvLocalizer::CheckFile(const std::wstring& path, const std::vector<std::wstring>& accepted) {
    CKvLocalizerParser parser;
    std::wstring identity;
    if (!parser.ComputeFileIdentity(path, identity)) return false;
    for (const std::wstring& digest : accepted)
        if (!digest.empty() && digest == identity) return true;
    return false;
}

bool CKvLocalizer::AddMessage(uint32_t id, const std::wstring& text) { return m_table.emplace(id, text).second; }

bool CKvLocalizer::FormatLocalized(const CKvMessageRecord& record, std::wstring& out) const {
    out.clear();
    const auto found = m_table.find(record.id);
    if (found == m_table.end()) return Fail(out, FormatW(L"The message ID %lu couldn't be found.", record.id));
    const std::wstring& text = found->second;

    std::wstring result;
    size_t chunk = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'%') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == L'%') {
            i += 2;  // a doubled percent sign stays as it is
            continue;
        }
        size_t end = i + 1;
        uint64_t number = 0;
        while (end < text.size() && std::iswdigit(text[end])) {
            if (number <= std::numeric_limits<uint32_t>::max()) number = number * 10 + (text[end] - L'0');
            ++end;
        }
        if (end == i + 1)
            return Fail(out, FormatW(L"Parsing failure: string number expected, message id = %lu", record.id));
        result.append(text, chunk, i - chunk);
        if (record.params.size() < number) {
            const int shown = number > static_cast<uint64_t>(std::numeric_limits<int>::max())
                                  ? std::numeric_limits<int>::max()
                                  : static_cast<int>(number);
            return Fail(out, FormatW(L"Parsing failure: string %d not available, message %lu", shown, record.id));
        }
        if (number == 0)
            result += L"Parsing failure";
        else
            result += record.params[number - 1];
        chunk = i = end;
    }
    result.append(text, chunk, std::wstring::npos);
    out = std::move(result);
    return true;
}

bool CKvLocalizer::FormatPortable(const CKvMessageRecord& record, std::wstring& out) const {
    std::wstring rendered;
    if (!FormatLocalized(record, rendered)) {
        out = rendered;
        return false;
    }
    std::wstring result = FormatW(L"\"%s\";[%lu]", Escape(rendered).c_str(), record.id);
    for (size_t k = 0; k < record.params.size(); ++k)
        result += FormatW(L",%%%d=\"%s\"", static_cast<int>(k + 1), Escape(record.params[k]).c_str());
    out = std::move(result);
    return true;
}

bool CKvLocalizer::ParsePortable(const std::wstring& text, std::wstring& out) const {
    out.clear();
    const size_t npos = std::wstring::npos;
    const size_t size = text.size();

    const size_t q1 = text.find(L'"');
    const size_t q2 = q1 == npos ? npos : FindClosingQuote(text, q1 + 1);
    if (q2 == npos) return Fail(out, std::wstring(kWrongFormat) + L"Character = \"");

    const size_t b = text.find(L'[', q2 + 1);
    if (b == npos || size - b < 2) return Fail(out, std::wstring(kWrongFormat) + L"Character = [.");
    const size_t e = text.find(L']', b + 1);
    if (e == npos) return Fail(out, std::wstring(kWrongFormat) + L"Character = [.");
    if (e == b + 1) return Fail(out, std::wstring(kWrongFormat) + L"Number expected");
    uint64_t id = 0;
    for (size_t i = b + 1; i < e; ++i) {
        if (!IsDecimalDigit(text[i])) return Fail(out, std::wstring(kWrongFormat) + L"Characters in number");
        id = id * 10 + (text[i] - L'0');
        if (id > std::numeric_limits<uint32_t>::max())
            return Fail(out, std::wstring(kWrongFormat) + L"Characters in number");
    }

    CKvMessageRecord record;
    record.id = static_cast<uint32_t>(id);
    uint64_t expected = 1;
    size_t s = e + 1;
    for (;;) {
        if (size < 2 || s >= size - 2) break;
        const size_t p = text.find(L'%', s);
        if (p == npos) break;
        if (p + 1 >= size || !IsDecimalDigit(text[p + 1]))
            return Fail(out, L"Parsing failure: Percent must be followed by bumber. Characters in number");
        size_t d = p + 1;
        uint64_t number = 0;
        while (d < size && IsDecimalDigit(text[d])) {
            if (number <= std::numeric_limits<uint32_t>::max()) number = number * 10 + (text[d] - L'0');
            ++d;
        }
        if (d >= size) return Fail(out, L"Parsing failure: Abnormal string end");
        if (number != expected) return Fail(out, L"Parsing failure: String parameters not in order");
        while (d < size && (std::iswspace(text[d]) || text[d] == L'=')) ++d;
        if (size - d < 2) return Fail(out, L"Parsing failure: Abrupt string end.");
        if (text[d] != L'"') return Fail(out, L"Parsing failure: \" not found.");
        const size_t c = FindClosingQuote(text, d + 1);
        if (c == npos) return Fail(out, L"Parsing failure: Second \" not found.");
        record.params.push_back(Unescape(text.substr(d + 1, c - d - 1)));
        ++expected;
        s = c + 2;
    }
    return FormatLocalized(record, out);
}
