#include "JournalWindowFixture.h"

#include "logic/GroupComparison.h"
#include "logic/ScaleReliability.h"
#include "logic/ValidityMarks.h"
#include "ui/journal/GroupFigures.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/GroupTableModel.h"
#include "ui/journal/ValidityText.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <cmath>
#include <random>

namespace {

std::unique_ptr<JournalSource> sourceOf(const QString& path)
{
    JournalWindow::OpenedSource opened = JournalWindow::openJournalFile(path);
    if (!opened.source)
        qFatal("the fixture journal was not opened: %s", qPrintable(opened.error));
    return std::move(opened.source);
}

// A testee who read and answered: each scale answered its keyed way with a chance of the
// testee's own, so that the items of a scale go together as a real class's do; 1.5 s and more
// an answer. The scores are the answers' own.
JournalRecord attentiveTestee(const QString& name, int day, std::mt19937& random,
                              double extraversionShift = 0)
{
    std::uniform_real_distribution<double> level(0.2, 0.8);
    std::uniform_real_distribution<double> chance(0, 1);
    const double keyed[] = {std::clamp(level(random) + extraversionShift, 0.05, 0.95),
                            level(random), level(random) * 0.6};
    JournalRecord record = recordOf(name, moscow(day));
    int scores[3] = {0, 0, 0};
    for (const KeyedItems& set : AnswerKey::sets()) {
        const int scale = int(set.scale);
        for (const int item : set.items) {
            const bool hit = chance(random) < keyed[scale];
            record.answers.answeredYes[item - 1] = hit == (set.keyedAnswer == AnswerKey::Yes);
            scores[scale] += hit ? 1 : 0;
        }
    }
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        record.answers.responseMs[i] = 1500 + int(chance(random) * 3000);
    record.extraversion = scores[0];
    record.neuroticism = scores[1];
    record.lie = scores[2];
    return record;
}

QList<JournalRecord> classOf(const QString& group, int count, quint32 seed, double shift = 0)
{
    std::mt19937 random(seed);
    QList<JournalRecord> records;
    for (int i = 1; i <= count; ++i)
        records << inGroup(attentiveTestee(QStringLiteral("%1 ученик %2").arg(group).arg(i),
                                           1 + i % 20, random, shift),
                           group);
    return records;
}

JournalFilter groupFilter(const QString& group)
{
    JournalFilter filter;
    filter.groupChoice = GroupChoice::One;
    filter.group = group;
    return filter;
}

// A figure of a cell as the page writes it: "0,82", "± 3,62", "0,65 – 0,87" (its `part`).
double figureOf(const QString& text, int part = 0)
{
    static const QRegularExpression numbers(QStringLiteral("−?-?\\d+,\\d+"));
    QStringList found;
    for (auto match = numbers.globalMatch(text); match.hasNext();)
        found << match.next().captured().replace(QStringLiteral("−"), QStringLiteral("-"));
    bool ok = false;
    const double value = QLocale(QLocale::Russian).toDouble(found.value(part), &ok);
    if (!ok)
        qFatal("no figure %d in \"%s\"", part, qPrintable(text));
    return value;
}

QTableWidget* tableOf(const GroupPage& page, const char* name)
{
    return page.findChild<QTableWidget*>(QString::fromLatin1(name));
}

QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page's figures are rounded to two places: they agree with the logic's to half of the last.
constexpr double Rounding = 0.005 + 1e-9;

} // namespace

Q_DECLARE_METATYPE(ValidityThresholds)

// The group page's figures that rest on the answers: the scales' reliability, the results with
// validity marks and the group without them, and the comparison with a second group, on screen
// and in the PDF.
class GroupFiguresTest : public QObject {
    Q_OBJECT
private slots:
    void reliabilityShown_data();
    void reliabilityShown();
    void markedResultsApart();
    void markedInTheTable_data();
    void markedInTheTable();
    void hollowPointsSaid();
    void hollowPointsDrawn_data();
    void hollowPointsDrawn();
    void twoGroupsCompared();
    void figuresPrinted();
};

void GroupFiguresTest::reliabilityShown_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("nine: too few for figures") << 9;
    QTest::newRow("ten: the smallest group with figures") << 10;
    QTest::newRow("a class of 30") << 30;
    QTest::newRow("a year of 200") << 200;
}

// Every figure of the two tables is the logic's for the same answers, rounded as shown; under 10
// results the page says why it shows none, and a wide interval is said in words.
void GroupFiguresTest::reliabilityShown()
{
    QFETCH(int, count);
    JournalWindowFixture fixture(classOf(QStringLiteral("7А"), count, 7));
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    GroupPage page(*source, groupFilter(QStringLiteral("7А")));
    QTRY_VERIFY(page.isLoaded());
    QCOMPARE(page.results().answers.size(), count);
    const ScaleReliability expected = ScaleReliability::of(page.results().answers);

    auto* note = page.findChild<QLabel*>(QStringLiteral("groupReliabilityNote"));
    QTableWidget* scales = tableOf(page, "groupReliability");
    QTableWidget* items = tableOf(page, "groupItems");
    if (!expected.enough()) {
        QCOMPARE(note->text(), QStringLiteral("Надёжность шкал считается для группы не меньше чем "
                                              "из 10 результатов, в этой группе 9 результатов."));
        QVERIFY(scales->isHidden());
        QVERIFY(items->isHidden());
        return;
    }
    QVERIFY(!scales->isHidden());
    QCOMPARE(scales->rowCount(), 3);
    bool anyWide = false;
    for (int row = 0; row < 3; ++row) {
        const ScaleReliability::ScaleFigures& f = expected.scales[row];
        QCOMPARE(scales->item(row, 1)->text().toInt(), f.itemCount);
        QVERIFY(f.alpha && f.alphaLower && f.alphaUpper && f.measurementError && f.band);
        QVERIFY(std::abs(figureOf(scales->item(row, 2)->text()) - *f.alpha) <= Rounding);
        QVERIFY(std::abs(figureOf(scales->item(row, 3)->text(), 0) - *f.alphaLower) <= Rounding);
        QVERIFY(std::abs(figureOf(scales->item(row, 3)->text(), 1) - *f.alphaUpper) <= Rounding);
        QVERIFY(std::abs(figureOf(scales->item(row, 4)->text()) - *f.measurementError) <= Rounding);
        QVERIFY(std::abs(figureOf(scales->item(row, 5)->text()) - *f.band) <= Rounding);
        anyWide = anyWide || *f.alphaUpper - *f.alphaLower > GroupFigures::WideInterval;
    }
    // Ten results leave every interval wide; two hundred none.
    QCOMPARE(anyWide, count <= 30);
    QCOMPARE(note->text().contains(QStringLiteral("95 %-й интервал KR-20 шире 0,3")), anyWide);
    QCOMPARE(!note->isHidden(), anyWide);

    QCOMPARE(items->rowCount(), 24 + 24 + 9);
    int row = 0;
    for (const ScaleReliability::ScaleFigures& f : expected.scales) {
        for (const ScaleReliability::Item& item : f.items) {
            QCOMPARE(items->item(row, 1)->text().toInt(), item.item);
            QVERIFY(std::abs(figureOf(items->item(row, 2)->text()) - item.keyedShare) <= Rounding);
            if (item.correctedItemTotal)
                QVERIFY(std::abs(figureOf(items->item(row, 3)->text()) -
                                 *item.correctedItemTotal) <= Rounding);
            else
                QCOMPARE(items->item(row, 3)->text(), QStringLiteral("—"));
            // A weak item is marked in words and shaded; no other is.
            QCOMPARE(!items->item(row, 4)->text().isEmpty(), item.weak);
            QCOMPARE(items->item(row, 0)->background().color() == QColor(255, 228, 228), item.weak);
            ++row;
        }
    }
}

// A fixture of twelve attentive testees with three whose protocols are marked, each by another
// rule, for the validity tab and the circle.
QList<JournalRecord> classWithMarked()
{
    QList<JournalRecord> records = classOf(QStringLiteral("8В"), 12, 11);
    JournalRecord& fast = records[2]; // every answer in 0,4 s
    fast.answers.responseMs.fill(400);
    JournalRecord& same = records[5]; // "Да" to everything
    same.answers.answeredYes.fill(true);
    JournalRecord& lie = records[8];
    lie.lie = 8;
    return records;
}

// The marked results are listed with their reasons, and the means, deviations and shares are
// shown for all results and for the unmarked ones alone.
void GroupFiguresTest::markedResultsApart()
{
    const QList<JournalRecord> records = classWithMarked();
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    GroupPage page(*source, groupFilter(QStringLiteral("8В")));
    QTRY_VERIFY(page.isLoaded());

    QTableWidget* marked = tableOf(page, "groupMarked");
    QMap<QString, QString> listed;
    for (int row = 0; row < marked->rowCount(); ++row)
        listed.insert(marked->item(row, 0)->text(), marked->item(row, 2)->text());
    QMap<QString, QString> expected;
    QList<GroupSummary::Member> all;
    QList<GroupSummary::Member> unmarked;
    for (const JournalRecord& record : records) {
        const GroupSummary::Member member{record.name,         record.finishedAt,
                                          record.extraversion, record.neuroticism,
                                          record.lie,          record.group};
        all << member;
        const ValidityMarks marks = ValidityMarks::of(record.answers, record.lie);
        if (marks.marks)
            expected.insert(record.name, marks.reasons().join(QStringLiteral("; ")));
        else
            unmarked << member;
    }
    QCOMPARE(expected.size(), 3);
    QCOMPARE(listed, expected);
    QVERIFY(listed.value(records[2].name).contains(QStringLiteral("57 ответов из 57 быстрее 1 с")));
    QVERIFY(listed.value(records[8].name).contains(QStringLiteral("искренность 8 из 9")));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("groupMarkedLine"))->text(),
             QStringLiteral("С отметками достоверности: 3 результата из 12. Они названы ниже с "
                            "причинами; на круге их точки не закрашены (наполовину закрашены, "
                            "где с ними есть и результаты без отметок)."));

    QTableWidget* both = tableOf(page, "groupWithoutMarked");
    QCOMPARE(both->horizontalHeaderItem(1)->text(), QStringLiteral("Все: 12 результатов"));
    QCOMPARE(both->horizontalHeaderItem(2)->text(), QStringLiteral("Без отметок: 9 результатов"));
    const GroupSummary::Summary whole = GroupSummary::summarize(all);
    const GroupSummary::Summary left = GroupSummary::summarize(unmarked);
    const QList<std::pair<GroupSummary::ScaleFigures, GroupSummary::ScaleFigures>> scales{
        {*whole.extraversion, *left.extraversion},
        {*whole.neuroticism, *left.neuroticism},
        {*whole.lie, *left.lie}};
    for (int row = 0; row < 3; ++row) {
        for (int side = 0; side < 2; ++side) {
            const GroupSummary::ScaleFigures& f =
                side == 0 ? scales[row].first : scales[row].second;
            const QString cell = both->item(row, 1 + side)->text();
            QVERIFY2(std::abs(figureOf(cell, 0) - f.mean) <= Rounding, qPrintable(cell));
            QVERIFY2(std::abs(figureOf(cell, 1) - f.deviation) <= Rounding, qPrintable(cell));
        }
    }
    for (int i = 0; i < left.temperaments.size(); ++i) {
        const GroupSummary::TemperamentCount& count = left.temperaments[i];
        if (i < 4) // the four temperaments, in both lists in the same order
            QCOMPARE(both->item(3 + i, 2)->text(),
                     QStringLiteral("%1 (%2 %)").arg(count.count).arg(count.percent));
    }
}

// The circle's words say how many results are marked at each of its places.
void GroupFiguresTest::markedInTheTable_data()
{
    QTest::addColumn<ValidityThresholds>("thresholds"); // the machine-wide settings' rules
    QTest::addColumn<QList<int>>("marked");             // of classWithMarked()
    QTest::addColumn<QStringList>("reasons");           // words of each one's tooltip

    QTest::newRow("the program's rules: too fast, all «Да», the lie score")
        << ValidityThresholds{} << QList<int>{2, 5, 8}
        << QStringList{"57 ответов из 57 быстрее 1 с", "ответов «Да»", "искренность 8 из 9"};
    ValidityThresholds quickAllowed;
    quickAllowed.fastMs = 300;
    QTest::newRow("quick answers allowed from 0,3 s")
        << quickAllowed << QList<int>{5, 8} << QStringList{"ответов «Да»", "искренность 8 из 9"};
    ValidityThresholds sincerer;
    sincerer.sincerity = 9;
    QTest::newRow("sincerity marked from 9")
        << sincerer << QList<int>{2, 5}
        << QStringList{"57 ответов из 57 быстрее 1 с", "ответов «Да»"};
}

// The table of results marks each result that meets any validity mark, under the rules the page
// is given, as the list does: ⚠ before its name, a pale red row, and its reasons in every cell's
// tooltip and for a screen reader.
void GroupFiguresTest::markedInTheTable()
{
    QFETCH(ValidityThresholds, thresholds);
    QFETCH(QList<int>, marked);
    QFETCH(QStringList, reasons);

    const QList<JournalRecord> records = classWithMarked();
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    GroupPageOptions options;
    options.thresholds = thresholds;
    GroupPage page(*source, groupFilter(QStringLiteral("8В")), nullptr, options);
    QTRY_VERIFY(page.isLoaded());

    const QAbstractItemModel* table =
        page.findChild<QTableView*>(QStringLiteral("groupTable"))->model();
    QCOMPARE(table->rowCount(), records.size());
    QStringList reasonsShown;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString shown = table->index(row, GroupTableModel::Name).data().toString();
        const qsizetype result =
            std::find_if(records.cbegin(), records.cend(),
                         [&](const JournalRecord& r) { return shown.endsWith(r.name); }) -
            records.cbegin();
        QVERIFY2(result < records.size(), qPrintable(shown));
        const bool isMarked = marked.contains(int(result));
        QCOMPARE(shown.startsWith(QStringLiteral("⚠ ")), isMarked);
        const QString expected =
            isMarked ? ValidityText::marks(ValidityMarks::of(records[result].answers,
                                                             records[result].lie, thresholds))
                     : QString();
        for (int column = 0; column < GroupTableModel::ColumnCount; ++column) {
            const QModelIndex index = table->index(row, column);
            QCOMPARE(index.data(Qt::BackgroundRole).value<QColor>() == QColor(255, 228, 228),
                     isMarked);
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), expected);
            QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), expected);
        }
        if (isMarked)
            reasonsShown << expected;
    }
    for (const QString& reason : reasons)
        QVERIFY2(reasonsShown.join(u'\n').contains(reason), qPrintable(reason));
}

void GroupFiguresTest::hollowPointsSaid()
{
    QList<JournalRecord> records = classWithMarked();
    // Places of their own: the marked one alone at 2/22, a marked and an unmarked at 22/2,
    // an unmarked one alone at 2/2.
    const auto place = [](JournalRecord& record, int e, int n) {
        record.extraversion = e;
        record.neuroticism = n;
    };
    place(records[2], 2, 22);
    place(records[5], 22, 2);
    place(records[0], 22, 2);
    place(records[1], 2, 2);
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    GroupPage page(*source, groupFilter(QStringLiteral("8В")));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(page.isLoaded());
    auto* chart = page.findChild<TemperamentChart*>();
    const QString said = chart->accessibleDescription();
    QVERIFY2(said.contains(QStringLiteral(
                 "экстраверсия 2, нейротизм 22: 1, с отметками достоверности 1 (не закрашено)")),
             qPrintable(said));
    QVERIFY(said.contains(QStringLiteral(
        "экстраверсия 22, нейротизм 2: 2, с отметками достоверности 1 (не закрашено)")));
    QVERIFY(said.contains(QStringLiteral("экстраверсия 2, нейротизм 2: 1;")) ||
            said.contains(QStringLiteral("экстраверсия 2, нейротизм 2: 1.")));
}

// The drawing itself, on a circle large enough to look inside a point: filled where no result is
// marked, hollow where all are, the left half filled where some are; a second group's squares in
// its own colour.
void GroupFiguresTest::hollowPointsDrawn_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("marked");
    QTest::addColumn<int>("series");
    QTest::addColumn<bool>("leftFilled");
    QTest::addColumn<bool>("rightFilled");
    QTest::newRow("none marked") << 1 << 0 << 0 << true << true;
    QTest::newRow("all marked: hollow") << 2 << 2 << 0 << false << false;
    QTest::newRow("some marked: half") << 3 << 1 << 0 << true << false;
    QTest::newRow("second group, none marked") << 1 << 0 << 1 << true << true;
    QTest::newRow("second group, all marked") << 1 << 1 << 1 << false << false;
}

void GroupFiguresTest::hollowPointsDrawn()
{
    QFETCH(int, count);
    QFETCH(int, marked);
    QFETCH(int, series);
    TemperamentChart chart;
    chart.resize(720, 720);
    chart.setDots({{{6, 6}, count, marked, series}});
    const QImage image = chart.grab().toImage();
    const double r = chart.chartGeometry().pointRadius;
    const QColor ink = series == 0 ? TemperamentChart::PointColour : TemperamentChart::SecondColour;
    const QColor background = chart.palette().color(QPalette::Window);
    const auto colourAt = [&](double dx) {
        const QPointF at = chart.pointPosition({6, 6}) + QPointF(dx * r, 0);
        return image.pixelColor((at * image.devicePixelRatio()).toPoint());
    };
    QFETCH(bool, leftFilled);
    QFETCH(bool, rightFilled);
    QCOMPARE(colourAt(-0.4), leftFilled ? ink : background);
    QCOMPARE(colourAt(0.4), rightFilled ? ink : background);
}

// A second group chosen on the page: both on one circle, with a legend, and each scale's figures
// side by side in the table, the logic's own.
void GroupFiguresTest::twoGroupsCompared()
{
    QList<JournalRecord> records = classOf(QStringLiteral("7А"), 14, 3);
    records += classOf(QStringLiteral("7Б"), 11, 4, 0.25); // more extraverted
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    GroupPage page(*source, groupFilter(QStringLiteral("7А")), nullptr,
                   {ValidityThresholds{}, {QStringLiteral("7А"), QStringLiteral("7Б")}});
    QTRY_VERIFY(page.isLoaded());
    auto* choice = page.findChild<QComboBox*>(QStringLiteral("groupCompareWith"));
    QCOMPARE(choice->count(), 2); // none, and the other group: not the page's own
    QCOMPARE(choice->itemText(1), QStringLiteral("7Б"));
    QVERIFY(page.findChild<QLabel*>(QStringLiteral("groupLegend"))->isHidden());

    QSignalSpy compared(&page, &GroupPage::compared);
    choice->setCurrentIndex(1);
    emit choice->activated(1);
    QVERIFY(compared.wait(10000));
    QVERIFY(page.second());
    QCOMPARE(page.second()->rows.size(), 11);
    auto* legend = page.findChild<QLabel*>(QStringLiteral("groupLegend"));
    QVERIFY(!legend->isHidden());
    QVERIFY(legend->text().contains(QStringLiteral("7Б (11)")));
    QVERIFY(page.findChild<TemperamentChart*>()->accessibleDescription().contains(
        QStringLiteral("Квадраты второй группы: ")));

    const GroupComparison expected = GroupComparison::of(GroupPage::membersOf(page.results().rows),
                                                         GroupPage::membersOf(page.second()->rows));
    QTableWidget* table = tableOf(page, "groupComparison");
    QVERIFY(!table->isHidden());
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("7А: среднее (ст. откл.)"));
    for (int row = 0; row < 3; ++row) {
        const GroupComparison::ScaleFigures& f = expected.scales[row];
        QVERIFY(f.welch && f.cohensD);
        const auto near = [](const QString& cell, int part, double value) {
            return std::abs(figureOf(cell, part) - value) <= Rounding;
        };
        QVERIFY(near(table->item(row, 1)->text(), 0, f.first.mean));
        QVERIFY(near(table->item(row, 1)->text(), 1, f.first.deviation));
        QVERIFY(near(table->item(row, 2)->text(), 0, f.second.mean));
        QVERIFY(near(table->item(row, 2)->text(), 1, f.second.deviation));
        QVERIFY(near(table->item(row, 3)->text(), 0, f.difference));
        QVERIFY(near(table->item(row, 4)->text(), 0, f.welch->lower));
        QVERIFY(near(table->item(row, 4)->text(), 1, f.welch->upper));
        QVERIFY(near(table->item(row, 5)->text(), 0, f.welch->t));
        QVERIFY(std::abs(figureOf(table->item(row, 5)->text(), 1) - f.welch->df) <= 0.05 + 1e-9);
        if (f.welch->p >= 0.001)
            QVERIFY(std::abs(figureOf(table->item(row, 6)->text()) - f.welch->p) <= 0.0005 + 1e-9);
        else
            QCOMPARE(table->item(row, 6)->text(), QStringLiteral("< 0,001"));
        QVERIFY(near(table->item(row, 7)->text(), 0, *f.cohensD));
    }

    // Chosen none again: one group, no legend, no table.
    choice->setCurrentIndex(0);
    emit choice->activated(0);
    QCOMPARE(compared.size(), 2);
    QVERIFY(!page.second());
    QVERIFY(legend->isHidden());
    QVERIFY(table->isHidden());
}

// The PDF holds the tables of the screen under their headings, with the same figures.
void GroupFiguresTest::figuresPrinted()
{
    QList<JournalRecord> records = classWithMarked();
    records += classOf(QStringLiteral("8Г"), 10, 5);
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    GroupPage page(*source, groupFilter(QStringLiteral("8В")), nullptr,
                   {ValidityThresholds{}, {QStringLiteral("8В"), QStringLiteral("8Г")}});
    QTRY_VERIFY(page.isLoaded());
    QSignalSpy compared(&page, &GroupPage::compared);
    page.compareWith(QStringLiteral("8Г"));
    QVERIFY(compared.wait(10000));

    const QString path = fixture.dir.filePath(QStringLiteral("8В.pdf"));
    QVERIFY(page.savePdf(path));
    const QString text = pdfText(path);
    const QString flat = text.simplified();
    for (const QString& heading :
         {QStringLiteral("Достоверность"), QStringLiteral("Надёжность шкал в этой группе"),
          QStringLiteral("Сравнение групп: 8В и 8Г"),
          QStringLiteral("С отметками достоверности: 3 результата из 12."),
          QStringLiteral("● 8В (12), ■ 8Г (10)")})
        QVERIFY2(flat.contains(heading), qPrintable(heading));
    // The figures of each table, cell for cell as on the screen.
    for (const char* name : {"groupReliability", "groupComparison", "groupMarked"}) {
        QTableWidget* table = tableOf(page, name);
        QVERIFY(table->rowCount() > 0);
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 1; column < table->columnCount(); ++column) {
                const QString cell = table->item(row, column)->text();
                QVERIFY2(flat.contains(cell), qPrintable(QStringLiteral("%1 %2/%3: %4")
                                                             .arg(QLatin1String(name))
                                                             .arg(row)
                                                             .arg(column)
                                                             .arg(cell)));
            }
        }
    }
    QTableWidget* items = tableOf(page, "groupItems");
    for (int row = 0; row < items->rowCount(); row += 7)
        QVERIFY(flat.contains(items->item(row, 3)->text()));
    QCOMPARE(flat.count(QStringLiteral("стр. ")), 1 + 3); // the table's page, then three
}

QTEST_MAIN(GroupFiguresTest)
#include "tst_groupfigures.moc"
