#include "scheduler/CReportTemplate.h"

#include "scheduler/CHtmlReportRenderer.h"
#include "scheduler/ReportMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "service/FileTools.h"
#include "service/ServerGlobals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <filesystem>

namespace {

constexpr uint32_t kDataFileUnwritable = 7241;
constexpr uint32_t kDataFileUnreadable = 7242;
constexpr uint32_t kDataFileLineMalformed = 7243;
constexpr uint32_t kReportUnknown = 7249;
constexpr wchar_t kByteOrderMark = 0xFEFF;

// A signed 32-bit field widened with its sign (-1 stays -1).
int64_t SignedTime(const std::wstring& field) {
    return static_cast<int64_t>(static_cast<int32_t>(std::wcstoll(field.c_str(), nullptr, 10)));
}

// Appends the bytes; a new or empty file gets the byte-order mark first.
bool AppendLine(const std::wstring& path, const std::wstring& line) {
    const std::string narrow = WideToUtf8(path);
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    std::wstring text;
    if (::fstat(fd, &st) == 0 && st.st_size == 0) text += kByteOrderMark;
    text += line;
    const std::string bytes = WideToUtf16LE(text);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

CReportTemplate::CReportTemplate(const ReportTemplateData& record, const ReportEnvironment& environment)
    : m_data(record), m_environment(environment) {
    RefreshGroupName(m_data);
}

void CReportTemplate::RefreshGroupName(ReportTemplateData& record) {
    CNodeContainer* nodes = GetNodeContainer();
    if (!nodes || record.ServerGroupID < 0) return;
    const uint32_t node = static_cast<uint32_t>(record.ServerGroupID);
    CVirtualGroupsHandler* groups = GetVirtualGroupsHandler();
    if (groups && groups->IsVirtualGroup(node)) {
        groups->GetVirtualGroupName(node, record.ServerGroupName);
        return;
    }
    std::wstring name;
    if (nodes->GetNodeName(node, name)) record.ServerGroupName = name;
}

ReportTemplateData CReportTemplate::GetData() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(GetDataFilePath()), ec);
    m_data.HasReports = !ec && size > 0;
    return m_data;
}

void CReportTemplate::SetData(const ReportTemplateData& record) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_data = record;
}

void CReportTemplate::SetName(const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_data.TemplateName = name;
}

int32_t CReportTemplate::GetId() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_data.TemplateID;
}

uint32_t CReportTemplate::GetNextReportId() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nextReportId;
}

std::wstring CReportTemplate::GetDataFilePath() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return JoinPath(m_environment.reportsDirectory, L"Reports_" + std::to_wstring(m_data.TemplateID) + L".dat");
}

std::wstring CReportTemplate::ReportLine(const CReport& report) {
    const ReportRecord& r = report.Record();
    const std::wstring name = std::filesystem::path(report.CsvPath()).filename().wstring();
    return std::to_wstring(r.ReportDataID) + L"|" + std::to_wstring(static_cast<int32_t>(r.ReportStart)) + L"|" +
           std::to_wstring(static_cast<int32_t>(r.ReportEnd)) + L"|" + name + L"\n";
}

void CReportTemplate::AddReport(const ReportRecord& record, const ReportData& data) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CReport report(record, data);
    report.Record().ReportDataID = m_nextReportId++;
    // Two reports of one period (two in one second, two failed runs) keep
    // two files.
    std::wstring name = report.GetCsvFileName(m_data.TemplateID);
    if (FileExists(JoinPath(m_environment.reportsDirectory, name)))
        name = name.substr(0, name.size() - 4) + L"_" + std::to_wstring(report.Record().ReportDataID) + L".csv";
    const std::wstring csvPath = JoinPath(m_environment.reportsDirectory, name);
    report.SetCsvPath(csvPath);
    report.WriteCsv(csvPath);
    const std::wstring dataFile = GetDataFilePath();
    if (!AppendLine(dataFile, ReportLine(report))) {
        KVLOG(KvLogError,
              L"The report data file " << dataFile << L" cannot be written: " << Utf8ToWide(std::strerror(errno)));
        RemoveFile(csvPath, true);
        throw ReportException(kDataFileUnwritable, dataFile);
    }
    PostReportChangeNotification(static_cast<uint32_t>(m_data.TemplateID), report.Record().ReportDataID, false);
}

void CReportTemplate::ReadReports(std::vector<CReport>& reports, bool withData, int64_t reportId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::wstring dataFile = GetDataFilePath();
    std::vector<CReport> found;
    if (FileExists(dataFile)) {
        std::wstring text;
        try {
            const std::string bytes = ReadFileBytes(dataFile);
            if (bytes.size() > 2) text = Utf16LEToWide(bytes.data() + 2, bytes.size() - 2);
        } catch (const Exception& e) {
            KVLOG(KvLogError, e.text());
            throw ReportException(kDataFileUnreadable, dataFile);
        }
        size_t position = 0;
        while (position < text.size()) {
            size_t end = text.find(L'\n', position);
            if (end == std::wstring::npos) end = text.size();
            std::wstring line = text.substr(position, end - position);
            position = end + 1;
            trim(line, TRIM_BOTH);
            std::vector<std::wstring> fields;
            Tokenize(line, fields, L"|", false);
            if (fields.size() != 4) throw ReportException(kDataFileLineMalformed, dataFile, line);
            ReportRecord record;
            record.ReportDataID = static_cast<uint32_t>(std::wcstoul(fields[0].c_str(), nullptr, 10));
            if (reportId >= 0 && record.ReportDataID != reportId) continue;
            record.ReportStart = SignedTime(fields[1]);
            record.ReportEnd = SignedTime(fields[2]);
            CReport report(record, JoinPath(m_environment.reportsDirectory, fields[3]));
            if (withData) report.LoadData();
            if (m_nextReportId <= record.ReportDataID) m_nextReportId = record.ReportDataID + 1;
            found.push_back(std::move(report));
            if (reportId >= 0) break;
        }
    }
    if (reportId >= 0 && found.size() != 1) throw ReportException(kReportUnknown, IdParam(reportId));
    for (CReport& report : found) reports.push_back(std::move(report));
}

void CReportTemplate::ListReports(std::vector<ReportRecord>& records) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CReport> reports;
    ReadReports(reports, false);
    for (const CReport& report : reports) records.push_back(report.Record());
}

void CReportTemplate::LoadReportData(uint32_t reportId, ReportData& data) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CReport> reports;
    ReadReports(reports, true, reportId);
    data = reports.front().Data();
}

void CReportTemplate::RewriteReportIndex(const std::vector<CReport>& reports) {
    std::wstring text(1, kByteOrderMark);
    for (const CReport& report : reports) text += ReportLine(report);
    const std::wstring dataFile = GetDataFilePath();
    try {
        WriteFileAtomic(dataFile, WideToUtf16LE(text));
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        throw ReportException(kDataFileUnwritable, dataFile);
    }
}

void CReportTemplate::RemoveReports(const std::vector<uint32_t>& reportIds) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CReport> reports;
    ReadReports(reports, false);
    std::vector<CReport> kept;
    std::vector<uint32_t> removed;
    for (CReport& report : reports) {
        const uint32_t id = report.Record().ReportDataID;
        if (std::find(reportIds.begin(), reportIds.end(), id) == reportIds.end()) {
            kept.push_back(std::move(report));
            continue;
        }
        RemoveFile(report.CsvPath(), true);
        removed.push_back(id);
    }
    if (removed.empty()) return;
    RewriteReportIndex(kept);
    for (uint32_t id : removed) PostReportChangeNotification(static_cast<uint32_t>(m_data.TemplateID), id, true);
}

void CReportTemplate::RemoveAllReports() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CReport> reports;
    ReadReports(reports, false);
    RemoveFile(GetDataFilePath(), true);
    for (const CReport& report : reports) RemoveFile(report.CsvPath(), true);
}

void CReportTemplate::RenderReport(uint32_t reportId, const std::wstring& layoutPath,
                                   const std::vector<uint32_t>& rowOrder, const std::wstring& outputPath) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<CReport> reports;
    ReadReports(reports, true, reportId);
    CReport& report = reports.front();
    ReportData& data = report.Data();
    const size_t rows = data.DataRows.size();
    bool ordered = rowOrder.size() == rows && rows > 0;
    for (uint32_t position : rowOrder)
        if (position >= rows) ordered = false;
    if (ordered) {
        std::vector<std::vector<std::wstring>> sorted;
        sorted.reserve(rows);
        for (uint32_t position : rowOrder) sorted.push_back(data.DataRows[position]);
        data.DataRows = std::move(sorted);
    }
    CHtmlReportRenderer(layoutPath, outputPath).Render(data, report.Record(), GetData());
}
