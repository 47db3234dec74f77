#pragma once
// The menus of the report nodes (374 report, 375 template) and the status
// texts of their commands.

constexpr long kReportTableViewCommand = 32861;
constexpr long kReportHtmlViewCommand = 32862;
constexpr long kReportPrintCommand = 32865;
constexpr long kReportTemplateCommand = 32868;
constexpr long kReportSaveAsCommand = 32977;

void RegisterReportResources();
