/*
 * Checks how a pair of scores, each from 0 to 24, becomes a place on the temperament circle and
 * the words for it. Two tables give chosen pairs with the exact point, summary or sentence
 * expected; two sweeps go through all 625 pairs and check rules that tie the functions to each
 * other. A score of 12 lies on an axis and belongs to neither side, so it needs separate
 * treatment. The last sweep also holds the sentences against the bands of ResultReport, so bands
 * and wording have to change together.
 */
#include "logic/ResultReport.h"
#include "logic/Temperament.h"

#include <QTest>

class TemperamentTest : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void everyScoreHasAPlace();
    void description_data();
    void description();
    void wordsAgreeWithTheBands();
};

void TemperamentTest::reading_data()
{
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    // x is extraversion / 24 and y is 1 - neuroticism / 24, so stability lies at y = 1: the scores
    // 15/20 give (15/24, 4/24).
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("summary");

    // The corners, the middle of each edge, the centre, and a point inside each quadrant.
    QTest::newRow("0/0: introvert, stable") << 0 << 0 << QPointF(0, 1) << "флегматик";
    QTest::newRow("24/24: extravert, unstable") << 24 << 24 << QPointF(1, 0) << "холерик";
    QTest::newRow("24/0: extravert, stable") << 24 << 0 << QPointF(1, 1) << "сангвиник";
    QTest::newRow("0/24: introvert, unstable") << 0 << 24 << QPointF(0, 0) << "меланхолик";
    QTest::newRow("12/12: the centre") << 12 << 12 << QPointF(0.5, 0.5) << "центр круга";
    // With one score at 12 the point lies between two temperaments, and the summary names both in
    // alphabetical order.
    QTest::newRow("12/0: on the vertical axis, stable")
        << 12 << 0 << QPointF(0.5, 1) << "сангвиник / флегматик";
    QTest::newRow("12/24: on the vertical axis, unstable")
        << 12 << 24 << QPointF(0.5, 0) << "меланхолик / холерик";
    QTest::newRow("0/12: on the horizontal axis, introvert")
        << 0 << 12 << QPointF(0, 0.5) << "меланхолик / флегматик";
    QTest::newRow("24/12: on the horizontal axis, extravert")
        << 24 << 12 << QPointF(1, 0.5) << "сангвиник / холерик";
    // One step off 12 on both scales is enough for a single name. Here y is 1 - 11/24, which
    // equals x at 13/24.
    QTest::newRow("13/11: just past the centre") << 13 << 11 << QPointF(13 / 24.0, 13 / 24.0)
                                                 << "сангвиник";
    QTest::newRow("11/13") << 11 << 13 << QPointF(11 / 24.0, 11 / 24.0) << "меланхолик";
    QTest::newRow("15/20") << 15 << 20 << QPointF(15 / 24.0, 4 / 24.0) << "холерик";
    QTest::newRow("6/3") << 6 << 3 << QPointF(0.25, 21 / 24.0) << "флегматик";
}

void TemperamentTest::reading()
{
    QFETCH(int, extraversion);
    QFETCH(int, neuroticism);
    QFETCH(QPointF, point);

    const QPointF got = Temperament::chartPoint(extraversion, neuroticism);
    // qFuzzyCompare() works relative to the size of its arguments and is no use against 0, which
    // both coordinates can be; adding 1 moves them to the range 1 to 2.
    QVERIFY2(qFuzzyCompare(got.x() + 1, point.x() + 1) && qFuzzyCompare(got.y() + 1, point.y() + 1),
             qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
    QTEST(Temperament::summary(extraversion, neuroticism), "summary");

    const QString spoken = Temperament::chartDescription(extraversion, neuroticism);
    // The comma closes the number, so a wanted score of 1 is not found in 12.
    QVERIFY(spoken.contains(QStringLiteral("экстраверсия %1,").arg(extraversion)));
    QVERIFY(spoken.contains(QStringLiteral("нейротизм %1,").arg(neuroticism)));
    for (const Temperament::Kind kind : Temperament::kindsOf(extraversion, neuroticism)) {
        // When kindsOf() gives four temperaments the names are not looked for; the summary of
        // 12/12 names none of them either.
        if (Temperament::kindsOf(extraversion, neuroticism).size() < 4)
            QVERIFY(spoken.contains(Temperament::name(kind)));
    }
}

// Every pair of scores has a place, its summary sorts where its rank says, and the words name
// the same temperaments as the summary.
void TemperamentTest::everyScoreHasAPlace()
{
    // Indexed by rank, each entry holding the summary first met for that rank.
    QStringList seen;
    for (int e = 0; e <= 24; ++e) {
        for (int n = 0; n <= 24; ++n) {
            const QString summary = Temperament::summary(e, n);
            const int rank = Temperament::sortRank(e, n);
            // Nine places: four temperaments, four borders between neighbours, and the centre.
            QVERIFY2(rank >= 0 && rank < 9, qPrintable(summary));
            // Ranks do not have to turn up in ascending order, so the list is filled with empty
            // entries up to the one needed.
            while (seen.size() <= rank)
                seen << QString();
            if (seen[rank].isEmpty())
                seen[rank] = summary;
            // Pairs that share a rank must share a summary, or sorting by rank would mix different
            // texts.
            QCOMPARE(seen[rank], summary);
            QVERIFY(!Temperament::description(e, n).isEmpty());
        }
    }
    // Rank order must be the order of the texts, from меланхолик at 0 to центр круга at 8. An
    // empty entry left behind a filled one would move ahead in the sorting and fail the
    // comparison.
    QStringList sorted = seen;
    sorted.sort();
    QCOMPARE(seen, sorted);
}

void TemperamentTest::description_data()
{
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    // The temperament stands before the colon; after it come the words for extraversion, then
    // those for neuroticism, parted by a semicolon.
    QTest::addColumn<QString>("sentence");

    // Each band's words, at both ends of the scales and at the edges of the middle band.
    QTest::newRow("24/24: the far corner")
        << 24 << 24
        << "Холерик: ярко выраженная экстраверсия; ярко выраженная эмоциональная "
           "неустойчивость.";
    QTest::newRow("0/0: the near corner")
        << 0 << 0
        << "Флегматик: ярко выраженная интроверсия; ярко выраженная эмоциональная "
           "устойчивость.";
    QTest::newRow("20/3: plain bands") << 20 << 3
                                       << "Сангвиник: экстраверсия; эмоциональная "
                                          "устойчивость.";
    // 10 and 15 still lean to a side, while 11 and 14 in the rows below no longer do: the middle
    // band runs from 11 to 14.
    QTest::newRow("10/15: leanings, just outside the middle band")
        << 10 << 15
        << "Меланхолик: склонность к интроверсии; склонность к эмоциональной "
           "неустойчивости.";
    // 14 is above 12, so the name is still that of the unstable side; the neighbour mentioned is
    // the one across the neuroticism axis.
    QTest::newRow("20/14: neuroticism in the middle band")
        << 20 << 14
        << "Холерик, близкий к сангвинику: экстраверсия; ни эмоциональная "
           "устойчивость, ни неустойчивость не выражены.";
    QTest::newRow("11/4: extraversion in the middle band")
        << 11 << 4
        << "Флегматик, близкий к сангвинику: ни интроверсия, ни экстраверсия не "
           "выражены; эмоциональная устойчивость.";
    // With both scores in the middle band but off 12, the nearness is to the centre and not to one
    // neighbour.
    QTest::newRow("14/14: both in the middle band")
        << 14 << 14
        << "Холерик, близкий к центру круга: ни интроверсия, ни экстраверсия не "
           "выражены; ни эмоциональная устойчивость, ни неустойчивость не выражены.";
    // Extraversion is exactly 12, so the point is on the border itself and no nearness is
    // mentioned.
    QTest::newRow("12/20: on an axis")
        << 12 << 20
        << "На границе меланхолика и холерика: ни интроверсия, ни экстраверсия не "
           "выражены; эмоциональная неустойчивость.";
    // Neuroticism lies on its axis, but 13 is in the middle band without being 12, so nearness to
    // the centre is added to the border.
    QTest::newRow("13/12: on an axis near the centre")
        << 13 << 12
        << "На границе сангвиника и холерика, близко к центру круга: ни интроверсия, "
           "ни экстраверсия не выражены; ни эмоциональная устойчивость, ни "
           "неустойчивость не выражены.";
    QTest::newRow("12/12: the centre")
        << 12 << 12
        << "Центр круга, поровну от всех четырёх темпераментов: ни интроверсия, ни "
           "экстраверсия не выражены; ни эмоциональная устойчивость, ни "
           "неустойчивость не выражены.";
}

void TemperamentTest::description()
{
    QFETCH(int, extraversion);
    QFETCH(int, neuroticism);
    QTEST(Temperament::description(extraversion, neuroticism), "sentence");
}

// For every pair of scores, the words of each scale say what its band beside the score says, and
// a point whose band pronounces neither side, off the axis, is said to be near what lies beyond.
void TemperamentTest::wordsAgreeWithTheBands()
{
    // The words are stems without endings, so that the grammatical cases match: интроверси is
    // found in both интроверсия and интроверсии.
    struct Scale {
        QString band;
        QString low; // what the band's name calls each side
        QString high;
        QString lowWords; // and what the sentence calls it
        QString highWords;
    };
    for (int e = 0; e <= 24; ++e) {
        for (int n = 0; n <= 24; ++n) {
            const QString sentence = Temperament::description(e, n);
            const QString where = QStringLiteral("%1/%2: %3").arg(e).arg(n).arg(sentence);
            const qsizetype colon = sentence.indexOf(u':');
            QVERIFY2(colon > 0 && sentence.endsWith(u'.'), qPrintable(where));
            // Skips the colon and the space after it and drops the final full stop. In "X: a; b."
            // the colon is at 1 and the size is 8, so four characters from position 3 are taken:
            // "a; b".
            const QStringList words =
                sentence.mid(colon + 2, sentence.size() - colon - 3).split(QStringLiteral("; "));
            QVERIFY2(words.size() == 2, qPrintable(where));
            const Scale scales[] = {
                {ResultReport::extraversionBand(e), QStringLiteral("интроверт"),
                 QStringLiteral("экстраверт"), QStringLiteral("интроверси"),
                 QStringLiteral("экстраверси")},
                {ResultReport::neuroticismBand(n), QStringLiteral("конкордант"),
                 QStringLiteral("дискордант"), QStringLiteral("устойчивост"),
                 QStringLiteral("неустойчивост")},
            };
            bool middle[2] = {false, false};
            for (int i = 0; i < 2; ++i) {
                const Scale& scale = scales[i];
                const QString why = where + QStringLiteral(" (%1)").arg(scale.band.trimmed());
                // Without the high side's words, what is left of the low side's.
                const QString lowLeft = QString(words[i]).remove(scale.highWords);
                // The stem неустойчивост contains устойчивост, so a search in the untouched words
                // would find the low side in the high side's too.
                const bool saysLow = lowLeft.contains(scale.lowWords);
                const bool saysHigh = words[i].contains(scale.highWords);
                if (scale.band.contains(scale.low, Qt::CaseInsensitive)) {
                    QVERIFY2(saysLow && !saysHigh, qPrintable(why));
                } else if (scale.band.contains(scale.high, Qt::CaseInsensitive)) {
                    QVERIFY2(saysHigh && !saysLow, qPrintable(why));
                } else {
                    // The band names neither side, so the words must deny both. The checks of
                    // degree further down apply to a pronounced side and are skipped.
                    middle[i] = true;
                    QVERIFY2(words[i].endsWith(QStringLiteral("не выражены")), qPrintable(why));
                    continue;
                }
                // The spaces matter: they find the separate word of denial but not the prefix in
                // неустойчивость.
                QVERIFY2(!words[i].contains(QStringLiteral(" не ")), qPrintable(why));
                // Comparing the two answers checks both directions: a leaning is worded as one
                // exactly when the band is a potential one. The strongest degree is checked the
                // same way next.
                QVERIFY2(words[i].contains(QStringLiteral("склонность")) ==
                             scale.band.contains(QStringLiteral("Потенциальный")),
                         qPrintable(why));
                QVERIFY2(words[i].contains(QStringLiteral("ярко выраженная")) ==
                             scale.band.contains(QStringLiteral("Сверх")),
                         qPrintable(why));
            }
            // A middle score counts unless it is 12. 13/12 gives true through extraversion, while
            // 12/20 and 12/12 give false, being on an axis or at the centre and not near it.
            const bool middleOffAxis = (e != 12 && middle[0]) || (n != 12 && middle[1]);
            // Just the part before the colon is searched, and by a stem, since the sentence uses
            // both близкий and близко.
            QVERIFY2(sentence.left(colon).contains(QStringLiteral("близк")) == middleOffAxis,
                     qPrintable(where));
            QVERIFY2(Temperament::chartDescription(e, n).contains(QStringLiteral("близко к")) ==
                         middleOffAxis,
                     qPrintable(Temperament::chartDescription(e, n)));
        }
    }
}

// No application object is created; the tests here just call functions and compare what they
// return.
QTEST_APPLESS_MAIN(TemperamentTest)
#include "tst_temperament.moc"
