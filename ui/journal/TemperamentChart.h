#pragma once

#include <QFont>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPaintDevice;
class QPainter;

// The temperament circle: extraversion across and neuroticism up, 0 to 24 each, the circle
// centred at 12/12 with the four temperaments named in their quadrants, and the testee's point
// with its values, or a group's points, each place drawn once with the number of results on it.
// Drawn with lines and text only, so it stays sharp at any scale and on paper.
class TemperamentChart : public QWidget {
    Q_OBJECT
public:
    struct Scores {
        int extraversion = 0;
        int neuroticism = 0;
    };

    // A place of a group's points and how many results fall on it. Of them, `marked` have
    // validity marks: a place where all of them have is drawn hollow, one where some have, half
    // filled. `series` 1 is a second group beside the first: drawn in SecondColour, as squares.
    struct Dot {
        Scores scores;
        int count = 1;
        int marked = 0;
        int series = 0;
    };

    // A text and the box it takes, as its font measures it on the device drawn on.
    struct Text {
        QRectF box;
        QString text;
    };

    // Where everything goes in an area of a given size: the boxes of the texts, the circle and
    // the point with its label. The label goes in the first of the places around the point,
    // nearest first, where it covers no temperament's name, no caption or number of the axes,
    // neither axis and not the point, and lies wholly inside the circle's line or wholly outside
    // it, within the area; see labelFits().
    //
    // A temperament's name stands in its quadrant, inside the circle, where no point covers it:
    // at its usual place, or the nearest place to it that is clear of every point. Only when
    // points fill every such place does it stand over them, on a plate of the background's colour
    // (`namePlated`), so that it is still read.
    struct Geometry {
        QRectF plot;          // the square the axes span
        double unit = 0;      // one point of score
        double lineWidth = 0; // the grid's is half of it, the axes' 1.5 and the circle's twice
        QPointF centre;
        double radius = 0;
        QFont textFont;
        QFont captionFont;
        QFont nameFont;
        QList<Text> numbers;
        QList<Text> captions;   // neuroticism above, extraversion below
        QList<Text> names;      // melancholic, choleric, phlegmatic, sanguine
        QList<bool> namePlated; // by name: it stands over points, on a plate
        std::optional<QPointF> point;
        double pointRadius = 0;
        Text label;
        // A group's points. Where more than one result falls on a point, its count ("×3") goes
        // where it fits as the single point's label does, clears every point, every count and
        // every leader placed before it, and reads as its own point's alone: right beside it,
        // its middle clearly nearer its own point than any other and no other point nearer its
        // edge (see ownsCount()), or, where its neighbours leave no such place, a little further
        // out, aslant, with a thin leader line from the point to it that passes no other point,
        // count or text, the count a full point of score from every other point. Every count that
        // can stand beside its point is placed before any leader, the largest counts first. A
        // count with neither is not drawn: `labelled` is false, and the page says it in words.
        struct DotMark {
            QPointF centre;
            Dot dot;
            Text label;
            bool labelled = false;
            std::optional<QLineF> leader; // from the point's edge to its count's box
        };
        QList<DotMark> dots;
        QList<int> dotAt; // by extraversion * 25 + neuroticism: the index in `dots`, or -1
        QList<QList<int>> countsAt; // by cell of the score grid: the dots whose counts near it
    };

    explicit TemperamentChart(QWidget* parent = nullptr);

    // No point is drawn until scores are set.
    void setScores(std::optional<Scores> scores);
    // A group's points instead of one result's; none for an empty group.
    void setDots(const QList<Dot>& dots);

    // Where a pair of scores lands in this widget, and the square the axes span.
    QRectF plotArea() const;
    QPointF pointPosition(const Scores& scores) const;
    Geometry chartGeometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws the chart into `area`, a square or not, with text sized from the area, for the
    // screen and for a printed page alike.
    static void paint(QPainter& painter, const QRectF& area, std::optional<Scores> scores,
                      const QFont& font, const QPalette& palette);
    static Geometry geometryIn(const QRectF& area, std::optional<Scores> scores, const QFont& font,
                               const QPaintDevice* device);
    static void paint(QPainter& painter, const QRectF& area, const QList<Dot>& dots,
                      const QFont& font, const QPalette& palette);
    static Geometry geometryIn(const QRectF& area, const QList<Dot>& dots, const QFont& font,
                               const QPaintDevice* device);
    // The group's points said in words, for a screen reader.
    static QString dotsDescription(const QList<Dot>& dots);
    // Whether a label in `box` stays clear of the names, the axes and their texts, the point (or
    // the group's points and their counts placed so far) and the circle's line, and within `area`.
    static bool labelFits(const Geometry& geometry, const QRectF& area, const QRectF& box);
    // Whether a count in `box` reads as the count of the point `own` of `geometry.dots` alone,
    // without a leader: its middle is nearer its own point than any other by a quarter of a
    // point of score, and no other point is nearer its edge.
    static bool ownsCount(const Geometry& geometry, int own, const QRectF& box);
    static QRectF plotAreaIn(const QRectF& area);
    static QPointF pointIn(const QRectF& plot, const Scores& scores);

    static const QColor PointColour;
    static const QColor SecondColour;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paintGeometry(QPainter& painter, const Geometry& g, const QPalette& palette);
    static void paintDot(QPainter& painter, const Geometry::DotMark& dot, const Geometry& g,
                         const QColor& background);
    // A group's geometry, kept while the size and the font stay: placing a thousand counts takes
    // longer than drawing them.
    const Geometry& groupGeometry() const;

    std::optional<Scores> m_scores;
    QList<Dot> m_dots;
    bool m_group = false;
    mutable std::optional<Geometry> m_groupGeometry;
    mutable QSize m_groupSize;
    mutable QFont m_groupFont;
};
