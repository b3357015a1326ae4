/*
 * Checks the text of the result report: the band named after a score, the five lines of a report
 * and the date line in several locales. Qt Test pairs a slot with the `_data` slot of the same
 * stem and runs it once per row, on the same test object, so the tests keep nothing between rows.
 * The band tests pin the cut-offs by themselves; the report test then checks them again as part of
 * whole lines. A report is built in two ways, from a finished run with a date and from stored
 * scores with a ready date line, and both must give the same text.
 */
#include "logic/ReportFile.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"

#include <QDate>
#include <QTest>

class ResultReportTest : public QObject {
    Q_OBJECT
private slots:
    void sevenBands_data();
    void sevenBands();
    void lieBands_data();
    void lieBands();
    void reportLines_data();
    void reportLines();
    void dateLine_data();
    void dateLine();
    void dateLineWithForeignDigits();
};

void ResultReportTest::sevenBands_data()
{
    // QFETCH and QTEST look columns up by these names at run time, with the type given here, so a
    // renamed or retyped column has to change in the test slot too.
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("extraversion");
    QTest::addColumn<QString>("neuroticism");
    // The rows stand at both ends of a band, so a cut-off moved by one fails: 0-2, 3-6, 7-10,
    // 11-14, 15-18, 19-22 and 23-24. One score serves both scales because they share these limits;
    // only the words differ. Each band text brings its own leading space and brackets.
    QTest::newRow("0") << 0 << " (Сверх интроверт)" << " (Сверх конкордант)";
    QTest::newRow("2") << 2 << " (Сверх интроверт)" << " (Сверх конкордант)";
    QTest::newRow("3") << 3 << " (Интроверт)" << " (Конкордант)";
    QTest::newRow("6") << 6 << " (Интроверт)" << " (Конкордант)";
    QTest::newRow("7") << 7 << " (Потенциальный интроверт)" << " (Потенциальный конкордант)";
    QTest::newRow("10") << 10 << " (Потенциальный интроверт)" << " (Потенциальный конкордант)";
    QTest::newRow("11") << 11 << " (Амбиверт)" << " (Нормостеник)";
    QTest::newRow("14") << 14 << " (Амбиверт)" << " (Нормостеник)";
    QTest::newRow("15") << 15 << " (Потенциальный экстраверт)" << " (Потенциальный дискордант)";
    QTest::newRow("18") << 18 << " (Потенциальный экстраверт)" << " (Потенциальный дискордант)";
    QTest::newRow("19") << 19 << " (Экстраверт)" << " (Дискордант)";
    QTest::newRow("22") << 22 << " (Экстраверт)" << " (Дискордант)";
    QTest::newRow("23") << 23 << " (Сверх экстраверт)" << " (Сверх дискордант)";
    QTest::newRow("24") << 24 << " (Сверх экстраверт)" << " (Сверх дискордант)";
}

void ResultReportTest::sevenBands()
{
    QFETCH(int, score);
    QTEST(ResultReport::extraversionBand(score), "extraversion");
    QTEST(ResultReport::neuroticismBand(score), "neuroticism");
}

void ResultReportTest::lieBands_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("band");
    // The lie scale has three bands, 0-3, 4-6 and 7-9, and ends at 9 where the other two scales
    // reach 24.
    QTest::newRow("0") << 0 << " (Откровенный)";
    QTest::newRow("3") << 3 << " (Откровенный)";
    QTest::newRow("4") << 4 << " (Ситуативный)";
    QTest::newRow("6") << 6 << " (Ситуативный)";
    QTest::newRow("7") << 7 << " (Лживый)";
    QTest::newRow("9") << 9 << " (Лживый)";
}

void ResultReportTest::lieBands()
{
    QFETCH(int, score);
    QTEST(ResultReport::lieBand(score), "band");
}

void ResultReportTest::reportLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    QTest::addColumn<int>("lie");
    QTest::addColumn<QStringList>("scoreLines");
    QTest::newRow("all yes") << "Иванов Иван Иванович" << 15 << 24 << 3
                             << QStringList{"Экстраверсия: 15 (Потенциальный экстраверт)",
                                            "Нейротизм: 24 (Сверх дискордант)",
                                            "Искренность: 3 (Откровенный)"};
    QTest::newRow("all no") << "Петров" << 9 << 0 << 6
                            << QStringList{"Экстраверсия: 9 (Потенциальный интроверт)",
                                           "Нейротизм: 0 (Сверх конкордант)",
                                           "Искренность: 6 (Ситуативный)"};
    // The name must come back exactly as given, with its leading, doubled and trailing spaces.
    QTest::newRow("spaces kept") << "  Сидоров  Сидор " << 12 << 11 << 7
                                 << QStringList{"Экстраверсия: 12 (Амбиверт)",
                                                "Нейротизм: 11 (Нормостеник)",
                                                "Искренность: 7 (Лживый)"};
}

void ResultReportTest::reportLines()
{
    QFETCH(QString, name);
    QFETCH(QStringList, scoreLines);
    QFETCH(int, extraversion);
    QFETCH(int, neuroticism);
    QFETCH(int, lie);
    TTestRun run;
    // The run is put straight into its finished state, one past item 57, with no answers recorded.
    run.QuestionNo = 58;
    run.ExtraversionScore = extraversion;
    run.NeuroticismScore = neuroticism;
    run.LieScore = lie;

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QStringList lines = ResultReport::build(name, QDate(2009, 3, 5), run, russian);
    // QCOMPARE returns from the slot on failure, so the indexing below is not reached with a
    // shorter list.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], name);
    QCOMPARE(lines[1], QStringLiteral("05.03.2009"));
    // The score lines follow the name and the date, in the order extraversion, neuroticism, lie.
    QCOMPARE(lines.mid(2), scoreLines);

    // The journal rebuilds the report from the stored date line, which is kept as it was shown.
    const QString keptDateLine = QStringLiteral("5 Mar 2009");
    // Swapping the date in a copy of the first report makes the comparison prove two things: the
    // given date text is used untouched, and the other four lines agree.
    QStringList fromJournal = lines;
    fromJournal[1] = keptDateLine;
    QCOMPARE(ResultReport::build(name, keptDateLine, extraversion, neuroticism, lie), fromJournal);
}

void ResultReportTest::dateLine_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    // Day and month differ (5 March), so their order shows: 05.03 in the first two locales, 3/5 in
    // the American one. The year has four digits in the Russian line and two in the others.
    QTest::newRow("russian") << QLocale(QLocale::Russian, QLocale::Russia) << "05.03.2009";
    QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany) << "05.03.09";
    QTest::newRow("american") << QLocale(QLocale::English, QLocale::UnitedStates) << "3/5/09";
}

void ResultReportTest::dateLine()
{
    QFETCH(QLocale, locale);
    QTEST(ResultReport::dateLine(QDate(2009, 3, 5), locale), "expected");
}

void ResultReportTest::dateLineWithForeignDigits()
{
    // Eastern Arabic digits have no place in Windows-1251: the date must still be written.
    const QString line =
        ResultReport::dateLine(QDate(2009, 3, 5), QLocale(QLocale::Arabic, QLocale::Egypt));
    QVERIFY(ReportFile::canEncode(line));
    // The test asks for the plain digits of year, day and month, but leaves their order and
    // separators open. The line itself is printed if the check fails.
    QVERIFY2(line.contains(u"2009") && line.contains(u'5') && line.contains(u'3'), qPrintable(line));
}

// Supplies a main() with a QCoreApplication and no GUI. The moc output has to be included after
// the class, since Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(ResultReportTest)
#include "tst_resultreport.moc"
