#include "LoginDialogRunner.h"

#include "CLoginDialog.h"
#include "CStaticNode.h"
#include "ModalWindow.h"

#include <QApplication>

int RunLoginDialog(CStaticNode& root, bool& settingsChanged) {
    CLoginDialog dialog(root, static_cast<QWidget*>(GetDialogParentWnd()));
    // While it runs, the dialog owns the console's boxes.
    SetCurrentModalWnd(&dialog);
    const int answer = dialog.exec();
    SetCurrentModalWnd(nullptr);
    settingsChanged = dialog.SettingsChanged();
    if (answer != QDialog::Accepted || !dialog.LoginRan()) return 0;
    return dialog.LoginFailed() ? -1 : 1;
}
