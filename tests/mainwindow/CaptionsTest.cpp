// Every caption of the window measured in the font its control really has,
// against the room its control gives the text. ctest runs this with the
// default fonts (Arial resolves to Liberation Sans), with DejaVu Sans only
// (a desktop without Liberation), and at scale 2 with either.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include <cstdio>

namespace ps::test {
namespace {

using Captions = LoadedWindow;

QString shown(QString caption) { return caption.remove(QLatin1Char('&')); }

int needs(const QFontMetrics& fm, const QString& text) {
    return std::max(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1);
}

// The width the control leaves for its caption.
int roomFor(QWidget* c) {
    if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const auto element =
            qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
        return b->style()->subElementRect(element, &opt, b).width();
    }
    return qobject_cast<QLabel*>(c)->contentsRect().width();
}

QString captionOf(QWidget* c) {
    if (auto* b = qobject_cast<QAbstractButton*>(c)) return b->text();
    return qobject_cast<QLabel*>(c)->text();
}

TEST_F(Captions, EveryCaptionFitsItsControlInItsOwnFont) {
    const QString family = qEnvironmentVariable("CAPTION_FONT", QStringLiteral("Liberation Sans"));
    // Tab by tab, as the tab switch relabels the Execute button.
    const struct {
        int tab;
        const char* control;
    } kCaptions[] = {
        {1, "lblHost"},       {1, "lblIP"},      {1, "chkResolveDNS"}, {1, "lblPackets"},
        {1, "lblPacketSize"}, {1, "lblTimeout"}, {1, "lblTTL"},        {1, "btnExecute"},
        {1, "Command"},       {2, "btnExecute"}, {3, "btnExecute"},    {4, "lblTitle"},
        {4, "lblBy"},         {4, "lblWeb"},     {4, "lblEMail"},      {4, "lblFreeware"},
    };
    const QFontMetrics designed(w.font());
    std::printf("%-14s %-22s %8s %6s %5s  (%s, scale %s)\n", "control", "caption", "designed", "fitted", "room",
                qPrintable(family), qPrintable(qEnvironmentVariable("QT_SCALE_FACTOR", "1")));
    for (const auto& [tab, name] : kCaptions) {
        selectTab(tab);
        QWidget* c = child<QWidget>(&w, name);
        const QString text = shown(captionOf(c));
        SCOPED_TRACE(QStringLiteral("%1 \"%2\"").arg(name, text).toStdString());
        ASSERT_TRUE(c->isVisible());
        EXPECT_EQ(QFontInfo(c->font()).family(), family);
        const QFontMetrics own = c->fontMetrics();
        const int room = roomFor(c);
        std::printf("%-14s %-22s %8d %6d %5d\n", name, qPrintable(text), needs(designed, text), needs(own, text),
                    room);
        EXPECT_LE(needs(own, text), room);
        EXPECT_LE(own.height(), c->height());
        // Condensed a little at most: still the same face, and no narrower than 80 %.
        EXPECT_GE(c->font().stretch() == 0 ? 100 : c->font().stretch(), 80);
    }
    // The result list's column headers, as a run makes them: a section whose
    // caption is cut gets a condensed font and narrower margins of its own;
    // the others keep the header's.
    selectTab(1);
    QHeaderView* header = w.ListView1->header();
    ASSERT_EQ(header->count(), 5);
    EXPECT_EQ(QFontInfo(header->font()).family(), family);
    EXPECT_EQ(header->font().stretch() == 0 ? 100 : header->font().stretch(), 100);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < header->count(); ++i) {
        const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
        const QVariant own = header->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
        const QFont font = own.isValid() ? own.value<QFont>() : header->font();
        SCOPED_TRACE(text.toStdString());
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.section = i;
        opt.text = text;
        opt.rect = QRect(0, 0, header->sectionSize(i), header->height());
        const int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
        std::printf("%-14s %-22s %8d %6d %5d\n", "ListView1", qPrintable(text), needs(designed, text),
                    needs(QFontMetrics(font), text), room);
        EXPECT_LE(needs(QFontMetrics(font), text), room);
        EXPECT_EQ(QFontInfo(font).family(), family);
        EXPECT_GE(font.stretch() == 0 ? 100 : font.stretch(), 80);
        const bool fitsAsItIs = needs(header->fontMetrics(), text) <= opt.rect.width() - 2 * margin;
        EXPECT_EQ(own.isValid(), !fitsAsItIs);
        EXPECT_EQ(room, opt.rect.width() - 2 * (fitsAsItIs ? margin : std::min(margin, 1)));
    }
}

}  // namespace
}  // namespace ps::test
