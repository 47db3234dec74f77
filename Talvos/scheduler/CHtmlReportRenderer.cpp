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
#include <unistd.h>

namespace {

constexpr uint32_t kLayoutUnreadable = 7222;
constexpr uint32_t kPageUnwritable = 7223;
constexpr uint32_t kDays = 7229;
constexpr uint32_t kScheduleTexts[] = {7233, 7234, 7235, 7236};
constexpr uint32_t kHeaderOfGroup = 7661;
constexpr uint32_t kHeaderOfComputer = 7662;
constexpr uint32_t kNoTimeLimit = 7663;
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

std::wstring Cell(const wchar_t* element, const std::wstring& text) {
    const std::wstring open = std::wstring(L"<") + element + L">";
    const std::wstring close = std::wstring(L"</") + element + L">";
    return open + (text.empty() ? std::wstring(L"&nbsp;") : CHtmlReportRenderer::Encode(text)) + close + L"\n";
}

}  // namespace

std::wstring CHtmlReportRenderer::Encode(const std::wstring& text) {
    std::wstring encoded;
    encoded.reserve(text.size() * 6);
    // One reference per character: wide characters hold whole code points.
    for (wchar_t c : text) {
        encoded += L"&#";
        encoded += std::to_wstring(static_cast<uint32_t>(c));
        encoded += L';';
    }
    return encoded;
}

std::wstring CHtmlReportRenderer::HeaderCells(const ReportData& data) {
    std::wstring cells;
    for (const std::wstring& title : data.ColumnHeaders) cells += Cell(L"TH", title);
    return cells;
}

std::wstring CHtmlReportRenderer::Rows(const ReportData& data) {
    std::wstring rows;
    for (const auto& row : data.DataRows) {
        rows += L"<TR>\n";
        for (const std::wstring& cell : row) rows += Cell(L"TD", cell);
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
        KVLOG(KvLogError, e.text());
        throw ReportException(kLayoutUnreadable, m_layoutPath);
    }
    CNodeContainer* nodes = GetNodeContainer();
    const bool computer =
        nodes && templateData.ServerGroupID >= 0 && nodes->IsComputer(static_cast<uint32_t>(templateData.ServerGroupID));
    const bool timeframe = templateData.Timeframe != kNoTimeframe;
    const std::wstring scheduleText =
        templateData.ScheduleType < 4 ? Text(kScheduleTexts[templateData.ScheduleType]) : std::wstring();
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"@TEMPLATE_NAME@", Encode(templateData.TemplateName)},
        {L"@REPORTGROUP@", Encode(templateData.ServerGroupName)},
        {L"@REPORTHEADER@", Encode(Text(computer ? kHeaderOfComputer : kHeaderOfGroup, templateData.TemplateName,
                                        templateData.ServerGroupName))},
        {L"@TIMEFRAME@", Encode(timeframe ? Text(kDays, std::to_wstring(templateData.Timeframe / 86400))
                                          : Text(kNoTimeLimit))},
        {L"@STARTTIME@",
         timeframe ? Encode(FormatLocalDateTime(static_cast<int32_t>(report.ReportStart))) : std::wstring()},
        {L"@UNTIL@", timeframe ? Encode(L" - ") : std::wstring()},
        {L"@ENDTIME@", Encode(FormatLocalDateTime(static_cast<int32_t>(report.ReportEnd)))},
        {L"@SCHEDULETYPE@", Encode(scheduleText)},
        {L"@TEMPLATEDATAHEADER@", HeaderCells(data)},
        {L"@TEMPLATEDATA@", Rows(data)},
    };
    std::wstring page(1, wchar_t(0xFEFF));
    size_t position = 0;
    while (position < layout.size()) {
        size_t end = layout.find(L'\n', position);
        if (end == std::wstring::npos) end = layout.size();
        std::wstring line = layout.substr(position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        for (const auto& [placeholder, value] : values) string_replace(line, placeholder, value);
        page += line;
        page += L'\n';
    }
    WriteAll(m_outputPath, WideToUtf16LE(page));
}
