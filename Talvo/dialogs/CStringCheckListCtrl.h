#pragma once
// A one-column list with check boxes over named permission entries: each
// row shows an entry's text, its tooltip the entry's description. The
// checked rows are read and set as a text of permission names. Checking an
// entry with the mouse also checks the entries that name it as linked
// permission, and clearing it clears the entries whose condition is its
// negation; toggling by keyboard changes the row alone.

#include "PermissionCatalogue.h"

#include <QTreeWidget>

#include <string>
#include <vector>

class CStringCheckListCtrl : public QTreeWidget {
public:
    explicit CStringCheckListCtrl(QWidget* parent = nullptr);

    // The column title and the entries (copied); the rows are made from
    // them, every row checked.
    void SetEntries(const std::wstring& title, const PermissionCatalogue& entries);
    // Checks exactly the rows whose name is among the pieces of the text.
    void SetCheckedNames(const std::wstring& text, const std::wstring& separator);
    // The names of the checked rows in row order, joined by the separator.
    void GetCheckedNames(std::wstring& text, const std::wstring& separator) const;

    // The entry a row shows.
    const PermissionCatalogueEntry* EntryOf(int row) const;
    // Where a row's check box is, in viewport coordinates.
    QRect CheckBoxRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void FillRows();
    // The rows linked to the entry whose check state is about to change.
    void PropagateFrom(int row);

    std::vector<PermissionCatalogueEntry> m_entries;
};
