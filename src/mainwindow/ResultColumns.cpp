#include "mainwindow/ResultColumns.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include "mainwindow/ResultRows.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ps {
namespace {

enum Column { Number, Status, Address, HostName, Milliseconds, Count };

// The item view draws a cell's text inside a margin on either side, and cuts
// it when its laid-out width is more than what is left.
int cellPadding(const QTreeView* view) {
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}
int cellNeeds(const QFontMetricsF& fm, int padding, const QString& text) {
    return int(std::ceil(fm.horizontalAdvance(text))) + padding;
}

bool allDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) {
        return ch >= u'0' && ch <= u'9';
    });
}

// A caption needs its text and a section's usual margins.
int captionNeeds(const QHeaderView* header, const QString& caption) {
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return header->fontMetrics().horizontalAdvance(caption) + 2 * margin;
}

// Two columns share `room`: each gets what it wants while the other can still
// have half; when both want more, both get half.
void share(int& a, int& b, int room) {
    if (a + b <= room) return;
    const int half = room / 2;
    if (a <= half) b = room - a;
    else if (b <= room - half) a = room - b;
    else a = half, b = room - half;
}

}  // namespace

ResultColumns::ResultColumns(QTreeView* view) : QObject(view), view_(view) {
    // The columns fit the list's width, so there is never anything to scroll to sideways.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->window()->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
}

void ResultColumns::clearColumns() { designed_.clear(); }

void ResultColumns::addColumn(int width) {
    designed_.push_back(width);
    widest_.resize(std::max(widest_.size(), designed_.size()), 0);
    // Rows that are kept may want more than the designed width.
    pending_ = true;
}

void ResultColumns::addRow(const ResultRows& rows, int row) {
    const int n = std::min(ResultRows::kCells, int(designed_.size()));
    lastText_.resize(widest_.size());
    if (!metrics_) {
        metrics_.emplace(view_->font());
        padding_ = cellPadding(view_);
        widestDigit_ = 0;
        for (char16_t d = u'0'; d <= u'9'; ++d) widestDigit_ = std::max(widestDigit_, metrics_->horizontalAdvance(QChar(d)));
    }
    for (int c = 0; c < n; ++c) {
        const QStringView cell = rows.cell(row, c);
        // Most rows of a run repeat the status, the address and the name.
        if (cell == lastText_[c]) continue;
        lastText_[c] = cell.toString();
        // Row numbers and round trips: a number is at most its length in the
        // widest digit, so most need no shaping at all.
        if (allDigits(cell) && int(std::ceil(cell.size() * widestDigit_)) + padding_ <= widest_[c]) continue;
        const int needs = cellNeeds(*metrics_, padding_, lastText_[c]);
        if (needs <= widest_[c]) continue;
        widest_[c] = needs;
        pending_ = pending_ || needs > view_->columnWidth(c);
    }
}

void ResultColumns::clearRows() {
    std::fill(widest_.begin(), widest_.end(), 0);
    lastText_.clear();
    metrics_.reset();  // taken again at the next row, in case the font changed
}

bool ResultColumns::cuts(const QTreeView* view, int column, const QString& text) {
    return cellNeeds(QFontMetricsF(view->font()), cellPadding(view), text) > view->columnWidth(column);
}

bool ResultColumns::eventFilter(QObject* watched, QEvent* event) {
    // The window is about to paint: the columns are set first, so that the
    // rows are painted once, at their new widths. The rows' own layout does
    // not depend on the widths.
    if (event->type() == QEvent::UpdateRequest && watched == view_->window()) {
        if (pending_) fit();
    } else if (event->type() == QEvent::Resize && watched == view_->viewport()) {
        pending_ = true;  // the vertical scroll bar came or went
    }
    return false;
}

void ResultColumns::fit() {
    pending_ = false;
    const int n = view_->model()->columnCount();
    if (n != int(designed_.size())) return;  // being rebuilt
    std::vector<int> w(std::size_t(n), 0);
    for (int c = 0; c < n; ++c) w[c] = std::max(designed_[c], widest_[c]);
    const int room = view_->viewport()->width();
    if (n == Count) {
        // "#" and "Status" first; "(ms)" gives up its room down to what its
        // caption and its cells need; the address and the name share the rest.
        const int over = std::accumulate(w.begin(), w.end(), 0) - room;
        if (over > 0) {
            const QString caption = view_->model()->headerData(Milliseconds, Qt::Horizontal).toString();
            const int floor = std::max(captionNeeds(view_->header(), caption), widest_[Milliseconds]);
            w[Milliseconds] = std::max(std::min(floor, w[Milliseconds]), w[Milliseconds] - over);
            share(w[Address], w[HostName], std::max(0, room - w[Number] - w[Status] - w[Milliseconds]));
        }
    }
    for (int c = 0; c < n; ++c)
        if (view_->columnWidth(c) != w[c]) view_->setColumnWidth(c, w[c]);
}

}  // namespace ps
