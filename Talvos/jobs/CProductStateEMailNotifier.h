#pragma once
// Mails the users who asked for it (right PRODUCTCHANGENOTIFY on the
// computer and a mail address) when a product of a computer enters or leaves
// its error state: the node tree tells it of each change, it finds the
// recipients and queues a CProductStatusMailSenderJob on the global job
// executor. Subject and body come from the sectioned template file
// "mail_template_productstatus.txt" (SUBJECT_OK, SUBJECT_NOTOK, BODY), read
// once at construction.
//
// With no smtp_server configured nothing is mailed (the start logs so once).

#include "nodes/IProductStateNotifier.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CAccountRepository;
class CNodeContainer;
class CServerServiceConfig;
struct NodeModuleStatus;

class CProductStateEMailNotifier : public IProductStateNotifier {
public:
    static constexpr const wchar_t* kTemplateFileName = L"mail_template_productstatus.txt";

    // Asks a computer's agent for the module states of a product (host,
    // agent GUID, product id, out modules); false or an exception when it
    // cannot. The default asks through CClientServiceConnection.
    using ModuleQuery = std::function<bool(const std::wstring& host, const std::wstring& guid, uint32_t productId,
                                           std::vector<NodeModuleStatus>& modules)>;

    // Reads the template; a missing section throws CKvLocalizedException
    // 7640 (template path, section), a file that cannot be read corlibw's
    // Exception.
    CProductStateEMailNotifier(const std::wstring& templatePath, CNodeContainer& nodes, CAccountRepository& accounts,
                               CServerServiceConfig& config);
    ~CProductStateEMailNotifier() override;

    // Reads the template's three sections (at construction).
    void LoadTemplate(const std::wstring& templatePath);

    void OnProductStateChanged(uint32_t nodeId, uint32_t productId, bool entered) override;
    // Hands a mail job to the global executor; its answer (false without one).
    bool QueueMailJob(const std::vector<std::wstring>& recipients, uint32_t nodeId, uint32_t productId, bool inError);

    // The template in the data directory; when there is none, the default
    // from the program directory is copied there first (or, without one,
    // the built-in default written). Gives the path.
    static std::wstring PrepareTemplateFile();
    // The wording of the default template.
    static const char* DefaultTemplateText();

    const std::wstring& GetSubjectOk() const { return m_subjectOk; }
    const std::wstring& GetSubjectNotOk() const { return m_subjectNotOk; }
    const std::wstring& GetBody() const { return m_body; }
    CNodeContainer& GetNodes() const { return m_nodes; }
    CServerServiceConfig& GetConfig() const { return m_config; }
    const ModuleQuery& GetModuleQuery() const { return m_moduleQuery; }
    void SetModuleQuery(ModuleQuery query) { m_moduleQuery = std::move(query); }

private:
    CNodeContainer& m_nodes;
    CAccountRepository& m_accounts;
    CServerServiceConfig& m_config;
    ModuleQuery m_moduleQuery;
    std::wstring m_subjectOk;
    std::wstring m_subjectNotOk;
    std::wstring m_body;
};
