// The history tree and the result list over the window's real widgets.
#include "Fakes.h"
#include "UiTest.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ps;

namespace {

struct Window : fake::Harness {
    MainWindow w{control};
    QtHistoryTree& tree() { return *w.historyTree(); }
    QtResultList& list() { return *w.resultList(); }
    QTreeWidget& treeView() { return *w.TreeView1; }
};

// The widget's items as indented texts.
void walk(const QTreeWidgetItem* item, int depth, QStringList& out) {
    out << QString(depth * 2, u' ') + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1, out);
}
QStringList shown(const QTreeWidget& view) {
    QStringList out;
    for (int i = 0; i < view.topLevelItemCount(); ++i) walk(view.topLevelItem(i), 0, out);
    return out;
}

}  // namespace

TEST(HistoryTreeWidget, KeysAreUniqueAcrossAllLevels) {
    Window h;
    EXPECT_TRUE(h.tree().addTopLevel("a", "A"));
    EXPECT_TRUE(h.tree().addChild("a", "a 1", "A1"));
    EXPECT_FALSE(h.tree().addTopLevel("a", "again"));
    EXPECT_FALSE(h.tree().addTopLevel("a 1", "as top"));
    EXPECT_FALSE(h.tree().addChild("a", "a 1", "again"));
    EXPECT_FALSE(h.tree().addChild("missing", "b", "orphan"));
    EXPECT_EQ(h.tree().count(), 2);
    EXPECT_EQ(shown(h.treeView()), (QStringList{"A", "  A1"}));
    EXPECT_TRUE(h.tree().contains("a 1"));
    EXPECT_FALSE(h.tree().contains("A"));  // texts are not keys
}

TEST(HistoryTreeWidget, RemoveTakesTheDescendantsAndTheirKeys) {
    Window h;
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a1", "A1");
    h.tree().addChild("a1", "a1x", "A1x");
    h.tree().addChild("a", "a2", "A2");
    h.tree().addTopLevel("b", "B");
    h.tree().remove("a");
    EXPECT_EQ(h.tree().count(), 1);
    for (const char* gone : {"a", "a1", "a1x", "a2"}) EXPECT_FALSE(h.tree().contains(gone)) << gone;
    EXPECT_EQ(shown(h.treeView()), (QStringList{"B"}));
    // The keys are free again, and a new top-level node goes to the end.
    EXPECT_TRUE(h.tree().addTopLevel("a", "A new"));
    EXPECT_TRUE(h.tree().addChild("a", "a1x", "line"));
    EXPECT_EQ(shown(h.treeView()), (QStringList{"B", "A new", "  line"}));
    h.tree().remove("a1x");  // a message node alone
    EXPECT_EQ(shown(h.treeView()), (QStringList{"B", "A new"}));
    h.tree().remove("unknown");
    EXPECT_EQ(h.tree().count(), 2);
}

TEST(HistoryTreeWidget, ClearEmptiesViewAndIndex) {
    Window h;
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a1", "A1");
    h.tree().clear();
    EXPECT_EQ(h.tree().count(), 0);
    EXPECT_EQ(h.treeView().topLevelItemCount(), 0);
    EXPECT_FALSE(h.tree().contains("a1"));
    EXPECT_TRUE(h.tree().addTopLevel("a1", "A1 as target"));
}

// A line's tooltip is built when the view asks for it, every time it asks,
// and goes with its line.
TEST(HistoryTreeWidget, ToolTipIsBuiltWhenTheViewAsksForIt) {
    Window h;
    h.w.show();
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a1", "A1");
    int builds = 0;
    EXPECT_TRUE(h.tree().setToolTip("a", [&builds] { return QStringLiteral("built %1").arg(++builds); }));
    EXPECT_FALSE(h.tree().setToolTip("missing", [] { return QStringLiteral("x"); }));
    EXPECT_EQ(builds, 0);

    QTreeWidget& view = h.treeView();
    const QModelIndex index = view.model()->index(0, 0);
    const QPoint at = view.visualRect(index).center();
    QHelpEvent ask(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &ask);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(view.model()->data(index, Qt::ToolTipRole).toString(), "built 2");
    // Its line alone has it.
    EXPECT_FALSE(view.model()->data(view.model()->index(0, 0, index), Qt::ToolTipRole).isValid());

    h.tree().remove("a");
    h.tree().addTopLevel("a", "A again");
    EXPECT_FALSE(view.model()->data(view.model()->index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(builds, 2);
}

TEST(ResultListWidget, ColumnsRebuiltWithTheirWidthsRowsKept) {
    Window h;
    h.list().addColumn("stale", 300);
    h.list().addRow(ResultRow{"1", "OK", "127.0.0.1", "localhost", "0"});
    h.w.results().list.SetupListView();
    QTreeWidget* view = h.w.ListView1;
    ASSERT_EQ(view->columnCount(), 5);
    const std::pair<const char*, int> columns[] = {
        {"#", 16}, {"Status", 33}, {"IP Address", 79}, {"Host Name", 127}, {"(ms)", 71}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view->headerItem()->text(i), columns[i].first);
        EXPECT_EQ(view->columnWidth(i), columns[i].second);
    }
    ASSERT_EQ(h.list().rowCount(), 1);
    const QTreeWidgetItem* row = view->topLevelItem(0);
    const QStringList cells{"1", "OK", "127.0.0.1", "localhost", "0"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row->text(i), cells[i]);
    EXPECT_FALSE(view->rootIsDecorated());
    h.list().clearRows();
    EXPECT_EQ(h.list().rowCount(), 0);
    EXPECT_EQ(view->columnCount(), 5);
}

// Columns are kept from one set-up to the next while their captions stay;
// a changed caption is replaced, and a shorter set drops the rest.
TEST(ResultListWidget, ColumnsFollowEachNewSet) {
    Window h;
    QTreeWidget* view = h.w.ListView1;
    const auto setUp = [&](const QStringList& captions) {
        h.list().clearColumns();
        for (const QString& c : captions) h.list().addColumn(c, 600);
        h.list().clearRows();
    };
    const QStringList sets[] = {{"#", "Status", "IP Address"}, {"#", "State", "IP Address", "Host"}, {"#"}};
    for (const QStringList& set : sets) {
        setUp(set);
        QStringList shownCaptions;
        for (int c = 0; c < view->columnCount(); ++c) shownCaptions << view->headerItem()->text(c);
        EXPECT_EQ(shownCaptions, set);
    }
}

// Rows and lines keep their own texts; one set later through the item is
// what the item, the model and its watchers see from then on.
TEST(ResultWidgets, ATextSetOnARowOrLineIsTheOneShown) {
    Window h;
    h.w.results().list.SetupListView();
    h.list().addRow(ResultRow{"1", "OK", "127.0.0.1", "localhost", "0"});
    h.tree().addTopLevel("t", "target");
    h.tree().addChild("t", "t  1", "line");
    QTreeWidgetItem* row = h.w.ListView1->topLevelItem(0);
    QTreeWidgetItem* line = h.treeView().topLevelItem(0)->child(0);
    const std::tuple<const char*, QTreeWidgetItem*, int> cases[] = {{"row", row, 1}, {"line", line, 0}};
    for (const auto& [name, item, column] : cases) {
        QAbstractItemModel* model = item->treeWidget()->model();
        int changes = 0;
        const auto watch = QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
        item->setText(column, "changed");
        QObject::disconnect(watch);
        EXPECT_EQ(item->text(column), "changed") << name;
        EXPECT_EQ(item->data(column, Qt::EditRole).toString(), "changed") << name;
        EXPECT_EQ(changes, 1) << name;
    }
    EXPECT_EQ(row->text(0), "1");
    EXPECT_EQ(row->text(4), "0");
}

TEST(ResultWidgets, PingMessagesReachBothWidgets) {
    Window h;
    h.w.results().list.SetupListView();
    h.w.txtHost->setText("localhost");
    h.w.txtIP->setText("127.0.0.1");
    h.w.results().beginRun();
    for (int i = 1; i <= 2; ++i)
        fake::addLine(h.w.results(), h.w, ResultLine::Kind::Ping,
                      ResultRow{QString::number(i), "OK", "127.0.0.1", "", "0"}, QString("  Reply %1").arg(i));
    EXPECT_EQ(shown(h.treeView()), (QStringList{"localhost (127.0.0.1)", "    Reply 1", "    Reply 2"}));
    EXPECT_TRUE(h.treeView().topLevelItem(0)->isExpanded());
    ASSERT_EQ(h.w.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(h.w.ListView1->topLevelItem(1)->text(3), "localhost");
    EXPECT_TRUE(h.tree().contains("127.0.0.1 localhost  3"));
}

TEST(HistoryTreeWidget, OnlyTheLatestTargetIsOpenAndKeepsItsLinesInOrder) {
    Window h;
    h.w.show();
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a1", "A1");
    h.tree().addChild("a", "a2", "A2");
    EXPECT_TRUE(h.tree().item("a")->isExpanded());
    h.tree().addTopLevel("b", "B");
    h.tree().addChild("b", "b1", "B1");
    h.tree().addChild("b", "b2", "B2");
    EXPECT_FALSE(h.tree().item("a")->isExpanded());
    EXPECT_TRUE(h.tree().item("b")->isExpanded());
    EXPECT_EQ(shown(h.treeView()), (QStringList{"A", "  A1", "  A2", "B", "  B1", "  B2"}));
    // A branch the user closed stays closed when lines arrive.
    h.tree().item("b")->setExpanded(false);
    h.tree().addChild("b", "b3", "B3");
    EXPECT_FALSE(h.tree().item("b")->isExpanded());
    // Removing the open target leaves no stale state behind.
    h.tree().item("b")->setExpanded(true);
    h.tree().remove("b");
    h.tree().addTopLevel("c", "C");
    EXPECT_TRUE(h.tree().item("c")->isExpanded());
    EXPECT_FALSE(h.tree().item("a")->isExpanded());
}

// Lines are flagged as never having children, so the view does not ask them;
// a line that gets a child after all (a target key that repeats its key) must
// show it when opened.
TEST(HistoryTreeWidget, ALineThatBecomesAParentShowsItsChild) {
    Window h;
    h.w.show();
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a  2", "line");
    ASSERT_TRUE(h.tree().addChild("a  2", "a  2  3", "under the line"));
    QTreeWidgetItem* line = h.tree().item("a  2");
    h.treeView().expandItem(line);
    EXPECT_TRUE(line->isExpanded());
    EXPECT_FALSE(h.treeView().visualItemRect(line->child(0)).isEmpty());
}
