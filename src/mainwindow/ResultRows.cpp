/*
 * Appends rows to one character buffer and reads a cell back as a view by offset and length, which
 * stays usable only until the next add or clear changes the buffer.
 */
#include "mainwindow/ResultRows.h"

namespace ps {

void ResultRows::add(const ResultRow& row) {
    const std::array<const QString*, kCells> texts{&row.Number, &row.Status, &row.Address, &row.HostName,
                                                   &row.Milliseconds};
    std::array<Cell, kCells> cells{};
    for (int c = 0; c < kCells; ++c) {
        const QString& text = *texts[c];
        if (!rows_.empty() && cell(size() - 1, c) == text) {
            // Shares the characters of the row above; the texts A, B, A in one column still store
            // A twice.
            cells[c] = rows_.back()[c];
            continue;
        }
        cells[c] = Cell{std::uint32_t(chars_.size()), std::uint32_t(text.size())};
        chars_ += text;
    }
    rows_.push_back(cells);
}

void ResultRows::clear() {
    chars_ = QString();
    rows_ = {};
}

QStringView ResultRows::cell(int row, int column) const {
    const Cell c = rows_[std::size_t(row)][std::size_t(column)];
    return QStringView(chars_).mid(c.offset, c.length);
}

QStringList ResultRows::cells(int row) const {
    QStringList out;
    out.reserve(kCells);
    for (int c = 0; c < kCells; ++c) out << cell(row, c).toString();
    return out;
}

}  // namespace ps
