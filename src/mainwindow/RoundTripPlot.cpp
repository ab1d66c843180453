/*
 * Draws a series of round trips on whatever painter it is given, so the widget on screen, the
 * exported image and the SVG share one drawing routine. The routine fixes the vertical scale
 * first, because the width of the scale's labels decides where the plot area begins. It then draws
 * grid and axes, the marks, the average and the legend. The marks go point by point while they are
 * no more than the pixel columns, and are otherwise gathered per column. Both ways note which
 * error statuses occurred, and the legend reads that afterwards. Only the widget's own paint
 * passes in a record and a text cache that live on between frames.
 */
#include "mainwindow/RoundTripPlot.h"

#include "engine/ReplyInterpreter.h"
#include "mainwindow/RoundTripSeries.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace ps {

namespace {

using Kind = RoundTripSeries::Kind;

// Each error kind its own mark.
enum class Shape { TriangleUp, TriangleDown, Square, Diamond, Cross, Plus };
// Must equal the number of shapes above: it sizes the legend's array and bounds the loops over
// shapes. A column keeps its shapes as bits of one byte, so more than eight would need a wider
// field there.
constexpr int kShapes = 6;

Shape shapeOf(int status) {
    switch (status) {
    case 11002: return Shape::TriangleDown;  // network not reachable
    case 11003: return Shape::TriangleUp;    // host not reachable
    case 11004: return Shape::Square;        // protocol not reachable
    case 11005: return Shape::Diamond;       // port not reachable
    case 11050: return Shape::Cross;         // general failure
    // Statuses not listed share this mark, which is why the legend names it "other error" and not
    // by one status.
    default: return Shape::Plus;
    }
}

// Draws a mark centred on `c` that reaches `r` to each side. The caller sets pen and brush: closed
// shapes are stroked and filled with them, while the cross and the plus are bare lines and return
// before the path is drawn.
void drawShape(QPainter& p, Shape shape, QPointF c, qreal r) {
    QPainterPath path;
    switch (shape) {
    case Shape::TriangleUp:
        path.moveTo(c.x(), c.y() - r);
        path.lineTo(c.x() + r, c.y() + r);
        path.lineTo(c.x() - r, c.y() + r);
        path.closeSubpath();
        break;
    case Shape::TriangleDown:
        path.moveTo(c.x() - r, c.y() - r);
        path.lineTo(c.x() + r, c.y() - r);
        path.lineTo(c.x(), c.y() + r);
        path.closeSubpath();
        break;
    case Shape::Square: path.addRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
    case Shape::Diamond:
        path.moveTo(c.x(), c.y() - r);
        path.lineTo(c.x() + r, c.y());
        path.lineTo(c.x(), c.y() + r);
        path.lineTo(c.x() - r, c.y());
        path.closeSubpath();
        break;
    case Shape::Cross:
        p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        return;
    case Shape::Plus:
        p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        return;
    }
    p.drawPath(path);
}

// 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
    // The logarithm below needs a positive number.
    if (raw <= 0) return 1;
    // For 8200 the power is 1000; 1000, 2000 and 5000 are all too small, so the result is 10 *
    // 1000 = 10000. For 2400 it is 5000.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (raw <= f * power) return f * power;
    return 10 * power;
}

// A line's centre on a pixel's centre, so that a one-pixel line covers whole
// pixels at scale 1 and at scale 2.
qreal crisp(qreal v) { return std::floor(v) + 0.5; }

bool darkBase(const QPalette& palette) { return palette.color(QPalette::Base).lightnessF() < 0.5; }

}  // namespace

PlotColours plotColours(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    QColor grid = text;
    // Mostly transparent text colour, so the grid stays faint on a light and on a dark base.
    grid.setAlphaF(0.18f);
    // Each at least 4.5:1 against its base, as the captions are.
    if (darkBase(palette))
        return {base, text, grid, QColor(0x7d, 0xb4, 0xff), QColor(0xff, 0x8a, 0x80), QColor(0xff, 0xb7, 0x4d)};
    return {base, text, grid, QColor(0x1a, 0x56, 0xb0), QColor(0xc6, 0x28, 0x28), QColor(0xa8, 0x4c, 0x00)};
}

// Returns the laid-out text, making it on first use. The reference holds only until the next call,
// which may clear the table or move its entries, so callers use it at once.
const QStaticText& PlotTexts::get(const QString& text, const QFont& font) {
    // The key is the text alone, so a change of font has to drop every entry. The size limit keeps
    // labels that come and go during a long run from piling up.
    if (font != font_ || texts_.size() > 512) {
        texts_.clear();
        font_ = font;
    }
    auto it = texts_.find(text);
    if (it == texts_.end()) {
        it = texts_.insert(text, QStaticText(text));
        it->setTextFormat(Qt::PlainText);
        // Laying it out now with the painter's font makes size() right for that font before the
        // first draw; the callers measure before they draw.
        it->prepare(QTransform(), font);
    }
    return *it;
}

// Paints the whole picture into `area` in the painter's current font, and gives the painter back
// in the state it came in. `record` and `texts` may be null; locals then take their place, so the
// code below needs no checks.
void paintRoundTrips(QPainter& p, const QRectF& area, const RoundTripSeries& s, const QPalette& palette,
                     PlotRecord* record, PlotTexts* texts) {
    PlotRecord scratch;
    PlotRecord& rec = record ? *record : scratch;
    PlotTexts ownTexts;
    PlotTexts& cache = texts ? *texts : ownTexts;
    auto advance = [&](const QString& t) { return cache.get(t, p.font()).size().width(); };
    // A text placed in `r` as the flags say, on one line.
    auto label = [&](const QRectF& r, int flags, const QString& t) {
        const QStaticText& st = cache.get(t, p.font());
        const QSizeF size = st.size();
        qreal x = r.left(), y = r.top();
        if (flags & Qt::AlignRight) x = r.right() - size.width();
        else if (flags & Qt::AlignHCenter) x = r.center().x() - size.width() / 2;
        if (flags & Qt::AlignVCenter) y = r.center().y() - size.height() / 2;
        else if (flags & Qt::AlignBottom) y = r.bottom() - size.height();
        p.drawStaticText(QPointF(x, y), st);
    };
    // The previous paint's marks go, but `keepItems` stays, as it is the caller's setting and not
    // a result.
    rec.items.clear();
    rec.points = rec.columns = rec.losses = rec.errors = 0;
    const PlotColours colours = plotColours(palette);
    p.save();
    p.fillRect(area, colours.background);
    const QFontMetricsF fm(p.font());
    const qreal line = std::ceil(fm.height());

    // The vertical scale: round figures in milliseconds above the slowest answer.
    const double slowest = std::max<double>(s.maxUs(), 1);
    const double stepUs = std::max(1.0, niceStep(slowest / 5));
    // Five per cent of headroom, then up to a whole step. With a slowest answer of 41000 µs the
    // step is 10000, and 43050 rounds up to a top of 50000, labelled 0 to 50 ms.
    const double topUs = std::ceil(slowest * 1.05 / stepUs) * stepUs;
    // Just enough decimals to tell neighbouring steps apart: 500 µs needs one (0.5), 20 µs two
    // (0.02), 5 µs three (0.005).
    const int decimals = stepUs >= 1000 ? 0 : stepUs >= 100 ? 1 : stepUs >= 10 ? 2 : 3;
    auto yLabel = [decimals](double us) { return QString::number(us / 1000.0, 'f', decimals); };
    qreal labelWidth = advance(QStringLiteral("ms"));
    // The half step of slack keeps the top label in the loop even if the summed steps land
    // slightly above it. The drawing loop below uses the same bound, so every label drawn has been
    // measured.
    for (double us = 0; us <= topUs + stepUs / 2; us += stepUs) labelWidth = std::max(labelWidth, advance(yLabel(us)));

    // Whole-pixel origin and size, so that column strokes fall on pixels when the area does too.
    // Of the three lines of height taken off, one is for the legend above, two for the numbers and
    // the caption below.
    const QRectF plot(std::round(area.left() + labelWidth + 10), std::round(area.top() + line + 10),
                      std::floor(area.width() - labelWidth - 10 - 12), std::floor(area.height() - 3 * line - 16));
    rec.plot = plot;
    // Too small to hold a plot: the background is already filled, and the record keeps its zero
    // counts.
    if (plot.width() < 10 || plot.height() < 10) {
        p.restore();
        return;
    }
    // An empty series is given one slot numbered 1, so the axes can be drawn and the slot width
    // has no zero divisor.
    const int first = s.points().empty() ? 1 : s.firstNumber();
    const int numbers = s.points().empty() ? 1 : s.lastNumber() - first + 1;
    const qreal slotWidth = plot.width() / numbers;
    // The middle of the number's slot: with ten numbers from 1 on 500 pixels, slots are 50 wide
    // and number 1 sits 25 from the left.
    auto xOf = [&](int number) { return plot.left() + (number - first + 0.5) * slotWidth; };
    auto yOf = [&](double us) { return plot.bottom() - us / topUs * plot.height(); };

    // Grid, axes, ticks and labels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (double us = 0; us <= topUs + stepUs / 2; us += stepUs) {
        const qreal y = crisp(yOf(us));
        p.setPen(QPen(colours.grid, 1));
        // No grid line at zero, where the axis itself runs.
        if (us > 0) p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(QPen(colours.text, 1));
        p.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
        label(QRectF(area.left(), y - line / 2, plot.left() - 6 - area.left(), line), Qt::AlignRight | Qt::AlignVCenter,
              yLabel(us));
    }
    p.setPen(QPen(colours.text, 1));
    label(QRectF(area.left(), area.top() + 2, plot.left() - 6 - area.left(), line), Qt::AlignRight | Qt::AlignVCenter,
          QStringLiteral("ms"));
    const qreal axisX = crisp(plot.left()), axisY = crisp(plot.bottom());
    p.drawLine(QPointF(axisX, plot.top()), QPointF(axisX, axisY));
    p.drawLine(QPointF(axisX, axisY), QPointF(plot.right(), axisY));
    // Five digits are the widest number a point can hold, as it is kept in 16 bits.
    const qreal labelRoom = advance(QStringLiteral("00000")) + 8;
    // Spaces the numbers so that neighbours do not overlap. For 30000 numbers with room for 12.5
    // labels the raw step is 2400, which becomes 5000. Steps below one are raised to 1, since
    // numbers are whole.
    const int numberStep = std::max(1, int(niceStep(numbers / std::max(1.0, plot.width() / labelRoom))));
    // Starts at the first multiple of the step that is not below `first`: from 7 with a step of 5
    // that is 10.
    for (int n = (first + numberStep - 1) / numberStep * numberStep; n <= first + numbers - 1; n += numberStep) {
        if (n < first) continue;
        const qreal x = crisp(xOf(n));
        p.drawLine(QPointF(x, axisY), QPointF(x, axisY + 4));
        label(QRectF(x - labelRoom / 2, axisY + 5, labelRoom, line), Qt::AlignHCenter | Qt::AlignTop,
              QString::number(n));
    }
    label(QRectF(plot.left(), axisY + 5 + line, plot.width(), line), Qt::AlignHCenter | Qt::AlignTop,
          s.trace() ? QStringLiteral("hop") : QStringLiteral("request"));

    if (s.points().empty()) {
        label(plot, Qt::AlignCenter, QStringLiteral("No round trips yet"));
        p.restore();
        return;
    }

    // High enough to clear the loss ticks: a mark of radius 3.5 ends 5.5 above the axis, and a
    // tick reaches up 5.
    const qreal errorY = axisY - 9;
    // Counts ticks drawn, not requests lost: with columns, several losses in one column make one
    // tick. The error marks are counted the same way, per shape and column.
    auto lossTick = [&](qreal x) {
        p.setPen(QPen(colours.loss, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, axisY - 5), QPointF(x, axisY + 5));
        ++rec.losses;
        if (rec.keepItems) rec.items.push_back({PlotRecord::Mark::Loss, {x, axisY}, {}, 0});
    };
    auto errorMark = [&](qreal x, int status) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(colours.error, 1.5));
        p.setBrush(colours.error);
        drawShape(p, shapeOf(status), QPointF(x, errorY), 3.5);
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, false);
        ++rec.errors;
        if (rec.keepItems) rec.items.push_back({PlotRecord::Mark::Error, {x, errorY}, {}, status});
    };

    const auto& points = s.points();
    const int columns = std::max(1, int(plot.width()));
    // Zero means that the shape has not occurred. It cannot clash with a real entry, as an error's
    // status is at least 11000.
    std::array<int, kShapes> shownStatus{};  // the legend's, one status per shape
    // The choice goes by how many points there are, not by the range of their numbers.
    if (int(points.size()) <= columns) {
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const RoundTripSeries::Point& pt : points) {
            const qreal x = xOf(pt.number);
            if (pt.answered()) {
                p.setPen(Qt::NoPen);
                p.setBrush(colours.point);
                const QPointF at(x, yOf(pt.microseconds));
                p.drawEllipse(at, 2.5, 2.5);
                ++rec.points;
                if (rec.keepItems) rec.items.push_back({PlotRecord::Mark::Point, at, at, 0});
            } else if (pt.kind() == Kind::Timeout) {
                lossTick(crisp(x));
            } else {
                errorMark(x, pt.errorStatus());
                shownStatus[std::size_t(shapeOf(pt.errorStatus()))] = pt.errorStatus();
            }
        }
        p.setBrush(Qt::NoBrush);
    } else {
        // One pass over the points into the columns, then one stroke per column.
        struct Column {
            // A minimum still at its start value marks a column without answers.
            std::uint32_t minUs = UINT32_MAX, maxUs = 0;
            bool lost = false;
            std::uint8_t shapes = 0;
        };
        std::vector<Column> cols(static_cast<std::size_t>(columns));
        for (const RoundTripSeries::Point& pt : points) {
            // The same position as xOf gives, less the plot's left edge. With 1000 numbers from 1
            // on 500 pixels, numbers 1 and 2 (0.25 and 0.75) share column 0 and number 3 (1.25)
            // opens column 1. The clamp keeps rounding at the ends from indexing outside the
            // vector.
            const int c = std::clamp(int((pt.number - first + 0.5) * slotWidth), 0, columns - 1);
            Column& col = cols[std::size_t(c)];
            if (pt.answered()) {
                col.minUs = std::min(col.minUs, pt.microseconds);
                col.maxUs = std::max(col.maxUs, pt.microseconds);
            } else if (pt.kind() == Kind::Timeout) {
                col.lost = true;
            } else {
                const auto shape = std::size_t(shapeOf(pt.errorStatus()));
                // One bit per shape, so repeated errors of a kind in a column give a single mark.
                col.shapes |= std::uint8_t(1u << shape);
                shownStatus[shape] = pt.errorStatus();
            }
        }
        // Every stroke in one call: a frame of a long run draws hundreds.
        std::vector<QRectF> strokes;
        strokes.reserve(cols.size());
        for (int c = 0; c < columns; ++c) {
            const Column& col = cols[std::size_t(c)];
            const qreal x = plot.left() + c + 0.5;
            if (col.minUs != UINT32_MAX) {
                // The vertical axis points down, so the slowest answer gives the top end.
                const qreal top = std::floor(yOf(col.maxUs)), bottom = std::ceil(yOf(col.minUs));
                // One pixel is added at both ends, so a column whose minimum and maximum agree
                // stays visible: at y 100.4 the stroke runs from 99 to 102.
                strokes.emplace_back(x - 0.5, top - 1, 1, std::max<qreal>(bottom - top, 0) + 2);
                if (rec.keepItems)
                    rec.items.push_back({PlotRecord::Mark::Column, {x, yOf(col.maxUs)}, {x, yOf(col.minUs)}, 0});
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colours.point);
        p.drawRects(strokes.data(), int(strokes.size()));
        p.setBrush(Qt::NoBrush);
        rec.columns = int(strokes.size());
        // A second pass, so that losses and errors lie over the strokes.
        for (int c = 0; c < columns; ++c) {
            const Column& col = cols[std::size_t(c)];
            const qreal x = plot.left() + c + 0.5;
            if (col.lost) lossTick(x);
            for (int shape = 0; shape < kShapes; ++shape)
                if (col.shapes & (1u << shape)) errorMark(x, shownStatus[std::size_t(shape)]);
        }
    }

    // The average.
    if (s.answered() > 0) {
        const qreal y = crisp(yOf(s.averageUs()));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(colours.text, 1, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    // The legend, for the marks that this run has.
    p.setRenderHint(QPainter::Antialiasing, true);
    qreal x = plot.left();
    const qreal cy = area.top() + 2 + line / 2;
    // Adds one legend entry and moves `x` past it; `mark` draws the symbol at the centre it is
    // given. An entry that would cross the right edge is left out without moving `x`, so a shorter
    // one after it may still fit.
    auto entry = [&](const QString& text, auto mark) {
        const qreal width = 14 + advance(text) + 14;
        if (x + width > area.right()) return;
        mark(QPointF(x + 5, cy));
        p.setPen(QPen(colours.text, 1));
        label(QRectF(x + 14, cy - line / 2, width, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width;
    };
    entry(QStringLiteral("round trip"), [&](QPointF c) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours.point);
        p.drawEllipse(c, 2.5, 2.5);
        p.setBrush(Qt::NoBrush);
    });
    if (s.answered() > 0)
        entry(QStringLiteral("average"), [&](QPointF c) {
            p.setPen(QPen(colours.text, 1, Qt::DashLine));
            p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        });
    if (s.losses() > 0)
        entry(QStringLiteral("lost"), [&](QPointF c) {
            p.setPen(QPen(colours.loss, 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
        });
    for (int shape = 0; shape < kShapes; ++shape) {
        const int status = shownStatus[std::size_t(shape)];
        if (status == 0) continue;
        const QString name = shape == int(Shape::Plus) ? QStringLiteral("other error")
                                                       : replies::statusText(status).value_or(QString()).trimmed();
        entry(name, [&](QPointF c) {
            p.setPen(QPen(colours.error, 1.5));
            p.setBrush(colours.error);
            drawShape(p, Shape(shape), c, 3.5);
            p.setBrush(Qt::NoBrush);
        });
    }
    p.restore();
}

// The widget shares the series and only reads it. It does not notice new points by itself; whoever
// adds them has to call update().
RoundTripPlot::RoundTripPlot(std::shared_ptr<const RoundTripSeries> series, QWidget* parent)
    : QWidget(parent), series_(std::move(series)) {
    // Qt then leaves the background alone, which holds because the painting fills the whole area
    // before anything else, even when it stops early.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lets the plot take the focus by click or Tab, and so receive key presses.
    setFocusPolicy(Qt::StrongFocus);
}

void RoundTripPlot::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    // Handing over `last_` lets its `keepItems` setting steer the paint, and `texts_` carries the
    // laid-out labels to the next frame.
    paintRoundTrips(p, rect(), *series_, palette(), &last_, &texts_);
}

QImage RoundTripPlot::image() const {
    const qreal scale = devicePixelRatioF();
    // The size is in device pixels: 640 by 320 at scale 2 gives 1280 by 640. With the ratio set on
    // the image, the painting still works in the widget's own coordinates.
    QImage img((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    QPainter p(&img);
    // A painter on an image does not start with the widget's font, and the label widths depend on
    // it.
    p.setFont(font());
    // No record or cache is passed, so an export leaves what lastPaint() reports untouched.
    paintRoundTrips(p, rect(), *series_, palette());
    return img;
}

QByteArray RoundTripPlot::svg(const QString& title, const QString& description) const {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&out);
    gen.setSize(size());
    gen.setViewBox(rect());
    gen.setTitle(title);
    gen.setDescription(description);
    {
        // The painter must end before the buffer is read, because the generator writes the
        // document out when painting ends; the inner block sees to that.
        QPainter p(&gen);
        p.setFont(font());
        paintRoundTrips(p, rect(), *series_, palette());
    }
    return out.data();
}

}  // namespace ps
