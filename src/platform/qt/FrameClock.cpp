#include "platform/qt/FrameClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace ps {

FrameClock& FrameClock::instance() {
    static QPointer<FrameClock> clock;
    if (!clock) clock = new FrameClock;
    return *clock;
}

FrameClock::FrameClock() : QObject(QCoreApplication::instance()) {
    real_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        deliver();
        // The timer fires while the thread waits, for a reply that may come
        // at once: the frame is painted now, before the next row is stored.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    });
}

void FrameClock::subscribe(QObject* owner, std::function<void()> onFrame) {
    subscribers_.push_back({owner, std::move(onFrame)});
}

qint64 FrameClock::now() const { return fake_ ? fake_() : real_.elapsed(); }

void FrameClock::setClock(Now now) {
    fake_ = std::move(now);
    timer_.stop();
    if (pending_ && !fake_) timer_.start(int(leftMs()));
}

void FrameClock::request() {
    if (pending_) return;
    pending_ = true;
    requestedAt_ = now();
    // The timer brings the frame while the thread waits in the event loop.
    if (!fake_) timer_.start(kIntervalMs);
}

qint64 FrameClock::leftMs() const {
    if (!pending_) return 0;
    return std::max<qint64>(0, kIntervalMs - (now() - requestedAt_));
}

void FrameClock::poll() {
    if (pending_ && leftMs() == 0) deliver();
}

void FrameClock::deliver() {
    timer_.stop();
    pending_ = false;
    std::erase_if(subscribers_, [](const Subscriber& s) { return !s.owner; });
    // A subscriber may subscribe another one: go by index over a copy of the count.
    const std::size_t n = subscribers_.size();
    for (std::size_t i = 0; i < n && i < subscribers_.size(); ++i)
        if (subscribers_[i].owner) {
            const auto onFrame = subscribers_[i].onFrame;  // the vector may grow under the call
            onFrame();
        }
}

void FrameClock::pace(QWidget* view) {
    std::erase_if(paced_, [](const QPointer<QWidget>& w) { return !w; });
    paced_.emplace_back(view);
}

bool FrameClock::paced(const QObject* object) const {
    return std::any_of(paced_.begin(), paced_.end(), [object](const QPointer<QWidget>& w) { return w == object; });
}

}  // namespace ps
