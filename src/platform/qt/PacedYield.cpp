#include "platform/qt/PacedYield.h"

#include "platform/qt/FrameClock.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <algorithm>

namespace ps {

namespace {
constexpr int kHeldAtMostMs = 250;
}  // namespace

PacedYield::PacedYield() {
    FrameClock::instance().subscribe(this, [this] { releaseHeld(); });
    QCoreApplication::instance()->installEventFilter(this);
}

PacedYield::~PacedYield() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void PacedYield::processEvents() {
    // A frame that is due comes first, so that this yield lays it out and paints it.
    FrameClock::instance().poll();
    inYield_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    inYield_ = false;
}

bool PacedYield::eventFilter(QObject* watched, QEvent* event) {
    // A modal box opened during a yield runs its own loop: holding anything
    // there would only make that loop spin on the held timer.
    if (!inYield_ || event->type() != QEvent::Timer || QApplication::activeModalWidget()) return false;
    const FrameClock& clock = FrameClock::instance();
    if (!clock.pending() || !clock.paced(watched)) return false;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return false;
    // The deferred layout is the view's timer of no interval; its scrolling,
    // editing and header timers have intervals of their own and go on.
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(watched);
    const auto it = std::find_if(timers.begin(), timers.end(), [id](const auto& t) { return t.timerId == id; });
    if (it != timers.end() && it->interval != 0) return false;
    // Held, a timer of no interval would be delivered again at every pass of
    // the event loop; under the same id it waits, and the frame makes it due
    // (the frame's repaint may have done the layout by then). Should no frame
    // come, it fires by itself a while later.
    if (clock.leftMs() == 0) return false;
    // A timer of no interval that has already left the dispatcher's list is
    // delivered once: the frame sends it again.
    const bool listed = it != timers.end() && dispatcher->unregisterTimer(id);
    if (listed) dispatcher->registerTimer(id, kHeldAtMostMs, Qt::PreciseTimer, watched);
    held_.push_back({watched, id, listed});
    return true;
}

// At the frame a held layout is due at once (the frame's own repaint may
// already have done it; the view then has stopped the timer).
void PacedYield::releaseHeld() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& h : held) {
        if (!h.view || !dispatcher) continue;
        if (!h.listed) {
            QCoreApplication::postEvent(h.view, new QTimerEvent(h.timerId));
            continue;
        }
        const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(h.view);
        const bool still = std::any_of(timers.begin(), timers.end(), [&h](const auto& t) { return t.timerId == h.timerId; });
        if (still && dispatcher->unregisterTimer(h.timerId))
            dispatcher->registerTimer(h.timerId, 0, Qt::PreciseTimer, h.view);
    }
}

}  // namespace ps
