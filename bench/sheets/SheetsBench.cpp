// A configuration sheet of 400 text parameters on 8 labels: made, shown
// and every page opened (which builds and loads its controls), beside the
// same 400 label and edit pairs made as plain widgets on 8 tabs at the
// rows and columns the sheet's pages use.

#include "CDynamicConfigDlg.h"
#include "CDynamicPropertySheet.h"
#include "ConsoleConfigRecords.h"
#include "WireEnums.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The two benchmarks share these counts, so both build 8 * 50 = 400 label and edit pairs. Changing
// either one keeps the comparison like for like.
constexpr int kPages = 8;
constexpr int kPerPage = 50;

QApplication& App() {
    // QApplication keeps references to argc and argv for its whole life, so both have static
    // storage here instead of living on the stack.
    static int argc = 1;
    static char name[] = "sheets-bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Made on the first call and never deleted; both benchmarks get the same instance, as Qt
    // allows only one application object at a time.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

ConsoleConfigDescription Description() {
    ConsoleConfigDescription description;
    for (int page = 0; page < kPages; ++page) {
        ConsoleConfigSection section;
        section.name = L"section" + std::to_wstring(page);
        section.label = L"Page " + std::to_wstring(page);
        // Parameter names repeat from page to page: "key0" occurs in all eight sections, and only
        // the section name, such as "section3", tells them apart.
        for (int i = 0; i < kPerPage; ++i) {
            ConsoleConfigParameter parameter;
            parameter.type = MP_STRING;
            parameter.name = L"key" + std::to_wstring(i);
            parameter.label = L"Setting number " + std::to_wstring(i);
            parameter.value = L"value " + std::to_wstring(i);
            section.parameters.push_back(parameter);
        }
        description.sections.push_back(section);
    }
    return description;
}

void BM_DynamicSheet(benchmark::State& state) {
    App();
    const ConsoleConfigDescription description = Description();
    for (auto _ : state) {
        // The sheet holds the address of this record, so the record is declared first and is
        // destroyed after the sheet. Both are made and destroyed inside the timed loop.
        ConsoleNodeConfigRecord record;
        CDynamicPropertySheet sheet(description, &record, QStringLiteral("Configuration"), 0);
        sheet.show();
        for (int page = 0; page < kPages; ++page) sheet.Tabs()->setCurrentIndex(page);
        // The queued events are handled within the measured time, so the work they cause is part
        // of the figure.
        QApplication::processEvents();
        benchmark::DoNotOptimize(record.inheritedTree.GetChildren().size());
    }
}

void BM_PlainWidgets(benchmark::State& state) {
    App();
    // Built once before the loop, so that making the texts is not timed.
    const ConsoleConfigDescription description = Description();
    for (auto _ : state) {
        QTabWidget tabs;
        tabs.resize(552, 506);
        for (const ConsoleConfigSection& section : description.sections) {
            // The page has no parent until addTab hands it to tabs, which then deletes it together
            // with its labels and edits.
            auto* page = new QWidget();
            const DynamicConfigLayout::Columns columns = DynamicConfigLayout::ColumnsFor(500, 100);
            int y = 10;
            for (const ConsoleConfigParameter& parameter : section.parameters) {
                auto* label = new QLabel(QString::fromStdWString(parameter.label), page);
                label->setGeometry(columns.labelLeft, y, columns.labelWidth, DynamicConfigLayout::kRowHeight);
                auto* edit = new QLineEdit(QString::fromStdWString(parameter.value), page);
                edit->setGeometry(columns.controlLeft, y, columns.controlWidth, DynamicConfigLayout::kRowHeight);
                y += 30;
            }
            // After 50 rows of 30 y has gone from 10 to 1510, so the page is asked to be 1520
            // high.
            page->resize(500, y + 10);
            tabs.addTab(page, QString::fromStdWString(section.label));
        }
        tabs.show();
        for (int page = 0; page < kPages; ++page) tabs.setCurrentIndex(page);
        QApplication::processEvents();
        benchmark::DoNotOptimize(tabs.count());
    }
}

}  // namespace

BENCHMARK(BM_DynamicSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWidgets)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
