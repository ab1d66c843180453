#pragma once

namespace ps {

// Ends the program at once: no unload handler, no further step.
// The real one never returns; a fake returns and the caller stops its run.
class ProcessEnd {
public:
    virtual ~ProcessEnd() = default;
    virtual void endNow(int status) = 0;
};

}  // namespace ps
