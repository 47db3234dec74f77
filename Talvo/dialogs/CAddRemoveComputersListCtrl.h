#pragma once
// The computers an import adds (mode 0) or removes (mode 1), over the
// import's shared record list: columns display name, node path and host
// name. An add and a remove of the same computer that follow one another
// cancel out and show in neither list. In the add list cells can be edited
// (the edit goes straight into the record); in both lists Delete (or the
// page's delete button) drops the selected computers from the record list,
// after which the owner refills the lists, so that no row outlives its
// record.

#include "ConsoleRecords.h"

#include <QTreeWidget>

#include <functional>
#include <vector>

class CAddRemoveComputersListCtrl : public QTreeWidget {
public:
    static constexpr int kAddList = 0;
    static constexpr int kRemoveList = 1;

    explicit CAddRemoveComputersListCtrl(QWidget* parent = nullptr);

    void SetRecords(int mode, std::vector<AddRemoveNodeRecord>* records);
    // Rebuilds the rows from the record list.
    void FillRows();
    // Removes the records of the selected rows from the list, then tells
    // the owner.
    void DeleteSelected();
    // Called after records were removed (the owner refills its lists).
    void SetRecordsChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    // The record a row shows.
    AddRemoveNodeRecord* RecordOf(int row) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnEdited(QTreeWidgetItem* item, int column);

    int m_mode = -1;
    std::vector<AddRemoveNodeRecord>* m_records = nullptr;
    std::function<void()> m_changed;
    bool m_filling = false;
};
