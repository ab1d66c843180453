#include "platform/qt/PacedYield.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace ps {

PacedYield::PacedYield(int frameMs) : frameMs_(frameMs) {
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
}

bool PacedYield::pacing() const {
    // A modal box opened during a yield runs its own loop: pacing there would
    // only make that loop spin on the held-back timers.
    return inYield_ && !QApplication::activeModalWidget();
}

qint64 PacedYield::frameLeft() const {
    if (!pacing()) return 0;
    return std::max<qint64>(0, frameMs_ - sinceFrame_.elapsed());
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
        if (frameLeft() == 0) view->viewport()->update();
        return true;
    }
    if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    for (auto it = released_.begin(); it != released_.end(); ++it)
        if (*it == w) {
            released_.erase(it);
            sinceFrame_.restart();
            return false;
        }
    // Read the clock once: a second reading could already be past the frame,
    // and a timer started with a negative interval never fires, which would
    // leave the window without any repaint from then on.
    const qint64 left = frameLeft();
    if (left <= 0) {
        sinceFrame_.restart();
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
