#include "mainwindow/ResultViews.h"

#include "mainwindow/SaveWhole.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>

namespace ps {

void followNewestRow(QAbstractItemView* view) {
    QScrollBar* bar = view->verticalScrollBar();
    auto atEnd = std::make_shared<bool>(true);
    QObject::connect(bar, &QScrollBar::valueChanged, view,
                     [bar, atEnd](int value) { *atEnd = value >= bar->maximum(); });
    // The range grows when the view has laid out new rows.
    QObject::connect(bar, &QScrollBar::rangeChanged, view, [bar, atEnd](int, int max) {
        if (*atEnd) bar->setValue(max);
        else *atEnd = bar->value() >= max;
    });
}

QString askSaveFileName(QWidget* parent, const QString& suggestedName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), suggestedName, filter);
}

namespace {

QStringList cells(const QTreeWidgetItem* item, int columns) {
    QStringList out;
    for (int c = 0; c < columns; ++c) out << item->text(c);
    return out;
}

QStringList headerCells(const QTreeWidget& view) { return cells(view.headerItem(), view.columnCount()); }

QString tabLine(const QStringList& cells) { return cells.join(u'\t') + u'\n'; }

// One record with the quoting of RFC 4180: a field with a comma, a quote or a
// line break is quoted, its quotes doubled; records end with CR LF.
QString csvRecord(const QStringList& cells) {
    QStringList fields;
    for (QString f : cells) {
        if (f.contains(u',') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r'))
            f = u'"' + f.replace(u'"', QStringLiteral("\"\"")) + u'"';
        fields << f;
    }
    return fields.join(u',') + QStringLiteral("\r\n");
}

// The node and its descendants, two blanks deeper per level.
void indented(const QTreeWidgetItem* item, int depth, QString& out) {
    out += QString(2 * depth, u' ') + item->text(0) + u'\n';
    for (int i = 0; i < item->childCount(); ++i) indented(item->child(i), depth + 1, out);
}

}  // namespace

ResultsMenu::ResultsMenu(QTreeWidget* view, Kind kind, const SaveDialog& dialog,
                         std::function<void(const QString&)> showBox)
    : view_(view), kind_(kind), dialog_(dialog), showBox_(std::move(showBox)) {
    menu_ = new QMenu(view_);
    menu_->setObjectName(view_->objectName() + QStringLiteral("Menu"));
    copy_ = menu_->addAction(QStringLiteral("&Copy"));
    copy_->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies from the view that has the focus.
    copy_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view_->addAction(copy_);
    view_->installEventFilter(this);
    copyAll_ = menu_->addAction(QStringLiteral("Copy &All"));
    if (kind_ == Kind::Tree) {
        copyTotals_ = menu_->addAction(QStringLiteral("Copy &Totals"));
        connect(copyTotals_, &QAction::triggered, this, [this] {
            if (const QString totals = totalsText(); !totals.isEmpty()) QGuiApplication::clipboard()->setText(totals);
        });
    }
    save_ = menu_->addAction(QStringLiteral("&Save As..."));

    connect(copy_, &QAction::triggered, this, [this] {
        if (view_->selectionModel()->hasSelection()) QGuiApplication::clipboard()->setText(selectionText());
    });
    connect(copyAll_, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(allText()); });
    connect(save_, &QAction::triggered, this, [this] { saveAs(); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refresh(); });
    // Ctrl+C and the entries follow the rows as they come and go.
    QAbstractItemModel* model = view_->model();
    // A new row can only make the entries available: a run adds one per request.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!copyAll_->isEnabled()) refresh();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { refresh(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { refresh(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { showAt(pos); });
    refresh();
}

bool ResultsMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The menu from the keyboard opens at the current row.
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        QTreeWidgetItem* current = view_->currentItem();
        showAt(current ? view_->visualItemRect(current).center() : QPoint(0, 0));
        return true;
    }
    // With Copy disabled, Ctrl+C reaches the view, whose own copy would take
    // the current cell although nothing is selected.
    return key->matches(QKeySequence::Copy);
}

void ResultsMenu::refresh() {
    const bool any = view_->topLevelItemCount() > 0;
    copy_->setEnabled(any && view_->selectionModel()->hasSelection());
    copyAll_->setEnabled(any);
    if (copyTotals_) copyTotals_->setEnabled(!totalsText().isEmpty());
    save_->setEnabled(any);
}

void ResultsMenu::showAt(const QPoint& viewportPos) {
    // As in a file manager: a right click on a row outside the selection
    // selects that row alone first.
    if (QTreeWidgetItem* item = view_->itemAt(viewportPos); item && !item->isSelected())
        view_->setCurrentItem(item);
    refresh();
    menu_->popup(view_->viewport()->mapToGlobal(viewportPos));
}

QString ResultsMenu::selectionText() const {
    QString out;
    if (kind_ == Kind::List) {
        // In the rows' order, whatever the order of selecting them.
        const int columns = view_->columnCount();
        for (int i = 0; i < view_->topLevelItemCount(); ++i)
            if (const QTreeWidgetItem* row = view_->topLevelItem(i); row->isSelected())
                out += tabLine(cells(row, columns));
    } else {
        const QList<QTreeWidgetItem*> selected = view_->selectedItems();  // one at most
        for (const QTreeWidgetItem* node : selected) indented(node, 0, out);
    }
    return out;
}

QString ResultsMenu::totalsText() const {
    const QList<QTreeWidgetItem*> selected = view_->selectedItems();  // one at most
    if (selected.isEmpty()) return {};
    const QTreeWidgetItem* node = selected.front();
    const QString own = node->data(0, kTotalsRole).toString();
    return own.isEmpty() && node->parent() ? node->parent()->data(0, kTotalsRole).toString() : own;
}

QString ResultsMenu::allText() const {
    QString out;
    if (kind_ == Kind::List) {
        const int columns = view_->columnCount();
        out += tabLine(headerCells(*view_));
        for (int i = 0; i < view_->topLevelItemCount(); ++i) out += tabLine(cells(view_->topLevelItem(i), columns));
    } else {
        for (int i = 0; i < view_->topLevelItemCount(); ++i) indented(view_->topLevelItem(i), 0, out);
    }
    return out;
}

QByteArray ResultsMenu::fileContents() const {
    if (kind_ == Kind::Tree) return allText().toUtf8();
    const int columns = view_->columnCount();
    QString out = csvRecord(headerCells(*view_));
    for (int i = 0; i < view_->topLevelItemCount(); ++i) out += csvRecord(cells(view_->topLevelItem(i), columns));
    return out.toUtf8();
}

void ResultsMenu::saveAs() {
    ++saving_;
    const auto done = qScopeGuard([this] { --saving_; });
    const bool list = kind_ == Kind::List;
    const QString path = dialog_(view_->window(), list ? QStringLiteral("results.csv") : QStringLiteral("history.txt"),
                                 list ? QStringLiteral("CSV files (*.csv);;All files (*)")
                                      : QStringLiteral("Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) return;
    const QString reason = saveWhole(path, fileContents());
    if (reason.isEmpty()) return;
    showBox_(QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace ps
