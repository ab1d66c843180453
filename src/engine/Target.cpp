#include "engine/Target.h"

#include "names/AddressText.h"

namespace ps::target {

namespace {

// An IPv6 target is reached when the box's current text, read as the run
// read it, is the address that answered; its zone does not count. A text
// that no longer reads as IPv6 never matches. An echo to :: is answered
// from ::1, as one to 0.0.0.0 from 127.0.0.1.
bool reachedIPv6(SocketsLibrary& sockets, const QString& replyAddress, const Address& replyFrom,
                 const QString& addressBox) {
    if (replyAddress.isEmpty() || !replyFrom.isV6()) return false;
    const Address typed = typedAddress(sockets, addressBox).ipv6;
    if (!typed.isV6()) return false;
    const Address::V6Bytes& from = replyFrom.bytes();
    if (typed.bytes() == from) return true;
    static const Address::V6Bytes any{}, loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return typed.bytes() == any && from == loopback;
}

}  // namespace

Address typed(SocketsLibrary& sockets, const QString& addressBox) {
    const TypedAddress t = typedAddress(sockets, addressBox);
    return t.ipv6.isV6() ? t.ipv6 : Address::v4(t.ipv4);
}

// The box's text is compared first. A text that inet_addr reads but that is
// not written in dotted form ("198.18.4.02", a trailing blank, octal parts)
// never equals a reply's source, so the address it stands for is compared too.
// An echo to 0.0.0.0 is answered from the loopback address.
bool reached(SocketsLibrary& sockets, const Address& target, const QString& replyAddress, const Address& replyFrom,
             const QString& addressBox) {
    if (target.isV6()) return reachedIPv6(sockets, replyAddress, replyFrom, addressBox);
    if (addressBox == replyAddress) return true;
    if (replyAddress.isEmpty()) return false;
    if (replyAddress == dottedQuad(target.v4())) return true;
    return target.v4() == 0 && replyAddress == QStringLiteral("127.0.0.1");
}

}  // namespace ps::target
