#pragma once
// What the report nodes ask of the dialog library: the report-template
// wizard over an existing template, the save-file dialog and the printer.
// The dialog library sets them; without one the command says so and
// changes nothing.

#include "ConsoleRecords.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ReportDialogs {
    // The wizard loaded with the record; the names are those it refuses.
    // Fills the record and answers true when it ended with Finish.
    std::function<bool(const std::vector<ReportTemplateInfoRecord>& types, const std::vector<std::wstring>& names,
                       const std::wstring& title, ReportTemplateRecord& record)>
        changeTemplate;
    // The chosen file, nothing when the user cancelled.
    std::function<std::optional<std::wstring>(const std::wstring& defaultExtension, const std::wstring& fileName,
                                              const std::wstring& filter)>
        saveFile;
    // Prints the HTML file; false with the reason when it could not.
    std::function<bool(const std::wstring& htmlPath, std::wstring& reason)> print;
};

void SetReportDialogs(ReportDialogs dialogs);
const ReportDialogs& GetReportDialogs();
