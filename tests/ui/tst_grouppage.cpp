#include "JournalWindowFixture.h"

#include "logic/GroupSummary.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/GroupPages.h"
#include "ui/journal/GroupTableModel.h"
#include "ui/journal/JournalFileActions.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>

namespace {

// The journal's own source on the fixture's file, as `velmora --journal` reads it.
std::unique_ptr<JournalSource> sourceOf(const QString& path)
{
    JournalWindow::OpenedSource opened = JournalWindow::openJournalFile(path);
    if (!opened.source)
        qFatal("the fixture journal was not opened: %s", qPrintable(opened.error));
    return std::move(opened.source);
}

// The record as a testee who read each item answers it: none quicker than a second, which the
// journal's sample times are, so that the figures below are not taken apart by validity marks.
JournalRecord attentive(JournalRecord record)
{
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        record.answers.responseMs[i] = 1500 + 37 * i;
    return record;
}

// A class: "Ученик NN", one a day from the 1st, scores spread over the circle, every fifth
// unreliable.
QList<JournalRecord> classOf(int count)
{
    QList<JournalRecord> records;
    for (int i = 1; i <= count; ++i) {
        const QDateTime at = moscow(1, 8, 0).addSecs(qint64(i) * 600);
        records << attentive(recordOf(QStringLiteral("Ученик %1").arg(i, 3, 10, QLatin1Char('0')),
                                      at, (i * 7) % 25, (i * 11) % 25,
                                      i % 5 == 0 ? 7 + i % 3 : i % 7));
    }
    return records;
}

GroupPage* openPage(JournalWindowFixture& fixture)
{
    fixture.window->findChild<QAction*>(QStringLiteral("acGroupPage"))->trigger();
    auto* page = fixture.window->groupPage();
    if (page && !page->isLoaded())
        QSignalSpy(page, &GroupPage::loaded).wait(10000);
    return page;
}

QTableView* resultsTable(const GroupPage& page)
{
    return page.findChild<QTableView*>(QStringLiteral("groupTable"));
}

QString cell(const QTableView& table, int row, int column, int role = Qt::DisplayRole)
{
    return table.model()->index(row, column).data(role).toString();
}

QStringList tableColumn(const GroupPage& page, int column)
{
    const QTableView* table = resultsTable(page);
    QStringList cells;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        cells << cell(*table, row, column);
    return cells;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The group page: opened from the journal window for what the list shows, its figures, its
// table sorted by any column, its printed pages and its CSV.
class GroupPageTest : public QObject {
    Q_OBJECT
private slots:
    void opensForTheListedResults();
    void opensForTheChosenGroup_data();
    void opensForTheChosenGroup();
    void unreliableNamed_data();
    void unreliableNamed();
    void groupColumn_data();
    void groupColumn();
    void tableSorts_data();
    void tableSorts();
    void printedPages_data();
    void printedPages();
    void printedMarksFollowTheValidityRules();
    void longNamesPrinted_data();
    void longNamesPrinted();
    void countsLeftOffSaid_data();
    void countsLeftOffSaid();
    void csvOfThePage();
    void pageGoesWithItsJournal();
    void readingFails();
};

// Ctrl+Shift+G opens the page on the results the search leaves, read through the source.
void GroupPageTest::opensForTheListedResults()
{
    QList<JournalRecord> records = classOf(6);
    records << recordOf(QStringLiteral("Посторонний Пётр"), moscow(9), 20, 2, 1);
    JournalWindowFixture fixture(records);
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    WAIT_FOR_LIST(fixture);
    auto* search = fixture.window->findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    search->setText(QStringLiteral("ученик"));

    QTest::keyClick(fixture.window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    GroupPage* page = fixture.window->groupPage();
    QVERIFY(page);
    QTRY_VERIFY(page->isLoaded());
    QVERIFY(page->isVisible());
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("groupHeading"))->text(),
             QStringLiteral("Результаты из списка журнала"));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("groupState"))->text(),
             QStringLiteral("6 результатов, 01.12.2026"));
    QStringList names = tableColumn(*page, GroupTableModel::Name);
    QStringList expected{"Ученик 001", "Ученик 002",   "Ученик 003",
                         "Ученик 004", "⚠ Ученик 005", "Ученик 006"};
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("groupUnreliable"))->text(),
             QStringLiteral("Недостоверные результаты (искренность 7 и выше): Ученик 005."));
    // 7/11, 14/22, 21/8, 3/19, 10/5, 17/16: melancholic 1, choleric 2, phlegmatic 2, sanguine 1.
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("groupTemperaments"))->text(),
             QStringLiteral("Меланхолик: 1 (17 %)\nХолерик: 2 (33 %)\nФлегматик: 2 (33 %)\n"
                            "Сангвиник: 1 (17 %)"));
    auto* scales = page->findChild<QTableWidget*>(QStringLiteral("groupScales"));
    // E: 7, 14, 21, 3, 10, 17: mean 12, min 3, max 21, sample deviation √(220/5) = 6.6.
    QCOMPARE(scales->item(0, 0)->text(), QStringLiteral("12,0"));
    QCOMPARE(scales->item(0, 1)->text(), QStringLiteral("6,6"));
    QCOMPARE(scales->item(0, 2)->text(), QStringLiteral("3"));
    QCOMPARE(scales->item(0, 3)->text(), QStringLiteral("21"));
}

// Two classes, a class whose name starts like one of them, results in no group, and a class
// whose number has two digits.
QList<JournalRecord> classesAndStrangers()
{
    const QString b = QStringLiteral("7Б");
    QList<JournalRecord> records{
        inGroup(recordOf(QStringLiteral("Белов Антон"), moscow(1), 18, 6, 2), b),
        inGroup(recordOf(QStringLiteral("Алексеева Вера"), moscow(2), 5, 18, 8), b),
        inGroup(recordOf(QStringLiteral("Громов Денис"), moscow(3), 18, 6, 3), b),
        inGroup(recordOf(QStringLiteral("Осенний Олег"), moscow(2), 20, 20, 9),
                QStringLiteral("7Б, осень 2026")),
        inGroup(recordOf(QStringLiteral("Соседов Семён"), moscow(4), 3, 3, 1),
                QStringLiteral("7А")),
        recordOf(QStringLiteral("Одинцова Ольга"), moscow(5), 12, 12, 7),
        recordOf(QStringLiteral("Никитин Ник"), moscow(9), 20, 20, 1),
        // A sixth of the class in each of six places.
        inGroup(recordOf(QStringLiteral("Аверин Ян"), moscow(6), 3, 20, 1), QStringLiteral("9В")),
        inGroup(recordOf(QStringLiteral("Бойко Ия"), moscow(6), 20, 20, 1), QStringLiteral("9В")),
        inGroup(recordOf(QStringLiteral("Валеев Ян"), moscow(6), 3, 3, 1), QStringLiteral("9В")),
        inGroup(recordOf(QStringLiteral("Горина Ия"), moscow(6), 20, 3, 1), QStringLiteral("9В")),
        inGroup(recordOf(QStringLiteral("Дымов Ян"), moscow(6), 12, 3, 1), QStringLiteral("9В")),
        inGroup(recordOf(QStringLiteral("Ерин Ян"), moscow(6), 12, 20, 1), QStringLiteral("9В")),
        // A class whose number sorts after 9 by value, before it by its first character.
        inGroup(recordOf(QStringLiteral("Юдин Юрий"), moscow(7), 15, 15, 2), QStringLiteral("10А")),
    };
    for (JournalRecord& record : records)
        record = attentive(record);
    return records;
}

void GroupPageTest::opensForTheChosenGroup_data()
{
    QTest::addColumn<QString>("choice"); // as the group filter reads
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("names"); // as the table shows them at first, by name
    QTest::addColumn<QString>("temperaments");
    QTest::addColumn<QString>("unreliable");
    QTest::addColumn<QString>("points");

    QTest::newRow("one group, its name matched whole")
        << "7Б"
        << "Группа «7Б»"
        << "3 результата, 01.12.2026 — 03.12.2026"
        << QStringList{"⚠ Алексеева Вера", "Белов Антон", "Громов Денис"}
        << "Меланхолик: 1 (33 %)\nХолерик: 0 (0 %)\nФлегматик: 0 (0 %)\nСангвиник: 2 (67 %)"
        << "Недостоверные результаты (искренность 7 и выше): Алексеева Вера."
        << "экстраверсия 5, нейротизм 18: 1, с отметками достоверности 1 (не закрашено); "
           "экстраверсия 18, нейротизм 6: 2.";
    QTest::newRow("no group")
        << "Без группы"
        << "Результаты без группы"
        << "2 результата, 05.12.2026 — 09.12.2026" << QStringList{"Никитин Ник", "⚠ Одинцова Ольга"}
        << "Меланхолик: 0 (0 %)\nХолерик: 1 (50 %)\nФлегматик: 0 (0 %)\nСангвиник: 0 (0 %)\n"
           "Центр круга: 1 (50 %)"
        << "Недостоверные результаты (искренность 7 и выше): Одинцова Ольга."
        << "экстраверсия 12, нейротизм 12: 1, с отметками достоверности 1 (не закрашено); "
           "экстраверсия 20, нейротизм 20: 1.";
    // 16.7 % each, rounded one by one, made 102 %: the largest remainders take the points left.
    QTest::newRow("a sixth each: the percents make 100")
        << "9В"
        << "Группа «9В»"
        << "6 результатов, 06.12.2026"
        << QStringList{"Аверин Ян", "Бойко Ия", "Валеев Ян", "Горина Ия", "Дымов Ян", "Ерин Ян"}
        << "Меланхолик: 1 (17 %)\nХолерик: 1 (17 %)\nФлегматик: 1 (17 %)\nСангвиник: 1 (17 %)\n"
           "Меланхолик / холерик: 1 (16 %)\nСангвиник / флегматик: 1 (16 %)"
        << "Недостоверных результатов нет (искренность 7 и выше)."
        << "экстраверсия 3, нейротизм 3: 1; экстраверсия 3, нейротизм 20: 1; экстраверсия 12, "
           "нейротизм 3: 1; экстраверсия 12, нейротизм 20: 1; экстраверсия 20, нейротизм 3: 1; "
           "экстраверсия 20, нейротизм 20: 1.";
}

// With the group filter on one group, or on none, Ctrl+Shift+G opens the page of those results,
// read from the journal file by the journal's own source, under the group's title.
void GroupPageTest::opensForTheChosenGroup()
{
    QFETCH(QString, choice);
    QFETCH(QString, title);

    JournalWindowFixture fixture(classesAndStrangers());
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    WAIT_FOR_LIST(fixture);
    auto* groups = fixture.window->findChild<QComboBox*>(QStringLiteral("journalGroup"));
    QVERIFY(groups);
    const int index = groups->findText(choice, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable(choice));
    groups->setCurrentIndex(index);

    QTest::keyClick(fixture.window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    GroupPage* page = fixture.window->groupPage();
    QVERIFY(page);
    QTRY_VERIFY(page->isLoaded());
    QCOMPARE(page->windowTitle(), title + QStringLiteral(" — Velmora"));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("groupHeading"))->text(), title);
    QTEST(page->findChild<QLabel*>(QStringLiteral("groupState"))->text(), "count");
    QTEST(tableColumn(*page, GroupTableModel::Name), "names");
    QTEST(page->findChild<QLabel*>(QStringLiteral("groupTemperaments"))->text(), "temperaments");
    QTEST(page->findChild<QLabel*>(QStringLiteral("groupUnreliable"))->text(), "unreliable");
    QFETCH(QString, points);
    const QString circle = page->findChild<TemperamentChart*>()->accessibleDescription();
    QVERIFY2(
        circle.endsWith(QStringLiteral("Точки группы и число результатов в каждой: ") + points),
        qPrintable(circle));
}

void GroupPageTest::unreliableNamed_data()
{
    QTest::addColumn<int>("unreliable"); // of a class of 40, named "Ученик 01" on
    QTest::addColumn<QString>("line");

    const auto names = [](int count) {
        QStringList named;
        for (int i = 1; i <= count; ++i)
            named << QStringLiteral("Ученик %1").arg(i, 2, 10, QLatin1Char('0'));
        return named.join(QStringLiteral(", "));
    };
    const QString line = QStringLiteral("Недостоверные результаты (искренность 7 и выше): %1.");
    QTest::newRow("none") << 0 << "Недостоверных результатов нет (искренность 7 и выше).";
    QTest::newRow("one") << 1 << line.arg(names(1));
    QTest::newRow("as many as are named") << 30 << line.arg(names(30));
    QTest::newRow("one more, counted") << 31 << line.arg(names(30) + QStringLiteral(" и ещё 1"));
    QTest::newRow("a whole year, counted") << 2400 << line.arg(names(30) + " и ещё 2370");
}

// Above the table the unreliable results are named, at most 30 of them, and the rest counted:
// the table marks every one.
void GroupPageTest::unreliableNamed()
{
    QFETCH(int, unreliable);

    QList<GroupSummary::Member> members;
    for (int i = 1; i <= std::max(unreliable, 40); ++i)
        members.append({QStringLiteral("Ученик %1").arg(i, 2, 10, QLatin1Char('0')),
                        moscow(1).addSecs(i),
                        12,
                        12,
                        i <= unreliable ? 7 : 6,
                        {}});
    QTEST(GroupPage::unreliableLine(GroupSummary::summarize(members)), "line");
}

void GroupPageTest::groupColumn_data()
{
    QTest::addColumn<QString>("choice");   // as the group filter reads
    QTest::addColumn<QStringList>("rows"); // "name: group" as the table has them, by name

    // Two classes that begin alike, and those in none, side by side: each row says whose it is.
    QTest::newRow("every group") << "Все группы"
                                 << QStringList{
                                        "Аверин Ян: 9В",      "⚠ Алексеева Вера: 7Б",
                                        "Белов Антон: 7Б",    "Бойко Ия: 9В",
                                        "Валеев Ян: 9В",      "Горина Ия: 9В",
                                        "Громов Денис: 7Б",   "Дымов Ян: 9В",
                                        "Ерин Ян: 9В",        "Никитин Ник: ",
                                        "⚠ Одинцова Ольга: ", "⚠ Осенний Олег: 7Б, осень 2026",
                                        "Соседов Семён: 7А",  "Юдин Юрий: 10А"};
    // The title names the group, or says there is none: the column would repeat it.
    QTest::newRow("one group") << "7Б" << QStringList();
    QTest::newRow("no group") << "Без группы" << QStringList();
}

// The page of results from more than one group names each row's group, on screen, to a screen
// reader and on paper; the page of one group, or of those in none, does not.
void GroupPageTest::groupColumn()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, rows);

    JournalWindowFixture fixture(classesAndStrangers());
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    WAIT_FOR_LIST(fixture);
    auto* groups = fixture.window->findChild<QComboBox*>(QStringLiteral("journalGroup"));
    groups->setCurrentIndex(groups->findText(choice, Qt::MatchExactly));
    GroupPage* page = openPage(fixture);
    QVERIFY(page);
    QTableView* table = resultsTable(*page);
    QCOMPARE(table->model()->headerData(GroupTableModel::Group, Qt::Horizontal).toString(),
             QStringLiteral("Группа"));
    QCOMPARE(!table->isColumnHidden(GroupTableModel::Group), !rows.isEmpty());

    const QString path = fixture.dir.filePath(QStringLiteral("group.pdf"));
    QVERIFY(page->savePdf(path));
    const QString printed =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    const QStringList lines = printed.split(u'\n');
    // The first line that holds all the words given, and the line after it.
    const auto lineOf = [&lines](const QStringList& words, int then = 0) {
        for (qsizetype i = 0; i + then < lines.size(); ++i) {
            if (std::all_of(words.cbegin(), words.cend(),
                            [&](const QString& word) { return lines[i].contains(word); }))
                return lines[i + then].simplified();
        }
        return QString();
    };
    QCOMPARE(lineOf({QStringLiteral("Фамилия Имя Отчество")}).endsWith(QStringLiteral("Группа")),
             !rows.isEmpty());
    if (rows.isEmpty())
        return;

    QStringList shown;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown << cell(*table, row, GroupTableModel::Name) + QStringLiteral(": ") +
                     cell(*table, row, GroupTableModel::Group);
    QCOMPARE(shown, rows);
    // Sorted by group as the journal's list sorts groups: none first, "7Б" before "7Б, осень", and
    // "10А" after "9В".
    table->sortByColumn(GroupTableModel::Group, Qt::AscendingOrder);
    QStringList byGroup = tableColumn(*page, GroupTableModel::Group);
    byGroup.removeDuplicates();
    QCOMPARE(byGroup, (QStringList{"", "7А", "7Б", "7Б, осень 2026", "9В", "10А"}));
    table->sortByColumn(GroupTableModel::Name, Qt::AscendingOrder);
    // A screen reader hears that a result is in none, rather than nothing.
    const QModelIndexList nobody =
        table->model()->match(table->model()->index(0, GroupTableModel::Name), Qt::DisplayRole,
                              QStringLiteral("Никитин Ник"), -1, Qt::MatchExactly);
    QCOMPARE(nobody.size(), 1);
    QCOMPARE(
        cell(*table, nobody.constFirst().row(), GroupTableModel::Group, Qt::AccessibleTextRole),
        QStringLiteral("без группы"));
    // On paper each row of the table ends with its group ("7Б" and "7Б, осень 2026" apart, the
    // longer wrapped in its column where it must), or, for a result in none, with its
    // temperament.
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QString name = cell(*table, row, GroupTableModel::Name).remove(u'⚠').trimmed();
        const QString group = cell(*table, row, GroupTableModel::Group);
        const QStringList words{name, QStringLiteral(".12.2026")};
        const QString line = lineOf(words);
        const QString ending = group.isEmpty() ? cell(*table, row, GroupTableModel::Temperament)
                                               : QStringLiteral(" ") + group;
        QVERIFY2(line.endsWith(ending) || (line + u' ' + lineOf(words, 1)).endsWith(ending),
                 qPrintable(line + u'\n' + lineOf(words, 1)));
    }
}

void GroupPageTest::tableSorts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");

    // Numbers as numbers (10 after 5), dates as moments (January after December), temperaments in
    // the list's order.
    QTest::newRow("extraversion") << int(GroupTableModel::Extraversion)
                                  << QStringList{"В", "А", "Б", "Г"};
    QTest::newRow("date") << int(GroupTableModel::Finished) << QStringList{"Г", "Б", "А", "В"};
    QTest::newRow("temperament") << int(GroupTableModel::Temperament)
                                 << QStringList{"В", "Б", "А", "Г"};
    QTest::newRow("name") << int(GroupTableModel::Name) << QStringList{"А", "Б", "В", "Г"};
}

// A header click sorts the table either way, and the printed page follows the table's order.
void GroupPageTest::tableSorts()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);

    const auto at = [](int year, int month, int day) {
        return QDateTime(QDate(year, month, day), QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600);
    };
    JournalWindowFixture fixture({recordOf(QStringLiteral("А"), at(2026, 12, 10), 10, 5, 1),
                                  recordOf(QStringLiteral("Б"), at(2026, 12, 9), 18, 4, 1),
                                  recordOf(QStringLiteral("В"), at(2027, 1, 5), 5, 20, 1),
                                  recordOf(QStringLiteral("Г"), at(2026, 11, 20), 20, 20, 1)});
    GroupPage* page = openPage(fixture);
    QVERIFY(page);
    QTableView* table = resultsTable(*page);
    QCOMPARE(table->model()->rowCount(), 4);
    const auto names = [&page] {
        QStringList shown;
        for (const JournalRow& row : page->rowsInTableOrder())
            shown << row.name;
        return shown;
    };

    // The result chosen stays chosen, whichever way the table is sorted.
    table->selectionModel()->select(
        table->model()->index(
            int(tableColumn(*page, GroupTableModel::Name).indexOf(QStringLiteral("В"))), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto chosen = [table] {
        QStringList rows;
        for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
            if (index.column() == GroupTableModel::Name)
                rows << index.data().toString();
        }
        return rows;
    };
    QCOMPARE(chosen(), QStringList{QStringLiteral("В")});

    table->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    QCOMPARE(tableColumn(*page, GroupTableModel::Name), ascending);
    QCOMPARE(names(), ascending);
    QCOMPARE(chosen(), QStringList{QStringLiteral("В")});
    table->horizontalHeader()->setSortIndicator(column, Qt::DescendingOrder);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(tableColumn(*page, GroupTableModel::Name), descending);
    QCOMPARE(names(), descending);
    QCOMPARE(chosen(), QStringList{QStringLiteral("В")});
}

void GroupPageTest::printedPages_data()
{
    QTest::addColumn<int>("results");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("marks"); // every fifth unreliable, or none

    QTest::newRow("one") << 1 << 1 << false;
    QTest::newRow("a class of 25") << 25 << 1 << true;
    QTest::newRow("a class of 25, all reliable") << 25 << 1 << false;
    QTest::newRow("40: still one page") << 40 << 1 << true;
    QTest::newRow("41: a second page") << 41 << 2 << true;
    QTest::newRow("150") << 150 << 3 << true;
}

static QList<JournalRow> rowsOf(const QList<JournalRecord>& records, bool marks = true)
{
    QList<JournalRow> rows;
    for (const JournalRecord& record : records) {
        rows.append({0, record.id, record.finishedAt, record.name, record.extraversion,
                     record.neuroticism, marks ? record.lie : std::min(record.lie, 6),
                     record.hostName, QStringLiteral("7Б")});
        // The lie scale's mark alone, as the list's source would give it for these answers.
        if (ValidityMarks::unreliableLie(rows.last().lie))
            rows.last().validity.marks = ValidityMarks::Lie;
    }
    return rows;
}

// The page's text, one page of it or all.
static QString pdfText(const QString& path, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
}

// The printed table stars what the screen's marks with ⚠: a result the validity rules mark for
// its answers alone, whatever its lie score, and not one with a high lie score the rules (set
// otherwise here) leave unmarked.
void GroupPageTest::printedMarksFollowTheValidityRules()
{
    QList<JournalRow> rows = rowsOf(classOf(3), false);
    for (JournalRow& row : rows)
        row.validity.marks = {};
    rows[0].validity.marks = ValidityMarks::TooFast;
    rows[1].lie = 9; // unmarked: the rules in force put the lie threshold higher
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.pdf"));
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        QVERIFY(GroupPages::print(writer, QStringLiteral("Группа «7Б»"), rows));
    }
    const QString text = pdfText(path, 1);
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral(R"((^|\s)1\*)"))), qPrintable(text));
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral(R"((^|\s)2\*|9\*)"))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("* отмечен правилами достоверности")));
}

// One A4 page up to 40 testees, the rest on further pages; every name printed once, in order,
// with the figures on the first page; every page numbered, and the mark explained on every page
// that shows one.
void GroupPageTest::printedPages()
{
    QFETCH(int, results);
    QFETCH(int, pages);
    QFETCH(bool, marks);

    const QList<JournalRow> rows = rowsOf(classOf(results), marks);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.pdf"));
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        QVERIFY(GroupPages::print(writer, QStringLiteral("Группа «7Б»"), rows));
    }
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(path, page);
        QVERIFY2(text.contains(QStringLiteral("стр. %1 из %2").arg(page).arg(pages)),
                 qPrintable(QString::number(page)));
        // A result marked by the validity rules, "12*" by its number, on this page, and the
        // legend with it; on the first page whenever the class has one.
        const bool marked = text.contains(QRegularExpression(QStringLiteral(R"(\d\*)")));
        if (page == 1)
            QCOMPARE(marked, marks && results >= 5);
        QCOMPARE(text.contains(QStringLiteral("* отмечен правилами достоверности")), marked);
    }
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))),
             qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))),
             qPrintable(info));

    // Every word within the bottom margin of 15 mm: nothing runs off the sheet.
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral(R"re(<word [^>]*yMax="([0-9.]+)")re"));
    double lowest = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(boxes))
        lowest = std::max(lowest, match.captured(1).toDouble());
    QVERIFY(lowest > 0);
    QVERIFY2(lowest <= 841.89 - 15 / 25.4 * 72 + 1, qPrintable(QString::number(lowest)));

    const QString first = run(QStringLiteral("pdftotext"),
                              {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                               QStringLiteral("1"), path, QStringLiteral("-")});
    for (const QString& text :
         {QStringLiteral("Группа «7Б»"), QStringLiteral("Темпераменты"),
          QStringLiteral("Экстраверсия: среднее"), QStringLiteral("Искренность: среднее"),
          QStringLiteral("Темперамент")})
        QVERIFY2(first.contains(text), qPrintable(text));
    const QString all = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    qsizetype from = 0;
    for (int i = 1; i <= results; ++i) {
        const QString name = QStringLiteral("Ученик %1").arg(i, 3, 10, QLatin1Char('0'));
        QCOMPARE(first.contains(name + u'\n'), i <= GroupPages::FirstPageRows);
        // In the table once, in order; the unreliable ones are named above it as well.
        const qsizetype found = all.indexOf(name + u'\n', from);
        QVERIFY2(found >= 0, qPrintable(name));
        from = found;
    }
    if (results > GroupPages::FirstPageRows) {
        QVERIFY(first.contains(QStringLiteral("Ученик 040")));
        const QString second = run(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                    QStringLiteral("2"), path, QStringLiteral("-")});
        QVERIFY(second.contains(QStringLiteral("Группа «7Б» (продолжение)")));
        QVERIFY(second.contains(QStringLiteral("Фамилия Имя Отчество")));
    }
}

// The words printed in the table's name column, from the heading of each page down, run
// together: 20 mm from the sheet's left, the column takes 5 % to 39 % of the 175 mm between the
// margins.
static QString nameColumn(const QString& path)
{
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const double millimetre = 72 / 25.4;
    const double left = (20 + 0.05 * 175) * millimetre - 1;
    const double right = (20 + 0.39 * 175) * millimetre;
    const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re"));
    QString column;
    for (const QString& page : boxes.split(QStringLiteral("<page "))) {
        double below = -1;
        for (const QRegularExpressionMatch& match : word.globalMatch(page)) {
            if (below < 0) {
                if (match.captured(4) == QStringLiteral("Фамилия"))
                    below = match.captured(3).toDouble();
                continue;
            }
            const double x = match.captured(1).toDouble();
            if (match.captured(2).toDouble() > below && x >= left && x < right)
                column += match.captured(4);
        }
    }
    return column;
}

void GroupPageTest::longNamesPrinted_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("pages");

    // Alike for their first 50 characters: cut short, they read the same.
    QTest::newRow("two long names alike")
        << QStringList{"Константинопольская-Преображенская Александра Владимировна",
                       "Константинопольская-Преображенская Александра Вячеславовна"}
        << 1;
    QTest::newRow("one word longer than its column") << QStringList{QString(120, u'Ж') + u'Ы'} << 1;
    QStringList words;
    for (int i = 1; i <= 500; ++i)
        words << QStringLiteral("Слово%1").arg(i, 3, 10, QLatin1Char('0'));
    // It fills the first page's table and runs on over the next three.
    QTest::newRow("a name longer than a page")
        << QStringList{QStringLiteral("Первый"), words.join(u' '), QStringLiteral("Последний")}
        << 4;
}

// However long a name, the printed table holds the whole of it, wrapped in its column and run on
// to the next page where it must, and nothing runs off the sheet.
void GroupPageTest::longNamesPrinted()
{
    QFETCH(QStringList, names);
    QFETCH(int, pages);

    QList<JournalRow> rows;
    for (const QString& name : names)
        rows.append({0, QUuid::createUuid(), moscow(1), name, 18, 6, 2, QStringLiteral("pc"),
                     QStringLiteral("7Б")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group.pdf"));
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        QVERIFY(GroupPages::print(writer, QStringLiteral("Группа «7Б»"), rows));
    }
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))),
             qPrintable(info));
    QVERIFY(pdfText(path, pages).contains(QStringLiteral("стр. %1 из %1").arg(pages)));
    // The name column's words under the table's heading on every page, read in order, hold each
    // name whole: a cut name would lose its end.
    const QString columnWords = nameColumn(path);
    qsizetype from = 0;
    for (QString name : names) {
        name.remove(QRegularExpression(QStringLiteral(R"(\s)")));
        const qsizetype found = columnWords.indexOf(name, from);
        QVERIFY2(found >= 0, qPrintable(name.left(60) + u'\n' + columnWords.left(300)));
        from = found + name.size();
    }
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral(R"re(<word [^>]*yMax="([0-9.]+)")re"));
    for (const QRegularExpressionMatch& match : word.globalMatch(boxes))
        QVERIFY2(match.captured(1).toDouble() <= 841.89 - 15 / 25.4 * 72 + 1,
                 qPrintable(match.captured(0)));
}

void GroupPageTest::countsLeftOffSaid_data()
{
    QTest::addColumn<QList<QList<int>>>("results"); // extraversion, neuroticism, how many
    QTest::addColumn<QString>("said");

    // Four counts round 18/6: each finds a place of its own.
    QTest::newRow("a crowd, every count placed")
        << QList<QList<int>>{{18, 6, 4}, {18, 7, 3}, {17, 6, 2}, {19, 6, 2}, {18, 5, 1}}
        << QString();
    // The centre on both axes among its neighbours, and 13/12 beside it: no place is theirs.
    QTest::newRow("a crowded centre")
        << QList<QList<int>>{{12, 12, 2}, {13, 12, 2}, {13, 11, 3}, {11, 13, 1},
                             {12, 13, 1}, {11, 11, 1}, {14, 14, 2}}
        << "Не подписаны на круге: Э 12, Н 12 — 2; Э 13, Н 12 — 2.";
}

// The counts the circle leaves off are said in words under the figures, on screen as on paper.
void GroupPageTest::countsLeftOffSaid()
{
    QFETCH(QList<QList<int>>, results);
    QFETCH(QString, said);

    QList<JournalRecord> records;
    for (const QList<int>& result : results) {
        for (int i = 0; i < result[2]; ++i)
            records << inGroup(
                recordOf(QStringLiteral("Ученик %1/%2 %3").arg(result[0]).arg(result[1]).arg(i),
                         moscow(1 + i), result[0], result[1], 1),
                QStringLiteral("5А"));
    }
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    JournalFilter filter;
    filter.groupChoice = GroupChoice::One;
    filter.group = QStringLiteral("5А");
    GroupPage page(*source, filter);
    QTRY_VERIFY(page.isLoaded());
    auto* unplaced = page.findChild<QLabel*>(QStringLiteral("groupUnplaced"));
    QVERIFY(unplaced);
    QCOMPARE(unplaced->text(), said);
    QCOMPARE(unplaced->isVisibleTo(&page), !said.isEmpty());

    const QString path = fixture.dir.filePath(QStringLiteral("group.pdf"));
    QVERIFY(page.savePdf(path));
    const QString text = pdfText(path).simplified();
    QCOMPARE(text.contains(QStringLiteral("Не подписаны на круге")), !said.isEmpty());
    QVERIFY2(text.contains(said), qPrintable(text.left(400)));
}

// The page's CSV is the source's export under the page's own filter.
void GroupPageTest::csvOfThePage()
{
    QList<JournalRecord> records = classOf(12);
    records << recordOf(QStringLiteral("Посторонний Пётр"), moscow(9), 20, 2, 1);
    JournalWindowFixture fixture(records);
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    JournalFilter filter;
    filter.name = QStringLiteral("ученик 00");
    GroupPage page(*source, filter);
    QTRY_VERIFY(page.isLoaded());
    QCOMPARE(page.rowsInTableOrder().size(), 9);

    QSignalSpy exported(&page, &GroupPage::exported);
    const QString path = fixture.dir.filePath(QStringLiteral("group.csv"));
    page.exportCsv(path);
    QVERIFY(exported.wait(10000));
    QCOMPARE(exported.constFirst().at(0).toLongLong(), 9);
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    QCOMPARE(text.count(QStringLiteral("\r\n")), 1 + 9);
    QVERIFY(text.contains(QStringLiteral("Ученик 009")));
    QVERIFY(!text.contains(QStringLiteral("Ученик 010")));
    QVERIFY(!text.contains(QStringLiteral("Посторонний")));
}

// The page reads through the journal's source: opening another journal closes it first.
void GroupPageTest::pageGoesWithItsJournal()
{
    JournalWindowFixture fixture(classOf(3));
    QPointer<GroupPage> page = openPage(fixture);
    QVERIFY(page);
    auto* files = fixture.window->findChild<JournalFileActions*>();
    QVERIFY(files);
    emit files->journalChosen(fixture.journalPath());
    QVERIFY(!page);
    QVERIFY(!fixture.window->groupPage());
}

// Results that cannot be read leave the page saying why, with nothing to print.
void GroupPageTest::readingFails()
{
    JournalWindowFixture fixture(classOf(3));
    const std::unique_ptr<JournalSource> source = sourceOf(fixture.journalPath());
    const QString moved = fixture.dir.filePath(QStringLiteral("elsewhere.sqlite"));
    QVERIFY(QFile::rename(fixture.journalPath(), moved));
    JournalFilter filter;
    filter.groupChoice = GroupChoice::One;
    filter.group = QStringLiteral("7Б");
    GroupPage page(*source, filter);
    QTRY_VERIFY(page.isLoaded());
    QCOMPARE(page.windowTitle(), QStringLiteral("Группа «7Б» — Velmora"));
    QVERIFY2(page.findChild<QLabel*>(QStringLiteral("groupState"))
                 ->text()
                 .startsWith(QStringLiteral("Результаты не прочитаны: ")),
             qPrintable(page.findChild<QLabel*>(QStringLiteral("groupState"))->text()));
    QVERIFY(page.rowsInTableOrder().isEmpty());
    QVERIFY(!page.findChild<QPushButton*>(QStringLiteral("groupPrint"))->isEnabled());
    QVERIFY(!page.findChild<QPushButton*>(QStringLiteral("groupPdf"))->isEnabled());
}

QTEST_MAIN(GroupPageTest)
#include "tst_grouppage.moc"
