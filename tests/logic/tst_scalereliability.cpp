#include "logic/ScaleReliability.h"

#include "Protocols.h"
#include "RPeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using Protocols::KeyedRow;

namespace {

// A fixture: the keyed matrix that R reads, and the sheets our code reads.
struct Fixture {
    QString name;
    QList<KeyedRow> rows;
};

Fixture simulated(const QString& name, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const Protocols::TraitModel model(random);
    Fixture f{name, {}};
    for (int i = 0; i < count; ++i)
        f.rows << model.keyedRow(random);
    return f;
}

// What a small class gives: an extraversion item every testee answered alike, one answered
// against the rest of its scale, and a lie scale on which only two items vary.
Fixture awkward()
{
    Fixture f = simulated(QStringLiteral("awkward"), 12, 7);
    const auto keyed = Protocols::keyedAnswers();
    for (int r = 0; r < f.rows.size(); ++r) {
        KeyedRow& row = f.rows[r];
        row[0] = true;    // item 1
        row[2] = !row[7]; // item 3 against item 8
        for (int i = 0; i < AnswerKey::ItemCount; ++i) {
            if (keyed[i].scale == Scale::Lie && i != 5 && i != 23)
                row[i] = i % 2 == 0; // all but items 6 and 24 answered alike
        }
        row[5] = r % 2 == 0;
        row[23] = r % 2 == 0 || r == 1;
    }
    return f;
}

QList<int> itemsOf(Scale scale)
{
    QList<int> items;
    const auto keyed = Protocols::keyedAnswers();
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        if (keyed[i].scale == scale)
            items << i + 1;
    }
    return items;
}

QString scaleName(Scale scale)
{
    switch (scale) {
    case Scale::Extraversion:
        return QStringLiteral("E");
    case Scale::Neuroticism:
        return QStringLiteral("N");
    case Scale::Lie:
        break;
    }
    return QStringLiteral("L");
}

const Scale AllScales[] = {Scale::Extraversion, Scale::Neuroticism, Scale::Lie};

// The keyed matrix of one scale as CSV, a column per item in item order.
bool writeMatrix(const QString& path, const Fixture& f, Scale scale)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QList<int> items = itemsOf(scale);
    QStringList header;
    for (const int item : items)
        header << QStringLiteral("i%1").arg(item);
    file.write(header.join(u',').toUtf8() + '\n');
    for (const KeyedRow& row : f.rows) {
        QStringList cells;
        for (const int item : items)
            cells << (row[item - 1] ? QStringLiteral("1") : QStringLiteral("0"));
        file.write(cells.join(u',').toUtf8() + '\n');
    }
    return true;
}

// psych::alpha's figures, Feldt's bounds as psych prints them and again by hand with qf(), with
// k the items that vary, the totals' SD and the SEM, and each item's mean and r.drop (NA for an
// item psych leaves out because it does not vary).
QString rScript(const QString& prefix, const QString& path, Scale scale)
{
    QString s =
        QStringLiteral("m <- as.matrix(read.csv('%1'))\n"
                       "a <- alpha(m, warnings = FALSE)\n"
                       "al <- a$total$raw_alpha\n"
                       "n <- nrow(m); k <- sum(apply(m, 2, var) > 0)\n"
                       "rd <- a$item.stats[['r.drop']]; names(rd) <- rownames(a$item.stats)\n"
                       "sdt <- sd(rowSums(m))\n")
            .arg(path);
    s += rPrint(prefix + QStringLiteral("alpha"), QStringLiteral("al"));
    s +=
        rPrint(prefix + QStringLiteral("psychLower"), QStringLiteral("a$feldt$lower.ci$raw_alpha"));
    s +=
        rPrint(prefix + QStringLiteral("psychUpper"), QStringLiteral("a$feldt$upper.ci$raw_alpha"));
    s += rPrint(prefix + QStringLiteral("lower"),
                QStringLiteral("1 - (1 - al) * qf(0.975, n - 1, (n - 1) * (k - 1))"));
    s += rPrint(prefix + QStringLiteral("upper"),
                QStringLiteral("1 - (1 - al) * qf(0.025, n - 1, (n - 1) * (k - 1))"));
    s += rPrint(prefix + QStringLiteral("sd"), QStringLiteral("sdt"));
    s += rPrint(prefix + QStringLiteral("sem"), QStringLiteral("sdt * sqrt(1 - al)"));
    for (const int item : itemsOf(scale)) {
        s += rPrint(prefix + QStringLiteral("mean%1").arg(item),
                    QStringLiteral("mean(m[, 'i%1'])").arg(item));
        s += rPrint(prefix + QStringLiteral("rdrop%1").arg(item),
                    QStringLiteral("unname(rd['i%1'])").arg(item));
    }
    return s;
}

QList<AnswerSheet> sheetsOf(const Fixture& f)
{
    QList<AnswerSheet> sheets;
    for (const KeyedRow& row : f.rows)
        sheets << Protocols::sheetOf(row);
    return sheets;
}

} // namespace

Q_DECLARE_METATYPE(Scale)

// A class's reliability on each scale against psych::alpha on the same keyed answers, within
// 0.001: alpha (KR-20), Feldt's interval, the SEM and its band, and each item's share and
// corrected item–total correlation; then the groups that cannot give figures.
class ScaleReliabilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void againstR_data();
    void againstR();
    void tooFewResults_data();
    void tooFewResults();
    void noSpread();

private:
    QList<Fixture> m_fixtures;
    QTemporaryDir m_dir;
    RAnswer m_r;
};

void ScaleReliabilityTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fixtures = {simulated(QStringLiteral("n10"), 10, 10),
                  simulated(QStringLiteral("n25"), 25, 25),
                  simulated(QStringLiteral("n200"), 200, 200), awkward()};
    QString script;
    for (const Fixture& f : m_fixtures) {
        for (const Scale scale : AllScales) {
            const QString prefix = f.name + u'.' + scaleName(scale) + u'.';
            const QString path = m_dir.filePath(prefix + QStringLiteral("csv"));
            QVERIFY(writeMatrix(path, f, scale));
            script += rScript(prefix, path, scale);
        }
    }
    m_r = askR(script);
    if (!m_r.error.isEmpty())
        QFAIL(qPrintable(m_r.error));
}

void ScaleReliabilityTest::againstR_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<Scale>("scale");
    for (int i = 0; i < m_fixtures.size(); ++i) {
        for (const Scale scale : AllScales)
            QTest::addRow("%s %s", qPrintable(m_fixtures[i].name), qPrintable(scaleName(scale)))
                << i << scale;
    }
}

void ScaleReliabilityTest::againstR()
{
    QFETCH(int, fixture);
    QFETCH(Scale, scale);
    const Fixture& f = m_fixtures[fixture];
    const ScaleReliability reliability = ScaleReliability::of(sheetsOf(f));
    QCOMPARE(reliability.count, f.rows.size());
    QCOMPARE(reliability.scales.size(), 3);
    const ScaleReliability::ScaleFigures& ours = reliability.scales[int(scale)];
    QCOMPARE(ours.scale, scale);
    QCOMPARE(ours.itemCount, itemsOf(scale).size());

    const QString prefix = f.name + u'.' + scaleName(scale) + u'.';
    const auto r = [this, &prefix](const char* name) {
        return m_r.values.value(prefix + QLatin1String(name));
    };
    QVERIFY(r("alpha") && ours.alpha && ours.alphaLower && ours.alphaUpper);
    QVERIFY2(*r("alpha") > 0, "the fixture's items should go together");
    COMPARE_NEAR(*ours.alpha, *r("alpha"));
    COMPARE_NEAR(*ours.alphaLower, *r("lower"));
    COMPARE_NEAR(*ours.alphaUpper, *r("upper"));
    COMPARE_NEAR(*ours.alphaLower, *r("psychLower"));
    COMPARE_NEAR(*ours.alphaUpper, *r("psychUpper"));
    COMPARE_NEAR(ours.deviation, *r("sd"));
    QVERIFY(ours.measurementError && ours.band);
    COMPARE_NEAR(*ours.measurementError, *r("sem"));
    COMPARE_NEAR(*ours.band, 1.96 * *r("sem"));

    QCOMPARE(ours.items.size(), ours.itemCount);
    for (const ScaleReliability::Item& item : ours.items) {
        const QString key = QString::number(item.item);
        const std::optional<double> mean = m_r.values.value(prefix + QStringLiteral("mean") + key);
        const std::optional<double> rDrop =
            m_r.values.value(prefix + QStringLiteral("rdrop") + key);
        QVERIFY(mean);
        COMPARE_NEAR(item.keyedShare, *mean);
        QCOMPARE(item.correctedItemTotal.has_value(), rDrop.has_value());
        if (rDrop)
            COMPARE_NEAR(*item.correctedItemTotal, *rDrop);
        QCOMPARE(item.weak, !rDrop || *rDrop < 0.20);
    }
}

void ScaleReliabilityTest::tooFewResults_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0
                          << QStringLiteral("Надёжность шкал считается для группы не меньше чем "
                                            "из 10 результатов, в этой группе 0 результатов");
    QTest::newRow("one") << 1
                         << QStringLiteral("Надёжность шкал считается для группы не меньше чем "
                                           "из 10 результатов, в этой группе 1 результат");
    QTest::newRow("one short") << 9
                               << QStringLiteral("Надёжность шкал считается для группы не меньше "
                                                 "чем из 10 результатов, в этой группе 9 "
                                                 "результатов");
}

void ScaleReliabilityTest::tooFewResults()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    const Fixture f = simulated(QStringLiteral("few"), count, 3);
    const ScaleReliability reliability = ScaleReliability::of(sheetsOf(f));
    QVERIFY(!reliability.enough());
    QCOMPARE(reliability.count, count);
    QVERIFY(reliability.scales.isEmpty());
    QCOMPARE(reliability.notEnoughText(), text);
}

// Every total the same: on extraversion because all ten answered alike, on neuroticism because
// two items cancel each other out while each varies. Alpha, its interval, the SEM and the band
// are none (never NaN); the varying items still have their correlation with the rest, the
// items answered alike have none and are marked.
void ScaleReliabilityTest::noSpread()
{
    QRandomGenerator random(11);
    const Protocols::TraitModel model(random);
    const KeyedRow one = model.keyedRow(random);
    const QList<int> neuroticism = itemsOf(Scale::Neuroticism);
    QList<AnswerSheet> sheets;
    for (int r = 0; r < 10; ++r) {
        KeyedRow row = one;
        row[neuroticism[0] - 1] = r % 2 == 0;
        row[neuroticism[1] - 1] = r % 2 != 0;
        sheets << Protocols::sheetOf(row);
    }
    const ScaleReliability reliability = ScaleReliability::of(sheets);
    QVERIFY(reliability.enough());
    for (const ScaleReliability::ScaleFigures& scale : reliability.scales) {
        QVERIFY(!scale.alpha && !scale.alphaLower && !scale.alphaUpper);
        QVERIFY(!scale.measurementError && !scale.band);
        QCOMPARE(scale.deviation, 0.0);
        for (const ScaleReliability::Item& item : scale.items) {
            const bool varies = scale.scale == Scale::Neuroticism &&
                                (item.item == neuroticism[0] || item.item == neuroticism[1]);
            QCOMPARE(item.keyedShare, varies ? 0.5 : (one[item.item - 1] ? 1.0 : 0.0));
            QCOMPARE(item.correctedItemTotal.has_value(), varies);
            if (varies)
                QCOMPARE(*item.correctedItemTotal, -1.0);
            QVERIFY(item.weak);
        }
    }
}

QTEST_APPLESS_MAIN(ScaleReliabilityTest)
#include "tst_scalereliability.moc"
