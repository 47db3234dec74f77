// Test tool: writes a screenshot of each console dialog that the window
// cannot open yet into a directory, for scripts/console-screenshots.sh.
// With --password-file (and --login) it logs in to the server that the
// console's Talvo.ini names, so the console settings sheet shows the pages
// of that user; the password is read from the file's first line. With
// --agent-computer it also opens the configuration of the agent (product 3)
// for that computer as the node verb does, the agent's GUI plug-in fetched
// into the console's data directory, and shoots the sheet on its pages
// "Allgemeine Einstellungen" (agent-general.png) and "Kommunikation"
// (agent-communication.png). dynamic-sheet.png is a configuration sheet made
// from a description of this tool. Every sheet is cancelled; nothing is sent.
//
//   talvo-dialog-shots DIR [--password-file=FILE] [--login=NAME] [--agent-computer=ID]
//
// Exit 0 when every image was written.

#include "CClientAdminLoginDlg.h"
#include "CColorBackgroundWnd.h"
#include "CDynamicPropertySheet.h"
#include "CFrontendGuiPluginManager.h"
#include "CGuiPluginPropertySheet.h"
#include "CHListBox.h"
#include "CHeader.h"
#include "CIconEditor.h"
#include "CIntervalTimeCtrl.h"
#include "CLoginSettingsSheet.h"
#include "CManagementCenter.h"
#include "CSSHKeyFilePasswordDialog.h"
#include "CServerConnection.h"
#include "CSetPasswordDlg.h"
#include "CSettingsPropertySheet.h"
#include "CStaticNode.h"
#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "IConsoleServices.h"
#include "NodeVerbMessageIds.h"
#include "WireEnums.h"
#include "DataTypes/CConfigTree.h"
#include "corlibw/StringConv.h"
#include "mmc/CHeadlessHost.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

// Boxes go to standard error; nobody answers them.
class ShotServices : public IConsoleServices {
public:
    int MessageBox(intptr_t, const std::wstring& text, const std::wstring&, unsigned) override {
        std::fprintf(stderr, "talvo-dialog-shots: %s\n", WideToUtf8(text).c_str());
        return 1;
    }
    void PostToUiThread(std::function<void()>) override {}
    bool RunLoginDialog(CStaticNode&, std::wstring&, std::wstring&, std::wstring&, bool&) override { return false; }
};

std::optional<std::string> Option(int argc, char** argv, const std::string& name) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(name + "=", 0) == 0) return argument.substr(name.size() + 1);
    }
    return std::nullopt;
}

class Shots {
public:
    explicit Shots(std::string dir) : m_dir(std::move(dir)) {}
    // fit: the window takes its layout's size first.
    void Save(QWidget& widget, const std::string& name, bool fit = true) {
        widget.show();
        if (fit) widget.adjustSize();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        const std::string path = m_dir + "/" + name;
        if (widget.grab().save(QString::fromStdString(path))) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "talvo-dialog-shots: %s was not written\n", path.c_str());
            m_ok = false;
        }
    }
    bool ok() const { return m_ok; }
    void Fail() { m_ok = false; }

private:
    std::string m_dir;
    bool m_ok = true;
};

void ShootSettingsSheet(Shots& shots, CStaticNode& root) {
    CSettingsPropertySheet sheet(root.Settings(), QString::fromStdWString(FormatText(MSG_CONSOLE_SETTINGS_TITLE)),
                                 nullptr);
    for (int i = 0; i < sheet.PageCount(); ++i) {
        sheet.SetActivePage(i);
        shots.Save(sheet, "console-settings-" + sheet.Page(i)->objectName().toStdString() + ".png");
    }
}

void ShootControls(Shots& shots) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Controls"));
    auto* layout = new QVBoxLayout(&window);
    auto* header = new CHeader(&window);
    header->SetText(QStringLiteral("A header in bold"));
    header->setMinimumHeight(28);
    layout->addWidget(header);
    auto* list = new CHListBox(&window);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* line : {"server-1.example.org", "a considerably longer computer name.example.org", "pc-7"})
        list->AddString(line);
    list->setFixedHeight(70);
    layout->addWidget(list);
    auto* form = new QFormLayout();
    auto* interval = new CIntervalTimeCtrl(&window);
    interval->SetInterval(1500);
    form->addRow(QStringLiteral("Interval (days:hours:minutes):"), interval);
    auto* marked = new QLineEdit(QStringLiteral("an explicitly set value"), &window);
    marked->setObjectName("215");
    form->addRow(QStringLiteral("Marked value:"), marked);
    layout->addLayout(form);
    auto* icons = new QLabel(&window);
    auto base = std::make_shared<QImage>(32, 32, QImage::Format_ARGB32);
    base->fill(QColor(40, 90, 160));
    CIconEditor editor(&window, base);
    editor.Brighten(50);
    QImage strip(72, 32, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y) {
            strip.setPixel(x, y, base->pixel(x, y));
            strip.setPixel(x + 40, y, editor.CreateIcon()->pixel(x, y));
        }
    icons->setPixmap(QPixmap::fromImage(strip));
    layout->addWidget(new QLabel(QStringLiteral("An icon and its lighter variant:"), &window));
    layout->addWidget(icons);
    window.resize(420, 320);
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    CColorBackgroundWnd frame;
    frame.CreateAroundControl(&window, 215);
    shots.Save(window, "controls.png", false);
}

ConsoleConfigParameter Parameter(int type, const wchar_t* name, const wchar_t* label, const wchar_t* value,
                                 const wchar_t* subsection = L"") {
    ConsoleConfigParameter parameter;
    parameter.type = type;
    parameter.name = name;
    parameter.label = label;
    parameter.value = value;
    parameter.subsection = subsection;
    return parameter;
}

// A configuration sheet over a description of this tool: two pages, a
// subsection under a master check box, a string, a number with a range, a
// password, a list, a combo and a hidden parameter.
void ShootDynamicSheet(Shots& shots) {
    ConsoleConfigParameter port = Parameter(MP_NUMBER, L"port", L"Port", L"7010");
    port.minVal = 1;
    port.maxVal = 65535;
    ConsoleConfigParameter level = Parameter(MP_LIST, L"log_level", L"Log level", L"1");
    level.listelements = L"error;warning;info;debug;";
    ConsoleConfigParameter transport = Parameter(MP_COMBO, L"transport", L"Transport", L"https");
    transport.listelements = L"Plain HTTP=http;HTTP over TLS=https;";
    // The first page shows every kind of control; the second is a page
    // of its own label.
    ConsoleConfigSection general;
    general.name = L"general";
    general.label = L"General";
    general.parameters = {Parameter(MP_STRING, L"display_name", L"Display name", L"office-pc-17"),
                          port,
                          level,
                          Parameter(MP_HIDDEN, L"schema", L"Schema", L"2"),
                          Parameter(MP_MASTER, L"use_proxy", L"Use a proxy", L"true", L"Proxy"),
                          Parameter(MP_STRING, L"proxy_host", L"Proxy host", L"proxy.example.org", L"Proxy"),
                          Parameter(MP_PASSWORD, L"proxy_password", L"Proxy password", L"secret", L"Proxy"),
                          transport};
    ConsoleConfigSection proxy;
    proxy.name = L"server";
    proxy.label = L"Server";
    proxy.parameters = {Parameter(MP_STRING, L"server_uri", L"Server address", L"https://server.example.org:7000")};
    ConsoleConfigDescription description;
    description.sections = {general, proxy};
    ConsoleNodeConfigRecord record;
    CDynamicPropertySheet sheet(description, &record, QString::fromStdWString(FormatText(MSG_VERB_CONFIG_CAPTION)), 0);
    shots.Save(sheet, "dynamic-sheet.png", false);
    sheet.reject();
}

// Selects the page of the plug-in's page tree with that text.
bool SelectPage(QWidget& sheet, const QString& text) {
    for (QTreeWidget* tree : sheet.findChildren<QTreeWidget*>()) {
        const QList<QTreeWidgetItem*> items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty()) continue;
        tree->setCurrentItem(items.front());
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        return true;
    }
    std::fprintf(stderr, "talvo-dialog-shots: the agent's dialog has no page %s\n", text.toStdString().c_str());
    return false;
}

// The agent's configuration of the computer as the configuration verb
// shows it: the plug-in's dialog framed by the plug-in sheet.
void ShootAgentSheet(Shots& shots, CStaticNode& root, uint32_t computer) {
    CServerConnection* connection = root.GetServerConnection();
    // The root makes its host when it shows its children; this tool does
    // not expand it.
    if (!root.SharePluginHost()) root.CreatePluginHost();
    std::shared_ptr<CFrontendGuiPluginManager> host = root.SharePluginHost();
    ConfigurationRecord description;
    CConfigTree parentTree, completeTree, ownTree;
    if (!connection || !host ||
        !connection->GetNodeConfigData(computer, 3, description, parentTree, completeTree, ownTree)) {
        std::fprintf(stderr, "talvo-dialog-shots: the agent's configuration of computer %u was not read\n", computer);
        shots.Fail();
        return;
    }
    CPluginConfigData base, own;
    completeTree.SaveToSectionMap(base);
    ownTree.SaveToSectionMap(own);
    QWidget* dialog = nullptr;
    CGuiPluginCallbacks* callbacks = nullptr;
    GuiPluginDialogInfo info;
    if (!host->GetConfigDialog(3, &dialog, &callbacks, base, own, &info)) {
        std::fprintf(stderr, "talvo-dialog-shots: the agent's GUI plug-in gave no dialog\n");
        shots.Fail();
        return;
    }
    {
        CGuiPluginPropertySheet sheet(dialog, callbacks, &parentTree, &completeTree, &ownTree,
                                      QString::fromStdWString(FormatText(MSG_VERB_CONFIG_CAPTION)), 0, info, false);
        sheet.show();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        if (SelectPage(sheet, QStringLiteral("Allgemeine Einstellungen")))
            shots.Save(sheet, "agent-general.png", false);
        else
            shots.Fail();
        if (SelectPage(sheet, QStringLiteral("Kommunikation")))
            shots.Save(sheet, "agent-communication.png", false);
        else
            shots.Fail();
        sheet.reject();
    }
    host->DestroyPluginDialog(3, dialog, callbacks);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0) {
        std::fprintf(stderr,
                     "usage: talvo-dialog-shots DIR [--password-file=FILE] [--login=NAME] [--agent-computer=ID]\n");
        return 2;
    }
    const std::string installDir = QCoreApplication::applicationDirPath().toStdString();
    std::wstring error;
    if (!LoadConsoleMessages(Utf8ToWide(installDir + "/talvo-messages.txt"), error)) {
        std::fprintf(stderr, "talvo-dialog-shots: %s\n", WideToUtf8(error).c_str());
        return 1;
    }
    ShotServices services;
    SetConsoleServices(&services);
    Shots shots(argv[1]);

    // The agent's GUI plug-in comes from the server as in the console.
    CStaticNode::SetPluginHostFactory(&MakeFrontendGuiPluginManager);
    auto* snapIn = new CManagementCenter();
    bool loggedIn = false;
    {
        CHeadlessHost host(snapIn);
        host.Start();
        CStaticNode& root = *snapIn->GetRootNode();
        if (const std::optional<std::string> file = Option(argc, argv, "--password-file")) {
            std::ifstream in(*file);
            std::string password;
            std::getline(in, password);
            if (!password.empty() && password.back() == '\r') password.pop_back();
            const std::wstring login = Utf8ToWide(Option(argc, argv, "--login").value_or("Administrator"));
            std::wstring secret = Utf8ToWide(password);
            password.assign(password.size(), '\0');
            loggedIn = root.Login(root.Settings().GetServerName(), login, secret);
            secret.assign(secret.size(), L'\0');
        }

        CLoginSettingsSheet login(QString::fromStdWString(FormatText(MSG_LOGIN_SETTINGS_TITLE)), nullptr);
        login.Com().useProxy = true;
        login.Com().proxyUrl = L"proxy.example.org:3128";
        login.Com().syncPort = root.Settings().GetSyncPort();
        login.Com().asyncPort = root.Settings().GetAsyncPort();
        login.Com().updateFromGux = root.Settings().GetUpdateFromGux();
        login.SSL().useServerAuth = root.Settings().GetSSLUseServerAuth();
        login.SSL().useCNCheck = root.Settings().GetSSLUseCNCheck();
        shots.Save(login, "login-settings-401.png");
        login.SetActivePage(1);
        shots.Save(login, "login-settings-402.png");

        // The client administrator page as the commands ask it: in a
        // window of its own with its own buttons.
        {
            CMMCModalDialog window(190, nullptr);
            window.setWindowTitle(QStringLiteral("Client computers"));
            auto* layout = new QVBoxLayout(&window);
            CClientAdminLoginDlg page(root.Settings(), L"", false);
            layout->addWidget(&page);
            page.AttachTo(&window);
            shots.Save(window, "client-admin-190.png");
            layout->removeWidget(&page);
            page.setParent(nullptr);
        }
        CSSHKeyFilePasswordDialog passPhrase;
        shots.Save(passPhrase, "key-pass-phrase-472.png");
        CSetPasswordDlg setPassword;
        shots.Save(setPassword, "set-password-424.png");
        ShootSettingsSheet(shots, root);
        ShootControls(shots);
        ShootDynamicSheet(shots);
        if (const std::optional<std::string> computer = Option(argc, argv, "--agent-computer")) {
            if (loggedIn)
                ShootAgentSheet(shots, root, static_cast<uint32_t>(std::stoul(*computer)));
            else
                shots.Fail();
        }
        if (loggedIn) root.Logoff();
        host.Stop();
    }
    delete snapIn;
    CStaticNode::SetPluginHostFactory(nullptr);
    SetConsoleServices(nullptr);
    if (Option(argc, argv, "--password-file") && !loggedIn) {
        std::fprintf(stderr, "talvo-dialog-shots: the login failed; the settings sheet shows no password page\n");
        return 1;
    }
    return shots.ok() ? 0 : 1;
}
