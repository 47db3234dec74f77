#pragma once
// Hands the report nodes and the computer and group nodes their report
// dialogs: the report-template wizard (to change a template and to make a
// new one for a node), the save-file dialog of a report's web page and the
// printer. The file dialog and the printer are services that tests answer.

#include "ConsoleRecords.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

void InstallReportDialogs();

// Runs the wizard over the types, loaded with the record when `change` is
// set; on Finish fills the record and answers true.
bool RunReportTemplateWizard(const std::vector<ReportTemplateInfoRecord>& types,
                             const std::vector<std::wstring>& existingNames, const std::wstring& title,
                             ReportTemplateRecord& record, bool change);

// The file to save to, nothing when the user cancelled. Without a chooser
// set, Qt's save dialog asks (it asks before replacing a file).
using SaveFileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& defaultSuffix,
                                                             const QString& fileName, const QString& filter)>;
void SetSaveFileChooser(SaveFileChooser chooser);
std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& defaultSuffix, const QString& fileName,
                                      const QString& filter);

// Prints an HTML file; false with the reason when it could not. Without a
// printer set, the page goes to the system's default printer; no printer
// set up is a failure.
using HtmlPrinter = std::function<bool(const QString& htmlPath, QString& reason)>;
void SetHtmlPrinter(HtmlPrinter printer);
bool PrintHtmlFile(const QString& htmlPath, QString& reason);
