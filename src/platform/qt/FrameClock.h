#pragma once
// The frames of the result views. A view that keeps its new rows back until
// they are shown asks for a frame when the first of them comes; the frame
// comes at most one interval later, however busy a run keeps the thread,
// and every subscriber shows what it has. The clock is the application's:
// the views and the run's yield meet there.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

namespace ps {

class FrameClock final : public QObject {
public:
    // Frames come this long after the first request; the event loop's own
    // delay keeps the whole within 16 ms.
    static constexpr int kIntervalMs = 15;

    // The application's clock, made at the first call and gone with the application.
    static FrameClock& instance();

    // Calls `onFrame` at each frame for as long as `owner` lives.
    void subscribe(QObject* owner, std::function<void()> onFrame);
    // Asks for a frame; the first request since the last frame starts its interval.
    void request();
    bool pending() const { return pending_; }
    // Milliseconds until the pending frame (0 when it is due or none is pending).
    qint64 leftMs() const;
    // Brings the pending frame when it is due; a run's yield asks at each call,
    // so a frame is never later than the yield after it is due.
    void poll();
    // The frame now, pending or not (tests drive frames through it).
    void deliver();

    // Milliseconds on a clock of the caller's: frames then come only from
    // poll and deliver, at that clock's times. Null goes back to the real one.
    using Now = std::function<qint64()>;
    void setClock(Now now);

    // The views whose deferred layout waits for the frame during a yield.
    void pace(QWidget* view);
    bool paced(const QObject* object) const;

private:
    FrameClock();

    qint64 now() const;

    QTimer timer_;
    QElapsedTimer real_;
    Now fake_;
    bool pending_ = false;
    qint64 requestedAt_ = 0;
    struct Subscriber {
        QPointer<QObject> owner;
        std::function<void()> onFrame;
    };
    std::vector<Subscriber> subscribers_;
    std::vector<QPointer<QWidget>> paced_;
};

}  // namespace ps
