#pragma once
// The result list over the ListView1 view: a table of rows in report view.
// A row is stored when it is added; the view shows the rows at the next
// frame, or at once when the user reaches for the list.
#include "results/ResultList.h"

#include <QObject>

class QTreeView;

namespace ps {

class ResultColumns;
class ResultListModel;

class QtResultList final : public QObject, public ResultList {
public:
    explicit QtResultList(QTreeView* view);

    void clearColumns() override;
    void addColumn(const QString& header, int widthTwips) override;
    void clearRows() override;
    void addRow(const ResultRow& row) override;
    int rowCount() const override;

    ResultListModel* model() const { return model_; }
    // Shows the rows stored since the last frame.
    void showPending();

private:
    void dropUnusedColumns();

    QTreeView* view_;
    ResultListModel* model_;  // owned by the view
    ResultColumns* columns_;  // owned by the view
    int columnCount_ = 0;     // columns added since the last clearColumns
};

}  // namespace ps
