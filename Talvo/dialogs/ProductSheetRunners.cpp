/*
 * Runs the configuration or set-up sheet of a product and asks for the client administrator's
 * account. A description with sections gets a sheet built from it; otherwise the root's plug-in
 * host is asked for a dialog, which is framed by a sheet. Both paths edit a copy of the node's own
 * tree and write it back only on the answers 1 and 341. kNoSheet tells the caller that neither way
 * was available.
 */
#include "ProductSheetRunners.h"

#include "CClientAdminLoginDlg.h"
#include "CDynamicPropertySheet.h"
#include "CFrontendGuiPluginManager.h"
#include "CGuiPluginPropertySheet.h"
#include "CStaticNode.h"
#include "ConsoleMessages.h"
#include "NodeVerbMessageIds.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "mmc/MmcTypes.h"

#include <memory>

namespace {

using DataKind = CNodeContextMenuManager::DataKind;

// The plug-in's dialog of the data kind over the node's trees.
bool GetPluginDialog(CFrontendGuiPluginManager& host, DataKind kind, uint32_t productId, QWidget** dialog,
                     CGuiPluginCallbacks** callbacks, const CPluginConfigData& base, const CPluginConfigData& own,
                     GuiPluginDialogInfo* info) {
    // The configuration kind leaves the switch and shares the final return, which also gives every
    // path of the function a result.
    switch (kind) {
    case DataKind::Setup: return host.GetSetupDialog(productId, dialog, callbacks, base, own, info);
    case DataKind::Modify: return host.GetModifyDialog(productId, dialog, callbacks, base, own, info);
    case DataKind::Configuration: break;
    }
    return host.GetConfigDialog(productId, dialog, callbacks, base, own, info);
}

}  // namespace

int RunProductSheet(CStaticNode& root, const CNodeContextMenuManager::ProductSheetRequest& request,
                    const ConfigurationRecord& description, const CConfigTree& parentTree,
                    const CConfigTree& completeTree, CConfigTree& ownTree) {
    const QString caption = QString::fromStdWString(
        FormatText(request.kind == DataKind::Configuration ? MSG_VERB_CONFIG_CAPTION : MSG_VERB_SETUP_CAPTION));
    if (!description.sections.empty()) {
        ConsoleNodeConfigRecord record;
        // The parent's tree serves as the default and the complete tree as the inherited values;
        // the sheet works on these copies, not on the caller's trees.
        record.defaultTree = parentTree;
        record.inheritedTree = completeTree;
        record.ownTree = ownTree;
        CDynamicPropertySheet sheet(description, &record, caption, request.mode);
        const int result = sheet.DoModal();
        if (result == 1 || result == 341) {
            // The sheet may give no record of its own; the local one, whose address it was given,
            // is then used.
            const ConsoleNodeConfigRecord* stored = sheet.GetConfigRecord();
            ownTree = stored ? stored->ownTree : record.ownTree;
        }
        return result;
    }
    // Kept alive while the sheet runs, even when the root logs off.
    std::shared_ptr<CFrontendGuiPluginManager> host = root.SharePluginHost();
    if (!host) return CNodeContextMenuManager::kNoSheet;
    CPluginConfigData base, own;
    // The plug-in takes section maps and not trees, so both trees are converted before its dialog
    // is requested.
    completeTree.SaveToSectionMap(base);
    ownTree.SaveToSectionMap(own);
    QWidget* dialog = nullptr;
    CGuiPluginCallbacks* callbacks = nullptr;
    GuiPluginDialogInfo info;
    if (!GetPluginDialog(*host, request.kind, request.productId, &dialog, &callbacks, base, own, &info)) {
        KVLOG(KvLogInfo, L"Product " << request.productId << L" gives no dialog of its own");
        return CNodeContextMenuManager::kNoSheet;
    }
    int result = 2;
    // The sheet stores into this copy, so ownTree stays unchanged when the sheet ends with any
    // other answer.
    CConfigTree stored = ownTree;
    {
        // The inner block destroys the sheet before the host destroys the plug-in's dialog and
        // callbacks, which the sheet was given; without it the sheet would outlive both.
        CGuiPluginPropertySheet sheet(dialog, callbacks, &parentTree, &completeTree, &stored, caption, request.mode,
                                      info, false);
        result = sheet.DoModal();
    }
    // Runs whatever the answer was, since a dialog obtained from the host must go back to it with
    // the same product id.
    host->DestroyPluginDialog(request.productId, dialog, callbacks);
    if (result == 1 || result == 341) ownTree = std::move(stored);
    return result;
}

bool RunClientAdminCredentials(CStaticNode& root, std::wstring& login, std::wstring& password) {
    CClientAdminLoginDlg dialog(root.Settings(), root.GetSessionPassword(), false);
    // On cancel both output strings keep their earlier contents.
    if (dialog.DoModal() != IDOK) return false;
    login = dialog.GetAccount();
    password = dialog.GetPassword();
    return true;
}
