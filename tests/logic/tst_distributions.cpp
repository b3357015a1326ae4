#include "logic/Distributions.h"

#include "RPeer.h"

#include <QTest>

#include <cmath>
#include <vector>

namespace {

enum class Kind { TCdf, TQuantile, FCdf, FQuantile };

// One value of a distribution function: at `at` (t, f or p) with these degrees of freedom.
struct Case {
    Kind kind;
    double at;
    double df1;
    double df2; // F only
};

// Whole and fractional degrees of freedom (Welch's are fractional), from one to the size of a
// large journal's groups, and arguments from deep in a tail to its middle.
std::vector<Case> cases()
{
    std::vector<Case> all;
    const double tDf[] = {1, 2.5, 5, 17.3, 100, 10000};
    for (const double df : tDf) {
        for (const double t : {-40.0, -4.0, -1.5, -0.3, 0.0, 0.5, 2.0, 6.0})
            all.push_back({Kind::TCdf, t, df, 0});
        for (const double p : {0.0005, 0.025, 0.3, 0.5, 0.9, 0.975, 0.9995})
            all.push_back({Kind::TQuantile, p, df, 0});
    }
    // Among them the (n − 1, (n − 1)(k − 1)) of a scale's interval for groups of 10 to 10,000.
    const double fDf[][2] = {{1, 1},    {2, 7.5},    {9, 72},       {9, 207},
                             {24, 552}, {199, 4577}, {9999, 229977}};
    for (const auto& df : fDf) {
        for (const double f : {0.05, 0.5, 0.9, 1.0, 1.1, 2.5, 10.0})
            all.push_back({Kind::FCdf, f, df[0], df[1]});
        for (const double p : {0.001, 0.025, 0.5, 0.975, 0.999})
            all.push_back({Kind::FQuantile, p, df[0], df[1]});
    }
    return all;
}

// The call in R; `digits` short for a row's name, full for R itself.
QString rExpression(const Case& c, int digits = 17)
{
    const QString at = QString::number(c.at, 'g', digits);
    const QString df1 = QString::number(c.df1, 'g', digits);
    const QString df2 = QString::number(c.df2, 'g', digits);
    switch (c.kind) {
    case Kind::TCdf:
        return QStringLiteral("pt(%1, %2)").arg(at, df1);
    case Kind::TQuantile:
        return QStringLiteral("qt(%1, %2)").arg(at, df1);
    case Kind::FCdf:
        return QStringLiteral("pf(%1, %2, %3)").arg(at, df1, df2);
    case Kind::FQuantile:
        break;
    }
    return QStringLiteral("qf(%1, %2, %3)").arg(at, df1, df2);
}

double ours(const Case& c)
{
    switch (c.kind) {
    case Kind::TCdf:
        return Distributions::tCdf(c.at, c.df1);
    case Kind::TQuantile:
        return Distributions::tQuantile(c.at, c.df1);
    case Kind::FCdf:
        return Distributions::fCdf(c.at, c.df1, c.df2);
    case Kind::FQuantile:
        break;
    }
    return Distributions::fQuantile(c.at, c.df1, c.df2);
}

} // namespace

// The t and F distributions that the group pages' intervals and p values rest on, against R's
// pt, qt, pf and qf over a table of degrees of freedom and arguments: within 1e-6, relative to
// the value where it exceeds 1 (a far quantile runs into the hundreds).
class DistributionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void againstR_data();
    void againstR();

private:
    std::vector<Case> m_cases = cases();
    RAnswer m_r;
};

void DistributionsTest::initTestCase()
{
    QString script;
    for (std::size_t i = 0; i < m_cases.size(); ++i)
        script += rPrint(QString::number(i), rExpression(m_cases[i]));
    m_r = askR(script);
    if (!m_r.error.isEmpty())
        QFAIL(qPrintable(m_r.error));
}

void DistributionsTest::againstR_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < m_cases.size(); ++i)
        QTest::newRow(qPrintable(rExpression(m_cases[i], 6))) << int(i);
}

void DistributionsTest::againstR()
{
    QFETCH(int, index);
    const std::optional<double> expected = m_r.values.value(QString::number(index));
    QVERIFY2(expected, "R gave no value");
    const double actual = ours(m_cases[std::size_t(index)]);
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(*expected));
    QVERIFY2(
        std::fabs(actual - *expected) <= tolerance,
        qPrintable(
            QStringLiteral("ours %1, R %2").arg(actual, 0, 'g', 17).arg(*expected, 0, 'g', 17)));
}

QTEST_APPLESS_MAIN(DistributionsTest)
#include "tst_distributions.moc"
