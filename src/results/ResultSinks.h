#pragma once
// Where result lines go: the result list, the history tree (with the totals
// that its target nodes count), and whatever else is added beside them.
#include "results/HistoryTree.h"
#include "results/ResultLine.h"
#include "results/ResultList.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ps {

class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void add(const ResultLine& line) = 0;
    // A run starts: its first line replaces the branch its target had.
    virtual void beginRun() {}
};

// The list's columns and its rows.
class ListSink final : public ResultSink {
public:
    explicit ListSink(ResultList& list) : list_(list) {}
    void SetupListView();
    void clearRows() { list_.clearRows(); }
    void add(const ResultLine& line) override { list_.addRow(line.row); }

private:
    ResultList& list_;
};

// The tree's target nodes and their message lines.
class HistorySink final : public ResultSink {
public:
    explicit HistorySink(HistoryTree& tree) : tree_(tree) {}
    void add(const ResultLine& line) override;
    void beginRun() override { NewRun = 1; }

    // Counters of the window's tree: index 0 DNS, 1 Ping, 2 Trace.
    std::array<long long, 3> NodeCounter{};
    // 1 until the run's first line came.
    std::int16_t NewRun = 0;

private:
    HistoryTree& tree_;
};

// The list and the tree of one window, then any further sinks, in that order.
class ResultSinks final : public ResultSink {
public:
    ResultSinks(ResultList& list, HistoryTree& tree) : list(list), history(tree) {}
    void add(const ResultLine& line) override;
    void beginRun() override;
    // A further sink; it must outlive this one.
    void addSink(ResultSink& sink) { more_.push_back(&sink); }

    ListSink list;
    HistorySink history;

private:
    std::vector<ResultSink*> more_;
};

}  // namespace ps
