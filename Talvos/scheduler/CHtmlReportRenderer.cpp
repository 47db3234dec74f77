/*
 * Fills an HTML layout with the data of one report and writes the page in a single pass. Render
 * reads the layout, prepares the value of each placeholder, then walks the layout line by line and
 * collects the page as UTF-16LE bytes in memory. The output file is opened after that, so an
 * unreadable layout leaves an existing page untouched. Encode, HeaderCells and Rows build the
 * values and need no object; they share AppendEncoded, which keeps report text from being read as
 * markup.
 */
#include "scheduler/CHtmlReportRenderer.h"

#include "scheduler/ReportMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "nodes/CNodeContainer.h"
#include "service/ServerGlobals.h"
#include "service/TextTools.h"

#include <fcntl.h>

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <unistd.h>

namespace {

constexpr uint32_t kLayoutUnreadable = 7222;
constexpr uint32_t kPageUnwritable = 7223;
constexpr uint32_t kDays = 7229;
constexpr uint32_t kScheduleTexts[] = {7233, 7234, 7235, 7236};
constexpr uint32_t kHeaderOfGroup = 7661;
constexpr uint32_t kHeaderOfComputer = 7662;
constexpr uint32_t kNoTimeLimit = 7663;
// The Timeframe value for "no limit": Render then leaves the start time and the dash empty and
// uses the text of kNoTimeLimit.
constexpr uint32_t kNoTimeframe = 0xFFFFFFFF;

template <class... Params>
std::wstring Text(uint32_t id, const Params&... params) {
    const CKvMessage message(GetMessageLocalizer());
    return message.FormatText(id, CKvMessageParam(params)...);
}

std::wstring ReadLayout(const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return Utf16LEToWide(bytes.data() + 2, bytes.size() - 2);
    return Utf8ToWide(bytes);
}

// A write may take fewer bytes than asked, so the loop goes on from where the last one ended. A
// page cut short is reported with the same code as a file that cannot be opened. A newly created
// file is readable and writable by its owner alone.
void WriteAll(const std::wstring& path, const std::string& bytes) {
    const int fd = ::open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ReportException(kPageUnwritable, path);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    if (written != bytes.size()) throw ReportException(kPageUnwritable, path);
}

// Appends "&#<decimal>;" for every character.
void AppendEncoded(std::wstring& out, const std::wstring& text) {
    // Digits come out lowest first and are copied back in reverse: 65 gives '5', '6' and then
    // "65". A 32-bit value has at most ten digits, so 12 places are enough. The do loop makes 0
    // come out as one digit.
    wchar_t digits[12];
    for (wchar_t c : text) {
        uint32_t value = static_cast<uint32_t>(c);
        size_t n = 0;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value);
        out += L"&#";
        while (n) out += digits[--n];
        out += L';';
    }
}

// The tags go out as they are and must be plain ASCII, because Render later widens the finished
// cells byte by byte; text alone is encoded.
void AppendCell(std::wstring& out, const wchar_t* open, const wchar_t* close, const std::wstring& text) {
    out += open;
    if (text.empty())
        out += L"&nbsp;";
    else
        AppendEncoded(out, text);
    out += close;
}

}  // namespace

std::wstring CHtmlReportRenderer::Encode(const std::wstring& text) {
    // One reference per character: wide characters hold whole code points.
    std::wstring encoded;
    encoded.reserve(text.size() * 6);
    AppendEncoded(encoded, text);
    return encoded;
}

std::wstring CHtmlReportRenderer::HeaderCells(const ReportData& data) {
    std::wstring cells;
    for (const std::wstring& title : data.ColumnHeaders) AppendCell(cells, L"<TH>", L"</TH>\n", title);
    return cells;
}

std::wstring CHtmlReportRenderer::Rows(const ReportData& data) {
    size_t characters = 0;
    for (const auto& row : data.DataRows)
        for (const std::wstring& cell : row) characters += cell.size();
    std::wstring rows;
    // An estimate that saves regrowing the string for large reports; longer content still fits, as
    // the string grows when needed.
    rows.reserve(characters * 7 + data.DataRows.size() * 16);
    for (const auto& row : data.DataRows) {
        rows += L"<TR>\n";
        for (const std::wstring& cell : row) AppendCell(rows, L"<TD>", L"</TD>\n", cell);
        rows += L"</TR>\n";
    }
    return rows;
}

void CHtmlReportRenderer::Render(const ReportData& data, const ReportRecord& report,
                                 const ReportTemplateData& templateData) {
    std::wstring layout;
    try {
        layout = ReadLayout(m_layoutPath);
    } catch (const Exception& e) {
        // The cause is kept in the log, since the exception thrown next carries just the layout
        // path.
        KVLOG(KvLogError, e.text());
        throw ReportException(kLayoutUnreadable, m_layoutPath);
    }
    CNodeContainer* nodes = GetNodeContainer();
    // A negative ID would become a large unsigned number in the cast, so it is sorted out first.
    // In that case, as without a node container, the group header is used.
    const bool computer = nodes && templateData.ServerGroupID >= 0 &&
                          nodes->IsComputer(static_cast<uint32_t>(templateData.ServerGroupID));
    const bool timeframe = templateData.Timeframe != kNoTimeframe;
    // Types 0 to 3 are indexes into kScheduleTexts, so type 2 picks 7235; a higher type leaves the
    // text empty.
    const std::wstring scheduleText =
        templateData.ScheduleType < 4 ? Text(kScheduleTexts[templateData.ScheduleType]) : std::wstring();
    // The order counts: the loop below replaces entries 0 to 7 in the line's text and reaches the
    // two tables by their indexes 8 and 9. The timeframe is cut to whole days: 604800 seconds give
    // "7", 90000 give "1".
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"@TEMPLATE_NAME@", Encode(templateData.TemplateName)},
        {L"@REPORTGROUP@", Encode(templateData.ServerGroupName)},
        {L"@REPORTHEADER@", Encode(Text(computer ? kHeaderOfComputer : kHeaderOfGroup, templateData.TemplateName,
                                        templateData.ServerGroupName))},
        {L"@TIMEFRAME@",
         Encode(timeframe ? Text(kDays, std::to_wstring(templateData.Timeframe / 86400)) : Text(kNoTimeLimit))},
        {L"@STARTTIME@",
         timeframe ? Encode(FormatLocalDateTime(static_cast<int32_t>(report.ReportStart))) : std::wstring()},
        {L"@UNTIL@", timeframe ? Encode(L" - ") : std::wstring()},
        {L"@ENDTIME@", Encode(FormatLocalDateTime(static_cast<int32_t>(report.ReportEnd)))},
        {L"@SCHEDULETYPE@", Encode(scheduleText)},
        {L"@TEMPLATEDATAHEADER@", HeaderCells(data)},
        {L"@TEMPLATEDATA@", Rows(data)},
    };
    // Every value is character references and tags: ASCII, two bytes each.
    std::string page = "\xFF\xFE";
    page.reserve(2 + 2 * (layout.size() + values[8].second.size() + values[9].second.size()));
    auto appendAscii = [&page](const std::wstring& ascii) {
        for (wchar_t c : ascii) {
            page += static_cast<char>(c);
            page += '\0';
        }
    };
    size_t position = 0;
    while (position < layout.size()) {
        size_t end = layout.find(L'\n', position);
        if (end == std::wstring::npos) end = layout.size();
        std::wstring_view line(layout.data() + position, end - position);
        // Steps over the line feed. After a last line without one, this lies past the end and
        // stops the loop; a layout that ends with a line feed gets no extra empty line.
        position = end + 1;
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        // The placeholders in their order, each over what the earlier ones left.
        std::wstring text(line);
        // Encoded values hold no "@", which becomes "&#64;", so a template named "@TIMEFRAME@"
        // shows up under that name and is not replaced in turn.
        for (size_t i = 0; i < 8; ++i) string_replace(text, values[i].first, values[i].second);
        // The two tables go straight into the page.
        size_t from = 0;
        for (;;) {
            const size_t header = text.find(values[8].first, from);
            const size_t rows = text.find(values[9].first, from);
            // npos is the largest size_t, so min picks the nearer placeholder, and npos when
            // neither is left. "@TEMPLATEDATA@" does not match inside "@TEMPLATEDATAHEADER@",
            // where its closing "@" is missing.
            const size_t next = std::min(header, rows);
            const std::wstring_view rest(text);
            page += WideToUtf16LE(next == std::wstring::npos ? rest.substr(from) : rest.substr(from, next - from));
            if (next == std::wstring::npos) break;
            const auto& [placeholder, value] = values[next == header ? 8 : 9];
            appendAscii(value);
            // The search goes on behind the placeholder, so a line may hold both tables, or one of
            // them twice.
            from = next + std::wcslen(placeholder);
        }
        page += '\n';
        page += '\0';
    }
    WriteAll(m_outputPath, page);
}
