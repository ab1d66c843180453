#pragma once
// The yield of a run, with the result views' layouts kept to the frames.
#include "platform/Yield.h"

#include <QObject>
#include <QPointer>
#include <vector>

namespace ps {

// Processes every pending window event, as the plain yield does, with one
// exception: while a frame is pending, the deferred layout of the views that
// the frame clock paces waits for that frame. A run yields several thousand
// times a second on a fast network, and a view lays out all its rows at each
// layout. Everything else (the other widgets' repaints, popups, the tray,
// the views' other timers) is handled at the yield.
class PacedYield final : public QObject, public Yield {
public:
    PacedYield();
    ~PacedYield() override;
    void processEvents() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseHeld();

    bool inYield_ = false;
    struct Held {
        QPointer<QObject> view;
        int timerId;
        bool listed;  // still registered, under a longer interval
    };
    std::vector<Held> held_;
};

}  // namespace ps
