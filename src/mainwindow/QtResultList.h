#pragma once
// The result list over the ListView1 widget: a table of rows in report view.
#include "results/ResultList.h"

class QTreeWidget;

namespace ps {

class ResultColumns;

class QtResultList final : public ResultList {
public:
    explicit QtResultList(QTreeWidget* view);

    void clearColumns() override;
    void addColumn(const QString& header, int widthTwips) override;
    void clearRows() override;
    void addRow(const ResultRow& row) override;
    int rowCount() const override;

private:
    void dropUnusedColumns();

    QTreeWidget* view_;
    ResultColumns* columns_;  // owned by the view
    int columnCount_ = 0;     // columns added since the last clearColumns
};

}  // namespace ps
