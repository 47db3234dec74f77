/*
 * Implements a report-style table: a model that keeps texts, icons and check states in reusable
 * row slots, and a view with row-state flags, sorting and one edit box laid over a cell. A sort
 * classifies the texts as hexadecimal, decimal, date or plain text and permutes only the model's
 * row order. Row and column numbers shift when the table changes, so inserts, deletes and sorts
 * close an open cell edit first. Header clicks go through OnColumnClick to SortByColumn, keys
 * typed in the edit box through eventFilter to HandleEditKey.
 */
#include "CReportCtrl.h"

#include "corlibw/StringConv.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <memory>
#include <numeric>
#include <utility>

namespace {

// A code other than kCenter and kRight falls back to left.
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
        // Empty pieces are dropped, so "a;;b;" gives just "a" and "b".
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return pieces;
}

template <class T>
int Sign(T a, T b) {
    // Needs only operator< and, unlike a subtraction, cannot overflow for 64-bit values.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The fixed range from tab to carriage return keeps the test independent of the locale.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A number as the C library's strptime reads one: spaces skipped, then at
// most "digits" digits, fewer where one more would pass "to".
bool ReadField(const char*& p, int from, int to, int digits, int& value) {
    while (IsAsciiSpace(*p)) ++p;
    if (*p < '0' || *p > '9') return false;
    value = 0;
    // The limit "to" decides whether a second digit is taken. For a day (to 31) "45" stops after
    // the 4, since 40 > 31, and the caller then fails on the 5 where it wants a slash. For a month
    // (to 12) "13" is read whole, since 10 <= 12, and fails the range check.
    do {
        value = value * 10 + (*p++ - '0');
    } while (--digits > 0 && value * 10 <= to && *p >= '0' && *p <= '9');
    return value >= from && value <= to;
}

// "%m/%d/%y %H:%M:%S" read as the C library reads it, for the POSIX short
// date (the C locale's), without its general format machinery.
bool ReadPosixDateTime(const char* p, std::tm& fields) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The separator is consumed only after its field was read; the order of the || operands
    // matters because p moves in both.
    if (!ReadField(p, 1, 12, 2, month) || *p++ != '/') return false;
    if (!ReadField(p, 1, 31, 2, day) || *p++ != '/') return false;
    if (!ReadField(p, 0, 99, 2, year)) return false;
    while (IsAsciiSpace(*p)) ++p;
    if (!ReadField(p, 0, 23, 2, hour) || *p++ != ':') return false;
    if (!ReadField(p, 0, 59, 2, minute) || *p++ != ':') return false;
    // Seconds up to 61 are let through as strptime does, and the text must end right after them.
    if (!ReadField(p, 0, 61, 2, second) || *p != '\0') return false;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    // Two-digit years turn at 69: "69" stays 69 (1969), "68" becomes 168 (2068).
    fields.tm_year = year >= 69 ? year : year + 100;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return true;
}

// FormatDateTime's fields: the locale's short date, a space, 24-hour time.
bool ReadDateFields(const std::wstring& text, std::tm& fields) {
    if (text.empty()) return false;
    // Runs once, at the first date read. Until LC_TIME is taken from the environment, nl_langinfo
    // and strptime would follow the C locale. The setting holds for the whole process.
    static const bool localeSet = [] {
        std::setlocale(LC_TIME, "");
        return true;
    }();
    (void)localeSet;
    // strptime fills only the fields its format names, so the rest must start at zero.
    fields = std::tm{};
    // Most texts are plain ASCII: narrowed in place, without a conversion.
    char ascii[64];
    // At most 63 characters fit beside the terminator. The test c > 0 also keeps out an embedded
    // null, which would cut the text short.
    if (text.size() < sizeof ascii &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c > 0 && c < 0x80; })) {
        std::transform(text.begin(), text.end(), ascii, [](wchar_t c) { return static_cast<char>(c); });
        ascii[text.size()] = '\0';
        // The hand-written reader is valid only where %x means exactly this format and the locale
        // has no era dates.
        if (std::strcmp(::nl_langinfo(D_FMT), "%m/%d/%y") == 0 && *::nl_langinfo(ERA) == '\0')
            return ReadPosixDateTime(ascii, fields);
        const char* end = ::strptime(ascii, "%x %H:%M:%S", &fields);
        // Text left over after the time makes the cell no date.
        return end && *end == '\0';
    }
    const std::string bytes = WideToUtf8(text);
    const char* end = ::strptime(bytes.c_str(), "%x %H:%M:%S", &fields);
    return end && *end == '\0';
}

// Days from 1970-01-01 to the first of the month (proleptic Gregorian).
int64_t DaysToMonth(int64_t year, unsigned month) {
    // Counts years from March, so that a leap day falls at the year's end and the month formula
    // needs no special case. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years as well, so yearOfEra stays within 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For January 1970 the year is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080;
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool ReadDecimal(const std::wstring& text, double& value) {
    wchar_t* end = nullptr;
    const double number = std::wcstod(text.c_str(), &end);
    // wcstod also reads "inf" and "nan". A NaN compares false with everything and would spoil the
    // order, so both are refused.
    if (end == text.c_str() || !std::isfinite(number)) return false;
    // One percent sign may follow the number: "45%" reads as 45, while "45 %" and "45 MB" stay
    // text. The value is written only on success.
    if (*end != L'\0' && !(end[0] == L'%' && end[1] == L'\0')) return false;
    value = number;
    return true;
}

// The cell rules: two hexadecimal numbers compare as such, else two decimal
// numbers, else two dates, else the texts.
template <class Key>
int CompareClassified(const Key& a, const Key& b, const std::wstring& textA, const std::wstring& textB) {
    // Hexadecimal goes first, so plain digit strings compare in base 16: "10" is 16 and "9" is 9.
    // "1.5" is not hexadecimal, so against "10" the decimal values 1.5 and 10 decide. A number
    // against a date compares as text.
    if (a.isHex && b.isHex) return Sign(a.hex, b.hex);
    if (a.isDecimal && b.isDecimal) return Sign(a.decimal, b.decimal);
    if (a.isDate && b.isDate) return Sign(a.date, b.date);
    // wchar_t holds code points here; UTF-16 code units order differently
    // only above the basic plane, where both sides go through the same rule.
    const int result = textA.compare(textB);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// A sort's key of one cell; the text stays in the cell.
struct CellKey {
    bool isHex = false;
    uint32_t hex = 0;
    // Filled only for a mixed column; SortRows leaves it false when the column holds one kind.
    bool isDecimal = false;
    double decimal = 0;
    bool isDate = false;
    int64_t date = 0;
    // Points into the model's cell, so the key lives no longer than the cells stay unchanged.
    const std::wstring* text = nullptr;
};

// Quicksort with Hoare's partition around the middle element, recursing
// into the left part and looping on the right; elements that compare equal
// keep no particular order. Every scan compares with the one pivot, so it
// stays inside its range whatever the comparison answers (the cell rules
// mix hexadecimal, decimal, date and text orders, which need not be
// transitive across a column of mixed cells).
template <class Element, class Less>
void QuickSort(std::vector<Element>& elements, Less less) {
    // A lambda cannot name itself, so it gets itself as the first argument to recurse.
    auto sortRange = [&](auto&& self, ptrdiff_t low, ptrdiff_t high) -> void {
        while (low < high) {
            // Copied, not referenced: the swaps below may move the middle element. For 3 1 2 the
            // pivot is 1; the first pass gives 1 3 2 with i = 1 and j = 0, and the loop then sorts
            // places 1 and 2 into 2 3.
            const Element pivot = elements[static_cast<size_t>(low + (high - low) / 2)];
            ptrdiff_t i = low, j = high;
            while (i <= j) {
                while (less(elements[static_cast<size_t>(i)], pivot)) ++i;
                while (less(pivot, elements[static_cast<size_t>(j)])) --j;
                if (i <= j) {
                    std::swap(elements[static_cast<size_t>(i)], elements[static_cast<size_t>(j)]);
                    // Both indexes step even after a swap of equal elements; without that, two
                    // elements equal to the pivot would be swapped forever.
                    ++i;
                    --j;
                }
            }
            // Now low to j is not above the pivot and i to high not below it; anything between
            // them is in place.
            if (low < j) self(self, low, j);
            low = i;
        }
    };
    if (elements.size() > 1) sortRange(sortRange, 0, static_cast<ptrdiff_t>(elements.size()) - 1);
}

// Rows whose cells all compare by one number: the same sort over (number,
// row) pairs, which keeps the numbers beside each other in memory.
template <class Value, class Project>
void SortByValue(std::vector<int>& order, Project project, bool ascending) {
    std::vector<std::pair<Value, int>> values;
    values.reserve(order.size());
    // The numbers are read before order is overwritten. Values 16, 9 and 10 for rows 0, 1 and 2
    // come out ascending as order 1, 2, 0.
    for (int row : order) values.emplace_back(project(row), row);
    if (ascending)
        QuickSort(values, [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        QuickSort(values, [](const auto& a, const auto& b) { return b.first < a.first; });
    // Only the row numbers are copied back; the pairs were a working copy.
    for (size_t i = 0; i < values.size(); ++i) order[i] = values[i].second;
}

// The C library's character classes, asked for each character.
struct LibraryClasses {
    static bool Space(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
    static bool HexDigit(wchar_t c) { return std::iswxdigit(static_cast<wint_t>(c)) != 0; }
};

// The same classes, asked once for the ASCII characters (a sort reads
// thousands of cells in one locale); other characters are asked each time.
class AsciiClasses {
public:
    // Built at the start of a sort, so the table matches the locale in force then.
    AsciiClasses() {
        for (wchar_t c = 0; c < 128; ++c) {
            m_space[static_cast<size_t>(c)] = LibraryClasses::Space(c);
            m_hexDigit[static_cast<size_t>(c)] = LibraryClasses::HexDigit(c);
        }
    }
    bool Space(wchar_t c) const {
        // wchar_t may be signed, so a negative value must be kept from indexing the table.
        return c >= 0 && c < 128 ? m_space[static_cast<size_t>(c)] : LibraryClasses::Space(c);
    }
    bool HexDigit(wchar_t c) const {
        return c >= 0 && c < 128 ? m_hexDigit[static_cast<size_t>(c)] : LibraryClasses::HexDigit(c);
    }

private:
    bool m_space[128] = {};
    bool m_hexDigit[128] = {};
};

// The base-16 reading of the C library as on a 32-bit unsigned long: true
// when it takes the whole text.
template <class Classes>
bool ReadHex(const std::wstring& text, uint32_t& value, const Classes& classes) {
    if (text.empty()) return false;
    const wchar_t* p = text.c_str();
    while (classes.Space(*p)) ++p;
    bool negative = false;
    // Steps past either sign, but remembers only the minus.
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    // The prefix is skipped only when a digit follows. In "0x" alone the 0 is read as the number
    // and the x left over, so the text is refused.
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && classes.HexDigit(p[2])) p += 2;
    if (!classes.HexDigit(*p)) return false;
    // A 32-bit unsigned long: a value beyond it saturates, a sign negates
    // modulo 2^32.
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; classes.HexDigit(*p); ++p) {
        const wchar_t c = *p;
        // The last branch serves digits outside ASCII that the locale's class may accept.
        const unsigned digit = c <= L'9'                ? unsigned(c - L'0')
                               : c >= L'a' && c <= L'f' ? unsigned(c - L'a' + 10)
                               : c >= L'A' && c <= L'F' ? unsigned(c - L'A' + 10)
                                                        : unsigned(std::towlower(static_cast<wint_t>(c)) - L'a' + 10);
        magnitude = magnitude * 16 + digit;
        // Cutting back at each digit keeps the next step within 64 bits, however long the text is.
        if (magnitude > 0xFFFFFFFFull) {
            overflow = true;
            magnitude = 0xFFFFFFFFull;
        }
    }
    // The whole text must be digits: "1F" passes, "1F " and "1G" do not.
    if (*p != L'\0') return false;
    // An overflowing text gives 0xFFFFFFFF whatever its sign. Otherwise the minus wraps, so "-1"
    // also becomes 0xFFFFFFFF.
    if (overflow)
        value = 0xFFFFFFFFu;
    else
        value =
            negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
    return true;
}


}  // namespace

int ReportColumn::textAlignment() const { return static_cast<int>(QtAlignment(format)); }

// The list's rows and columns. The cells are kept by column, each row in a
// slot of its own; the rows' order is a vector of rowSlots, which a sort
// permutes. A removed row's slot is used again.
class CReportModel : public QAbstractTableModel {
public:
    struct Row {
        // The caller's number for the row. It lies in the slot and so follows the row through a
        // sort; the model does not interpret it.
        uintptr_t record = 0;
        // False until SetChecked is first called for the row; until then no box is drawn.
        bool checkable = false;
        bool checked = false;
    };

    explicit CReportModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_order.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const ReportCell* cell = Cell(index.row(), index.column());
        // Also catches an invalid index, whose row and column are -1.
        if (!cell) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return cell->text();
        case Qt::DecorationRole: return cell->image.isNull() ? QVariant() : QVariant(cell->image);
        case Qt::TextAlignmentRole: return m_columns[static_cast<size_t>(index.column())].info.textAlignment();
        case Qt::CheckStateRole: {
            const Row& row = *RowAt(index.row());
            // Only the first column carries the box; an empty answer means no box at all.
            if (index.column() != 0 || !row.checkable) return {};
            return row.checked ? Qt::Checked : Qt::Unchecked;
        }
        default: return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // The user's click on a check box.
        if (role != Qt::CheckStateRole || index.column() != 0 || !Cell(index.row(), 0)) return false;
        if (!RowAt(index.row())->checkable) return false;
        // The view sends the state a click leads to; a partial state counts as checked.
        SetChecked(index.row(), value.toInt() != Qt::Unchecked);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!Cell(index.row(), index.column())) return Qt::NoItemFlags;
        // Cells are not marked as editable for Qt, since the control edits through its own box.
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0 && RowAt(index.row())->checkable) result |= Qt::ItemIsUserCheckable;
        return result;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        const ReportColumn& column = m_columns[static_cast<size_t>(section)].info;
        if (role == Qt::DisplayRole) return column.text();
        if (role == Qt::TextAlignmentRole) return column.textAlignment();
        return {};
    }

    const ReportColumn* Column(int column) const {
        return column >= 0 && column < columnCount() ? &m_columns[static_cast<size_t>(column)].info : nullptr;
    }
    const ReportCell* Cell(int row, int column) const {
        // The bounds are tested here because Slot() indexes without a check.
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
        return &m_columns[static_cast<size_t>(column)].cells[Slot(row)];
    }
    const Row* RowAt(int row) const { return row >= 0 && row < rowCount() ? &m_rows[Slot(row)] : nullptr; }
    Row* RowAt(int row) { return row >= 0 && row < rowCount() ? &m_rows[Slot(row)] : nullptr; }
    // The column's cells in slot order, and each row's slot: a sort reads
    // the cells where they lie.
    const std::vector<ReportCell>& ColumnCells(int column) const {
        return m_columns[static_cast<size_t>(column)].cells;
    }
    const std::vector<int>& Order() const { return m_order; }

    void InsertColumn(int index, ReportColumn info) {
        beginInsertColumns(QModelIndex(), index, index);
        // Sized by slots, not by visible rows: every column's cell vector must stay as long as
        // m_rows, including the slots that are free.
        Cells column{std::move(info), std::vector<ReportCell>(m_rows.size())};
        m_columns.insert(m_columns.begin() + index, std::move(column));
        endInsertColumns();
    }
    void RemoveColumn(int index) {
        beginRemoveColumns(QModelIndex(), index, index);
        m_columns.erase(m_columns.begin() + index);
        endRemoveColumns();
    }
    void InsertRow(int index, const std::vector<std::wstring>& texts) {
        int slot = 0;
        // Reuses a free slot before growing. From order 0 1 2, removing row 1 leaves order 0 2 and
        // slot 1 free; a new row at index 0 then gives order 1 0 2.
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            slot = static_cast<int>(m_rows.size());
            m_rows.emplace_back();
            for (Cells& column : m_columns) column.cells.emplace_back();
        }
        m_rows[static_cast<size_t>(slot)] = Row();
        // Every cell of the slot is rewritten: missing texts become empty, and surplus texts are
        // ignored.
        for (size_t column = 0; column < m_columns.size(); ++column)
            m_columns[column].cells[static_cast<size_t>(slot)] =
                ReportCell{column < texts.size() ? texts[column] : std::wstring(), QIcon()};
        // Only the entry in m_order makes the slot visible, so the notification surrounds just
        // that, with the cells already filled.
        beginInsertRows(QModelIndex(), index, index);
        m_order.insert(m_order.begin() + index, slot);
        endInsertRows();
    }
    void RemoveRow(int index) {
        beginRemoveRows(QModelIndex(), index, index);
        const size_t slot = Slot(index);
        m_order.erase(m_order.begin() + index);
        // Clearing the slot releases its texts and icons now, not when the slot is used again.
        m_rows[slot] = Row();
        for (Cells& column : m_columns) column.cells[slot] = ReportCell();
        m_free.push_back(static_cast<int>(slot));
        endRemoveRows();
    }
    void RemoveAllRows() {
        // With no rows the last index would be -1, a range beginRemoveRows does not accept.
        if (m_order.empty()) return;
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        m_order.clear();
        m_rows.clear();
        // The slots themselves are gone, so a free number kept here would later index past the end
        // of m_rows.
        m_free.clear();
        for (Cells& column : m_columns) column.cells.clear();
        endRemoveRows();
    }
    void SetText(int row, int column, const std::wstring& text) {
        m_columns[static_cast<size_t>(column)].cells[Slot(row)].value = text;
        Changed(row, column, {Qt::DisplayRole, Qt::EditRole});
    }
    void SetImage(int row, int column, const QIcon& icon) {
        m_columns[static_cast<size_t>(column)].cells[Slot(row)].image = icon;
        Changed(row, column, {Qt::DecorationRole});
    }
    void SetChecked(int row, bool checked) {
        Row& target = *RowAt(row);
        // Even SetChecked(row, false) gives the row a box; there is no way back to a row without
        // one except removing it.
        target.checkable = true;
        target.checked = checked;
        Changed(row, 0, {Qt::CheckStateRole});
    }

    // Puts the rows in the given order (order[place] is the row now at that
    // place); the persistent indexes of the selection and focus follow.
    void Permute(const std::vector<int>& order) {
        // Selection and focus note their rows on this signal, so it must come before m_order
        // changes.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> placeOf(order.size());
        std::vector<int> rowSlots(order.size());
        for (size_t place = 0; place < order.size(); ++place) {
            // The inverse of order. For order 2 0 1 it becomes 1 2 0, so a selection on row 0
            // moves to row 1, where that row now stands.
            placeOf[static_cast<size_t>(order[place])] = static_cast<int>(place);
            // Read from the old m_order; the swap has to wait until the loop is done.
            rowSlots[place] = m_order[static_cast<size_t>(order[place])];
        }
        m_order.swap(rowSlots);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from)
            to.append(index.isValid() ? createIndex(placeOf[static_cast<size_t>(index.row())], index.column()) : index);
        // Without this the selection would stay on the row numbers and so end on other records.
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    struct Cells {
        ReportColumn info;
        std::vector<ReportCell> cells;  // by slot
    };

    // The row must exist; the callers check it beforehand.
    size_t Slot(int row) const { return static_cast<size_t>(m_order[static_cast<size_t>(row)]); }
    void Changed(int row, int column, const QList<int>& roles) {
        const QModelIndex changed = index(row, column);
        emit dataChanged(changed, changed, roles);
    }

    std::vector<Cells> m_columns;
    std::vector<Row> m_rows;   // by slot
    std::vector<int> m_order;  // the slot of each row
    std::vector<int> m_free;   // rowSlots of removed rows
};

CReportCtrl::CReportCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CReportModel(this)), m_edit(new QLineEdit()) {
    setModel(m_model);
    // Report view: whole rows selected, no grid of its own editing, the
    // header always shown.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Keeps Qt's own cell editor closed; StartCellEdit is the way in.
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
    // Keys typed in the edit box reach eventFilter before the box handles them.
    m_edit->installEventFilter(this);
}

CReportCtrl::~CReportCtrl() {
    // The rows go before the edit box, as on window destruction.
    m_editRow = m_editColumn = -1;
    // Runs after the edit position is cleared, so no edit counts as open while the rows go.
    m_model->RemoveAllRows();
    // The box starts without a parent and gets the viewport once a cell is edited. Then Qt deletes
    // it with the viewport; only a detached box has to be deleted here.
    if (m_edit && !m_edit->parent()) delete m_edit;
}

bool CReportCtrl::CreateReport(QWidget* parent, int controlId, const QRect* rect) {
    if (!parent) return false;
    setParent(parent);
    setObjectName(QString::number(controlId));
    setGeometry(rect ? *rect : parent->rect());
    // setParent hides a widget, so it has to be shown again.
    show();
    return true;
}

// Accepts any text; EndCellEdit asks here before it stores a change.
bool CReportCtrl::ValidateCellText(int, int, const std::wstring&) { return true; }

// --- columns ---------------------------------------------------------------

bool CReportCtrl::SetColumnsFromSpec(const std::wstring& spec) {
    // The edited cell is about to vanish, so its text is dropped and not validated.
    EndCellEdit(false);
    DeleteRows(RowAll);
    DeleteAllColumns();
    bool inserted = false;
    for (const std::wstring& description : Split(spec, L';')) {
        const std::vector<std::wstring> fields = Split(description, L',');
        if (fields.empty()) continue;
        // "Name,150,2;State" gives Name a width of 150 and format 2, and State the defaults 100
        // and left. A width that is no number reads as 0.
        const int width = fields.size() > 1 ? static_cast<int>(std::wcstol(fields[1].c_str(), nullptr, 10)) : 100;
        const int format = fields.size() > 2 ? static_cast<int>(std::wcstol(fields[2].c_str(), nullptr, 10)) : kLeft;
        if (InsertReportColumn(GetColumnCount(), fields[0], format, width) >= 0) inserted = true;
    }
    // True as soon as one column came in.
    return inserted;
}

int CReportCtrl::InsertReportColumn(int index, const std::wstring& title, int format, int width) {
    // Stored before the columns shift, while m_editColumn still names the edited one.
    EndCellEdit(true);
    if (index < 0) return -1;
    if (index > GetColumnCount()) index = GetColumnCount();
    ReportColumn column;
    column.title = title;
    column.format = format == kCenter || format == kRight ? format : kLeft;
    m_model->InsertColumn(index, std::move(column));
    // The header has a section of that index only after the model's insert, so the width comes
    // last.
    setColumnWidth(index, width);
    return index;
}

bool CReportCtrl::DeleteReportColumn(int index) {
    EndCellEdit(true);
    if (index < 0 || index >= GetColumnCount()) return false;
    m_model->RemoveColumn(index);
    return true;
}

bool CReportCtrl::DeleteAllColumns() {
    while (GetColumnCount() > 0) DeleteReportColumn(0);
    return true;
}

int CReportCtrl::GetColumnCount() const { return m_model->columnCount(); }

const ReportColumn* CReportCtrl::horizontalHeaderItem(int column) const { return m_model->Column(column); }

const ReportCell* CReportCtrl::item(int row, int column) const { return m_model->Cell(row, column); }

// --- rows --------------------------------------------------------------------

int CReportCtrl::InsertRow(int index, std::initializer_list<std::wstring> texts) {
    return InsertRow(index, std::vector<std::wstring>(texts));
}

int CReportCtrl::InsertRow(int index, const std::vector<std::wstring>& texts) {
    EndCellEdit(true);
    // A new row may break the sorted order, so the next header click starts ascending again.
    ForgetSort();
    if (index < 0 || GetColumnCount() == 0) return -1;
    // An index past the end appends; the return value is the index really used.
    if (index > GetRowCount()) index = GetRowCount();
    m_model->InsertRow(index, texts);
    return index;
}

int CReportCtrl::GetRowCount() const { return m_model->rowCount(); }

bool CReportCtrl::DeleteRow(int row, bool selectNext) {
    if (row < 0 || row >= GetRowCount()) return false;
    // An edit in the row that goes is dropped, one in another row is stored. Either way it ends
    // before the row numbers shift.
    if (m_editRow == row)
        EndCellEdit(false);
    else
        EndCellEdit(true);
    // Done while the rows still have their old numbers: on deleting row 2, row 3 is selected and
    // then moves up to 2. The focus is not set.
    if (selectNext && row + 1 < GetRowCount()) SetRowStates(row + 1, RowSelected);
    m_model->RemoveRow(row);
    return true;
}

int CReportCtrl::DeleteRows(unsigned filter) {
    EndCellEdit(false);
    // Holds back repainting, which would otherwise follow the single removals.
    setUpdatesEnabled(false);
    int deleted = 0;
    if (filter & RowAll) {
        deleted = GetRowCount();
        m_model->RemoveAllRows();
    } else {
        for (int row = 0; row < GetRowCount();) {
            if (RowMatchesStates(row, filter)) {
                // No step forward after a removal: the following row has moved to this index and
                // must be tested too.
                m_model->RemoveRow(row);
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
    const ReportCell* cell = m_model->Cell(row, column);
    return cell ? cell->value : std::wstring();
}

bool CReportCtrl::SetCellText(int row, int column, const std::wstring& text) {
    if (!m_model->Cell(row, column)) return false;
    m_model->SetText(row, column, text);
    return true;
}

bool CReportCtrl::SetCellImage(int row, int column, const QIcon& icon) {
    if (!m_model->Cell(row, column)) return false;
    m_model->SetImage(row, column, icon);
    return true;
}

void CReportCtrl::SetRowData(int row, uintptr_t data) {
    if (CReportModel::Row* record = m_model->RowAt(row)) record->record = data;
}

uintptr_t CReportCtrl::GetRowData(int row) const {
    const CReportModel::Row* record = m_model->RowAt(row);
    return record ? record->record : 0;
}

// --- row states ------------------------------------------------------------

unsigned CReportCtrl::GetRowStates(int row) const {
    const CReportModel::Row* record = m_model->RowAt(row);
    if (!record) return 0;
    // For an existing row one flag of each pair is set, so a filter can ask for either side. Only
    // a row that does not exist gives 0.
    const bool selected = selectionModel()->isRowSelected(row, QModelIndex());
    const bool checked = record->checkable && record->checked && GetColumnCount() > 0;
    const bool focused = selectionModel()->currentIndex().isValid() && selectionModel()->currentIndex().row() == row;
    return (selected ? RowSelected : RowUnselected) | (checked ? RowChecked : RowUnchecked) |
           (focused ? RowFocused : RowUnfocused);
}

bool CReportCtrl::RowMatchesStates(int row, unsigned filter) const {
    if (filter == 0) return false;
    if (filter & RowAll) return true;
    // All bits of the filter must be met: RowSelected | RowChecked finds rows that are both, and
    // RowSelected | RowUnselected finds none.
    return (GetRowStates(row) & filter) == filter;
}

bool CReportCtrl::SetRowStates(int row, unsigned flags) {
    if (flags == 0 || row < 0 || row >= GetRowCount()) return false;
    const QModelIndex index = m_model->index(row, 0);
    QItemSelectionModel* selection = selectionModel();
    // With both flags of a pair given, the negative one wins, as it is carried out second.
    if (flags & RowSelected) selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (flags & RowUnselected) selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (flags & (RowChecked | RowUnchecked)) {
        if (GetColumnCount() == 0) return false;
        if (flags & RowChecked) m_model->SetChecked(row, true);
        if (flags & RowUnchecked) m_model->SetChecked(row, false);
    }
    // NoUpdate moves the focus and leaves the selection as it is.
    if (flags & RowFocused) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Takes the focus away only if this row holds it.
    if ((flags & RowUnfocused) && selection->currentIndex().row() == row)
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

int CReportCtrl::SetAllRowStates(unsigned filter, unsigned flags) {
    if (filter == 0 || flags == 0) return 0;
    int count = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        // Tested just before the row's own change, so the count is that of the rows that matched.
        if (!RowMatchesStates(row, filter)) continue;
        SetRowStates(row, flags);
        ++count;
    }
    return count;
}

int CReportCtrl::CountRows(unsigned filter) const {
    if (filter & RowAll) return GetRowCount();
    int count = 0;
    for (int row = 0; row < GetRowCount(); ++row)
        if (RowMatchesStates(row, filter)) ++count;
    return count;
}

void CReportCtrl::GetSelectedRows(std::vector<int>& rows) const {
    // Appends in ascending order without clearing the vector; callers that reuse one get the
    // earlier rows too.
    for (int row = 0; row < GetRowCount(); ++row)
        if (selectionModel()->isRowSelected(row, QModelIndex())) rows.push_back(row);
}

// --- sorting -----------------------------------------------------------------

bool CReportCtrl::SetSortable(bool on) {
    // Without a visible header there is nothing to click, so the setting is refused and stays as
    // it was.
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

// A click on the column sorted ascending turns it to descending; any other click, also the first
// after ForgetSort, sorts ascending.
void CReportCtrl::OnColumnClick(int column) { SortByColumn(column, !(column == m_sortColumn && m_sortAscending)); }

void CReportCtrl::SortByColumn(int column, bool ascending) {
    // Comes before the sort fields are set, because storing a changed text calls ForgetSort, which
    // would reset them.
    EndCellEdit(true);
    if (column < 0 || column >= GetColumnCount() || !IsSortable()) return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    // With fewer than two rows nothing moves, yet the sort column is remembered and onSorted is
    // called.
    if (GetRowCount() > 1) SortRows();
    if (onSorted) onSorted(column, ascending);
}

void CReportCtrl::SortRows() {
    // Every cell of the column is classified once; the comparisons use the
    // keys. A text with a colon can only be a date (no number reading takes
    // a colon, every date has one in its time), any other only a number.
    const int column = m_sortColumn;
    const int rows = GetRowCount();
    const std::vector<ReportCell>& cells = m_model->ColumnCells(column);
    const std::vector<int>& rowSlots = m_model->Order();
    const AsciiClasses classes;
    std::vector<CellKey> keys(static_cast<size_t>(rows));
    // Both stay true only while each cell so far is of that kind; they choose the faster sorts
    // below.
    bool allHex = true, allDates = true;
    for (int row = 0; row < rows; ++row) {
        CellKey& key = keys[static_cast<size_t>(row)];
        // The pointer holds during the sort, since Permute reorders slots and moves no cell.
        key.text = &cells[static_cast<size_t>(rowSlots[static_cast<size_t>(row)])].value;
        const std::wstring& text = *key.text;
        if (text.empty()) {
            // An empty cell is neither number nor date and sends the column to the mixed
            // comparison.
            allHex = allDates = false;
        } else if (text.find(L':') == std::wstring::npos) {
            key.isHex = ReadHex(text, key.hex, classes);
            allHex = allHex && key.isHex;
            allDates = false;
        } else {
            key.isDate = ParseWallClock(text, key.date);
            allHex = false;
            allDates = allDates && key.isDate;
        }
    }
    std::vector<int> order(static_cast<size_t>(rows));
    // Starts as 0, 1, 2 and so on: these are present row numbers, not slots, as Permute expects.
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = m_sortAscending;
    // A column of one kind compares every pair by the same number; in one
    // of hexadecimal numbers only, the decimal readings never count.
    if (allHex) {
        // Compares plain 32-bit numbers, so no key or text is touched during the sort.
        SortByValue<uint32_t>(
            order, [&](int row) { return keys[static_cast<size_t>(row)].hex; }, ascending);
    } else if (allDates) {
        SortByValue<int64_t>(
            order, [&](int row) { return keys[static_cast<size_t>(row)].date; }, ascending);
    } else {
        for (CellKey& key : keys)
            if (!key.isDate && !key.text->empty()) key.isDecimal = ReadDecimal(*key.text, key.decimal);
        // In an ascending mix of "10", "9%" and an empty cell, the empty one comes first by text,
        // then 9%, then 10, since "9%" is no hexadecimal number and the pair compares as decimals.
        QuickSort(order, [&](int a, int b) {
            const CellKey& first = keys[static_cast<size_t>(a)];
            const CellKey& second = keys[static_cast<size_t>(b)];
            const int result = CompareClassified(first, second, *first.text, *second.text);
            // Descending reverses the sign test and needs no second comparison rule.
            return ascending ? result < 0 : result > 0;
        });
    }
    // Moves the rows only now, after the last use of the keys.
    m_model->Permute(order);
}


bool CReportCtrl::ParseHex(const std::wstring& text, uint32_t& value) { return ReadHex(text, value, LibraryClasses()); }

bool CReportCtrl::ParseDate(const std::wstring& text, int64_t& value) {
    std::tm fields{};
    if (!ReadDateFields(text, fields)) return false;
    // Lets mktime find out whether daylight saving time applied; the result is in seconds of the
    // local time zone's clock.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    // -1 is mktime's error and also the second before 1970 began in UTC, so for a date in 1969 it
    // is taken as a value.
    if (seconds == static_cast<std::time_t>(-1) && fields.tm_year != 69) return false;
    value = static_cast<int64_t>(seconds);
    return true;
}

bool CReportCtrl::ParseWallClock(const std::wstring& text, int64_t& value) {
    std::tm fields{};
    if (!ReadDateFields(text, fields)) return false;
    // Linear in the day, hour, minute and second, so that a day or second
    // past the end of its range counts on as the clock would.
    const int64_t days =
        DaysToMonth(int64_t{fields.tm_year} + 1900, static_cast<unsigned>(fields.tm_mon) + 1) + fields.tm_mday - 1;
    // No time zone enters, so the order follows the written time, even where clocks are set back.
    // 1970-01-02 00:00:01 gives one day and 86401.
    value = ((days * 24 + fields.tm_hour) * 60 + fields.tm_min) * 60 + fields.tm_sec;
    return true;
}

ReportSortKey CReportCtrl::ClassifyText(std::wstring text) {
    ReportSortKey key;
    if (!text.empty()) {
        // A date has a colon in its time; no number reading takes one.
        if (text.find(L':') == std::wstring::npos) {
            // The same split by colon as in SortRows, but here the decimal reading is done at
            // once, as no other cell can make it needless.
            key.isHex = ParseHex(text, key.hex);
            key.isDecimal = ReadDecimal(text, key.decimal);
        } else {
            key.isDate = ParseWallClock(text, key.date);
        }
    }
    // Moved last, because the readings above still need the text.
    key.text = std::move(text);
    return key;
}

int CReportCtrl::CompareKeys(const ReportSortKey& a, const ReportSortKey& b) {
    return CompareClassified(a, b, a.text, b.text);
}

int CReportCtrl::CompareTexts(const std::wstring& a, const std::wstring& b) {
    // "1F" against "20" gives -1, as 31 is less than 32.
    return CompareKeys(ClassifyText(a), ClassifyText(b));
}

// --- in-place editing ------------------------------------------------------

void CReportCtrl::SetEditable(bool on) {
    // Must come before the flag is cleared: EndCellEdit does nothing once IsEditingCell sees the
    // table as not editable.
    if (!on) EndCellEdit(true);
    m_editable = on;
}

bool CReportCtrl::IsEditingCell() const {
    // Checks the position against the present size too, so a cell that no longer exists does not
    // count as edited.
    return m_editable && m_editRow >= 0 && m_editRow < GetRowCount() && m_editColumn >= 0 &&
           m_editColumn < GetColumnCount();
}

bool CReportCtrl::StartCellEdit(int row, int column) {
    if (!m_editable || row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount()) return false;
    // Already open on this cell: what the user has typed is kept.
    if (IsEditingCell() && row == m_editRow && column == m_editColumn) return true;
    // Stores the previous cell first; it also resets the edit position, so the new one is set
    // afterwards.
    EndCellEdit(true);
    m_editRow = row;
    m_editColumn = column;
    // The edited row becomes the sole selected row.
    SetAllRowStates(RowAll, RowUnselected);
    SetRowStates(row, RowSelected | RowFocused);

    const int alignment = m_model->Column(column)->format;
    if (alignment != m_editAlignment) {
        // A box of another alignment is made anew.
        m_edit->hide();
        // Detaching the box makes the next block run, which puts it back into the viewport with
        // the new alignment.
        m_edit->setParent(nullptr);
        m_editAlignment = alignment;
    }
    if (m_edit->parent() != viewport()) {
        m_edit->setParent(viewport());
        m_edit->setFrame(true);
        m_edit->setAlignment(QtAlignment(alignment));
    }
    m_edit->setFont(font());
    const QModelIndex index = m_model->index(row, column);
    // Scrolling comes before visualRect, whose answer is relative to the viewport and would be out
    // of date after it.
    scrollTo(index);
    QRect cell = visualRect(index);
    const ReportCell* current = m_model->Cell(row, column);
    // Leaves 16 pixels free so that the cell's icon stays visible beside the box.
    if (column > 0 && current && !current->image.isNull()) cell.setLeft(cell.left() + 16);
    cell.setTop(cell.top() - 5);
    m_edit->setGeometry(cell);
    m_edit->setText(current ? current->text() : QString());
    m_edit->show();
    m_edit->selectAll();
    // With the focus in the box, its keys go through eventFilter.
    m_edit->setFocus();
    return true;
}

bool CReportCtrl::EndCellEdit(bool store) {
    if (!IsEditingCell()) return false;
    const int row = m_editRow, column = m_editColumn;
    // The box and the cell are compared before anything closes; an unchanged text is neither
    // validated nor stored.
    const std::wstring text = m_edit->text().toStdWString();
    const bool differs = text != GetCellText(row, column);
    // Closed before the validator runs, so that it cannot re-enter the edit.
    m_editRow = m_editColumn = -1;
    m_edit->hide();
    if (store && differs && ValidateCellText(row, column, text)) {
        SetCellText(row, column, text);
        // The new text may no longer fit the sorted order.
        ForgetSort();
        if (onEdited) onEdited(row, column);
    }
    if (hasFocus() || m_edit->hasFocus()) setFocus();
    // True means that a changed text was offered for storing, also when ValidateCellText refused
    // it.
    return store && differs;
}

void CReportCtrl::HandleClick(QMouseEvent* event, bool doubleClick) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Noted before EndCellEdit resets it: a click that closes an edit does not open the next one.
    const bool wasEditing = IsEditingCell();
    EndCellEdit(true);
    const bool left = event->button() == Qt::LeftButton;
    bool wasSelectedAndFocused = false;
    if (left && index.isValid()) {
        // Read before Qt handles the click, which selects the row itself; afterwards every first
        // click would look like a second.
        const unsigned states = GetRowStates(index.row());
        wasSelectedAndFocused = (states & RowSelected) && (states & RowFocused);
    }
    if (doubleClick)
        QTableView::mouseDoubleClickEvent(event);
    else
        QTableView::mousePressEvent(event);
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
        // Accepted without reaching QTableView, so the key does not travel on to the parent
        // either.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool CReportCtrl::HandleEditKey(int key) {
    // Copied because EndCellEdit sets both members to -1 before the next cell is worked out.
    const int row = m_editRow, column = m_editColumn;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        EndCellEdit(true);
        // After the last column the edit wraps to column 0 of the same row: with three columns, 2
        // + 1 < 3 fails.
        StartCellEdit(row, column + 1 < GetColumnCount() ? column + 1 : 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: EndCellEdit(true); return true;
    case Qt::Key_Escape: EndCellEdit(false); return true;
    case Qt::Key_Up:
        // At the first row the key is passed on to the edit box and the edit stays open; the last
        // row does the same for Down.
        if (row == 0) return false;
        EndCellEdit(true);
        StartCellEdit(row - 1, column);
        return true;
    case Qt::Key_Down:
        if (row + 1 >= GetRowCount()) return false;
        EndCellEdit(true);
        StartCellEdit(row + 1, column);
        return true;
    default: return false;
    }
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress && IsEditingCell()) {
        // True swallows the key; keys that HandleEditKey does not take go on to the box as
        // ordinary typing.
        if (HandleEditKey(static_cast<QKeyEvent*>(event)->key())) return true;
    }
    return QTableView::eventFilter(watched, event);
}
