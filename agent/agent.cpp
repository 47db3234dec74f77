// The agent program: its start-up with the agent's service object.

#include "core/AgentMessages.h"
#include "core/CAgent.h"
#include "core/ntservapp.h"

#include "plugins/VerifyFileSignature.h"

#include "corlibw/CKvLogger.h"

namespace {

// Logs the outcome of the signature check of the agent's own program file.
void CheckOwnSignature(const std::wstring& programPath) {
    int32_t status = 0;
    const int32_t result = VerifyFileSignature(programPath, status);
    if (result == 0)
        KVLOG(KvLogInfo, L"The signature of " << programPath << L" is valid (status " << status << L").");
    else
        KVLOG(KvLogWarning, AgentMessage(MSG_SIGNATURE_CHECK_FAILED, {programPath})
                                << L" (result " << result << L", status " << status << L")");
}

}  // namespace

int main(int argc, char** argv) {
    AgentStartup startup;
    startup.createService = []() -> CNTService& { return CAgent::Instance(); };
    startup.configuration = []() -> AgentConfig& { return CAgent::Instance().GetConfiguration(); };
    startup.checkOwnSignature = CheckOwnSignature;
    const int code = AgentMain(argc, argv, startup);
    // The agent's parts go before the process-wide objects they use.
    CAgent::ReleaseInstance();
    return code;
}
