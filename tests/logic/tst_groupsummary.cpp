#include "logic/GroupSummary.h"

#include <QTest>

using GroupSummary::Member;

Q_DECLARE_METATYPE(QList<Member>)

namespace {

Member member(const QString& name, int extraversion, int neuroticism, int lie)
{
    Member m;
    m.name = name;
    m.extraversion = extraversion;
    m.neuroticism = neuroticism;
    m.lie = lie;
    m.group = QStringLiteral("7Б");
    return m;
}

QString countsText(const GroupSummary::Summary& summary)
{
    QStringList parts;
    for (const GroupSummary::TemperamentCount& count : summary.temperaments)
        parts << QStringLiteral("%1 %2").arg(count.temperament).arg(count.count);
    return parts.join(QStringLiteral(", "));
}

QString placesText(const GroupSummary::Summary& summary)
{
    QStringList parts;
    for (const GroupSummary::Place& place : summary.places)
        parts << QStringLiteral("%1/%2×%3")
                     .arg(place.extraversion)
                     .arg(place.neuroticism)
                     .arg(place.count);
    return parts.join(u' ');
}

} // namespace

// A group's figures: the temperaments counted as the list reads each result (borders and the
// centre on their own), the sample standard deviation, the unreliable results at the list's
// threshold, and coincident points merged.
class GroupSummaryTest : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void percents_data();
    void percents();
    void scales_data();
    void scales();
    void unreliable();
};

void GroupSummaryTest::counts_data()
{
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("places");

    QTest::newRow("empty") << QList<Member>{} << "меланхолик 0, холерик 0, флегматик 0, сангвиник 0"
                           << "";
    QTest::newRow("one in each quadrant, two coincide")
        << QList<Member>{member("А", 18, 6, 2), member("Б", 18, 6, 3), member("В", 6, 18, 1),
                         member("Г", 20, 20, 0), member("Д", 3, 5, 4)}
        << "меланхолик 1, холерик 1, флегматик 1, сангвиник 2"
        << "3/5×1 6/18×1 18/6×2 20/20×1";
    // On an axis a result is the border of two temperaments, and 12/12 the centre: neither is
    // counted in a temperament of its own.
    QTest::newRow("axes and the centre")
        << QList<Member>{member("А", 12, 12, 0), member("Б", 12, 12, 0), member("В", 12, 3, 0),
                         member("Г", 0, 12, 0), member("Д", 14, 3, 0)}
        << "меланхолик 0, холерик 0, флегматик 0, сангвиник 1, меланхолик / флегматик 1, "
           "сангвиник / флегматик 1, центр круга 2"
        << "0/12×1 12/3×1 12/12×2 14/3×1";
    // The same place listed apart from another one with its scales swapped.
    QTest::newRow("swapped scales are different places")
        << QList<Member>{member("А", 5, 19, 0), member("Б", 19, 5, 0), member("В", 5, 19, 0)}
        << "меланхолик 2, холерик 0, флегматик 0, сангвиник 1"
        << "5/19×2 19/5×1";
}

void GroupSummaryTest::counts()
{
    QFETCH(QList<Member>, members);

    const GroupSummary::Summary summary = GroupSummary::summarize(members);
    QCOMPARE(summary.count, members.size());
    QTEST(countsText(summary), "counts");
    QTEST(placesText(summary), "places");
    double shares = 0;
    for (const GroupSummary::TemperamentCount& count : summary.temperaments) {
        QCOMPARE(count.share, members.isEmpty() ? 0.0 : double(count.count) / members.size());
        shares += count.share;
    }
    if (!members.isEmpty())
        QCOMPARE(shares, 1.0);
    QCOMPARE(summary.extraversion.has_value(), !members.isEmpty());
}

void GroupSummaryTest::percents_data()
{
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<QList<int>>("percents"); // in the order of summary.temperaments

    QTest::newRow("empty") << QList<Member>{} << QList<int>{0, 0, 0, 0};
    QTest::newRow("one") << QList<Member>{member("А", 3, 3, 0)} << QList<int>{0, 0, 100, 0};
    // A sixth each, 16.7 %: rounded one by one they made 102 %. Equal remainders: the earlier
    // first.
    QTest::newRow("six places, a sixth each")
        << QList<Member>{member("А", 3, 20, 0), member("Б", 20, 20, 0), member("В", 3, 3, 0),
                         member("Г", 20, 3, 0), member("Д", 12, 3, 0),  member("Е", 12, 20, 0)}
        << QList<int>{17, 17, 17, 17, 16, 16};
    // A third each, 33.3 %: rounded one by one they made 99 %.
    QTest::newRow("three thirds") << QList<Member>{member("А", 3, 20, 0), member("Б", 20, 20, 0),
                                                   member("В", 3, 3, 0)}
                                  << QList<int>{34, 33, 33, 0};
    // 3, 2 and 2 of 7: 42.9, 28.6 and 28.6. The largest remainder, not the largest count alone,
    // takes the first point left over; the second goes to the earlier of two equal ones.
    QTest::newRow("remainders decide")
        << QList<Member>{member("А", 3, 20, 0),  member("Б", 3, 20, 0),  member("В", 3, 20, 0),
                         member("Г", 20, 20, 0), member("Д", 20, 20, 0), member("Е", 3, 3, 0),
                         member("Ж", 3, 3, 0)}
        << QList<int>{43, 29, 28, 0};
}

// Whole percents that add up to 100, by the largest remainder, each within one of its share.
void GroupSummaryTest::percents()
{
    QFETCH(QList<Member>, members);

    const GroupSummary::Summary summary = GroupSummary::summarize(members);
    QList<int> percents;
    for (const GroupSummary::TemperamentCount& count : summary.temperaments) {
        percents << count.percent;
        QVERIFY(std::abs(count.percent - count.share * 100) < 1);
    }
    QTEST(percents, "percents");
}

void GroupSummaryTest::scales_data()
{
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    QTest::newRow("one result: no spread") << QList<int>{9} << 9.0 << 0.0 << 9 << 9;
    // Sample deviation: the squares 1, 0, 1 over n − 1 = 2 (over n it would be 0.816).
    QTest::newRow("three, n − 1") << QList<int>{10, 11, 12} << 11.0 << 1.0 << 10 << 12;
    // Mean 5, squares 25 + 9 + 1 + 1 + 1 + 1 + 9 + 25 = 72 over 7.
    QTest::newRow("eight, the range at both ends")
        << QList<int>{0, 2, 4, 4, 6, 6, 8, 10} << 5.0 << std::sqrt(72.0 / 7) << 0 << 10;
    QTest::newRow("the scale's ends") << QList<int>{0, 24} << 12.0 << std::sqrt(288.0) << 0 << 24;
}

// Each of the three scales gets its own figures: the same scores given as extraversion,
// neuroticism or lie give the same figures in that scale only.
void GroupSummaryTest::scales()
{
    QFETCH(QList<int>, scores);
    QFETCH(double, mean);
    QFETCH(double, deviation);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    for (int scale = 0; scale < 3; ++scale) {
        QList<Member> members;
        for (const int score : scores)
            members << member(QStringLiteral("И"), scale == 0 ? score : 1, scale == 1 ? score : 2,
                              scale == 2 ? score : 3);
        const GroupSummary::Summary summary = GroupSummary::summarize(members);
        const std::optional<GroupSummary::ScaleFigures> figures[] = {
            summary.extraversion, summary.neuroticism, summary.lie};
        for (int other = 0; other < 3; ++other) {
            QVERIFY(figures[other]);
            const GroupSummary::ScaleFigures& f = *figures[other];
            if (other != scale) {
                QCOMPARE(f.mean, double(other + 1));
                QCOMPARE(f.deviation, 0.0);
                continue;
            }
            QCOMPARE(f.mean, mean);
            QVERIFY2(std::abs(f.deviation - deviation) < 1e-9,
                     qPrintable(QString::number(f.deviation)));
            QCOMPARE(f.minimum, minimum);
            QCOMPARE(f.maximum, maximum);
        }
    }
}

// The list's own threshold: 7 and more, and only those, in the order given.
void GroupSummaryTest::unreliable()
{
    const QList<Member> members{member("Шесть", 10, 10, 6), member("Девять", 10, 10, 9),
                                member("Семь", 10, 10, 7), member("Ноль", 10, 10, 0)};
    const GroupSummary::Summary summary = GroupSummary::summarize(members);
    QStringList names;
    for (const Member& m : summary.unreliable)
        names << m.name;
    QCOMPARE(names, (QStringList{"Девять", "Семь"}));
    QVERIFY(!GroupSummary::unreliable(6));
    QVERIFY(GroupSummary::unreliable(7));
}

QTEST_GUILESS_MAIN(GroupSummaryTest)
#include "tst_groupsummary.moc"
