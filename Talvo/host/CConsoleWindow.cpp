/*
 * Shows the model of a headless host in Qt widgets and turns the user's clicks into calls on the
 * model's view 0. Typically a handler changes the model, Refresh rebuilds the tree, result pane,
 * toolbar and status line from it, and ExpandShown reopens the nodes. Rebuilding the tree fires
 * the tree's own signals, so m_refreshing keeps the handlers quiet meanwhile. Work from other
 * threads enters through a locked queue and runs on the window's thread; while a server call
 * waits, the rebuild is put off. The host exists from StartSnapIn until StopSnapIn.
 */
#include "CConsoleWindow.h"

#include "CWaitEventLoop.h"
#include "SnapInEntry.h"
#include "mmc/CHeadlessMenu.h"
#include "mmc/CHeadlessView.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
// Each tree item keeps its scope id under this role; ItemOf reads it back. The tree items
// themselves die with every Refresh, so the id is the lasting link to the model.
constexpr int kScopeRole = Qt::UserRole + 1;

}  // namespace

CConsoleWindow::CConsoleWindow() {
    setObjectName("talvo");
    setWindowTitle(QStringLiteral("Orlani Enterprise Console"));
    auto* splitter = new QSplitter(this);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName("scope");
    m_tree->setHeaderHidden(true);
    m_pane = new QStackedWidget(splitter);
    m_list = new QTableWidget(m_pane);
    m_list->setObjectName("results");
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->verticalHeader()->hide();
    m_browser = new QTextBrowser(m_pane);
    m_browser->setObjectName("page");
    m_controlSlot = new QLabel(m_pane);
    m_controlSlot->setObjectName("control");
    m_pane->addWidget(m_list);
    m_pane->addWidget(m_browser);
    m_pane->addWidget(m_controlSlot);
    // Index 1 is the result pane: it takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    m_actionMenu = menuBar()->addMenu(tr("&Action"));
    m_viewMenu = menuBar()->addMenu(tr("&View"));
    m_toolbar = addToolBar(tr("Node"));
    m_toolbar->setObjectName("toolbar");
    statusBar()->showMessage(QString());
    resize(900, 560);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnScopeSelected(); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnScopeExpanded(item); });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu belongs to the node under the pointer, which need not be the selected one.
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = m_tree->itemAt(at);
        if (!item || !m_host) return;
        QMenu menu;
        FillMenu(&menu, m_host->View(0).ScopeMenu(ItemOf(item)), ItemOf(item));
        if (!menu.isEmpty()) menu.exec(m_tree->viewport()->mapToGlobal(at));
    });
    // The Action menu holds the node's entries but its view entries, which
    // the View menu holds.
    connect(m_actionMenu, &QMenu::aboutToShow, this, [this] {
        // Filled anew at each opening, since the entries depend on the node selected at that
        // moment.
        m_actionMenu->clear();
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item || !m_host) return;
        FillMenu(m_actionMenu, m_host->View(0).ScopeMenu(ItemOf(item)), ItemOf(item), MenuPart::WithoutView);
        // The Properties verb of the selected node.
        if (m_host->View(0).VerbStates(MMC_VERB_PROPERTIES) & ENABLED) {
            if (!m_actionMenu->isEmpty()) m_actionMenu->addSeparator();
            QAction* properties = m_actionMenu->addAction(tr("Properties"));
            properties->setObjectName("properties");
            connect(properties, &QAction::triggered, this, [this] {
                m_host->View(0).RunProperties();
                Refresh();
                ExpandShown();
            });
        }
    });
    connect(m_viewMenu, &QMenu::aboutToShow, this, [this] {
        m_viewMenu->clear();
        if (QTreeWidgetItem* item = m_tree->currentItem(); item && m_host)
            FillMenu(m_viewMenu, m_host->View(0).ScopeMenu(ItemOf(item)), ItemOf(item), MenuPart::ViewOnly);
    });
    // The result list: the selection's context menu and the double-click.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!m_host || m_list->selectedItems().isEmpty()) return;
        QMenu menu;
        // Scope 0 makes RunCommand act on the selected results instead of on a tree node.
        FillMenu(&menu, m_host->View(0).SelectionMenu(), 0);
        if (!menu.isEmpty()) menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_refreshing || !m_host) return;
        // Table row n shows result n, as ShowResults filled it, so the row numbers go to the model
        // unchanged. Sorting the table by itself would break this.
        std::vector<size_t> rows;
        for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
            rows.push_back(static_cast<size_t>(index.row()));
        m_host->View(0).SelectResults(rows);
        // Only the toolbar and the status line are renewed here. A full Refresh would clear the
        // list and with it the selection just made.
        ShowToolbars();
        statusBar()->showMessage(Q(m_host->View(0).StatusText()));
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (!m_host) return;
        m_host->View(0).DoubleClick(static_cast<size_t>(row));
        Refresh();
        ExpandShown();
    });
}

// The host is stopped while the window's other members still exist.
CConsoleWindow::~CConsoleWindow() { StopSnapIn(); }

// Answers 0 for a null item and for an item without a stored id, so 0 must never be a real scope
// id; OnScopeSelected and RunCommand rely on that.
HSCOPEITEM CConsoleWindow::ItemOf(QTreeWidgetItem* item) const {
    return item ? static_cast<HSCOPEITEM>(item->data(0, kScopeRole).toLongLong()) : 0;
}

// The root is expanded and selected in the model before the connect command runs, and the window
// is rebuilt afterwards because the command may change the tree. False means that the host did not
// start, and then nothing is shown.
bool CConsoleWindow::StartSnapIn(IComponentData* snapIn) {
    m_host = std::make_unique<CHeadlessHost>(snapIn);
    if (FAILED(m_host->Start())) return false;
    m_host->Expand(m_host->Root());
    Refresh();
    m_host->View(0).SelectScope(m_host->Root());
    // At start the console runs the root's connect command.
    m_host->View(0).RunScopeCommand(m_host->Root(), kTalvoConnectCommand);
    Refresh();
    ExpandShown();
    return true;
}

// May be called repeatedly, as the destructor does after an explicit stop: the second call finds
// no host.
void CConsoleWindow::StopSnapIn() {
    if (m_host) m_host->Stop();
    m_host.reset();
}

void CConsoleWindow::FillTree(QTreeWidgetItem* parent, HSCOPEITEM id) {
    for (HSCOPEITEM child : m_host->Children(id)) {
        auto* item = new QTreeWidgetItem(parent, QStringList(Q(m_host->DisplayName(child))));
        item->setData(0, kScopeRole, static_cast<qlonglong>(child));
        const auto* scope = m_host->Item(child);
        // A node that announces children not yet listed gets an expand arrow. Without it Qt would
        // draw none on an item with no child items, and the user could not open the node to have
        // them listed.
        if (scope && scope->cChildren > 0) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        FillTree(item, child);
    }
}

// Clearing the tree deletes its items, so the selection is carried over by scope id, and pointers
// to tree items must not be kept across this call. If the selected node has gone, no item is made
// current. Only the root comes back open, which is why callers follow up with ExpandShown.
void CConsoleWindow::Refresh() {
    if (!m_host) return;
    // Without the flag, clearing the tree and setting the current item would run OnScopeSelected
    // in the middle of the rebuild.
    m_refreshing = true;
    const HSCOPEITEM selected = m_host->View(0).SelectedScope();
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, QStringList(Q(m_host->DisplayName(m_host->Root()))));
    root->setData(0, kScopeRole, static_cast<qlonglong>(m_host->Root()));
    FillTree(root, m_host->Root());
    m_tree->expandItem(root);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (ItemOf(*it) == selected) m_tree->setCurrentItem(*it);
    m_refreshing = false;
    ShowResults();
    ShowToolbars();
    statusBar()->showMessage(Q(m_host->View(0).StatusText()));
}

// Each expandItem can fire itemExpanded, but OnScopeExpanded returns at once for a node already
// marked expandedOnce. That test keeps the tree from being rebuilt under this iterator.
void CConsoleWindow::ExpandShown() {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const auto* scope = m_host->Item(ItemOf(*it));
        if (scope && scope->expandedOnce) m_tree->expandItem(*it);
    }
}

void CConsoleWindow::ShowResults() {
    CHeadlessView& view = m_host->View(0);
    // A page or a control fills the pane by itself; only the list kind goes on to the table below.
    switch (view.PaneKind()) {
    case EResultPaneKind::Url:
        m_browser->setSource(QUrl(Q(view.ViewType())));
        m_pane->setCurrentWidget(m_browser);
        return;
    case EResultPaneKind::Control:
        m_controlSlot->setText(Q(view.ViewType()));
        m_pane->setCurrentWidget(m_controlSlot);
        return;
    case EResultPaneKind::List: break;
    }
    const auto& columns = view.Columns();
    // A view without columns still gets one, titled Name, so that its results have a place to
    // appear.
    const int columnCount = columns.empty() ? 1 : static_cast<int>(columns.size());
    // This drops the cells, headers and selection but keeps the table's size, so both counts are
    // set again. The column count comes before the titles because Qt ignores titles beyond the
    // existing columns.
    m_list->clear();
    m_list->setColumnCount(columnCount);
    QStringList titles;
    for (const auto& column : columns) titles << Q(column.title);
    if (titles.isEmpty()) titles << tr("Name");
    m_list->setHorizontalHeaderLabels(titles);
    // A width of zero or less leaves the column at the width it has.
    for (size_t column = 0; column < columns.size(); ++column)
        if (columns[column].width > 0) m_list->setColumnWidth(static_cast<int>(column), columns[column].width);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setRowCount(static_cast<int>(view.Results().size()));
    for (size_t row = 0; row < view.Results().size(); ++row)
        for (int column = 0; column < columnCount; ++column)
            m_list->setItem(static_cast<int>(row), column, new QTableWidgetItem(Q(view.ResultText(row, column))));
    m_pane->setCurrentWidget(m_list);
}

void CConsoleWindow::OnScopeSelected() {
    if (m_refreshing || !m_host) return;
    const HSCOPEITEM id = ItemOf(m_tree->currentItem());
    if (id == 0) return;
    const auto* scope = m_host->Item(id);
    // The flag also decides at the end whether the tree is rebuilt. For a node expanded earlier,
    // renewing the result pane, toolbar and status line is enough.
    const bool expand = scope && !scope->expandedOnce;
    // A node selected before it was ever expanded lists its children first.
    if (expand) m_host->Expand(id);
    m_host->View(0).SelectScope(id);
    ShowResults();
    ShowToolbars();
    statusBar()->showMessage(Q(m_host->View(0).StatusText()));
    // The tree is rebuilt once the selection signal has returned.
    if (expand)
        QTimer::singleShot(0, this, [this] {
            Refresh();
            ExpandShown();
        });
}

// Unlike OnScopeSelected this is not called by a tree signal, so it rebuilds the tree directly. An
// id that the model does not know is ignored.
void CConsoleWindow::SelectScope(HSCOPEITEM id) {
    if (!m_host) return;
    const auto* scope = m_host->Item(id);
    if (!scope) return;
    if (!scope->expandedOnce) m_host->Expand(id);
    m_host->View(0).SelectScope(id);
    Refresh();
    ExpandShown();
}

// Only the first opening asks the model for children. Later ones, and those made by ExpandShown,
// end at the expandedOnce test.
void CConsoleWindow::OnScopeExpanded(QTreeWidgetItem* item) {
    if (m_refreshing || !m_host) return;
    const HSCOPEITEM id = ItemOf(item);
    const auto* scope = m_host->Item(id);
    if (!scope || scope->expandedOnce) return;
    m_host->Expand(id);
    Refresh();
    ExpandShown();
}

void CConsoleWindow::FillMenu(QMenu* menu, const CHeadlessMenu& entries, HSCOPEITEM scope, MenuPart part) {
    // Top-level entries are those not inside a submenu; the View menu shows
    // the ones inserted at the view point, the Action menu the others, in
    // the order of the console's insertion points.
    std::vector<long> points = {CCM_INSERTIONPOINTID_PRIMARY_TOP, CCM_INSERTIONPOINTID_PRIMARY_NEW,
                                CCM_INSERTIONPOINTID_PRIMARY_TASK, CCM_INSERTIONPOINTID_PRIMARY_VIEW};
    // Tells whether an insertion point is really the id of a submenu entry. Such entries are added
    // by FillMenuAt inside their submenu; taking their point as a top-level one would show them
    // twice.
    const auto isPopup = [&](long id) {
        return std::any_of(entries.Entries().begin(), entries.Entries().end(), [&](const auto& e) {
            return e.commandId == id && ((e.flags & MF_POPUP) || (e.specialFlags & CCM_SPECIAL_SUBMENU));
        });
    };
    // Other points follow the four known ones in order of first appearance, each once. With
    // entries at top, 77, view and 77, where 77 is no submenu, the order is top, new, task, view,
    // 77.
    for (const auto& entry : entries.Entries())
        if (!isPopup(entry.insertionPoint) &&
            std::find(points.begin(), points.end(), entry.insertionPoint) == points.end())
            points.push_back(entry.insertionPoint);
    for (const long point : points) {
        const bool view = point == CCM_INSERTIONPOINTID_PRIMARY_VIEW;
        if ((part == MenuPart::ViewOnly && !view) || (part == MenuPart::WithoutView && view)) continue;
        // A separator goes in only when the menu already has something and this point has an
        // entry, so empty points leave no stray lines and the menu does not begin with one.
        if (!menu->isEmpty() && std::any_of(entries.Entries().begin(), entries.Entries().end(),
                                            [&](const auto& e) { return e.insertionPoint == point; }))
            menu->addSeparator();
        FillMenuAt(menu, entries, point, scope);
    }
}

// Nests by id: a submenu entry with command id 5 collects the entries whose insertion point is 5,
// by calling this method again with 5 as the point. The scope is handed down unchanged, so nested
// commands run for the same node.
void CConsoleWindow::FillMenuAt(QMenu* menu, const CHeadlessMenu& entries, long insertionPoint, HSCOPEITEM scope) {
    for (const auto& entry : entries.Entries()) {
        if (entry.insertionPoint != insertionPoint) continue;
        if ((entry.flags & MF_SEPARATOR) || (entry.specialFlags & CCM_SPECIAL_SEPARATOR)) {
            menu->addSeparator();
            continue;
        }
        // Either flag alone is enough to disable the entry.
        const bool enabled = !(entry.flags & (MF_GRAYED | MF_DISABLED));
        if ((entry.flags & MF_POPUP) || (entry.specialFlags & CCM_SPECIAL_SUBMENU)) {
            QMenu* submenu = menu->addMenu(Q(entry.name));
            submenu->setEnabled(enabled);
            FillMenuAt(submenu, entries, entry.commandId, scope);
            continue;
        }
        QAction* action = menu->addAction(Q(entry.name));
        action->setEnabled(enabled);
        // The action must be checkable first, since Qt ignores setChecked on one that is not.
        if (entry.flags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (entry.specialFlags & CCM_SPECIAL_DEFAULT_ITEM) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        action->setStatusTip(Q(entry.statusText));
        const long command = entry.commandId;
        connect(action, &QAction::hovered, this, [this, tip = Q(entry.statusText)] { statusBar()->showMessage(tip); });
        // The ids are captured by value: RunCommand rebuilds the tree, and neither the entries nor
        // the tree item need to outlive the filling of the menu.
        connect(action, &QAction::triggered, this, [this, scope, command] { RunCommand(scope, command); });
    }
}

// A command may change the tree, the results or the buttons, so the whole window is shown anew
// whichever way it ran.
void CConsoleWindow::RunCommand(HSCOPEITEM scope, long command) {
    if (!m_host) return;
    if (scope)
        m_host->View(0).RunScopeCommand(scope, command);
    else
        m_host->View(0).RunSelectionCommand(command);
    Refresh();
    ExpandShown();
}

void CConsoleWindow::ShowToolbars() {
    m_toolbar->clear();
    if (!m_host) return;
    for (CHeadlessToolbar* toolbar : m_host->View(0).AttachedToolbars()) {
        // Sets off one attached toolbar from the next; the first visible group gets no line before
        // it.
        if (!m_toolbar->actions().isEmpty()) m_toolbar->addSeparator();
        for (const CHeadlessToolbar::Button& button : toolbar->Buttons()) {
            if (button.type & TBSTYLE_SEP) {
                m_toolbar->addSeparator();
                continue;
            }
            if (toolbar->HasState(button.command, HIDDEN)) continue;
            QAction* action = m_toolbar->addAction(Q(button.text));
            action->setToolTip(Q(button.tooltip));
            action->setEnabled(toolbar->HasState(button.command, ENABLED));
            // Qt has one pressed look for an action, so the model's checked and pressed states
            // both map to it.
            if (toolbar->HasState(button.command, CHECKED) || toolbar->HasState(button.command, BUTTONPRESSED)) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // Copied because the click comes long after this loop's button reference has ended.
            const int command = button.command;
            connect(action, &QAction::triggered, this, [this, command] {
                m_host->View(0).ClickToolbarButton(command);
                Refresh();
                ExpandShown();
            });
        }
    }
    // With no buttons to show, the bar is hidden rather than left as an empty strip.
    m_toolbar->setVisible(!m_toolbar->actions().isEmpty());
}

// In the Win32 flags the lowest four bits choose the buttons and the next four the icon. MB_YESNO
// with MB_ICONQUESTION is 0x24: 0x24 & 0xF is 4, giving Yes and No, and 0x24 & 0xF0 is 0x20,
// giving the question icon. Button sets not listed here show OK alone, and other icon values show
// the information icon.
int CConsoleWindow::MessageBox(intptr_t, const std::wstring& text, const std::wstring& caption, unsigned flags) {
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if ((flags & 0xF) == MB_YESNO) buttons = QMessageBox::Yes | QMessageBox::No;
    if ((flags & 0xF) == MB_OKCANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if ((flags & 0xF) == MB_YESNOCANCEL) buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox::Icon icon = QMessageBox::Information;
    if ((flags & 0xF0) == MB_ICONWARNING) icon = QMessageBox::Warning;
    if ((flags & 0xF0) == MB_ICONERROR) icon = QMessageBox::Critical;
    if ((flags & 0xF0) == MB_ICONQUESTION) icon = QMessageBox::Question;
    // An open modal dialog becomes the parent, so that the box appears above it and not behind it
    // on the main window.
    QMessageBox box(icon, Q(caption), Q(text), buttons,
                    QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this);
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

void CConsoleWindow::PostToUiThread(std::function<void()> task) {
    // The task itself goes through a queue of ours, under a lock every
    // thread (and the thread checker) sees; Qt's queue only says that one
    // is waiting. One notice per task keeps the order and the one-by-one
    // run of posted work.
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(task));
    }
    // Queued even when the caller is on the window's thread, so the task never runs inside this
    // call. With the window as context object, Qt drops the notice if the window is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] { RunPostedTask(); }, Qt::QueuedConnection);
}

// The lock covers only the removal from the queue. The task runs without it, because it may post
// further work, and locking the same std::mutex again on one thread is not allowed.
void CConsoleWindow::RunPostedTask() {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        if (m_posted.empty()) return;
        task = std::move(m_posted.front());
        m_posted.pop_front();
    }
    task();
    // During a call the caller is inside the model (and maybe inside a
    // signal of the tree): the tree is rebuilt after the wait.
    if (m_waits > 0) {
        m_refreshAfterWait = true;
        return;
    }
    Refresh();
    ExpandShown();
}

// Another thread has no window to keep alive and simply runs the work. On the window's thread
// waits can nest, since a task run during one may start another, so m_waits counts them. It needs
// no lock, as only that thread touches it.
void CConsoleWindow::RunWhileWaiting(const std::function<void()>& work) {
    if (!CWaitEventLoop::IsUiThread()) {
        work();
        return;
    }
    ++m_waits;
    try {
        CWaitEventLoop::Run(work);
    } catch (...) {
        // The count must also go down when the work throws; left above zero, it would put off the
        // rebuild after every later posted task.
        --m_waits;
        throw;
    }
    // Only the outermost wait rebuilds. With two nested waits the inner end takes the count from 2
    // to 1 and leaves the flag alone; the outer end reaches 0, clears the flag and schedules one
    // Refresh. The timer lets the caller, perhaps still inside a tree signal, return first.
    if (--m_waits == 0 && std::exchange(m_refreshAfterWait, false))
        QTimer::singleShot(0, this, [this] {
            Refresh();
            ExpandShown();
        });
}

bool CConsoleWindow::IsUiThread() const { return CWaitEventLoop::IsUiThread(); }

bool CConsoleWindow::RunLoginDialog(CStaticNode&, std::wstring&, std::wstring&, std::wstring&, bool&) {
    // The window shows the snap-in's own login dialog.
    return false;
}

// Qt stacks override cursors, so one is pushed only on entering the wait state and popped only on
// leaving it. The sequence wait, wait, arrow pushes once and pops once; pushing at each call would
// leave the wait cursor behind.
int CConsoleWindow::SetCursor(int cursor) {
    const int previous = IConsoleServices::SetCursor(cursor);
    constexpr int kWait = 32514;
    if (cursor == kWait && previous != kWait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (cursor != kWait && previous == kWait)
        QApplication::restoreOverrideCursor();
    return previous;
}
