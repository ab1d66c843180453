#include "names/HostResolution.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void HostResolution::vbGetHostByName() {}
QString HostResolution::DNSLookup(const QString&) { return {}; }
QString dottedQuad(std::uint32_t) { return {}; }
}  // namespace ps
