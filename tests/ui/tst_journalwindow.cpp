#include "JournalWindowFixture.h"
#include "ModalAnswers.h"

#include "logic/Temperament.h"
#include "ui/journal/ResultDetail.h"
#include "ui/journal/TemperamentChart.h"
#include "ui/journal/UnreliableMark.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace {

QList<JournalRecord> peopleOfDecember()
{
    return {
        recordOf(QStringLiteral("Ёлкина Дарья"), moscow(1)),
        recordOf(QStringLiteral("ЕЛКИН Пётр"), moscow(2)),
        recordOf(QStringLiteral("Селезнёв Олег"), moscow(3, 9)),
        recordOf(QStringLiteral("Иванов Иван"), moscow(3, 23, 30)),
        // Past midnight on the testee's clock, still the 3rd in UTC: the testee's day counts.
        recordOf(QStringLiteral("Полночная Ольга"), moscow(4, 0, 30)),
        recordOf(QStringLiteral("Смирнова Алёна"), moscow(5)),
    };
}

QColor pixelAt(QWidget* widget, const QPoint& point)
{
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

} // namespace

class JournalWindowTest : public QObject {
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void sortByAnyColumn();
    void unreliableMark();
    void chartPoint_data();
    void chartPoint();
    void deleteSelected_data();
    void deleteSelected();
    void resultFinishedElsewhereAppears();
    void geometryIsRemembered();
};

void JournalWindowTest::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("names"); // newest first

    const QDate open;
    const QStringList elkins{"ЕЛКИН Пётр", "Ёлкина Дарья"};
    QTest::newRow("everything") << "" << open << open
                                << QStringList{"Смирнова Алёна", "Полночная Ольга", "Иванов Иван",
                                               "Селезнёв Олег", "ЕЛКИН Пётр", "Ёлкина Дарья"};
    QTest::newRow("ё finds Ё and Е") << "ёлкин" << open << open << elkins;
    QTest::newRow("е finds Ё and Е") << "елкин" << open << open << elkins;
    QTest::newRow("capitals") << "ЕЛКИН" << open << open << elkins;
    QTest::newRow("three letters inside") << "ЛКи" << open << open << elkins;
    QTest::newRow("two letters inside") << "лк" << open << open << elkins;
    QTest::newRow("one letter") << "Ё" << open << open
                                << QStringList{"Смирнова Алёна", "Селезнёв Олег", "ЕЛКИН Пётр",
                                               "Ёлкина Дарья"};
    QTest::newRow("е inside a word finds ё") << "алена" << open << open
                                              << QStringList{"Смирнова Алёна"};
    QTest::newRow("across the space") << "ов ив" << open << open << QStringList{"Иванов Иван"};
    QTest::newRow("nobody") << "Петров" << open << open << QStringList();
    QTest::newRow("from a day") << "" << QDate(2026, 12, 4) << open
                                << QStringList{"Смирнова Алёна", "Полночная Ольга"};
    QTest::newRow("to a day, its late evening included")
        << "" << open << QDate(2026, 12, 3)
        << QStringList{"Иванов Иван", "Селезнёв Олег", "ЕЛКИН Пётр", "Ёлкина Дарья"};
    QTest::newRow("one day") << "" << QDate(2026, 12, 3) << QDate(2026, 12, 3)
                             << QStringList{"Иванов Иван", "Селезнёв Олег"};
    QTest::newRow("a name and a period") << "ё" << QDate(2026, 12, 2) << QDate(2026, 12, 4)
                                         << QStringList{"Селезнёв Олег", "ЕЛКИН Пётр"};
    QTest::newRow("a period ending before it starts")
        << "" << QDate(2026, 12, 4) << QDate(2026, 12, 2) << QStringList();
}

void JournalWindowTest::search()
{
    QFETCH(QString, search);
    QFETCH(QDate, from);
    QFETCH(QDate, to);

    JournalWindowFixture fixture(peopleOfDecember());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_LIST(fixture);

    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    auto* fromEnabled = window.findChild<QCheckBox*>(QStringLiteral("journalFromEnabled"));
    auto* toEnabled = window.findChild<QCheckBox*>(QStringLiteral("journalToEnabled"));
    auto* fromEdit = window.findChild<QDateEdit*>(QStringLiteral("journalFrom"));
    auto* toEdit = window.findChild<QDateEdit*>(QStringLiteral("journalTo"));
    QVERIFY(field && fromEnabled && toEnabled && fromEdit && toEdit);
    if (from.isValid()) {
        fromEdit->setDate(from);
        fromEnabled->setChecked(true);
    }
    if (to.isValid()) {
        toEdit->setDate(to);
        toEnabled->setChecked(true);
    }
    // Typed, as a user types: the list follows once the typing pauses.
    for (const QChar c : search)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    QTRY_COMPARE(fixture.model().query().filter.name, search);
    WAIT_FOR_LIST(fixture);
    QTEST(fixture.shownNames(), "names");
}

void JournalWindowTest::sortByAnyColumn()
{
    QList<JournalRecord> records;
    for (int i = 0; i < 9; ++i)
        records << recordOf(QStringLiteral("Испытуемый %1").arg(i), moscow(1 + i), (i * 7) % 25,
                            (i * 5) % 25, i);
    JournalWindowFixture fixture(records);
    fixture.window->show();
    WAIT_FOR_LIST(fixture);
    QHeaderView* header = fixture.window->findChild<QTableView*>()->horizontalHeader();
    for (const int column : {int(JournalListModel::Extraversion), int(JournalListModel::Name),
                             int(JournalListModel::Temperament)}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            header->setSortIndicator(column, order);
            WAIT_FOR_LIST(fixture);
            QCOMPARE(fixture.model().rowCount(), 9);
            for (int row = 1; row < 9; ++row) {
                const QVariant above = fixture.model().index(row - 1, column).data();
                const QVariant below = fixture.model().index(row, column).data();
                const int compared = QVariant::compare(above, below) == QPartialOrdering::Less ? -1
                                     : above == below                                         ? 0
                                                                                              : 1;
                QVERIFY2(order == Qt::AscendingOrder ? compared <= 0 : compared >= 0,
                         qPrintable(QStringLiteral("column %1, row %2: %3 then %4")
                                        .arg(column)
                                        .arg(row)
                                        .arg(above.toString(), below.toString())));
            }
        }
    }
}

// A lie score of 7 or more marks the row, says why in its tooltip, and says so in the detail.
void JournalWindowTest::unreliableMark()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Честный Иван"), moscow(1), 12, 12, 6),
                                  recordOf(QStringLiteral("Лукавый Пётр"), moscow(2), 12, 12, 7)});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    QCOMPARE(fixture.shownNames(), (QStringList{"Лукавый Пётр", "Честный Иван"}));

    JournalListModel& model = fixture.model();
    for (int column = 0; column < JournalListModel::ColumnCount; ++column) {
        QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(),
                 JournalListModel::unreliableReason());
        QCOMPARE(model.index(1, column).data(Qt::ToolTipRole), QVariant());
    }
    QVERIFY(JournalListModel::unreliableReason().contains(QStringLiteral("ненадёжен")));
    QCOMPARE(model.index(0, JournalListModel::Lie).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("7, результат ненадёжен"));

    // Drawn: the unreliable row on its pale red ground, the other one not, once neither is
    // selected.
    table->clearSelection();
    table->setCurrentIndex(QModelIndex());
    const auto groundOf = [&](int row) {
        const QRect cell = table->visualRect(model.index(row, JournalListModel::Name));
        return pixelAt(table->viewport(), cell.topRight() + QPoint(-3, 3));
    };
    QCOMPARE(groundOf(0), UnreliableMark::Ground);
    QVERIFY(groundOf(1) != UnreliableMark::Ground);

    auto* note = window.findChild<QLabel*>(QStringLiteral("unreliableNote"));
    table->selectRow(0);
    QTRY_VERIFY(note->isVisible());
    table->selectRow(1);
    QTRY_VERIFY(!note->isVisible());
}

void JournalWindowTest::chartPoint_data()
{
    QTest::addColumn<int>("extraversion");
    QTest::addColumn<int>("neuroticism");
    QTest::addColumn<QPointF>("share"); // of the plot's width from the left, height from the top

    QTest::newRow("0/0, bottom left") << 0 << 0 << QPointF(0, 1);
    QTest::newRow("24/24, top right") << 24 << 24 << QPointF(1, 0);
    QTest::newRow("12/12, the centre") << 12 << 12 << QPointF(0.5, 0.5);
    QTest::newRow("12/0, on the vertical axis") << 12 << 0 << QPointF(0.5, 1);
    QTest::newRow("0/12, on the horizontal axis") << 0 << 12 << QPointF(0, 0.5);
    QTest::newRow("24/12") << 24 << 12 << QPointF(1, 0.5);
    QTest::newRow("15/20, choleric") << 15 << 20 << QPointF(15 / 24.0, 4 / 24.0);
    QTest::newRow("6/3, phlegmatic") << 6 << 3 << QPointF(0.25, 21 / 24.0);
}

// Where the point is drawn, in the widget, and that it is drawn there.
void JournalWindowTest::chartPoint()
{
    QFETCH(int, extraversion);
    QFETCH(int, neuroticism);
    QFETCH(QPointF, share);

    TemperamentChart chart;
    chart.resize(360, 360);
    chart.setScores(TemperamentChart::Scores{extraversion, neuroticism});
    const QRectF plot = chart.plotArea();
    QVERIFY(plot.width() > 200 && qFuzzyCompare(plot.width(), plot.height()));
    QCOMPARE(plot.center(), QRectF(chart.rect()).center()); // the circle's centre is 12/12

    const QPointF point = chart.pointPosition({extraversion, neuroticism});
    const QPointF expected(plot.left() + share.x() * plot.width(),
                           plot.top() + share.y() * plot.height());
    QVERIFY2(QLineF(point, expected).length() < 0.01,
             qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    QCOMPARE(pixelAt(&chart, point.toPoint()), TemperamentChart::PointColour);

    QCOMPARE(chart.accessibleDescription(),
             Temperament::chartDescription(extraversion, neuroticism));
}

void JournalWindowTest::deleteSelected_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("Нет keeps them") << QMessageBox::No
                                    << QStringList{"Третий", "Второй", "Первый"};
    QTest::newRow("Да deletes them") << QMessageBox::Yes << QStringList{"Первый"};
}

void JournalWindowTest::deleteSelected()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, left);

    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1)),
                                  recordOf(QStringLiteral("Второй"), moscow(2)),
                                  recordOf(QStringLiteral("Третий"), moscow(3))});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier); // the two newest

    ModalAnswers answers;
    answers.thenPress(answer);
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_VERIFY(answers.allAnswered());
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen().constFirst().title, QStringLiteral("Внимание!"));
    QVERIFY2(answers.seen().constFirst().text.contains(QStringLiteral("2 результата")),
             qPrintable(answers.seen().constFirst().text));
    QCOMPARE(answers.seen().constFirst().icon, QMessageBox::Warning);

    QTRY_COMPARE(fixture.shownNames(), left);
    WAIT_FOR_LIST(fixture);
    QCOMPARE(fixture.shownNames(), left);
    QVERIFY(answers.unexpected().isEmpty());
    Journal::Opened reader = Journal::open(fixture.journalPath());
    QCOMPARE(reader.journal->count(), left.size());
}

// A result another program keeps while the window is open shows by itself, at the top, and
// what was selected stays selected.
void JournalWindowTest::resultFinishedElsewhereAppears()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1)),
                                  recordOf(QStringLiteral("Второй"), moscow(2))});
    JournalWindow& window = *fixture.window;
    window.show();
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    table->selectRow(1);
    QCOMPARE(table->currentIndex().data().toString(), QStringLiteral("01.12.2026 10:00"));

    {
        Journal::Opened other = Journal::open(fixture.journalPath());
        QVERIFY(other.journal->add(recordOf(QStringLiteral("Новый"), moscow(9))).ok());
    }
    QTRY_COMPARE(fixture.shownNames(), (QStringList{"Новый", "Второй", "Первый"}));
    QCOMPARE(table->currentIndex().row(), 2);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().constFirst().row(), 2);
}

void JournalWindowTest::geometryIsRemembered()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->resize(900, 560);
    QTRY_COMPARE(fixture.window->size(), QSize(900, 560));
    QVERIFY(fixture.window->close());

    JournalWindow again(openFixtureSource, fixture.journalPath(), fixture.items, *fixture.settings);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(900, 560));
}

QTEST_MAIN(JournalWindowTest)
#include "tst_journalwindow.moc"
