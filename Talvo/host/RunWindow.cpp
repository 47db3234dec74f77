// The window of talvo. With --screenshots=DIR (and --password-file, as the
// listing) the login dialog is filled in and the window is saved as images:
// without --view the login dialog as DIR/login.png, the window after the
// login with the root expanded as DIR/tree.png (and its Action menu as
// DIR/action-menu.png, the root group's information window as
// DIR/group-information.png, the root group expanded and selected as
// DIR/group.png); with --view=NAME one view of the window as DIR/NAME.png
// with its result list as shown in DIR/NAME.txt (UTF-8, the column titles,
// then one line per row, cells tab-separated in shown order):
//   events    the events node listing all events;
//   groups    the group holding the computer named by --computer, listing
//             its members;
//   products  that computer in its product-information view;
//   reports   the reports root.
// Then the program ends (exit 1 when the login failed or a file was not
// written). Every message box gets its safe answer (No for a question, else
// OK) and a line "caption<TAB>text" appended to DIR/messages.txt, which
// exists even when empty.

#include "CConsoleWindow.h"
#include "CSnapInLibrary.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QLineEdit>
#include <QAbstractButton>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <deque>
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

// Shows the events and results that arrive within a moment, and waits up to
// a few seconds for the first row of a list that fills later.
void Settle(CConsoleWindow& window, const QTableWidget& list) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 300 || (list.rowCount() == 0 && elapsed.elapsed() < 5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
        window.Refresh();
        window.ExpandShown();
    }
}

// The scope item of the computer of that name below the root group, the
// groups expanded on the way down; 0 when none.
HSCOPEITEM FindComputer(CConsoleWindow& window, const std::wstring& name) {
    CHeadlessHost& host = *window.Host();
    const std::vector<HSCOPEITEM> top = host.Children(host.Root());
    if (top.empty() || name.empty()) return 0;
    std::deque<HSCOPEITEM> groups = {top.back()};
    // A tree deeper or wider than this is not one a screenshot is made of.
    for (int visited = 0; !groups.empty() && visited < 500; ++visited) {
        const HSCOPEITEM group = groups.front();
        groups.pop_front();
        host.Expand(group);
        for (HSCOPEITEM child : host.Children(group)) {
            if (host.DisplayName(child) == name) return child;
            if (host.Item(child) && host.Item(child)->cChildren > 0) groups.push_back(child);
        }
    }
    return 0;
}

// One view of the window: the node selected (expanded first when it never
// was) in the view its command chooses, saved as DIR/NAME.png and
// DIR/NAME.txt.
bool TakeView(CConsoleWindow& window, const std::string& name, const std::wstring& computer, const std::string& dir,
              std::string& error) {
    CHeadlessHost& host = *window.Host();
    auto* list = window.findChild<QTableWidget*>();
    if (!list) {
        error = "the window has no result list";
        return false;
    }
    HSCOPEITEM item = 0;
    long command = 0;
    if (name == "events") {
        item = host.FindChild(host.Root(), CatalogueText(7173));
        command = 32795;  // all events
    } else if (name == "reports") {
        item = host.FindChild(host.Root(), CatalogueText(7224));
    } else if (name == "groups" || name == "products") {
        const HSCOPEITEM found = FindComputer(window, computer);
        if (found == 0) {
            error = "no computer named \"" + QString::fromStdWString(computer).toStdString() + "\" in the tree";
            return false;
        }
        item = name == "groups" ? host.Item(found)->parent : found;
        command = name == "groups" ? 32874 : 32852;  // members; product information
    } else {
        error = "no such view (events, groups, products, reports)";
        return false;
    }
    if (item == 0) {
        error = "its node is not in the tree";
        return false;
    }
    window.SelectScope(item);
    if (command != 0 && FAILED(host.View(0).RunScopeCommand(item, command))) {
        error = "its view command " + std::to_string(command) + " failed";
        return false;
    }
    window.Refresh();
    window.ExpandShown();
    window.activateWindow();
    Settle(window, *list);
    // The layouts the last refresh asked for (the toolbar's buttons among
    // them) are done before the image is taken.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!window.grab().save(QString::fromStdString(dir + "/" + name + ".png"))) {
        error = "the image could not be saved";
        return false;
    }
    if (!SaveResultList(*list, dir + "/" + name + ".txt")) {
        error = "the list could not be saved";
        return false;
    }
    return true;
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
    const std::optional<std::string> view = Option(argc, argv, "--view");
    const std::wstring computer = QString::fromUtf8(Option(argc, argv, "--computer").value_or("")).toStdWString();
    bool loginSaved = false;
    if (shots) {
        const std::string password = FirstLine(Option(argc, argv, "--password-file").value_or(""));
        const std::optional<std::string> login = Option(argc, argv, "--login");
        {
            // It exists even when no box comes; each run of a view adds its
            // boxes to those of the runs before.
            const std::ofstream messages(*shots + "/messages.txt", std::ios::binary | std::ios::app);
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
            loginSaved = view || dialog->grab().save(QString::fromStdString(*shots + "/login.png"));
            dialog->findChild<QPushButton*>("1")->click();
        });
        timer->start(100);
    }
    // The screenshots show the window as large as the screen they are made on.
    if (shots) window.resize(1280, 800);
    window.show();
    int code = 0;
    QTimer::singleShot(0, &window, [&] {
        window.StartSnapIn(library.SnapIn());
        if (!shots) return;
        QTimer::singleShot(500, &window, [&] {
            if (view) {
                std::string error;
                const bool loggedIn = window.Host() && window.Host()->Children(window.Host()->Root()).size() > 0;
                if (!loggedIn) error = "the login failed";
                const bool saved = loggedIn && TakeView(window, *view, computer, *shots, error);
                if (!saved)
                    std::fprintf(stderr, "talvo: the view %s was not written: %s\n", view->c_str(), error.c_str());
                code = loginSaved && saved ? 0 : 1;
                window.StopSnapIn();
                app.quit();
                return;
            }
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
