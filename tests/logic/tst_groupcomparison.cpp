/*
 * Checks a two-group comparison against R's own t.test on simulated test scores. The groups are
 * built once, with the test object. initTestCase sends a script for all of them to R in a single
 * run and keeps the answer, and each againstR row then looks its figures up there by fixture,
 * scale and figure name. The script and the lookup build those names separately, so a change to
 * one must be made in the other. noTest needs no figure from R: it feeds short score lists
 * straight to the code under test.
 */
#include "logic/GroupComparison.h"
#include "logic/GroupSummary.h"

#include "Protocols.h"
#include "RPeer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using GroupSummary::Member;

namespace {

// The name starts each value name in R's output, as in n10_n25.E.t, so two fixtures sharing one
// would overwrite each other's values.
struct Fixture {
    QString name;
    QList<Member> first;
    QList<Member> second;
};

// The fixed seed gives the same members on each run. A score is the number of the member's set
// items that are keyed to that scale.
QList<Member> simulatedGroup(int count, quint32 seed, double lieMean)
{
    QRandomGenerator random(seed);
    Protocols::TraitModel model(random);
    model.lieMean = lieMean;
    const auto keyed = Protocols::keyedAnswers();
    QList<Member> members;
    for (int i = 0; i < count; ++i) {
        const Protocols::KeyedRow row = model.keyedRow(random);
        Member m;
        m.name = QStringLiteral("testee %1").arg(i);
        for (int item = 0; item < AnswerKey::ItemCount; ++item) {
            // An item that is not set adds to no scale.
            if (!row[item])
                continue;
            switch (keyed[item].scale) {
            case Scale::Extraversion:
                ++m.extraversion;
                break;
            case Scale::Neuroticism:
                ++m.neuroticism;
                break;
            case Scale::Lie:
                ++m.lie;
                break;
            }
        }
        members << m;
    }
    return members;
}

// Two classes of unequal size and spread; one where a scale has no spread in one class alone.
QList<Fixture> fixtures()
{
    Fixture oneConstant{QStringLiteral("one_constant"), simulatedGroup(15, 5, -1.2),
                        simulatedGroup(20, 6, 0)};
    // Only the first group is flattened. Its variance is 0, so the standard error comes from the
    // second group alone and Welch's degrees of freedom become 20 − 1 = 19. Were both groups
    // constant, t.test would stop with an error instead of answering.
    for (Member& m : oneConstant.first)
        m.lie = 2;
    return {
        {QStringLiteral("n10_n25"), simulatedGroup(10, 1, -1.2), simulatedGroup(25, 2, 0.3)},
        {QStringLiteral("n200_n12"), simulatedGroup(200, 3, -1.2), simulatedGroup(12, 4, -1.0)},
        oneConstant,
    };
}

int scoreOf(const Member& m, Scale scale)
{
    return scale == Scale::Extraversion  ? m.extraversion
           : scale == Scale::Neuroticism ? m.neuroticism
                                         : m.lie;
}

// ScaleNames is indexed by int(scale), so its letters must stand in the order of the enum's
// values.
const Scale AllScales[] = {Scale::Extraversion, Scale::Neuroticism, Scale::Lie};
const char* const ScaleNames[] = {"E", "N", "L"};

// Scores 3, 7 and 5 become c(3,7,5).
QString rVector(const QList<Member>& members, Scale scale)
{
    QStringList scores;
    for (const Member& m : members)
        scores << QString::number(scoreOf(m, scale));
    return QStringLiteral("c(%1)").arg(scores.join(u','));
}

// t.test without equal variances, the means and SDs, and Cohen's d over the pooled SD by hand.
QString rScript(const Fixture& f)
{
    QString s;
    for (const Scale scale : AllScales) {
        const QString prefix = f.name + u'.' + QLatin1String(ScaleNames[int(scale)]) + u'.';
        // x, y, w and sp are assigned anew for each scale, so the prints below must come before
        // the next scale's assignments.
        s += QStringLiteral("x <- %1; y <- %2\n"
                            "w <- t.test(x, y, var.equal = FALSE)\n"
                            "sp <- sqrt(((length(x) - 1) * var(x) + (length(y) - 1) * var(y)) / "
                            "(length(x) + length(y) - 2))\n")
                 .arg(rVector(f.first, scale), rVector(f.second, scale));
        // t.test returns the statistic and the degrees of freedom as named numbers; unname leaves
        // the bare value.
        s += rPrint(prefix + QStringLiteral("t"), QStringLiteral("unname(w$statistic)"));
        s += rPrint(prefix + QStringLiteral("df"), QStringLiteral("unname(w$parameter)"));
        s += rPrint(prefix + QStringLiteral("p"), QStringLiteral("w$p.value"));
        s += rPrint(prefix + QStringLiteral("lower"), QStringLiteral("w$conf.int[1]"));
        s += rPrint(prefix + QStringLiteral("upper"), QStringLiteral("w$conf.int[2]"));
        s += rPrint(prefix + QStringLiteral("meanX"), QStringLiteral("mean(x)"));
        s += rPrint(prefix + QStringLiteral("meanY"), QStringLiteral("mean(y)"));
        s += rPrint(prefix + QStringLiteral("sdX"), QStringLiteral("sd(x)"));
        s += rPrint(prefix + QStringLiteral("sdY"), QStringLiteral("sd(y)"));
        s += rPrint(prefix + QStringLiteral("d"), QStringLiteral("(mean(x) - mean(y)) / sp"));
    }
    return s;
}

} // namespace

// Lets a Scale be stored in a test table column and fetched back.
Q_DECLARE_METATYPE(Scale)

// Two classes compared scale by scale against R's t.test (Welch) within 0.001: the means and
// SDs, the difference's interval, t, its degrees of freedom and p, and Cohen's d; then the
// pairs of groups that give no test.
class GroupComparisonTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void againstR_data();
    void againstR();
    void noTest_data();
    void noTest();

private:
    // Both R's script and our own figures are taken from these same lists.
    QList<Fixture> m_fixtures = fixtures();
    RAnswer m_r;
};

// One R run covers 3 fixtures × 3 scales × 10 figures, 90 values. When it fails, Qt Test runs none
// of the test functions, noTest included.
void GroupComparisonTest::initTestCase()
{
    QString script;
    for (const Fixture& f : m_fixtures)
        script += rScript(f);
    m_r = askR(script);
    if (!m_r.error.isEmpty())
        QFAIL(qPrintable(m_r.error));
}

void GroupComparisonTest::againstR_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<Scale>("scale");
    // A row carries the fixture's index, not its members, and is named like "n10_n25 E".
    for (int i = 0; i < m_fixtures.size(); ++i) {
        for (const Scale scale : AllScales)
            QTest::addRow("%s %s", qPrintable(m_fixtures[i].name), ScaleNames[int(scale)])
                << i << scale;
    }
}

void GroupComparisonTest::againstR()
{
    QFETCH(int, fixture);
    QFETCH(Scale, scale);
    const Fixture& f = m_fixtures[fixture];
    const GroupComparison comparison = GroupComparison::of(f.first, f.second);
    // A failed check returns from the function, so the indexing below stays within the list.
    QCOMPARE(comparison.scales.size(), 3);
    const GroupComparison::ScaleFigures& ours = comparison.scales[int(scale)];
    QCOMPARE(ours.scale, scale);
    QCOMPARE(ours.first.count, f.first.size());
    QCOMPARE(ours.second.count, f.second.size());

    const QString prefix = f.name + u'.' + QLatin1String(ScaleNames[int(scale)]) + u'.';
    // A name R did not print and a value it gave as NA both come back as NaN. No comparison with
    // NaN holds, so COMPARE_NEAR then fails instead of passing unnoticed.
    const auto r = [this, &prefix](const char* name) {
        const std::optional<double> value = m_r.values.value(prefix + QLatin1String(name));
        return value.value_or(qQNaN());
    };
    COMPARE_NEAR(ours.first.mean, r("meanX"));
    COMPARE_NEAR(ours.second.mean, r("meanY"));
    COMPARE_NEAR(ours.first.deviation, r("sdX"));
    COMPARE_NEAR(ours.second.deviation, r("sdY"));
    COMPARE_NEAR(ours.difference, r("meanX") - r("meanY"));
    // Must come before the lines below, which dereference both.
    QVERIFY(ours.welch && ours.cohensD);
    COMPARE_NEAR(ours.welch->t, r("t"));
    COMPARE_NEAR(ours.welch->df, r("df"));
    COMPARE_NEAR(ours.welch->p, r("p"));
    COMPARE_NEAR(ours.welch->lower, r("lower"));
    COMPARE_NEAR(ours.welch->upper, r("upper"));
    COMPARE_NEAR(*ours.cohensD, r("d"));
}

void GroupComparisonTest::noTest_data()
{
    QTest::addColumn<QList<double>>("first");
    QTest::addColumn<QList<double>>("second");
    // The means differ by 2, but both variances are 0, and so is the standard error t would be
    // divided by.
    QTest::newRow("both without spread") << QList<double>{4, 4, 4} << QList<double>{6, 6};
    // One score leaves n − 1 = 0 to divide by, so the group has no sample variance.
    QTest::newRow("one result") << QList<double>{4} << QList<double>{6, 7, 9};
    QTest::newRow("an empty group") << QList<double>{} << QList<double>{6, 7, 9};
}

// No error to weigh the difference against: no t, no interval, no p and no d, and every
// figure given stays a number.
void GroupComparisonTest::noTest()
{
    QFETCH(QList<double>, first);
    QFETCH(QList<double>, second);
    const GroupComparison::ScaleFigures f = GroupComparison::ofScores(Scale::Lie, first, second);
    QVERIFY(!f.welch);
    QVERIFY(!f.cohensD);
    // A plain division would give 0/0 for the mean of the empty group and for the deviation of a
    // single score; these checks catch a NaN from either.
    QVERIFY(std::isfinite(f.first.mean) && std::isfinite(f.second.mean));
    QVERIFY(std::isfinite(f.first.deviation) && std::isfinite(f.second.deviation));
    QVERIFY(std::isfinite(f.difference));
    QCOMPARE(f.first.count, first.size());
}

QTEST_APPLESS_MAIN(GroupComparisonTest)
#include "tst_groupcomparison.moc"
