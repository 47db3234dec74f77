#pragma once
// Dialog 481: finds the computers and groups below a group whose names
// hold a pattern (edit 270; the search kind is the radio group from 469).
// Each click on Find (471) asks the server for the next match after the
// last one and selects it in the console tree, expanding the groups on its
// way. Matches the user may not browse are passed over; a server that
// answers a match it answered before during one click ends the click, so a
// search that wraps around cannot loop.

#include "CMMCDialogs.h"

#include <cstdint>
#include <string>

class CServerConnection;
class QButtonGroup;
class QLineEdit;
namespace console {
class CGroupNode;
}

class CComputerSearchDlg : public CMMCDialog {
public:
    CComputerSearchDlg(CServerConnection& connection, console::CGroupNode& group, QWidget* parent = nullptr);

    // One search from the last match on (button 471).
    void Search();
    int32_t GetLastFound() const { return m_lastFound; }

private:
    console::CGroupNode& m_group;
    CServerConnection& m_connection;
    int32_t m_lastFound = 0;
    std::wstring m_pattern;
    int m_searchKind = 1;
    QLineEdit* m_edit;
    QButtonGroup* m_kinds;
};
