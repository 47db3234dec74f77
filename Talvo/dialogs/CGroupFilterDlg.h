#pragma once
// Dialog 491: the IP filter text of a group (edit 270), by which the server
// finds the group of a computer's address. It reads the text from the
// server when it opens and stores it itself on OK; a piece that is no
// filter is refused before anything is sent. When the text cannot be read
// the dialog can only be cancelled.

#include "CMMCDialogs.h"

#include <cstdint>
#include <string>

class CServerConnection;
class QLineEdit;
class QPushButton;

class CGroupFilterDlg : public CMMCModalDialog {
public:
    CGroupFilterDlg(CServerConnection& connection, uint32_t groupId, QWidget* parent = nullptr);
    void accept() override;

private:
    CServerConnection& m_connection;
    uint32_t m_groupId;
    std::wstring m_filter;
    QLineEdit* m_edit;
    QPushButton* m_ok;
};
