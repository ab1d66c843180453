#include "names/HostResolution.h"

#include <cstring>
// Placeholder bodies; the real ones replace them.
namespace ps {
void HostResolution::vbGetHostByName() {}
QString HostResolution::DNSLookup(const QString&) { return {}; }
QString dottedQuad(std::uint32_t networkOrderAddress) {
    unsigned char b[4];
    std::memcpy(b, &networkOrderAddress, 4);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}
}  // namespace ps
