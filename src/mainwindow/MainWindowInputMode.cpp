// Target input mode: name mode (txtHost) or address mode (txtIP).
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QTabBar>

namespace ps {
namespace {

// The editable field has the base colour of text fields; the other one is
// disabled and light grey, and keeps showing its text.
void setTargetField(QLineEdit* field, bool editable) {
    const QPalette standard = QApplication::palette(field);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, standard.color(editable ? QPalette::Base : QPalette::Midlight));
    field->setPalette(p);
    field->setEnabled(editable);
}

}  // namespace

void MainWindow::Option1_Click(std::int16_t Index) {
    SetOptions(Index);
    QLineEdit* field = Index == 0 ? txtHost : Index == 1 ? txtIP : nullptr;
    if (field) field->setSelection(0, int(field->text().size()));
}

void MainWindow::SetOptions(std::int16_t idx) {
    // setChecked raises no clicked signal, so this never starts another Option1_Click.
    Option1[0]->setChecked(idx != 1);
    Option1[1]->setChecked(idx == 1);
    const bool name = Option1[0]->isChecked();
    setTargetField(txtHost, name);
    setTargetField(txtIP, !name);
    SetControlFocus();
}

void MainWindow::SetControlFocus() {
    if (!isVisible()) return;                   // still loading
    if (TabStrip1->currentIndex() + 1 == 4) return;  // About: the target fields are hidden
    (Option1[0]->isChecked() ? txtHost : txtIP)->setFocus(Qt::OtherFocusReason);
}

}  // namespace ps
