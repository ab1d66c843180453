/*
 * Collects round trips from result lines into one shared series per target and keeps the open
 * windows drawn from them. A line goes either straight to the series of the line before or through
 * the table, and then requests a frame only if something beyond the table and last_ holds that
 * series. The frame clock later calls back to refresh the windows. Windows share ownership of
 * their series, so one can outlast its table entry, with its live flag cleared.
 */
#include "mainwindow/RoundTripWindows.h"

#include "mainwindow/RoundTripSeries.h"
#include "mainwindow/RoundTripWindow.h"
#include "platform/qt/FrameClock.h"

#include <QStringBuilder>
#include <algorithm>

namespace ps {

RoundTripWindows::RoundTripWindows(QWidget* owner, const SaveDialog& dialog, std::function<void(const QString&)> showBox)
    : owner_(owner), dialog_(dialog), showBox_(std::move(showBox)) {
    FrameClock::instance().subscribe(this, [this] { onFrame(); });
}

RoundTripWindows::~RoundTripWindows() { closeAll(); }

void RoundTripWindows::add(const ResultLine& line) {
    if (!line.roundTrip || line.kind == ResultLine::Kind::Dns) return;
    // A run's lines mostly go to the branch of the line before.
    if (!newRun_ && last_ && last_->live && line.targetAddress == lastAddress_ && line.targetHost == lastHost_) {
        last_->add(*line.roundTrip);
        // The table and last_ make two owners, so a count of 3 or more means a window holds the
        // series too.
        if (last_.use_count() > 2) FrameClock::instance().request();
        return;
    }
    // Callers of show() and has() must build their key the same way: address, one space, host.
    const QString key = line.targetAddress % u' ' % line.targetHost;
    auto it = branches_.find(key);
    // The run's first line replaces the branch, as in the tree.
    if (it != branches_.end() && newRun_) {
        // A window may still own this series after the erase; the flag is how it learns that no
        // more lines will come.
        it.value()->live = false;
        branches_.erase(it);
        it = branches_.end();
    }
    newRun_ = false;
    if (it == branches_.end()) it = branches_.insert(key, std::make_shared<RoundTripSeries>(line.kind));
    last_ = it.value();
    lastAddress_ = line.targetAddress;
    lastHost_ = line.targetHost;
    last_->add(*line.roundTrip);
    // Only a drawn branch asks for a frame; the views ask for their own anyway.
    if (last_.use_count() > 2) FrameClock::instance().request();
}

void RoundTripWindows::clear() {
    for (const auto& series : std::as_const(branches_)) series->live = false;
    branches_.clear();
    last_.reset();
    newRun_ = false;
    // Refreshes at once instead of waiting for a frame, so open windows show that their series
    // ended.
    onFrame();
}

void RoundTripWindows::onFrame() {
    std::erase_if(windows_, [](const QPointer<RoundTripWindow>& w) { return !w; });
    for (const auto& w : windows_) w->refresh();
}

RoundTripWindow* RoundTripWindows::show(const QString& targetKey, const QString& branchText) {
    const auto it = branches_.constFind(targetKey);
    if (it == branches_.constEnd()) return nullptr;
    std::erase_if(windows_, [](const QPointer<RoundTripWindow>& w) { return !w; });
    RoundTripWindow* window = nullptr;
    // Matches by series, not by key: a window left over from an earlier run on the same target
    // does not count, and a new one is made.
    for (const auto& w : windows_)
        if (&w->series() == it.value().get()) window = w;
    if (!window) {
        window = new RoundTripWindow(it.value(), branchText, owner_, dialog_, showBox_);
        if (prepareWindow) prepareWindow(*window);
        windows_.emplace_back(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void RoundTripWindows::closeAll() {
    for (const auto& w : windows_) {
        if (!w) continue;
        // A window whose save dialog is on the stack goes with the main
        // window, once the dialog has returned.
        if (w->saving()) w->hide();
        else w->close();
    }
    windows_.clear();
}

std::vector<RoundTripWindow*> RoundTripWindows::windows() const {
    std::vector<RoundTripWindow*> out;
    for (const auto& w : windows_)
        if (w) out.push_back(w);
    return out;
}

bool RoundTripWindows::saving() const {
    return std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w && w->saving(); });
}

}  // namespace ps
