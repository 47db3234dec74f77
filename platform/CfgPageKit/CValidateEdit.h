#pragma once
// A text edit with a validity test that pages call before they store its
// text.

#include <QLineEdit>

class CValidateEdit : public QLineEdit {
public:
    explicit CValidateEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    virtual bool IsValid() const { return true; }
};
