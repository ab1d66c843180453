#pragma once
// The real window on the real network layer: its services as main() wires
// them, and its controls and result views as the lab tests read them.
#include "LabEnv.h"
#include "UiTest.h"

#include "Fakes.h"
#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTreeView>

#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ps::lab {

inline QString labText(const char* name) { return QString::fromStdString(env(name)); }

// The Linux services, with `icmp` in place of their own ICMP layer when given.
inline RunServices realServices(LinuxServices& net, MessageBoxes& boxes, Yield& yield, ProcessEnd& end,
                                LinuxIcmpEcho* icmp = nullptr) {
    return RunServices{icmp ? *icmp : net.icmp, net.sockets, net.reverse, net.ticks, boxes, yield, end};
}

// Controls of a main window, and its result views as text.
struct WindowView {
    QWidget* root;
    template <typename T>
    T* control(const char* name) { return test::child<T>(root, QString::fromLatin1(name)); }
    void tab(int number) { control<QTabBar>("TabStrip1")->setCurrentIndex(number - 1); }
    void target(bool nameMode, const QString& text, bool resolve) {
        control<QRadioButton>(nameMode ? "Option1(0)" : "Option1(1)")->click();
        control<QLineEdit>(nameMode ? "txtHost" : "txtIP")->setText(text);
        control<QCheckBox>("chkResolveDNS")->setChecked(resolve);
    }
    void packets(int n) { control<QLineEdit>("txtPackets")->setText(QString::number(n)); }
    void execute() { control<QPushButton>("btnExecute")->click(); }
    // The result list, one string list per row.
    std::vector<QStringList> rows() {
        auto* list = control<QTreeView>("ListView1");
        std::vector<QStringList> out;
        for (int i = 0; i < test::topLevelCount(list); ++i) out.push_back(test::rowCells(list, i));
        return out;
    }
    // The history tree: each branch's text, then its lines indented by two blanks.
    QStringList tree() {
        auto* tree = control<QTreeView>("TreeView1");
        const QAbstractItemModel* m = tree->model();
        QStringList out;
        for (int i = 0; i < test::topLevelCount(tree); ++i) {
            const QModelIndex top = m->index(i, 0);
            out << top.data().toString();
            for (int k = 0; k < m->rowCount(top); ++k) out << "  " + m->index(k, 0, top).data().toString();
        }
        return out;
    }
};

// The program as main() builds it, with an end that only records. As root
// the ICMP layer can be pinned to raw sockets (by default it takes datagram
// sockets, which the lab's client allows to everyone).
struct LabProgram : WindowView {
    LinuxServices services;
    LinuxIcmpEcho rawIcmp{LinuxIcmpEcho::Allowed::RawOnly};
    QtMessageBoxes boxes;
    PacedYield yield;
    fake::End end;
    RunControl runs;
    MainWindow window{runs};
    test::BoxCloser closer;

    explicit LabProgram(bool raw = false) : LabProgram(raw ? &rawIcmp : nullptr) {}
    // `icmp` in place of the services' own ICMP layer.
    explicit LabProgram(LinuxIcmpEcho* icmp)
        : WindowView{&window}, runs(realServices(services, boxes, yield, end, icmp)) {
        if (icmp) icmp->setWaits(&services.waits);
        window.Form_Load();
        window.show();
    }
    // The tooltip of the first branch: a ping's totals.
    QString totals() {
        return test::topLevel(control<QTreeView>("TreeView1"), 0).data(Qt::ToolTipRole).toString();
    }
};

// Runs the cases of `filter` of this very program as the user nobody, with
// PS_LAB_UNPRIVILEGED set, and expects them to pass: exactly one case.
inline void expectPassedAsNobody(const QString& filter) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PS_LAB_UNPRIVILEGED", "1");
    env.insert("XDG_RUNTIME_DIR", "/tmp");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                            QCoreApplication::applicationFilePath(), "--gtest_filter=" + filter});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace ps::lab
