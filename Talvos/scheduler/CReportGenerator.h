#pragma once
// Builds one report of a template: the computers of its node, the report
// kinds the libraries offer, the tables of every library that offers the
// template's kind, stored as the template's next report. Whatever fails on
// the way is stored as a failed report (start -1, one column "Error", one
// row with the failure's text).

#include "scheduler/ReportEnvironment.h"

class CReportLibs;
class CReportTemplate;

class CReportGenerator {
public:
    CReportGenerator(CReportTemplate& reportTemplate, CReportLibs& libraries, const ReportEnvironment& environment)
        : m_template(reportTemplate), m_libraries(libraries), m_environment(environment) {}
    virtual ~CReportGenerator() = default;

    void Generate();

private:
    CReportTemplate& m_template;
    CReportLibs& m_libraries;
    const ReportEnvironment& m_environment;
};
