// Load and unload, the tab switch, the per-tab settings and their spin controls.
#include "engine/NumberText.h"
#include "mainwindow/CenterFormula.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"
#include "mainwindow/RoundTripWindows.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeView>
#include <algorithm>

namespace ps {
namespace {

// A twip is 1/1440 inch, so 15 to a pixel means 96 pixels an inch.
constexpr int kTwipsPerPixel = 15;

}  // namespace

void MainWindow::Form_Load() {
    if (setOpenEntryEnabled) setOpenEntryEnabled(false);
    CenterForm();
    TreeView1->setRootIsDecorated(true);
    CurrentTab = 1;
    sinks_->list.SetupListView();
    SetupSettings();
    SetControls(true, true, CurrentTab);
    SetOptions(0);
}

void MainWindow::Form_Unload(std::int16_t& /*Cancel*/) {
    if (setOpenEntryEnabled) setOpenEntryEnabled(true);
    roundTrips_->closeAll();
}

void MainWindow::TabStrip1_Click() {
    const auto selected = std::int16_t(TabStrip1->currentIndex() + 1);
    // Returning here keeps the results: SetControls would empty both lists even if the tab had not
    // changed.
    if (selected == CurrentTab) return;
    // Ping and Trace share one set of fields, so the old tab's values must be stored before
    // SetControls overwrites them.
    SaveUserSettings(CurrentTab);
    switch (selected) {
    case 1:
    case 2: SetControls(true, true, selected); break;
    case 3:
        SetControls(false, true, 3);
        // SetControls has just shown this box together with the target fields, so hiding it has to
        // come afterwards.
        chkResolveDNS->hide();
        break;
    case 4: SetControls(false, false, 4); break;
    default: break;
    }
    CurrentTab = selected;
    SetControlFocus();
}

// The arrays are indexed by tab number, counted from 1. DNS and About have no stored numbers, so
// leaving them saves nothing.
void MainWindow::SaveUserSettings(std::int16_t setidx) {
    if (setidx != 1 && setidx != 2) return;
    // A number beyond the 16-bit range is kept at the nearest end of it.
    auto read = [](const QLineEdit* f) { return numbers::toInt16(numbers::leadingNumber(f->text())); };
    TabPackets[setidx] = read(txtPackets);
    TabPacketSize[setidx] = read(txtPacketSize);
    TabTimeout[setidx] = read(txtTimeout);
    TabTTL[setidx] = read(txtTTL);
}

void MainWindow::SetupSettings() {
    TabPackets[1] = 5;
    TabPacketSize[1] = 32;
    TabTimeout[1] = 5;
    TabTTL[1] = 255;
    TabPackets[2] = 1;
    TabPacketSize[2] = 32;
    TabTimeout[2] = 5;
    TabTTL[2] = 255;
}

void MainWindow::SetControls(bool setting, bool setting2, std::int16_t setidx) {
    historyTree()->clear();
    roundTrips_->clear();
    resultList()->clearRows();
    control_.tabChanged();

    switch (setidx) {
    case 1: btnExecute->setText(QStringLiteral("&Ping")); break;
    case 2: btnExecute->setText(QStringLiteral("&Trace")); break;
    case 3: btnExecute->setText(QStringLiteral("&Lookup")); break;
    default: break;
    }
    btnExecute->setVisible(setidx != 4);
    Command->setVisible(setidx != 4);

    for (QWidget* w : std::initializer_list<QWidget*>{lblPackets, txtPackets, lblPacketSize, txtPacketSize,
                                                       lblTimeout, txtTimeout, lblTTL, txtTTL})
        w->setVisible(setting);

    const std::array<QLabel*, 5> about{lblTitle, lblBy, lblWeb, lblEMail, lblFreeware};
    if (setidx == 4) {
        const std::array<int, 5> tops{600, 900, 2000, 2300, 3000};
        for (std::size_t i = 0; i < about.size(); ++i) about[i]->move(twips(350), twips(tops[i]));
    }
    for (QLabel* l : about) l->setVisible(setidx == 4);

    for (QScrollBar* s : VScroll1) s->setVisible(setting);

    for (QWidget* w : std::initializer_list<QWidget*>{txtHost, txtIP, TreeView1, ListView1, Option1[0], Option1[1],
                                                       chkResolveDNS, lblHost, lblIP})
        w->setVisible(setting2);

    if (setidx == 1 || setidx == 2) {
        const std::array<std::int16_t, 4> values{TabPackets[setidx], TabPacketSize[setidx], TabTimeout[setidx],
                                                 TabTTL[setidx]};
        const std::array<QLineEdit*, 4> fields{txtPackets, txtPacketSize, txtTimeout, txtTTL};
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->setText(QString::number(values[i]));
        for (std::size_t i = 0; i < VScroll1.size(); ++i) {
            QScrollBar* s = VScroll1[i];
            if (values[i] >= s->minimum() && values[i] <= s->maximum()) {
                // A scroll bar left at 0 by a negative value raises no change for
                // a restored 0; the rule must still lift it to 1.
                if (values[i] == 0 && s->value() == 0) VScroll1_Change(std::int16_t(i));
                else s->setValue(values[i]);  // runs the spin rule when the value changes
            } else {
                // Out of the spin range: the field keeps the restored text and
                // the scroll bar rests at the nearer end, without the spin rule.
                const QSignalBlocker quiet(s);
                s->setValue(std::clamp<int>(values[i], s->minimum(), s->maximum()));
            }
        }
    }
}

void MainWindow::VScroll1_Change(std::int16_t Index) {
    if (Index < 0 || Index >= std::int16_t(VScroll1.size())) return;
    QScrollBar* s = VScroll1[std::size_t(Index)];
    const int v = s->value();
    if (v <= 0) {
        // The bar's range starts at 0 but its field gets at least 1. This call raises valueChanged
        // again, and that nested run writes "1", so the outer one must return without writing.
        s->setValue(1);
        return;
    }
    // The order must match the VScroll1 indices in buildLayout and the value order in SetControls.
    const std::array<QLineEdit*, 4> fields{txtPackets, txtPacketSize, txtTimeout, txtTTL};
    fields[std::size_t(Index)]->setText(QString::number(v));
}

void MainWindow::CenterForm() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect avail = s->availableGeometry();
    const TwipsPoint p = centredOrigin(double(avail.width()) * kTwipsPerPixel, double(avail.height()) * kTwipsPerPixel,
                                       double(width()) * kTwipsPerPixel, double(height()) * kTwipsPerPixel);
    // The centred origin is worked out from sizes alone, so the screen's own offset is added: 6000
    // twips on a screen starting at x = 1920 gives 400 + 1920 = 2320.
    move(avail.x() + int(p.left / kTwipsPerPixel), avail.y() + int(p.top / kTwipsPerPixel));
}

}  // namespace ps
