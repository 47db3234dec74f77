// The agent's GUI plug-in as a host loads it: its entry points, the
// agent's defaults and commands, the configuration dialog's two pages and
// the command pages (offscreen), and the start rule by host program.

#include "AgentSetupStart.h"
#include "AgentSetupStrings.h"

#include "GuiPlugin/GuiPluginInterface.h"

#include "CfgPageKit/CCfgPageBaseDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

QApplication& App() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "agent-setup-tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// The plug-in, opened as the hosts open it.
struct Plugin {
    Plugin() { handle = ::dlopen(KV_AGENT_SETUP_PLUG, RTLD_NOW | RTLD_LOCAL); }
    template <class Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(::dlsym(handle, name));
    }
    void* handle = nullptr;
};

Plugin& Loaded() {
    static Plugin plugin;
    return plugin;
}

// Answers (OK) every message box that opens while the action runs; their
// texts in order.
std::vector<std::wstring> AnswerBoxes(const std::function<void()>& action) {
    std::vector<std::wstring> texts;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text().toStdWString());
            box->accept();
        }
    });
    timer.start();
    action();
    timer.stop();
    return texts;
}

template <class T>
T* Control(QWidget* dialog, const char* id) {
    T* control = dialog->findChild<T*>(id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

std::wstring Uri(int port) {
    char name[HOST_NAME_MAX + 1] = {};
    EXPECT_EQ(::gethostname(name, sizeof(name) - 1), 0);
    const std::string host = name;
    return L"http://" + std::wstring(host.begin(), host.end()) + L":" + std::to_wstring(port);
}

struct AgentSetupPlugTest : ::testing::Test {
    void SetUp() override {
        App();
        ASSERT_NE(Loaded().handle, nullptr) << ::dlerror();
    }
    CPluginConfigData Defaults() {
        CPluginConfigData defaults;
        EXPECT_TRUE(Loaded().Get<GuiPluginGetConfigDefaultsFn>("getConfigDefaults")(&defaults));
        return defaults;
    }
    // The configuration dialog over the defaults and the own data.
    QWidget* ConfigDialog(const CPluginConfigData& own, GuiPluginDialogInfo& info) {
        const CPluginConfigData base = Defaults();
        QWidget* dialog = nullptr;
        callbacks = nullptr;
        EXPECT_TRUE(Loaded().Get<GuiPluginGetDialogFn>("getConfigDialog")(&dialog, &callbacks, &base, &own, &info));
        return dialog;
    }
    void Destroy(QWidget* dialog) { Loaded().Get<GuiPluginDestroyFn>("destroy")(dialog, callbacks); }
    CGuiPluginCallbacks* callbacks = nullptr;
};

TEST_F(AgentSetupPlugTest, ExportsTheEightEntryPointsAndNeitherOfTheOtherTwo) {
    for (const char* name : {"getConfigDefaults", "getConfigDialog", "getCommands", "getCommandsDialog",
                             "getSetupDefaults", "getSetupDialog", "destroy", "destroyCommands"})
        EXPECT_NE(::dlsym(Loaded().handle, name), nullptr) << name;
    for (const char* name : {"preparePluginDepends", "getModifyDialog"})
        EXPECT_EQ(::dlsym(Loaded().handle, name), nullptr) << name;
}

TEST_F(AgentSetupPlugTest, TheAgentsDefaultsCommandsAndNoSetup) {
    const CPluginConfigData expected = {
        {L"agent.general",
         {{L"registration_delay", L"30"},
          {L"events_commit_interval", L"60"},
          {L"drop_events", L"1"},
          {L"use_pull_mode", L"false"},
          {L"pull_interval", L"60"},
          {L"set_error_on_critical_event", L"false"},
          {L"packages_from_pov", L"false"}}},
        {L"soap", {{L"evhost_uri", Uri(7010)}, {L"server_uri", Uri(7000)}}},
        {L"communication",
         {{L"update_uri", Uri(80)},
          {L"ssl_server_auth_enable", L"false"},
          {L"ssl_server_auth_cn_check_enable", L"true"}}},
    };
    EXPECT_EQ(Defaults(), expected);

    GuiPluginCommandList commands;
    ASSERT_TRUE(Loaded().Get<GuiPluginGetCommandsFn>("getCommands")(&commands));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.front().name, L"update");
    EXPECT_EQ(commands.front().label, L"Aktualisierung Starten");
    EXPECT_EQ(commands.back().name, L"execute");
    EXPECT_EQ(commands.back().label, L"Anwendung Starten");
    EXPECT_TRUE(commands.back().help.empty());
    EXPECT_TRUE(commands.back().parameters.empty());

    CPluginConfigData setup;
    bool hasDefaults = true;
    ASSERT_TRUE(Loaded().Get<GuiPluginGetSetupDefaultsFn>("getSetupDefaults")(&setup, &hasDefaults));
    EXPECT_FALSE(hasDefaults);
    QWidget* dialog = nullptr;
    CGuiPluginCallbacks* setupCallbacks = nullptr;
    GuiPluginDialogInfo info;
    EXPECT_FALSE(Loaded().Get<GuiPluginGetDialogFn>("getSetupDialog")(&dialog, &setupCallbacks, &setup, &setup, &info));
    EXPECT_EQ(dialog, nullptr);
}

TEST_F(AgentSetupPlugTest, OnlyTheServerProgramNeverLoadsTheDialogLibrary) {
    const struct {
        const char* path;
        bool server;
    } cases[] = {
        {"/opt/dxr/talvos", true}, {"/opt/dxr/TALVOS", true},        {"C:/dxr/Talvos.exe", true},
        {"/opt/dxr/talvo", false}, {"/opt/dxr/talvos-tests", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsServerProgramPath(c.path), c.server) << c.path;
    // The plug-in needs neither Qt nor the page library to load.
    std::ifstream in(KV_AGENT_SETUP_PLUG, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("libCfgPageKit.so"), std::string::npos);
    EXPECT_EQ(bytes.find("libQt6Widgets.so"), std::string::npos);
}

TEST_F(AgentSetupPlugTest, TheGeneralPageReadsAndWritesTheAgentsKeys) {
    GuiPluginDialogInfo info;
    QWidget* dialog = ConfigDialog({{L"agent.general", {{L"drop_events", L"2"}}}}, info);
    ASSERT_NE(dialog, nullptr);
    // What the console's window check and sheet expect.
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->windowType(), Qt::Window);  // a plain window, no dialog
    EXPECT_EQ(dialog->size(), QSize(660, 440));
    EXPECT_EQ(info.width, 660);
    EXPECT_EQ(info.height, 440);
    EXPECT_FALSE(info.Resizable);
    EXPECT_TRUE(info.ShowDefaultsCheck);

    auto* drop = Control<QAbstractButton>(dialog, "1060");
    auto* info1074 = Control<QAbstractButton>(dialog, "1074");
    auto* warning1075 = Control<QAbstractButton>(dialog, "1075");
    auto* pull = Control<QAbstractButton>(dialog, "1077");
    auto* pullInterval = Control<QSpinBox>(dialog, "1065");
    ASSERT_TRUE(drop && info1074 && warning1075 && pull && pullInterval);
    EXPECT_TRUE(drop->isChecked());
    EXPECT_TRUE(warning1075->isChecked());
    EXPECT_TRUE(warning1075->isEnabled());
    EXPECT_TRUE(Control<QAbstractButton>(dialog, "1076")->isChecked());
    EXPECT_FALSE(pullInterval->isEnabled());
    EXPECT_EQ(Control<QSpinBox>(dialog, "1063")->value(), 30);
    EXPECT_EQ(Control<QSpinBox>(dialog, "1063")->minimum(), 0);
    EXPECT_EQ(Control<QSpinBox>(dialog, "1064")->minimum(), 1);
    EXPECT_EQ(pullInterval->maximum(), 65535);

    // Cleared, 1060 writes -1 whatever the radio buttons show; the pull
    // mode enables its interval.
    drop->setChecked(false);
    EXPECT_FALSE(info1074->isEnabled());
    EXPECT_FALSE(warning1075->isEnabled());
    pull->setChecked(true);
    EXPECT_TRUE(pullInterval->isEnabled());
    Control<QSpinBox>(dialog, "1063")->setValue(45);
    Control<QAbstractButton>(dialog, "1061")->setChecked(true);
    CPluginConfigData result;
    ASSERT_TRUE(callbacks->getConfiguration(result));
    CPluginConfigSection& general = result[L"agent.general"];
    EXPECT_EQ(general[L"drop_events"], L"-1");
    EXPECT_EQ(general[L"registration_delay"], L"45");
    EXPECT_EQ(general[L"use_pull_mode"], L"true");
    EXPECT_EQ(general[L"set_error_on_critical_event"], L"true");
    EXPECT_EQ(general[L"packages_from_pov"], L"false");
    EXPECT_EQ(result[L"soap"][L"server_uri"], Uri(7000));

    // Reloading with other data: drop_events 1 checks 1074, -1 clears 1060.
    const struct {
        const wchar_t* drop;
        bool checked;
        bool info;
    } loads[] = {{L"1", true, true}, {L"-1", false, true}, {L"2", true, false}};
    for (const auto& load : loads) {
        callbacks->setConfiguration(Defaults(), {{L"agent.general", {{L"drop_events", load.drop}}}});
        EXPECT_EQ(drop->isChecked(), load.checked);
        EXPECT_EQ(info1074->isChecked(), load.info);
    }
    QPointer<QWidget> watched(dialog);
    Destroy(dialog);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(AgentSetupPlugTest, EnablingThePagesKeepsTheDependantsFollowingTheirSwitches) {
    GuiPluginDialogInfo info;
    QWidget* dialog = ConfigDialog({{L"agent.general", {{L"drop_events", L"-1"}, {L"use_pull_mode", L"true"}}}}, info);
    ASSERT_NE(dialog, nullptr);
    auto* general = dynamic_cast<CCfgPageBaseDlg*>(Control<QWidget>(dialog, "102"));
    auto* communication = dynamic_cast<CCfgPageBaseDlg*>(Control<QWidget>(dialog, "130"));
    ASSERT_TRUE(general && communication);
    general->EnDisableChilds(false);
    for (const char* id : {"1063", "1064", "1065", "1060", "1074", "1075", "1076", "1077", "1061", "1062"})
        EXPECT_FALSE(Control<QWidget>(dialog, id)->isEnabled()) << id;
    general->EnDisableChilds(true);
    // 1060 is cleared: its radio buttons stay off; pull mode: 1065 is on.
    EXPECT_TRUE(Control<QWidget>(dialog, "1060")->isEnabled());
    EXPECT_FALSE(Control<QWidget>(dialog, "1074")->isEnabled());
    EXPECT_FALSE(Control<QWidget>(dialog, "1075")->isEnabled());
    EXPECT_TRUE(Control<QWidget>(dialog, "1065")->isEnabled());
    communication->EnDisableChilds(false);
    communication->EnDisableChilds(true);
    EXPECT_TRUE(Control<QWidget>(dialog, "1016")->isEnabled());
    EXPECT_FALSE(Control<QWidget>(dialog, "1024")->isEnabled()) << "1016 is cleared";
    Destroy(dialog);
}

TEST_F(AgentSetupPlugTest, TheCommunicationPageWarnsOnAuthenticationAndRefusesBadAddresses) {
    GuiPluginDialogInfo info;
    QWidget* dialog = ConfigDialog({}, info);
    ASSERT_NE(dialog, nullptr);
    auto* authenticate = Control<QAbstractButton>(dialog, "1016");
    auto* commonName = Control<QAbstractButton>(dialog, "1024");
    ASSERT_TRUE(authenticate && commonName);
    EXPECT_FALSE(commonName->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(dialog, "1021")->text().toStdWString(), Uri(7010));

    // Push mode in the data: both warnings, in order.
    EXPECT_EQ(
        AnswerBoxes([&] { authenticate->click(); }),
        (std::vector<std::wstring>{AgentSetupString(IDS_COMM_SSL_WARNING), AgentSetupString(IDS_COMM_PULL_HINT)}));
    EXPECT_TRUE(commonName->isEnabled());
    CPluginConfigData result;
    ASSERT_TRUE(callbacks->getConfiguration(result));
    EXPECT_EQ(result[L"communication"][L"ssl_server_auth_enable"], L"true");
    EXPECT_EQ(result[L"communication"][L"ssl_server_auth_cn_check_enable"], L"true");
    Destroy(dialog);

    // Pull mode in the data: only the certificate warning.
    dialog = ConfigDialog({{L"agent.general", {{L"use_pull_mode", L"true"}}}}, info);
    authenticate = Control<QAbstractButton>(dialog, "1016");
    EXPECT_EQ(AnswerBoxes([&] { authenticate->click(); }),
              std::vector<std::wstring>{AgentSetupString(IDS_COMM_SSL_WARNING)});

    // An address that does not validate keeps the console's sheet open.
    Control<QLineEdit>(dialog, "1022")->setText(QStringLiteral("no address"));
    bool stored = true;
    EXPECT_EQ(AnswerBoxes([&] { stored = callbacks->getConfiguration(result); }),
              std::vector<std::wstring>{AgentSetupString(IDS_INVALID_ADDRESS)});
    EXPECT_FALSE(stored);
    Destroy(dialog);
}

TEST_F(AgentSetupPlugTest, TheUpdateAddressMayBeEmptyButTheOtherAddressesMayNot) {
    struct Case {
        const char* control;
        const char* text;
        bool stored;
    };
    const Case cases[] = {
        {"1023", "", true},  {"1023", "  ", true}, {"1023", "no address", false},
        {"1022", "", false}, {"1021", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " \"" + c.text + "\"");
        GuiPluginDialogInfo info;
        QWidget* dialog = ConfigDialog({}, info);
        ASSERT_NE(dialog, nullptr);
        Control<QLineEdit>(dialog, c.control)->setText(QString::fromUtf8(c.text));
        CPluginConfigData result;
        bool stored = !c.stored;
        const std::vector<std::wstring> boxes = AnswerBoxes([&] { stored = callbacks->getConfiguration(result); });
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(boxes.empty(), c.stored);
        if (c.stored) {
            EXPECT_EQ(result[L"communication"][L"update_uri"], QString::fromUtf8(c.text).toStdWString());
            EXPECT_EQ(result[L"soap"][L"server_uri"], Uri(7000));
        }
        Destroy(dialog);
    }
}

TEST_F(AgentSetupPlugTest, TheCommandPages) {
    auto make = Loaded().Get<GuiPluginGetCommandsDialogFn>("getCommandsDialog");
    auto destroyCommands = Loaded().Get<GuiPluginDestroyCommandsFn>("destroyCommands");
    const struct {
        const wchar_t* command;
        GuiPluginCommandParameters given;
        const char* page;
        bool accepted;
        GuiPluginCommandParameters written;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {L"execute", {{L"app", L"/usr/bin/true"}}, "168", true, {{L"app", L"/usr/bin/true"}}, {}},
        {L"execute", {}, "168", false, {}, {AgentSetupString(IDS_APP_PATH_MISSING)}},
        {L"update", {}, "164", true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.accepted ? " accepted" : " refused"));
        QWidget* dialog = nullptr;
        CGuiPluginCommandCallbacks* commandCallbacks = nullptr;
        GuiPluginDialogInfo info;
        const std::wstring name = c.command;
        ASSERT_TRUE(make(&dialog, &commandCallbacks, &name, &c.given, &info));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName().toStdString(), c.page);
        EXPECT_TRUE(dialog->isHidden());
        EXPECT_EQ(dialog->size(), QSize(450, 370));
        EXPECT_EQ(info.width, 450);
        EXPECT_EQ(info.height, 370);
        EXPECT_FALSE(info.Resizable);
        EXPECT_NE(dialog->findChild<QWidget*>("1086"), nullptr);
        GuiPluginCommandParameters written;
        bool accepted = false;
        EXPECT_EQ(AnswerBoxes([&] { accepted = commandCallbacks->GetCommandParameters(written); }), c.boxes);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(written, c.written);
        QPointer<QWidget> watched(dialog);
        destroyCommands(dialog, commandCallbacks);
        EXPECT_TRUE(watched.isNull());
    }
    // An unknown command: success without a dialog (the console refuses it).
    QWidget* dialog = reinterpret_cast<QWidget*>(1);
    CGuiPluginCommandCallbacks* commandCallbacks = nullptr;
    GuiPluginDialogInfo info;
    const std::wstring unknown = L"reboot";
    const GuiPluginCommandParameters none;
    EXPECT_TRUE(make(&dialog, &commandCallbacks, &unknown, &none, &info));
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(commandCallbacks, nullptr);
}

}  // namespace
