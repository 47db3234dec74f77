#include "KvCommon/CKvLocalizerParser.h"

#include "KvCommon/Md5Digest.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CSimpleFile.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cwctype>
#include <limits>

namespace {

const wchar_t kTag[] = L"[TEXT]";
constexpr size_t kTagLength = 6;
constexpr size_t kShortestRecord = 9;

}  // namespace

void CKvLocalizerParser::ReportRecordFailure(const std::wstring& text) { CKvLogger::instance().log(KvLogDebug, text); }

void CKvLocalizerParser::ReportFileFailure(const std::wstring& text) { CKvLogger::instance().log(KvLogDebug, text); }

bool CKvLocalizerParser::ParseFile(const std::wstring& path, CKvLocalizer::Table& table) {
    try {
        CSimpleFile file(path, "rb");
        std::wstring pending;
        std::wstring line;
        while (file.ReadLine(line)) {
            const size_t tag = line.find(kTag);
            if (tag == std::wstring::npos) {
                pending += line;
                continue;
            }
            if (!pending.empty() && !ParseRecord(pending, table)) return false;
            pending = line.substr(tag + kTagLength);
        }
        if (!pending.empty() && !ParseRecord(pending, table)) return false;
        return true;
    } catch (const Exception& e) {
        ReportFileFailure(L"Message file " + path + L" cannot be read: " + e.text());
        return false;
    }
}

bool CKvLocalizerParser::ParseRecord(const std::wstring& input, CKvLocalizer::Table& table) {
    auto fail = [&](const wchar_t* why) {
        ReportRecordFailure(L"Message record rejected (" + std::wstring(why) + L"): " + input);
        return false;
    };
    if (input.size() < kShortestRecord) return fail(L"too short");
    const std::wstring record = get_trim(input, TRIM_LEFT);
    if (record.empty() || record[0] != L'[') return fail(L"no [");
    const size_t close = record.find(L']', 1);
    if (close == std::wstring::npos) return fail(L"no ]");
    const size_t comma1 = record.find(L',', close + 1);
    if (comma1 == std::wstring::npos) return fail(L"no comma after the name");
    const size_t comma2 = record.find(L',', comma1 + 1);
    if (comma2 == std::wstring::npos) return fail(L"no comma after the id");

    const std::wstring idText = get_trim(record.substr(comma1 + 1, comma2 - comma1 - 1), TRIM_BOTH);
    uint64_t id = 0;
    for (wchar_t c : idText) {
        if (c < L'0' || c > L'9') return fail(L"the id is no decimal number");
        id = id * 10 + (c - L'0');
        if (id > std::numeric_limits<uint32_t>::max()) return fail(L"the id is too large");
    }

    const size_t first = record.find(L'"', comma2 + 1);
    if (first == std::wstring::npos) return fail(L"no quoted text");
    const size_t last = record.rfind(L'"');
    std::wstring text = first == last ? record.substr(first + 1) : record.substr(first + 1, last - first - 1);

    for (size_t i = 2; i < text.size(); ++i)
        if (text[i] == L'"' && text[i - 1] != L'\\') return fail(L"a quote in the text is not written as \\\"");
    string_replace(text, L"\\\"", L"\"");

    table.emplace(static_cast<uint32_t>(id), std::move(text));
    return true;
}

bool CKvLocalizerParser::ComputeFileIdentity(const std::wstring& path, std::wstring& identity) {
    try {
        CSimpleFile file(path, "rb");
        Md5Context context;
        Md5Init(context);
        std::wstring line;
        while (file.ReadLine(line)) {
            const std::string units = WideToUtf16LE(line);
            Md5Update(context, units.data(), units.size());
        }
        uint8_t digest[MD5_DIGEST_SIZE];
        Md5Final(digest, context);
        identity = Md5DigestToText(digest);
        return true;
    } catch (const Exception& e) {
        ReportFileFailure(L"Message file " + path + L" cannot be read: " + e.text());
        return false;
    }
}
