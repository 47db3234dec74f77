#pragma once
// Renders one report into an HTML page: the layout's lines, each with its
// placeholders replaced, written as UTF-16LE with a byte-order mark and one
// line feed after each line. The layout is UTF-16 when it begins with a
// byte-order mark, else UTF-8. Every text that goes into the page is written
// as character references, one per character ("Ab" becomes "&#65;&#98;").
//
// Placeholders: @TEMPLATE_NAME@, @REPORTGROUP@, @REPORTHEADER@, @TIMEFRAME@,
// @STARTTIME@, @UNTIL@, @ENDTIME@, @SCHEDULETYPE@, @TEMPLATEDATAHEADER@ (the
// header cells, for one row element of the layout) and @TEMPLATEDATA@ (the
// rows).

#include "sessions/ReportRecords.h"

#include <string>

class CHtmlReportRenderer {
public:
    CHtmlReportRenderer(std::wstring layoutPath, std::wstring outputPath)
        : m_layoutPath(std::move(layoutPath)), m_outputPath(std::move(outputPath)) {}
    virtual ~CHtmlReportRenderer() = default;

    // Throws 7222 with the layout path when the layout cannot be read, 7223
    // with the output path when the page cannot be written.
    void Render(const ReportData& data, const ReportRecord& report, const ReportTemplateData& templateData);

    // The text as character references.
    static std::wstring Encode(const std::wstring& text);
    static std::wstring HeaderCells(const ReportData& data);
    static std::wstring Rows(const ReportData& data);

private:
    std::wstring m_layoutPath;
    std::wstring m_outputPath;
};
