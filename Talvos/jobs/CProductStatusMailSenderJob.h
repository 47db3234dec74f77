#pragma once
// One product-status mail: fills the template's placeholders (%PRODUCT%,
// %DISPLAYNAME%, %HOSTNAME%, %MODULELIST%) for the computer and product and
// sends the mail to each recipient over a connection of its own. A refused
// recipient is logged (message 7542) and the others are still mailed.

#include "jobs/CJobBase.h"

#include <cstdint>
#include <string>
#include <vector>

class CProductStateEMailNotifier;

class CProductStatusMailSenderJob : public CJobBase {
public:
    CProductStatusMailSenderJob(const CProductStateEMailNotifier& notifier, std::vector<std::wstring> recipients,
                                uint32_t nodeId, uint32_t productId, bool inError);
    ~CProductStatusMailSenderJob() override;

    void Run() override;
    void SendMail(const std::vector<std::wstring>& recipients, const std::wstring& subject, const std::wstring& body);

    // The module-list text: the table of the product's modules, or message
    // 7541 with the reason when the agent could not be asked.
    std::wstring BuildModuleList();
    // Control characters become blanks (a value from an import or an agent
    // must not start a header of its own).
    static std::wstring CleanSubject(const std::wstring& subject);

private:
    const CProductStateEMailNotifier& m_notifier;
    std::vector<std::wstring> m_recipients;
    uint32_t m_nodeId;
    uint32_t m_productId;
    bool m_inError;
    std::wstring m_displayName;
};
