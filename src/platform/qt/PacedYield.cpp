#include "platform/qt/PacedYield.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <algorithm>

namespace ps {

namespace {
// However long a paint takes, the window shows a new frame at least this often.
constexpr qint64 kLongestFrameMs = 250;
}  // namespace

PacedYield::PacedYield(int frameMs, int spacing) : frameMs_(frameMs), spacing_(spacing) {
    sinceFrame_.start();
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { releaseHeld(); });
    QCoreApplication::instance()->installEventFilter(this);
}

PacedYield::~PacedYield() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void PacedYield::processEvents() {
    inYield_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    inYield_ = false;
    if (framed_) {
        // The frame began just before its paint, so this is what the paint
        // cost: the views lay out every row, which grows with a long run.
        // The lesser of the last two: one slow frame (the heap tidied up
        // after a long run's rows went) does not hold back the next ones.
        framed_ = false;
        const qint64 costUs = sinceFrame_.nsecsElapsed() / 1000;
        frameCostUs_ = std::min(costUs, lastCostUs_);
        lastCostUs_ = costUs;
    }
}

bool PacedYield::pacing() const {
    // A modal box opened during a yield runs its own loop: pacing there would
    // only make that loop spin on the held-back timers.
    return inYield_ && !QApplication::activeModalWidget();
}

qint64 PacedYield::frameLeft() const {
    if (!pacing()) return 0;
    // Frames are spaced by a multiple of what the last one cost, so that
    // painting stays a small share of a run however many rows it has.
    const qint64 byCost = std::min<qint64>(spacing_ * frameCostUs_ / 1000, kLongestFrameMs);
    const qint64 interval = std::max<qint64>(frameMs_, byCost);
    return std::max<qint64>(0, interval - sinceFrame_.elapsed());
}

bool PacedYield::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer) {
        // An item view lays out all its rows on its deferred-layout timer,
        // and its repaint lays it out again before it paints. So the timer is
        // held at every yield, and a view that waits for its layout is asked
        // to repaint once the frame is due: the repaint's layout is the only
        // one per frame. Outside a yield the timer fires as usual.
        if (!inYield_) return false;
        auto* view = qobject_cast<QAbstractItemView*>(watched);
        if (!view || !pacing()) return false;
        const qint64 left = frameLeft();
        if (left == 0) {
            view->viewport()->update();
            return true;
        }
        // Held, a timer of no interval would be delivered again at every pass
        // of the event loop; under the same id it comes back when the frame is due.
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const int id = static_cast<QTimerEvent*>(event)->timerId();
        if (dispatcher && dispatcher->unregisterTimer(id)) dispatcher->registerTimer(id, left, Qt::PreciseTimer, view);
        return true;
    }
    if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    for (auto it = released_.begin(); it != released_.end(); ++it)
        if (*it == w) {
            released_.erase(it);
            sinceFrame_.restart();
            framed_ = pacing();
            return false;
        }
    // Read the clock once: a second reading could already be past the frame,
    // and a timer started with a negative interval never fires, which would
    // leave the window without any repaint from then on.
    const qint64 left = frameLeft();
    if (left <= 0) {
        sinceFrame_.restart();
        framed_ = pacing();
        return false;
    }
    // The window keeps its dirty regions and asks no second time until this
    // request is delivered, so it is posted again when the frame is due.
    bool known = false;
    for (const auto& h : held_) known = known || h == w;
    if (!known) held_.emplace_back(w);
    if (!frameTimer_.isActive()) frameTimer_.start(int(left));
    return true;
}

void PacedYield::releaseHeld() {
    std::vector<QPointer<QWidget>> held;
    held.swap(held_);
    for (const auto& w : held)
        if (w) {
            released_.push_back(w);
            QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
}

}  // namespace ps
