#pragma once
#include "engine/RunContext.h"
#include "results/EchoTotals.h"
#include <QString>
#include <array>

namespace ps {

// The result list's columns and the three Add procedures through which every
// result reaches the list and the history tree.
class ResultsPresenter {
public:
    explicit ResultsPresenter(RunContext& ctx) : ctx_(ctx) {}

    void SetupListView();
    void AddPingMsg(const QString& msg);
    // A request line of a ping: a reply or a time-out, which the target's
    // totals count.
    void AddPingMsg(const QString& msg, const EchoLine& line);
    void AddTraceMsg(const QString& msg);
    void AddDNSMsg(const QString& msg);
    // As AddDNSMsg; the target's line gets `toolTip` as its tooltip.
    void AddDNSMsg(const QString& msg, HistoryTree::ToolTipText toolTip);

    // Counters of the main window: index 0 DNS, 1 Ping, 2 Trace.
    std::array<long long, 3> NodeCounter{};
    // A new main window starts its counters at 0.
    void resetCounters() { NodeCounter = {}; }

private:
    RunContext& ctx_;
};

}  // namespace ps
