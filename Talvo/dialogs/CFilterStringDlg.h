#pragma once
// Dialog 112: the text filter of the event list (edit 275).

#include "CMMCDialogs.h"

#include <string>

class QLineEdit;

class CFilterStringDlg : public CMMCModalDialog {
public:
    explicit CFilterStringDlg(QWidget* parent = nullptr);
    // Before the run: the text shown; after OK: the text entered.
    void SetFilterText(const std::wstring& text);
    std::wstring GetFilterText() const { return m_text; }
    void accept() override;

private:
    QLineEdit* m_edit;
    std::wstring m_text;
};
