#include "engine/PingOperation.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void PingOperation::PingFrame() {}
DispatchEntry PingOperation::dispatchEntry() { return {1, {}, false, [this] { PingFrame(); }, {}}; }
}  // namespace ps
