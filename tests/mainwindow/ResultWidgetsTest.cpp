// The history tree and the result list over the window's real widgets.
#include "Fakes.h"
#include "UiTest.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/HistoryModel.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace ps;

namespace {

struct Window : fake::Harness {
    MainWindow w{control};
    QtHistoryTree& tree() { return *w.historyTree(); }
    QtResultList& list() { return *w.resultList(); }
    QTreeView& treeView() { return *w.TreeView1; }
    // The node of `key` as the view knows it, after the frame.
    QModelIndex item(const QString& key) {
        test::frame();
        return tree().model()->indexOf(tree().model()->node(key));
    }
    bool isExpanded(const QString& key) { return treeView().isExpanded(item(key)); }
};

// The view's rows as indented texts.
void walk(const QAbstractItemModel& model, const QModelIndex& at, int depth, QStringList& out) {
    out << QString(depth * 2, u' ') + at.data().toString();
    for (int i = 0; i < model.rowCount(at); ++i) walk(model, model.index(i, 0, at), depth + 1, out);
}
QStringList shown(const QTreeView& view) {
    QStringList out;
    for (int i = 0; i < test::topLevelCount(&view); ++i) walk(*view.model(), view.model()->index(i, 0), 0, out);
    return out;
}

}  // namespace

TEST(HistoryTreeWidget, KeysAreUniqueAcrossAllLevels) {
    Window h;
    EXPECT_TRUE(h.tree().addTopLevel("a", "A"));
    EXPECT_TRUE(h.tree().addChild("a", "a 1", "A1"));
    EXPECT_FALSE(h.tree().addTopLevel("a", "again"));
    // "a 1" is already a child's key, so it is refused at the top level too: all levels share one
    // set of keys.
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
    // A grandchild, so that remove("a") has to go deeper than the direct children.
    h.tree().addChild("a1", "a1x", "A1x");
    h.tree().addChild("a", "a2", "A2");
    h.tree().addTopLevel("b", "B");
    h.tree().remove("a");
    EXPECT_EQ(h.tree().count(), 1);
    for (const char* gone : {"a", "a1", "a1x", "a2"}) EXPECT_FALSE(h.tree().contains(gone)) << gone;
    EXPECT_EQ(shown(h.treeView()), (QStringList{"B"}));
    // The keys are free again, and a new top-level node goes to the end.
    EXPECT_TRUE(h.tree().addTopLevel("a", "A new"));
    // "a1x" was a grandchild's key before the removal. An index entry left behind would make this
    // call return false.
    EXPECT_TRUE(h.tree().addChild("a", "a1x", "line"));
    EXPECT_EQ(shown(h.treeView()), (QStringList{"B", "A new", "  line"}));
    h.tree().remove("a1x");  // a message node alone
    EXPECT_EQ(shown(h.treeView()), (QStringList{"B", "A new"}));
    // An unknown key is passed over and the count stays at 2.
    h.tree().remove("unknown");
    EXPECT_EQ(h.tree().count(), 2);
}

TEST(HistoryTreeWidget, ClearEmptiesViewAndIndex) {
    Window h;
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a1", "A1");
    h.tree().clear();
    EXPECT_EQ(h.tree().count(), 0);
    EXPECT_EQ(test::topLevelCount(&h.treeView()), 0);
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

    QTreeView& view = h.treeView();
    const QModelIndex index = test::topLevel(&view, 0);
    const QPoint at = view.visualRect(index).center();
    QHelpEvent ask(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &ask);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(view.model()->data(index, Qt::ToolTipRole).toString(), "built 2");
    // Its line alone has it.
    EXPECT_FALSE(view.model()->data(view.model()->index(0, 0, index), Qt::ToolTipRole).isValid());

    h.tree().remove("a");
    h.tree().addTopLevel("a", "A again");
    EXPECT_FALSE(view.model()->data(test::topLevel(&view, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(builds, 2);
}

TEST(ResultListWidget, ColumnsRebuiltWithTheirWidthsRowsKept) {
    Window h;
    h.list().addColumn("stale", 300);
    h.list().addRow(ResultRow{"1", "OK", "127.0.0.1", "localhost", "0"});
    h.w.results().list.SetupListView();
    QTreeView* view = h.w.ListView1;
    ASSERT_EQ(view->model()->columnCount(), 5);
    const std::pair<const char*, int> columns[] = {
        {"#", 16}, {"Status", 33}, {"IP Address", 79}, {"Host Name", 127}, {"(ms)", 71}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view->model()->headerData(i, Qt::Horizontal).toString(), columns[i].first);
        EXPECT_EQ(view->columnWidth(i), columns[i].second);
    }
    ASSERT_EQ(h.list().rowCount(), 1);
    const QStringList cells{"1", "OK", "127.0.0.1", "localhost", "0"};
    EXPECT_EQ(test::rowCells(view, 0), cells);
    EXPECT_FALSE(view->rootIsDecorated());
    h.list().clearRows();
    EXPECT_EQ(h.list().rowCount(), 0);
    EXPECT_EQ(view->model()->columnCount(), 5);
}

// Columns are kept from one set-up to the next while their captions stay;
// a changed caption is replaced, and a shorter set drops the rest.
TEST(ResultListWidget, ColumnsFollowEachNewSet) {
    Window h;
    QTreeView* view = h.w.ListView1;
    const auto setUp = [&](const QStringList& captions) {
        h.list().clearColumns();
        for (const QString& c : captions) h.list().addColumn(c, 600);
        h.list().clearRows();
    };
    const QStringList sets[] = {{"#", "Status", "IP Address"}, {"#", "State", "IP Address", "Host"}, {"#"}};
    for (const QStringList& set : sets) {
        setUp(set);
        QStringList shownCaptions;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            shownCaptions << view->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(shownCaptions, set);
    }
}

// Rows and lines show the texts they were added with, as display and edit
// texts alike; the views cannot change them.
TEST(ResultWidgets, ARowOrLineShowsTheTextsItWasAddedWith) {
    Window h;
    h.w.results().list.SetupListView();
    h.list().addRow(ResultRow{"1", "OK", "127.0.0.1", "localhost", "0"});
    h.tree().addTopLevel("t", "target");
    h.tree().addChild("t", "t  1", "line");
    const QModelIndex row = test::topLevel(h.w.ListView1, 0).siblingAtColumn(1);
    const QModelIndex line = h.item("t  1");
    const std::tuple<const char*, QModelIndex, QString> cases[] = {{"row", row, "OK"}, {"line", line, "line"}};
    for (const auto& [name, at, text] : cases) {
        QAbstractItemModel* model = const_cast<QAbstractItemModel*>(at.model());
        EXPECT_EQ(at.data(Qt::DisplayRole).toString(), text) << name;
        EXPECT_EQ(at.data(Qt::EditRole).toString(), text) << name;
        EXPECT_FALSE(at.flags() & Qt::ItemIsEditable) << name;
        EXPECT_FALSE(model->setData(at, "changed")) << name;
        EXPECT_EQ(at.data().toString(), text) << name;
    }
    EXPECT_EQ(test::rowCells(h.w.ListView1, 0), (QStringList{"1", "OK", "127.0.0.1", "localhost", "0"}));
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
    EXPECT_TRUE(h.treeView().isExpanded(test::topLevel(&h.treeView(), 0)));
    ASSERT_EQ(test::topLevelCount(h.w.ListView1), 2);
    EXPECT_EQ(test::rowCells(h.w.ListView1, 1)[3], "localhost");
    EXPECT_TRUE(h.tree().contains("127.0.0.1 localhost  3"));
}

TEST(HistoryTreeWidget, OnlyTheLatestTargetIsOpenAndKeepsItsLinesInOrder) {
    Window h;
    h.w.show();
    h.tree().addTopLevel("a", "A");
    h.tree().addChild("a", "a1", "A1");
    h.tree().addChild("a", "a2", "A2");
    EXPECT_TRUE(h.isExpanded("a"));
    h.tree().addTopLevel("b", "B");
    h.tree().addChild("b", "b1", "B1");
    h.tree().addChild("b", "b2", "B2");
    EXPECT_FALSE(h.isExpanded("a"));
    EXPECT_TRUE(h.isExpanded("b"));
    EXPECT_EQ(shown(h.treeView()), (QStringList{"A", "  A1", "  A2", "B", "  B1", "  B2"}));
    // A branch the user closed stays closed when lines arrive.
    h.treeView().setExpanded(h.item("b"), false);
    h.tree().addChild("b", "b3", "B3");
    EXPECT_FALSE(h.isExpanded("b"));
    // Removing the open target leaves no stale state behind.
    h.treeView().setExpanded(h.item("b"), true);
    h.tree().remove("b");
    h.tree().addTopLevel("c", "C");
    EXPECT_TRUE(h.isExpanded("c"));
    EXPECT_FALSE(h.isExpanded("a"));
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
    const QModelIndex line = h.item("a  2");
    h.treeView().expand(line);
    EXPECT_TRUE(h.treeView().isExpanded(line));
    EXPECT_FALSE(h.treeView().visualRect(h.treeView().model()->index(0, 0, line)).isEmpty());
}
