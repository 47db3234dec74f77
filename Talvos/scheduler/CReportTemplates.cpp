#include "scheduler/CReportTemplates.h"

#include "scheduler/CReportGenerator.h"
#include "scheduler/CReportScheduledObject.h"
#include "scheduler/CReportTemplate.h"
#include "scheduler/CReportTemplatesParser.h"
#include "scheduler/ReportMessages.h"
#include "scheduler/ReportSchedule.h"
#include "scheduler/CScheduler.h"

#include "corlibw/BasicXmlTree.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "nodes/AsyncReplies.h"
#include "service/FileTools.h"

#include <algorithm>
#include <set>

namespace {

constexpr uint32_t kTemplateUnknown = 7244;
constexpr uint32_t kTemplateNameUsed = 7245;

enum TemplateChange : int32_t { kAdded = 0, kRemoved = 1, kModified = 2 };

void AddField(BasicXmlElement& parent, const wchar_t* name, const std::wstring& value) {
    parent.addChild(name).setContents(value);
}

}  // namespace

CReportTemplates::CReportTemplates(CReportLibs& libraries, ReportEnvironment environment, CScheduler& scheduler)
    : m_libraries(libraries), m_environment(std::move(environment)), m_scheduler(scheduler) {}

CReportTemplates::~CReportTemplates() {
    if (!m_loadFailed) {
        try {
            Save();
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The report templates could not be saved: " << e.text());
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& reportTemplate : m_templates) RemoveSchedule(reportTemplate);
    m_templates.clear();
}

std::wstring CReportTemplates::FilePath() const { return JoinPath(m_environment.reportsDirectory, L"Templates.conf"); }

void CReportTemplates::Load() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::wstring path = FilePath();
    if (!FileExists(path)) return;
    std::vector<std::shared_ptr<CReportTemplate>> loaded;
    try {
        std::set<int32_t> ids;
        for (const auto& entry : CReportTemplatesParser(path).Read()) {
            const int32_t id = entry.record.TemplateID;
            if (!entry.hasId || id < 1 || !ids.insert(id).second) {
                KVLOG(KvLogWarning, L"A report template of " << path << L" is skipped: its id "
                                                             << (entry.hasId ? std::to_wstring(id) : L"is missing")
                                                             << (entry.hasId ? L" is not usable" : L""));
                continue;
            }
            auto reportTemplate = std::make_shared<CReportTemplate>(entry.record, m_environment);
            std::vector<CReport> reports;
            reportTemplate->ReadReports(reports, false);
            loaded.push_back(std::move(reportTemplate));
        }
    } catch (const CKvLocalizedException& e) {
        m_loadFailed = true;
        KVLOG(KvLogCritical, e.GetDisplayText());
        throw;
    }
    for (const auto& reportTemplate : loaded) {
        m_templates.push_back(reportTemplate);
        // A single run is not repeated at start.
        if (reportTemplate->GetData().ScheduleType != 0) CreateSchedule(reportTemplate);
    }
}

bool CReportTemplates::Save() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    BasicXmlTree tree(L"ReportTemplates");
    for (const auto& reportTemplate : m_templates) {
        const ReportTemplateData r = reportTemplate->GetData();
        BasicXmlElement& element = tree.getRoot().addChild(L"Template");
        AddField(element, L"ID", std::to_wstring(r.TemplateID));
        AddField(element, L"Name", r.TemplateName);
        AddField(element, L"GroupID", std::to_wstring(r.ServerGroupID));
        AddField(element, L"InfoID", std::to_wstring(r.InfoID));
        AddField(element, L"TimeFrame", std::to_wstring(static_cast<int32_t>(r.Timeframe)));
        AddField(element, L"StartTime", std::to_wstring(static_cast<int32_t>(r.StartTime)));
        AddField(element, L"ScheduleType", std::to_wstring(r.ScheduleType));
        AddField(element, L"SoftwarePackageID", std::to_wstring(r.SoftwarePackageID));
    }
    BasicXMLParser::save(tree, FilePath());
    return true;
}

int32_t CReportTemplates::GetNextTemplateId() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int32_t highest = 0;
    for (const auto& reportTemplate : m_templates) highest = std::max(highest, reportTemplate->GetId());
    return highest + 1;
}

std::shared_ptr<CReportTemplate> CReportTemplates::Find(int32_t templateId) {
    for (const auto& reportTemplate : m_templates)
        if (reportTemplate->GetId() == templateId) return reportTemplate;
    return nullptr;
}

std::shared_ptr<CReportTemplate> CReportTemplates::GetTemplate(int32_t templateId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto reportTemplate = Find(templateId);
    if (!reportTemplate) throw ReportException(kTemplateUnknown, IdParam(templateId));
    return reportTemplate;
}

void CReportTemplates::ListTemplates(std::vector<ReportTemplateData>& records) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& reportTemplate : m_templates) records.push_back(reportTemplate->GetData());
}

int32_t CReportTemplates::AddTemplate(ReportTemplateData record) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    record.TemplateID = GetNextTemplateId();
    auto reportTemplate = std::make_shared<CReportTemplate>(record, m_environment);
    m_templates.push_back(reportTemplate);
    CreateSchedule(reportTemplate);
    PostReportTemplateChangeNotification(static_cast<uint32_t>(record.TemplateID), kAdded);
    return record.TemplateID;
}

bool CReportTemplates::RenameTemplate(int32_t templateId, const std::wstring& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& reportTemplate : m_templates)
        if (reportTemplate->GetData().TemplateName == name) throw ReportException(kTemplateNameUsed, name);
    GetTemplate(templateId)->SetName(name);
    return Save();
}

void CReportTemplates::ChangeTemplate(int32_t templateId, const ReportTemplateData& record) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto reportTemplate = GetTemplate(templateId);
    RemoveSchedule(reportTemplate);
    ReportTemplateData changed = record;
    changed.TemplateID = templateId;
    // The node's name comes from the tree, as for a new template.
    CReportTemplate::RefreshGroupName(changed);
    reportTemplate->SetData(changed);
    CreateSchedule(reportTemplate);
    PostReportTemplateChangeNotification(static_cast<uint32_t>(templateId), kModified);
}

void CReportTemplates::DeleteTemplate(int32_t templateId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto reportTemplate = GetTemplate(templateId);
    RemoveSchedule(reportTemplate);
    reportTemplate->RemoveAllReports();
    m_templates.erase(std::find(m_templates.begin(), m_templates.end(), reportTemplate));
    Save();
    PostReportTemplateChangeNotification(static_cast<uint32_t>(templateId), kRemoved);
}

void CReportTemplates::RemoveTemplateReports(int32_t templateId, const std::vector<uint32_t>& reportIds) {
    GetTemplate(templateId)->RemoveReports(reportIds);
}

void CReportTemplates::CreateSchedule(const std::shared_ptr<CReportTemplate>& reportTemplate) {
    RemoveSchedule(reportTemplate);
    const ReportTemplateData data = reportTemplate->GetData();
    auto object = std::make_unique<CReportScheduledObject>(
        reportTemplate, std::make_unique<CReportGenerator>(*reportTemplate, m_libraries, m_environment), data,
        &m_scheduler.GetClock());
    if (!object->IsImmediate())
        KVLOG(KvLogDebug, L"Report template " << data.TemplateID << L" is generated every "
                                              << ReportScheduleInterval(data.ScheduleType) << L" s, next at "
                                              << object->GetNextRun());
    reportTemplate->scheduleObject = object.get();
    m_scheduler.AddObject(object.release());
}

bool CReportTemplates::RemoveSchedule(const std::shared_ptr<CReportTemplate>& reportTemplate) {
    CScheduledObjectBase* object = reportTemplate->scheduleObject;
    if (!object) return false;
    reportTemplate->scheduleObject = nullptr;
    return m_scheduler.RemoveObject(object);
}
