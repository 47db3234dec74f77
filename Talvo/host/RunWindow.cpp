// The window of talvo. With --screenshots=DIR (and --password-file, as the
// listing) the login dialog is filled in and saved as DIR/login.png, the
// window after the login with the root expanded as DIR/tree.png (and its
// Action menu as DIR/action-menu.png, the root group's information window as
// DIR/group-information.png, the root group expanded and selected as
// DIR/group.png), the events node listing all events as DIR/events.png
// with the list as shown in DIR/events.txt (UTF-8, the column titles, then
// one line per row, cells tab-separated in shown order), and the program
// ends (exit 1 when the login failed or a file was not written). Every
// message box gets its safe answer (No for a question, else OK) and a line
// "caption<TAB>text" in DIR/messages.txt, which exists even when empty.

#include "CConsoleWindow.h"
#include "CSnapInLibrary.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include <QApplication>
#include <QLineEdit>
#include <QAbstractButton>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// The text of a message of the console's catalogue beside the program
// (empty when it has none).
std::wstring CatalogueText(int id) {
    std::ifstream in(CSnapInLibrary::ProgramDirectory() + "/talvo-messages.txt");
    const std::string prefix = std::to_string(id) + "=";
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) return QString::fromStdString(line.substr(prefix.size())).toStdWString();
    }
    return std::wstring();
}

// Tabs and line ends inside a cell would break the file's rows.
QString Cell(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// The result list as shown: titles, then the rows, cells in shown order.
bool SaveResultList(const QTableWidget& list, const std::string& file) {
    const QHeaderView& header = *list.horizontalHeader();
    std::vector<int> order;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (!header.isSectionHidden(logical)) order.push_back(logical);
    }
    QString text;
    auto line = [&](auto cellOf) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0) text += QLatin1Char('\t');
            text += Cell(cellOf(order[i]));
        }
        text += QLatin1Char('\n');
    };
    line([&](int column) {
        const QTableWidgetItem* item = list.horizontalHeaderItem(column);
        return item ? item->text() : QString();
    });
    for (int row = 0; row < list.rowCount(); ++row)
        line([&](int column) {
            const QTableWidgetItem* item = list.item(row, column);
            return item ? item->text() : QString();
        });
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text.toStdString();
    return static_cast<bool>(out);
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
        {
            // Made empty: it exists even when no box comes.
            const std::ofstream messages(*shots + "/messages.txt", std::ios::binary | std::ios::trunc);
        }
        auto* timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, &app, [&, password, login] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                // Nobody answers boxes here: each gets its safe answer, and
                // its text goes to messages.txt and standard error.
                const std::string caption = Cell(box->windowTitle()).toStdString();
                const std::string text = Cell(box->text()).toStdString();
                std::ofstream(*shots + "/messages.txt", std::ios::binary | std::ios::app)
                    << caption << '\t' << text << '\n';
                std::fprintf(stderr, "talvo: %s\t%s\n", caption.c_str(), text.c_str());
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    no->click();
                else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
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
            // The events node with all events.
            bool eventsSaved = false;
            if (window.Host()) {
                CHeadlessHost& host = *window.Host();
                const HSCOPEITEM events = host.FindChild(host.Root(), CatalogueText(7173));
                auto* list = window.findChild<QTableWidget*>();
                if (events && list) {
                    host.View(0).SelectScope(events);
                    host.View(0).RunScopeCommand(events, 32795);
                    window.Refresh();
                    window.ExpandShown();
                    window.activateWindow();
                    QApplication::processEvents();
                    eventsSaved = window.grab().save(QString::fromStdString(*shots + "/events.png")) &&
                                  SaveResultList(*list, *shots + "/events.txt");
                }
            }
            const bool loggedIn = window.Host() && window.Host()->Children(window.Host()->Root()).size() > 0;
            code = loginSaved && treeSaved && groupSaved && eventsSaved && loggedIn ? 0 : 1;
            window.StopSnapIn();
            app.quit();
        });
    });
    const int result = app.exec();
    window.StopSnapIn();
    library.ReleaseSnapIn();
    return shots ? code : result;
}
