#pragma once
// A window of a branch's round trips: the picture, the totals under it, and
// what takes the picture away (Copy, Save Picture As...). It repaints at the
// frames that bring new points, for as long as its branch is in the tree.
#include "mainwindow/ResultViews.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;

namespace ps {

class RoundTripPlot;
class RoundTripSeries;

class RoundTripWindow final : public QWidget {
public:
    // A window of its own over `parent` (transient for it), titled
    // "Round trips: " and `branchText`. `dialog` is read when Save Picture As
    // is chosen; a failure is told through `showBox`.
    RoundTripWindow(std::shared_ptr<const RoundTripSeries> series, const QString& branchText, QWidget* parent,
                    const SaveDialog& dialog, std::function<void(const QString&)> showBox);

    const RoundTripSeries& series() const { return *series_; }
    RoundTripPlot* plot() const { return plot_; }
    QLabel* totals() const { return totals_; }
    QLabel* liveLabel() const { return live_; }
    QAction* copyAction() const { return copy_; }
    QAction* saveAction() const { return save_; }
    QAction* closeAction() const { return close_; }
    QMenu* menu() const { return menu_; }
    // Frames that brought new points since the window opened.
    int framesWithNewPoints() const { return frames_; }
    bool saving() const { return saving_ > 0; }

    // Takes in what the branch got since the last call, and whether it is
    // still the tree's.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void savePicture();

    std::shared_ptr<const RoundTripSeries> series_;
    const SaveDialog& dialog_;
    std::function<void(const QString&)> showBox_;
    RoundTripPlot* plot_;
    QLabel* totals_;
    QLabel* live_;
    QMenu* menu_;
    QAction* copy_;
    QAction* save_;
    QAction* close_;
    std::uint64_t seen_ = 0;
    bool wasLive_ = true;
    int frames_ = 0;
    int saving_ = 0;
};

}  // namespace ps
