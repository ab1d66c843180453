#pragma once
// The result list's model: the rows of the current run over a compact store,
// and the column captions. The store takes each row when it is added; the
// views learn of the rows added since the last frame in one insertion, at
// the frame or when the user reaches for the list before it.
#include "mainwindow/ResultRows.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ps {

class ResultListModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    // Whether the view cuts `text` in `column` (asked when a tooltip is).
    using Cuts = std::function<bool(int column, const QString& text)>;

    explicit ResultListModel(QObject* parent = nullptr);
    void setCuts(Cuts cuts) { cuts_ = std::move(cuts); }

    // The rows as stored, shown or not yet.
    const ResultRows& rows() const { return rows_; }
    // Stores a row; true when it is the first one the views do not know of.
    bool addRow(const ResultRow& row);
    void clearRows();
    // Tells the views of the rows stored since the last call.
    void announce();
    int announced() const { return shown_; }

    QString caption(int column) const { return columns_[std::size_t(column)].caption; }
    void setColumnCount(int count);
    void setCaption(int column, const QString& caption);

signals:
    // The store had no row and has one now (Copy All and Save As have something to take).
    void firstStored();

public:
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    struct Column {
        QString caption;
        std::optional<QFont> font;  // only a caption that its section cuts has one
    };
    ResultRows rows_;
    int shown_ = 0;
    std::vector<Column> columns_;
    Cuts cuts_;
};

}  // namespace ps
