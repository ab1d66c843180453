#include "UiTest.h"

#include <QAbstractButton>
#include <QTest>

namespace ps::test {

bool waitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

BoxCloser::BoxCloser() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            texts << box->text();
            captions << box->windowTitle();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
        }
    });
    timer_.start();
}

BoxCloser::~BoxCloser() { timer_.stop(); }

}  // namespace ps::test
