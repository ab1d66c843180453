#pragma once
// The picture of a branch's round trips: each answered request a point at
// its number (a trace's at its hop), losses as ticks on the axis, other
// errors as marks of their own kind above it, a line at the average. Above
// one point per pixel column each column draws its minimum and maximum.
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <vector>

class QPainter;
class QPalette;

namespace ps {

class RoundTripSeries;

// What one paint drew: counts always, every mark's place when asked.
struct PlotRecord {
    enum class Mark { Point, Column, Loss, Error };
    struct Item {
        Mark mark;
        QPointF at;  // a column: its maximum's end
        QPointF to;  // a column: its minimum's end
        int status = 0;
    };
    bool keepItems = false;
    std::vector<Item> items;
    int points = 0, columns = 0, losses = 0, errors = 0;
    QRectF plot;  // the area inside the axes
};

// The colours the picture draws with on `palette`'s base.
struct PlotColours {
    QColor background, text, grid, point, loss, error;
};
PlotColours plotColours(const QPalette& palette);

// The picture's texts laid out once: a live picture repaints every frame,
// and most of its labels stay the same from one frame to the next.
class PlotTexts {
public:
    const QStaticText& get(const QString& text, const QFont& font);

private:
    QFont font_;
    QHash<QString, QStaticText> texts_;
};

void paintRoundTrips(QPainter& painter, const QRectF& area, const RoundTripSeries& series, const QPalette& palette,
                     PlotRecord* record = nullptr, PlotTexts* texts = nullptr);

class RoundTripPlot final : public QWidget {
public:
    RoundTripPlot(std::shared_ptr<const RoundTripSeries> series, QWidget* parent);

    // Paints of the widget since it was made, and what the last one drew.
    int paints() const { return paints_; }
    const PlotRecord& lastPaint() const { return last_; }
    void keepMarks(bool keep) { last_.keepItems = keep; }

    // The picture as shown, at the screen's scale.
    QImage image() const;
    // The same as SVG, with a title and a description of its own.
    QByteArray svg(const QString& title, const QString& description) const;

    QSize sizeHint() const override { return {640, 320}; }
    QSize minimumSizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const RoundTripSeries> series_;
    int paints_ = 0;
    PlotRecord last_;
    PlotTexts texts_;
};

}  // namespace ps
