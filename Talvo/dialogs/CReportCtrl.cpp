#include "CReportCtrl.h"

#include "corlibw/StringConv.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>

namespace {

// The row's record lives in the row's header item, so that it moves with
// the row whatever happens to the columns.
constexpr int kRowDataRole = Qt::UserRole;

int AlignmentCode(const QTableWidgetItem* header) {
    if (!header) return CReportCtrl::kLeft;
    const Qt::Alignment alignment = Qt::Alignment(header->textAlignment()) & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter) return CReportCtrl::kCenter;
    if (alignment & Qt::AlignRight) return CReportCtrl::kRight;
    return CReportCtrl::kLeft;
}

Qt::Alignment QtAlignment(int code) {
    switch (code) {
    case CReportCtrl::kCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case CReportCtrl::kRight: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const std::wstring piece = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return pieces;
}

template <class T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

CReportCtrl::CReportCtrl(QWidget* parent) : QTableWidget(parent), m_edit(new QLineEdit()) {
    // Report view: whole rows selected, no grid of its own editing, the
    // header always shown.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    m_edit->hide();
    m_edit->installEventFilter(this);
}

CReportCtrl::~CReportCtrl() {
    // The rows go before the edit box, as on window destruction.
    m_editRow = m_editColumn = -1;
    setRowCount(0);
    if (m_edit && !m_edit->parent()) delete m_edit;
}

bool CReportCtrl::CreateReport(QWidget* parent, int controlId, const QRect* rect) {
    if (!parent) return false;
    setParent(parent);
    setObjectName(QString::number(controlId));
    setGeometry(rect ? *rect : parent->rect());
    show();
    return true;
}

bool CReportCtrl::ValidateCellText(int, int, const std::wstring&) { return true; }

// --- columns ---------------------------------------------------------------

bool CReportCtrl::SetColumnsFromSpec(const std::wstring& spec) {
    EndCellEdit(false);
    DeleteRows(RowAll);
    DeleteAllColumns();
    bool inserted = false;
    for (const std::wstring& description : Split(spec, L';')) {
        const std::vector<std::wstring> fields = Split(description, L',');
        if (fields.empty()) continue;
        const int width = fields.size() > 1 ? static_cast<int>(std::wcstol(fields[1].c_str(), nullptr, 10)) : 100;
        const int format = fields.size() > 2 ? static_cast<int>(std::wcstol(fields[2].c_str(), nullptr, 10)) : kLeft;
        if (InsertReportColumn(columnCount(), fields[0], format, width) >= 0) inserted = true;
    }
    return inserted;
}

int CReportCtrl::InsertReportColumn(int index, const std::wstring& title, int format, int width) {
    EndCellEdit(true);
    if (index < 0) return -1;
    if (index > columnCount()) index = columnCount();
    insertColumn(index);
    auto* header = new QTableWidgetItem(QString::fromStdWString(title));
    header->setTextAlignment(QtAlignment(format));
    setHorizontalHeaderItem(index, header);
    setColumnWidth(index, width);
    // The new cells take the system colours like the others.
    const QPalette colours = palette();
    for (int row = 0; row < rowCount(); ++row) {
        auto* cell = new QTableWidgetItem();
        cell->setForeground(colours.color(QPalette::WindowText));
        cell->setBackground(colours.color(QPalette::Base));
        cell->setTextAlignment(QtAlignment(format));
        setItem(row, index, cell);
    }
    return index;
}

bool CReportCtrl::DeleteReportColumn(int index) {
    EndCellEdit(true);
    if (index < 0 || index >= columnCount()) return false;
    removeColumn(index);
    return true;
}

bool CReportCtrl::DeleteAllColumns() {
    while (columnCount() > 0) DeleteReportColumn(0);
    return true;
}

// --- rows --------------------------------------------------------------------

int CReportCtrl::InsertRow(int index, std::initializer_list<std::wstring> texts) {
    return InsertRow(index, std::vector<std::wstring>(texts));
}

int CReportCtrl::InsertRow(int index, const std::vector<std::wstring>& texts) {
    EndCellEdit(true);
    ForgetSort();
    if (index < 0 || columnCount() == 0) return -1;
    if (index > rowCount()) index = rowCount();
    insertRow(index);
    const QPalette colours = palette();
    for (int column = 0; column < columnCount(); ++column) {
        auto* cell = new QTableWidgetItem(
            column < static_cast<int>(texts.size()) ? QString::fromStdWString(texts[column]) : QString());
        cell->setForeground(colours.color(QPalette::WindowText));
        cell->setBackground(colours.color(QPalette::Base));
        cell->setTextAlignment(QtAlignment(AlignmentCode(horizontalHeaderItem(column))));
        setItem(index, column, cell);
    }
    EnsureRecord(index);
    return index;
}

void CReportCtrl::EnsureRecord(int row) {
    if (verticalHeaderItem(row)) return;
    auto* record = new QTableWidgetItem();
    record->setData(kRowDataRole, QVariant::fromValue<qulonglong>(0));
    setVerticalHeaderItem(row, record);
}

bool CReportCtrl::DeleteRow(int row, bool selectNext) {
    if (row < 0 || row >= rowCount()) return false;
    if (m_editRow == row)
        EndCellEdit(false);
    else
        EndCellEdit(true);
    if (selectNext && row + 1 < rowCount()) SetRowStates(row + 1, RowSelected);
    removeRow(row);
    return true;
}

int CReportCtrl::DeleteRows(unsigned filter) {
    EndCellEdit(false);
    setUpdatesEnabled(false);
    int deleted = 0;
    if (filter & RowAll) {
        deleted = rowCount();
        setRowCount(0);
    } else {
        for (int row = 0; row < rowCount();) {
            if (RowMatchesStates(row, filter)) {
                removeRow(row);
                ++deleted;
            } else {
                ++row;
            }
        }
    }
    setUpdatesEnabled(true);
    return deleted;
}

std::wstring CReportCtrl::GetCellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().toStdWString() : std::wstring();
}

bool CReportCtrl::SetCellText(int row, int column, const std::wstring& text) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) return false;
    cell->setText(QString::fromStdWString(text));
    return true;
}

bool CReportCtrl::SetCellImage(int row, int column, const QIcon& icon) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) return false;
    cell->setIcon(icon);
    return true;
}

void CReportCtrl::SetRowData(int row, uintptr_t data) {
    if (QTableWidgetItem* record = verticalHeaderItem(row))
        record->setData(kRowDataRole, QVariant::fromValue<qulonglong>(data));
}

uintptr_t CReportCtrl::GetRowData(int row) const {
    const QTableWidgetItem* record = row >= 0 && row < rowCount() ? verticalHeaderItem(row) : nullptr;
    return record ? static_cast<uintptr_t>(record->data(kRowDataRole).toULongLong()) : 0;
}

// --- row states ------------------------------------------------------------

unsigned CReportCtrl::GetRowStates(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    const bool selected = selectionModel()->isRowSelected(row, QModelIndex());
    const QTableWidgetItem* first = item(row, 0);
    const bool checked = first && (first->flags() & Qt::ItemIsUserCheckable) && first->checkState() != Qt::Unchecked;
    const bool focused = selectionModel()->currentIndex().isValid() && selectionModel()->currentIndex().row() == row;
    return (selected ? RowSelected : RowUnselected) | (checked ? RowChecked : RowUnchecked) |
           (focused ? RowFocused : RowUnfocused);
}

bool CReportCtrl::RowMatchesStates(int row, unsigned filter) const {
    if (filter == 0) return false;
    if (filter & RowAll) return true;
    return (GetRowStates(row) & filter) == filter;
}

bool CReportCtrl::SetRowStates(int row, unsigned flags) {
    if (flags == 0 || row < 0 || row >= rowCount()) return false;
    const QModelIndex index = model()->index(row, 0);
    QItemSelectionModel* selection = selectionModel();
    if (flags & RowSelected) selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (flags & RowUnselected) selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (flags & (RowChecked | RowUnchecked)) {
        QTableWidgetItem* first = item(row, 0);
        if (!first) return false;
        first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
        if (flags & RowChecked) first->setCheckState(Qt::Checked);
        if (flags & RowUnchecked) first->setCheckState(Qt::Unchecked);
    }
    if (flags & RowFocused) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if ((flags & RowUnfocused) && selection->currentIndex().row() == row)
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

int CReportCtrl::SetAllRowStates(unsigned filter, unsigned flags) {
    if (filter == 0 || flags == 0) return 0;
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (!RowMatchesStates(row, filter)) continue;
        SetRowStates(row, flags);
        ++count;
    }
    return count;
}

int CReportCtrl::CountRows(unsigned filter) const {
    if (filter & RowAll) return rowCount();
    int count = 0;
    for (int row = 0; row < rowCount(); ++row)
        if (RowMatchesStates(row, filter)) ++count;
    return count;
}

void CReportCtrl::GetSelectedRows(std::vector<int>& rows) const {
    for (int row = 0; row < rowCount(); ++row)
        if (selectionModel()->isRowSelected(row, QModelIndex())) rows.push_back(row);
}

// --- sorting -----------------------------------------------------------------

bool CReportCtrl::SetSortable(bool on) {
    if (horizontalHeader()->isHidden()) return false;
    m_sortable = on;
    horizontalHeader()->setSectionsClickable(on);
    if (!on) ForgetSort();
    horizontalHeader()->viewport()->update();
    return true;
}

bool CReportCtrl::IsSortable() const { return !horizontalHeader()->isHidden() && m_sortable; }

void CReportCtrl::ForgetSort() {
    m_sortColumn = -1;
    m_sortAscending = true;
}

void CReportCtrl::OnColumnClick(int column) { SortByColumn(column, !(column == m_sortColumn && m_sortAscending)); }

void CReportCtrl::SortByColumn(int column, bool ascending) {
    EndCellEdit(true);
    if (column < 0 || column >= columnCount() || !IsSortable()) return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    if (rowCount() > 1) SortRowRange(0, rowCount() - 1);
    if (onSorted) onSorted(column, ascending);
}

void CReportCtrl::SortRowRange(int first, int last) {
    // Every cell of the column is classified once; the comparisons use the
    // keys.
    std::vector<ReportSortKey> keys;
    keys.reserve(static_cast<size_t>(last) - static_cast<size_t>(first) + 1);
    std::vector<int> order;
    for (int row = first; row <= last; ++row) {
        keys.push_back(ClassifyText(GetCellText(row, m_sortColumn)));
        order.push_back(row - first);
    }
    const bool ascending = m_sortAscending;
    auto less = [&](int a, int b) {
        const int result = CompareKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        return ascending ? result < 0 : result > 0;
    };
    // Quicksort with Hoare's partition around the middle element, recursing
    // into the left part and looping on the right; rows that compare equal
    // keep no particular order.
    auto sortRange = [&](auto&& self, int low, int high) -> void {
        while (low < high) {
            const int pivot = order[static_cast<size_t>(low) + static_cast<size_t>(high - low) / 2];
            int i = low, j = high;
            while (i <= j) {
                while (less(order[static_cast<size_t>(i)], pivot)) ++i;
                while (less(pivot, order[static_cast<size_t>(j)])) --j;
                if (i <= j) {
                    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
                    ++i;
                    --j;
                }
            }
            if (low < j) self(self, low, j);
            low = i;
        }
    };
    sortRange(sortRange, 0, last - first);

    // The rows move physically: states, record, cells (images and texts)
    // are written back in sorted order.
    struct Row {
        unsigned states;
        QTableWidgetItem* record;
        std::vector<QTableWidgetItem*> cells;
    };
    std::vector<Row> rows;
    rows.reserve(order.size());
    // The items move without a notice each; the views hear of the changed
    // rows once at the end.
    QAbstractItemModel* items = model();
    items->blockSignals(true);
    for (int index : order) {
        const int row = first + index;
        Row taken{GetRowStates(row), takeVerticalHeaderItem(row), {}};
        for (int column = 0; column < columnCount(); ++column) taken.cells.push_back(takeItem(row, column));
        rows.push_back(std::move(taken));
    }
    selectionModel()->blockSignals(true);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = first + static_cast<int>(i);
        setVerticalHeaderItem(row, rows[i].record);
        for (int column = 0; column < columnCount(); ++column)
            setItem(row, column, rows[i].cells[static_cast<size_t>(column)]);
        SetRowStates(row, rows[i].states & ~(RowChecked | RowUnchecked | RowUnfocused));
    }
    selectionModel()->blockSignals(false);
    items->blockSignals(false);
    if (columnCount() > 0) emit items->dataChanged(items->index(first, 0), items->index(last, columnCount() - 1));
    viewport()->update();
}

bool CReportCtrl::ParseHex(const std::wstring& text, uint32_t& value) {
    if (text.empty()) return false;
    const wchar_t* begin = text.c_str();
    const wchar_t* p = begin;
    while (std::iswspace(static_cast<wint_t>(*p))) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && std::iswxdigit(static_cast<wint_t>(p[2]))) p += 2;
    if (!std::iswxdigit(static_cast<wint_t>(*p))) return false;
    // A 32-bit unsigned long: a value beyond it saturates, a sign negates
    // modulo 2^32.
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; std::iswxdigit(static_cast<wint_t>(*p)); ++p) {
        const wchar_t c = *p;
        const unsigned digit =
            c <= L'9' ? unsigned(c - L'0') : unsigned(std::towlower(static_cast<wint_t>(c)) - L'a' + 10);
        magnitude = magnitude * 16 + digit;
        if (magnitude > 0xFFFFFFFFull) {
            overflow = true;
            magnitude = 0xFFFFFFFFull;
        }
    }
    if (*p != L'\0') return false;
    if (overflow)
        value = 0xFFFFFFFFu;
    else
        value =
            negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
    return true;
}

bool CReportCtrl::ParseDate(const std::wstring& text, int64_t& value) {
    if (text.empty()) return false;
    // FormatDateTime: the locale's short date, a space, 24-hour time.
    static const bool localeSet = [] {
        std::setlocale(LC_TIME, "");
        return true;
    }();
    (void)localeSet;
    const std::string bytes = WideToUtf8(text);
    std::tm fields{};
    const char* end = ::strptime(bytes.c_str(), "%x %H:%M:%S", &fields);
    if (!end || *end != '\0') return false;
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1) && fields.tm_year != 69) return false;
    value = static_cast<int64_t>(seconds);
    return true;
}

ReportSortKey CReportCtrl::ClassifyText(const std::wstring& text) {
    ReportSortKey key;
    key.text = text;
    if (text.empty()) return key;
    key.isHex = ParseHex(text, key.hex);
    wchar_t* end = nullptr;
    const double number = std::wcstod(text.c_str(), &end);
    if (end != text.c_str() && std::isfinite(number) && (*end == L'\0' || (end[0] == L'%' && end[1] == L'\0')))
        key.isDecimal = true, key.decimal = number;
    key.isDate = ParseDate(text, key.date);
    return key;
}

int CReportCtrl::CompareKeys(const ReportSortKey& a, const ReportSortKey& b) {
    if (a.isHex && b.isHex) return Sign(a.hex, b.hex);
    if (a.isDecimal && b.isDecimal) return Sign(a.decimal, b.decimal);
    if (a.isDate && b.isDate) return Sign(a.date, b.date);
    // wchar_t holds code points here; UTF-16 code units order differently
    // only above the basic plane, where both sides go through the same rule.
    const int result = a.text.compare(b.text);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CReportCtrl::CompareTexts(const std::wstring& a, const std::wstring& b) {
    return CompareKeys(ClassifyText(a), ClassifyText(b));
}

// --- in-place editing ------------------------------------------------------

void CReportCtrl::SetEditable(bool on) {
    if (!on) EndCellEdit(true);
    m_editable = on;
}

bool CReportCtrl::IsEditingCell() const {
    return m_editable && m_editRow >= 0 && m_editRow < rowCount() && m_editColumn >= 0 && m_editColumn < columnCount();
}

bool CReportCtrl::StartCellEdit(int row, int column) {
    if (!m_editable || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    if (IsEditingCell() && row == m_editRow && column == m_editColumn) return true;
    EndCellEdit(true);
    m_editRow = row;
    m_editColumn = column;
    SetAllRowStates(RowAll, RowUnselected);
    SetRowStates(row, RowSelected | RowFocused);

    const int alignment = AlignmentCode(horizontalHeaderItem(column));
    if (alignment != m_editAlignment) {
        // A box of another alignment is made anew.
        m_edit->hide();
        m_edit->setParent(nullptr);
        m_editAlignment = alignment;
    }
    if (m_edit->parent() != viewport()) {
        m_edit->setParent(viewport());
        m_edit->setFrame(true);
        m_edit->setAlignment(QtAlignment(alignment));
    }
    m_edit->setFont(font());
    scrollToItem(item(row, column));
    QRect cell = visualRect(model()->index(row, column));
    const QTableWidgetItem* current = item(row, column);
    if (column > 0 && current && !current->icon().isNull()) cell.setLeft(cell.left() + 16);
    cell.setTop(cell.top() - 5);
    m_edit->setGeometry(cell);
    m_edit->setText(current ? current->text() : QString());
    m_edit->show();
    m_edit->selectAll();
    m_edit->setFocus();
    return true;
}

bool CReportCtrl::EndCellEdit(bool store) {
    if (!IsEditingCell()) return false;
    const int row = m_editRow, column = m_editColumn;
    const std::wstring text = m_edit->text().toStdWString();
    const bool differs = text != GetCellText(row, column);
    // Closed before the validator runs, so that it cannot re-enter the edit.
    m_editRow = m_editColumn = -1;
    m_edit->hide();
    if (store && differs && ValidateCellText(row, column, text)) {
        SetCellText(row, column, text);
        ForgetSort();
        if (onEdited) onEdited(row, column);
    }
    if (hasFocus() || m_edit->hasFocus()) setFocus();
    return store && differs;
}

void CReportCtrl::HandleClick(QMouseEvent* event, bool doubleClick) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool wasEditing = IsEditingCell();
    EndCellEdit(true);
    const bool left = event->button() == Qt::LeftButton;
    bool wasSelectedAndFocused = false;
    if (left && index.isValid()) {
        const unsigned states = GetRowStates(index.row());
        wasSelectedAndFocused = (states & RowSelected) && (states & RowFocused);
    }
    if (doubleClick)
        QTableWidget::mouseDoubleClickEvent(event);
    else
        QTableWidget::mousePressEvent(event);
    // A first click selects a row, a second click on one of its cells edits
    // that cell.
    if (left && index.isValid() && m_editable && !wasEditing && wasSelectedAndFocused)
        StartCellEdit(index.row(), index.column());
}

void CReportCtrl::mousePressEvent(QMouseEvent* event) { HandleClick(event, false); }

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent* event) { HandleClick(event, true); }

void CReportCtrl::keyPressEvent(QKeyEvent* event) {
    // Space would toggle a check box: it has no effect in this list.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool CReportCtrl::HandleEditKey(int key) {
    const int row = m_editRow, column = m_editColumn;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        EndCellEdit(true);
        StartCellEdit(row, column + 1 < columnCount() ? column + 1 : 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: EndCellEdit(true); return true;
    case Qt::Key_Escape: EndCellEdit(false); return true;
    case Qt::Key_Up:
        if (row == 0) return false;
        EndCellEdit(true);
        StartCellEdit(row - 1, column);
        return true;
    case Qt::Key_Down:
        if (row + 1 >= rowCount()) return false;
        EndCellEdit(true);
        StartCellEdit(row + 1, column);
        return true;
    default: return false;
    }
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress && IsEditingCell()) {
        if (HandleEditKey(static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QTableWidget::eventFilter(watched, event);
}
