#include "engine/TraceOperation.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void TraceOperation::TraceFrame() {}
DispatchEntry TraceOperation::dispatchEntry() { return {2, {}, false, [this] { TraceFrame(); }, {}}; }
}  // namespace ps
