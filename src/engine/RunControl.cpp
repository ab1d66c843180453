#include "engine/RunControl.h"

#include "results/ResultsPresenter.h"

#include <algorithm>

namespace ps {

void RunControl::btnExecute_Click() {
    // One run at a time: RunState exists once, and a run started from one of
    // this run's yields would reset it underneath.
    if (running_) return;
    if (!ctx_.ui.window) return;  // no window loaded
    running_ = true;
    RunWindow* const shown = ctx_.ui.window;
    shown->runStarted();

    const int tab = ctx_.ui.window->selectedTab();
    ctx_.results->SetupListView();
    RunState& s = ctx_.state;
    s.CancelRequested = false;
    s.NewRun = 1;
    s.RowCounter = 0;

    QString name;
    const auto entry = std::find_if(table_.begin(), table_.end(), [tab](const DispatchEntry& e) { return e.tab == tab; });
    if (entry != table_.end()) {
        // The operation may register entries itself; keep what this run needs.
        const DispatchEntry current = *entry;
        name = current.name;
        UpdateStatusBar(current.startMessage);
        if (current.repaint) ctx_.ui.window->repaintNow();
        if (current.operation) current.operation();
    }

    // A window that closed during the run is gone: nothing more to write.
    if (ctx_.alive() && ctx_.ui.window) UpdateStatusBar(QStringLiteral("  ") + name + QStringLiteral(" completed"));
    running_ = false;
    // Also after a close or a fatal end: the window may still be on screen.
    if (ctx_.ui.window == shown) shown->runEnded();
}

void RunControl::Command_Click() { ctx_.state.CancelRequested = true; }

void RunControl::UpdateStatusBar(const QString& msg) {
    if (ctx_.ui.window) ctx_.ui.window->setStatusText(msg);
}

void RunControl::registerEntry(DispatchEntry entry) {
    const auto same = std::find_if(table_.begin(), table_.end(),
                                   [&entry](const DispatchEntry& e) { return e.tab == entry.tab; });
    if (same != table_.end()) *same = std::move(entry);
    else table_.push_back(std::move(entry));
}

}  // namespace ps
