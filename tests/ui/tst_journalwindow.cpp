#include "JournalWindowFixture.h"
#include "ModalAnswers.h"

#include "logic/Temperament.h"
#include "ui/journal/ResultDetail.h"
#include "ui/journal/TemperamentChart.h"
#include "ui/journal/UnreliableMark.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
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
    void selectionFollowsResult_data();
    void selectionFollowsResult();
    void noJournal_data();
    void noJournal();
    void keptJournalIsOnlyRead();
    void menusByKeyboard();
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
                                               "Селезнёв Олег",  "ЕЛКИН Пётр",      "Ёлкина Дарья"};
    QTest::newRow("ё finds Ё and Е") << "ёлкин" << open << open << elkins;
    QTest::newRow("е finds Ё and Е") << "елкин" << open << open << elkins;
    QTest::newRow("capitals") << "ЕЛКИН" << open << open << elkins;
    QTest::newRow("three letters inside") << "ЛКи" << open << open << elkins;
    QTest::newRow("two letters inside") << "лк" << open << open << elkins;
    QTest::newRow("one letter") << "Ё" << open << open
                                << QStringList{"Смирнова Алёна", "Селезнёв Олег", "ЕЛКИН Пётр",
                                               "Ёлкина Дарья"};
    QTest::newRow("е inside a word finds ё")
        << "алена" << open << open << QStringList{"Смирнова Алёна"};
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
                                     : above == below                                          ? 0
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
    QTest::newRow("Нет keeps them") << QMessageBox::No << QStringList{"Третий", "Второй", "Первый"};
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

enum class Reload {
    SearchKeeping,
    SearchLeaving,
    PeriodLeaving,
    OrderLater,
    NewResultAbove,
    Deleted,
    OtherJournalHolding,
    OtherJournalLacking
};
Q_DECLARE_METATYPE(Reload)
Q_DECLARE_METATYPE(JournalWindow::Absence)

void JournalWindowTest::selectionFollowsResult_data()
{
    QTest::addColumn<Reload>("reload");
    QTest::addColumn<bool>("follows"); // false: no longer listed, so nothing is selected or shown
    QTest::newRow("a search that lists it") << Reload::SearchKeeping << true;
    QTest::newRow("a search that does not") << Reload::SearchLeaving << false;
    QTest::newRow("a period that does not list it") << Reload::PeriodLeaving << false;
    QTest::newRow("another order, its row in a later part of the list")
        << Reload::OrderLater << true;
    QTest::newRow("a new result above it") << Reload::NewResultAbove << true;
    QTest::newRow("it deleted") << Reload::Deleted << false;
    QTest::newRow("another journal that holds it") << Reload::OtherJournalHolding << true;
    QTest::newRow("another journal that does not") << Reload::OtherJournalLacking << false;
}

// The result selected stays selected by its id through every reading of the list, wherever its
// row goes; where the list no longer has it, neither the list nor the detail shows anyone.
void JournalWindowTest::selectionFollowsResult()
{
    QFETCH(Reload, reload);
    QFETCH(bool, follows);

    // More results than the first part of a list read, the chosen one the second newest.
    QList<JournalRecord> records;
    for (int i = 0; i < SqliteJournalSource::KeysAhead + 50; ++i)
        records << recordOf(QStringLiteral("Иванов %1").arg(i), moscow(1).addSecs(60 * i));
    const JournalRecord chosen = recordOf(QStringLiteral("Ёлкина Дарья"), moscow(20));
    records << chosen << recordOf(QStringLiteral("Новейший Пётр"), moscow(21));
    JournalWindowFixture fixture(records);
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    table->selectRow(1);
    QCOMPARE(fixture.model().rowAt(1)->id, chosen.id);
    QCOMPARE(fixture.shownInDetail(), chosen.name);

    ModalAnswers answers;
    switch (reload) {
    case Reload::SearchKeeping:
    case Reload::SearchLeaving:
        window.findChild<QLineEdit*>(QStringLiteral("journalSearch"))
            ->setText(reload == Reload::SearchKeeping ? QStringLiteral("ёлкин")
                                                      : QStringLiteral("иванов"));
        QTRY_VERIFY(!fixture.model().query().filter.name.isEmpty());
        break;
    case Reload::PeriodLeaving:
        window.findChild<QDateEdit*>(QStringLiteral("journalTo"))->setDate(QDate(2026, 12, 10));
        window.findChild<QCheckBox*>(QStringLiteral("journalToEnabled"))->setChecked(true);
        break;
    case Reload::OrderLater:
        table->horizontalHeader()->setSortIndicator(JournalListModel::Finished, Qt::AscendingOrder);
        break;
    case Reload::NewResultAbove: {
        table->horizontalHeader()->setSortIndicator(JournalListModel::Name, Qt::AscendingOrder);
        WAIT_FOR_LIST(fixture);
        QCOMPARE(fixture.model().rowAt(table->currentIndex().row())->id, chosen.id);
        Journal::Opened other = Journal::open(fixture.journalPath());
        QVERIFY(other.journal->add(recordOf(QStringLiteral("Абрамов Олег"), moscow(22))).ok());
        QTRY_COMPARE(fixture.model().rowCount(), records.size() + 1);
        break;
    }
    case Reload::Deleted:
        answers.thenPress(QMessageBox::Yes);
        QTest::keyClick(table, Qt::Key_Delete);
        QTRY_VERIFY(answers.settled());
        QTRY_COMPARE(fixture.model().rowCount(), records.size() - 1);
        break;
    case Reload::OtherJournalHolding:
    case Reload::OtherJournalLacking: {
        const QString otherPath = fixture.dir.filePath(QStringLiteral("другой.sqlite"));
        QList<JournalRecord> others{recordOf(QStringLiteral("Другой Иван"), moscow(25)),
                                    recordOf(QStringLiteral("Третий Иван"), moscow(2))};
        if (reload == Reload::OtherJournalHolding)
            others << chosen;
        QVERIFY(Journal::open(otherPath).journal->addAll(others).ok());
        window.findChild<QAction*>(QStringLiteral("acOpenJournal"))->trigger();
        auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("openJournalDialog"));
        QVERIFY(dialog);
        emit dialog->fileSelected(otherPath);
        dialog->close();
        QTRY_COMPARE(fixture.model().rowCount(), others.size());
        break;
    }
    }
    WAIT_FOR_LIST(fixture);
    QTest::qWait(50); // the rows read last, and the selection after them, have settled
    if (follows) {
        QTRY_VERIFY(table->currentIndex().isValid());
        QCOMPARE(fixture.model().rowAt(table->currentIndex().row())->id, chosen.id);
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.constFirst().row(), table->currentIndex().row());
        QCOMPARE(fixture.shownInDetail(), chosen.name);
    } else {
        QVERIFY2(!table->currentIndex().isValid(),
                 qPrintable(fixture.model().rowAt(table->currentIndex().row())->name));
        QVERIFY(!table->selectionModel()->hasSelection());
        QCOMPARE(fixture.shownInDetail(), QStringLiteral("Выберите результат в списке."));
    }
    QVERIFY(answers.unexpected().isEmpty());
}

void JournalWindowTest::noJournal_data()
{
    QTest::addColumn<JournalWindow::Absence>("absence");
    QTest::addColumn<QString>("said");
    QTest::newRow("none kept yet")
        << JournalWindow::Absence::NoResultsYet << JournalWindow::noResultsYet();
    QTest::newRow("switched off") << JournalWindow::Absence::SwitchedOff
                                  << JournalWindow::switchedOff();
}

// Where there is no journal, the window makes none: it shows an empty list and says why. A
// journal that is made later, by a finished test, shows by itself.
void JournalWindowTest::noJournal()
{
    QFETCH(JournalWindow::Absence, absence);
    QFETCH(QString, said);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Velmora"));
    const QString path = folder + QStringLiteral("/journal.sqlite");
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const ItemList items = ItemList::builtIn();
    const auto open = [absence, path](const QString& chosen) -> JournalWindow::OpenedSource {
        if (absence == JournalWindow::Absence::SwitchedOff && chosen == path)
            return {nullptr, QString(), absence};
        return JournalWindow::openJournalFile(chosen);
    };
    JournalWindow window(open, path, items, settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* note = window.findChild<QLabel*>(QStringLiteral("journalAbsence"));
    QVERIFY(note);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), said);
    QVERIFY2(window.findChild<QLabel*>(QStringLiteral("journalStatus"))->text().startsWith(said),
             qPrintable(window.findChild<QLabel*>(QStringLiteral("journalStatus"))->text()));
    QCOMPARE(window.findChild<QTableView*>()->model(), nullptr);
    QTest::qWait(2 * JournalListModel::PollIntervalMs);
    QVERIFY2(!QFileInfo::exists(folder), "the window made the journal's folder");

    // A test finishes and keeps its result.
    QVERIFY(Journal::open(path).journal->add(recordOf(QStringLiteral("Первый"), moscow(1))).ok());
    if (absence == JournalWindow::Absence::SwitchedOff) {
        QTest::qWait(2 * JournalListModel::PollIntervalMs);
        QVERIFY(note->isVisible());
        return;
    }
    QTRY_VERIFY(window.model());
    QTRY_COMPARE(window.model()->rowCount(), 1);
    QVERIFY(!note->isVisible());
    QCOMPARE(window.findChild<QTableView*>()->currentIndex().row(), 0);
}

// The window reads a journal and writes nothing into it; deleting still works (deleteSelected).
void JournalWindowTest::keptJournalIsOnlyRead()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    QFile file(fixture.journalPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    fixture.window->show();
    WAIT_FOR_LIST(fixture);
    QCOMPARE(fixture.shownNames(), QStringList{"Первый"});
    fixture.window.reset();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
}

// Every menu and item has a mnemonic of its own, and F10 opens the first menu.
void JournalWindowTest::menusByKeyboard()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* bar = window.findChild<QMenuBar*>(QStringLiteral("journalMenuBar"));
    const auto mnemonicOf = [](const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        return key.isEmpty() ? QString() : key.toString();
    };
    QStringList titles;
    for (QAction* menuAction : bar->actions()) {
        QMenu* menu = menuAction->menu();
        QVERIFY(menu);
        const QString title = mnemonicOf(menu->title());
        QVERIFY2(!title.isEmpty() && !titles.contains(title), qPrintable(menu->title()));
        titles << title;
        QStringList items;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            const QString key = mnemonicOf(item->text());
            QVERIFY2(!key.isEmpty() && !items.contains(key), qPrintable(item->text()));
            QVERIFY2(key.contains(QRegularExpression(QStringLiteral("[А-ЯЁ]"))),
                     qPrintable(item->text()));
            items << key;
        }
    }

    QTest::keyClick(&window, Qt::Key_F10);
    QMenu* file = window.findChild<QMenu*>(QStringLiteral("journalFileMenu"));
    QTRY_VERIFY(file->isVisible());
    QCOMPARE(bar->activeAction(), file->menuAction());
    QTest::keyClick(file, Qt::Key_Escape);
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
