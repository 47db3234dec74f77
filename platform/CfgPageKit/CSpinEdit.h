#pragma once
// A number edit within a range.

#include <QSpinBox>

class CSpinEdit : public QSpinBox {
public:
    explicit CSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {}
    // flag: wrap around at the ends.
    void SetRange(int low, int high, bool flag) {
        setRange(low, high);
        setWrapping(flag);
    }
};
