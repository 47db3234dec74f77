#pragma once
// The console's main window over Qt: the scope tree on the left, the result
// pane on the right (a list, a text browser for URL views, a slot for a
// hosted control), the Action and View menus and the context menus from
// the snap-in's entries, and a status line with the command's status text.
// The host's model (scope items, views, results) is the headless host; the
// window shows it and passes the user's actions to it.

#include "IConsoleServices.h"
#include "mmc/CHeadlessHost.h"

#include <QMainWindow>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

class CHeadlessMenu;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QToolBar;

class CConsoleWindow : public QMainWindow, public IConsoleServices {
public:
    CConsoleWindow();
    ~CConsoleWindow() override;

    // Starts the snap-in in the window's host, expands the root and runs
    // its connect command.
    bool StartSnapIn(IComponentData* snapIn);
    void StopSnapIn();
    CHeadlessHost* Host() const { return m_host.get(); }
    // Shows the model again (tree, result pane, status).
    void Refresh();
    // Expands every scope item that was expanded in the model.
    void ExpandShown();
    // Selects a scope item as a click in the tree does: a never-expanded
    // item is expanded first, then its results are shown.
    void SelectScope(HSCOPEITEM id);
    QMenu* ActionMenu() const { return m_actionMenu; }

    // IConsoleServices
    int MessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) override;
    void PostToUiThread(std::function<void()> task) override;
    bool RunLoginDialog(CStaticNode& root, std::wstring& server, std::wstring& login, std::wstring& password,
                        bool& settingsChanged) override;
    bool HasWindow() const override { return true; }
    void* MainWindow() override { return static_cast<QWidget*>(this); }
    int SetCursor(int cursor) override;
    // A server call waits in a local loop that keeps the window painted and
    // drops the user's input; the tree and the results are shown anew once
    // the last wait ended.
    void RunWhileWaiting(const std::function<void()>& work) override;
    bool IsUiThread() const override;

private:
    // Runs the oldest task PostToUiThread queued.
    void RunPostedTask();
    void FillTree(QTreeWidgetItem* parent, HSCOPEITEM item);
    void ShowResults();
    void OnScopeSelected();
    void OnScopeExpanded(QTreeWidgetItem* item);
    // The entries inserted at one point (submenus nested at their popup's
    // id); the command runs for the scope item, or for the result selection
    // when scope is 0. Which entries: the View menu's or the others.
    enum class MenuPart { All, ViewOnly, WithoutView };
    void FillMenu(QMenu* menu, const CHeadlessMenu& entries, HSCOPEITEM scope, MenuPart part = MenuPart::All);
    void FillMenuAt(QMenu* menu, const CHeadlessMenu& entries, long insertionPoint, HSCOPEITEM scope);
    void RunCommand(HSCOPEITEM scope, long command);
    // The toolbar buttons the selected node attached.
    void ShowToolbars();
    HSCOPEITEM ItemOf(QTreeWidgetItem* item) const;

    std::unique_ptr<CHeadlessHost> m_host;
    QTreeWidget* m_tree;
    QStackedWidget* m_pane;
    QTableWidget* m_list;
    QTextBrowser* m_browser;
    QLabel* m_controlSlot;
    QMenu* m_actionMenu;
    QMenu* m_viewMenu;
    QToolBar* m_toolbar;
    bool m_refreshing = false;
    // Waits running now, and whether posted work changed the model during
    // one (the window is refreshed after the last).
    int m_waits = 0;
    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
    bool m_refreshAfterWait = false;
};
