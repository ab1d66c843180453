#include "names/HostResolution.h"


namespace ps {

namespace {
constexpr qsizetype kHostBufferLength = 64;
const QString kNotFound = QStringLiteral("?.?.?.?");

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

void HostResolution::vbGetHostByName() {
    FormFields& fields = *ctx_.ui.fields;
    HostBuffer = trimBlanks(fields.text(Field::Host));
    // A longer name is handed over whole rather than cut or refused.
    if (HostBuffer.size() < kHostBufferLength)
        HostBuffer.append(QString(kHostBufferLength - HostBuffer.size(), QChar(u'\0')));
    const QByteArray buffer = HostBuffer.toLocal8Bit();

    SocketsLibrary& sockets = *ctx_.platform.sockets;
    Addresses.clear();
    // A window closed during a lookup is written to no more.
    const bool first = sockets.getHostByName(buffer).has_value();
    if (!ctx_.alive()) return;
    if (!first) {
        fields.setText(Field::IP, kNotFound);
        return;
    }
    // The entry of the second call is the one read.
    const auto entry = sockets.getHostByName(buffer);
    if (!ctx_.alive()) return;
    const Address* target = entry ? targetOf(*entry) : nullptr;
    if (!target) {
        fields.setText(Field::IP, kNotFound);
        return;
    }
    Addresses = *entry;
    RunState& s = ctx_.state;
    if (target->isV4()) {
        s.TargetAddress = target->v4();
        s.TargetAddress6 = Address();
    } else {
        s.TargetAddress6 = *target;
    }
    fields.setText(Field::IP, AddressText(*target));
}

QString HostResolution::AddressText(const Address& address) {
    if (!address.isV6() || address.scope() == 0) return addressText(address);
    return addressText(address, QString::fromLocal8Bit(ctx_.platform.sockets->zoneName(address.scope())));
}

QString HostResolution::DNSLookup(const QString& IP) {
    RunState& s = ctx_.state;
    s.StartTick = ctx_.platform.ticks->tickCount();
    QByteArray text = (trimBlanks(IP) + QChar(u'\0')).toLocal8Bit();
    const QByteArray found = ctx_.platform.reverse->getHost(text);
    // The name is a C string: it ends at its first NUL, if any.
    const QString result = QString::fromLocal8Bit(found.constData(), qstrnlen(found.constData(), found.size()));
    s.EndTick = ctx_.platform.ticks->tickCount();
    return result;
}

}  // namespace ps
