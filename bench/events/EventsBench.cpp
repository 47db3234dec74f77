// 10,000 events in the console window's result pane: the events list's
// items (CEventNode) in the host's view, the window showing them (every cell
// asked through the host, as the window does), beside a bare QTreeView over
// a QStandardItemModel filled with the same six columns of texts made
// beforehand. The ratio of the two is the cost of the console's way of
// showing a list.

#include "CConsoleWindow.h"
#include "CEventNode.h"
#include "CEventsNode.h"
#include "CManagementCenter.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 10000;

// The services of a console that nobody logs in to.
class NoLoginServices : public IConsoleServices {
public:
    int MessageBox(intptr_t, const std::wstring&, const std::wstring&, unsigned) override { return 1; }
    void PostToUiThread(std::function<void()> task) override { task(); }
    bool RunLoginDialog(CStaticNode&, std::wstring&, std::wstring&, std::wstring&, bool&) override { return false; }
};

CEventRecord Event(uint32_t id) {
    CEventRecord record;
    record.eventId = id;
    record.level = id % 6;
    record.productId = 3;
    record.productName = L"Scanner";
    record.actorName = L"Guard";
    record.message = L"The scan of volume " + std::to_wstring(id) + L" found nothing";
    record.issueTime = 1700000000 + static_cast<int32_t>(id);
    record.entity.id = 1000 + id % 50;
    record.entity.displayName = L"pc-" + std::to_wstring(id % 50);
    return record;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "events_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

void BM_ConsoleResultPane(benchmark::State& state) {
    App();
    std::wstring error;
    if (!LoadConsoleMessages(KV_TALVO_MESSAGE_FILE, error)) {
        state.SkipWithError("the message catalogue could not be read");
        return;
    }
    NoLoginServices services;
    SetConsoleServices(&services);
    auto* snapIn = new CManagementCenter();
    {
        CConsoleWindow window;
        SetConsoleServices(&services);
        if (!window.StartSnapIn(snapIn)) {
            state.SkipWithError("the snap-in did not start");
            return;
        }
        CHeadlessView& view = window.Host()->View(0);
        CEventsNode owner(snapIn);
        std::vector<std::unique_ptr<CEventNode>> items;
        // The list as the events node leaves it: its six columns only.
        view.DeleteAllRsltItems();
        while (!view.Columns().empty()) view.DeleteColumn(0);
        InsertEventColumns(&view);
        for (int i = 0; i < kEvents; ++i) {
            items.push_back(std::make_unique<CEventNode>(snapIn, Event(static_cast<uint32_t>(i)), &owner));
            items.back()->InsertInto(&view);
        }
        auto* list = window.findChild<QTableWidget*>();
        for (auto _ : state) {
            window.Refresh();
            benchmark::DoNotOptimize(list->rowCount());
        }
        if (!list || list->rowCount() != kEvents || list->columnCount() != 6)
            state.SkipWithError("the pane does not show the events");
        view.DeleteAllRsltItems();
        window.StopSnapIn();
    }
    delete snapIn;
    SetConsoleServices(nullptr);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_BareTreeView(benchmark::State& state) {
    App();
    std::vector<std::vector<QString>> rows;
    for (int i = 0; i < kEvents; ++i) {
        const CEventRecord record = Event(static_cast<uint32_t>(i));
        rows.push_back({QString::fromStdWString(record.entity.displayName), QStringLiteral("Error"),
                        QString::fromStdWString(record.productName), QString::fromStdWString(record.actorName),
                        QString::fromStdWString(record.message), QStringLiteral("11/14/23 22:13:20")});
    }
    QTreeView view;
    QStandardItemModel model;
    view.setModel(&model);
    for (auto _ : state) {
        model.clear();
        model.setColumnCount(6);
        model.setHorizontalHeaderLabels({"Computer", "Level", "Product", "Actor", "Message", "Time"});
        model.setRowCount(kEvents);
        for (int row = 0; row < kEvents; ++row)
            for (int column = 0; column < 6; ++column)
                model.setItem(row, column,
                              new QStandardItem(rows[static_cast<size_t>(row)][static_cast<size_t>(column)]));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_ConsoleResultPane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
