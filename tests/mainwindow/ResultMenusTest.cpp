// Taking results away: the context menus of the list and the tree, their
// text and file formats, the ping totals on a target's line, and the views
// following the newest row.
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cerrno>
#include <cstring>

inline void PrintTo(const QJsonArray& a, std::ostream* os) {
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

namespace ps::test {
namespace {

class ResultMenus : public LoadedWindow {
protected:
    void SetUp() override {
        LoadedWindow::SetUp();
        QGuiApplication::clipboard()->clear();
    }

    // Rows through the real list, with a name that CSV has to quote.
    void fillList() {
        w.resultList()->addRow(ResultRow{"1", "OK", "198.18.0.5", "gw.lab", "3"});
        w.resultList()->addRow(ResultRow{"2", "Dest Host Not Reachable", "198.18.0.5", "Smith, \"Jr\" Zürich", "0"});
        w.resultList()->addRow(ResultRow{"3", "timeout", "198.18.0.5", "gw.lab", "0"});
    }

    // A ping of two requests on each of two targets, through the Add procedure.
    void fillTree() {
        for (const char* host : {"a.lab", "b.lab"}) {
            w.txtHost->setText(host);
            w.txtIP->setText("198.18.0.5");
            w.results().beginRun();
            for (int i = 1; i <= 2; ++i)
                fake::addLine(w.results(), w, ResultLine::Kind::Ping,
                              ResultRow{QString::number(i), "OK", "198.18.0.5", host, "1"},
                              QString("  Reply %1").arg(i), EchoLine{EchoLine::Status::Ok, 1});
        }
    }

    // A right click at the centre of `item`'s row, as the window system sends it.
    void rightClick(QTreeWidget* view, QTreeWidgetItem* item) {
        const QPoint pos = view->visualItemRect(item).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
    }

    void focus(QTreeWidget* view) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        view->setFocus();
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    // The cells the list shows, one tab-separated line per row.
    QString shownRows(std::initializer_list<int> rows) const {
        QString out;
        for (int r : rows) {
            QStringList cells;
            for (int c = 0; c < w.ListView1->columnCount(); ++c) cells << w.ListView1->topLevelItem(r)->text(c);
            out += cells.join('\t') + '\n';
        }
        return out;
    }
};

TEST_F(ResultMenus, EntriesAndWhenTheyAreEnabled) {
    for (QTreeWidget* view : {w.ListView1, w.TreeView1}) {
        SCOPED_TRACE(view->objectName().toStdString());
        ResultsMenu* m = view == w.ListView1 ? w.listMenu() : w.treeMenu();
        QStringList entries;
        for (const QAction* a : m->menu()->actions()) entries << a->text().remove('&');
        EXPECT_EQ(entries, (QStringList{"Copy", "Copy All", "Save As..."}));
        EXPECT_EQ(m->copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));

        auto enabled = [m] {
            return std::vector<bool>{m->copyAction()->isEnabled(), m->copyAllAction()->isEnabled(),
                                     m->saveAction()->isEnabled()};
        };
        const QPoint origin(5, 5);
        QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, origin, view->viewport()->mapToGlobal(origin));
        QApplication::sendEvent(view->viewport(), &onEmpty);
        EXPECT_TRUE(m->menu()->isVisible());
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
        m->menu()->hide();

        view == w.ListView1 ? fillList() : fillTree();
        QTreeWidgetItem* second = view == w.ListView1 ? view->topLevelItem(1) : view->topLevelItem(1)->child(0);
        view->setCurrentItem(view->topLevelItem(0));
        view->clearSelection();
        rightClick(view, second);
        EXPECT_TRUE(m->menu()->isVisible());
        EXPECT_EQ(view->selectedItems(), QList<QTreeWidgetItem*>{second}) << "the clicked row is selected";
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
        m->menu()->hide();
        // Nothing selected: only Copy is off.
        view->clearSelection();
        EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
    }
}

TEST_F(ResultMenus, RightClickInsideTheSelectionKeepsIt) {
    fillList();
    QTreeWidget* list = w.ListView1;
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    rightClick(list, list->topLevelItem(2));
    EXPECT_EQ(list->selectedItems().size(), 2);
    w.listMenu()->menu()->hide();
}

TEST_F(ResultMenus, CtrlCCopiesTheSelectedRowsAsShown) {
    fillList();
    QTreeWidget* list = w.ListView1;
    focus(list);
    // Rows picked with the mouse in reverse order still copy in the list's order.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->topLevelItem(0)).center());
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), shownRows({0, 2}));
    EXPECT_EQ(clipboard(), "1\tOK\t198.18.0.5\tgw.lab\t3\n3\ttimeout\t198.18.0.5\tgw.lab\t0\n");

    QTest::keySequence(list, QKeySequence::SelectAll);
    EXPECT_EQ(list->selectedItems().size(), 3);
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), shownRows({0, 1, 2}));

    // Nothing selected, nothing copied: not even the current cell.
    list->clearSelection();
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), "");

    // Copy All puts the header line first, whatever is selected.
    w.listMenu()->copyAllAction()->trigger();
    EXPECT_EQ(clipboard(), "#\tStatus\tIP Address\tHost Name\t(ms)\n" + shownRows({0, 1, 2}));
}

TEST_F(ResultMenus, TreeCopiesNodesWithTheirChildrenIndented) {
    fillTree();
    w.treeMenu()->copyAllAction()->trigger();
    EXPECT_EQ(clipboard(), "a.lab (198.18.0.5)\n"
                           "    Reply 1\n"
                           "    Reply 2\n"
                           "b.lab (198.18.0.5)\n"
                           "    Reply 1\n"
                           "    Reply 2\n");
    focus(w.TreeView1);
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(1));
    QTest::keySequence(w.TreeView1, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), "b.lab (198.18.0.5)\n    Reply 1\n    Reply 2\n");
    w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0)->child(1));
    QTest::keySequence(w.TreeView1, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), "  Reply 2\n");
}

// Records read back with Python's csv module, as a spreadsheet would read them.
QJsonArray readCsv(const QString& path) {
    QProcess p;
    p.start("python3", {"-c",
                        "import csv, json, sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                        "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                        path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

TEST_F(ResultMenus, SaveAsWritesCsvForTheListAndIndentedTextForTheTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString chosen;
    QStringList suggested;
    w.saveDialog = [&](QWidget*, const QString& name, const QString&) {
        suggested << name;
        return chosen;
    };
    fillList();
    fillTree();
    // An older, longer file of that name is replaced whole.
    chosen = dir.filePath("ping results.csv");
    {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    w.listMenu()->saveAction()->trigger();
    QJsonArray expected{QJsonArray{"#", "Status", "IP Address", "Host Name", "(ms)"}};
    for (int r = 0; r < w.ListView1->topLevelItemCount(); ++r) {
        QJsonArray cells;
        for (int c = 0; c < 5; ++c) cells << w.ListView1->topLevelItem(r)->text(c);
        expected << cells;
    }
    const QJsonArray back = readCsv(chosen);
    ASSERT_EQ(back, expected);
    EXPECT_EQ(back[2].toArray()[3].toString(), "Smith, \"Jr\" Zürich");

    chosen = dir.filePath("history.txt");
    w.treeMenu()->saveAction()->trigger();
    QFile tree(chosen);
    ASSERT_TRUE(tree.open(QIODevice::ReadOnly));
    w.treeMenu()->copyAllAction()->trigger();
    EXPECT_EQ(QString::fromUtf8(tree.readAll()), clipboard());

    // Cancelling the dialog writes nothing.
    chosen.clear();
    w.listMenu()->saveAction()->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"history.txt", "ping results.csv"}));
    EXPECT_EQ(suggested, (QStringList{"results.csv", "history.txt", "results.csv"}));
    EXPECT_TRUE(h.boxes.shown.isEmpty());
}

TEST_F(ResultMenus, SaveIntoAMissingFolderTellsWhyAndLosesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("missing/results.csv");
    w.saveDialog = [&](QWidget*, const QString&, const QString&) { return target; };
    fillList();
    fillTree();
    const int rows = w.resultList()->rowCount(), nodes = w.historyTree()->count();
    for (ResultsMenu* m : {w.listMenu(), w.treeMenu()}) {
        h.boxes.shown.clear();
        m->saveAction()->trigger();
        ASSERT_EQ(h.boxes.shown.size(), 1);
        EXPECT_EQ(h.boxes.shown[0], "Could not save " + target + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(w.resultList()->rowCount(), rows);
    EXPECT_EQ(w.historyTree()->count(), nodes);
}

// A ping through the window over the fake network.
class PingTotals : public LoadedWindow {
protected:
    void ping(int packets) {
        w.Option1[1]->click();
        w.txtIP->setText("198.18.0.5");
        w.txtHost->setText("gw");
        w.chkResolveDNS->setChecked(false);
        w.txtPackets->setText(QString::number(packets));
        w.btnExecute->click();
    }
    static fake::EchoOutcome reply(int status, int ms) {
        return fake::EchoOutcome::reply(198, 18, 0, 5, status, ms, 32, 64);
    }
    QString tooltip(int branch) const { return w.TreeView1->topLevelItem(branch)->data(0, Qt::ToolTipRole).toString(); }
};

TEST_F(PingTotals, RepliesErrorsAndTimeoutsAtEachLine) {
    h.icmp.outcomes = {reply(0, 10), reply(11003, 0), fake::EchoOutcome::none(), reply(0, 21), reply(0, 6)};
    QStringList seen;  // the tooltip before each request
    h.icmp.onRequest = [&](const fake::EchoRequest&) {
        seen << (w.TreeView1->topLevelItemCount() ? tooltip(0) : QString());
    };
    ping(5);
    EXPECT_EQ(seen, (QStringList{"", "1 sent, 1 received, 0% loss\nround trip min/avg/max 10/10/10 ms",
                                 "2 sent, 1 received, 50% loss\nround trip min/avg/max 10/10/10 ms",
                                 "3 sent, 1 received, 67% loss\nround trip min/avg/max 10/10/10 ms",
                                 "4 sent, 2 received, 50% loss\nround trip min/avg/max 10/16/21 ms"}));
    EXPECT_EQ(tooltip(0), "5 sent, 3 received, 40% loss\nround trip min/avg/max 6/12/21 ms");
}

TEST_F(PingTotals, ABranchMadeAgainByATabSwitchCountsOnlyItsOwnLines) {
    h.icmp.outcomes = {reply(0, 10), reply(0, 20), reply(0, 30), fake::EchoOutcome::none()};
    h.icmp.onRequest = [&](const fake::EchoRequest&) {
        if (h.icmp.requests.size() == 3) {  // two lines in: leave the tab and come back
            w.TabStrip1->setCurrentIndex(2);
            w.TabStrip1->setCurrentIndex(0);
        }
    };
    ping(4);
    ASSERT_EQ(w.TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(w.TreeView1->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tooltip(0), "2 sent, 1 received, 50% loss\nround trip min/avg/max 30/30/30 ms");
}

TEST_F(PingTotals, TraceLookupAndUnknownNameCarryNone) {
    h.sockets.hosts["gw.lab"] = {fake::address(198, 18, 0, 5)};
    struct Case {
        const char* what;
        int tab;
        const char* host;
        const char* toolTip;  // a lookup's line lists the name's addresses instead
    };
    for (const Case c : {Case{"trace", 2, "gw.lab", ""}, Case{"lookup", 3, "gw.lab", "Addresses: 198.18.0.5"},
                         Case{"unknown name", 1, "no.lab", ""}}) {
        SCOPED_TRACE(c.what);
        w.TabStrip1->setCurrentIndex(c.tab - 1);
        w.Option1[0]->click();
        w.txtHost->setText(c.host);
        h.icmp.outcomes = {reply(0, 4)};
        w.btnExecute->click();
        ASSERT_EQ(w.TreeView1->topLevelItemCount(), 1);
        EXPECT_EQ(tooltip(0).toStdString(), c.toolTip);
    }
}

// Rows and lines arrive without the view's events in between, as in a run.
class FollowNewest : public LoadedWindow {
protected:
    void addPingLines(int n) {
        for (int i = 0; i < n; ++i) {
            fake::addLine(w.results(), w, ResultLine::Kind::Ping, ResultRow{"1", "OK", "198.18.0.5", "gw", "1"},
                          "  Reply", EchoLine{EchoLine::Status::Ok, 1});
        }
    }
    static bool lastRowInSight(QTreeWidget* view) {
        QTreeWidgetItem* last = view->topLevelItem(view->topLevelItemCount() - 1);
        if (last->childCount() && last->isExpanded()) last = last->child(last->childCount() - 1);
        return view->viewport()->rect().contains(view->visualItemRect(last));
    }
};

TEST_F(FollowNewest, OnlyWhileTheViewIsAtItsEnd) {
    w.txtHost->setText("gw");
    w.txtIP->setText("198.18.0.5");
    w.results().beginRun();
    // Each line reaches both views.
    const std::array<QTreeWidget*, 2> views{w.ListView1, w.TreeView1};
    addPingLines(40);
    for (QTreeWidget* view : views) EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "no scroll at the Add itself";
    QApplication::processEvents();
    for (QTreeWidget* view : views) {
        EXPECT_GT(view->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(lastRowInSight(view)) << view->objectName().toStdString();
        view->verticalScrollBar()->setValue(0);  // the user scrolls up to read
    }
    addPingLines(40);
    QApplication::processEvents();
    for (QTreeWidget* view : views) {
        EXPECT_EQ(view->verticalScrollBar()->value(), 0) << view->objectName().toStdString();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());  // and down again
    }
    addPingLines(40);
    QApplication::processEvents();
    for (QTreeWidget* view : views) EXPECT_TRUE(lastRowInSight(view)) << view->objectName().toStdString();
}

}  // namespace
}  // namespace ps::test
