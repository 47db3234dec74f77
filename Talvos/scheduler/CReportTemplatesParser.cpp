#include "scheduler/CReportTemplatesParser.h"

#include "scheduler/ReportMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/StringUtils.h"

#include <cwchar>

namespace {

constexpr uint32_t kTemplateFileMalformed = 7221;

int32_t SignedNumber(const std::wstring& text) { return static_cast<int32_t>(std::wcstol(text.c_str(), nullptr, 10)); }
uint32_t UnsignedNumber(const std::wstring& text) {
    return static_cast<uint32_t>(std::wcstoul(text.c_str(), nullptr, 10));
}

}  // namespace

CReportTemplatesParser::CReportTemplatesParser(std::wstring path) : m_path(std::move(path)) {
    // Fields of a record that the first "Template" leaves out.
    m_current.record.SoftwarePackageID = 3;
    m_current.record.Timeframe = 0xFFFFFFFF;
    m_current.record.StartTime = 0;
    m_current.record.ScheduleType = 0;
}

std::vector<CReportTemplatesParser::Entry> CReportTemplatesParser::Read() {
    try {
        parse(m_path);
    } catch (const CKvLocalizedException&) {
        throw;
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        throw ReportException(kTemplateFileMalformed, m_path);
    }
    return std::move(m_entries);
}

void CReportTemplatesParser::onElementContents(int depth, const std::wstring& name, const std::wstring& contents) {
    if (depth != 2) throw ReportException(kTemplateFileMalformed, m_path);
    const std::wstring key = getUpper(name);
    ReportTemplateData& r = m_current.record;
    if (key == L"ID") {
        r.TemplateID = SignedNumber(contents);
        m_current.hasId = true;
    } else if (key == L"NAME") {
        r.TemplateName = contents;
    } else if (key == L"GROUPID") {
        r.ServerGroupID = SignedNumber(contents);
    } else if (key == L"INFOID") {
        r.InfoID = SignedNumber(contents);
    } else if (key == L"TIMEFRAME") {
        r.Timeframe = UnsignedNumber(contents);
    } else if (key == L"STARTTIME") {
        // Written as signed 32-bit seconds: widened with the sign.
        r.StartTime = SignedNumber(contents);
    } else if (key == L"SCHEDULETYPE") {
        r.ScheduleType = UnsignedNumber(contents);
    } else if (key == L"SOFTWAREPACKAGEID") {
        r.SoftwarePackageID = UnsignedNumber(contents);
    } else {
        throw ReportException(kTemplateFileMalformed, m_path);
    }
}

void CReportTemplatesParser::onEndBranch(int depth, const std::wstring&) {
    if (depth != 1) return;
    m_entries.push_back(m_current);
    m_current.hasId = false;
}

void CReportTemplatesParser::onEndElement(int depth, const std::wstring& name) { onEndBranch(depth, name); }
