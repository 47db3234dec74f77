#pragma once
// The modeless window of one group (template 437): its computer count (412),
// online count (413) and, per software package but the agent's, how many of
// its computers have it (list 414). The manager owns it; closing it by OK or
// cancel hands it back to the manager, which destroys it after the close.

#include "CGroupInformationManager.h"
#include "CMMCDialogs.h"

#include <QLabel>
#include <QTreeWidget>

class CGroupInformationDlg : public CMMCDialog, public IGroupInformationWindow {
public:
    static constexpr int kTemplateId = 437;

    CGroupInformationDlg(const std::wstring& groupName, CGroupInformationManager& manager,
                         const CGroupComputerInfoRecord& info, const CGroupInformationManager::PackageList& packages);

    void SetInfo(const CGroupComputerInfoRecord& info) override;
    void SetUnknown() override;
    void TakeFocus() override;
    void done(int result) override;

    // The windows the manager makes from now on are these (set at the
    // snap-in's start).
    static void Install();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CGroupInformationManager& m_manager;
    std::wstring m_groupName;
    CGroupComputerInfoRecord m_info;
    QLabel* m_computers;
    QLabel* m_online;
    QTreeWidget* m_products;
    bool m_columnsSized = false;
};
