#pragma once
#include "engine/DispatchEntry.h"
#include "engine/RunContext.h"

namespace ps {

class DnsOperation {
public:
    explicit DnsOperation(RunContext& ctx) : ctx_(ctx) {}

    void DNSFrame();
    // This operation's entry of the run dispatcher's table.
    DispatchEntry dispatchEntry();

private:
    RunContext& ctx_;
};

}  // namespace ps
