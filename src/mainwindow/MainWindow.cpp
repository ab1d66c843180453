#include "mainwindow/MainWindow.h"

#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"
#include "mainwindow/RoundTripWindows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>

namespace ps {

MainWindow::MainWindow(RunControl& control, QWidget* parent) : QWidget(parent), control_(control) {
    installAccessibleRadios();
    buildLayout();
    tree_ = std::make_unique<QtHistoryTree>(TreeView1);
    list_ = std::make_unique<QtResultList>(ListView1);
    // A failed save is told in a box of the program's own, like every other failure.
    auto box = [this](const QString& text) { control_.life().showMessage(text); };
    roundTrips_ = std::make_unique<RoundTripWindows>(this, saveDialog, box);
    sinks_ = std::make_unique<ResultSinks>(*list_, *tree_);
    sinks_->addSink(*roundTrips_);
    listMenu_ = std::make_unique<ResultsMenu>(ListView1, ResultsMenu::Kind::List, saveDialog, box);
    treeMenu_ = std::make_unique<ResultsMenu>(TreeView1, ResultsMenu::Kind::Tree, saveDialog, box);
    treeMenu_->addBranchEntry(
        QStringLiteral("Show &Round Trips"), [this](const QString& key) { return roundTrips_->has(key); },
        [this](const QString& key, const QString& text) { roundTrips_->show(key, text); });
    wireEvents();
    setupKeys();
    setupAccessibility();
    control_.attachWindow(WindowPorts{*this, *this, *sinks_});
}

bool MainWindow::inModalLoop() const {
    return listMenu_->saving() || treeMenu_->saving() || roundTrips_->saving();
}

MainWindow::~MainWindow() {
    // A newer window may have attached meanwhile; its ports stay.
    control_.detachWindow(*this);
}

namespace {
QLineEdit* fieldOf(const MainWindow& w, Field field) {
    switch (field) {
    case Field::Host: return w.txtHost;
    case Field::IP: return w.txtIP;
    case Field::Packets: return w.txtPackets;
    case Field::PacketSize: return w.txtPacketSize;
    case Field::Timeout: return w.txtTimeout;
    case Field::TTL: return w.txtTTL;
    }
    return nullptr;
}
}  // namespace

QString MainWindow::text(Field field) const {
    QLineEdit* e = fieldOf(*this, field);
    return e ? e->text() : QString();
}

void MainWindow::setText(Field field, const QString& text) {
    if (QLineEdit* e = fieldOf(*this, field)) e->setText(text);
}

bool MainWindow::nameMode() const { return Option1[0]->isChecked(); }

bool MainWindow::resolveDns() const { return chkResolveDNS->isChecked(); }

int MainWindow::selectedTab() const { return TabStrip1->currentIndex() + 1; }

void MainWindow::setStatusText(const QString& text) { StatusBar1->showMessage(text); }

void MainWindow::repaintNow() { repaint(); }

// A second Execute is ignored during a run anyway; the window says so, and
// the busy cursor tells that it still takes input.
void MainWindow::runStarted() {
    btnExecute->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

void MainWindow::runEnded() {
    btnExecute->setEnabled(true);
    unsetCursor();
    // Ready for the next target (the disabled Execute button lost the focus).
    SetControlFocus();
}

}  // namespace ps
