#pragma once
// The reader of "Templates.conf": a root element with one "Template" element
// per template, whose child elements (any letter case) carry the fields. A
// field that a "Template" element leaves out keeps the value of the one
// before it; only the id is never carried over.

#include "corlibw/BasicXMLParser.h"
#include "sessions/ReportRecords.h"

#include <string>
#include <vector>

class CReportTemplatesParser : public BasicXMLParser {
public:
    struct Entry {
        ReportTemplateData record;
        bool hasId = false;
    };

    explicit CReportTemplatesParser(std::wstring path);
    ~CReportTemplatesParser() override = default;

    // Reads the file. Content at a depth other than 2 or an unknown element
    // throws 7221 with the path; so does a file the XML reader refuses.
    std::vector<Entry> Read();

protected:
    void onElementContents(int depth, const std::wstring& name, const std::wstring& contents) override;
    void onEndBranch(int depth, const std::wstring& name) override;
    void onEndElement(int depth, const std::wstring& name) override;

private:
    std::wstring m_path;
    std::vector<Entry> m_entries;
    Entry m_current;
};
