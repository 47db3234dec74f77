#pragma once
// The host dialog of configuration pages: the entries as a tree on the
// left, the chosen page on the right. OK validates every page and stores
// every page's data; the dialog answers IDOK only when every page stored
// its data, else it stays open on the page that failed.

#include "CfgPageKit/CDlgPageInfoArray.h"
#include "DataTypes/CPluginConfigData.h"

#include <QDialog>

#include <memory>

class QStackedWidget;
class QTreeWidget;

// Once per process before the first host dialog (the host program's Qt
// application must exist).
extern "C" void InitCfgPageKit();

class CSettingsMainDlg : public QDialog {
public:
    // instance and style are the caller's module and options: kept for the
    // callers' sake, they change nothing here.
    CSettingsMainDlg(void* instance = nullptr, bool modal = true, int style = 0, QWidget* parent = nullptr);
    ~CSettingsMainDlg() override;

    void SetTitle(const std::wstring& title);
    // The dialog owns the list and its pages from now on.
    void SetDlgPageInfoArray(std::unique_ptr<CDlgPageInfoArray> list);
    CDlgPageInfoArray* GetDlgPageInfoArray() const { return m_list.get(); }
    // The data the pages edit: the base with the own values laid over it.
    void setConfiguration(const CPluginConfigData& base, const CPluginConfigData& own);
    bool getConfiguration(CPluginConfigData& out) const;
    CPluginConfigData& GetCfgData() { return m_data; }

    // Inside another window.
    bool Create(QWidget* parent);
    void InitDialog();
    void CorrectPosSize();
    // Stores every page's data; true when every page stored it.
    bool OnOK();

    // The modal run: IDOK (1) or IDCANCEL (2).
    int DoModal();

    void accept() override;

private:
    QTreeWidget* m_tree;
    QStackedWidget* m_pages;
    std::unique_ptr<CDlgPageInfoArray> m_list;
    CPluginConfigData m_data;
    bool m_stored = false;
};
