#pragma once
#include "engine/DispatchEntry.h"
#include "engine/RunContext.h"
#include <QString>
#include <vector>

namespace ps {

// The Execute and Cancel handlers and the dispatch table.
class RunControl {
public:
    explicit RunControl(RunContext& ctx) : ctx_(ctx) {}

    void btnExecute_Click();
    void Command_Click();
    void UpdateStatusBar(const QString& msg);

    // Adds or replaces the entry of `entry.tab`.
    void registerEntry(DispatchEntry entry);

    // True from the start of btnExecute_Click until it returns.
    bool running() const { return running_; }

private:
    RunContext& ctx_;
    std::vector<DispatchEntry> table_;
    bool running_ = false;
};

}  // namespace ps
