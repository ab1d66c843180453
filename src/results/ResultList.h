#pragma once
#include "results/ResultRow.h"

namespace ps {

// The five-column result list, as the run logic sees it.
class ResultList {
public:
    virtual ~ResultList() = default;
    virtual void clearColumns() = 0;
    // Appends a column at the right; width in twips.
    virtual void addColumn(const QString& header, int widthTwips) = 0;
    virtual void clearRows() = 0;
    virtual void addRow(const ResultRow& row) = 0;
    virtual int rowCount() const = 0;
};

}  // namespace ps
