// The DNS tab through the real window, against the lab's name server.
#include "Fakes.h"
#include "LabEnv.h"
#include "UiTest.h"
#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/QtServices.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using ps::test::child;
using ps::test::rowCells;
using ps::test::topLevelCount;

// Drives the DNS tab with mouse clicks and real lookups, then reads the results back from the
// widgets. The fixture takes the lab's names and addresses from the environment, builds a
// RunControl over the real sockets, reverse lookup and tick services, and puts the window on top
// of it. A case calls execute() and then compares the boxes, the list rows and the tree lines,
// without any wait in between, so it relies on the run being over when the click on btnExecute
// returns. Message boxes are collected by boxCloser, and a fake process end holds the status that
// a request to end would leave.
struct Lab {
    QString targetAddr, targetName, nxName, nonameAddr, multiName, multiFirst, r2Addr, r2Name, longName, longAddr;

    // Gives all ten values or nothing: a single variable that is unset or empty makes the result
    // nullopt, so no case runs with a blank name or address.
    static std::optional<Lab> fromEnvironment() {
        Lab lab;
        const std::pair<QString*, const char*> vars[] = {
            {&lab.targetAddr, "LAB_TARGET_ADDR"}, {&lab.targetName, "LAB_TARGET_NAME"},
            {&lab.nxName, "LAB_NXDOMAIN_NAME"},   {&lab.nonameAddr, "LAB_NONAME_ADDR"},
            {&lab.multiName, "LAB_MULTI_NAME"},   {&lab.multiFirst, "LAB_MULTI_FIRST"},
            {&lab.r2Addr, "LAB_R2_ADDR"},         {&lab.r2Name, "LAB_R2_NAME"},
            {&lab.longName, "LAB_LONG_NAME"},     {&lab.longAddr, "LAB_LONG_ADDR"}};
        for (const auto& [field, name] : vars) {
            const char* value = std::getenv(name);
            // The null test must come first, because getenv() returns null for an unset variable
            // and the second test reads through the pointer.
            if (!value || !*value) return std::nullopt;
            *field = QString::fromLocal8Bit(value);
        }
        return lab;
    }
};

class DnsLab : public ::testing::Test {
protected:
    void SetUp() override {
        PS_REQUIRE_LAB();
        lab = Lab::fromEnvironment();
        ASSERT_TRUE(lab.has_value()) << "a LAB_ variable of the DNS cases is missing";
        // The services are members declared before control, so they are still alive when it is
        // destroyed.
        control = std::make_unique<ps::RunControl>(
            ps::RunServices{real.icmp, real.sockets, real.reverse, real.ticks, boxes, yield, end});
        window = std::make_unique<ps::MainWindow>(*control);
        window->Form_Load();
        window->show();
        auto* tabs = child<QTabBar>(window.get(), "TabStrip1");
        // Tab indexes count from 0, so index 2 is the third tab.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        // A click that missed would leave another tab selected and let every case run the wrong
        // kind of run.
        ASSERT_EQ(tabs->currentIndex(), 2);
    }

    // The window was built on *control and has to go first. Doing it here also ends both before
    // boxCloser, which as the last member would otherwise be destroyed ahead of them.
    void TearDown() override {
        window.reset();
        control.reset();
    }

    // Writes both boxes whatever the mode is. The box that the run should fill thus starts with
    // known text, and a value left by an earlier run cannot pass for a result.
    void execute(bool nameMode, const QString& host, const QString& ip) {
        QTest::mouseClick(child<QRadioButton>(window.get(), nameMode ? "Option1(0)" : "Option1(1)"),
                          Qt::LeftButton);
        child<QLineEdit>(window.get(), "txtHost")->setText(host);
        child<QLineEdit>(window.get(), "txtIP")->setText(ip);
        QTest::mouseClick(child<QPushButton>(window.get(), "btnExecute"), Qt::LeftButton);
    }

    QString field(const char* name) { return child<QLineEdit>(window.get(), name)->text(); }

    QList<QStringList> rows() {
        auto* list = child<QTreeView>(window.get(), "ListView1");
        QList<QStringList> out;
        for (int i = 0; i < topLevelCount(list); ++i) out << rowCells(list, i);
        return out;
    }

    // Top-level lines of the tree, children indented by two blanks.
    QStringList treeLines() {
        auto* tree = child<QTreeView>(window.get(), "TreeView1");
        const QAbstractItemModel* m = tree->model();
        QStringList out;
        for (int i = 0; i < topLevelCount(tree); ++i) {
            const QModelIndex item = m->index(i, 0);
            out << item.data().toString();
            // Goes one level below the top only; deeper nodes would not appear in the result.
            for (int c = 0; c < m->rowCount(item); ++c) out << QStringLiteral("  ") + m->index(c, 0, item).data().toString();
        }
        return out;
    }

    // Whole milliseconds, and no more than the resolver's own time limits allow
    // (a difference taken the wrong way round would be near 2^32).
    void expectTime(const QString& ms) {
        // The pattern has to be checked as well as the limit, since toLongLong() gives 0 for text
        // that is no number, and 0 would pass the limit.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(ms).hasMatch()) << ms.toStdString();
        EXPECT_LT(ms.toLongLong(), 10000) << ms.toStdString();
    }

    std::optional<Lab> lab;
    ps::LinuxServices real;
    ps::QtMessageBoxes boxes;
    ps::QtYield yield;
    ps::fake::End end;
    std::unique_ptr<ps::RunControl> control;
    std::unique_ptr<ps::MainWindow> window;
    ps::test::BoxCloser boxCloser;
};

TEST_F(DnsLab, NameThatResolves) {
    execute(true, lab->targetName, QString());

    EXPECT_EQ(field("txtIP"), lab->targetAddr);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1);
    // Only the first four cells are fixed; the fifth is the measured time, checked apart.
    EXPECT_EQ(r[0].mid(0, 4), (QStringList{"1", "OK", lab->targetAddr, lab->targetName}));
    expectTime(r[0][4]);
    EXPECT_EQ(treeLines(), QStringList{lab->targetName + " (" + lab->targetAddr + ")"});
    EXPECT_TRUE(boxCloser.texts.isEmpty());
    EXPECT_FALSE(end.status.has_value());
}

TEST_F(DnsLab, NameWithSeveralAddressesShowsTheFirst) {
    execute(true, lab->multiName, QString());
    EXPECT_EQ(field("txtIP"), lab->multiFirst);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][1], "OK");
    EXPECT_EQ(r[0][2], lab->multiFirst);
}

TEST_F(DnsLab, NameLongerThanTheNameBufferResolves) {
    // Without a name of more than 64 characters in the environment the case would pass and prove
    // nothing.
    ASSERT_GT(lab->longName.size(), 64);
    // The blanks around the name are part of the case: the lookup has to succeed in spite of them.
    execute(true, QStringLiteral("  ") + lab->longName + QStringLiteral(" "), QString());

    EXPECT_EQ(field("txtIP"), lab->longAddr);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].mid(0, 3), (QStringList{"1", "OK", lab->longAddr}));
}

TEST_F(DnsLab, NameThatDoesNotExist) {
    execute(true, lab->nxName, QString());

    EXPECT_EQ(field("txtIP"), "?.?.?.?");
    const auto r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].mid(0, 4), (QStringList{"1", "error", "?.?.?.?", lab->nxName}));
    expectTime(r[0][4]);
    EXPECT_EQ(treeLines(), QStringList{lab->nxName + " (?.?.?.?)"});
    EXPECT_TRUE(boxCloser.texts.isEmpty());
}

TEST_F(DnsLab, AddressWithARegisteredName) {
    // Both addresses run in the same window, so the second turn also shows that its row replaces
    // the first one instead of following it.
    for (const auto& [addr, name] : {std::pair{lab->targetAddr, lab->targetName}, std::pair{lab->r2Addr, lab->r2Name}}) {
        execute(false, QStringLiteral("typed before"), addr);

        EXPECT_EQ(field("txtHost"), name);
        EXPECT_EQ(field("txtIP"), addr);
        const auto r = rows();
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].mid(0, 4), (QStringList{"1", "OK", addr, name}));
        expectTime(r[0][4]);
    }
}

TEST_F(DnsLab, AddressWithoutAName) {
    execute(false, QStringLiteral("typed before"), lab->nonameAddr);

    // The old text must be cleared, not kept: "typed before" beside this address would look like
    // its name.
    EXPECT_EQ(field("txtHost"), QString());
    const auto r = rows();
    ASSERT_EQ(r.size(), 1);
    // The empty name shows as the list's placeholder for a missing host name.
    EXPECT_EQ(r[0].mid(0, 4), (QStringList{"1", "error", lab->nonameAddr, "<no hostname>"}));
    expectTime(r[0][4]);
    // A DNS run is a lone target node; with the host box empty its text is the placeholder.
    EXPECT_EQ(treeLines(), QStringList{"<no hostname> (" + lab->nonameAddr + ")"});
    EXPECT_TRUE(boxCloser.texts.isEmpty());
}

TEST_F(DnsLab, TwoRunsOnOneTargetLeaveOneNode) {
    execute(true, lab->targetName, QString());
    execute(true, lab->targetName, QString());

    EXPECT_EQ(rows().size(), 1);
    // The row number starts again at 1 with the second run, as the list is refilled while the tree
    // keeps its node.
    EXPECT_EQ(rows()[0][0], "1");
    EXPECT_EQ(treeLines(), QStringList{lab->targetName + " (" + lab->targetAddr + ")"});
}

}  // namespace
