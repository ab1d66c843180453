// Ping, Trace and DNS runs on IPv6 targets, with the network faked: which
// address a run uses, what the rows and lines show, when a trace stops.
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

using namespace ps;
using namespace ps::test;
using fake::address;
using fake::address6;
using fake::EchoOutcome;

namespace {

// Target of the IPv6 cases. route6 gives the routers before it addresses that end in ::1, so no
// router can be taken for it.
const Address kTarget6 = address6("2001:db8:4::2");
const Address kDual4 = address(198, 18, 4, 8);

// Starts a new run of one packet with hop lookups off, so a test sets little more than the box it
// is about. Forward lookups answer from sockets.hosts: six.lab has one IPv6 address, dual.lab one
// of each family.
struct Ipv6Harness : fake::Harness {
    Ipv6Harness() {
        sinks.beginRun();
        fields.texts[Field::Packets] = "1";
        fields.resolve = false;
        sockets.hosts["six.lab"] = {kTarget6};
        // The resolver's order puts IPv6 first; the IPv4 address still wins.
        sockets.hosts["dual.lab"] = {address6("2001:db8:4::8"), kDual4};
    }
    void byName(const QString& name) {
        fields.name = true;
        fields.texts[Field::Host] = name;
    }
    void byAddress(const QString& typed) {
        fields.name = false;
        fields.texts[Field::IP] = typed;
    }
    // Destinations in sending order, so comparing the whole vector checks the number of requests
    // as well as their addresses.
    std::vector<Address> destinations() const {
        std::vector<Address> out;
        for (const auto& r : icmp.requests) out.push_back(r.destination);
        return out;
    }
};

TEST(Ipv6Run, WhichAddressAPingUsesTable) {
    struct Case {
        const char* name;
        bool nameMode;
        QString text;
        Address destination;
        QString ipBox;  // after the run
    } cases[] = {
        {"a name with only an IPv6 address", true, "six.lab", kTarget6, "2001:db8:4::2"},
        {"a name with both: IPv4", true, "dual.lab", kDual4, "198.18.4.8"},
        {"an IPv6 text", false, "2001:DB8:4:0::2", kTarget6, "2001:DB8:4:0::2"},
        {"an IPv6 text with blanks", false, " 2001:db8:4::2  ", kTarget6, " 2001:db8:4::2  "},
        {"an IPv4-mapped text", false, "::ffff:198.18.4.8", kDual4, "::ffff:198.18.4.8"},
        {"an IPv4 text", false, "198.18.4.8", kDual4, "198.18.4.8"},
        {"neither: all ones, as before", false, "no.such", Address::v4(0xffffffffu), "no.such"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ipv6Harness h;
        if (c.nameMode) h.byName(c.text);
        else h.byAddress(c.text);
        h.ping();
        // One request goes out in every case, even for no.such: a text that reads as no address is
        // sent to 255.255.255.255.
        EXPECT_EQ(h.destinations(), std::vector<Address>{c.destination});
        EXPECT_EQ(h.fields.texts[Field::IP], c.ipBox);
    }
}

// An IPv6 run leaves its target behind; the next IPv4 run must not use it.
TEST(Ipv6Run, AnIPv4RunAfterAnIPv6OneGoesToIPv4) {
    for (bool nameMode : {false, true}) {
        SCOPED_TRACE(nameMode ? "name mode" : "address mode");
        Ipv6Harness h;
        h.byAddress("2001:db8:4::2");
        h.ping();
        // The fake keeps its requests across beginRun, so the check below sees the destinations of
        // both runs in order.
        h.sinks.beginRun();
        if (nameMode) h.byName("dual.lab");
        else h.byAddress("198.18.4.8");
        h.ping();
        EXPECT_EQ(h.destinations(), (std::vector<Address>{kTarget6, kDual4}));
    }
}

TEST(Ipv6Run, PingRowsAndLinesOfAnIPv6Target) {
    Ipv6Harness h;
    h.byName("six.lab");
    h.fields.texts[Field::Packets] = "3";
    // One outcome is used up per request: an answer from the target, silence, then an expired TTL
    // (11013) reported by a router.
    h.icmp.outcomes = {EchoOutcome::reply(kTarget6, 0, 4, 32, 61), EchoOutcome::none(),
                       EchoOutcome::reply(address6("2001:db8:3::2"), 11013, 1, 0, 62)};
    h.ping();
    // The address column comes from the IP box, not from the sender: row 3 shows 2001:db8:4::2
    // although 2001:db8:3::2 answered. The timeout still takes number 2.
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "2001:db8:4::2", "six.lab", "4"),
                                                   row("2", "timeout", "2001:db8:4::2", "six.lab", "0"),
                                                   row("3", "TTL Exprd in Transit", "2001:db8:4::2", "six.lab", "1")}));
    EXPECT_EQ(messageLines(h.tree), (QStringList{"  Reply: Bytes = 32 RTT = 4ms TTL = 61", "Timeout",
                                                 "  Reply: TTL Exprd in Transit (11013)"}));
    // The run itself keeps the real sender of the last answer.
    EXPECT_EQ(h.run().replyAddress, "2001:db8:3::2");
}

// Routers at 2001:db8:k::1 for hop k, the target answering from `targetTtl` on.
void route6(Ipv6Harness& h, int targetTtl, const Address& target = kTarget6) {
    // The answer is queued while the request is being made, so it can depend on that request's
    // TTL. The lambda holds the harness by reference and the target by value, so the harness must
    // outlive the trace.
    h.icmp.onRequest = [&h, targetTtl, target](const fake::EchoRequest& r) {
        // At or above, not equal: a trace that goes past the target keeps getting its answer,
        // which the runs of 5 and 254 probes below need.
        if (r.ttl >= targetTtl) {
            h.icmp.outcomes.push_back(EchoOutcome::reply(target, 0, 2, 32, 61));
        } else {
            // A trace starts at TTL 2, so hop k is the probe with TTL k + 1: TTL 3 gives
            // 2001:db8:2::1.
            const QString router = QStringLiteral("2001:db8:%1::1").arg(r.ttl - 1);
            h.icmp.outcomes.push_back(EchoOutcome::reply(address6(router.toLatin1().constData()), 11013, 1, 0, 64));
        }
    };
}

TEST(Ipv6Run, TraceRowsLinesAndHopNames) {
    Ipv6Harness h;
    h.byName("six.lab");
    h.fields.resolve = true;
    h.reverse.names["2001:db8:1::1"] = "r1.lab";
    h.reverse.names["2001:db8:4::2"] = "six.lab";
    route6(h, 4);
    h.trace();
    // Hop 2 has no reverse name: its row shows a placeholder, its tree line an empty name, hence
    // the two blanks there.
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "2001:db8:1::1", "r1.lab", "1"),
                                                   row("2", "OK", "2001:db8:2::1", "<no hostname>", "1"),
                                                   row("3", "OK", "2001:db8:4::2", "six.lab", "2")}));
    EXPECT_EQ(messageLines(h.tree), (QStringList{"Hop # 01 r1.lab (2001:db8:1::1)  1ms",
                                                 "Hop # 02  (2001:db8:2::1)  1ms",
                                                 "Hop # 03 six.lab (2001:db8:4::2)  2ms"}));
}

// The box is read as an address after every probe: another spelling or a
// zone still names the target; a text that no longer reads as IPv6 never does.
TEST(Ipv6Run, TraceStopTestComparesAddressesTable) {
    struct Case {
        const char* name;
        QString typed;
        Address answersFrom;
        // Requests sent before the trace ends: 3 (TTL 2, 3, 4) when the target's answer matches
        // the box, 254 (TTL 2 to 255) when no answer does.
        std::size_t probes;
    } cases[] = {
        {"as the reply writes it", "2001:db8:4::2", kTarget6, 3},
        {"another spelling", "2001:DB8:4:0:0:0:0:2", kTarget6, 3},
        {"blanks around it", " 2001:db8:4::2 ", kTarget6, 3},
        {"a zone in the box", "fe80::2%7", address6("fe80::2"), 3},
        {"a zone on the reply", "fe80::2", address6("fe80::2", 7), 3},
        {"the unspecified address, answered from loopback", "::", address6("::1"), 3},
        {"another host", "2001:db8:4::3", kTarget6, 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ipv6Harness h;
        h.byAddress(c.typed);
        route6(h, 4, c.answersFrom);
        h.trace();
        EXPECT_EQ(h.icmp.requests.size(), c.probes);
    }
}

TEST(Ipv6Run, TraceGoesOnWhenTheBoxNoLongerReadsAsTheTarget) {
    for (const QString edited : {"2001:db8:4::2x", "198.18.4.2"}) {
        SCOPED_TRACE(edited.toStdString());
        Ipv6Harness h;
        h.byAddress("2001:db8:4::2");
        route6(h, 4);
        h.yield.onYield = [&](int) {
            // The yield after the third reply comes before the stop test, so the target's own
            // answer at TTL 4 is compared with the edited text.
            if (h.icmp.requests.size() == 3) h.fields.texts[Field::IP] = edited;
            // Cancel ends a trace that would otherwise run on to TTL 255. Five requests show that
            // it went past the target's answer at the third.
            if (h.icmp.requests.size() == 5) h.control.Command_Click();
        };
        h.trace();
        EXPECT_EQ(h.icmp.requests.size(), 5u);
    }
}

// The DNS tab shows the first address; its line's tooltip all of them.
TEST(Ipv6Run, DnsLookupAndTheAddressesTooltipTable) {
    struct Case {
        const char* name;
        std::vector<Address> addresses;
        QString shown, status, toolTip;
    } cases[] = {
        {"only IPv6", {kTarget6}, "2001:db8:4::2", "OK", "Addresses: 2001:db8:4::2"},
        {"IPv4 first, then IPv6, each once",
         {address6("2001:db8::b"), address(10, 0, 0, 2), address6("2001:db8::a"), address(10, 0, 0, 1),
          address(10, 0, 0, 2)},
         "10.0.0.2", "OK", "Addresses: 10.0.0.2, 10.0.0.1, 2001:db8::b, 2001:db8::a"},
        {"a zone by its interface's name", {address6("fe80::1", 2)}, "fe80::1%eth0", "OK", "Addresses: fe80::1%eth0"},
        {"no address at all", {}, "?.?.?.?", "error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ipv6Harness h;
        // Names interface 2, so the address with zone 2 is shown as fe80::1%eth0.
        h.sockets.zones[2] = "eth0";
        h.sockets.hosts["many.lab"] = c.addresses;
        h.byName("many.lab");
        h.dns();
        EXPECT_EQ(h.fields.texts[Field::IP], c.shown);
        ASSERT_EQ(h.list.rows.size(), 1u);
        EXPECT_EQ(h.list.rows[0].Status, c.status);
        EXPECT_EQ(h.list.rows[0].Address, c.shown);
        // The line's key is the shown address, a blank and the name; a failed lookup therefore has
        // the key "?.?.?.? many.lab".
        const QString key = c.shown + " many.lab";
        ASSERT_TRUE(h.tree.contains(key));
        EXPECT_EQ(h.tree.toolTipText(key), c.toolTip);
    }
}

TEST(Ipv6Run, DnsReverseLookupOfAnIPv6Address) {
    Ipv6Harness h;
    h.reverse.names["2001:db8:4::2"] = "six.lab";
    // The reverse name is registered under the address without blanks, so finding it shows that
    // the blanks around the typed text do not matter.
    h.byAddress(" 2001:db8:4::2 ");
    h.dns();
    EXPECT_EQ(h.fields.texts[Field::Host], "six.lab");
    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.list.rows[0].Status, "OK");
    // A reverse lookup's line has no addresses tooltip.
    EXPECT_EQ(h.tree.toolTipText(" 2001:db8:4::2  six.lab"), "");
}

}  // namespace
