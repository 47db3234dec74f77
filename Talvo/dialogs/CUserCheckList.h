#pragma once
// The string lists of the account dialogs: one titled column, an entry per
// text with a number as its data, with check boxes (permission lists) or
// without (account lists, where the selection counts).

#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

class CUserCheckList : public QTreeWidget {
public:
    CUserCheckList(const QString& objectName, const std::wstring& title, bool checkable, QWidget* parent);

    void AddEntry(const std::wstring& text, uintptr_t data, bool checked = false);
    int FindEntry(uintptr_t data) const;
    uintptr_t EntryData(int index) const;
    bool IsChecked(int index) const;
    void SetChecked(int index, bool checked);
    // The data of the checked entries, in list order.
    std::vector<uintptr_t> CheckedData() const;
    // The data of the selected entries, in list order.
    std::vector<uintptr_t> SelectedData() const;
    void RemoveEntry(int index);
    int EntryCount() const { return topLevelItemCount(); }

private:
    bool m_checkable;
};
