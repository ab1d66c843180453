#pragma once

namespace ps {

// Processes all pending window events in the middle of a run.
class Yield {
public:
    virtual ~Yield() = default;
    virtual void processEvents() = 0;
};

}  // namespace ps
