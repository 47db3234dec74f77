#include "jobs/CProductStatusMailSenderJob.h"

#include "jobs/CProductStateEMailNotifier.h"
#include "jobs/CStringPlaceHoldersManager.h"
#include "jobs/CTableGenerator.h"
#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"

#include "corlibw/CFastSmtp.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <exception>

namespace {

constexpr uint32_t kUnknownProductName = 2503;
constexpr uint32_t kErrorStatusTexts[] = {7511, 7512, 7513, 7514};
constexpr uint32_t kExecutionStatusTexts[] = {7519, 7520, 7521, 7522, 7523};
constexpr uint32_t kColumnTitles[] = {7515, 7516, 7517, 7518};
constexpr uint32_t kModuleListFailed = 7541;
constexpr uint32_t kMailFailed = 7542;
constexpr uint32_t kAgentStatusFailed = 7546;
constexpr int32_t kServerComponent = 0;
constexpr int32_t kAgentComponent = 3;

std::wstring Text(uint32_t id) { return CKvMessage(GetMessageLocalizer()).FormatText(id); }

template <size_t N>
std::wstring StateText(const uint32_t (&ids)[N], uint32_t state) {
    return state < N ? Text(ids[state]) : std::wstring();
}

}  // namespace

CProductStatusMailSenderJob::CProductStatusMailSenderJob(const CProductStateEMailNotifier& notifier,
                                                         std::vector<std::wstring> recipients, uint32_t nodeId,
                                                         uint32_t productId, bool inError)
    : m_notifier(notifier),
      m_recipients(std::move(recipients)),
      m_nodeId(nodeId),
      m_productId(productId),
      m_inError(inError) {}

CProductStatusMailSenderJob::~CProductStatusMailSenderJob() = default;

std::wstring CProductStatusMailSenderJob::CleanSubject(const std::wstring& subject) {
    std::wstring clean = subject;
    for (wchar_t& c : clean) {
        const uint32_t code = static_cast<uint32_t>(c);
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) c = L' ';
    }
    return clean;
}

std::wstring CProductStatusMailSenderJob::BuildModuleList() {
    CNodeContainer& nodes = m_notifier.GetNodes();
    std::vector<NodeModuleStatus> modules;
    {
        CriticalSectionLock tree(nodes.GetTreeLock());
        CNodeBase* node = nodes.FindNode(m_nodeId);
        if (node && node->IsComputer()) {
            std::vector<NodeProductStatus> products;
            std::vector<NodeModuleStatus> all;
            static_cast<CComputerNode*>(node)->GetStatusInfo(products, all);
            for (const NodeModuleStatus& module : all) {
                if (module.productId == m_productId) modules.push_back(module);
            }
        }
    }

    if (modules.empty()) {
        std::wstring netName;
        nodes.GetNodeNetName(m_nodeId, netName);
        try {
            try {
                const std::wstring guid = nodes.GetComputerUUIDString(m_nodeId);
                if (!m_notifier.GetModuleQuery()(netName, guid, m_productId, modules)) {
                    CKvLocalizedException e(GetComponentDisplayName(kAgentComponent), -1, nullptr, -1);
                    e.ReportPortable(kAgentStatusFailed);
                    throw e;
                }
            } catch (const CKvLocalizedException&) {
                throw;
            } catch (const Exception& e) {
                // Any other failure of the agent's client reads the same way.
                CKvLocalizedException failure(GetComponentDisplayName(kAgentComponent), e.code(), nullptr, -1);
                failure.OnMessage(e.text());
                throw failure;
            }
        } catch (const CKvLocalizedException& e) {
            CKvMessage message(GetMessageLocalizer());
            const std::wstring text = message.FormatText(kModuleListFailed, message.LocalizeText(e.GetDisplayText()));
            CriticalSectionLock tree(nodes.GetTreeLock());
            if (CNodeBase* node = nodes.FindNode(m_nodeId)) node->GetNodeLog().log(KvLogWarning, text);
            return text;
        }
    }

    CTableGenerator table;
    for (size_t column = 0; column < 4; ++column) table.SetCell(0, column, Text(kColumnTitles[column]));
    size_t row = 2;
    for (const NodeModuleStatus& module : modules) {
        table.SetCell(row, 0, module.name);
        table.SetCell(row, 1, StateText(kErrorStatusTexts, module.errorState));
        table.SetCell(row, 2, StateText(kExecutionStatusTexts, module.execState));
        table.SetCell(row, 3, module.details);
        ++row;
    }
    std::wstring text;
    table.Render(text);
    return text;
}

void CProductStatusMailSenderJob::Run() {
    CNodeContainer& nodes = m_notifier.GetNodes();
    CStringPlaceHoldersManager placeholders;

    std::wstring product;
    if (CSoftwareRepository* repository = GetSoftwareRepository())
        product = repository->GetSoftwareName(m_productId);
    else
        product = std::to_wstring(m_productId);
    if (product.empty())
        product = CKvMessage(GetMessageLocalizer()).FormatText(kUnknownProductName, CKvMessageParam(m_productId, 10));
    std::wstring displayName, netName;
    nodes.GetNodeName(m_nodeId, displayName);
    nodes.GetNodeNetName(m_nodeId, netName);
    m_displayName = displayName;
    placeholders.SetPlaceHolder(L"%PRODUCT%", product);
    placeholders.SetPlaceHolder(L"%DISPLAYNAME%", displayName);
    placeholders.SetPlaceHolder(L"%HOSTNAME%", netName);
    placeholders.SetPlaceHolder(L"%MODULELIST%", BuildModuleList());

    const std::wstring body = placeholders.Apply(m_notifier.GetBody());
    const std::wstring subject =
        CleanSubject(placeholders.Apply(m_inError ? m_notifier.GetSubjectNotOk() : m_notifier.GetSubjectOk()));
    SendMail(m_recipients, subject, body);
}

void CProductStatusMailSenderJob::SendMail(const std::vector<std::wstring>& recipients, const std::wstring& subject,
                                           const std::wstring& body) {
    CServerServiceConfig& config = m_notifier.GetConfig();
    const std::wstring server = config.GetSmtpServer();
    const std::wstring from = config.GetSmtpFrom();
    const std::wstring login = config.GetSmtpLogin();
    const bool authenticate = config.GetSmtpLoginRequired() && !login.empty();
    const std::wstring caFile = config.find_value(L"communication", L"smtp_ca_file");

    for (const std::wstring& recipient : recipients) {
        std::wstring failure;
        try {
            CFastSmtp smtp;
            smtp.SetSenderName(GetComponentDisplayName(kServerComponent));
            smtp.SetSenderEmail(from);
            smtp.SetMailFrom(from);
            smtp.SetReplyTo(from);
            smtp.AddRecipient(recipient, L"");
            smtp.SetSubject(subject);
            smtp.SetMessageBody(body);
            if (!caFile.empty()) smtp.SetCaFile(caFile);
            if (authenticate) {
                smtp.SetLogin(login);
                smtp.SetPassword(config.GetSmtpPassword());
            }
            smtp.ConnectServer(server, 25, authenticate);
            smtp.Send();
            smtp.Disconnect();
        } catch (const Exception& e) {
            failure = e.text();
        } catch (const std::exception& e) {
            failure = Utf8ToWide(e.what());
        }
        if (!failure.empty()) {
            const std::wstring text = CKvMessage(GetMessageLocalizer())
                                          .FormatPortableText(kMailFailed, failure, server, recipient, m_displayName);
            CKvLogger::instance().log(KvLogError, text, ".\\ProductStateEMailNotifier", 137);
        }
    }
}
