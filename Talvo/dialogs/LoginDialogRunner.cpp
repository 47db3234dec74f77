/*
 * Runs the login dialog and answers 1 for a login that succeeded, -1 for one that failed and 0
 * when none ran or the dialog was not confirmed.
 */
#include "LoginDialogRunner.h"

#include "CLoginDialog.h"
#include "CStaticNode.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QApplication>

int RunLoginDialog(CStaticNode& root, bool& settingsChanged) {
    CLoginDialog dialog(root, static_cast<QWidget*>(GetDialogParentWnd()));
    // While it runs, the dialog owns the console's boxes.
    const int answer = dialog.DoModal();
    // Set before the answer is tested, so changed settings are reported after a cancel too.
    settingsChanged = dialog.SettingsChanged();
    if (answer != IDOK || !dialog.LoginRan()) return 0;
    return dialog.LoginFailed() ? -1 : 1;
}
