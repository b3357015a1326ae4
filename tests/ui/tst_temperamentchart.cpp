#include "logic/Temperament.h"
#include "ui/journal/TemperamentChart.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QTest>

#include <QSet>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(QList<TemperamentChart::Dot>)

namespace {

using Geometry = TemperamentChart::Geometry;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double distance(const QRectF& box, QPointF point)
{
    return distance(point, QPointF(std::clamp(point.x(), box.left(), box.right()),
                                   std::clamp(point.y(), box.top(), box.bottom())));
}

// The name of a temperament a point covers, or nothing; a name on a plate over points is read
// whatever lies under it.
QString nameUnder(const Geometry& g, QPointF point)
{
    for (qsizetype i = 0; i < g.names.size(); ++i) {
        if (!g.namePlated.value(i) && distance(g.names[i].box, point) < g.pointRadius + g.lineWidth)
            return g.names[i].text;
    }
    return {};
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
    if (const QString name = nameUnder(g, point); !name.isEmpty())
        return QStringLiteral("the point covers «%1»").arg(name);
    if (g.namePlated.contains(true))
        return QStringLiteral("a name is plated over a single point");
    return {};
}

// What is wrong with where a group's counts went: each clears the texts, the axes and the circle's
// line as the single point's label does, and also every point and every other count, and lies
// near its own point.
QStringList countFaults(const Geometry& g, const QRectF& area)
{
    QStringList faults;
    const double reach = g.pointRadius + g.lineWidth / 2;
    for (qsizetype i = 0; i < g.dots.size(); ++i) {
        const auto& mark = g.dots[i];
        const QString where = QStringLiteral("%1/%2")
                                  .arg(mark.dot.scores.extraversion)
                                  .arg(mark.dot.scores.neuroticism);
        if (!mark.labelled)
            continue;
        if (mark.dot.count < 2)
            faults << where + QStringLiteral(": a count of one is drawn");
        if (mark.label.text != QStringLiteral("×%1").arg(mark.dot.count))
            faults << where + QStringLiteral(": reads «%1»").arg(mark.label.text);
        Geometry single = g;
        single.dots.clear();
        if (!TemperamentChart::labelFits(single, area, mark.label.box))
            faults << where + QStringLiteral(": covers the chart's texts, axes or circle");
        const QRectF box = mark.label.box;
        for (qsizetype j = 0; j < g.dots.size(); ++j) {
            const QPointF at = g.dots[j].centre;
            if (QRectF(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).intersects(box))
                faults << where + QStringLiteral(": covers a point");
            if (j != i && g.dots[j].labelled && g.dots[j].label.box.intersects(box))
                faults << where + QStringLiteral(": covers another count");
        }
        const double own = distance(box, mark.centre);
        if (own > 4 * g.unit)
            faults << where + QStringLiteral(": far from its point");
        // It reads as its own point's alone: its middle clearly nearer its own point than any
        // other and no other point nearer its edge, or a leader from its point to it that passes
        // no other point, the count a full point of score from every other point.
        for (qsizetype j = 0; j < g.dots.size(); ++j) {
            if (j == i)
                continue;
            const QPointF other = g.dots[j].centre;
            const double away = distance(box, other);
            const double ownMiddle = distance(box.center(), mark.centre);
            if (!mark.leader &&
                (away < own || distance(box.center(), other) < ownMiddle + g.unit / 4))
                faults << where + QStringLiteral(": as near to %1/%2 as to its own point")
                                      .arg(g.dots[j].dot.scores.extraversion)
                                      .arg(g.dots[j].dot.scores.neuroticism);
            if (mark.leader && away < g.unit)
                faults << where + QStringLiteral(": beside %1/%2")
                                      .arg(g.dots[j].dot.scores.extraversion)
                                      .arg(g.dots[j].dot.scores.neuroticism);
        }
        if (mark.leader) {
            const QLineF leader = *mark.leader;
            if (distance(leader.p1(), mark.centre) > g.pointRadius + 2 * g.lineWidth)
                faults << where + QStringLiteral(": the leader starts away from its point");
            if (distance(box, leader.p2()) > g.unit * 0.2)
                faults << where + QStringLiteral(": the leader ends away from its count");
            for (qsizetype j = 0; j < g.dots.size(); ++j) {
                for (double t = 0; j != i && t <= 1; t += 0.05) {
                    if (distance(leader.pointAt(t), g.dots[j].centre) < reach) {
                        faults << where + QStringLiteral(": the leader crosses a point");
                        break;
                    }
                }
            }
        }
    }
    // No point hides a temperament's name.
    for (const auto& mark : g.dots) {
        if (const QString name = nameUnder(g, mark.centre); !name.isEmpty())
            faults << QStringLiteral("%1/%2 covers «%3»")
                          .arg(mark.dot.scores.extraversion)
                          .arg(mark.dot.scores.neuroticism)
                          .arg(name);
    }
    return faults;
}

// A class of 25 as one school might have it: most near the middle, some together.
QList<TemperamentChart::Dot> classOf25()
{
    return {{{12, 12}, 2}, {{13, 11}, 3}, {{11, 13}, 1}, {{14, 14}, 2}, {{10, 9}, 1},  {{15, 8}, 2},
            {{9, 16}, 1},  {{17, 17}, 1}, {{6, 6}, 2},   {{12, 13}, 1}, {{13, 12}, 2}, {{18, 4}, 1},
            {{4, 19}, 1},  {{12, 3}, 1},  {{11, 11}, 1}, {{16, 13}, 2}, {{8, 12}, 1}};
}

// Every place of the circle taken, each by several results: no count has room.
QList<TemperamentChart::Dot> everyPlace()
{
    QList<TemperamentChart::Dot> dots;
    for (int e = 0; e <= Temperament::AxisMaximum; ++e) {
        for (int n = 0; n <= Temperament::AxisMaximum; ++n)
            dots.append({{e, n}, 2 + (e * 7 + n * 3) % 11});
    }
    return dots;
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
    void groupCounts_data();
    void groupCounts();
    void groupPainted();
    void namesUncovered_data();
    void namesUncovered();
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

void TemperamentChartTest::groupCounts_data()
{
    QTest::addColumn<int>("dpi"); // 0: on screen, in the widget
    QTest::addColumn<int>("side");
    QTest::addColumn<QList<TemperamentChart::Dot>>("dots");
    // The places whose counts are left off the circle for want of a place that reads as theirs
    // alone; "*" for many.
    QTest::addColumn<QStringList>("unlabelled");

    // Four counts round a point that has one result: each by its own point, none over
    // "сангвиник".
    const QList<TemperamentChart::Dot> crowded{
        {{18, 6}, 4}, {{18, 7}, 3}, {{17, 6}, 2}, {{19, 6}, 2}, {{18, 5}, 1}};
    QTest::newRow("a crowd on «сангвиник», on screen") << 0 << 340 << crowded << QStringList{};
    QTest::newRow("a crowd on «сангвиник», on a page") << 300 << 1000 << crowded << QStringList{};
    // The centre, on both axes among five neighbours, and 13/12 on an axis between three, have
    // no place that is theirs alone.
    const QStringList centre{"12/12", "13/12"};
    QTest::newRow("a class on screen") << 0 << 340 << classOf25() << centre;
    QTest::newRow("a class on screen, narrowest") << 0 << 200 << classOf25() << centre;
    QTest::newRow("a class on a page") << 300 << 1000 << classOf25() << centre;
    // Next to each other along a row, all with counts: they find room above and below, but on
    // the axis and against the circle's line.
    QList<TemperamentChart::Dot> row;
    for (int e = 2; e <= 22; ++e)
        row.append({{e, 18}, 3});
    QTest::newRow("a row of neighbours") << 0 << 340 << row << QStringList{"12/18", "21/18"};
    QTest::newRow("every place, on screen") << 0 << 340 << everyPlace() << QStringList{"*"};
    QTest::newRow("every place, on a page") << 300 << 1000 << everyPlace() << QStringList{"*"};
    QTest::newRow("the same place twice: one point")
        << 0 << 340 << QList<TemperamentChart::Dot>{{{5, 5}, 1}, {{5, 5}, 1}} << QStringList{};
}

// A group's points: one point a place, the count beside it where more than one result falls on it,
// and the counts never over each other, over a point or over the chart's own texts and lines.
void TemperamentChartTest::groupCounts()
{
    QFETCH(int, dpi);
    QFETCH(int, side);
    QFETCH(QList<TemperamentChart::Dot>, dots);
    QFETCH(QStringList, unlabelled);

    TemperamentChart chart;
    chart.resize(side, side);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(std::max(dpi, 1));
    const QRectF area(0, 0, side, side);
    Geometry g;
    if (dpi == 0) {
        chart.setDots(dots);
        g = chart.chartGeometry();
    } else {
        g = TemperamentChart::geometryIn(area, dots, QFont(QStringLiteral("Arial")), &writer);
    }
    QVERIFY(!g.point);

    QSet<std::pair<int, int>> places;
    int results = 0;
    int given = 0;
    for (const TemperamentChart::Dot& dot : dots) {
        places.insert({dot.scores.extraversion, dot.scores.neuroticism});
        given += dot.count;
    }
    for (const auto& mark : g.dots) {
        results += mark.dot.count;
        QCOMPARE(mark.centre, TemperamentChart::pointIn(g.plot, mark.dot.scores));
    }
    QCOMPARE(g.dots.size(), places.size());
    QCOMPARE(results, given);

    const QStringList faults = countFaults(g, area);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QStringList leftOff;
    for (const auto& mark : g.dots) {
        if (mark.dot.count > 1 && !mark.labelled)
            leftOff << QStringLiteral("%1/%2")
                           .arg(mark.dot.scores.extraversion)
                           .arg(mark.dot.scores.neuroticism);
    }
    // Only where points fill a whole quadrant does a name stand over them, on its plate.
    const bool crowded = unlabelled == QStringList{"*"};
    QCOMPARE(g.namePlated.contains(true), crowded);
    if (crowded)
        QVERIFY(leftOff.size() > 1);
    else
        QCOMPARE(leftOff, unlabelled);
}

// Each point is drawn red where its geometry puts it, and the chart says every place in words.
void TemperamentChartTest::groupPainted()
{
    TemperamentChart chart;
    chart.resize(340, 340);
    chart.setDots(classOf25());
    const Geometry g = chart.chartGeometry();
    const QImage image = chart.grab().toImage();
    const double ratio = chart.devicePixelRatioF();
    for (const auto& mark : g.dots)
        QVERIFY(reddish(image.pixel((mark.centre * ratio).toPoint())));
    QVERIFY(
        chart.accessibleDescription().contains(QStringLiteral("экстраверсия 13, нейротизм 11: 3")));

    // Back to one result: no group's points are left.
    chart.setScores(TemperamentChart::Scores{3, 5});
    QVERIFY(chart.chartGeometry().dots.isEmpty());
    QVERIFY(chart.chartGeometry().point);
}

void TemperamentChartTest::namesUncovered_data()
{
    QTest::addColumn<QList<TemperamentChart::Dot>>("dots"); // one: a single result's point

    QTest::newRow("7/17, on «меланхолик»") << QList<TemperamentChart::Dot>{{{7, 17}, 1}};
    QTest::newRow("17/7, touching «сангвиник»") << QList<TemperamentChart::Dot>{{{17, 7}, 1}};
    QTest::newRow("a crowd at 17-19/6") << QList<TemperamentChart::Dot>{
        {{18, 6}, 4}, {{18, 7}, 3}, {{17, 6}, 2}, {{19, 6}, 2}, {{18, 5}, 1}};
}

// As drawn: nothing red, no point, count or leader, falls on a temperament's name.
void TemperamentChartTest::namesUncovered()
{
    QFETCH(QList<TemperamentChart::Dot>, dots);

    TemperamentChart chart;
    chart.resize(340, 340);
    if (dots.size() == 1)
        chart.setScores(TemperamentChart::Scores{dots[0].scores});
    else
        chart.setDots(dots);
    const Geometry g = chart.chartGeometry();
    const QImage image = chart.grab().toImage();
    const double ratio = chart.devicePixelRatioF();
    for (const TemperamentChart::Text& name : g.names) {
        const QRect box = name.box.toAlignedRect();
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                QVERIFY2(!reddish(image.pixel(QPointF(QPointF(x, y) * ratio).toPoint())),
                         qPrintable(
                             QStringLiteral("red at %1, %2 in «%3»").arg(x).arg(y).arg(name.text)));
        }
    }
}

QTEST_MAIN(TemperamentChartTest)
#include "tst_temperamentchart.moc"
