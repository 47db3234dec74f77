#include "jobs/CTableGenerator.h"

void CTableGenerator::SetCell(size_t row, size_t column, const std::wstring& text) {
    if (m_rows.size() <= row) m_rows.resize(row + 1);
    std::vector<std::wstring>& cells = m_rows[row];
    if (cells.size() <= column) cells.resize(column + 1);
    cells[column] = text;
}

void CTableGenerator::Render(std::wstring& out) const {
    std::vector<size_t> widths;
    for (const auto& cells : m_rows) {
        if (widths.size() < cells.size() + 1) widths.resize(cells.size() + 1, 0);
        for (size_t column = 0; column < cells.size(); ++column) {
            if (cells[column].size() > widths[column]) widths[column] = cells[column].size();
        }
    }
    for (const auto& cells : m_rows) {
        for (size_t column = 0; column < cells.size(); ++column) {
            out += cells[column];
            out.append(widths[column] + 2 - cells[column].size(), L' ');
        }
        out += L'\n';
    }
}
