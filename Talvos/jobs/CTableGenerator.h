#pragma once
// A plain-text table: a grid of cells that grows as cells are set, rendered
// with every column padded to its widest cell plus two blanks (also the
// last), one line per row ("\n"); an empty row is an empty line. Columns are
// never cut.

#include <cstddef>
#include <string>
#include <vector>

class CTableGenerator {
public:
    virtual ~CTableGenerator() = default;

    // Makes the row and the cell when they do not exist yet (empty), and
    // sets the cell's text.
    void SetCell(size_t row, size_t column, const std::wstring& text);
    // Appends the rendered table to out.
    void Render(std::wstring& out) const;

private:
    std::vector<std::vector<std::wstring>> m_rows;
};
