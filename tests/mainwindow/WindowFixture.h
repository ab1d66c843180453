#pragma once
// A loaded, shown main window over the fake network.
#include "Fakes.h"
#include "UiTest.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ps::test {

class LoadedWindow : public ::testing::Test {
protected:
    fake::Harness h;
    MainWindow w{h.control};

    void SetUp() override {
        w.Form_Load();
        w.show();
    }

    // As the user selecting tab n (1 Ping .. 4 About).
    void selectTab(int n) { w.TabStrip1->setCurrentIndex(n - 1); }

    QStringList settingsTexts() const {
        return {w.txtPackets->text(), w.txtPacketSize->text(), w.txtTimeout->text(), w.txtTTL->text()};
    }

    // A row and a tree line, as a run would have left them.
    void leaveResults() {
        w.resultList()->addRow(ResultRow{"1", "OK", "127.0.0.1", "localhost", "0"});
        w.historyTree()->addTopLevel("k1", "localhost");
        w.historyTree()->addChild("k1", "k2", "  Reply");
        h.run().RowCounter = 3;
    }
};

}  // namespace ps::test
