// The result list's cells show their texts: its columns widen as a run adds
// wider texts, stay inside the list, and a cell still cut tells its text as
// its tooltip.
#include "WindowFixture.h"

#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QAction>

#include <numeric>

namespace ps::test {
namespace {

class Cells : public LoadedWindow {
protected:
    void SetUp() override {
        LoadedWindow::SetUp();
        h.sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        h.sockets.hosts[QByteArray(kLongName)] = {fake::address(198, 18, 3, 3)};
    }
    static constexpr const char* kLongName =
        "a-rather-long-host-name-that-no-column-of-this-list-can-hold.subdomain.packetscopia.lab";

    void ping(const char* host, int requests, bool replies) {
        w.txtHost->setText(host);
        w.txtPackets->setText(QString::number(requests));
        for (int i = 0; replies && i < requests; ++i)
            h.icmp.outcomes.push_back(fake::EchoOutcome::reply(198, 18, 3, 2, 0, 1, 32, 64));
        w.btnExecute->click();
    }
    QTreeView* list() const { return w.ListView1; }
    QString cell(int row, int column) const { return text(topLevel(list(), row), column); }

    bool whole(int row, int column) const { return cellIsWhole(list(), row, column); }
    int columnsWidth() const {
        int sum = 0;
        for (int c = 0; c < list()->model()->columnCount(); ++c) sum += list()->columnWidth(c);
        return sum;
    }
    [[nodiscard]] bool painted() { return repainted(&w); }
    QVariant tip(int row, int column) const {
        return topLevel(list(), row).siblingAtColumn(column).data(Qt::ToolTipRole);
    }
};

TEST_F(Cells, APingOfTwelveShowsEveryRowNumberWhole) {
    ping("target.lab", 12, true);
    ASSERT_EQ(topLevelCount(list()), 12);
    ASSERT_TRUE(painted());
    for (int row : {0, 8, 9, 10, 11}) {
        EXPECT_TRUE(whole(row, 0)) << cell(row, 0).toStdString() << " in " << list()->columnWidth(0);
        for (int c = 1; c < 5; ++c) EXPECT_TRUE(whole(row, c)) << row << "/" << c;
        EXPECT_FALSE(tip(row, 0).isValid()) << row;
    }
    // Only "#" needed more; the others keep their designed widths.
    const int designed[] = {16, 33, 79, 127, 71};
    EXPECT_GT(list()->columnWidth(0), designed[0]);
    for (int c = 1; c < 5; ++c) EXPECT_EQ(list()->columnWidth(c), designed[c]) << c;
}

TEST_F(Cells, ATimeOutRowShowsItsWholeStatus) {
    ping("target.lab", 2, false);
    ASSERT_EQ(topLevelCount(list()), 2);
    ASSERT_TRUE(painted());
    EXPECT_EQ(cell(1, 1), "timeout");
    EXPECT_TRUE(whole(1, 1)) << list()->columnWidth(1);
}

TEST_F(Cells, ANameTooLongForTheListStaysInsideItAndCarriesItsTooltip) {
    ping(kLongName, 3, true);
    ASSERT_TRUE(painted());
    ASSERT_EQ(cell(2, 3), kLongName);
    const int viewport = list()->viewport()->width();
    EXPECT_LE(columnsWidth(), viewport);
    EXPECT_GE(columnsWidth(), viewport - 1);  // the name takes all that is left
    EXPECT_FALSE(list()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(whole(2, 3));
    EXPECT_EQ(tip(2, 3).toString(), kLongName);
    // The others are whole, without a tooltip; "(ms)" keeps at least its caption.
    for (int c : {0, 1, 2, 4}) {
        EXPECT_TRUE(whole(2, c)) << c;
        EXPECT_FALSE(tip(2, c).isValid()) << c;
    }
    const QHeaderView* header = list()->header();
    EXPECT_GE(list()->columnWidth(4), header->fontMetrics().horizontalAdvance("(ms)") +
                                          2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header));
    // Copy All still gives the whole text.
    w.listMenu()->copyAllAction()->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(kLongName));

    // The next run starts at the designed widths again.
    ping("target.lab", 1, true);
    ASSERT_TRUE(painted());
    EXPECT_EQ(list()->columnWidth(3), 127);
    EXPECT_FALSE(tip(0, 3).isValid());
}

}  // namespace
}  // namespace ps::test
