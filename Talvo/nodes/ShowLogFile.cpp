/*
 * Passes a request for log files to the one installed viewer, after checking the connection, and
 * shows a warning box when no viewer is installed.
 */
#include "ShowLogFile.h"

#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "StateListMessageIds.h"

#include "corlibw/CKvLogger.h"

namespace {

ShowLogFileRunner& Runner() {
    static ShowLogFileRunner runner;
    return runner;
}

}  // namespace

void SetShowLogFileRunner(ShowLogFileRunner runner) { Runner() = std::move(runner); }

void ShowLogFile(CStaticNode* root, uint32_t nodeId, const std::wstring& name, uint32_t productId) {
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    // This test comes before the one for the viewer, so a console without a connection shows no
    // box.
    if (!connection || !connection->IsConnected()) return;
    if (!Runner()) {
        KVLOG(KvLogWarning, L"The log files of node " << nodeId << L" cannot be shown: this console has no viewer");
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_LOG_VIEWER_MISSING), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Declared after the warning branch and alive until the viewer returns.
    CWaitCursor wait;
    Runner()(*root, nodeId, name, productId);
}
