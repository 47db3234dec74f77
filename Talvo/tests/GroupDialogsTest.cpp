// The small node dialogs and the automatic product-install dialog on the
// offscreen platform, driven by their controls' ids: what OK refuses (and
// with which message, the dialog staying open), what it hands back, and
// how the install dialog's controls depend on each other.

#include "CAutoProductInstallConfigDlg.h"
#include "CCopyFilesToComputersDlg.h"
#include "DialogServices.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "CFilterStringDlg.h"
#include "CInsertNewComputerDialog.h"
#include "CInsertNewGroupDialog.h"
#include "CMigrationDlg.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct GroupDialogsTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
    }
    void TearDown() override { SetConsoleServices(nullptr); }
    TestServices services;
};

void Click(QWidget& dialog, const char* id) { Control<QPushButton>(dialog, id)->click(); }

struct ComputerNameCase {
    const wchar_t* display;
    const wchar_t* host;
    uint32_t message;  // 0: accepted
    const char* focus;
};

TEST_F(GroupDialogsTest, TheComputerDialogRefusesBadNamesAndThisComputer) {
    const ComputerNameCase cases[] = {
        {L"pc1", L"pc1.example.test", 0, nullptr},
        {L"", L"pc1", 7043, "127"},
        {L"pc ", L"pc1.example.test", 7043, "127"},
        {L" pc", L"pc1.example.test", 7043, "127"},
        {L"pc1", L"", 7044, "133"},
        {L"pc1", L"pc1 ", 7044, "133"},
        {L"pc1", L"LOCALHOST", 7044, "133"},
        {L"pc1", L"localhost", 7044, "133"},
        {L"pc1", L"127.0.0.1", 7044, "133"},
        {L"pc1", L"localhost.example.test", 0, nullptr},
    };
    for (const ComputerNameCase& c : cases) {
        const std::string where = WideToUtf8(std::wstring(L"'") + c.display + L"' / '" + c.host + L"'");
        CInsertNewComputerDialog dialog(true);
        dialog.show();
        Control<QLineEdit>(dialog, "127")->setText(QString::fromWCharArray(c.display));
        Control<QLineEdit>(dialog, "133")->setText(QString::fromWCharArray(c.host));
        services.boxes.clear();
        Click(dialog, "1");
        if (c.message == 0) {
            EXPECT_EQ(dialog.result(), 1) << where;
            EXPECT_TRUE(services.boxes.empty()) << where;
            EXPECT_EQ(dialog.GetDisplayName(), c.display) << where;
            EXPECT_EQ(dialog.GetHostName(), c.host) << where;
            continue;
        }
        EXPECT_TRUE(dialog.isVisible()) << where << ": stays open";
        ASSERT_EQ(services.boxes.size(), 1u) << where;
        EXPECT_EQ(services.boxes[0].text, FormatText(c.message)) << where;
        EXPECT_TRUE(dialog.GetHostName().empty()) << where << ": nothing handed back";
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QWidget*>(c.focus)) << where;
    }
}

TEST_F(GroupDialogsTest, LeavingTheDisplayNameFillsAnEmptyHostName) {
    CInsertNewComputerDialog dialog(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* display = Control<QLineEdit>(dialog, "127");
    auto* host = Control<QLineEdit>(dialog, "133");
    display->setFocus();
    display->setText("berlin-7");
    host->setFocus();
    EXPECT_EQ(host->text(), QString("berlin-7"));
    // A host name already typed stays.
    host->setText("b7.example.test");
    display->setFocus();
    display->setText("other");
    host->setFocus();
    EXPECT_EQ(host->text(), QString("b7.example.test"));
}

TEST_F(GroupDialogsTest, TheComputerDialogInEditModeChangesOnlyTheHostName) {
    CInsertNewComputerDialog dialog(false);
    dialog.SetNames(L"pc1", L"pc1.example.test");
    dialog.show();
    EXPECT_FALSE(Control<QLineEdit>(dialog, "127")->isEnabled());
    EXPECT_EQ(dialog.windowTitle().toStdWString(), FormatText(7335));
    Control<QLineEdit>(dialog, "133")->setText("pc1.example.org");
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.GetHostName(), L"pc1.example.org");
    EXPECT_EQ(dialog.GetDisplayName(), L"pc1");
}

TEST_F(GroupDialogsTest, TheGroupDialogRefusesEmptyAndUntrimmedNames) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"Berlin", true}, {L"", false}, {L" Berlin", false}, {L"Berlin ", false}, {L"Ber lin", true}};
    for (const auto& [name, accepted] : cases) {
        CInsertNewGroupDialog dialog;
        dialog.show();
        Control<QLineEdit>(dialog, "125")->setText(QString::fromWCharArray(name));
        services.boxes.clear();
        Click(dialog, "1");
        const std::string where = WideToUtf8(name);
        if (accepted) {
            EXPECT_EQ(dialog.result(), 1) << where;
            EXPECT_EQ(dialog.GetName(), name) << where;
            EXPECT_TRUE(services.boxes.empty()) << where;
        } else {
            EXPECT_TRUE(dialog.isVisible()) << where;
            ASSERT_EQ(services.boxes.size(), 1u) << where;
            EXPECT_EQ(services.boxes[0].text, FormatText(7780)) << where;
            EXPECT_TRUE(services.boxes[0].caption.empty()) << where;
        }
    }
}

TEST_F(GroupDialogsTest, TheFilterTextAndTheMigrationChoiceComeBackAfterOk) {
    CFilterStringDlg filter;
    filter.SetFilterText(L"old");
    filter.show();
    EXPECT_EQ(Control<QLineEdit>(filter, "275")->text(), QString("old"));
    Control<QLineEdit>(filter, "275")->setText("virus");
    Click(filter, "1");
    EXPECT_EQ(filter.GetFilterText(), L"virus");

    for (int choice : {0, 1, 2}) {
        CMigrationDlg migration;
        migration.show();
        EXPECT_TRUE(Control<QRadioButton>(migration, "1002")->isChecked()) << "the first choice at first";
        Control<QRadioButton>(migration, std::to_string(1002 + choice).c_str())->click();
        Click(migration, "1");
        EXPECT_EQ(migration.GetChoice(), choice);
    }
}

// The repository: two products, a static package and files without an
// installer.
std::vector<console::CSoftwarePackageInfo> Packages() {
    std::vector<console::CSoftwarePackageInfo> packages(4);
    packages[0].id = 3;
    packages[0].name = L"Agent";
    packages[0].withInstaller = true;
    packages[1].id = 7;
    packages[1].name = L"Scanner";
    packages[1].withInstaller = true;
    packages[2].id = 8;
    packages[2].name = L"Static";
    packages[2].withInstaller = true;
    packages[2].isStatic = true;
    packages[3].id = 9;
    packages[3].name = L"Files";
    return packages;
}

std::vector<std::wstring> ListedNames(QListWidget& list) {
    std::vector<std::wstring> names;
    for (int row = 0; row < list.count(); ++row) names.push_back(list.item(row)->text().toStdWString());
    return names;
}

void Check(QListWidget& list, const QString& name, bool checked) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text() == name) list.item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

TEST_F(GroupDialogsTest, TheInstallDialogListsInstallableProductsAndShowsTheSettings) {
    AutoProductInstallSettings settings;
    settings.featureEnabled = true;
    settings.automaticAgentInstall = true;
    settings.automaticProductUninstallation = true;
    settings.products = {7};
    CAutoProductInstallConfigDlg dialog(settings, false, Packages());
    dialog.show();
    auto* list = Control<QListWidget>(dialog, "461");
    EXPECT_EQ(ListedNames(*list), (std::vector<std::wstring>{L"Agent", L"Scanner"}))
        << "no static package, nothing without an installer";
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(Control<QCheckBox>(dialog, "457")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, "459")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, "458")->isChecked());

    // Enabling: 457 while 458 is off; 459 and the list only with 457 on too.
    struct EnablingCase {
        bool inherit, enabled;
        bool enabledBox, third, products;
    };
    const EnablingCase cases[] = {
        {false, true, true, true, true},
        {false, false, true, false, false},
        {true, true, false, false, false},
        {true, false, false, false, false},
    };
    for (const EnablingCase& c : cases) {
        auto* inherit = Control<QCheckBox>(dialog, "458");
        auto* enabled = Control<QCheckBox>(dialog, "457");
        if (inherit->isChecked() != c.inherit) inherit->click();
        if (enabled->isChecked() != c.enabled) {
            if (!enabled->isEnabled()) {
                inherit->click();
                enabled->click();
                inherit->click();
            } else {
                enabled->click();
            }
        }
        const std::string where =
            std::string("inherit ") + (c.inherit ? "on" : "off") + ", on " + (c.enabled ? "on" : "off");
        EXPECT_EQ(enabled->isEnabled(), c.enabledBox) << where;
        EXPECT_EQ(Control<QCheckBox>(dialog, "459")->isEnabled(), c.third) << where;
        EXPECT_EQ(list->isEnabled(), c.products) << where;
    }
}

struct InstallOkCase {
    const char* what;
    bool inherit;
    bool enabled;
    std::vector<QString> checked;
    int answer;  // to the question of several products
    bool asked;
    bool closed;
    std::vector<uint32_t> stored;
};

TEST_F(GroupDialogsTest, TheInstallDialogsOkAsksForSeveralProductsAndWritesTheRecord) {
    const InstallOkCase cases[] = {
        {"one product", false, true, {"Scanner"}, IDYES, false, true, {7}},
        {"two products, Yes", false, true, {"Agent", "Scanner"}, IDYES, true, true, {3, 7}},
        {"two products, No", false, true, {"Agent", "Scanner"}, IDNO, true, false, {}},
        {"inherited: no question", true, true, {"Agent", "Scanner"}, IDNO, false, true, {3, 7}},
        {"turned off: no question", false, false, {"Agent", "Scanner"}, IDNO, false, true, {3, 7}},
    };
    for (const InstallOkCase& c : cases) {
        AutoProductInstallSettings settings;
        settings.featureEnabled = true;
        settings.automaticProductUninstallation = true;
        const AutoProductInstallSettings before = settings;
        CAutoProductInstallConfigDlg dialog(settings, false, Packages());
        dialog.show();
        auto* list = Control<QListWidget>(dialog, "461");
        for (const QString& name : c.checked) Check(*list, name, true);
        if (!c.enabled) Control<QCheckBox>(dialog, "457")->click();
        if (c.inherit) Control<QCheckBox>(dialog, "458")->click();
        services.boxes.clear();
        services.answer = c.answer;
        Click(dialog, "1");
        EXPECT_EQ(!services.boxes.empty(), c.asked) << c.what;
        if (c.asked) {
            EXPECT_EQ(services.boxes[0].text, FormatText(7798)) << c.what;
        }
        EXPECT_EQ(dialog.isVisible(), !c.closed) << c.what;
        if (!c.closed) {
            EXPECT_EQ(settings, before) << c.what << ": nothing written while open";
            continue;
        }
        EXPECT_EQ(settings.products, c.stored) << c.what;
        EXPECT_EQ(settings.inheritFromParent, c.inherit) << c.what;
        EXPECT_EQ(settings.featureEnabled, c.enabled) << c.what;
        EXPECT_FALSE(settings.automaticProductUninstallation) << c.what << ": the fourth flag is written 0";
    }
}

TEST_F(GroupDialogsTest, TheRootCannotInheritItsInstallSettings) {
    AutoProductInstallSettings settings;
    settings.inheritFromParent = true;
    CAutoProductInstallConfigDlg dialog(settings, true, Packages());
    dialog.show();
    EXPECT_FALSE(Control<QCheckBox>(dialog, "458")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, "458")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(dialog, "457")->isEnabled());
    Click(dialog, "1");
    EXPECT_FALSE(settings.inheritFromParent);
}

// The copy dialog over files of a directory of the test, chosen through the
// file-dialog service.
struct CopyFilesDialogTest : GroupDialogsTest {
    void SetUp() override {
        GroupDialogsTest::SetUp();
        kvtest::WriteTextFile((dir / "setup.sh").string(), "#!/bin/sh\n");
        kvtest::WriteTextFile((dir / "data.bin").string(), "data");
        kvtest::WriteTextFile((dir / "empty.txt").string(), "");
        SetOpenFilesChooser([this](QWidget*, const QString& filter) {
            ++asked;
            this->filter = filter;
            return chosen;
        });
    }
    void TearDown() override {
        SetOpenFilesChooser(nullptr);
        GroupDialogsTest::TearDown();
    }
    QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
    CTestTempDir dir;
    std::optional<QStringList> chosen;
    QString filter;
    int asked = 0;
};

TEST_F(CopyFilesDialogTest, TheTargetDirectoryMustStayBelowTheComputersBase) {
    const std::pair<std::wstring, const wchar_t*> cases[] = {
        {L"", L""},
        {L"tools", L"tools"},
        {L"tools\\\\", L"tools"},
        {L"tools/bin//", L"tools/bin"},
        {L"tools\\bin", L"tools\\bin"},
        {L"..\\tools", nullptr},
        {L"../tools", nullptr},
        {L"..", nullptr},
        {L"C:\\tools", nullptr},
        {L"C:tools", nullptr},
        {L"\\tools", nullptr},
        {L"/etc", nullptr},
        {L"tools.old", nullptr},
    };
    for (const auto& [typed, stored] : cases) {
        std::wstring target = typed;
        EXPECT_EQ(CCopyFilesToComputersDlg::CheckTargetDirectory(target), stored != nullptr) << WideToUtf8(typed);
        if (stored) {
            EXPECT_EQ(target, stored) << WideToUtf8(typed);
        }
    }

    // In the dialog: a refused directory keeps it open with the focus in 286.
    CCopyFilesToComputersDlg dialog;
    dialog.show();
    chosen = QStringList{Path("data.bin")};
    Click(dialog, "185");
    for (const auto& [typed, stored] : cases) {
        Control<QLineEdit>(dialog, "286")->setText(QString::fromStdWString(typed));
        services.boxes.clear();
        dialog.setResult(0);
        Click(dialog, "1");
        if (stored) {
            EXPECT_EQ(dialog.result(), 1) << WideToUtf8(typed);
            EXPECT_EQ(dialog.GetTargetDirectory(), stored);
            dialog.show();
            continue;
        }
        EXPECT_TRUE(dialog.isVisible()) << WideToUtf8(typed);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].text, FormatText(7199));
        EXPECT_EQ(services.boxes[0].caption, FormatText(7017));
        EXPECT_EQ(dialog.focusWidget(), Control<QWidget>(dialog, "286"));
    }
}

TEST_F(CopyFilesDialogTest, OneMissingOrEmptyFileAddsNoneOfTheChosen) {
    CCopyFilesToComputersDlg dialog;
    dialog.show();
    auto* list = Control<QListWidget>(dialog, "184");
    chosen = QStringList{Path("data.bin"), Path("empty.txt")};
    Click(dialog, "185");
    EXPECT_EQ(filter.toStdWString(), FormatText(7326));
    EXPECT_EQ(list->count(), 0);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7201, {Path("empty.txt").toStdWString()}));

    services.boxes.clear();
    chosen = QStringList{Path("data.bin"), Path("missing.bin")};
    Click(dialog, "185");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(services.boxes.size(), 1u);

    // A cancelled choice does nothing.
    services.boxes.clear();
    chosen.reset();
    Click(dialog, "185");
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(services.boxes.empty());

    // Without a file OK refuses.
    Click(dialog, "1");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7030));

    chosen = QStringList{Path("data.bin"), Path("setup.sh")};
    Click(dialog, "185");
    EXPECT_EQ(list->count(), 2);
}

TEST_F(CopyFilesDialogTest, OneSelectedFileCanRunAndThePreviewShowsItsCommandLine) {
    CCopyFilesToComputersDlg dialog;
    dialog.show();
    auto* list = Control<QListWidget>(dialog, "184");
    auto* run = Control<QCheckBox>(dialog, "329");
    auto* parameters = Control<QLineEdit>(dialog, "274");
    auto* preview = Control<QLineEdit>(dialog, "131");
    chosen = QStringList{Path("data.bin"), Path("setup.sh")};
    Click(dialog, "185");
    EXPECT_FALSE(run->isEnabled()) << "no file selected";

    list->item(1)->setSelected(true);
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(parameters->isEnabled());
    run->click();
    EXPECT_TRUE(parameters->isEnabled());
    parameters->setText("-q");
    EXPECT_EQ(preview->text(), QString("setup.sh -q")) << "an empty target: the file name alone";
    Control<QLineEdit>(dialog, "286")->setText("tools\\");
    EXPECT_EQ(preview->text(), QString("tools/setup.sh -q"));
    Control<QLineEdit>(dialog, "286")->setText("C:\\tools");
    EXPECT_EQ(preview->text(), QString("setup.sh -q")) << "a refused target is left out";

    // A second selected file: nothing runs.
    list->item(0)->setSelected(true);
    EXPECT_FALSE(run->isChecked());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(parameters->isEnabled());
    EXPECT_TRUE(preview->text().isEmpty());

    list->item(0)->setSelected(false);
    run->click();
    Control<QLineEdit>(dialog, "286")->setText("tools");
    Click(dialog, "1");
    ASSERT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.GetFiles(),
              (std::vector<std::wstring>{Path("data.bin").toStdWString(), Path("setup.sh").toStdWString()}));
    EXPECT_EQ(dialog.GetFileToRun(), L"setup.sh");
    EXPECT_EQ(dialog.GetParameters(), L"-q");
    EXPECT_EQ(dialog.GetTargetDirectory(), L"tools");
}

TEST_F(CopyFilesDialogTest, InsertAddsAndDeleteRemovesWhereverTheFocusIs) {
    CCopyFilesToComputersDlg dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* list = Control<QListWidget>(dialog, "184");
    auto* target = Control<QLineEdit>(dialog, "286");
    target->setFocus();
    chosen = QStringList{Path("data.bin"), Path("setup.sh")};
    QTest::keyClick(target, Qt::Key_Insert);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    QTest::keyClick(target, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 0) << "both selected files went";
}

}  // namespace
