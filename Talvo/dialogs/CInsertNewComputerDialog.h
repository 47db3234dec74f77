#pragma once
// Dialog 159: the display name (edit 127) and host name (edit 133) of a new
// computer, or in edit mode the host name of an existing one (127 disabled,
// title 7335). Leaving 127 fills an empty host name with the display name.
// OK refuses a display name that is empty or has blanks at either end
// (7043), such a host name and the names of this computer itself,
// "localhost" and "127.0.0.1" in any case (7044).

#include "CMMCDialogs.h"

#include <string>

class QLineEdit;

class CInsertNewComputerDialog : public CMMCModalDialog {
public:
    CInsertNewComputerDialog(bool insertMode, QWidget* parent = nullptr);
    // The caller fills both before the run (edit mode).
    void SetNames(const std::wstring& displayName, const std::wstring& hostName);
    std::wstring GetDisplayName() const { return m_displayName; }
    std::wstring GetHostName() const { return m_hostName; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnDisplayNameLeft();

    QLineEdit* m_displayEdit;
    QLineEdit* m_hostEdit;
    bool m_insertMode;
    std::wstring m_displayName;
    std::wstring m_hostName;
};
