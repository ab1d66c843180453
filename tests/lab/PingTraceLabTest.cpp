// Ping and Trace through the real window and the real network layer, in the
// lab's namespaces: the results are compared with the lab's known layout and
// with the system's own traceroute.
#include "LabWindow.h"
#include "UiTest.h"

#include "Fakes.h"
#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

using namespace ps;

using ps::lab::LabProgram;
using ps::lab::labText;
using ps::lab::LabProgram;

namespace {

// Hop addresses of `traceroute -I -n` to the target, from its second hop on
// (this program's trace starts with the time to live 2).
QStringList systemTraceFromHop2(const QString& address) {
    QProcess p;
    p.start(QStringLiteral("traceroute"), {"-I", "-n", "-q", "1", "-w", "2", "-m", "8", address});
    EXPECT_TRUE(p.waitForFinished(60000));
    QStringList hops;
    // The heading line starts with a word, not a number, and so does not match. A silent hop
    // matches with "*" as its address; it stays in the list and makes the caller's comparison fail
    // instead of shifting the later hops.
    const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\s+(\\S+)"));
    for (const QString& l : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch() && m.captured(1).toInt() >= 2) hops << m.captured(2);
    }
    return hops;
}

// Expects n of at least 1, since the average divides by it. A failed ASSERT leaves only this
// helper; the calling test goes on.
void expectPingOfTarget(LabProgram& p, int n) {
    const QString name = labText("LAB_TARGET_NAME"), address = labText("LAB_TARGET_ADDR");
    p.tab(1);
    p.target(true, name, false);
    p.packets(n);
    p.execute();
    const auto rows = p.rows();
    ASSERT_EQ(int(rows.size()), n);
    QStringList expectedTree{name + " (" + address + ")"};
    // The minimum starts far above the 2700 ms bound checked below, so the first row's time
    // replaces it.
    int minMs = 1 << 30, maxMs = 0, sumMs = 0;
    for (int i = 0; i < n; ++i) {
        // The first four cells are fixed by the input. The fifth, the time, differs from run to
        // run and is checked for its range and then reused in the expected texts.
        EXPECT_EQ(rows[i].mid(0, 4), (QStringList{QString::number(i + 1), "OK", address, name}));
        bool number = false;
        const int ms = rows[i][4].toInt(&number);
        // toInt gives 0 for text that is no number, which would pass as a time; the flag tells the
        // two apart.
        EXPECT_TRUE(number && ms >= 0 && ms < 2700) << rows[i][4].toStdString();
        // The target is reached with the time to live 4, so three routers lie on the way; 61 fits
        // a reply that left with 64 and crossed them. Two of the leading blanks come from tree(),
        // the other two from the line itself.
        expectedTree << "    Reply: Bytes = 32 RTT = " + rows[i][4] + "ms TTL = 61";
        minMs = std::min(minMs, ms);
        maxMs = std::max(maxMs, ms);
        sumMs += ms;
    }
    EXPECT_EQ(p.tree(), expectedTree);
    // The average is rounded half up in whole numbers: times of 1 and 2 ms give (2 * 3 + 2) / (2 *
    // 2) = 2, where plain division would give 1. Both places of %1 take the same n, as nothing may
    // be lost.
    EXPECT_EQ(p.totals(), QString("%1 sent, %1 received, 0% loss\nround trip min/avg/max %2/%3/%4 ms")
                              .arg(n)
                              .arg(minMs)
                              .arg((2 * sumMs + n) / (2 * n))
                              .arg(maxMs));
    EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join('|').toStdString();
}

}  // namespace

TEST(PingTraceLab, PingOfTheTargetByName) {
    PS_REQUIRE_LAB();
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw socket" : "datagram socket");
        LabProgram p(raw);
        expectPingOfTarget(p, 3);
        // The test typed only the name, so the address in this box was put there by the run.
        EXPECT_EQ(p.control<QLineEdit>("txtIP")->text(), labText("LAB_TARGET_ADDR"));
    }
}

TEST(PingTraceLab, PingOfARejectedHostShowsItsStatus) {
    PS_REQUIRE_LAB();
    LabProgram p;
    const QString address = labText("LAB_REJECT_ADDR");
    p.tab(1);
    p.target(false, address, false);
    // With resolving off no name is looked up; the text typed here has to turn up unchanged in the
    // row and in the branch's heading.
    p.control<QLineEdit>("txtHost")->setText("rejected");
    p.packets(1);
    p.execute();
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"1", "Dest Host Not Reachable", address, "rejected"}));
    EXPECT_EQ(p.tree(), (QStringList{"rejected (" + address + ")", "    Reply: Dest Host Not Reachable (11003)"}));
    // With no reply there are no times to sum up, so the second line with min/avg/max is absent.
    EXPECT_EQ(p.totals(), "1 sent, 0 received, 100% loss");
}

TEST(PingTraceLab, PingIntoSilenceTimesOut) {
    PS_REQUIRE_LAB();
    LabProgram p;
    const QString address = labText("LAB_SILENT_ADDR");
    p.tab(1);
    p.target(false, address, false);
    p.control<QLineEdit>("txtHost")->setText("quiet");
    p.packets(1);
    p.execute();
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u);
    // A time-out has the fixed time "0", so here the whole row can be compared, not just its first
    // four cells.
    EXPECT_EQ(rows[0], (QStringList{"1", "timeout", address, "quiet", "0"}));
    EXPECT_EQ(p.tree(), (QStringList{"quiet (" + address + ")", "  Timeout"}));
    EXPECT_EQ(p.totals(), "1 sent, 0 received, 100% loss");
}

TEST(PingTraceLab, TraceMatchesTheSystemTraceroute) {
    PS_REQUIRE_LAB();
    const QString address = labText("LAB_TARGET_ADDR"), name = labText("LAB_TARGET_NAME");
    const QStringList hops = systemTraceFromHop2(address);
    // Checks the reference itself against the lab's layout first. It must stop here on a
    // difference, because the length of hops later indexes names, which has three entries.
    ASSERT_EQ(hops, (QStringList{labText("LAB_R2_ADDR"), labText("LAB_R3_ADDR"), address}));
    const QStringList names{labText("LAB_R2_NAME"), labText("LAB_R3_NAME"), name};

    struct Case { bool nameMode; bool resolve; bool raw; };
    const Case cases[] = {{true, false, false}, {true, true, false}, {false, false, false}, {false, true, false},
                          {true, false, true}};
    for (const Case c : cases) {
        SCOPED_TRACE(std::string(c.nameMode ? "name mode" : "address mode") + (c.resolve ? ", resolve" : "") +
                     (c.raw ? ", raw socket" : ""));
        // A fresh window for each case: a host name filled in by one case would otherwise still
        // stand in the box that the next one checks.
        LabProgram p(c.raw);
        p.tab(2);
        p.target(c.nameMode, c.nameMode ? name : address, c.resolve);
        p.execute();
        const auto rows = p.rows();
        ASSERT_EQ(rows.size(), size_t(hops.size()));
        QStringList lines;
        for (int i = 0; i < hops.size(); ++i) {
            // Without resolving, even the target's own row has no name, although in name mode the
            // user typed it.
            const QString host = c.resolve ? names[i] : QStringLiteral("<no hostname>");
            EXPECT_EQ(rows[i].mid(0, 4), (QStringList{QString::number(i + 1), "OK", hops[i], host}));
            // Rows count from 1 while the first probe has the time to live 2, so row 1 is the
            // second router. The "0" before the number is right for up to nine hops.
            lines << "  Hop # 0" + QString::number(i + 1) + " " + host + " (" + hops[i] + ")  " + rows[i][4] + "ms";
        }
        // The box holds the name if it was typed or if resolving found it; in address mode without
        // resolving it stays empty, and the branch's heading falls back to "<no hostname>".
        const QString hostBox = c.nameMode || c.resolve ? name : QString();
        EXPECT_EQ(p.control<QLineEdit>("txtHost")->text(), hostBox);
        EXPECT_EQ(p.tree(), QStringList{(hostBox.isEmpty() ? "<no hostname>" : hostBox) + " (" + address + ")"} + lines);
        EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join('|').toStdString();
    }
}

// Each run opens its own handle; the ping after a trace (which ended with
// the time to live 4) sends its own 2 and hears from the second router.
TEST(PingTraceLab, PingAfterATraceSendsThePingsTimeToLive) {
    PS_REQUIRE_LAB();
    const QString address = labText("LAB_TARGET_ADDR");
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw socket" : "datagram socket");
        LabProgram p(raw);
        p.tab(2);
        p.target(false, address, false);
        p.execute();
        // Three rows mean probes with the times to live 2, 3 and 4; this makes sure that the trace
        // really ended on a value other than the ping's.
        ASSERT_EQ(p.rows().size(), 3u);
        ASSERT_EQ(p.rows().back()[2], address);
        p.tab(1);
        p.target(false, address, false);
        p.control<QLineEdit>("txtTTL")->setText("2");
        p.packets(2);
        p.execute();
        const auto rows = p.rows();
        ASSERT_EQ(rows.size(), 2u);
        // The address cell keeps the pinged target even though a router sent the answer; only the
        // status shows that the echo expired on the way.
        for (const QStringList& row : rows) EXPECT_EQ(row.mid(1, 2), (QStringList{"TTL Exprd in Transit", address}));
        EXPECT_EQ(p.tree().mid(1), (QStringList{"    Reply: TTL Exprd in Transit (11013)",
                                                "    Reply: TTL Exprd in Transit (11013)"}));
        EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join('|').toStdString();
    }
}

TEST(PingTraceLab, TraceEndsOnCancel) {
    PS_REQUIRE_LAB();
    LabProgram p;
    p.tab(2);
    p.target(false, labText("LAB_TARGET_ADDR"), false);
    // Cancel as soon as the first hop is listed: the trace stops after that probe.
    QTimer press;
    // With interval 0 the timer fires whenever events are processed. execute() returns only after
    // the run, so the click has to come from the events handled during it.
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (test::topLevelCount(p.control<QTreeView>("ListView1")) >= 1) {
            // Stopped before the click, so that events handled during the click cannot press the
            // button again.
            press.stop();
            p.control<QPushButton>("Command")->click();
        }
    });
    press.start();
    p.execute();
    const auto rows = p.rows();
    // Exactly one row: the first hop stays listed after the cancel, and no later hop is added.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "OK", labText("LAB_R2_ADDR")}));
}

// inet_addr reads these as the target's address; the trace still ends there.
TEST(PingTraceLab, TraceToAnAddressNotInDottedFormEndsAtTheTarget) {
    PS_REQUIRE_LAB();
    const QString address = labText("LAB_TARGET_ADDR");
    QStringList parts = address.split('.');
    // A leading 0 marks an octal number: a last part of 20 becomes "024", which is read as 2 * 8 +
    // 4 = 20. The second spelling in the loop has a trailing blank instead.
    parts.last() = "0" + QString::number(parts.last().toInt(), 8);
    for (const QString& typed : {parts.join('.'), address + " "}) {
        SCOPED_TRACE(typed.toStdString());
        LabProgram p;
        p.tab(2);
        p.target(false, typed, false);
        p.execute();
        QStringList addresses;
        for (const auto& r : p.rows()) addresses << r[2];
        // The rows hold the answering addresses in plain dotted form. The typed text equals none
        // of them, so the end of the trace can only be found by comparing the numeric address.
        EXPECT_EQ(addresses, (QStringList{labText("LAB_R2_ADDR"), labText("LAB_R3_ADDR"), address}));
    }
}

// An echo to 0.0.0.0 reaches this host, which answers from its loopback address.
TEST(PingTraceLab, ZeroAddressIsAnsweredByThisHost) {
    PS_REQUIRE_LAB();
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw socket" : "datagram socket");
        LabProgram p(raw);
        p.tab(1);
        p.target(false, "0.0.0.0", false);
        p.control<QLineEdit>("txtHost")->setText("self");
        p.packets(2);
        p.execute();
        auto rows = p.rows();
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& r : rows) EXPECT_EQ(r.mid(1, 3), (QStringList{"OK", "0.0.0.0", "self"}));
        if (HasFailure()) return;  // dropped replies would make the trace 254 time-outs long

        // The target typed for the ping is used again; only the tab changes.
        p.tab(2);
        p.execute();
        rows = p.rows();
        ASSERT_EQ(rows.size(), 1u);
        // A trace row names the host that answered, so the loopback address stands here where the
        // ping's rows kept the typed 0.0.0.0.
        EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "OK", "127.0.0.1"}));
    }
}

// One way of sending echoes; the name also becomes part of the test's name, which allows only
// letters, digits and underscores.
struct EchoPath {
    const char* name;
    LinuxIcmpEcho::Allowed allowed;
};
// googletest finds this overload by the argument's type and prints the name instead of the raw
// bytes.
void PrintTo(const EchoPath& path, std::ostream* os) { *os << path.name; }

class FineTimeLab : public ::testing::TestWithParam<EchoPath> {};

// The list keeps whole milliseconds: each row's are its answer's
// microseconds divided by 1,000. On loopback a round trip takes
// microseconds, which the row shows as 0.
TEST_P(FineTimeLab, RowsShowTheAnswersMicrosecondsInWholeMilliseconds) {
    PS_REQUIRE_LAB();
    struct Run {
        int tab;
        QString address;
        int packets;  // a ping's; a trace has no count
        bool loopback;
    };
    // The runs differ in what is known beforehand: loopback should give rows of 0 ms, the delayed
    // responder has a lower bound, and the trace is checked only for status and conversion.
    const Run runs[] = {
        {1, "127.0.0.1", 20, true},
        {1, "::1", 20, true},
        {1, labText("LAB_RESPONDER_DELAY50_ADDR"), 2, false},
        {2, labText("LAB_TARGET_ADDR"), 0, false},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE((run.tab == 1 ? "ping " : "trace ") + run.address.toStdString());
        // The recorder and the ICMP layer are declared before the program that works with them, so
        // they are destroyed after it.
        fake::Lines recorded;
        LinuxIcmpEcho icmp(GetParam().allowed, PS_HELPER_PATH);
        LabProgram p(&icmp);
        p.window.results().addSink(recorded);
        p.tab(run.tab);
        p.target(false, run.address, false);
        if (run.packets) p.packets(run.packets);
        p.execute();
        EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join('|').toStdString();
        const auto rows = p.rows();
        // Rows and recorded lines are paired by index below, so their counts must agree. Recording
        // a failure and going on, instead of asserting, lets the remaining runs still be tested.
        if (rows.empty() || recorded.lines.size() != rows.size()) {
            ADD_FAILURE() << rows.size() << " rows, " << recorded.lines.size() << " lines";
            continue;
        }
        if (run.packets) {
            EXPECT_EQ(int(rows.size()), run.packets);
        }
        int zeroMsWithUs = 0;
        std::uint32_t minUs = std::numeric_limits<std::uint32_t>::max(), maxUs = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& trip = recorded.lines[i].roundTrip;
            EXPECT_EQ(rows[i][1], QStringLiteral("OK")) << i;
            if (!trip) {
                ADD_FAILURE() << "no round trip on line " << i;
                continue;
            }
            EXPECT_NE(trip->kind, ResultLine::RoundTrip::Kind::Timeout) << i;
            // The division cuts off and does not round: 50,900 microseconds show as 50, and 870 as
            // 0.
            EXPECT_EQ(rows[i][4], QString::number(trip->microseconds / 1000)) << i << ": " << trip->microseconds;
            // The responder holds this reply back for 50 ms, so a smaller figure would mean that
            // the microseconds are not those of the round trip.
            if (!run.loopback && run.tab == 1) {
                EXPECT_GE(trip->microseconds, 50'000u) << i;
            }
            if (rows[i][4] == "0" && trip->microseconds > 0) ++zeroMsWithUs;
            minUs = std::min(minUs, trip->microseconds);
            maxUs = std::max(maxUs, trip->microseconds);
        }
        if (run.loopback) {
            // One such answer is enough, because a busy machine can stretch some loopback trips to
            // 1 ms or more.
            EXPECT_GE(zeroMsWithUs, 1) << "no answer of 0 ms with its microseconds";
        }
        // These figures are for the reader of the log; nothing checks them.
        std::printf("[ figure ] %s, %s %s: %zu answers, %d of 0 ms with microseconds, %u to %u us\n",
                    GetParam().name, run.tab == 1 ? "ping" : "trace", qPrintable(run.address), rows.size(),
                    zeroMsWithUs, minUs, maxUs);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FineTimeLab,
                         ::testing::Values(EchoPath{"datagram", LinuxIcmpEcho::Allowed::DatagramOnly},
                                           EchoPath{"raw", LinuxIcmpEcho::Allowed::RawOnly},
                                           EchoPath{"helper", LinuxIcmpEcho::Allowed::HelperOnly}),
                         [](const ::testing::TestParamInfo<EchoPath>& info) { return std::string(info.param.name); });

// The datagram path: the same program as an ordinary user.
TEST(PingTraceLab, WorksForAnUnprivilegedUser) {
    PS_REQUIRE_LAB();
    if (std::getenv("PS_LAB_UNPRIVILEGED")) GTEST_SKIP() << "the child runs only the unprivileged cases";
    // The helper expects exactly one passed case, and a skipped one does not count as passed. A
    // second case in that suite would therefore fail this test.
    lab::expectPassedAsNobody("PingTraceLabUnprivileged.*");
}

TEST(PingTraceLabUnprivileged, PingAndTrace) {
    PS_REQUIRE_LAB();
    // In an ordinary run of all tests this case is skipped; it counts only in the child process,
    // which has given up root.
    if (!std::getenv("PS_LAB_UNPRIVILEGED")) GTEST_SKIP() << "run by WorksForAnUnprivilegedUser";
    ASSERT_NE(::geteuid(), 0u);
    {
        LinuxIcmpEcho icmp;
        const IcmpHandle h = icmp.create();
        // With the default choice the layer must settle on a datagram socket here, which shows
        // that the window below uses that path too.
        EXPECT_EQ(icmp.kindOf(h), LinuxIcmpEcho::SocketKind::Datagram);
        icmp.close(h);
        LinuxIcmpEcho raw{LinuxIcmpEcho::Allowed::RawOnly};
        // A handle of 0 means that no socket could be opened.
        EXPECT_EQ(raw.create(), 0u) << "an ordinary user gets no raw socket";
    }
    LabProgram p;
    expectPingOfTarget(p, 2);
    p.tab(2);
    p.target(false, labText("LAB_TARGET_ADDR"), false);
    p.execute();
    QStringList addresses;
    for (const auto& r : p.rows()) addresses << r[2];
    EXPECT_EQ(addresses, (QStringList{labText("LAB_R2_ADDR"), labText("LAB_R3_ADDR"), labText("LAB_TARGET_ADDR")}));
}
