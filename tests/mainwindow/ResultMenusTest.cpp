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

// Drives the list and the tree of a loaded window through their menus, keys and scroll bars, then
// checks clipboard, saved files, tooltips and scroll positions. PrintTo sits in the global
// namespace, where argument-dependent lookup for QJsonArray finds it, so a failed CSV comparison
// prints as compact JSON. The first group of tests adds rows and lines directly, the ping group
// runs whole commands against scripted echo outcomes, and the last adds lines in bulk and shows
// them with frame(). Outcomes must be queued before Execute is clicked, because the checks follow
// as soon as the click returns.
inline void PrintTo(const QJsonArray& a, std::ostream* os) {
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

namespace ps::test {
namespace {

// Fills the views without a network. fillList() touches the list alone, while lines from
// fillTree() go through the Add procedure and so give the list rows as well.
class ResultMenus : public LoadedWindow {
protected:
    void SetUp() override {
        LoadedWindow::SetUp();
        // The clipboard outlives a single test, so text left by an earlier one could otherwise
        // satisfy a check here.
        QGuiApplication::clipboard()->clear();
    }

    // Rows through the real list, with a name that CSV has to quote.
    void fillList() {
        w.resultList()->addRow(ResultRow{"1", "OK", "198.18.0.5", "gw.lab", "3"});
        // The comma and the quotes force a CSV writer to quote the field and double the inner
        // quotes; the umlaut shows whether the file is really UTF-8.
        w.resultList()->addRow(ResultRow{"2", "Dest Host Not Reachable", "198.18.0.5", "Smith, \"Jr\" Zürich", "0"});
        w.resultList()->addRow(ResultRow{"3", "timeout", "198.18.0.5", "gw.lab", "0"});
    }

    // A ping of two requests on each of two targets, through the Add procedure.
    void fillTree() {
        // Both targets share one address and differ in host text, which is enough to give two
        // branches with two lines each.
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
    void rightClick(QTreeView* view, const QModelIndex& item) {
        // visualRect() answers in viewport coordinates, so the event goes to the viewport and
        // carries the global position separately. An item inside a collapsed branch has an empty
        // rectangle and cannot be clicked this way.
        const QPoint pos = view->visualRect(item).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
    }

    void focus(QTreeView* view) {
        w.activateWindow();
        // Key events and shortcuts need an active window. A failed ASSERT leaves just this helper,
        // not the calling test, so the keys that follow would still be sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        view->setFocus();
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    // The cells the list shows, one tab-separated line per row.
    QString shownRows(std::initializer_list<int> rows) const {
        // Builds the expected text from the model's cells, in the order the caller names the rows.
        // The newline after the last row too lets a header line simply be put in front.
        QString out;
        for (int r : rows) {
            out += rowCells(w.ListView1, r, w.ListView1->model()->columnCount()).join('\t') + '\n';
        }
        return out;
    }
};

TEST_F(ResultMenus, EntriesAndWhenTheyAreEnabled) {
    // The list has to come first: fillList() leaves the tree empty for the second pass, whereas
    // fillTree() would also put rows in the list and spoil its check on an empty view.
    for (QTreeView* view : {w.ListView1, w.TreeView1}) {
        SCOPED_TRACE(view->objectName().toStdString());
        ResultsMenu* m = view == w.ListView1 ? w.listMenu() : w.treeMenu();
        QStringList entries;
        // The ampersands mark keyboard mnemonics in the action texts and are taken out before
        // comparing.
        for (const QAction* a : m->menu()->actions()) entries << a->text().remove('&');
        const QStringList expected = view == w.ListView1
                                         ? QStringList{"Copy", "Copy All", "Save As..."}
                                         : QStringList{"Copy", "Copy All", "Copy Totals", "Show Round Trips", "Save As..."};
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(m->copyTotalsAction() != nullptr, view == w.TreeView1);
        EXPECT_EQ(m->copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));

        // Reads the three states anew at each call, so the same lambda serves before and after the
        // selection changes.
        auto enabled = [m] {
            return std::vector<bool>{m->copyAction()->isEnabled(), m->copyAllAction()->isEnabled(),
                                     m->saveAction()->isEnabled()};
        };
        const QPoint origin(5, 5);
        QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, origin, view->viewport()->mapToGlobal(origin));
        // The view holds nothing yet, so this click hits no item: the menu still opens, but with
        // nothing to copy or save.
        QApplication::sendEvent(view->viewport(), &onEmpty);
        EXPECT_TRUE(m->menu()->isVisible());
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
        // The menu is hidden again so that the next isVisible() check proves a new opening.
        m->menu()->hide();

        view == w.ListView1 ? fillList() : fillTree();
        const QModelIndex second =
            view == w.ListView1 ? topLevel(view, 1) : view->model()->index(0, 0, topLevel(view, 1));
        // Leaves the first row current but unselected. The right click then has to select the row
        // under the pointer; acting on the current row would give the wrong one.
        view->setCurrentIndex(topLevel(view, 0));
        view->clearSelection();
        rightClick(view, second);
        EXPECT_TRUE(m->menu()->isVisible());
        EXPECT_EQ(view->selectionModel()->selectedRows(), QModelIndexList{second}) << "the clicked row is selected";
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
        m->menu()->hide();
        // Nothing selected: only Copy is off.
        view->clearSelection();
        // Read with the menu closed, so Copy has to follow the selection without waiting for the
        // menu to open.
        EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
    }
}

TEST_F(ResultMenus, RightClickInsideTheSelectionKeepsIt) {
    fillList();
    QTreeView* list = w.ListView1;
    const auto select = [list](int row) {
        // Select without Clear adds the row to what is already selected, so the two calls below
        // leave rows 0 and 2 selected together.
        list->selectionModel()->select(topLevel(list, row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    select(0);
    select(2);
    rightClick(list, topLevel(list, 2));
    // A click that replaced the selection would leave one row here instead of two.
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
    w.listMenu()->menu()->hide();
}

TEST_F(ResultMenus, CtrlCCopiesTheSelectedRowsAsShown) {
    fillList();
    QTreeView* list = w.ListView1;
    focus(list);
    // Rows picked with the mouse in reverse order still copy in the list's order.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(topLevel(list, 2)).center());
    // Control adds row 0 to the selection; a plain click would drop row 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(topLevel(list, 0)).center());
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), shownRows({0, 2}));
    // The literal pins the format itself, a tab between cells and a newline after each row, which
    // the comparison with shownRows() leaves to the helper.
    EXPECT_EQ(clipboard(), "1\tOK\t198.18.0.5\tgw.lab\t3\n3\ttimeout\t198.18.0.5\tgw.lab\t0\n");

    QTest::keySequence(list, QKeySequence::SelectAll);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 3);
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), shownRows({0, 1, 2}));

    // Nothing selected, nothing copied: not even the current cell.
    list->clearSelection();
    // Without this the rows copied above would still be there, and an empty result could not show
    // that Copy wrote nothing.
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
    // The four spaces are two for the level and two that the line's own text starts with.
    EXPECT_EQ(clipboard(), "a.lab (198.18.0.5)\n"
                           "    Reply 1\n"
                           "    Reply 2\n"
                           "b.lab (198.18.0.5)\n"
                           "    Reply 1\n"
                           "    Reply 2\n");
    focus(w.TreeView1);
    // setCurrentIndex() also selects the node, which is what Copy works on. The branch alone is
    // selected, yet its lines are expected to come along.
    w.TreeView1->setCurrentIndex(topLevel(w.TreeView1, 1));
    QTest::keySequence(w.TreeView1, QKeySequence::Copy);
    EXPECT_EQ(clipboard(), "b.lab (198.18.0.5)\n    Reply 1\n    Reply 2\n");
    w.TreeView1->setCurrentIndex(w.TreeView1->model()->index(1, 0, topLevel(w.TreeView1, 0)));
    QTest::keySequence(w.TreeView1, QKeySequence::Copy);
    // A line copied by itself counts as the top level, so just the two spaces of its own text
    // remain.
    EXPECT_EQ(clipboard(), "  Reply 2\n");
}

// Records read back with Python's csv module, as a spreadsheet would read them.
QJsonArray readCsv(const QString& path) {
    QProcess p;
    // strict=True turns malformed quoting into an error and so a non-zero exit code, and
    // newline='' leaves line ends to the csv module. json.dumps writes non-ASCII characters as
    // escapes, so the pipe's encoding cannot alter the umlaut.
    p.start("python3", {"-c",
                        "import csv, json, sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                        "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                        path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // If Python fails, its output does not parse and the array is empty, so the caller's
    // comparison fails as well.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

TEST_F(ResultMenus, SaveAsWritesCsvForTheListAndIndentedTextForTheTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString chosen;
    QStringList suggested;
    // Stands in for the file dialog, which would wait for a user. It captures by reference, so
    // assigning `chosen` later redirects the next save, and an empty string means the dialog was
    // cancelled.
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
        // 4096 bytes are more than the new CSV needs; a save that did not truncate would leave a
        // tail of x's and change the records read back.
        old.write(QByteArray(4096, 'x'));
    }
    w.listMenu()->saveAction()->trigger();
    QJsonArray expected{QJsonArray{"#", "Status", "IP Address", "Host Name", "(ms)"}};
    // The list has seven rows by now, three from fillList() and four from the pings of fillTree(),
    // so the file should hold eight records with the header.
    for (int r = 0; r < topLevelCount(w.ListView1); ++r) expected << QJsonArray::fromStringList(rowCells(w.ListView1, r));
    const QJsonArray back = readCsv(chosen);
    ASSERT_EQ(back, expected);
    // Record 0 is the header, so record 2 is the list's second row, and field 3 is its host name.
    EXPECT_EQ(back[2].toArray()[3].toString(), "Smith, \"Jr\" Zürich");

    chosen = dir.filePath("history.txt");
    w.treeMenu()->saveAction()->trigger();
    QFile tree(chosen);
    ASSERT_TRUE(tree.open(QIODevice::ReadOnly));
    w.treeMenu()->copyAllAction()->trigger();
    // The saved tree has to be the same text as Copy All gives, encoded as UTF-8.
    EXPECT_EQ(QString::fromUtf8(tree.readAll()), clipboard());

    // Cancelling the dialog writes nothing.
    chosen.clear();
    w.listMenu()->saveAction()->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"history.txt", "ping results.csv"}));
    // The third name shows that the dialog was asked for in the cancelled save too, so the
    // unchanged folder comes from the cancel and not from a disabled action.
    EXPECT_EQ(suggested, (QStringList{"results.csv", "history.txt", "results.csv"}));
    EXPECT_TRUE(h.boxes.shown.isEmpty());
}

TEST_F(ResultMenus, SaveIntoAMissingFolderTellsWhyAndLosesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder is new and "missing" is not created in it, so opening the file fails
    // with ENOENT.
    const QString target = dir.filePath("missing/results.csv");
    w.saveDialog = [&](QWidget*, const QString&, const QString&) { return target; };
    fillList();
    fillTree();
    const int rows = w.resultList()->rowCount(), nodes = w.historyTree()->count();
    for (ResultsMenu* m : {w.listMenu(), w.treeMenu()}) {
        // Cleared for each menu, so the count of one below means one message per failed save.
        h.boxes.shown.clear();
        m->saveAction()->trigger();
        ASSERT_EQ(h.boxes.shown.size(), 1);
        // The reason is taken from strerror() rather than written out, so the check does not
        // depend on the system's wording.
        EXPECT_EQ(h.boxes.shown[0], "Could not save " + target + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(w.resultList()->rowCount(), rows);
    EXPECT_EQ(w.historyTree()->count(), nodes);
}

// A ping through the window over the fake network.
class PingTotals : public LoadedWindow {
protected:
    // Address and host text are both given and name resolving is off, so a test can ping without
    // an entry in the fake host table.
    void ping(int packets) {
        w.Option1[1]->click();
        w.txtIP->setText("198.18.0.5");
        w.txtHost->setText("gw");
        w.chkResolveDNS->setChecked(false);
        w.txtPackets->setText(QString::number(packets));
        w.btnExecute->click();
    }
    // In these tests status 0 counts as received; another status, such as 11003, counts as sent
    // but not received, and its time stays out of the round trip figures.
    static fake::EchoOutcome reply(int status, int ms) {
        return fake::EchoOutcome::reply(198, 18, 0, 5, status, ms, 32, 64);
    }
    QString tooltip(int branch) const { return topLevel(w.TreeView1, branch).data(Qt::ToolTipRole).toString(); }
};

TEST_F(PingTotals, RepliesErrorsAndTimeoutsAtEachLine) {
    // One outcome is used per request, in this order: a reply, an error, a time-out and two more
    // replies.
    h.icmp.outcomes = {reply(0, 10), reply(11003, 0), fake::EchoOutcome::none(), reply(0, 21), reply(0, 6)};
    QStringList seen;  // the tooltip before each request
    h.icmp.onRequest = [&](const fake::EchoRequest&) {
        // No branch exists before the first request, so there is no tooltip to read and an empty
        // string is noted.
        seen << (topLevelCount(w.TreeView1) ? tooltip(0) : QString());
    };
    ping(5);
    // Percentages and averages are rounded: one reply of three is 66.7% loss, shown as 67, and 10
    // and 21 average 15.5, shown as 16. The minimum stays 10 after the error reply, so its 0 ms is
    // not counted.
    EXPECT_EQ(seen, (QStringList{"", "1 sent, 1 received, 0% loss\nround trip min/avg/max 10/10/10 ms",
                                 "2 sent, 1 received, 50% loss\nround trip min/avg/max 10/10/10 ms",
                                 "3 sent, 1 received, 67% loss\nround trip min/avg/max 10/10/10 ms",
                                 "4 sent, 2 received, 50% loss\nround trip min/avg/max 10/16/21 ms"}));
    // Three of five came back, hence 40% loss, and (10 + 21 + 6) / 3 = 12.3 is shown as 12.
    EXPECT_EQ(tooltip(0), "5 sent, 3 received, 40% loss\nround trip min/avg/max 6/12/21 ms");
    // A screen reader gets the same text as the branch's description.
    EXPECT_EQ(topLevel(w.TreeView1, 0).data(Qt::AccessibleDescriptionRole).toString(), tooltip(0));
}

// Copy Totals and a screen reader get the tooltip's text, on the target and
// on each of its lines; other nodes have none to give.
TEST_F(PingTotals, CopyTotalsAndTheDescriptionAreTheTooltipsText) {
    h.sockets.hosts["gw.lab"] = {fake::address(198, 18, 0, 5)};
    h.icmp.outcomes = {reply(0, 10), reply(11003, 0), fake::EchoOutcome::none(), reply(0, 21)};
    ping(4);
    QTreeView* tree = w.TreeView1;
    ASSERT_EQ(topLevelCount(tree), 1);
    const QModelIndex target = topLevel(tree, 0);
    const QString totals = tooltip(0);
    ASSERT_EQ(totals, "4 sent, 2 received, 50% loss\nround trip min/avg/max 10/16/21 ms");
    EXPECT_EQ(target.data(Qt::AccessibleDescriptionRole).toString(), totals);
    ResultsMenu* m = w.treeMenu();
    // The target, its first line and its last line, which is child 3 because the error and the
    // time-out have lines too. From any of the three, Copy Totals has to give the target's text.
    for (const QModelIndex& node : {target, tree->model()->index(0, 0, target), tree->model()->index(3, 0, target)}) {
        SCOPED_TRACE(node.data().toString().toStdString());
        QGuiApplication::clipboard()->clear();
        tree->setCurrentIndex(node);
        m->menu()->popup(QPoint());  // as the menu refreshes its entries when it opens
        m->menu()->hide();
        EXPECT_TRUE(m->copyTotalsAction()->isEnabled());
        m->copyTotalsAction()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), totals);
        // Only the target carries the description; its lines return an empty one although their
        // menu entry works.
        EXPECT_EQ(node.data(Qt::AccessibleDescriptionRole).toString(), node == target ? totals : QString());
    }
    tree->clearSelection();
    EXPECT_FALSE(m->copyTotalsAction()->isEnabled());

    struct Case {
        int tab;
        const char* what;
    };
    for (const Case c : {Case{2, "trace"}, Case{3, "lookup"}}) {
        SCOPED_TRACE(c.what);
        // Tabs are numbered from 1 in the cases and from 0 in the tab strip. The switch also
        // empties both views, so the one branch expected below is the new run's.
        w.TabStrip1->setCurrentIndex(c.tab - 1);
        w.Option1[0]->click();
        w.txtHost->setText("gw.lab");
        h.icmp.outcomes = {reply(0, 4)};
        w.btnExecute->click();
        ASSERT_EQ(topLevelCount(tree), 1);
        const QModelIndex node = topLevel(tree, 0);
        // Tries a line where the target has one, since a line would otherwise offer its target's
        // totals, and the target itself where it has none.
        tree->setCurrentIndex(tree->model()->rowCount(node) ? tree->model()->index(0, 0, node) : node);
        EXPECT_FALSE(m->copyTotalsAction()->isEnabled());
        EXPECT_EQ(node.data(Qt::AccessibleDescriptionRole).toString(), QString());
    }
}

// The Menu key and Shift+F10 open the tree's menu at the current node.
TEST_F(PingTotals, TheMenuFromTheKeyboardOpensAtTheCurrentNode) {
    h.icmp.outcomes = {reply(0, 10), reply(0, 20)};
    ping(2);
    QTreeView* tree = w.TreeView1;
    QMenu* menu = w.treeMenu()->menu();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    tree->setFocus();
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        const QModelIndex line = tree->model()->index(1, 0, topLevel(tree, 0));
        tree->clearSelection();
        // NoUpdate makes the line current without selecting it, so the isSelected() check below
        // proves that opening the menu selected it.
        tree->selectionModel()->setCurrentIndex(line, QItemSelectionModel::NoUpdate);
        QTest::keyClick(tree, key.key(), key.keyboardModifiers());
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        EXPECT_TRUE(tree->selectionModel()->isSelected(line));
        EXPECT_TRUE(w.treeMenu()->copyTotalsAction()->isEnabled());
        // menu->pos() is in screen coordinates, so the line's rectangle is moved by the viewport's
        // origin on the screen before the two are compared.
        const QRect at = tree->visualRect(line).translated(tree->viewport()->mapToGlobal(QPoint()));
        EXPECT_TRUE(at.contains(menu->pos())) << "menu at " << menu->pos().x() << "," << menu->pos().y();
        menu->hide();
    }
}

TEST_F(PingTotals, ABranchMadeAgainByATabSwitchCountsOnlyItsOwnLines) {
    h.icmp.outcomes = {reply(0, 10), reply(0, 20), reply(0, 30), fake::EchoOutcome::none()};
    h.icmp.onRequest = [&](const fake::EchoRequest&) {
        // The hook runs with the third request already recorded but its outcome not yet shown. The
        // tab switch empties the tree while the run goes on, so the last two outcomes make a new
        // branch.
        if (h.icmp.requests.size() == 3) {  // two lines in: leave the tab and come back
            w.TabStrip1->setCurrentIndex(2);
            w.TabStrip1->setCurrentIndex(0);
        }
    };
    ping(4);
    ASSERT_EQ(topLevelCount(w.TreeView1), 1);
    EXPECT_EQ(w.TreeView1->model()->rowCount(topLevel(w.TreeView1, 0)), 2);
    // Just the 30 ms reply and the time-out belong to the new branch. Totals that survived the
    // clearing would say 4 sent and include the 10 and 20 ms replies.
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
    // The trace and the lookup find their name in the fake host table; "no.lab" is not in it, so
    // that ping fails at the name and still leaves one branch.
    for (const Case c : {Case{"trace", 2, "gw.lab", ""}, Case{"lookup", 3, "gw.lab", "Addresses: 198.18.0.5"},
                         Case{"unknown name", 1, "no.lab", ""}}) {
        SCOPED_TRACE(c.what);
        w.TabStrip1->setCurrentIndex(c.tab - 1);
        w.Option1[0]->click();
        w.txtHost->setText(c.host);
        h.icmp.outcomes = {reply(0, 4)};
        w.btnExecute->click();
        ASSERT_EQ(topLevelCount(w.TreeView1), 1);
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
    // Needs at least one top-level row. In the tree the newest row is the last line of an expanded
    // last branch, in the list the last row itself; a row cut off at the viewport's edge does not
    // count as in sight.
    static bool lastRowInSight(QTreeView* view) {
        const QAbstractItemModel* model = view->model();
        QModelIndex last = topLevel(view, topLevelCount(view) - 1);
        if (model->rowCount(last) && view->isExpanded(last)) last = model->index(model->rowCount(last) - 1, 0, last);
        return view->viewport()->rect().contains(view->visualRect(last));
    }
};

TEST_F(FollowNewest, OnlyWhileTheViewIsAtItsEnd) {
    w.txtHost->setText("gw");
    w.txtIP->setText("198.18.0.5");
    // Begun once for the whole test, so the lines of all three batches gather under a single
    // target in the tree.
    w.results().beginRun();
    // Each line reaches both views.
    const std::array<QTreeView*, 2> views{w.ListView1, w.TreeView1};
    // Enough lines to overflow both views; without a scroll range the checks on the bar's value
    // would mean nothing.
    addPingLines(40);
    for (QTreeView* view : views) EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "no scroll at the Add itself";
    frame();
    QApplication::processEvents();
    for (QTreeView* view : views) {
        EXPECT_GT(view->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(lastRowInSight(view)) << view->objectName().toStdString();
        view->verticalScrollBar()->setValue(0);  // the user scrolls up to read
    }
    addPingLines(40);
    frame();
    QApplication::processEvents();
    for (QTreeView* view : views) {
        // Staying at 0 shows that new rows do not pull the view away from where the user is
        // reading.
        EXPECT_EQ(view->verticalScrollBar()->value(), 0) << view->objectName().toStdString();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());  // and down again
    }
    addPingLines(40);
    frame();
    QApplication::processEvents();
    // Back at the maximum, the views have to follow again, so having scrolled up once does not
    // switch following off for good.
    for (QTreeView* view : views) EXPECT_TRUE(lastRowInSight(view)) << view->objectName().toStdString();
}

}  // namespace
}  // namespace ps::test
