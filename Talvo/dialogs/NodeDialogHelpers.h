#pragma once
// What the small node dialogs share: the name rule, the refusal box and
// their OK and Cancel buttons.

#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "corlibw/StringUtils.h"
#include "mmc/MmcTypes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace node_dialogs {

// Not empty and without blanks at either end.
inline bool IsTrimmedName(const std::wstring& text) {
    std::wstring trimmed = text;
    return !text.empty() && trim(trimmed) == text;
}

// The message in a box of the dialog (no caption of its own); the focus
// goes to the edit with its text selected.
inline void Refuse(uint32_t message, QLineEdit* edit) {
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message), std::wstring(), MB_OK);
    edit->setFocus();
    edit->selectAll();
}

inline QDialogButtonBox* AddButtons(QDialog* dialog, QVBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

}  // namespace node_dialogs
