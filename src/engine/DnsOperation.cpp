#include "engine/DnsOperation.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void DnsOperation::DNSFrame() {}
DispatchEntry DnsOperation::dispatchEntry() { return {3, {}, false, [this] { DNSFrame(); }, {}}; }
}  // namespace ps
