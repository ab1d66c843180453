#include "names/HostResolution.h"

namespace ps {

namespace {
constexpr qsizetype kHostBufferLength = 64;

// The name's first IPv4 address; only a name without one goes by its first
// IPv6 address.
const Address* targetOf(const std::vector<Address>& addresses) {
    for (const Address& a : addresses)
        if (a.isV4()) return &a;
    for (const Address& a : addresses)
        if (a.isV6()) return &a;
    return nullptr;
}
}  // namespace

HostLookup HostResolution::vbGetHostByName(const QString& hostText, const std::function<bool()>& goOn) {
    HostBuffer = trimBlanks(hostText);
    // A longer name is handed over whole rather than cut or refused.
    if (HostBuffer.size() < kHostBufferLength)
        HostBuffer.append(QString(kHostBufferLength - HostBuffer.size(), QChar(u'\0')));
    const QByteArray buffer = HostBuffer.toLocal8Bit();

    const bool first = sockets_.getHostByName(buffer).has_value();
    if (!first || !goOn()) return {};
    // The entry of the second call is the one read.
    const auto entry = sockets_.getHostByName(buffer);
    if (!goOn() || !entry) return {};
    const Address* target = targetOf(*entry);
    if (!target) return {};
    return HostLookup{*entry, *target};
}

QString HostResolution::AddressText(const Address& address) {
    if (!address.isV6() || address.scope() == 0) return addressText(address);
    return addressText(address, QString::fromLocal8Bit(sockets_.zoneName(address.scope())));
}

ReverseName HostResolution::DNSLookup(const QString& IP) {
    ReverseName out;
    out.startTick = ticks_.tickCount();
    QByteArray text = (trimBlanks(IP) + QChar(u'\0')).toLocal8Bit();
    const QByteArray found = reverse_.getHost(text);
    // The name is a C string: it ends at its first NUL, if any.
    out.name = QString::fromLocal8Bit(found.constData(), qstrnlen(found.constData(), found.size()));
    out.endTick = ticks_.tickCount();
    return out;
}

}  // namespace ps
