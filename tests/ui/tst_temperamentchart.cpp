#include "logic/Temperament.h"
#include "ui/journal/TemperamentChart.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using Geometry = TemperamentChart::Geometry;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// What is wrong with where the label of a pair of scores went, or nothing. The label is either
// wholly inside the circle's line or wholly outside it, and inside the area it is drawn in.
QString labelFault(const Geometry& g, const QRectF& area, int extraversion, int neuroticism)
{
    const QRectF label = g.label.box;
    if (g.label.text != QStringLiteral("Э %1, Н %2").arg(extraversion).arg(neuroticism))
        return QStringLiteral("reads «%1»").arg(g.label.text);
    if (!area.contains(label))
        return QStringLiteral("leaves the area");
    for (const auto* texts : {&g.names, &g.captions, &g.numbers}) {
        for (const TemperamentChart::Text& text : *texts) {
            if (text.box.intersects(label))
                return QStringLiteral("covers «%1»").arg(text.text);
        }
    }
    const double axis = g.lineWidth * 0.75; // half an axis's line
    if (label.left() < g.centre.x() + axis && label.right() > g.centre.x() - axis)
        return QStringLiteral("crosses the vertical axis");
    if (label.top() < g.centre.y() + axis && label.bottom() > g.centre.y() - axis)
        return QStringLiteral("crosses the horizontal axis");
    const double edge = g.lineWidth; // half the circle's line
    const QList<QPointF> corners = {label.topLeft(), label.topRight(), label.bottomLeft(),
                                    label.bottomRight()};
    bool inside = true;
    for (const QPointF corner : corners)
        inside = inside && distance(corner, g.centre) <= g.radius - edge;
    const QPointF closest(std::clamp(g.centre.x(), label.left(), label.right()),
                          std::clamp(g.centre.y(), label.top(), label.bottom()));
    const bool outside = distance(closest, g.centre) >= g.radius + edge;
    if (!inside && !outside)
        return QStringLiteral("crosses the circle");
    // Next to its point: within seven points of score, and clear of the point itself.
    const QPointF point = *g.point;
    const QPointF nearest(std::clamp(point.x(), label.left(), label.right()),
                          std::clamp(point.y(), label.top(), label.bottom()));
    if (distance(nearest, point) > 7 * g.unit)
        return QStringLiteral("is far from its point");
    if (distance(nearest, point) < g.pointRadius)
        return QStringLiteral("covers its point");
    return {};
}

bool reddish(QRgb pixel)
{
    return qRed(pixel) > 120 && qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > 2 * qBlue(pixel);
}

} // namespace

// The circle on screen and on the page: for every pair of scores the label of the point keeps
// clear of the names of the temperaments, of the axes, their captions and numbers, and of the
// circle's line, at each size and resolution the circle is drawn at.
class TemperamentChartTest : public QObject {
    Q_OBJECT

private slots:
    void labelPlaces_data();
    void labelPlaces();
    void labelPainted_data();
    void labelPainted();
};

void TemperamentChartTest::labelPlaces_data()
{
    QTest::addColumn<int>("dpi"); // 0: on screen, in the widget
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("family"); // empty: the widget's own font

    QTest::newRow("screen, as laid out") << 0 << 340 << QString();
    QTest::newRow("screen, narrowest") << 0 << 200 << QString();
    QTest::newRow("screen, a wide font") << 0 << 340 << QStringLiteral("DejaVu Sans");
    QTest::newRow("screen, a wide font, narrowest") << 0 << 200 << QStringLiteral("DejaVu Sans");
    // An A4 page's circle: 42 % of its height less the margins.
    QTest::newRow("PDF at 300 dpi") << 300 << 1324 << QStringLiteral("Arial");
    QTest::newRow("printer at 1200 dpi") << 1200 << 5297 << QStringLiteral("Arial");
    QTest::newRow("PDF, a wide font") << 300 << 1324 << QStringLiteral("DejaVu Sans");
}

void TemperamentChartTest::labelPlaces()
{
    QFETCH(int, dpi);
    QFETCH(int, side);
    QFETCH(QString, family);

    TemperamentChart chart;
    chart.resize(side, side);
    if (!family.isEmpty())
        chart.setFont(QFont(family));
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(std::max(dpi, 1));
    const QRectF area(0, 0, side, side);

    QStringList faults;
    for (int extraversion = 0; extraversion <= Temperament::AxisMaximum; ++extraversion) {
        for (int neuroticism = 0; neuroticism <= Temperament::AxisMaximum; ++neuroticism) {
            const TemperamentChart::Scores scores{extraversion, neuroticism};
            Geometry g;
            if (dpi == 0) {
                chart.setScores(scores);
                g = chart.chartGeometry();
            } else {
                g = TemperamentChart::geometryIn(area, scores, QFont(family), &writer);
            }
            QVERIFY(g.point);
            QVERIFY(g.label.box.width() >=
                    QFontMetricsF(g.textFont, dpi ? static_cast<QPaintDevice*>(&writer) : &chart)
                        .horizontalAdvance(g.label.text));
            if (const QString fault = labelFault(g, area, extraversion, neuroticism);
                !fault.isEmpty())
                faults << QStringLiteral("E %1 / N %2: %3")
                              .arg(extraversion)
                              .arg(neuroticism)
                              .arg(fault);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TemperamentChartTest::labelPainted_data()
{
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");

    QTest::newRow("18/6, sanguine") << 18 << 6;
    QTest::newRow("3/5, phlegmatic") << 3 << 5;
    QTest::newRow("6/18, melancholic") << 6 << 18;
    QTest::newRow("18/18, choleric") << 18 << 18;
    QTest::newRow("0/0") << 0 << 0;
    QTest::newRow("24/24") << 24 << 24;
    QTest::newRow("12/24") << 12 << 24;
}

// The label is drawn where its geometry says: no red falls in the box of a temperament's name or
// of an axis's caption, outside the point itself.
void TemperamentChartTest::labelPainted()
{
    QFETCH(int, extraversion);
    QFETCH(int, neuroticism);

    TemperamentChart chart;
    chart.resize(340, 340);
    chart.setScores(TemperamentChart::Scores{extraversion, neuroticism});
    const Geometry g = chart.chartGeometry();
    const QImage image = chart.grab().toImage();
    const double ratio = chart.devicePixelRatioF();
    QVERIFY(reddish(image.pixel((*g.point * ratio).toPoint())));

    for (const auto* texts : {&g.names, &g.captions}) {
        for (const TemperamentChart::Text& text : *texts) {
            const QRect box = text.box.toAlignedRect();
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    if (distance(QPointF(x + 0.5, y + 0.5), *g.point) <= g.pointRadius + 2)
                        continue;
                    QVERIFY2(
                        !reddish(image.pixel(QPointF(QPointF(x, y) * ratio).toPoint())),
                        qPrintable(
                            QStringLiteral("red at %1, %2 in «%3»").arg(x).arg(y).arg(text.text)));
                }
            }
        }
    }
}

QTEST_MAIN(TemperamentChartTest)
#include "tst_temperamentchart.moc"
