#pragma once
// The yield of a run, with the window's repaints paced to the screen's rate.
#include "platform/Yield.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace ps {

// Processes every pending window event, as the plain yield does, except that
// a window repaints at most once per frame: a run yields several thousand
// times a second on a fast network, and painting the result views at every
// yield would cost far more than the requests themselves. Repaints held back
// are made when the frame is due, also after the run has ended.
class PacedYield final : public QObject, public Yield {
public:
    // A frame comes at most every `frameMs`, and no sooner than `spacing`
    // times what the lesser of the last two frames' paints took.
    explicit PacedYield(int frameMs = 16, int spacing = 20);
    ~PacedYield() override;
    void processEvents() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True inside a yield of ours, where repaints and layouts are paced.
    bool pacing() const;
    // Milliseconds until the next frame is due; 0 when nothing is held back.
    qint64 frameLeft() const;
    void releaseHeld();

    int frameMs_;
    int spacing_;
    bool inYield_ = false;
    bool framed_ = false;     // a frame was let through during this yield
    qint64 frameCostUs_ = 0;  // what the last frames' paints took at least, in microseconds
    qint64 lastCostUs_ = 0;   // what the last one took
    QElapsedTimer sinceFrame_;
    QTimer frameTimer_;
    std::vector<QPointer<QWidget>> held_;      // asked to repaint too early
    std::vector<QPointer<QWidget>> released_;  // their request is on its way again
};

}  // namespace ps
