// The window of talvo. With --screenshots=DIR (and --password-file, as the
// listing) the login dialog is filled in and saved as DIR/login.png, the
// window after the login with the root expanded as DIR/tree.png (and its
// Action menu as DIR/action-menu.png, the root group's information window as
// DIR/group-information.png, the root group expanded and selected as
// DIR/group.png), and the program ends (exit 1 when the login failed or an image was not written).

#include "CConsoleWindow.h"
#include "CSnapInLibrary.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace {

std::optional<std::string> Option(int argc, char** argv, const std::string& name) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(name + "=", 0) == 0) return argument.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::string FirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    CConsoleWindow window;
    CSnapInLibrary library;
    std::string error;
    if (!library.Load(CSnapInLibrary::ProgramDirectory(), &window, error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return 1;
    }
    const std::optional<std::string> shots = Option(argc, argv, "--screenshots");
    bool loginSaved = false;
    if (shots) {
        const std::string password = FirstLine(Option(argc, argv, "--password-file").value_or(""));
        const std::optional<std::string> login = Option(argc, argv, "--login");
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, &app, [&, password, login] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                // Nobody answers boxes here: their text goes to standard error.
                std::fprintf(stderr, "talvo: %s\n", box->text().toStdString().c_str());
                box->reject();
                return;
            }
            if (!dialog || dialog->objectName() != "113" || loginSaved) return;
            if (login) dialog->findChild<QLineEdit*>("119")->setText(QString::fromStdString(*login));
            dialog->findChild<QLineEdit*>("122")->setText(QString::fromStdString(password));
            loginSaved = dialog->grab().save(QString::fromStdString(*shots + "/login.png"));
            dialog->findChild<QPushButton*>("1")->click();
        });
        timer->start(100);
    }
    window.show();
    int code = 0;
    QTimer::singleShot(0, &window, [&] {
        window.StartSnapIn(library.SnapIn());
        if (!shots) return;
        QTimer::singleShot(500, &window, [&] {
            window.Refresh();
            window.ExpandShown();
            const bool treeSaved = window.grab().save(QString::fromStdString(*shots + "/tree.png"));
            // The Action menu of the selected root, opened as a user would.
            window.ActionMenu()->popup(window.mapToGlobal(QPoint(10, 30)));
            QApplication::processEvents();
            window.ActionMenu()->grab().save(QString::fromStdString(*shots + "/action-menu.png"));
            window.ActionMenu()->close();
            // The root group's properties: its information window.
            if (window.Host() && !window.Host()->Children(window.Host()->Root()).empty()) {
                window.Host()->View(0).SelectScope(window.Host()->Children(window.Host()->Root()).back());
                window.Host()->View(0).RunProperties();
                QApplication::processEvents();
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == "437" && top->isVisible())
                        top->grab().save(QString::fromStdString(*shots + "/group-information.png"));
            }
            // The root group expanded into its groups and computers (and its
            // first group below it), selected with its list.
            bool groupSaved = false;
            if (window.Host() && !window.Host()->Children(window.Host()->Root()).empty()) {
                CHeadlessHost& host = *window.Host();
                const HSCOPEITEM rootGroup = host.Children(host.Root()).back();
                host.Expand(rootGroup);
                for (HSCOPEITEM child : host.Children(rootGroup))
                    if (host.Item(child) && host.Item(child)->cChildren > 0) {
                        host.Expand(child);
                        break;
                    }
                host.View(0).SelectScope(rootGroup);
                window.Refresh();
                window.ExpandShown();
                window.activateWindow();
                QApplication::processEvents();
                groupSaved = window.grab().save(QString::fromStdString(*shots + "/group.png"));
            }
            const bool loggedIn = window.Host() && window.Host()->Children(window.Host()->Root()).size() > 0;
            code = loginSaved && treeSaved && groupSaved && loggedIn ? 0 : 1;
            window.StopSnapIn();
            app.quit();
        });
    });
    const int result = app.exec();
    window.StopSnapIn();
    library.ReleaseSnapIn();
    return shots ? code : result;
}
