/*
 * Keeps the report dialogs in one shared record and enters menus 374 and 375 with their status
 * texts into the console's resources. The dialogs start out empty, so code that takes them from
 * GetReportDialogs must test a function before calling it.
 */
#include "ReportResources.h"

#include "CConsoleResources.h"
#include "ReportDialogs.h"

#include <utility>

namespace {

ReportDialogs& Dialogs() {
    static ReportDialogs dialogs;
    return dialogs;
}

}  // namespace

// Replaces all three functions together; one left empty in the argument is empty afterwards, even
// if it was set before.
void SetReportDialogs(ReportDialogs dialogs) { Dialogs() = std::move(dialogs); }

const ReportDialogs& GetReportDialogs() { return Dialogs(); }

void RegisterReportResources() {
    // Built on the first call only, so each report node can call this without entering the menus
    // twice.
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        MenuResource report;
        report.topLevel.push_back(MenuResourceEntry::Popup(
            0, L"Top",
            {MenuResourceEntry::Item(kReportTableViewCommand, L"Table view"),
             MenuResourceEntry::Item(kReportHtmlViewCommand, L"HTML view"), MenuResourceEntry::Separator(),
             MenuResourceEntry::Item(kReportPrintCommand, L"Print..."),
             MenuResourceEntry::Item(kReportSaveAsCommand, L"Save as...")}));
        resources.SetMenu(374, std::move(report));
        // The template's menu holds no command of its own: 32868 has no
        // action, so it is not offered.
        MenuResource templateMenu;
        // The popup is entered although it is empty, so that menu 375 exists for whoever looks it
        // up.
        templateMenu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", {}));
        resources.SetMenu(375, std::move(templateMenu));
        resources.SetString(static_cast<int>(kReportTableViewCommand), L"Shows the report as a table");
        resources.SetString(static_cast<int>(kReportHtmlViewCommand), L"Shows the report as a web page");
        resources.SetString(static_cast<int>(kReportPrintCommand), L"Prints the report's web page");
        resources.SetString(static_cast<int>(kReportSaveAsCommand), L"Saves the report's web page with its pictures");
        return true;
    }();
    (void)registered;
}
