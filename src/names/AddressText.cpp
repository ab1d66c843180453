/*
 * Turns addresses into display text and typed text into addresses. IPv4 values stay in network
 * byte order throughout and are copied bytewise, so the host's byte order does not matter. The
 * test for IPv4-mapped addresses serves both directions: it selects mixed notation on output and
 * turns a typed mapped literal into plain IPv4.
 */
#include "names/AddressText.h"

#include <array>
#include <cstring>

namespace ps {

QString dottedQuad(std::uint32_t networkOrderAddress) {
    unsigned char b[4];
    std::memcpy(b, &networkOrderAddress, 4);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

std::optional<std::uint32_t> mappedIPv4(const Address& address) {
    if (!address.isV6()) return std::nullopt;
    const auto& b = address.bytes();
    for (int i = 0; i < 10; ++i)
        if (b[i] != 0) return std::nullopt;
    if (b[10] != 0xff || b[11] != 0xff) return std::nullopt;
    std::uint32_t v4;
    std::memcpy(&v4, b.data() + 12, 4);
    return v4;
}

namespace {

QString ipv6Text(const Address::V6Bytes& b) {
    std::array<unsigned, 8> groups{};
    for (int i = 0; i < 8; ++i) groups[i] = unsigned(b[2 * i]) << 8 | b[2 * i + 1];
    // The longest run of two or more zero groups, the first of equal ones.
    int bestAt = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        // Strictly longer, so the first of equal runs wins: 2001:db8:0:0:1:0:0:1 becomes
        // 2001:db8::1:0:0:1.
        if (j - i > bestLength) {
            bestAt = i;
            bestLength = j - i;
        }
        i = j;
    }
    // A mapped address prints six groups in hex and its last four bytes as a quad, as in
    // ::ffff:192.0.2.1. Its first five groups are zero, so the chosen run never reaches into the
    // quad.
    const int groupCount = mappedIPv4(Address::v6(b)) ? 6 : 8;
    QString text;
    for (int i = 0; i < groupCount; ++i) {
        if (i == bestAt) {
            text += QStringLiteral("::");
            // The loop's own increment takes the last step past the run.
            i += bestLength - 1;
            continue;
        }
        if (!text.isEmpty() && !text.endsWith(u':')) text += u':';
        text += QString::number(groups[i], 16);
    }
    if (groupCount == 6) {
        std::uint32_t v4;
        std::memcpy(&v4, b.data() + 12, 4);
        text += QStringLiteral(":") + dottedQuad(v4);
    }
    return text;
}

}  // namespace

QString addressText(const Address& address, const QString& zone) {
    if (address.isV4()) return dottedQuad(address.v4());
    if (!address.isV6()) return QString();
    QString text = ipv6Text(address.bytes());
    if (address.scope() != 0)
        text += QStringLiteral("%") + (zone.isEmpty() ? QString::number(address.scope()) : zone);
    return text;
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    return text.mid(begin, end - begin);
}

TypedAddress typedAddress(SocketsLibrary& sockets, const QString& text) {
    TypedAddress typed;
    const QByteArray asTyped = text.toLocal8Bit();
    typed.ipv4 = sockets.inetAddr(asTyped);
    // All bits set is also the value of "255.255.255.255", which is an address.
    if (typed.ipv4 != 0xffffffffu || sockets.inetAton(asTyped)) return typed;
    const Address literal = sockets.ipv6Literal(trimBlanks(text).toLocal8Bit());
    // Here ipv4 still has all bits set and ipv6 is none, which marks a rejected text. A real IPv6
    // target leaves ipv4 the same, so callers must check ipv6 before treating ipv4 as a rejection.
    if (!literal.isV6()) return typed;
    if (auto v4 = mappedIPv4(literal)) typed.ipv4 = *v4;
    else typed.ipv6 = literal;
    return typed;
}

}  // namespace ps
