#pragma once
// Every row of the current run, kept compactly: the texts of a row lie in one
// buffer of characters, and a cell that repeats the cell above it (the
// status, the address, the host name of most rows) is stored once.
#include "results/ResultRow.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

namespace ps {

class ResultRows {
public:
    static constexpr int kCells = 5;

    void add(const ResultRow& row);
    void clear();
    int size() const { return int(rows_.size()); }
    QStringView cell(int row, int column) const;
    QStringList cells(int row) const;

private:
    struct Cell {
        std::uint32_t offset;
        std::uint32_t length;
    };
    QString chars_;
    std::vector<std::array<Cell, kCells>> rows_;
};

}  // namespace ps
