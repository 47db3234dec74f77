#pragma once
// Dialog 400: accounts to add to a node's permissions. The offered accounts
// (401) and the chosen ones (402) are lists titled 7403; 318 moves the
// selected offered entries to the chosen list, 319 moves them back. OK (1)
// is enabled while something is chosen.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <vector>

class CUserCheckList;
class QPushButton;

class CUserGroupChooseUserDlg : public CMMCModalDialog {
public:
    // The accounts offered, in this order.
    CUserGroupChooseUserDlg(const std::vector<UserAccountRecord>& offered, QWidget* parent = nullptr);

    // The chosen account ids, in the chosen list's order.
    std::vector<uint32_t> GetChosen() const;

private:
    void Move(CUserCheckList& from, CUserCheckList& to);
    void EnableOk();

    std::vector<UserAccountRecord> m_offered;
    CUserCheckList* m_available;
    CUserCheckList* m_chosen;
    QPushButton* m_ok;
};
