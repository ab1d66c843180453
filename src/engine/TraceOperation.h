#pragma once
#include "engine/DispatchEntry.h"
#include "engine/RunContext.h"

namespace ps {

class TraceOperation {
public:
    explicit TraceOperation(RunContext& ctx) : ctx_(ctx) {}

    void TraceFrame();
    // This operation's entry of the run dispatcher's table.
    DispatchEntry dispatchEntry();

private:
    RunContext& ctx_;
};

}  // namespace ps
