/*
 * Connects the group and computer commands to their dialogs by filling tables of functions and
 * handing them to the node classes. Each runner builds its dialog on the stack, runs it modally
 * and, for those that answer bool, reports whether the user confirmed. Apart from the product
 * installation runner, which hands its settings straight to the dialog, results are written to the
 * caller's references only after confirmation, so a cancelled dialog leaves them as they were.
 */
#include "GroupDialogRunners.h"

#include "CAutoProductInstallConfigDlg.h"
#include "CComputerGroupBase.h"
#include "CComputerNode.h"
#include "CComputerSearchDlg.h"
#include "CGroupFilterDlg.h"
#include "CImportWizard.h"
#include "CGroupNode.h"
#include "CInsertNewComputerDialog.h"
#include "CInsertNewGroupDialog.h"
#include "CVirtualGroupsSheet.h"
#include "ModalWindow.h"

namespace {

// Called inside each runner, so the parent is looked up when a dialog opens and not when the
// runners are installed.
QWidget* Parent() { return reinterpret_cast<QWidget*>(GetDialogParentWnd()); }

}  // namespace

void InstallGroupDialogs() {
    console::GroupNodeDialogs dialogs;
    dialogs.newGroup = [](std::wstring& name) {
        CInsertNewGroupDialog dialog(Parent());
        // 1 is the accepted result of a dialog; with any other answer the name stays untouched.
        if (dialog.DoModal() != 1) return false;
        name = dialog.GetName();
        return true;
    };
    dialogs.newComputer = [](std::wstring& name, std::wstring& hostName) {
        // Built with true for a new computer, where both names are read back; the host name runner
        // below passes false and reads back the host name alone.
        CInsertNewComputerDialog dialog(true, Parent());
        if (dialog.DoModal() != 1) return false;
        name = dialog.GetDisplayName();
        hostName = dialog.GetHostName();
        return true;
    };
    dialogs.ipFilter = [](CServerConnection& connection, uint32_t groupId) {
        CGroupFilterDlg dialog(connection, groupId, Parent());
        dialog.DoModal();
    };
    dialogs.search = [](CServerConnection& connection, console::CGroupNode& group) {
        CComputerSearchDlg dialog(connection, group, Parent());
        dialog.DoModal();
    };
    dialogs.virtualGroups = [](VirtualGroupFilterInfo& settings, const std::wstring& title, bool edit,
                               const std::vector<console::CSoftwarePackageInfo>& packages) {
        CVirtualGroupsSheet sheet(packages, title, Parent());
        // The pages must be loaded before the sheet runs. With edit set, the page of the record's
        // kind is shown alone, without the welcome page.
        sheet.SetFilter(settings, edit);
        // A completed wizard answers its Finish button's id and not 1, so a test against 1 would
        // discard every finished run.
        if (sheet.DoModal() != CVirtualGroupsSheet::kFinishButton) return false;
        sheet.GetFilter(settings);
        return true;
    };
    dialogs.importWizard = [](CServerConnection& connection) {
        CImportWizard wizard(false, connection, Parent());
        wizard.DoModal();
    };
    dialogs.importTaskWizard = [](CServerConnection& connection, CImportSettingsRecord& settings) {
        // The same wizard serves both import commands; this one passes true and takes the settings
        // out for its caller, while the one above returns nothing.
        CImportWizard wizard(true, connection, Parent());
        if (wizard.DoModal() != CImportWizard::kFinishButton) return false;
        settings = wizard.GetImportSettings();
        return true;
    };
    console::CGroupNode::SetDialogs(std::move(dialogs));
    // A computer's properties: its host name, edited in the computer dialog.
    console::ComputerDialogs computerDialogs;
    computerDialogs.hostName = [](const std::wstring& title, const std::wstring& name, std::wstring& hostName) {
        CInsertNewComputerDialog dialog(false, Parent());
        dialog.SetNames(name, hostName);
        dialog.setWindowTitle(QString::fromStdWString(title));
        if (dialog.DoModal() != 1) return false;
        hostName = dialog.GetHostName();
        return true;
    };
    console::CComputerNode::SetDialogs(std::move(computerDialogs));
    // This runner is assigned to a member of the dialogs that GetDialogs returns, so the other
    // members there keep their values.
    CComputerGroupBase::GetDialogs().automaticProductInstallation =
        [](CServerConnection&, AutoProductInstallSettings& settings, bool isRoot,
           const std::vector<console::CSoftwarePackageInfo>& packages) {
            CAutoProductInstallConfigDlg dialog(settings, isRoot, packages, Parent());
            return dialog.DoModal() == 1;
        };
}
