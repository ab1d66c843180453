// IPv6 targets through the real window and the real network layer, in the
// lab's namespaces: typed addresses, names with only an AAAA record and with
// both kinds, traces, ICMPv6 errors and the DNS tab.
#include "LabWindow.h"

#include <QLineEdit>
#include "mainwindow/QtResultList.h"
#include <QTreeView>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ps;
using ps::lab::LabProgram;
using ps::lab::labText;

namespace {

// A ping of `typed` in address mode, the host field holding `host`.
void pingAddress(LabProgram& p, const QString& typed, const QString& host, int n) {
    // Tab numbers count from 1: the view subtracts one, so 1 selects index 0.
    p.tab(1);
    p.target(false, typed, false);
    // In address mode target() writes only txtIP, so the host text has to be set here. With
    // resolving off, expectReplies looks for this very text in the rows and in the branch.
    p.control<QLineEdit>("txtHost")->setText(host);
    p.packets(n);
    p.execute();
}

// Every row a reply: "OK", the address box's text and the host, and every
// line a reply line with `hopLimit`.
void expectReplies(LabProgram& p, int n, const QString& boxText, const QString& host, int hopLimit) {
    const auto rows = p.rows();
    // The assertion guards rows[i] below. It returns from this helper only, so the calling test
    // still runs its remaining checks.
    ASSERT_EQ(int(rows.size()), n);
    // The first entry is the branch itself. Its lines follow with four blanks, two added by tree()
    // and two belonging to the line's own text.
    QStringList expected{host + " (" + boxText + ")"};
    for (int i = 0; i < n; ++i) {
        // The fifth cell, the round trip time, differs from run to run and is left out here. The
        // tree line below is built from it, so list and tree must still show the same time.
        EXPECT_EQ(rows[i].mid(0, 4), (QStringList{QString::number(i + 1), "OK", boxText, host}));
        expected << "    Reply: Bytes = 32 RTT = " + rows[i][4] + "ms TTL = " + QString::number(hopLimit);
    }
    // The whole tree is compared, so an extra branch or line fails too. This holds only for a
    // window that has done a single run.
    EXPECT_EQ(p.tree(), expected);
    EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join('|').toStdString();
}

TEST(Ipv6Lab, PingOfTypedIPv6Addresses) {
    PS_REQUIRE_LAB();
    struct Case {
        QString typed;
        // The TTL the replies must show: 64 from the loopback address, which no router forwards,
        // and 61 from the lab target.
        int hopLimit;
    } cases[] = {
        {"::1", 64},
        {"  " + labText("LAB_TARGET6_ADDR") + " ", 61},  // blanks around it, as a user may type it
    };
    for (bool raw : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((raw ? "raw socket: " : "datagram socket: ") + c.typed.toStdString());
            // A new program for each case starts with an empty tree, which expectReplies relies
            // on. With raw set, its ICMP layer is pinned to raw sockets.
            LabProgram p(raw);
            pingAddress(p, c.typed, "six", 3);
            // c.typed still has its blanks here: the address cell and the branch must show the
            // box's text as typed, not a trimmed form.
            expectReplies(p, 3, c.typed, "six", c.hopLimit);
            EXPECT_TRUE(p.totals().startsWith("3 sent, 3 received, 0% loss\n")) << p.totals().toStdString();
        }
    }
}

// Only a text that the IPv4 rules reject is an IPv6 address; a mapped one is
// the IPv4 address it maps, which an ICMPv6 socket could not even send to.
TEST(Ipv6Lab, IPv4MappedTextPingsTheIPv4Address) {
    PS_REQUIRE_LAB();
    LabProgram p;
    const QString typed = "::ffff:" + labText("LAB_TARGET_ADDR");
    pingAddress(p, typed, "mapped", 2);
    // The echo goes to the IPv4 address, yet the rows and the branch must keep the "::ffff:" text
    // that was typed.
    expectReplies(p, 2, typed, "mapped", 61);
}

TEST(Ipv6Lab, NamesWithAndWithoutIPv4) {
    PS_REQUIRE_LAB();
    struct Case {
        QString name, address;
    } cases[] = {
        {labText("LAB_TARGET6_NAME"), labText("LAB_TARGET6_ADDR")},  // only an AAAA record
        {labText("LAB_DUAL_NAME"), labText("LAB_DUAL4_ADDR")},       // both: IPv4 first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LabProgram p;
        p.tab(1);
        p.target(true, c.name, false);
        p.packets(2);
        p.execute();
        // The test never fills txtIP, so the run itself must have put the resolved address there.
        EXPECT_EQ(p.control<QLineEdit>("txtIP")->text(), c.address);
        expectReplies(p, 2, c.address, c.name, 61);
    }
}

TEST(Ipv6Lab, TraceHopByHopWithNames) {
    PS_REQUIRE_LAB();
    const QString target = labText("LAB_TARGET6_ADDR"), name = labText("LAB_TARGET6_NAME");
    // Nearest hop first: the row at index i must be the answer to hop i + 1, and the target closes
    // the list.
    const QStringList hops{labText("LAB_R2_6_ADDR"), labText("LAB_R3_6_ADDR"), target};
    const QStringList names{labText("LAB_R2_6_NAME"), labText("LAB_R3_6_NAME"), name};
    for (bool nameMode : {false, true}) {
        for (bool raw : {false, true}) {
            SCOPED_TRACE(std::string(nameMode ? "name mode" : "address mode") + (raw ? ", raw socket" : ""));
            LabProgram p(raw);
            p.tab(2);
            p.target(nameMode, nameMode ? name : target, true);
            p.execute();
            const auto rows = p.rows();
            ASSERT_EQ(rows.size(), size_t(hops.size()));
            // The branch has this text in both modes. In address mode the test gives no name, so
            // it must come from the lookup that the resolve box turns on.
            QStringList lines{name + " (" + target + ")"};
            for (int i = 0; i < hops.size(); ++i) {
                EXPECT_EQ(rows[i].mid(0, 4), (QStringList{QString::number(i + 1), "OK", hops[i], names[i]}));
                // The fixed 0 pads the number to two digits, which suffices for three hops: i = 0
                // gives "Hop # 01". The two leading blanks are those tree() adds.
                lines << "  Hop # 0" + QString::number(i + 1) + " " + names[i] + " (" + hops[i] + ")  " + rows[i][4] +
                             "ms";
            }
            EXPECT_EQ(p.tree(), lines);
        }
    }
}

// A text that no longer reads as the target never stops the trace: it goes
// on past the target until it is cancelled.
TEST(Ipv6Lab, TraceGoesOnWhenTheBoxNoLongerNamesTheTarget) {
    PS_REQUIRE_LAB();
    LabProgram p;
    p.tab(2);
    p.target(false, labText("LAB_TARGET6_ADDR"), false);
    // Looked at each pass of the event loop, that is at each yield: the list
    // shows its rows at frames, which can take several at once.
    QTimer watch;
    watch.setInterval(0);
    int seen = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int n = p.window.resultList()->rowCount();
        if (n == seen) return;
        seen = n;
        if (n == 3) p.control<QLineEdit>("txtIP")->setText(labText("LAB_TARGET6_ADDR") + "x");
        if (n == 4) p.control<QPushButton>("Command")->click();
    });
    watch.start();
    p.execute();
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2][2], labText("LAB_TARGET6_ADDR"));
    EXPECT_EQ(rows[3][2], labText("LAB_TARGET6_ADDR"));
}

TEST(Ipv6Lab, ErrorsAndSilence) {
    PS_REQUIRE_LAB();
    struct Case {
        const char* var;
        // status is the list's second cell, in place of "OK"; line is the only line below the
        // branch. A timeout line has two blanks less than a reply line, as it has no indent of its
        // own.
        QString status, line;
    } cases[] = {
        {"LAB_REJECT6_NOROUTE_ADDR", "Dest Network Not Reachable", "    Reply: Dest Network Not Reachable (11002)"},
        {"LAB_REJECT6_ADMIN_ADDR", "Dest Host Not Reachable", "    Reply: Dest Host Not Reachable (11003)"},
        {"LAB_REJECT6_POLICY_ADDR", "Dest Host Not Reachable", "    Reply: Dest Host Not Reachable (11003)"},
        {"LAB_REJECT6_PORT_ADDR", "Dest Port Not Reachable", "    Reply: Dest Port Not Reachable (11005)"},
        {"LAB_NDFAIL6_ADDR", "Dest Host Not Reachable", "    Reply: Dest Host Not Reachable (11003)"},
        {"LAB_LOOP6_ADDR", "TTL Exprd in Transit", "    Reply: TTL Exprd in Transit (11013)"},
        {"LAB_SILENT6_ADDR", "timeout", "  Timeout"},
    };
    for (bool raw : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(raw ? "raw socket: " : "datagram socket: ") + c.var);
            if (raw && c.status == "timeout") continue;  // 2.7 s each: once is enough
            const QString address = labText(c.var);
            LabProgram p(raw);
            pingAddress(p, address, "bad", 1);
            const auto rows = p.rows();
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"1", c.status, address, "bad"}));
            EXPECT_EQ(p.tree(), (QStringList{"bad (" + address + ")", c.line}));
            // An ICMPv6 error is shown as a reply but counts as lost. The text is compared whole,
            // so nothing may follow the first line as it does after a successful ping.
            EXPECT_EQ(p.totals(), "1 sent, 0 received, 100% loss");
        }
    }
}

TEST(Ipv6Lab, DnsTabBothWaysWithTheAddressesTooltip) {
    PS_REQUIRE_LAB();
    LabProgram p;
    p.tab(3);
    struct Case {
        QString name, shown, toolTip;
    } cases[] = {
        {labText("LAB_TARGET6_NAME"), labText("LAB_TARGET6_ADDR"), "Addresses: " + labText("LAB_TARGET6_ADDR")},
        {labText("LAB_DUAL_NAME"), labText("LAB_DUAL4_ADDR"),
         "Addresses: " + labText("LAB_DUAL4_ADDR") + ", " + labText("LAB_DUAL6_ADDR")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        p.target(true, c.name, false);
        p.execute();
        EXPECT_EQ(p.control<QLineEdit>("txtIP")->text(), c.shown);
        const auto rows = p.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"1", "OK", c.shown, c.name}));
        auto* tree = p.control<QTreeView>("TreeView1");
        const QModelIndex line = test::topLevel(tree, test::topLevelCount(tree) - 1);
        ASSERT_TRUE(line.isValid());
        EXPECT_EQ(line.data().toString(), c.name + " (" + c.shown + ")");
        EXPECT_EQ(line.data(Qt::ToolTipRole).toString(), c.toolTip);
    }
    // And back: the IPv6 address's registered name.
    p.target(false, labText("LAB_DUAL6_ADDR"), false);
    p.execute();
    EXPECT_EQ(p.control<QLineEdit>("txtHost")->text(), labText("LAB_DUAL_NAME"));
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"1", "OK", labText("LAB_DUAL6_ADDR"), labText("LAB_DUAL_NAME")}));
}

TEST(Ipv6Lab, WorksForAnUnprivilegedUser) {
    PS_REQUIRE_LAB();
    if (std::getenv("PS_LAB_UNPRIVILEGED")) GTEST_SKIP() << "the child runs only the unprivileged cases";
    // The filter must match exactly one test, because the helper looks for "1 test" in the child's
    // summary. A second case in that suite would make it "2 tests" and fail, and so would a
    // skipped one.
    lab::expectPassedAsNobody("Ipv6LabUnprivileged.*");
}

TEST(Ipv6LabUnprivileged, PingOverTheDatagramSocket) {
    PS_REQUIRE_LAB();
    if (!std::getenv("PS_LAB_UNPRIVILEGED")) GTEST_SKIP() << "run by WorksForAnUnprivilegedUser";
    // Shows that the child really gave up root; otherwise the pings below would prove nothing
    // about ordinary users.
    ASSERT_NE(::geteuid(), 0u);
    LabProgram p;
    pingAddress(p, labText("LAB_TARGET6_ADDR"), "six", 2);
    expectReplies(p, 2, labText("LAB_TARGET6_ADDR"), "six", 61);
    // The window's replies do not tell which socket carried them, so a separate layer sends one
    // echo to ::1 and is then asked for the kind its handle uses.
    LinuxIcmpEcho icmp;
    const IcmpHandle h = icmp.create();
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(icmp.sendEcho(h, Address::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 64, "abc", 2700));
    EXPECT_EQ(icmp.kindOf6(h), LinuxIcmpEcho::SocketKind::Datagram);
    icmp.close(h);
}

}  // namespace
