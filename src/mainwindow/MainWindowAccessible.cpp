// What assistive technology learns about the controls: the fields' labels,
// the names of the controls that have no caption of their own, and what the
// option buttons are. (Qt gives the status bar its message as its name.)
#include "mainwindow/MainWindow.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>

namespace ps {
namespace {

// Qt announces a radio button that is not auto-exclusive as a check box. The
// option buttons lie in different containers and are made exclusive by the
// input mode, so they get an interface that says what they are.
class RadioAccessible final : public QAccessibleWidget {
public:
    explicit RadioAccessible(QRadioButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) button()->click();
        else QAccessibleWidget::doAction(name);
    }

private:
    QRadioButton* button() const { return static_cast<QRadioButton*>(widget()); }
};

QAccessibleInterface* radioFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QRadioButton") && object && object->isWidgetType())
        return new RadioAccessible(static_cast<QRadioButton*>(object));
    return nullptr;
}

}  // namespace

// Before the buttons exist: an interface, once made, is kept for its object.
void MainWindow::installAccessibleRadios() {
    QAccessible::installFactory(radioFactory);  // once: a factory already there is not added again
}

void MainWindow::setupAccessibility() {
    // A label's buddy takes the label's text as its name, and both get the
    // labelled-by / label-for relation.
    const std::pair<QLabel*, QLineEdit*> fields[] = {{lblHost, txtHost},       {lblIP, txtIP},
                                                     {lblPackets, txtPackets}, {lblPacketSize, txtPacketSize},
                                                     {lblTimeout, txtTimeout}, {lblTTL, txtTTL}};
    for (const auto& [label, edit] : fields) label->setBuddy(edit);

    Option1[0]->setAccessibleName(QStringLiteral("Remote Host"));
    Option1[1]->setAccessibleName(QStringLiteral("Remote IP"));

    // The arrows step the number in their field; a scroll bar's own value
    // runs the other way (up is more), so the field is what to read.
    const QLabel* settings[] = {lblPackets, lblPacketSize, lblTimeout, lblTTL};
    for (std::size_t i = 0; i < VScroll1.size(); ++i) {
        QString caption = settings[i]->text();
        if (caption.endsWith(u':')) caption.chop(1);
        VScroll1[i]->setAccessibleName(caption + QStringLiteral(" arrows"));
        VScroll1[i]->setAccessibleDescription(
            QStringLiteral("Steps the value up and down; the %1 field holds the value").arg(caption));
    }

    TreeView1->setAccessibleName(QStringLiteral("History"));
    ListView1->setAccessibleName(QStringLiteral("Results"));
}

}  // namespace ps
