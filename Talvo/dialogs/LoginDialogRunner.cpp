#include "LoginDialogRunner.h"

#include "CLoginDialog.h"
#include "CStaticNode.h"

#include <QApplication>

int RunLoginDialog(CStaticNode& root, bool& settingsChanged) {
    CLoginDialog dialog(root, QApplication::activeWindow());
    const int answer = dialog.exec();
    settingsChanged = dialog.SettingsChanged();
    if (answer != QDialog::Accepted || !dialog.LoginRan()) return 0;
    return dialog.LoginFailed() ? -1 : 1;
}
