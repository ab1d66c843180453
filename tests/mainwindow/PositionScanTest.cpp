// The Add procedures over the real window against a plain model of the
// history tree that finds a target by looking at every node by position, as
// a tree without an index of keys would. Host texts that end in blanks and
// digits make target keys that equal message keys, so matches on message
// nodes are part of the mix.
#include "Fakes.h"
#include "UiTest.h"
#include "mainwindow/HistoryModel.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"

#include <QLineEdit>
#include <QTreeView>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

using namespace ps;

namespace {

enum class Proc { Dns = 0, Ping = 1, Trace = 2 };

// Nodes in the order they were added; children are found through their parent's key.
struct ScanModel {
    struct Node {
        QString key, text, parent;  // parent empty at the top level
    };
    std::vector<Node> nodes;
    std::vector<ResultRow> rows;
    std::array<long long, 3> counter{};
    std::int16_t newRun = 0;
    bool refused = false;     // the key was taken: the scan-based program cannot go on
    int messageMatches = 0;   // a target key that matched a message node

    bool taken(const QString& key) const {
        for (const Node& n : nodes)
            if (n.key == key) return true;
        return false;
    }
    void add(const QString& parent, const QString& key, const QString& text) {
        if (taken(key)) refused = true;
        else nodes.push_back({key, text, parent});
    }
    void removeAt(std::size_t i) {
        const QString key = nodes[i].key;
        nodes.erase(nodes.begin() + std::ptrdiff_t(i));
        for (std::size_t j = 0; j < nodes.size();)
            if (nodes[j].parent == key) removeAt(j);
            else ++j;
    }

    void addMsg(Proc proc, const QString& hostBox, const QString& ipBox, ResultRow& current, const QString& msg) {
        long long& c = counter[std::size_t(proc)];
        const QString host = hostBox.isEmpty() ? QStringLiteral("<no hostname>") : hostBox;
        const QString key = ipBox + " " + host;
        if (current.HostName.isEmpty()) current.HostName = proc == Proc::Trace ? QStringLiteral("<no hostname>") : host;
        rows.push_back(current);
        bool found = false;
        for (std::size_t i = 0; i < nodes.size(); ++i) {  // the size is read again after each node
            if (nodes[i].key != key) continue;
            if (!nodes[i].parent.isEmpty()) ++messageMatches;
            if (newRun == 1) {
                removeAt(i);
            } else {
                ++c;
                add(key, key + "  " + QString::number(c), msg);
                found = true;
            }
        }
        newRun = 0;
        if (!found) {
            ++c;
            add(QString(), key, host + " (" + ipBox + ")");
            if (proc != Proc::Dns) {
                ++c;
                add(key, key + "  " + QString::number(c), msg);
            }
        }
    }

    void lines(const QString& parent, int depth, QStringList& out) const {
        for (const Node& n : nodes)
            if (n.parent == parent) {
                out << QString(depth * 2, u' ') + n.key + "|" + n.text;
                lines(n.key, depth + 1, out);
            }
    }
    QStringList lines() const {
        QStringList out;
        lines(QString(), 0, out);
        return out;
    }
};

// What the view shows, with each node's key.
void walk(const HistoryModel& model, const QModelIndex& at, int depth, QStringList& out) {
    out << QString(depth * 2, u' ') + HistoryModel::key(model.nodeAt(at)) + "|" + at.data().toString();
    for (int i = 0; i < model.rowCount(at); ++i) walk(model, model.index(i, 0, at), depth + 1, out);
}
QStringList lines(const QTreeView& view) {
    QStringList out;
    const auto& model = *static_cast<const HistoryModel*>(view.model());
    for (int i = 0; i < model.rowCount(); ++i) walk(model, model.index(i, 0), 0, out);
    return out;
}

// What the list shows once its own rows are all shown (the tree's frame may wait).
std::vector<ResultRow> rows(QtResultList& list, const QTreeView& view) {
    list.showPending();
    std::vector<ResultRow> out;
    const QAbstractItemModel* m = view.model();
    for (int i = 0; i < m->rowCount(); ++i) {
        const auto cell = [&](int c) { return m->index(i, c).data().toString(); };
        out.push_back(ResultRow{cell(0), cell(1), cell(2), cell(3), cell(4)});
    }
    return out;
}

}  // namespace

TEST(PositionScan, IndexedTreeAddsWhatTheScanAdds) {
    // A plain host text, or one that reads like a message key of another target.
    const QStringList hosts{"gw", "", "GW", "<no hostname>"};
    const QStringList addresses{"10.1.2.3", "10.1.2.4", ""};
    const QStringList rowHosts{"", "router"};
    std::mt19937 random(20261222);
    auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };

    int comparedSteps = 0, messageMatches = 0, stoppedAtTakenKey = 0;
    for (int sequence = 0; sequence < 300; ++sequence) {
        SCOPED_TRACE(sequence);
        fake::Harness h;
        MainWindow w(h.control);
        w.results().list.SetupListView();
        ScanModel model;
        ResultRow modelRow;
        for (int step = 0; step < 40; ++step) {
            const int action = pick(10);
            if (action == 0) {  // a new run
                w.results().beginRun();
                model.newRun = 1;
            } else if (action == 1 && pick(2) == 0 && !model.nodes.empty()) {
                // The target typed so that its key is that of a node in the tree.
                const QString key = model.nodes[std::size_t(pick(int(model.nodes.size())))].key;
                const QString address = key.section(' ', 0, 0);
                w.txtIP->setText(address);
                w.txtHost->setText(key.mid(address.size() + 1));
            } else if (action == 1) {  // the user edits the target
                const QString host = hosts[pick(int(hosts.size()))];
                w.txtHost->setText(pick(2) == 0 || host.isEmpty() ? host : host + "  " + QString::number(1 + pick(30)));
                w.txtIP->setText(addresses[pick(int(addresses.size()))]);
            } else if (action == 2) {  // a tab change empties both
                w.resultList()->clearRows();
                w.historyTree()->clear();
                model.rows.clear();
                model.nodes.clear();
            } else {
                const Proc proc = Proc(pick(3));
                const QString msg = QStringLiteral("m%1").arg(step);
                const ResultRow row{QString::number(step), "OK", w.txtIP->text(), rowHosts[pick(2)], "1"};
                modelRow = row;
                model.addMsg(proc, w.txtHost->text(), w.txtIP->text(), modelRow, msg);
                const ResultLine::Kind kind = proc == Proc::Dns    ? ResultLine::Kind::Dns
                                              : proc == Proc::Ping ? ResultLine::Kind::Ping
                                                                   : ResultLine::Kind::Trace;
                const ResultLine line = resultLine(kind, row, msg, w.txtIP->text(), w.txtHost->text());
                w.results().add(line);
                // The row is kept whatever the tree does with the key.
                ASSERT_EQ(rows(*w.resultList(), *w.ListView1), model.rows);
                ASSERT_EQ(line.row, modelRow);
                if (model.refused) {
                    ++stoppedAtTakenKey;
                    break;
                }
                // The views learn of new nodes at frames: some steps come
                // between two, so that a removal meets nodes not shown yet.
                if (pick(3) == 0) {
                    test::frame();
                    ASSERT_EQ(lines(*w.TreeView1), model.lines()) << "step " << step;
                }
                ASSERT_EQ(w.results().history.NodeCounter, model.counter);
                ASSERT_EQ(w.historyTree()->count(), int(model.nodes.size()));
                ++comparedSteps;
            }
            ASSERT_EQ(w.results().history.NewRun, model.newRun);
        }
        if (!model.refused) {
            test::frame();
            ASSERT_EQ(lines(*w.TreeView1), model.lines());
        }
        messageMatches += model.messageMatches;
    }
    // The mix reached the cases that matter.
    EXPECT_GT(comparedSteps, 1500);
    EXPECT_GT(messageMatches, 50);
    EXPECT_GT(stoppedAtTakenKey, 50);
}
