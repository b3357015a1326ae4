/*
 * Checks the answer key and the scoring of a run against it. The key tests come down to facts
 * about the sets: items 1 to 57 occur once each, and each set has a known scale, answer and size.
 * The run tests feed captions to recordAnswer(), either for all items in order or for one item,
 * and compare the three scores. The expected totals follow from the set sizes, so a changed key
 * must be matched in both tables.
 */
#include "logic/AnswerKey.h"
#include "logic/TestRun.h"

#include <QTest>

#include <functional>
#include <set>

namespace {

using AnswerFor = std::function<QString(int item)>;

// Takes the answer of the first set that holds the item, which is enough because no item is in two
// sets. An item in no set gives an empty string.
QString keyedAnswer(int item)
{
    for (const KeyedItems& set : AnswerKey::sets()) {
        if (std::ranges::find(set.items, item) != set.items.end())
            return set.keyedAnswer.toString();
    }
    return QString();
}

// Gives "Да" for whatever is not keyed "Да", so an item without a key would get it as well.
QString againstKey(int item)
{
    return keyedAnswer(item) == AnswerKey::Yes ? AnswerKey::No.toString()
                                               : AnswerKey::Yes.toString();
}

} // namespace

class TestRunTest : public QObject {
    Q_OBJECT
private slots:
    void keyCoversEveryItemOnce();
    void keySetSizes_data();
    void keySetSizes();
    void wholeRun_data();
    void wholeRun();
    void singleAnswer_data();
    void singleAnswer();
    void progressAndFinish();
};

void TestRunTest::keyCoversEveryItemOnce()
{
    // A multiset keeps repeats that a set would hide. The total of 57 together with one of each
    // number also rules out items outside 1..57.
    std::multiset<int> items;
    for (const KeyedItems& set : AnswerKey::sets())
        items.insert(set.items.begin(), set.items.end());
    QCOMPARE(items.size(), std::size_t(AnswerKey::ItemCount));
    for (int item = 1; item <= AnswerKey::ItemCount; ++item)
        QCOMPARE(items.count(item), std::size_t(1));
}

void TestRunTest::keySetSizes_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("size");
    // The first column is an index into AnswerKey::sets(), so reordering the sets breaks these
    // rows. The sizes add up to the scale maximums: 9 + 15 = 24 for E, 24 for N, 6 + 3 = 9 for L,
    // 57 in all.
    QTest::newRow("E no") << 0 << int(Scale::Extraversion) << "Нет" << 9;
    QTest::newRow("E yes") << 1 << int(Scale::Extraversion) << "Да" << 15;
    QTest::newRow("N yes") << 2 << int(Scale::Neuroticism) << "Да" << 24;
    QTest::newRow("L no") << 3 << int(Scale::Lie) << "Нет" << 6;
    QTest::newRow("L yes") << 4 << int(Scale::Lie) << "Да" << 3;
}

void TestRunTest::keySetSizes()
{
    QFETCH(int, set);
    const KeyedItems& keyed = AnswerKey::sets()[set];
    QTEST(int(keyed.scale), "scale");
    QTEST(keyed.keyedAnswer.toString(), "answer");
    QTEST(int(keyed.items.size()), "size");
}

void TestRunTest::wholeRun_data()
{
    QTest::addColumn<AnswerFor>("answerFor");
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    QTest::addColumn<int>("lie");
    // The same answer throughout scores just the sets keyed to it: "Да" gives 15, 24 and 3, "Нет"
    // gives 9, 0 and 6.
    QTest::newRow("all yes") << AnswerFor([](int) { return QStringLiteral("Да"); }) << 15 << 24
                             << 3;
    QTest::newRow("all no") << AnswerFor([](int) { return QStringLiteral("Нет"); }) << 9 << 0 << 6;
    QTest::newRow("keyed") << AnswerFor(keyedAnswer) << 24 << 24 << 9;
    QTest::newRow("against the key") << AnswerFor(againstKey) << 0 << 0 << 0;
    // Captions are matched with their case; one that is neither "Да" nor "Нет" adds nothing, yet
    // the run still goes through to its end.
    QTest::newRow("lower case") << AnswerFor([](int) { return QStringLiteral("да"); }) << 0 << 0
                                << 0;
    QTest::newRow("neither caption") << AnswerFor([](int) { return QStringLiteral("Yes"); }) << 0
                                     << 0 << 0;
}

void TestRunTest::wholeRun()
{
    QFETCH(AnswerFor, answerFor);
    TTestRun run;
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        // Before an answer, QuestionNo is the item about to be answered, counted from 1, and the
        // run is still open even at item 57.
        QVERIFY(!run.isFinished());
        QCOMPARE(run.QuestionNo, item);
        run.recordAnswer(answerFor(item));
        // An answer adds at most one point over all three scales together, so the sum cannot pass
        // the number of answers given.
        QVERIFY(run.ExtraversionScore + run.NeuroticismScore + run.LieScore <= item);
    }
    QVERIFY(run.isFinished());
    QCOMPARE(run.QuestionNo, 58);
    QTEST(run.ExtraversionScore, "extraversion");
    QTEST(run.NeuroticismScore, "neuroticism");
    QTEST(run.LieScore, "lie");
}

void TestRunTest::singleAnswer_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    QTest::addColumn<int>("lie");
    QTest::newRow("6 yes is a lie") << 6 << "Да" << 0 << 0 << 1;
    QTest::newRow("6 no scores nothing") << 6 << "Нет" << 0 << 0 << 0;
    QTest::newRow("12 no is a lie") << 12 << "Нет" << 0 << 0 << 1;
    QTest::newRow("5 no is extraversion") << 5 << "Нет" << 1 << 0 << 0;
    QTest::newRow("1 yes is extraversion") << 1 << "Да" << 1 << 0 << 0;
    QTest::newRow("2 yes is neuroticism") << 2 << "Да" << 0 << 1 << 0;
    QTest::newRow("2 no scores nothing") << 2 << "Нет" << 0 << 0 << 0;
    // The caption has to match whole: a trailing space or a button's mnemonic ampersand costs the
    // point, though item 1 is keyed "Да".
    QTest::newRow("trailing space") << 1 << "Да " << 0 << 0 << 0;
    QTest::newRow("empty caption") << 1 << "" << 0 << 0 << 0;
    QTest::newRow("mnemonic ampersand") << 1 << "&Да" << 0 << 0 << 0;
}

void TestRunTest::singleAnswer()
{
    QFETCH(int, item);
    QFETCH(QString, caption);
    TTestRun run;
    // Scoring depends on the current number alone, so a run can be set to an item without
    // answering those before it.
    run.QuestionNo = item;
    run.recordAnswer(caption);
    // The run moves on whether or not the caption scored or was recognised.
    QCOMPARE(run.QuestionNo, item + 1);
    QTEST(run.ExtraversionScore, "extraversion");
    QTEST(run.NeuroticismScore, "neuroticism");
    QTEST(run.LieScore, "lie");
}

void TestRunTest::progressAndFinish()
{
    TTestRun run;
    QCOMPARE(run.progressCaption(), QStringLiteral("1/57"));
    // 56 answers lead from item 1 to item 57. The caption shows the current item, not the answers
    // given, so it reads 57/57 while one answer is still due.
    for (int answered = 1; answered <= 56; ++answered)
        run.recordAnswer(u"Нет");
    QCOMPARE(run.progressCaption(), QStringLiteral("57/57"));
    QVERIFY(!run.isFinished());
    // The last answer is what finishes the run, taking the number to 58, one past the last item.
    run.recordAnswer(u"Нет");
    QVERIFY(run.isFinished());
    QCOMPARE(run.QuestionNo, 58);
}

QTEST_GUILESS_MAIN(TestRunTest)
#include "tst_testrun.moc"
