/*
 * Checks which characters a name may take, one at a time through isAccepted() and then in whole
 * pasted strings through filter(), which drops what it refuses, keeps the rest in order and tells
 * whether anything was dropped. The two differ on the carriage return: it is accepted as a single
 * character but removed from pasted text.
 */
#include "logic/NameFilter.h"

#include <QTest>

class NameFilterTest : public QObject {
    Q_OBJECT
private slots:
    void character_data();
    void character();
    void pastedText_data();
    void pastedText();
};

void NameFilterTest::character_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("А") << QChar(u'А') << true;
    QTest::newRow("я") << QChar(u'я') << true;
    QTest::newRow("Я") << QChar(u'Я') << true;
    QTest::newRow("а") << QChar(u'а') << true;
    QTest::newRow("space") << QChar(u' ') << true;
    QTest::newRow("backspace") << QChar(u'\b') << true;
    QTest::newRow("enter") << QChar(u'\r') << true;
    // The letters А to я are one unbroken run, U+0410 to U+044F. Ё is U+0401 and ё is U+0451, so
    // both fall outside it.
    QTest::newRow("Ё") << QChar(u'Ё') << false;
    QTest::newRow("ё") << QChar(u'ё') << false;
    QTest::newRow("hyphen") << QChar(u'-') << false;
    QTest::newRow("apostrophe") << QChar(u'\'') << false;
    QTest::newRow("digit") << QChar(u'7') << false;
    QTest::newRow("latin") << QChar(u'a') << false;
    QTest::newRow("ctrl+v") << QChar(u'\x16') << false;
    QTest::newRow("tab") << QChar(u'\t') << false;
    QTest::newRow("ukrainian і") << QChar(u'і') << false;
    QTest::newRow("no-break space") << QChar(u'\u00A0') << false;
    // U+040F and U+0450 stand right beside the two ends of the run, so a bound off by one would
    // let one of them in.
    QTest::newRow("just below А") << QChar(u'\u040F') << false;
    QTest::newRow("just above я") << QChar(u'\u0450') << false;
}

void NameFilterTest::character()
{
    QFETCH(QChar, c);
    QTEST(NameFilter::isAccepted(c), "accepted");
}

void NameFilterTest::pastedText_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("refusedAny");
    QTest::newRow("clean") << "Иванов Иван" << "Иванов Иван" << false;
    QTest::newRow("hyphenated") << "Римский-Корсаков" << "РимскийКорсаков" << true;
    QTest::newRow("line break") << "Иванов\r\nИван" << "ИвановИван" << true;
    QTest::newRow("latin only") << "Smith" << "" << true;
    QTest::newRow("spaces kept") << "  Петров  " << "  Петров  " << false;
    // The four UTF-8 bytes become two UTF-16 units, and both must go: a half left behind would
    // make the kept text differ from "Иван".
    QTest::newRow("surrogate pair") << QString::fromUtf8("Ива\xF0\x9F\x98\x80н") << "Иван" << true;
}

void NameFilterTest::pastedText()
{
    QFETCH(QString, pasted);
    const NameFilter::Filtered filtered = NameFilter::filter(pasted);
    QTEST(filtered.text, "kept");
    QTEST(filtered.refusedAny, "refusedAny");
}

QTEST_GUILESS_MAIN(NameFilterTest)
#include "tst_namefilter.moc"
