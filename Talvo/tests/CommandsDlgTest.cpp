// The console's own dialog of a product command: the command's section of
// the product's command list as a dynamic page; refused input keeps the
// dialog open and the parameter tree as it was; input that passes
// replaces the tree at OK.

#include "CCommandsDlg.h"
#include "CDynamicConfigDlg.h"
#include "ConfigSheetMessageIds.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "WireEnums.h"

#include "DataTypes/CConfigTree.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Uses the name as the label too. The range is not set here, so a number parameter such as "depth"
// gets minVal and maxVal from the caller afterwards.
ConsoleConfigParameter Param(int type, const wchar_t* name, const wchar_t* value) {
    ConsoleConfigParameter parameter;
    parameter.type = type;
    parameter.name = name;
    parameter.label = name;
    parameter.value = value;
    return parameter;
}

// Product commands "scan" (a depth from 1 to 10) and "clean".
ConsoleConfigDescription CommandList() {
    // The list's own value 2 differs on purpose from the 4 that SetUp puts into the tree: a field
    // showing 4 proves that the tree's value wins over the list's.
    ConsoleConfigParameter depth = Param(MP_NUMBER, L"depth", L"2");
    depth.minVal = 1;
    depth.maxVal = 10;
    ConsoleConfigSection scan;
    scan.name = L"scan";
    scan.label = L"Scan";
    scan.parameters = {depth};
    ConsoleConfigSection clean;
    clean.name = L"clean";
    clean.label = L"Clean";
    clean.parameters = {Param(MP_STRING, L"what", L"all")};
    ConsoleConfigDescription list;
    list.sections = {scan, clean};
    return list;
}

std::wstring Value(const CConfigTree& tree, const wchar_t* section, const wchar_t* key) {
    const CConfigTree* s = tree.GetChild(section);
    const CConfigTree* k = s ? s->GetChild(key) : nullptr;
    return k ? k->GetString() : L"<none>";
}

class CommandsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        // The console keeps using this object for its message boxes, which the tests read back
        // from `services.boxes`. TearDown takes the pointer out again before the fixture and its
        // `services` member are destroyed.
        SetConsoleServices(&services);
        CPluginConfigData start = {{L"scan", {{L"depth", L"4"}}}};
        parameters.LoadFromSectionMap(start);
    }
    void TearDown() override { SetConsoleServices(nullptr); }

    TestServices services;
    CConfigTree parameters;
};

TEST_F(CommandsDlgTest, OnlyTheNamedCommandIsShownWithTheTreesValues) {
    // The connection is null because showing the page and checking its input work on the command
    // list and the tree alone.
    CCommandsDlg dialog(nullptr, {42}, CommandList(), L"scan", &parameters, false);
    ASSERT_EQ(dialog.Page()->Description().sections.size(), 1u);
    EXPECT_EQ(dialog.Page()->Description().sections[0].name, L"scan");
    EXPECT_EQ(dialog.Page()->geometry(), CCommandsDlgBase::PlaceholderRect());
    auto* depth = dialog.findChild<QLineEdit*>("10000");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->text(), "4");
    // A name that the list does not have shows the whole list.
    EXPECT_EQ(CCommandsDlg::CommandSection(CommandList(), L"other").sections.size(), 2u);
    EXPECT_TRUE(CCommandsDlg::CommandSection(ConsoleConfigDescription(), L"scan").sections.empty());
}

TEST_F(CommandsDlgTest, RefusedInputKeepsTheDialogOpenAndTheTreeAsItWas) {
    // One value for each way to be refused: "1a" is not a number, 11 is above the maximum 10 and 0
    // is below the minimum 1. All three get the same range message.
    const char* refused[] = {"1a", "11", "0"};
    const std::wstring outOfRange = FormatText(MSG_NUMBER_OUT_OF_RANGE, {L"1", L"10"});
    int result = 0;
    // Set when the handler has run. Without this flag a dialog that never opened would skip the
    // checks inside the handler unnoticed.
    bool shown = false;
    WhenModal<CCommandsDlg>(
        [&](CCommandsDlg& dialog) {
            auto* depth = dialog.findChild<QLineEdit*>("10000");
            ASSERT_NE(depth, nullptr);
            for (const char* typed : refused) {
                SCOPED_TRACE(typed);
                // Emptied for each value, so that a size of 1 means one message for this click and
                // not one left over from the value before.
                services.boxes.clear();
                depth->setText(typed);
                Control<QPushButton>(dialog, "1")->click();
                EXPECT_TRUE(dialog.isVisible());
                ASSERT_EQ(services.boxes.size(), 1u);
                EXPECT_EQ(services.boxes[0].text, outOfRange);
                EXPECT_EQ(Value(parameters, L"scan", L"depth"), L"4");
            }
            // Emptied once more before the valid 7, so the check after DoModal shows that the
            // accepted input raised no message.
            services.boxes.clear();
            depth->setText("7");
            Control<QPushButton>(dialog, "1")->click();
        },
        &shown);
    {
        CCommandsDlg dialog(nullptr, {42}, CommandList(), L"scan", &parameters, false);
        result = dialog.DoModal();
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(Value(parameters, L"scan", L"depth"), L"7");
}

TEST_F(CommandsDlgTest, CancelLeavesTheTreeAndTheTaskModeDisablesScheduling) {
    WhenModal<CCommandsDlg>([](CCommandsDlg& dialog) {
        EXPECT_FALSE(Control<QPushButton>(dialog, "319")->isEnabled());
        // 9 lies within 1 to 10, so the tree still holding 4 afterwards is due to Cancel and not
        // to a refused value.
        dialog.findChild<QLineEdit*>("10000")->setText("9");
        Control<QPushButton>(dialog, "2")->click();
    });
    int result = 0;
    {
        // The last argument true is the task mode, in which button 319, the one that opens the
        // task sheet, is disabled.
        CCommandsDlg dialog(nullptr, {42}, CommandList(), L"scan", &parameters, true);
        result = dialog.DoModal();
    }
    EXPECT_NE(result, 1);
    EXPECT_EQ(Value(parameters, L"scan", L"depth"), L"4");
}

}  // namespace
