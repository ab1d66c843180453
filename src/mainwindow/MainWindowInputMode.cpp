// Target input mode: name mode (txtHost) or address mode (txtIP).
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace ps {
namespace {

// Relative luminance and contrast ratio as the usual legibility guidance
// defines them: 4.5:1 is what small text needs.
double luminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The disabled field shows the run's other form of the target, so it must
// stay readable: the palette's dimmed text moved towards the normal text
// colour only as far as legibility on the grey field needs, so that it still
// looks disabled.
QColor readableDisabledText(const QPalette& standard, const QColor& background) {
    // 4.5:1 with room to spare: anti-aliased glyphs of a small font paint a
    // little lighter than their colour.
    constexpr double kLegible = 5.0;
    const QColor dim = standard.color(QPalette::Disabled, QPalette::Text);
    const QColor normal = standard.color(QPalette::Active, QPalette::Text);
    for (int step = 0; step <= 50; ++step) {
        const QColor c = QColor(mix(dim, normal, step / 50.0).rgb());  // as painted: 8 bits a channel
        if (contrast(c, background) >= kLegible) return c;
    }
    // A theme whose normal text does not read on its own grey: plain black or white.
    const QColor black(Qt::black), white(Qt::white);
    return contrast(black, background) >= contrast(white, background) ? black : white;
}

// The editable field has the base colour of text fields; the other one is
// disabled and light grey, and keeps showing its text.
void setTargetField(QLineEdit* field, bool editable) {
    const QPalette standard = QApplication::palette(field);
    QPalette p = field->palette();
    const QColor background = standard.color(editable ? QPalette::Base : QPalette::Midlight);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Disabled, QPalette::Text, readableDisabledText(standard, background));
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
