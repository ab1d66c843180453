#include "mainwindow/RoundTripWindow.h"

#include "mainwindow/RoundTripPlot.h"
#include "mainwindow/RoundTripSeries.h"
#include "mainwindow/SaveWhole.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace ps {

namespace {
// The totals under the picture change at every frame of a run; their size
// does not need to: two lines, as wide as the picture lets them be. So a new
// text is painted without laying the window out again.
class TotalsLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {fontMetrics().averageCharWidth() * 60, height2()}; }
    QSize minimumSizeHint() const override { return {0, height2()}; }

private:
    int height2() const {
        const QMargins m = contentsMargins();
        // Laid out as the label lays out its text, which with a font's
        // rounded metrics can take more than twice the line spacing.
        const int lines = fontMetrics()
                              .boundingRect(QRect(0, 0, 1 << 16, 1 << 16), Qt::AlignLeft, QStringLiteral("Xg\nXg"))
                              .height();
        return lines + m.top() + m.bottom() + 2 * margin();
    }
};
}  // namespace

RoundTripWindow::RoundTripWindow(std::shared_ptr<const RoundTripSeries> series, const QString& branchText,
                                 QWidget* parent, const SaveDialog& dialog, std::function<void(const QString&)> showBox)
    : QWidget(parent, Qt::Window), series_(std::move(series)), dialog_(dialog), showBox_(std::move(showBox)) {
    setObjectName(QStringLiteral("frmRoundTrips"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A window does not take its parent's font by itself.
    if (parent) setFont(parent->font());
    setWindowTitle(QStringLiteral("Round trips: ") + branchText);
    setAccessibleName(windowTitle());

    plot_ = new RoundTripPlot(series_, this);
    plot_->setObjectName(QStringLiteral("picRoundTrips"));
    plot_->setAccessibleName(QStringLiteral("Round trips"));
    totals_ = new TotalsLabel(this);
    totals_->setObjectName(QStringLiteral("lblTotals"));
    totals_->setTextFormat(Qt::PlainText);
    totals_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    live_ = new QLabel(QStringLiteral("No longer live: this branch has left the history tree."), this);
    live_->setObjectName(QStringLiteral("lblLive"));
    live_->hide();

    auto* bar = new QMenuBar(this);
    menu_ = bar->addMenu(QStringLiteral("&Picture"));
    menu_->setObjectName(QStringLiteral("mnuPicture"));
    copy_ = menu_->addAction(QStringLiteral("&Copy"));
    copy_->setShortcut(QKeySequence::Copy);
    save_ = menu_->addAction(QStringLiteral("Save Picture &As..."));
    save_->setShortcut(QKeySequence::Save);
    menu_->addSeparator();
    close_ = menu_->addAction(QStringLiteral("C&lose"));
    close_->setShortcut(QKeySequence(Qt::Key_Escape));
    // The keys work in the window alone, the menu shown or not; Escape
    // never reaches the main window's Cancel.
    for (QAction* a : {copy_, save_, close_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(copy_, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setImage(plot_->image()); });
    connect(save_, &QAction::triggered, this, [this] { savePicture(); });
    connect(close_, &QAction::triggered, this, &QWidget::close);

    // The same menu at the picture, from the mouse or the keyboard.
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu_->popup(plot_->mapToGlobal(pos)); });
    plot_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(plot_, 1);
    layout->addWidget(totals_);
    layout->addWidget(live_);
    refresh();
    frames_ = 0;
}

bool RoundTripWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            menu_->popup(plot_->mapToGlobal(plot_->rect().center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RoundTripWindow::refresh() {
    if (series_->version() != seen_) {
        seen_ = series_->version();
        ++frames_;
        const QString text = series_->totalsText();
        totals_->setText(text);
        setAccessibleDescription(text);
        plot_->update();
    }
    if (wasLive_ && !series_->live) {
        wasLive_ = false;
        live_->show();
    }
}

void RoundTripWindow::savePicture() {
    ++saving_;
    const auto done = qScopeGuard([this] { --saving_; });
    const QString path = dialog_(this, QStringLiteral("round-trips.png"),
                                 QStringLiteral("PNG images (*.png);;SVG images (*.svg)"));
    if (path.isEmpty()) return;
    QByteArray data;
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        data = plot_->svg(windowTitle(), series_->totalsText());
    } else {
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        plot_->image().save(&out, "PNG");
    }
    const QString reason = saveWhole(path, data);
    if (reason.isEmpty()) return;
    showBox_(QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace ps
