// The result views during a run: every row is stored at its Add and shown at
// the next frame. Frames come on a clock of the test's, advanced per request,
// through the run's real paced yield.
#include "WindowFixture.h"
#include "mainwindow/ResultListModel.h"
#include "platform/qt/FrameClock.h"
#include "platform/qt/PacedYield.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

namespace ps::test {
namespace {

class Frames : public LoadedWindow {
protected:
    PacedYield paced;
    qint64 ms = 0;
    int msPerRequest = 2;

    void SetUp() override {
        LoadedWindow::SetUp();
        FrameClock::instance().deliver();
        FrameClock::instance().setClock([this] { return ms; });
        h.yield.onYield = [this](int) { paced.processEvents(); };
    }
    void TearDown() override { FrameClock::instance().setClock(nullptr); }

    // A ping of `packets` replies; `each` runs at each request, after the
    // clock has moved on.
    void ping(int packets, const std::function<void(int request)>& each) {
        w.Option1[1]->click();
        w.txtIP->setText("198.18.0.5");
        w.txtHost->setText("gw");
        w.chkResolveDNS->setChecked(false);
        w.txtPackets->setText(QString::number(packets));
        for (int i = 0; i < packets; ++i)
            h.icmp.outcomes.push_back(fake::EchoOutcome::reply(198, 18, 0, 5, 0, 1, 32, 64));
        h.icmp.onRequest = [&, this](const fake::EchoRequest&) {
            ms += msPerRequest;
            each(int(h.icmp.requests.size()));
        };
        w.btnExecute->click();
    }
    int stored() { return w.resultList()->rowCount(); }
    int shown() const { return w.ListView1->model()->rowCount(); }
};

TEST_F(Frames, RowsShowAtTheNextFrameAndTheListFollowsTheNewest) {
    QScrollBar* bar = w.ListView1->verticalScrollBar();
    int waited = 0, followed = 0;
    std::vector<int> shownAt;
    ping(300, [&](int request) {
        // Rows stored within the last frame's interval may wait; no older one.
        const int rowsPerFrame = FrameClock::kIntervalMs / msPerRequest + 1;
        EXPECT_LE(stored() - shown(), rowsPerFrame) << "request " << request;
        waited += shown() < stored();
        if (shownAt.empty() || shownAt.back() != shown()) shownAt.push_back(shown());
        if (bar->maximum() > 0) {
            EXPECT_EQ(bar->value(), bar->maximum()) << "request " << request;
            ++followed;
        }
    });
    EXPECT_GT(waited, 100) << "rows wait for their frame";
    EXPECT_GE(shownAt.size(), std::size_t(300 * msPerRequest / 16)) << "a frame every 16 ms of the run";
    EXPECT_GT(followed, 200);
    frame();
    EXPECT_EQ(shown(), 300);
}

TEST_F(Frames, ATabSwitchDuringARunClearsBothViewsAndTheNextRowShows) {
    // The clock moves a frame at each yield: a row shows at the next one.
    msPerRequest = 0;
    h.yield.onYield = [this](int) {
        ms += 20;
        paced.processEvents();
    };
    std::vector<std::array<int, 3>> seen;  // list rows, tree branches, lines in the first
    ping(6, [&](int request) {
        const QAbstractItemModel* tree = w.TreeView1->model();
        const int lines = tree->rowCount() ? tree->rowCount(tree->index(0, 0)) : 0;
        seen.push_back({shown(), tree->rowCount(), lines});
        if (request == 3) {
            selectTab(2);
            selectTab(1);
            EXPECT_EQ(shown(), 0);
            EXPECT_EQ(tree->rowCount(), 0);
        }
    });
    EXPECT_EQ(seen, (std::vector<std::array<int, 3>>{{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}}));
}

// Thirty thousand rows, with texts that change every few rows (the store
// keeps a repeated cell once).
std::vector<ResultRow> manyRows() {
    std::vector<ResultRow> rows;
    for (int i = 0; i < 30000; ++i)
        rows.push_back(ResultRow{QString::number(i + 1), i % 11 ? "OK" : "timeout",
                                 QStringLiteral("198.18.%1.5").arg(i / 1000), i % 7 ? "gw.lab" : "Smith, \"Jr\"",
                                 QString::number(i % 13)});
    return rows;
}

TEST_F(Frames, CopyAndSaveOfThirtyThousandRowsMatchTheRows) {
    const std::vector<ResultRow> rows = manyRows();
    for (const ResultRow& r : rows) w.resultList()->addRow(r);
    auto tabs = [](const ResultRow& r) {
        return QStringList{r.Number, r.Status, r.Address, r.HostName, r.Milliseconds}.join('\t') + '\n';
    };
    QString all = "#\tStatus\tIP Address\tHost Name\t(ms)\n";
    for (const ResultRow& r : rows) all += tabs(r);
    // The rows not shown yet are copied too.
    ASSERT_LT(shown(), 30000);
    w.listMenu()->copyAllAction()->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == all);

    frame();
    w.ListView1->selectAll();
    w.listMenu()->copyAction()->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == all.mid(all.indexOf('\n') + 1));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    w.saveDialog = [&](QWidget*, const QString&, const QString&) { return dir.filePath("rows.csv"); };
    w.listMenu()->saveAction()->trigger();
    QFile csv(dir.filePath("rows.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    QString expected = "#,Status,IP Address,Host Name,(ms)\r\n";
    for (const ResultRow& r : rows)
        expected += QStringList{r.Number, r.Status, r.Address,
                                r.HostName.contains(',') ? "\"Smith, \"\"Jr\"\"\"" : r.HostName, r.Milliseconds}
                        .join(',') +
                    "\r\n";
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()) == expected);
}

// What a screen reader reads: the list's cells and the tree's lines.
TEST_F(Frames, TheAccessibilityTreeReadsEachCell) {
    std::vector<ResultRow> rows = manyRows();
    rows.resize(40);
    for (const ResultRow& r : rows) w.resultList()->addRow(r);
    w.historyTree()->addTopLevel("k", "gw.lab (198.18.0.5)");
    for (int i = 0; i < 3; ++i) w.historyTree()->addChild("k", QStringLiteral("k  %1").arg(i), QStringLiteral("  line %1").arg(i));
    frame();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.ListView1);
    ASSERT_TRUE(list && list->tableInterface());
    QAccessibleTableInterface* table = list->tableInterface();
    // A reader reads what the views have laid out, as it always did.
    ASSERT_TRUE(waitFor([&] { return table->rowCount() == 40; })) << table->rowCount();
    ASSERT_EQ(table->columnCount(), 5);
    for (int r = 0; r < 40; ++r) {
        const QStringList cells{rows[r].Number, rows[r].Status, rows[r].Address, rows[r].HostName, rows[r].Milliseconds};
        for (int c = 0; c < 5; ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            ASSERT_TRUE(cell) << r << "/" << c;
            EXPECT_EQ(cell->text(QAccessible::Name), cells[c]) << r << "/" << c;
        }
    }
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(w.TreeView1);
    ASSERT_TRUE(tree && tree->tableInterface());
    QStringList lines;
    for (int r = 0; r < tree->tableInterface()->rowCount(); ++r)
        lines << tree->tableInterface()->cellAt(r, 0)->text(QAccessible::Name);
    EXPECT_EQ(lines, (QStringList{"gw.lab (198.18.0.5)", "  line 0", "  line 1", "  line 2"}));
}

}  // namespace
}  // namespace ps::test
