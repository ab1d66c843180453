// The keyboard: where the focus starts and goes, and the window's keys.
#include "mainwindow/MainWindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTabBar>
#include <QTreeView>

namespace ps {
namespace {

// Every tab switch empties the result list and the history tree, so a scroll
// gesture that merely passes over the tabs must not switch them.
class WheelEater final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Wheel; }
};

}  // namespace

void MainWindow::setupKeys() {
    QWidget* const order[] = {Option1[0], txtHost,   Option1[1], txtIP,      chkResolveDNS,
                              txtPackets, txtPacketSize, txtTimeout, txtTTL, btnExecute,
                              Command,    TreeView1, ListView1,  TabStrip1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    // A spin control is worked with the mouse; its field takes the typing.
    for (QScrollBar* s : VScroll1) s->setFocusPolicy(Qt::NoFocus);

    // Return in a field runs as a click on Execute would (and, like a click,
    // does nothing while a run is going). Only the visible, enabled fields
    // of the Ping, Trace and DNS tabs can have the focus.
    for (QLineEdit* e : {txtHost, txtIP, txtPackets, txtPacketSize, txtTimeout, txtTTL})
        connect(e, &QLineEdit::returnPressed, btnExecute, &QPushButton::click);

    auto key = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    // Escape is Cancel's key, so it does nothing while Cancel is hidden (About).
    key(QKeySequence(Qt::Key_Escape), [this] {
        if (Command->isVisible() && Command->isEnabled()) Command->click();
    });
    // Tabs in turn, wrapping around, each switch as a click on the tab does.
    auto step = [this](int by) {
        const int n = TabStrip1->count();
        TabStrip1->setCurrentIndex((TabStrip1->currentIndex() + by + n) % n);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Tab), [step] { step(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [step] { step(1); });
    // X11 reports Shift+Tab as Backtab without the Shift; other platforms keep it.
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [step] { step(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Backtab), [step] { step(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [step] { step(-1); });

    TabStrip1->installEventFilter(new WheelEater(this));
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The user can type the target at once.
    if (!event->spontaneous()) SetControlFocus();
}

}  // namespace ps
