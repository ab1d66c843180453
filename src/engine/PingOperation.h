#pragma once
#include "engine/DispatchEntry.h"
#include "engine/RunContext.h"

namespace ps {

class PingOperation {
public:
    explicit PingOperation(RunContext& ctx) : ctx_(ctx) {}

    void PingFrame();
    // This operation's entry of the run dispatcher's table.
    DispatchEntry dispatchEntry();

private:
    RunContext& ctx_;
};

}  // namespace ps
