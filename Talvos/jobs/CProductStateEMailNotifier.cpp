#include "jobs/CProductStateEMailNotifier.h"

#include "jobs/CJobExecutor.h"
#include "jobs/CProductStatusMailSenderJob.h"
#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "peers/CClientServiceConnection.h"
#include "scheduler/CSectionTextFile.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"
#include "sessions/CAccountRepository.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"

namespace {

constexpr uint32_t kTemplateSectionMissing = 7640;
const wchar_t kNotifyRight[] = L"PRODUCTCHANGENOTIFY";

bool AskAgent(const CServerServiceConfig& config, const std::wstring& host, const std::wstring& guid,
              uint32_t productId, std::vector<NodeModuleStatus>& modules) {
    CClientServiceConnection connection(config, host, static_cast<uint32_t>(config.GetAgentPort()), guid);
    return connection.QueryProductStatus(productId, modules);
}

}  // namespace

CProductStateEMailNotifier::CProductStateEMailNotifier(const std::wstring& templatePath, CNodeContainer& nodes,
                                                       CAccountRepository& accounts, CServerServiceConfig& config)
    : m_nodes(nodes), m_accounts(accounts), m_config(config) {
    m_moduleQuery = [this](const std::wstring& host, const std::wstring& guid, uint32_t productId,
                           std::vector<NodeModuleStatus>& modules) {
        return AskAgent(m_config, host, guid, productId, modules);
    };
    LoadTemplate(templatePath);
    // Written into the configuration now when absent, so that the mail jobs
    // only read it.
    m_config.GetSmtpLoginRequired();
    if (m_config.GetSmtpServer().empty())
        KVLOG(KvLogInfo, L"Product-status mail is off: the server configuration names no smtp_server.");
}

CProductStateEMailNotifier::~CProductStateEMailNotifier() = default;

void CProductStateEMailNotifier::LoadTemplate(const std::wstring& templatePath) {
    CSectionTextFile file(templatePath);
    const std::pair<const wchar_t*, std::wstring*> sections[] = {
        {L"SUBJECT_OK", &m_subjectOk}, {L"SUBJECT_NOTOK", &m_subjectNotOk}, {L"BODY", &m_body}};
    for (const auto& [name, text] : sections) {
        if (!file.Find(name, *text)) {
            CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
            e.ReportPortable(kTemplateSectionMissing, templatePath, name);
            throw e;
        }
    }
}

void CProductStateEMailNotifier::OnProductStateChanged(uint32_t nodeId, uint32_t productId, bool entered) {
    if (m_config.GetSmtpServer().empty()) return;
    // A copy: the repository is not held while the rights are computed.
    const std::vector<CUserAccount> accounts = m_accounts.GetAccounts();
    std::vector<std::wstring> recipients;
    for (const CUserAccount& account : accounts) {
        if (account.m_email.empty()) continue;
        if (m_nodes.HasPermission(account.GetUserId(), CNodeContainer::IdList{nodeId}, kNotifyRight))
            recipients.push_back(account.m_email);
    }
    if (!recipients.empty()) QueueMailJob(recipients, nodeId, productId, entered);
}

bool CProductStateEMailNotifier::QueueMailJob(const std::vector<std::wstring>& recipients, uint32_t nodeId,
                                              uint32_t productId, bool inError) {
    CJobExecutor* executor = GetJobExecutor();
    if (!executor) {
        KVLOG(KvLogWarning, L"A product-status mail for node " << nodeId
                                                               << L" was not queued: the server has no "
                                                                  L"job executor.");
        return false;
    }
    return executor->AddJob(new CProductStatusMailSenderJob(*this, recipients, nodeId, productId, inError));
}

const char* CProductStateEMailNotifier::DefaultTemplateText() {
    return
#include "MailTemplateDefault.inc"
        ;
}

std::wstring CProductStateEMailNotifier::PrepareTemplateFile() {
    const std::wstring path = CPathString(GetServerDataPath()).getExtend(kTemplateFileName);
    if (FileExists(path)) return path;
    const std::wstring shipped = CPathString(GetServerPath()).getExtend(kTemplateFileName);
    try {
        if (!GetServerPath().empty() && FileExists(shipped)) {
            CopyFileW(shipped, path);
            KVLOG(KvLogInfo, L"The default mail template " << shipped << L" was copied to " << path << L".");
        } else {
            WriteFileAtomic(path, DefaultTemplateText());
            KVLOG(KvLogInfo, L"The default mail template was written to " << path << L".");
        }
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The default mail template could not be put into " << path << L": " << e.text());
    }
    return path;
}
