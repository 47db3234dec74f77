#pragma once
// A check box heading a group of controls.

#include <QCheckBox>

class CGroupCheckBox : public QCheckBox {
public:
    explicit CGroupCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
    int GetCheck() const { return isChecked() ? 1 : 0; }
    void SetCheck(int check) { setChecked(check != 0); }
    // A bold heading when the style has bit 1.
    void SetStyle(int style) {
        QFont f = font();
        f.setBold((style & 1) != 0);
        setFont(f);
    }
};
