#include "ui/journal/JournalFilterRow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// A date typed into the journal's date filter, key by key, as a person types it, on the real
// filter row: the field starts at the day the row was made, set here to the "today" of each case.
class DateFilterTest : public QObject {
    Q_OBJECT
private slots:
    void typed_data();
    void typed();
};

namespace {

constexpr int byTab = -1; // the field is entered with Tab from its check box

} // namespace

void DateFilterTest::typed_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("clickAt"); // the character of the text clicked into, or byTab
    // "\b" is Backspace; "\t" is Tab, which goes on to the next part of the date
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QDate>("taken"); // the previous date where the one typed is refused

    const QDate fourthOfMarch(2025, 3, 4);
    const QDate fourthOfJanuary(2027, 1, 4);
    const QDate fourthOfFebruary(2027, 2, 4);
    QTest::newRow("clicked at the start of the day, on the 4th")
        << fourthOfMarch << 0 << "15.03.2025" << QDate(2025, 3, 15);
    QTest::newRow("clicked at the end of the day")
        << fourthOfJanuary << 2 << "15.03.2025" << QDate(2025, 3, 15);
    QTest::newRow("entered with Tab, a dot after each full part")
        << fourthOfJanuary << byTab << "15.03.2025" << QDate(2025, 3, 15);
    QTest::newRow("digits only") << fourthOfJanuary << byTab << "15032025" << QDate(2025, 3, 15);
    QTest::newRow("one digit for the day and the month")
        << fourthOfJanuary << byTab << "1.3.2025" << QDate(2025, 3, 1);
    QTest::newRow("a day and a month of one digit that can be nothing more")
        << fourthOfJanuary << byTab << "5.7.2025" << QDate(2025, 7, 5);
    QTest::newRow("a 31st typed in February")
        << fourthOfFebruary << byTab << "31.01.2025" << QDate(2025, 1, 31);
    QTest::newRow("the 30th typed in February")
        << fourthOfFebruary << 0 << "30.04.2026" << QDate(2026, 4, 30);
    QTest::newRow("the 29th of February of a leap year, typed in a year without one")
        << fourthOfJanuary << byTab << "29.02.2024" << QDate(2024, 2, 29);
    QTest::newRow("a digit corrected with Backspace")
        << fourthOfJanuary << byTab << "16\b5.03.2025" << QDate(2025, 3, 15);
    QTest::newRow("the day alone, then Tab")
        << fourthOfJanuary << byTab << "15\t" << QDate(2027, 1, 15);
    QTest::newRow("the year alone, clicked into")
        << fourthOfMarch << 8 << "2024" << QDate(2024, 3, 4);
    QTest::newRow("the month alone: a day not typed keeps within it")
        << QDate(2027, 1, 31) << 4 << "04\t" << QDate(2027, 4, 30);
    QTest::newRow("no 31st in February: refused")
        << fourthOfJanuary << byTab << "31.02.2025" << fourthOfJanuary;
    QTest::newRow("the day alone, not in this month: refused")
        << fourthOfFebruary << byTab << "30\t" << fourthOfFebruary;
    QTest::newRow("a month 13: refused") << fourthOfJanuary << 0 << "01.13.2025" << fourthOfJanuary;
    QTest::newRow("half a year, then Tab: refused")
        << fourthOfJanuary << byTab << "15.03.20\t" << fourthOfJanuary;
}

// The date typed is the date the field shows and the list filters on, or, where no such day
// exists, the field keeps the date it had; the list is filtered once, on the whole date, never on
// half of it.
void DateFilterTest::typed()
{
    QFETCH(QDate, today);
    QFETCH(int, clickAt);
    QFETCH(QString, keys);
    QFETCH(QDate, taken);

    QWidget window;
    auto* row = new JournalFilterRow(&window);
    window.setLayout(row->row());
    auto* after = new QLineEdit(&window); // clicked to leave the field
    row->row()->addWidget(after);
    auto* fromEnabled = window.findChild<QCheckBox*>(QStringLiteral("journalFromEnabled"));
    auto* from = window.findChild<QDateEdit*>(QStringLiteral("journalFrom"));
    QVERIFY(fromEnabled && from);
    from->setDate(today);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    fromEnabled->setFocus();
    QTest::keyClick(fromEnabled, Qt::Key_Space);
    QVERIFY(from->isEnabled());
    QCOMPARE(row->takeFilter().from, today);
    if (clickAt == byTab) {
        QTest::keyClick(fromEnabled, Qt::Key_Tab);
    } else {
        auto* text = from->findChild<QLineEdit*>();
        text->setCursorPosition(clickAt);
        QTest::mouseClick(text, Qt::LeftButton, {},
                          text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    }
    QTRY_VERIFY(from->hasFocus());

    QSignalSpy changed(row, &JournalFilterRow::changed);
    for (const QChar key : keys) {
        if (key == u'\b')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        else if (key == u'\t')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
        // Half a date is never filtered on.
        if (changed.size() > 0)
            QVERIFY2(row->takeFilter().from == taken,
                     qPrintable(row->takeFilter().from.toString()));
    }
    // What is typed is taken by the time the field is left.
    QTest::mouseClick(after, Qt::LeftButton);
    QTRY_VERIFY(after->hasFocus());
    QCOMPARE(from->date(), taken);
    QCOMPARE(from->findChild<QLineEdit*>()->text(), taken.toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(row->takeFilter().from, taken);
    QCOMPARE(changed.size(), taken == today ? 0 : 1);
}

QTEST_MAIN(DateFilterTest)
#include "tst_datefilter.moc"
