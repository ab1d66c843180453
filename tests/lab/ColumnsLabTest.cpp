// The result list's columns after real runs in the lab: a ping, a trace and
// a lookup through the real window, with the program's paced yield. Every
// cell shows its text, or carries it as its tooltip, and the columns stay
// inside the list. Prints the widths.
#include "LabWindow.h"
#include "UiTest.h"

#include "Fakes.h"
#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"

#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdio>

using namespace ps;

namespace {

void expectCellsReadable(lab::LabProgram& p, const char* run) {
    ASSERT_TRUE(test::repainted(&p.window));
    auto* list = p.control<QTreeView>("ListView1");
    const int rows = test::topLevelCount(list), columns = list->model()->columnCount();
    ASSERT_GT(rows, 0) << run;
    int sum = 0;
    std::printf("%-6s widths:", run);
    for (int c = 0; c < columns; ++c) {
        sum += list->columnWidth(c);
        std::printf(" %d", list->columnWidth(c));
    }
    std::printf(" (list %d, %d rows)\n", list->viewport()->width(), rows);
    EXPECT_LE(sum, list->viewport()->width()) << run;
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << run;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QModelIndex cell = list->model()->index(r, c);
            const QString text = cell.data().toString();
            const bool whole = test::cellIsWhole(list, r, c);
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), whole ? QString() : text)
                << run << " row " << r << " column " << c << ": " << text.toStdString();
        }
}

}  // namespace

TEST(ColumnsLab, APingATraceAndALookupShowTheirCells) {
    PS_REQUIRE_LAB();
    lab::LabProgram p;
    const QString name = lab::labText("LAB_TARGET_NAME");
    p.tab(1);
    p.target(true, name, true);
    p.packets(12);
    p.execute();
    ASSERT_EQ(p.rows().size(), 12u);
    expectCellsReadable(p, "ping");

    p.tab(2);
    p.target(true, name, true);
    p.execute();
    expectCellsReadable(p, "trace");

    p.tab(3);
    p.target(true, lab::labText("LAB_LONG_NAME"), true);
    p.execute();
    ASSERT_EQ(p.rows().size(), 1u);
    expectCellsReadable(p, "lookup");
    EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join('|').toStdString();
}
