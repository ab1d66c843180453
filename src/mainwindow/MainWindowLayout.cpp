// The window's controls with their designed settings, and which handler
// each control's event runs. Positions and sizes are given in twips.
#include "mainwindow/MainWindow.h"

#include "engine/RunControl.h"
#include "icon/AppIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace ps {

namespace {

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

template <typename T>
T* make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    place(w, left, top, width, height);
    return w;
}

constexpr int kNarrowest = 80;  // percent of the normal width; narrower reads badly

// Width the text needs in the widget's own font, ink included.
int textNeeds(const QFontMetrics& fm, const QString& text) {
    return std::max(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1);
}
int textNeeds(const QWidget* w, const QString& text) { return textNeeds(w->fontMetrics(), text); }

// The designed sizes were made for a font that few desktops have; the ones
// they have instead (Liberation Sans, DejaVu Sans) run a little wider. A
// caption that would be cut gets a slightly condensed font of its own, so
// that it fits without moving or growing its control.
void condenseUntil(QWidget* w, QFont f, const std::function<bool()>& fits) {
    for (int stretch = 99; !fits() && stretch >= kNarrowest; --stretch) {
        f.setStretch(stretch);
        w->setFont(f);
    }
}

// The room a header section leaves for its caption (its margins depend on the caption).
int headerRoom(const QHeaderView* h, int section, const QString& caption) {
    QStyleOptionHeader opt;
    opt.initFrom(h);
    opt.section = section;
    opt.text = caption;
    opt.rect = QRect(0, 0, h->sectionSize(section), h->height());
    return h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h).width();
}

// Only a caption that its section cuts gets a condensed font of its own, as
// far as it needs; the others keep the header's font. Setting a section's
// font changes the header data, which brings the list back here: the fonts
// are then what they should be, and nothing is set again.
void condenseHeaderToFit(QTreeView* view) {
    const QHeaderView* h = view->header();
    QAbstractItemModel* captions = view->model();
    const QFont normal = h->font();
    for (int i = 0; i < h->count(); ++i) {
        const QString text = captions->headerData(i, Qt::Horizontal).toString();
        const int room = headerRoom(h, i, text);
        QFont f = normal;
        bool condensed = false;
        for (int stretch = 99; textNeeds(QFontMetrics(f), text) > room && stretch >= kNarrowest; --stretch) {
            f.setStretch(stretch);
            condensed = true;
        }
        const QVariant font = condensed ? QVariant(f) : QVariant();
        if (captions->headerData(i, Qt::Horizontal, Qt::FontRole) != font)
            captions->setHeaderData(i, Qt::Horizontal, font, Qt::FontRole);
    }
}

QLabel* plainLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                   int height) {
    auto* l = make<QLabel>(parent, name, left, top, width, height);
    l->setText(caption);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
              int height) {
    auto* l = plainLabel(parent, name, caption, left, top, width, height);
    condenseUntil(l, l->font(), [l, caption] { return textNeeds(l, caption) <= l->contentsRect().width(); });
    return l;
}

// The About labels are sized to their texts: never narrower than designed,
// wider where this font needs it, so that no text is cut off.
QLabel* aboutLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                   int height) {
    auto* l = plainLabel(parent, name, caption, left, top, width, height);
    // The size hint counts the advance only; a last glyph's ink can reach a pixel further.
    const QSize fit = l->sizeHint();
    l->resize(std::max({l->width(), fit.width(), textNeeds(l, caption)}), std::max(l->height(), fit.height()));
    return l;
}

QLineEdit* field(QWidget* parent, const char* name, const QString& value, int left, int top, int width,
                 int height) {
    auto* e = make<QLineEdit>(parent, name, left, top, width, height);
    e->setText(value);
    return e;
}

QRadioButton* option(QWidget* parent, int index, int left, int top, bool checked) {
    const QByteArray name = "Option1(" + QByteArray::number(index) + ")";
    auto* o = make<QRadioButton>(parent, name.constData(), left, top, 240, 345);
    // The two buttons lie in different containers; the input mode makes them exclusive.
    o->setAutoExclusive(false);
    o->setChecked(checked);
    return o;
}

QScrollBar* spin(QWidget* parent, int index, int left, int top, int value) {
    const QByteArray name = "VScroll1(" + QByteArray::number(index) + ")";
    auto* s = make<QScrollBar>(parent, name.constData(), left, top, 210, 255);
    s->setOrientation(Qt::Vertical);
    s->setRange(0, 255);
    s->setSingleStep(1);
    s->setPageStep(1);
    // A dragged scroll box writes its field once, when it is let go.
    s->setTracking(false);
    s->setValue(value);
    return s;
}

// "Resolve DNS Name(s)" fills the check box's designed width almost to the
// pixel, and "Status" its column; the usual gap between box and caption, and
// the usual margins of a header section, would cut off their last
// characters. Narrower gaps keep the whole captions and the designed sizes;
// a header section narrows its margins only for a caption that needs it
// (judged in the header's own font, so that a section's condensed font does
// not change the margins it was condensed for).
class NarrowCaptionGaps final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_CheckBoxLabelSpacing) return std::min(base, 2);
        if (metric == PM_HeaderMargin && widget) {
            const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
            if (header && textNeeds(widget, header->text) > header->rect.width() - 2 * base)
                return std::min(base, 1);
        }
        return base;
    }
};

// A status bar text stays until the next run replaces it: hovering a control
// must not put a status tip over it.
class StatusTipEater final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::StatusTip; }
};

// Clicks `button` when the watched label is clicked (pressed and let go on it).
class LabelClick final : public QObject {
public:
    LabelClick(QAbstractButton* button, QObject* parent) : QObject(parent), button_(button) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(m->position().toPoint()))
            button_->click();
        return false;
    }

private:
    QAbstractButton* button_;
};

}  // namespace

void MainWindow::buildLayout() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Packetscopia"));
    setWindowIcon(packetscopiaIcon());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    setFont(font);
    // Fixed dialog border with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips(7140), twips(6645));
    move(twips(3840), twips(4035));

    TabStrip1 = make<QTabBar>(this, "TabStrip1", 105, 150, 6885, 6225);
    TabStrip1->setExpanding(false);
    TabStrip1->setDrawBase(true);
    const struct {
        const char* caption;
        const char* tip;
    } tabs[] = {{"Ping", "Ping Remote Host"},
                {"Trace", "Trace Routine along Network"},
                {"DNS", "DNS Lookup"},
                {"About", "About Packetscopia"}};
    for (const auto& t : tabs) {
        const int i = TabStrip1->addTab(QString::fromLatin1(t.caption));
        TabStrip1->setTabToolTip(i, QString::fromLatin1(t.tip));
    }
    TabStrip1->setCurrentIndex(0);
    // The page area below the tabs, drawn as the tab strip's panel.
    auto* page = new QFrame(TabStrip1);
    page->setObjectName(QStringLiteral("TabStrip1Page"));
    page->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    const int tabRow = TabStrip1->tabRect(0).height();
    page->setGeometry(0, tabRow, TabStrip1->width(), TabStrip1->height() - tabRow);

    Frame1 = make<QFrame>(this, "Frame1", 240, 555, 6615, 5490);
    Frame1->setFrameStyle(QFrame::NoFrame);

    Option1[1] = option(this, 1, 1440, 1170, false);
    Command = make<QPushButton>(this, "Command", 5745, 45, 960, 375);
    Command->setText(QStringLiteral("Cancel"));

    StatusBar1 = make<QStatusBar>(this, "StatusBar1", 0, 6420, 7140, 225);
    StatusBar1->setSizeGripEnabled(false);
    installEventFilter(new StatusTipEater(this));

    QWidget* f = Frame1;
    Option1[0] = option(f, 0, 1200, 315, true);
    lblHost = label(f, "lblHost", QStringLiteral("Remote Host:"), 240, 360, 975, 255);
    txtHost = field(f, "txtHost", QString(), 1470, 300, 2955, 315);
    lblIP = label(f, "lblIP", QStringLiteral("Remote IP:"), 255, 720, 795, 255);
    txtIP = field(f, "txtIP", QString(), 1470, 660, 2955, 315);
    btnExecute = make<QPushButton>(f, "btnExecute", 5505, 285, 975, 375);
    btnExecute->setText(QStringLiteral("&Ping"));
    chkResolveDNS = make<QCheckBox>(f, "chkResolveDNS", 4560, 720, 1905, 225);
    chkResolveDNS->setText(QStringLiteral("Resolve DNS Name(s)"));
    chkResolveDNS->setChecked(true);
    // Owned by the window, which outlives the check box and the result list.
    auto* gaps = new NarrowCaptionGaps(QApplication::style()->name());
    gaps->setParent(this);
    chkResolveDNS->setStyle(gaps);
    condenseUntil(chkResolveDNS, chkResolveDNS->font(), [c = chkResolveDNS] {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        return textNeeds(c, c->text()) <= c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c).width();
    });

    lblPackets = label(f, "lblPackets", QStringLiteral("Number of Packets:"), 240, 1245, 1935, 255);
    txtPackets = field(f, "txtPackets", QStringLiteral("5"), 2160, 1125, 840, 315);
    VScroll1[0] = spin(f, 0, 2760, 1155, 1);
    lblPacketSize = label(f, "lblPacketSize", QStringLiteral("Chars/Packet Size:"), 240, 1605, 1455, 255);
    txtPacketSize = field(f, "txtPacketSize", QStringLiteral("32"), 2160, 1485, 840, 315);
    VScroll1[1] = spin(f, 1, 2760, 1515, 0);
    lblTimeout = label(f, "lblTimeout", QStringLiteral("Timeout (seconds):"), 3600, 1200, 1455, 375);
    txtTimeout = field(f, "txtTimeout", QStringLiteral("5"), 5520, 1080, 840, 315);
    VScroll1[2] = spin(f, 2, 6120, 1110, 0);
    lblTTL = label(f, "lblTTL", QStringLiteral("Time To Live:"), 3600, 1560, 1095, 255);
    txtTTL = field(f, "txtTTL", QStringLiteral("255"), 5520, 1440, 840, 315);
    VScroll1[3] = spin(f, 3, 6120, 1470, 0);

    TreeView1 = make<QTreeView>(f, "TreeView1", 120, 2040, 6375, 1815);
    ListView1 = make<QTreeView>(f, "ListView1", 120, 3945, 6390, 1455);
    ListView1->header()->setStyle(gaps);

    lblTitle = aboutLabel(f, "lblTitle", QStringLiteral("Packetscopia v1.0"), 1680, 120, 1275, 210);
    lblBy = aboutLabel(f, "lblBy", QStringLiteral("Made by the Packetscopia developers"), 3840, 120, 2475, 210);
    lblWeb = aboutLabel(f, "lblWeb", QStringLiteral("Web: see the README"), 360, 1800, 2280, 210);
    lblEMail = aboutLabel(f, "lblEMail", QStringLiteral("Feedback: through the project's issue tracker"), 2880,
                          1800, 4350, 210);
    lblFreeware = aboutLabel(f, "lblFreeware", QStringLiteral("This program is freeware."), 360, 3000, 1500, 210);

    // Front to back as designed: the buttons over the tab strip, the address
    // mode button over the frame.
    Frame1->raise();
    Option1[1]->raise();
    Command->raise();
    StatusBar1->raise();
}

void MainWindow::wireEvents() {
    // The captions' fit follows the list's model, which its adapter has set by now.
    QHeaderView* columns = ListView1->header();
    const auto fitColumns = [view = ListView1] { condenseHeaderToFit(view); };
    connect(ListView1->model(), &QAbstractItemModel::headerDataChanged, columns, fitColumns);
    connect(columns, &QHeaderView::sectionResized, columns, fitColumns);
    connect(columns, &QHeaderView::sectionCountChanged, columns, fitColumns);
    connect(btnExecute, &QPushButton::clicked, this, [this] { control_.btnExecute_Click(); });
    connect(Command, &QPushButton::clicked, this, [this] { control_.Command_Click(); });
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int) { TabStrip1_Click(); });
    for (int i = 0; i < 2; ++i) {
        // A click selects the button, as it would in any group; the handler
        // then clears the other one.
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] {
            Option1[i]->setChecked(true);
            Option1_Click(std::int16_t(i));
        });
    }
    // A click on a button's label clicks the button, as on any desktop form.
    lblHost->installEventFilter(new LabelClick(Option1[0], lblHost));
    lblIP->installEventFilter(new LabelClick(Option1[1], lblIP));
    for (int i = 0; i < 4; ++i)
        connect(VScroll1[i], &QScrollBar::valueChanged, this, [this, i](int) { VScroll1_Change(std::int16_t(i)); });
}

}  // namespace ps
