/*
 * Gives the item views their scrolling, frame timing, and a context menu that turns rows or nodes
 * into text. Pending rows are shown at a frame or just before user input, and the scroll bar then
 * follows the end if it rested there. ResultsMenu works on either a list model or a tree model,
 * fixed at construction; model and selection signals lead to refresh, which enables the entries.
 * Copying and saving build their text through shared helpers: selected rows come from the view's
 * selection, while Copy All and Save As read the model's store.
 */
#include "mainwindow/ResultViews.h"

#include "mainwindow/HistoryModel.h"
#include "mainwindow/ResultListModel.h"
#include "mainwindow/SaveWhole.h"
#include "platform/qt/FrameClock.h"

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
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <vector>

namespace ps {

// Both handlers share one flag, which starts true so that the first rows are followed. At value
// 100 of 100, a range grown to 105 moves the bar to 105; at value 40 it stays, since the flag is
// already false.
void followNewestRow(QAbstractItemView* view) {
    QScrollBar* bar = view->verticalScrollBar();
    auto atEnd = std::make_shared<bool>(true);
    QObject::connect(bar, &QScrollBar::valueChanged, view,
                     [bar, atEnd](int value) { *atEnd = value >= bar->maximum(); });
    // The range grows when the view has laid out new rows.
    QObject::connect(bar, &QScrollBar::rangeChanged, view, [bar, atEnd](int, int max) {
        // With the flag false the bar is left alone, but a range that shrinks to its value, as
        // when the rows are cleared, turns following on again.
        if (*atEnd) bar->setValue(max);
        else *atEnd = bar->value() >= max;
    });
}

namespace {
class BeforeTheUser final : public QObject {
public:
    BeforeTheUser(QObject* parent, std::function<void()> show) : QObject(parent), show_(std::move(show)) {}

protected:
    // Shows the pending rows and then lets the event go on, as the result is false in every case.
    // ShortcutOverride is included because Qt sends it before a key can trigger a shortcut, so
    // Ctrl+C finds the rows shown already.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu: show_(); break;
        default: break;
        }
        return false;
    }

private:
    std::function<void()> show_;
};
}  // namespace

namespace {
// The view's own deferred layout, reached through a member pointer of its class.
struct DeferredLayout : QAbstractItemView {
    using QAbstractItemView::executeDelayedItemsLayout;
};
}  // namespace

// The member is protected in QAbstractItemView; the using declaration makes it nameable, and the
// pointer keeps the base class's type, so it applies to a view that is no DeferredLayout without a
// cast.
void layOutNow(QAbstractItemView* view) { (view->*&DeferredLayout::executeDelayedItemsLayout)(); }

void showRowsAtFrames(QAbstractItemView* view, QObject* owner, std::function<void()> show) {
    FrameClock& clock = FrameClock::instance();
    clock.pace(view);
    clock.subscribe(owner, show);
    // The clock was handed show first, because it is moved from here. Keys arrive at the view and
    // mouse events at its viewport, so one filter watches both; the owner destroys it.
    auto* filter = new BeforeTheUser(owner, std::move(show));
    view->installEventFilter(filter);
    view->viewport()->installEventFilter(filter);
}

QString askSaveFileName(QWidget* parent, const QString& suggestedName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), suggestedName, filter);
}

namespace {

QStringList cells(const ResultListModel& model, int row) {
    QStringList out;
    const int columns = std::min(model.columnCount(), int(ResultRows::kCells));
    for (int c = 0; c < columns; ++c) out << model.rows().cell(row, c).toString();
    return out;
}

QStringList headerCells(const ResultListModel& model) {
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c) out << model.caption(c);
    return out;
}

QString tabLine(const QStringList& cells) { return cells.join(u'\t') + u'\n'; }

// One record with the quoting of RFC 4180: a field with a comma, a quote or a
// line break is quoted, its quotes doubled; records end with CR LF.
QString csvRecord(const QStringList& cells) {
    QStringList fields;
    for (QString f : cells) {
        // The field a,"b" becomes "a,""b""": the inner quotes are doubled first, then the outer
        // pair is added. A plain field is kept as it is.
        if (f.contains(u',') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r'))
            f = u'"' + f.replace(u'"', QStringLiteral("\"\"")) + u'"';
        fields << f;
    }
    return fields.join(u',') + QStringLiteral("\r\n");
}

// The node and its descendants, two blanks deeper per level.
void indented(const HistoryModel& model, const HistoryModel::Node* node, int depth, QString& out) {
    out += QString(2 * depth, u' ') + HistoryModel::text(node) + u'\n';
    for (int i = 0; i < model.childCount(node); ++i) indented(model, model.child(node, i), depth + 1, out);
}

}  // namespace

ResultsMenu::ResultsMenu(QTreeView* view, Kind kind, const SaveDialog& dialog,
                         std::function<void(const QString&)> showBox)
    : view_(view), kind_(kind), dialog_(dialog), showBox_(std::move(showBox)) {
    // The model must be set on the view before this, and be of the type that kind calls for: one
    // of the two pointers is set here, and later code picks the list or tree path by rows_.
    if (kind_ == Kind::List) rows_ = qobject_cast<const ResultListModel*>(view_->model());
    else nodes_ = qobject_cast<const HistoryModel*>(view_->model());
    Q_ASSERT(rows_ || nodes_);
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
            // The entry's state dates from the last refresh, so the text is tested again and an
            // empty one leaves the clipboard alone.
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
    if (rows_) connect(rows_, &ResultListModel::firstStored, this, [this] { refresh(); });
    else connect(nodes_, &HistoryModel::firstStored, this, [this] { refresh(); });
    // A reset empties the selection without selectionChanged, so the entries need this signal to
    // be disabled.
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
        const QModelIndex current = view_->currentIndex();
        showAt(current.isValid() ? view_->visualRect(current).center() : QPoint(0, 0));
        return true;
    }
    // With Copy disabled, Ctrl+C reaches the view, whose own copy would take
    // the current cell although nothing is selected.
    return key->matches(QKeySequence::Copy);
}

void ResultsMenu::refresh() {
    // Copy All and Save As take the stored rows, shown yet or not.
    const bool any = rows_ ? rows_->rows().size() > 0 : nodes_->count() > 0;
    copy_->setEnabled(any && view_->selectionModel()->hasSelection());
    copyAll_->setEnabled(any);
    if (copyTotals_) copyTotals_->setEnabled(!totalsText().isEmpty());
    if (branch_) {
        const HistoryModel::Node* target = selectedTarget();
        branch_->setEnabled(target && branchAvailable_(HistoryModel::key(target)));
    }
    save_->setEnabled(any);
}

void ResultsMenu::showAt(const QPoint& viewportPos) {
    // As in a file manager: a right click on a row outside the selection
    // selects that row alone first.
    if (const QModelIndex at = view_->indexAt(viewportPos);
        at.isValid() && !view_->selectionModel()->isSelected(at))
        view_->setCurrentIndex(at);
    // What the entries depend on can change without a signal to this class, such as the answer of
    // branchAvailable_, so they are brought up to date before the menu opens.
    refresh();
    menu_->popup(view_->viewport()->mapToGlobal(viewportPos));
}

QString ResultsMenu::selectionText() const {
    QString out;
    const QItemSelection selection = view_->selectionModel()->selection();
    if (rows_) {
        // In the rows' order, whatever the order of selecting them.
        std::vector<bool> selected(std::size_t(rows_->rowCount()), false);
        // Rows 7 and then 2 selected come out as 2, 7, and a row met in several ranges is written
        // once. Only shown rows can be selected, so rowCount bounds the ranges.
        for (const QItemSelectionRange& range : selection)
            for (int r = range.top(); r <= range.bottom(); ++r) selected[std::size_t(r)] = true;
        for (int r = 0; r < int(selected.size()); ++r)
            if (selected[std::size_t(r)]) out += tabLine(cells(*rows_, r));
    } else {
        for (const QModelIndex& at : selection.indexes())  // one at most
            indented(*nodes_, nodes_->nodeAt(at), 0, out);
    }
    return out;
}

QString ResultsMenu::totalsText() const {
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();  // one at most
    return selected.isEmpty() ? QString() : HistoryModel::branchTotals(nodes_->nodeAt(selected.front()));
}

const HistoryModel::Node* ResultsMenu::selectedTarget() const {
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();  // one at most
    if (selected.isEmpty()) return nullptr;
    // Climbs from a line at any depth to the top-level node above it; a top-level node is its own
    // target.
    QModelIndex at = selected.front();
    while (at.parent().isValid()) at = at.parent();
    return nodes_->nodeAt(at);
}

void ResultsMenu::addBranchEntry(const QString& text, std::function<bool(const QString&)> available,
                                 std::function<void(const QString&, const QString&)> run) {
    Q_ASSERT(kind_ == Kind::Tree && !branch_);
    // Set before the entry exists, as refresh calls it as soon as branch_ is set and a node is
    // selected.
    branchAvailable_ = std::move(available);
    branch_ = new QAction(text, menu_);
    menu_->insertAction(save_, branch_);
    connect(branch_, &QAction::triggered, this, [this, run = std::move(run)] {
        // Asks again at the click, since the selection or the availability may differ from the
        // last refresh.
        if (const HistoryModel::Node* target = selectedTarget();
            target && branchAvailable_(HistoryModel::key(target)))
            run(HistoryModel::key(target), HistoryModel::text(target));
    });
    refresh();
}

QString ResultsMenu::allText() const {
    QString out;
    if (rows_) {
        out += tabLine(headerCells(*rows_));
        for (int r = 0; r < rows_->rows().size(); ++r) out += tabLine(cells(*rows_, r));
    } else {
        for (int i = 0; i < nodes_->childCount(nullptr); ++i) indented(*nodes_, nodes_->child(nullptr, i), 0, out);
    }
    return out;
}

QByteArray ResultsMenu::fileContents() const {
    if (!rows_) return allText().toUtf8();
    QString out = csvRecord(headerCells(*rows_));
    for (int r = 0; r < rows_->rows().size(); ++r) out += csvRecord(cells(*rows_, r));
    return out.toUtf8();
}

void ResultsMenu::saveAs() {
    // A count with a guard, so each return path lowers it again. The guard uses this after the
    // dialog's loop has ended, which is why the menu must outlive the dialog.
    ++saving_;
    const auto done = qScopeGuard([this] { --saving_; });
    const bool list = kind_ == Kind::List;
    const QString path = dialog_(view_->window(), list ? QStringLiteral("results.csv") : QStringLiteral("history.txt"),
                                 list ? QStringLiteral("CSV files (*.csv);;All files (*)")
                                      : QStringLiteral("Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) return;
    // The contents are built after the dialog closes, so rows stored while it was open are in the
    // file.
    const QString reason = saveWhole(path, fileContents());
    if (reason.isEmpty()) return;
    // Passing both values to one arg call replaces them in a single pass, so a path that holds %2
    // itself is shown unchanged.
    showBox_(QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace ps
