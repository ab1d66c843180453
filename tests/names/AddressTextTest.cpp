// The text an address shows, and the target a typed address text stands for.
#include "Fakes.h"
#include "names/AddressText.h"

#include <gtest/gtest.h>

#include <vector>

using ps::Address;
using ps::fake::address;
using ps::fake::address6;

namespace {

// Checks two conversions by table: addressText from an address to the text shown for it, and
// typedAddress from typed text to an IPv4 value, an IPv6 address or neither. A SCOPED_TRACE names
// the case, so a failure points at its row. The second test also reads what the fake sockets
// recorded, and thereby checks which parser was asked and with what text, not just the result.
TEST(AddressText, Rfc5952Table) {
    struct Case {
        const char* name;
        Address address;
        const char* text;
    } cases[] = {
        {"IPv4 as a dotted quad", address(198, 18, 4, 2), "198.18.4.2"},
        {"upper case and leading zeros written long", address6("2001:0DB8:0000:0000:0000:0000:0000:0001"), "2001:db8::1"},
        {"loopback", address6("::1"), "::1"},
        {"unspecified", address6("::"), "::"},
        {"zeros at the end", address6("2001:db8::"), "2001:db8::"},
        {"a single zero group stays", address6("2001:db8:0:1:1:1:1:1"), "2001:db8:0:1:1:1:1:1"},
        {"the longest run is shortened", address6("2001:0:0:1:0:0:0:1"), "2001:0:0:1::1"},
        {"of two equal runs the first", address6("2001:db8:0:0:1:0:0:1"), "2001:db8::1:0:0:1"},
        {"no zeros at all", address6("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff"), "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff"},
        {"IPv4-mapped in mixed notation", address6("::ffff:c000:0201"), "::ffff:192.0.2.1"},
        {"IPv4-compatible is plain hexadecimal", address6("::c000:201"), "::c000:201"},
        {"a zone by number without a name", address6("fe80::1", 3), "fe80::1%3"},
        {"no address", Address(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ps::addressText(c.address).toStdString(), c.text);
    }
    // A name, when given, takes the place of the zone number: %eth0 instead of %3.
    EXPECT_EQ(ps::addressText(address6("fe80::1", 3), "eth0").toStdString(), "fe80::1%eth0");
}

// IPv4 first, as inet_addr takes the text as typed; only what it rejects is
// tried as an IPv6 literal.
TEST(TypedAddress, Ipv4FirstThenIpv6Table) {
    struct Case {
        const char* name;
        const char* typed;
        std::uint32_t ipv4;
        Address ipv6;
        std::vector<QByteArray> triedAsIpv6;
    } cases[] = {
        {"dotted quad", "198.18.4.2", ps::fake::addr(198, 18, 4, 2), {}, {}},
        {"a short form of inet_addr", "10.1", ps::fake::addr(10, 0, 0, 1), {}, {}},
        {"a blank after an IPv4 address", "10.0.0.1 ", ps::fake::addr(10, 0, 0, 1), {}, {}},
        {"all ones is an address", "255.255.255.255", 0xffffffffu, {}, {}},
        {"IPv6", "2001:db8::1", 0xffffffffu, address6("2001:db8::1"), {"2001:db8::1"}},
        {"IPv6 with blanks around it", "  2001:db8::1 ", 0xffffffffu, address6("2001:db8::1"), {"2001:db8::1"}},
        {"loopback", "::1", 0xffffffffu, address6("::1"), {"::1"}},
        {"a zone by number", "fe80::1%1", 0xffffffffu, address6("fe80::1", 1), {"fe80::1%1"}},
        {"embedded IPv4 form", "64:ff9b::198.18.4.2", 0xffffffffu, address6("64:ff9b::c612:402"), {"64:ff9b::198.18.4.2"}},
        {"IPv4-mapped is the IPv4 address", "::ffff:198.18.4.2", ps::fake::addr(198, 18, 4, 2), {}, {"::ffff:198.18.4.2"}},
        {"neither", "not an address", 0xffffffffu, {}, {"not an address"}},
        {"a blank inside", "2001:db8:: 1", 0xffffffffu, {}, {"2001:db8:: 1"}},
        {"empty", "", 0xffffffffu, {}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, since the recorded texts would otherwise pile up from row to row.
        ps::fake::Sockets sockets;
        const ps::TypedAddress t = ps::typedAddress(sockets, QString::fromLatin1(c.typed));
        EXPECT_EQ(t.ipv4, c.ipv4);
        // Stays empty for the IPv4-mapped text: it is parsed as IPv6 but handed back as the IPv4
        // value 198.18.4.2.
        EXPECT_EQ(t.ipv6, c.ipv6);
        // The text arrives here as typed, blanks included, and exactly once.
        EXPECT_EQ(sockets.inetAddrTexts, std::vector<QByteArray>{QByteArray(c.typed)});
        // Outer blanks are gone by now: "  2001:db8::1 " is tried as "2001:db8::1". A blank inside
        // stays and makes the text fail.
        EXPECT_EQ(sockets.ipv6Texts, c.triedAsIpv6);
    }
}

}  // namespace
