/*
 * Turns a report's contents into the text of its CSV file and back, and names that file. Writing
 * goes from FormatCsv through QuoteCsvField to WriteFileAtomic; reading goes from ReadFileBytes
 * through ParseCsv into m_data. Both directions must agree on quoting and on empty lines, or a
 * stored report comes back with other rows than it had. Failures on disk are logged with their
 * cause and leave as a ReportException with a number and the path.
 */
#include "scheduler/CReport.h"

#include "scheduler/ReportMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <time.h>

#include <cwctype>

namespace {

constexpr uint32_t kCsvUnreadable = 7238;
constexpr uint32_t kCsvUnwritable = 7239;
constexpr wchar_t kByteOrderMark = 0xFEFF;

// "%X_%x" of the C locale, from the UTC fields; "Error" for a failed time.
std::wstring TimeText(int64_t time) {
    // A time of -1 marks a failed report's start. It is caught here because gmtime_r would take it
    // for 23:59:59 on 12/31/69.
    if (time == -1) return L"Error";
    const time_t t = static_cast<time_t>(time);
    struct tm fields {};
    if (!::gmtime_r(&t, &fields)) return L"Error";
    char buffer[64];
    const size_t length = ::strftime(buffer, sizeof buffer, "%H:%M:%S_%m/%d/%y", &fields);
    return Utf8ToWide(std::string(buffer, length));
}

bool IsEdgeBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::wstring CReport::GetCsvFileName(int32_t templateId) const {
    std::wstring id = std::to_wstring(templateId);
    // Template 7 gives "07", template 123 stays "123".
    if (templateId >= 0 && id.size() < 2) id.insert(0, 2 - id.size(), L'0');
    std::wstring name = id + L"__" + TimeText(m_record.ReportStart) + L"_to_" + TimeText(m_record.ReportEnd);
    // Time 0 arrives as 00:00:00_01/01/70 and leaves as 00_00_00_01_01_70. A slash left in would
    // be taken for a directory separator.
    for (wchar_t& c : name)
        if (std::iswspace(c) || c == L':' || c == L'/') c = L'_';
    return name + L".csv";
}

std::wstring CReport::QuoteCsvField(const std::wstring& text) {
    // The text a"b comes out as "a""b", while two words with a blank between them stay bare: a
    // blank counts only at the edges.
    const bool quote = text.find_first_of(L",\"\r\n") != std::wstring::npos ||
                       (!text.empty() && (IsEdgeBlank(text.front()) || IsEdgeBlank(text.back())));
    if (!quote) return text;
    std::wstring quoted = L"\"";
    for (wchar_t c : text) {
        if (c == L'"') quoted += L'"';
        quoted += c;
    }
    return quoted + L"\"";
}

std::string CReport::FormatCsv(const ReportData& data) {
    // LoadData skips two bytes before it parses, so the mark has to stay in front.
    std::wstring text(1, kByteOrderMark);
    auto addLine = [&text](const std::vector<std::wstring>& fields) {
        // A line of one empty field would read back as an empty row.
        if (fields.size() == 1 && fields[0].empty()) text += L"\"\"";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) text += L',';
            text += QuoteCsvField(fields[i]);
        }
        text += L'\n';
    };
    addLine(data.ColumnHeaders);
    // A row without fields becomes a bare line feed, which ParseCsv turns back into an empty row.
    for (const auto& row : data.DataRows) addLine(row);
    return WideToUtf16LE(text);
}

// One index walks the text, and each pass of the outer loop yields one row. A line feed between
// quotes belongs to the field, so a row may span several lines of the file. Without a closing
// quote the field takes the rest of the text.
std::vector<std::vector<std::wstring>> CReport::ParseCsv(const std::wstring& text) {
    std::vector<std::vector<std::wstring>> lines;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        std::vector<std::wstring> fields;
        bool lineEnded = false;
        if (text[i] == L'\n' || (text[i] == L'\r' && i + 1 < n && text[i + 1] == L'\n')) {
            i += text[i] == L'\r' ? 2 : 1;  // an empty line: an empty row
            lines.push_back(std::move(fields));
            continue;
        }
        while (!lineEnded) {
            std::wstring field;
            if (i < n && text[i] == L'"') {
                ++i;
                while (i < n) {
                    if (text[i] == L'"') {
                        if (i + 1 < n && text[i + 1] == L'"') {
                            field += L'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            }
            // Unquoted text, or what follows a closing quote, up to the next
            // separator: taken as it stands.
            while (i < n && text[i] != L',' && text[i] != L'\n') field += text[i++];
            if (!field.empty() && field.back() == L'\r' && (i >= n || text[i] == L'\n')) field.pop_back();
            fields.push_back(std::move(field));
            // The end of the text ends a row too, but only after a field was stored: "a," without
            // a line feed gives two fields, the second one empty.
            if (i >= n || text[i] == L'\n') lineEnded = true;
            ++i;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Leaves m_csvPath alone; LoadData reads from that path, not from the one given here.
void CReport::WriteCsv(const std::wstring& path) const {
    try {
        WriteFileAtomic(path, FormatCsv(m_data));
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The report file " << path << L" cannot be written: " << e.text());
        throw ReportException(kCsvUnwritable, path);
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The report file " << path << L" cannot be written: " << Utf8ToWide(e.what()));
        throw ReportException(kCsvUnwritable, path);
    }
}

void CReport::LoadData() {
    std::string bytes;
    try {
        bytes = ReadFileBytes(m_csvPath);
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        throw ReportException(kCsvUnreadable, m_csvPath);
    } catch (const std::exception& e) {
        KVLOG(KvLogError, Utf8ToWide(e.what()));
        throw ReportException(kCsvUnreadable, m_csvPath);
    }
    // Exactly two bytes pass this test, give no lines and leave m_data as it was.
    if (bytes.size() < 2) throw ReportException(kCsvUnreadable, m_csvPath);
    auto lines = ParseCsv(Utf16LEToWide(bytes.data() + 2, bytes.size() - 2));
    if (lines.empty()) return;
    m_data.ColumnHeaders = std::move(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) m_data.DataRows.push_back(std::move(lines[i]));
}
