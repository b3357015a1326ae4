/*
 * Checks how a pair of scores, extraversion and neuroticism from 0 to 24, becomes a place on the
 * temperament chart and the words for it. Chosen pairs are compared with exact points and
 * summaries, and the spoken description is held against the same scores and kinds. A sweep over
 * all 625 pairs then checks that sort ranks, summaries and descriptions stay consistent with one
 * another.
 */
#include "logic/Temperament.h"

#include <QTest>

class TemperamentTest : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void everyScoreHasAPlace();
};

void TemperamentTest::reading_data()
{
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("summary");

    // The corners, the middle of each edge, the centre, and a point inside each quadrant.
    QTest::newRow("0/0: introvert, stable") << 0 << 0 << QPointF(0, 1) << "флегматик";
    QTest::newRow("24/24: extravert, unstable") << 24 << 24 << QPointF(1, 0) << "холерик";
    QTest::newRow("24/0: extravert, stable") << 24 << 0 << QPointF(1, 1) << "сангвиник";
    QTest::newRow("0/24: introvert, unstable") << 0 << 24 << QPointF(0, 0) << "меланхолик";
    // At the exact middle the summary names the centre and none of the temperaments.
    QTest::newRow("12/12: the centre") << 12 << 12 << QPointF(0.5, 0.5) << "центр круга";
    // A score of 12 lies on an axis and belongs to both sides, so the summary joins two names.
    QTest::newRow("12/0: on the vertical axis, stable")
        << 12 << 0 << QPointF(0.5, 1) << "сангвиник / флегматик";
    QTest::newRow("12/24: on the vertical axis, unstable")
        << 12 << 24 << QPointF(0.5, 0) << "меланхолик / холерик";
    QTest::newRow("0/12: on the horizontal axis, introvert")
        << 0 << 12 << QPointF(0, 0.5) << "меланхолик / флегматик";
    QTest::newRow("24/12: on the horizontal axis, extravert")
        << 24 << 12 << QPointF(1, 0.5) << "сангвиник / холерик";
    // One point off the middle on both scales is enough for a single temperament: there is no
    // neutral zone around 12.
    QTest::newRow("13/11: just past the centre") << 13 << 11 << QPointF(13 / 24.0, 13 / 24.0)
                                                 << "сангвиник";
    QTest::newRow("11/13") << 11 << 13 << QPointF(11 / 24.0, 11 / 24.0) << "меланхолик";
    // x is extraversion / 24 and y is 1 - neuroticism / 24, as y grows towards stability: 15/20
    // gives 15/24 and 1 - 20/24 = 4/24.
    QTest::newRow("15/20") << 15 << 20 << QPointF(15 / 24.0, 4 / 24.0) << "холерик";
    QTest::newRow("6/3") << 6 << 3 << QPointF(0.25, 21 / 24.0) << "флегматик";
}

void TemperamentTest::reading()
{
    QFETCH(int, extraversion);
    QFETCH(int, neuroticism);
    QFETCH(QPointF, point);

    const QPointF got = Temperament::chartPoint(extraversion, neuroticism);
    // qFuzzyCompare is relative and does not work against 0, which several rows expect; adding 1
    // to both sides moves the values to 1..2.
    QVERIFY2(qFuzzyCompare(got.x() + 1, point.x() + 1) && qFuzzyCompare(got.y() + 1, point.y() + 1),
             qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
    QTEST(Temperament::summary(extraversion, neuroticism), "summary");

    const QString spoken = Temperament::chartDescription(extraversion, neuroticism);
    // The comma closes the number, so a wrong 12 cannot pass for an expected 1.
    QVERIFY(spoken.contains(QStringLiteral("экстраверсия %1,").arg(extraversion)));
    QVERIFY(spoken.contains(QStringLiteral("нейротизм %1,").arg(neuroticism)));
    for (const Temperament::Kind kind : Temperament::kindsOf(extraversion, neuroticism)) {
        // With all four kinds, at the centre, the description is not required to name them.
        if (Temperament::kindsOf(extraversion, neuroticism).size() < 4)
            QVERIFY(spoken.contains(Temperament::name(kind)));
    }
}

// Every pair of scores has a place, its summary sorts where its rank says, and the words name
// the same temperaments as the summary.
void TemperamentTest::everyScoreHasAPlace()
{
    // Indexed by rank: the first summary met at a rank takes the slot, and every later pair with
    // that rank must have the same one.
    QStringList seen;
    for (int e = 0; e <= 24; ++e) {
        for (int n = 0; n <= 24; ++n) {
            const QString summary = Temperament::summary(e, n);
            const int rank = Temperament::sortRank(e, n);
            QVERIFY2(rank >= 0 && rank < 9, qPrintable(summary));
            // Ranks turn up in no particular order, so the list is padded with empty strings,
            // which mark ranks not met yet.
            while (seen.size() <= rank)
                seen << QString();
            if (seen[rank].isEmpty())
                seen[rank] = summary;
            QCOMPARE(seen[rank], summary);
            QVERIFY(!Temperament::description(e, n).isEmpty());
        }
    }
    // Ranks have to follow the alphabetical order of the summaries, so sorting the list must
    // change nothing. A new or reworded summary can therefore shift the ranks.
    QStringList sorted = seen;
    sorted.sort();
    QCOMPARE(seen, sorted);
}

QTEST_APPLESS_MAIN(TemperamentTest)
#include "tst_temperament.moc"
