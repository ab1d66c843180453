#pragma once
// Keeps every cell of the result list readable: the columns widen as wider
// texts arrive, within the list's own width, and a cell that is still cut
// shows its text as a tooltip.
#include <QFontMetricsF>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QTreeView;

namespace ps {

class ResultRows;

class ResultColumns final : public QObject {
public:
    // Watches the view's window for its repaint and the view for its width.
    explicit ResultColumns(QTreeView* view);

    // The columns are made anew; each comes at its designed width.
    void clearColumns();
    void addColumn(int width);
    // Measures each cell of a new row (`row` of `rows`) once; the widths
    // follow at the next repaint.
    void addRow(const ResultRows& rows, int row);
    void clearRows();

    // Whether the view's column `column` cuts `text` (read when a tooltip is asked for).
    static bool cuts(const QTreeView* view, int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QTreeView* view_;
    std::vector<int> designed_;
    std::vector<int> widest_;  // the widest cell of each column, padding included
    QStringList lastText_;     // the last text measured in each column
    // The view's font and cell padding, taken once a run (at its first row).
    std::optional<QFontMetricsF> metrics_;
    int padding_ = 0;
    qreal widestDigit_ = 0;    // no text of n digits is wider than n of these
    bool pending_ = false;     // a column may have to widen
};

}  // namespace ps
