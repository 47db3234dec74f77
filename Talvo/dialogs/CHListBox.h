#pragma once
// A copying list whose horizontal extent is always its widest line: adding
// a wider line widens it, deleting the widest narrows it to the next widest.

#include "CListBoxCopy.h"

class CHListBox : public CListBoxCopy {
public:
    explicit CHListBox(QWidget* parent = nullptr);

    // The index of the new line.
    int AddString(const QString& text);
    // The count of the remaining lines; -1 (and nothing changed) for an
    // index that is not in the list.
    int DeleteString(int index);
    // The widest line's width in pixels (text plus three border widths).
    int GetHorizontalExtent() const { return m_widestExtent; }

private:
    int LineWidth(const QString& text) const;
    void ApplyExtent();

    int m_widestExtent = 0;
};
