/*
 * Builds answer sheets from compact strings of "+" and "-" and lists of milliseconds, has
 * ValidityMarks judge them, and compares the marks and their Russian wording with what is
 * expected. Small helpers turn those strings and lists into an AnswerSheet; data slots fill tables
 * of cases, and the slots of the same name without _data run once per row. The last test draws its
 * sheets from a seeded random generator instead and checks only what share of them is marked. The
 * expected texts and numbers rest on the default thresholds, except where a test passes its own.
 */
#include "logic/AnswerSheet.h"
#include "logic/ValidityMarks.h"

#include "Protocols.h"

#include <QTest>

namespace {

using Times = QList<int>;

// `count` answers in turn, "+" for "Да" and "-" for "Нет", the first one `yesFirst`.
QString alternating(int count, bool yesFirst)
{
    // Even positions get the first answer, so a length of 3 gives "+-+" or "-+-". An odd length
    // ends on the answer it began with and an even one on the opposite, which the run rows below
    // use to keep neighbours from lengthening a run.
    QString answers;
    for (int i = 0; i < count; ++i)
        answers += ((i % 2 == 0) == yesFirst) ? u'+' : u'-';
    return answers;
}

QString repeated(int count, char answer)
{
    return QString(count, QChar::fromLatin1(answer));
}

// "+" everywhere but these items, which get "-"; or the other way round.
QString allBut(std::initializer_list<int> items, bool yes)
{
    // Items are numbered from 1 as in the questionnaire and the string from 0, hence the item - 1
    // below. An item outside 1 to 57 would index outside the string.
    QString answers = repeated(AnswerKey::ItemCount, yes ? '+' : '-');
    for (const int item : items)
        answers[item - 1] = yes ? u'-' : u'+';
    return answers;
}

// Times in runs: so many answers at so many milliseconds, in item order, 3 s for the rest.
Times times(std::initializer_list<std::pair<int, int>> runs)
{
    // The runs are laid end to end and only the remainder is padded: {{15, 999}} gives 15 times of
    // 999 and 42 of 3000. Runs that add up to more than 57 are not cut; protocol() catches that by
    // comparing the size.
    Times ms;
    for (const auto& [count, each] : runs)
        ms += Times(count, each);
    while (ms.size() < AnswerKey::ItemCount)
        ms << 3000;
    return ms;
}

// Every item takes 3 s except the named ones, given as pairs of item number, from 1, and
// milliseconds.
Times pauseAt(std::initializer_list<std::pair<int, int>> pauses)
{
    Times ms = times({});
    for (const auto& [item, each] : pauses)
        ms[item - 1] = each;
    return ms;
}

// Both inputs must hold at least ItemCount entries, as they are read by index. Any character other
// than "+" counts as "Нет".
AnswerSheet sheetOf(const QString& answers, const Times& ms)
{
    AnswerSheet sheet;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        sheet.answeredYes[i] = answers.at(i) == u'+';
        sheet.responseMs[i] = ms.at(i);
    }
    return sheet;
}

// It has 29 "Да" and 28 "Нет" with no two neighbours alike, so neither the run rule nor the
// yes-or-no rule can fire, and a row using it tests times or sincerity alone.
const QString Attentive = alternating(57, true);
// The speed text for 57 answers of 3000 ms each, which is what times({}) gives. A few long pauses
// leave it unchanged, since the median does not move.
const QString AttentiveSpeed = QStringLiteral("0 ответов из 57 быстрее 1 с, медиана 3,0 с");

// How a simulated testee answers.
enum class Kind { AllSame, RandomFast, Attentive };

// Fills a sheet for one testee and sets `lie` to the score that belongs to those same answers, so
// the two must be used together.
AnswerSheet simulated(Kind kind, QRandomGenerator& random, const Protocols::TraitModel& model,
                      int& lie)
{
    AnswerSheet sheet;
    // The row is drawn for every kind, though only Kind::Attentive uses it. Moving the call into
    // the branch could shift the random numbers the other kinds receive, and with them their
    // results from the fixed seed.
    const Protocols::KeyedRow row = model.keyedRow(random);
    if (kind == Kind::Attentive) {
        sheet = Protocols::sheetOf(row);
        lie = Protocols::lieOf(row);
    } else {
        // One draw serves the whole sheet for AllSame. RandomFast ignores it and draws afresh for
        // each item, because the conditional below calls the generator only in that case.
        const bool yes = random.bounded(2) == 1;
        for (bool& answer : sheet.answeredYes)
            answer = kind == Kind::AllSame ? yes : random.bounded(2) == 1;
        const auto keyed = Protocols::keyedAnswers();
        // Counts the lie-scale items answered the way the key scores them, giving the unstructured
        // sheets a score by the same key.
        lie = 0;
        for (int i = 0; i < AnswerKey::ItemCount; ++i)
            lie += (keyed[i].scale == Scale::Lie && sheet.answeredYes[i] == keyed[i].yes) ? 1 : 0;
    }
    // Attentive times: log-normal around a median of 3 s, with a testee's own pace (σ 0.3
    // between testees) and the items' spread about it (σ 0.5): over 7 s for one answer in 20,
    // under 1 s for about one in 40.
    const double pace = 0.3 * Protocols::normal(random);
    // Random fast times run from 200 to 999 ms, as bounded(800) stops at 799, so all 57 fall under
    // the default 1000. Attentive ones share the testee's pace and add a draw per item: with both
    // normal draws at -1 the time is 3000 * exp(-0.8), about 1348 ms.
    for (qint32& ms : sheet.responseMs) {
        ms = kind == Kind::RandomFast
                 ? qint32(200 + random.bounded(800))
                 : qint32(3000 * std::exp(pace + 0.5 * Protocols::normal(random)));
    }
    return sheet;
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace that holds Kind. It lets Kind serve as a test data column.
Q_DECLARE_METATYPE(Kind)

// The validity of one protocol: each rule at its threshold and on either side, the figures and
// reasons in words, a result without recorded times, pauses that mark nothing; then the rules'
// hits and misses on simulated testees.
class ValidityMarksTest : public QObject {
    Q_OBJECT
private slots:
    void protocol_data();
    void protocol();
    void thresholdsFromSettings();
    void median_data();
    void median();
    void simulated_data();
    void simulated();
};

void ValidityMarksTest::protocol_data()
{
    // Column names and types must match the QFETCH lines in protocol(). The marks travel as a
    // plain int of combined bits, which is why the rows cast the flags.
    QTest::addColumn<QString>("answers");
    QTest::addColumn<Times>("ms");
    QTest::addColumn<int>("lie");
    QTest::addColumn<int>("marks");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QStringList>("pauses");

    const int none = 0;
    QTest::newRow("attentive") << Attentive << times({}) << 3 << none << QStringList()
                               << AttentiveSpeed << QStringList();

    // Fifteen quick answers are the fewest that earn the mark. Sorted, the 29th of 57 times is one
    // of the 2000s, hence the median of 2,0 s.
    QTest::newRow("15 under 1 s") << Attentive << times({{15, 999}, {42, 2000}}) << 3
                                  << int(ValidityMarks::TooFast)
                                  << QStringList{QStringLiteral(
                                         "15 ответов из 57 быстрее 1 с, медиана 2,0 с")}
                                  << QStringLiteral("15 ответов из 57 быстрее 1 с, медиана 2,0 с")
                                  << QStringList();
    QTest::newRow("14 under 1 s") << Attentive << times({{14, 999}, {43, 2000}}) << 3 << none
                                  << QStringList()
                                  << QStringLiteral("14 ответов из 57 быстрее 1 с, медиана 2,0 с")
                                  << QStringList();
    // The comparison is strict: an answer of exactly 1000 ms is not quick.
    QTest::newRow("15 at exactly 1 s")
        << Attentive << times({{15, 1000}, {42, 2000}}) << 3 << none << QStringList()
        << QStringLiteral("0 ответов из 57 быстрее 1 с, медиана 2,0 с") << QStringList();
    // With 30 of the 57 times at 800 ms, the 29th in order is a quick one, so the median falls to
    // 0,8 s.
    QTest::newRow("most under 1 s")
        << Attentive << times({{30, 800}}) << 3 << int(ValidityMarks::TooFast)
        << QStringList{QStringLiteral("30 ответов из 57 быстрее 1 с, медиана 0,8 с")}
        << QStringLiteral("30 ответов из 57 быстрее 1 с, медиана 0,8 с") << QStringList();
    // This row and the next two fix the Russian plural: 21 takes "ответ", 22 "ответа", but 11
    // "ответов" although it ends in 1.
    QTest::newRow("21: one form") << Attentive << times({{21, 500}}) << 3
                                  << int(ValidityMarks::TooFast)
                                  << QStringList{QStringLiteral(
                                         "21 ответ из 57 быстрее 1 с, медиана 3,0 с")}
                                  << QStringLiteral("21 ответ из 57 быстрее 1 с, медиана 3,0 с")
                                  << QStringList();
    QTest::newRow("22: few form") << Attentive << times({{22, 500}}) << 3
                                  << int(ValidityMarks::TooFast)
                                  << QStringList{QStringLiteral(
                                         "22 ответа из 57 быстрее 1 с, медиана 3,0 с")}
                                  << QStringLiteral("22 ответа из 57 быстрее 1 с, медиана 3,0 с")
                                  << QStringList();
    QTest::newRow("11: many form")
        << Attentive << times({{11, 500}}) << 3 << none << QStringList()
        << QStringLiteral("11 ответов из 57 быстрее 1 с, медиана 3,0 с") << QStringList();

    // Kept before times were recorded: zeros, which are neither quick nor pauses.
    QTest::newRow("no times") << Attentive << Times(57, 0) << 3 << none << QStringList()
                              << QStringLiteral("время ответов не записано") << QStringList();
    // The 20 zeros drop out of both the count and the total, so the text says 37 of 37. The mark
    // still depends on the number of quick answers, here well over 15.
    QTest::newRow("some times missing")
        << Attentive << times({{20, 0}, {37, 800}}) << 3 << int(ValidityMarks::TooFast)
        << QStringList{QStringLiteral("37 ответов из 37 быстрее 1 с, медиана 0,8 с")}
        << QStringLiteral("37 ответов из 37 быстрее 1 с, медиана 0,8 с") << QStringList();
    // One zero leaves 56 times. The 28th is 1000 and the 29th is 2000, so the median is their
    // mean, 1500 ms.
    QTest::newRow("even count: the middle two")
        << Attentive << times({{1, 0}, {28, 1000}, {28, 2000}}) << 3 << none << QStringList()
        << QStringLiteral("0 ответов из 56 быстрее 1 с, медиана 1,5 с") << QStringList();

    // The first part ends on "+" and the last begins with "+", so the run of "-" is exactly 15
    // long; 21 + 15 + 21 makes 57.
    QTest::newRow("run of 15") << alternating(21, true) + repeated(15, '-') + alternating(21, true)
                               << times({}) << 3 << int(ValidityMarks::SameAnswer)
                               << QStringList{QStringLiteral("15 ответов «Нет» подряд")}
                               << AttentiveSpeed << QStringList();
    QTest::newRow("run of 14") << alternating(21, true) + repeated(14, '-') + alternating(22, true)
                               << times({}) << 3 << none << QStringList() << AttentiveSpeed
                               << QStringList();
    // No different answer follows this run to close it, so a count that looked at runs only when
    // the answer changes would miss it.
    QTest::newRow("run of 15 to the last item")
        << alternating(42, true) + repeated(15, '+') << times({}) << 3
        << int(ValidityMarks::SameAnswer) << QStringList{QStringLiteral("15 ответов «Да» подряд")}
        << AttentiveSpeed << QStringList();
    // The closing part starts with "-" here; starting with "+" would make the run 22 long.
    QTest::newRow("run of 21") << alternating(18, true) + repeated(21, '+') + alternating(18, false)
                               << times({}) << 3 << int(ValidityMarks::SameAnswer)
                               << QStringList{QStringLiteral("21 ответ «Да» подряд")}
                               << AttentiveSpeed << QStringList();
    QTest::newRow("run of 22") << alternating(17, true) + repeated(22, '-') + alternating(18, true)
                               << times({}) << 3 << int(ValidityMarks::SameAnswer)
                               << QStringList{QStringLiteral("22 ответа «Нет» подряд")}
                               << AttentiveSpeed << QStringList();

    // The five "Нет" are spread out so that no run of "Да" is longer than 9, which keeps the
    // SameAnswer mark out of this row. The limits are inclusive: 52 and 5 are marked, 51 and 6 are
    // not.
    QTest::newRow("52 yes") << allBut({10, 20, 30, 40, 50}, true) << times({}) << 3
                            << int(ValidityMarks::YesOrNoToAll)
                            << QStringList{QStringLiteral("52 ответа «Да» из 57")} << AttentiveSpeed
                            << QStringList();
    QTest::newRow("51 yes") << allBut({5, 10, 20, 30, 40, 50}, true) << times({}) << 3 << none
                            << QStringList() << AttentiveSpeed << QStringList();
    QTest::newRow("5 yes") << allBut({10, 20, 30, 40, 50}, false) << times({}) << 3
                           << int(ValidityMarks::YesOrNoToAll)
                           << QStringList{QStringLiteral("5 ответов «Да» из 57")} << AttentiveSpeed
                           << QStringList();
    QTest::newRow("6 yes") << allBut({5, 10, 20, 30, 40, 50}, false) << times({}) << 3 << none
                           << QStringList() << AttentiveSpeed << QStringList();
    // Two marks from one set of answers, with their reasons in a fixed order. A sincerity of 6
    // stays just below its own threshold of 7 and adds nothing.
    QTest::newRow("all no") << repeated(57, '-') << times({}) << 6
                            << int(ValidityMarks::SameAnswer | ValidityMarks::YesOrNoToAll)
                            << QStringList{QStringLiteral("57 ответов «Нет» подряд"),
                                           QStringLiteral("0 ответов «Да» из 57")}
                            << AttentiveSpeed << QStringList();

    QTest::newRow("sincerity 7") << Attentive << times({}) << 7 << int(ValidityMarks::Lie)
                                 << QStringList{QStringLiteral("искренность 7 из 9")}
                                 << AttentiveSpeed << QStringList();
    QTest::newRow("sincerity 6") << Attentive << times({}) << 6 << none << QStringList()
                                 << AttentiveSpeed << QStringList();

    // Reasons are compared as a list, so their order matters: speed, run, yes or no to all,
    // sincerity.
    QTest::newRow("every mark, in order")
        << repeated(57, '+') << times({{57, 400}}) << 9
        << int(ValidityMarks::TooFast | ValidityMarks::SameAnswer | ValidityMarks::YesOrNoToAll |
               ValidityMarks::Lie)
        << QStringList{QStringLiteral("57 ответов из 57 быстрее 1 с, медиана 0,4 с"),
                       QStringLiteral("57 ответов «Да» подряд"),
                       QStringLiteral("57 ответов «Да» из 57"),
                       QStringLiteral("искренность 9 из 9")}
        << QStringLiteral("57 ответов из 57 быстрее 1 с, медиана 0,4 с") << QStringList();

    // Pauses are named and mark nothing; the minutes are rounded to the nearest.
    QTest::newRow("pause of 3 minutes")
        << Attentive << pauseAt({{31, 180000}}) << 3 << none << QStringList() << AttentiveSpeed
        << QStringList{QStringLiteral("пауза 3 мин на вопросе 31")};
    // A pause must be longer than 120000 ms. The extra millisecond on item 57 makes it one, and
    // rounding still shows 2 minutes.
    QTest::newRow("2 minutes is no pause, just over is")
        << Attentive << pauseAt({{2, 120000}, {57, 120001}}) << 3 << none << QStringList()
        << AttentiveSpeed << QStringList{QStringLiteral("пауза 2 мин на вопросе 57")};
    // 150000 ms is 2.5 minutes and is shown as 3, so a half rounds up.
    QTest::newRow("pauses in item order")
        << Attentive << pauseAt({{1, 150000}, {40, 3600000}}) << 3 << none << QStringList()
        << AttentiveSpeed
        << QStringList{QStringLiteral("пауза 3 мин на вопросе 1"),
                       QStringLiteral("пауза 60 мин на вопросе 40")};
}

void ValidityMarksTest::protocol()
{
    QFETCH(QString, answers);
    QFETCH(Times, ms);
    QFETCH(int, lie);
    QFETCH(int, marks);
    QFETCH(QStringList, reasons);
    QFETCH(QString, speed);
    QFETCH(QStringList, pauses);
    // A row of the wrong length fails here, before sheetOf() reads the answers and times by index.
    QCOMPARE(answers.size(), AnswerKey::ItemCount);
    QCOMPARE(ms.size(), AnswerKey::ItemCount);

    const ValidityMarks v = ValidityMarks::of(sheetOf(answers, ms), lie);
    QCOMPARE(int(v.marks), marks);
    QCOMPARE(v.reasons(), reasons);
    QCOMPARE(v.speedText(), speed);
    QCOMPARE(v.pauseTexts(), pauses);
    // The share is taken over all 57 items, whether or not their times were recorded.
    QCOMPARE(v.yesShare, answers.count(u'+') / 57.0);
}

// Other thresholds, as the settings may give them, change both the marks and their words.
void ValidityMarksTest::thresholdsFromSettings()
{
    ValidityThresholds t;
    t.fastMs = 1500;
    t.fastAnswers = 10;
    t.sameAnswerRun = 10;
    t.yesAtLeast = 40;
    t.yesAtMost = 10;
    t.sincerity = 5;
    t.pauseMs = 60000;
    // 10 "Нет" in a row, then "Да" in runs of 7: 42 "Да" in all; 10 answers in 1.2 s; one of 61 s.
    QString answers = repeated(10, '-');
    // Length 10 to 56 is reached one answer at a time, and "-" falls at lengths 17, 25, 33, 41 and
    // 49. That leaves 47 - 5 = 42 "Да", above the 40 set here, and the only run to reach 10 is the
    // opening one of "Нет".
    while (answers.size() < AnswerKey::ItemCount)
        answers += answers.size() % 8 == 1 ? u'-' : u'+';
    // Items 1 to 10 take 1200 ms, item 11 takes 61000 and the rest 3000, so the tenth quick answer
    // just meets fastAnswers and item 11 is just over pauseMs.
    const Times ms = times({{10, 1200}, {1, 61000}});
    const ValidityMarks v = ValidityMarks::of(sheetOf(answers, ms), 5, t);
    QCOMPARE(int(v.marks), int(ValidityMarks::TooFast | ValidityMarks::SameAnswer |
                               ValidityMarks::YesOrNoToAll | ValidityMarks::Lie));
    // The limit named in the text follows fastMs: 1500 ms is written as 1,5 s.
    QCOMPARE(v.speedText(), QStringLiteral("10 ответов из 57 быстрее 1,5 с, медиана 3,0 с"));
    QCOMPARE(v.pauseTexts(), QStringList{QStringLiteral("пауза 1 мин на вопросе 11")});
    // The same threshold decides here as in the marks: 5 is enough under `t`, while without it 6
    // passes and 7 does not.
    QVERIFY(ValidityMarks::unreliableLie(5, t));
    QVERIFY(!ValidityMarks::unreliableLie(6));
    QVERIFY(ValidityMarks::unreliableLie(7));

    // The same sheet by default earns nothing: 1200 ms is not under 1 s, a run of 10 is below 15,
    // 42 "Да" lies between 5 and 52, and 5 is below 7.
    const ValidityMarks byDefault = ValidityMarks::of(sheetOf(answers, ms), 5);
    QCOMPARE(int(byDefault.marks), 0);
}

// Evenly spaced times, one per item. With a positive step the median is the 29th, from + 28 *
// step.
Times spread(int from, int step)
{
    Times ms;
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        ms << from + i * step;
    return ms;
}

void ValidityMarksTest::median_data()
{
    QTest::addColumn<Times>("ms");
    QTest::addColumn<double>("median");
    // The times run from 137 to 57 * 137 and are reversed, so a median taken from item order
    // without sorting would only pass by the symmetry of the middle; the expected value is 29 *
    // 137 = 3973.
    Times descending = spread(137, 137);
    std::reverse(descending.begin(), descending.end());
    QTest::newRow("all different, last first") << descending << 29 * 137.0;
    QTest::newRow("close together") << spread(2000, 1) << 2028.0;
    QTest::newRow("all long") << spread(40000, 1000) << 68000.0;
    QTest::newRow("the middle just past the quick ones") << times({{27, 500}}) << 3000.0;
    // Every second item up to index 52 becomes quick, 27 in all, leaving 30 long ones. The 29th
    // time in order is therefore the second shortest long one, at index 3: 33000 + 777 * 3 =
    // 35331.
    Times mostlyLong = spread(33000, 777);
    for (int i = 0; i < 27; ++i)
        mostlyLong[i * 2] = 100 + i;
    QTest::newRow("the middle among the long ones") << mostlyLong << 33000 + 777 * 3.0;
    // With the first time set to zero, 56 remain, from 200 to 5700. The 28th is 2900 and the 29th
    // 3000, giving 2950.
    Times even = spread(100, 100);
    even[0] = 0;
    QTest::newRow("56 times: between the middle two") << even << 2950.0;
}

// The median of the recorded times, wherever in their range the middle falls.
void ValidityMarksTest::median()
{
    QFETCH(Times, ms);
    QFETCH(double, median);
    const ValidityMarks v = ValidityMarks::of(sheetOf(Attentive, ms), 0);
    // The median may be absent, so it is checked before it is dereferenced; QVERIFY leaves the
    // function on failure.
    QVERIFY(v.medianMs);
    QCOMPARE(*v.medianMs, median);
}

void ValidityMarksTest::simulated_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("atLeast");
    QTest::addColumn<double>("atMost");
    // The bounds are shares of the simulated sheets, both inclusive. For attentive testees the
    // upper one matters: at most 250 of the 5,000 may be marked by mistake.
    QTest::newRow("all the same answer") << Kind::AllSame << 0.95 << 1.0;
    QTest::newRow("at random, under 1 s each") << Kind::RandomFast << 0.90 << 1.0;
    QTest::newRow("attentive") << Kind::Attentive << 0.0 << 0.05;
}

// Share of simulated protocols marked for how they were answered (too fast, one answer over and
// over, yes or no to everything), 5,000 of each kind from a fixed seed. The lie scale is left
// out: it judges sincerity, not attention, and an attentive testee who answers to look good
// should be marked by it.
void ValidityMarksTest::simulated()
{
    QFETCH(Kind, kind);
    QFETCH(double, atLeast);
    QFETCH(double, atMost);
    // Each kind has its own seed, so a row gives the same sheets whether it runs alone or with the
    // others. The model takes its numbers from this generator before the sheets do, so the order
    // of these steps is part of the result.
    QRandomGenerator random(2027 + int(kind));
    const Protocols::TraitModel model(random);
    constexpr int Count = 5000;
    const ValidityMarks::Marks answeringMarks =
        ValidityMarks::TooFast | ValidityMarks::SameAnswer | ValidityMarks::YesOrNoToAll;
    int marked = 0;
    for (int i = 0; i < Count; ++i) {
        int lie = 0;
        // The leading :: is needed: inside the class the bare name finds the test slot, not the
        // helper function.
        const AnswerSheet sheet = ::simulated(kind, random, model, lie);
        // A sheet with several of these marks still counts once, and one marked only for its lie
        // score does not count.
        marked += (ValidityMarks::of(sheet, lie).marks & answeringMarks) ? 1 : 0;
    }
    // Without the cast the integer division would give 0 for any share below 1.
    const double share = double(marked) / Count;
    qInfo("%d of %d marked (%.2f %%)", marked, Count, 100 * share);
    QVERIFY2(share >= atLeast && share <= atMost, qPrintable(QString::number(share)));
}

// This main creates no application object, so nothing tested here may depend on one.
QTEST_APPLESS_MAIN(ValidityMarksTest)
#include "tst_validitymarks.moc"
