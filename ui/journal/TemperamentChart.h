#pragma once

#include <QWidget>

#include <optional>

class QPainter;

// The temperament circle: extraversion across and neuroticism up, 0 to 24 each, the circle
// centred at 12/12 with the four temperaments named in their quadrants, and the testee's point
// with its values. Drawn with lines and text only, so it stays sharp at any scale and on paper.
class TemperamentChart : public QWidget {
    Q_OBJECT
public:
    struct Scores {
        int extraversion = 0;
        int neuroticism = 0;
    };

    explicit TemperamentChart(QWidget* parent = nullptr);

    // No point is drawn until scores are set.
    void setScores(std::optional<Scores> scores);

    // Where a pair of scores lands in this widget, and the square the axes span.
    QRectF plotArea() const;
    QPointF pointPosition(const Scores& scores) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws the chart into `area`, a square or not, with text sized from the area, for the
    // screen and for a printed page alike.
    static void paint(QPainter& painter, const QRectF& area, std::optional<Scores> scores,
                      const QFont& font, const QPalette& palette);
    static QRectF plotAreaIn(const QRectF& area);
    static QPointF pointIn(const QRectF& plot, const Scores& scores);

    static const QColor PointColour;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Scores> m_scores;
};
