#pragma once
// The console's list in report view: a record per row (the caller's word and
// the cells' colours), sorting by a header click that tells hexadecimal
// numbers, decimal numbers and dates apart, and in-place editing of a cell
// through a line edit of its own laid over the cell.
//
// The rows live in the list's own model: a sort classifies the column's
// cells once and then only permutes the model's rows, so selection, focus
// and check marks go with their rows.
//
// The notifications of the parent window are callbacks: sorted (column,
// ascending) after a sort, edited (row, column) after a stored edit.

#include <QIcon>
#include <QString>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QLineEdit;
class CReportModel;

// A column as the list shows it: its title and the alignment of its cells.
class ReportColumn {
public:
    QString text() const { return QString::fromStdWString(title); }
    int textAlignment() const;

    std::wstring title;
    int format = 0;  // CReportCtrl::kLeft, kCenter or kRight
};

// A cell: its text and its image.
class ReportCell {
public:
    QString text() const { return QString::fromStdWString(value); }
    const QIcon& icon() const { return image; }

    std::wstring value;
    QIcon image;
};

// Row state flags; a row is always one of each pair.
enum ReportRowState : unsigned {
    RowAll = 1,
    RowSelected = 2,
    RowUnselected = 4,
    RowChecked = 8,
    RowUnchecked = 16,
    RowFocused = 32,
    RowUnfocused = 64,
};

// What a sort compares for one cell, classified once. A date is kept as its
// wall-clock seconds (the local date and time counted as if on universal
// time): they order as the moments they name, and need no time-zone lookup.
struct ReportSortKey {
    bool isHex = false;
    uint32_t hex = 0;
    bool isDecimal = false;
    double decimal = 0;
    bool isDate = false;
    int64_t date = 0;
    std::wstring text;
};

class CReportCtrl : public QTableView {
public:
    static constexpr int kLeft = 0;
    static constexpr int kCenter = 1;
    static constexpr int kRight = 2;

    explicit CReportCtrl(QWidget* parent = nullptr);
    ~CReportCtrl() override;

    // Made as a child of the parent with the id as object name, over the
    // rectangle or else the parent's client area.
    virtual bool CreateReport(QWidget* parent, int controlId, const QRect* rect = nullptr);
    // Called when an edited text differs from the cell's; true stores it.
    virtual bool ValidateCellText(int row, int column, const std::wstring& text);

    // Columns: "title,width,alignment;..." (empty pieces skipped; width 100
    // and left-aligned by default). Drops every row and column first.
    bool SetColumnsFromSpec(const std::wstring& spec);
    int InsertReportColumn(int index, const std::wstring& title, int format = kLeft, int width = 100);
    bool DeleteReportColumn(int index);
    bool DeleteAllColumns();
    int GetColumnCount() const;
    // The column's description or the cell, or null; valid until the next
    // change of the list.
    const ReportColumn* horizontalHeaderItem(int column) const;
    const ReportCell* item(int row, int column) const;

    // Rows. InsertRow returns the row's index or -1.
    int InsertRow(int index, std::initializer_list<std::wstring> texts);
    int InsertRow(int index, const std::vector<std::wstring>& texts);
    bool DeleteRow(int row, bool selectNext = false);
    int DeleteRows(unsigned filter);
    int GetRowCount() const;
    std::wstring GetCellText(int row, int column) const;
    bool SetCellText(int row, int column, const std::wstring& text);
    bool SetCellImage(int row, int column, const QIcon& icon);

    void SetRowData(int row, uintptr_t data);
    uintptr_t GetRowData(int row) const;

    unsigned GetRowStates(int row) const;
    bool RowMatchesStates(int row, unsigned filter) const;
    bool SetRowStates(int row, unsigned flags);
    int SetAllRowStates(unsigned filter, unsigned flags);
    int CountRows(unsigned filter) const;
    void GetSelectedRows(std::vector<int>& rows) const;

    bool SetSortable(bool on);
    bool IsSortable() const;
    void SortByColumn(int column, bool ascending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_sortAscending; }
    // The header click: a second click on the ascending sort column sorts
    // it descending, every other click ascending.
    void OnColumnClick(int column);

    void SetEditable(bool on);
    bool IsEditable() const { return m_editable; }
    bool StartCellEdit(int row, int column);
    bool EndCellEdit(bool store);
    bool IsEditingCell() const;
    int GetEditRow() const { return m_editRow; }
    int GetEditColumn() const { return m_editColumn; }
    QLineEdit* GetEditBox() const { return m_edit; }

    // The comparison of two cells: -1, 0 or 1.
    static int CompareTexts(const std::wstring& a, const std::wstring& b);
    static ReportSortKey ClassifyText(std::wstring text);
    static int CompareKeys(const ReportSortKey& a, const ReportSortKey& b);
    // The base-16 reading of the C library as on a 32-bit unsigned long:
    // true when it takes the whole text.
    static bool ParseHex(const std::wstring& text, uint32_t& value);
    // A date and time as FormatDateTime writes it in the current locale, as
    // seconds since the epoch.
    static bool ParseDate(const std::wstring& text, int64_t& value);
    // The same text as wall-clock seconds (see ReportSortKey).
    static bool ParseWallClock(const std::wstring& text, int64_t& value);

    std::function<void(int column, bool ascending)> onSorted;
    std::function<void(int row, int column)> onEdited;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ForgetSort();
    void SortRows();
    void HandleClick(QMouseEvent* event, bool doubleClick);
    bool HandleEditKey(int key);

    CReportModel* m_model = nullptr;
    QLineEdit* m_edit = nullptr;
    bool m_editable = false;
    int m_editRow = -1;
    int m_editColumn = -1;
    int m_editAlignment = kLeft;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_sortable = true;
};
