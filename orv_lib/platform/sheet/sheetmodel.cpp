/*
 * Implements the parts of the storage that need more than a line: the table that shares equal cell
 * formats, growth of rows, cells and columns on demand, and the used extent of a sheet. Cells hold
 * only an index into the format table, so records are added or overwritten there but not removed.
 * The extent is cached: Used() widens it, Changed() drops it, and the next LastRow() or LastCol()
 * scans the rows again.
 */
#include "orv_lib/platform/sheet/sheetmodel.h"

#include <QtCore/QHashFunctions>

#include <algorithm>

size_t qHash(const TF1Format &f, size_t seed) noexcept
{
    // Each flag has its own bit: bold and underline without the rest give 1 + 4 = 5. The hash must
    // draw only on fields that operator== compares, or equal formats could miss each other in the
    // index.
    const int flags = int(f.FontBold) | int(f.FontItalic) << 1 | int(f.FontUnderline) << 2
                      | int(f.FontStrikeout) << 3 | int(f.WordWrap) << 4;
    seed = qHashMulti(seed, f.FontName, f.FontSize, flags, f.FontColor, f.FontCharSet, f.HAlign, f.VAlign,
                      f.BorderShade, f.Pattern, f.PatternFG, f.PatternBG, f.NumberFormat);
    for (const TF1BorderSide &b : f.Border)
        seed = qHashMulti(seed, b.Style, b.Color);
    return seed;
}

// ---------------------------------------------------------------- format table

TF1FormatTable::TF1FormatTable()
{
    records_.emplace_back();
    index_.insert(records_[0], 0);
}

uint32_t TF1FormatTable::Intern(const TF1Format &f)
{
    const auto it = index_.constFind(f);
    if (it != index_.constEnd())
        return it.value();
    // The new index is the old count, and records keep their places, so indexes held by cells stay
    // valid. References from At() may not survive the push_back.
    const auto n = uint32_t(records_.size());
    records_.push_back(f);
    index_.insert(f, n);
    return n;
}

void TF1FormatTable::SetDefault(const TF1Format &f)
{
    // Cells with format 0 change their look at once, without being visited.
    records_[0] = f;
    // The first record that looks like another keeps its index.
    index_.clear();
    for (uint32_t i = 0; i < records_.size(); ++i)
        if (!index_.contains(records_[i]))
            index_.insert(records_[i], i);
}

// ---------------------------------------------------------------- rows and sheets

int TF1Row::LastUsedCol() const
{
    // An empty cell with a format of its own still counts as used.
    for (size_t c = Cells.size(); c > 0; --c)
        if (!Cells[c - 1].IsBlank())
            return int(c);
    return 0;
}

const TF1Cell *TF1Sheet::CellAt(int row, int col) const
{
    if (row < 1 || size_t(row) > Rows.size())
        return nullptr;
    const TF1Row &r = Rows[size_t(row - 1)];
    if (col < 1 || size_t(col) > r.Cells.size())
        return nullptr;
    return &r.Cells[size_t(col - 1)];
}

TF1Row &TF1Sheet::EnsureRow(int row)
{
    // Rows count from 1, so row must be at least 1. Growing moves the vector, which ends
    // references to rows and cells taken earlier.
    if (size_t(row) > Rows.size())
        Rows.resize(size_t(row));
    return Rows[size_t(row - 1)];
}

TF1Cell &TF1Sheet::EnsureCell(int row, int col)
{
    TF1Row &r = EnsureRow(row);
    if (size_t(col) > r.Cells.size())
        r.Cells.resize(size_t(col));
    return r.Cells[size_t(col - 1)];
}

TF1Column &TF1Sheet::EnsureCol(int col)
{
    if (size_t(col) > Cols.size())
        Cols.resize(size_t(col));
    return Cols[size_t(col - 1)];
}

void TF1Sheet::Used(int row, int col)
{
    // A dropped extent needs no widening, as the next scan finds the cell anyway.
    if (!extentValid_)
        return;
    lastRow_ = std::max(lastRow_, row);
    lastCol_ = std::max(lastCol_, col);
}

void TF1Sheet::computeExtent() const
{
    lastRow_ = 0;
    lastCol_ = 0;
    for (size_t r = 0; r < Rows.size(); ++r) {
        // Rows that are only allocated give 0 here and do not push the extent down.
        const int c = Rows[r].LastUsedCol();
        if (c > 0) {
            lastRow_ = int(r + 1);
            lastCol_ = std::max(lastCol_, c);
        }
    }
    extentValid_ = true;
}

int TF1Sheet::LastRow() const
{
    if (!extentValid_)
        computeExtent();
    return lastRow_;
}

int TF1Sheet::LastCol() const
{
    if (!extentValid_)
        computeExtent();
    return lastCol_;
}
