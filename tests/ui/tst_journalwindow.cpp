/*
 * Drives the journal window as a user would, with keys, menu commands and dialogs, and checks what
 * the list, the detail, the group filter, the printed page and the journal file then hold. The
 * usual path is to build records, put them in a fixture's journal, show the window, wait for the
 * list, act, wait again and compare. The list catches up some time after an action, so a check
 * made without waiting could pass on the old rows. Answers to modal dialogs are queued before the
 * command that opens them. Expected names run newest first for the list, oldest first for the
 * file.
 */
#include "JournalWindowFixture.h"
#include "ModalAnswers.h"

#include "logic/Temperament.h"
#include "ui/journal/ResultDetail.h"
#include "ui/journal/ResultPages.h"
#include "ui/journal/ResultsCount.h"
#include "ui/journal/TemperamentChart.h"
#include "ui/journal/UnreliableMark.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>

namespace {

// The people that search_data() expects to find or miss. Two share a surname but for Ё and Е, two
// finished on the 3rd at its two ends, and the others give names with and without ё. They stand
// here oldest first while the list shows the newest first, so the expected lists read from the
// bottom up. A changed name or day changes the expected names of several rows there.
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

// Takes the point in the widget's own coordinates. The grabbed image is measured in device pixels,
// so the point is scaled first: at a ratio of 2, (10, 5) is read at (20, 10). Unscaled, it would
// be read from another place on a high-density screen.
QColor pixelAt(QWidget* widget, const QPoint& point)
{
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

// Five testees of three groups and none, newest first: Дров, Гров, Вров, Бров, Аров.
QList<JournalRecord> classes()
{
    // The days 1 to 5 fix both the order in the list and the dates quoted in questions. "7Б осень"
    // begins with "7Б", which shows up a filter that matches the start of a name instead of the
    // whole. Бров is the one in no group. Tests also take a record by its place here, as
    // records[1] for Бров, so the order matters.
    return {
        inGroup(recordOf(QStringLiteral("Аров"), moscow(1)), QStringLiteral("7Б")),
        recordOf(QStringLiteral("Бров"), moscow(2)),
        inGroup(recordOf(QStringLiteral("Вров"), moscow(3)), QStringLiteral("7А")),
        inGroup(recordOf(QStringLiteral("Гров"), moscow(4)), QStringLiteral("7Б осень")),
        inGroup(recordOf(QStringLiteral("Дров"), moscow(5)), QStringLiteral("7Б")),
    };
}

// The group filter set to the choice that reads `text`.
void chooseListed(JournalWindow& window, const QString& text)
{
    // The filter's choices are filled from the journal, so callers wait for the list before they
    // choose. A choice that is absent fails the test here, but a failed check in a helper leaves
    // the helper alone: the calling test runs on to its next check.
    auto* groups = window.findChild<QComboBox*>(QStringLiteral("journalGroup"));
    QVERIFY(groups);
    // The whole text has to match, or "7Б" could land on "7Б осень".
    const int index = groups->findText(text, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable(text));
    groups->setCurrentIndex(index);
}

// Keeps the order of the box, since the callers compare the whole list, order included.
QStringList choicesOf(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The results of these names selected in the list, the first of them the one shown in detail.
void selectNames(JournalWindowFixture& fixture, QTableView* table, const QStringList& names)
{
    // The rows are gathered into one selection and applied in a single step, so the window does
    // not see a half-made selection on the way.
    QItemSelection selection;
    int first = -1;
    // Read once, so the row numbers below belong to one state of the list. The list must have
    // settled before, and the names in it must differ, as indexOf() gives the first match.
    const QStringList shown = fixture.shownNames();
    for (const QString& name : names) {
        const int row = int(shown.indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        // The range runs from the first column to the last, because selectedRows() counts a row as
        // selected when all its columns are.
        selection.select(fixture.model().index(row, 0),
                         fixture.model().index(row, fixture.model().columnCount() - 1));
        // Remembers the row of the first name given, not the topmost row. With Дров and Аров
        // listed and {"Аров", "Дров"} asked for, rows 1 and 0 are selected and row 1 becomes the
        // current one.
        if (first < 0)
            first = row;
    }
    // Selecting comes first and the current row second. NoUpdate then moves the current row
    // without touching the selection, where an ordinary move would shrink it to one row.
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    table->selectionModel()->setCurrentIndex(fixture.model().index(first, 0),
                                             QItemSelectionModel::NoUpdate);
}

// Gives the selected names from the top of the list down, whatever order they were selected in.
QStringList selectedNames(const JournalWindowFixture&, const QTableView* table)
{
    QStringList names;
    // selectedRows() promises no order, so the indexes are sorted. Model indexes compare by row
    // first, which gives the order on the screen.
    QModelIndexList rows = table->selectionModel()->selectedRows(JournalListModel::Name);
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& index : rows)
        names << index.data().toString();
    return names;
}

// Each result's group as the journal file holds it, oldest first: "name=group".
QStringList groupsInJournal(const QString& path)
{
    // Reads through a journal opened separately from the window's, so the answer is what has
    // really been stored and not what the window believes. It is opened read-only so that checking
    // cannot change what is checked.
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    LocalJournalSource source(Journal::open(path, readOnly).journal);
    QString error;
    QStringList groups;
    // A result in no group gives an entry that ends in the sign, as "Бров=".
    for (const JournalRow& row : source.allRows(JournalFilter(), &error))
        groups << row.name + u'=' + row.group;
    // An error becomes one more entry, so the comparison in the test fails and prints the reason
    // instead of just a shorter list.
    if (!error.isEmpty())
        groups << error;
    return groups;
}

// What the group dialog open now says is wrong with the name typed, if it says anything.
QString refusalIn(QWidget* dialog)
{
    // A label that exists but is hidden counts as no refusal, so an old text left in it is not
    // taken for a new one.
    auto* problem = dialog->findChild<QLabel*>(QStringLiteral("groupProblem"));
    return problem && problem->isVisible() ? problem->text() : QString();
}

// Types `name` into the group dialog and presses its ОК button.
void typeInGroupDialog(QWidget* dialog, const QString& name)
{
    // Without the field or the buttons nothing is pressed, and the checks in the calling test have
    // to notice. The name goes in as given, with its spaces and odd characters, for the dialog to
    // tidy or refuse.
    auto* field = dialog->findChild<QComboBox*>(QStringLiteral("groupName"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!field || !buttons)
        return;
    // The dialog may open with a group already offered. Selecting it first makes the insertion
    // replace it: with "7А" offered, typing "8В" leaves "8В" and not "7А8В".
    field->lineEdit()->selectAll();
    field->lineEdit()->insert(name);
    buttons->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// Qt Test runs a slot once for each row made by the function of the same name ending in _data, and
// QFETCH finds a column by its name and type, so both must agree between the two. The tests that
// open a window build it and its journal inside the slot, so no row depends on what another left
// behind.
class JournalWindowTest : public QObject {
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void sortByAnyColumn();
    void groupColumnSortsAsTheFilterLists();
    void validityMarks();
    void thresholdsGiven();
    void chartPoint_data();
    void chartPoint();
    void deleteSelected_data();
    void deleteSelected();
    void resultFinishedElsewhereAppears();
    void selectionFollowsResult_data();
    void selectionFollowsResult();
    void shownResultLeavesTheClass_data();
    void shownResultLeavesTheClass();
    void noJournal_data();
    void noJournal();
    void keptJournalIsOnlyRead();
    void menusByKeyboard();
    void geometryIsRemembered();
    void groupFilter_data();
    void groupFilter();
    void groupInDetailAndOnPage();
    void validityOnPage_data();
    void validityOnPage();
    void setGroupOfSelected_data();
    void setGroupOfSelected();
    void setGroupFails();
    void removingFromGroupAsks_data();
    void removingFromGroupAsks();
    void countsInWords_data();
    void countsInWords();
    void questionNamesOneResult_data();
    void questionNamesOneResult();
    void groupChangedElsewhereShows();
    void currentGroup_data();
    void currentGroup();
    void groupNameRefused_data();
    void groupNameRefused();
};

// An invalid date stands for an unticked end of the period. The rows cover ё and е taken as one
// letter, letter case, searches of three, two and one letters, and both ends of the period.
void JournalWindowTest::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("names"); // newest first

    // A default QDate is invalid, which search() takes as "leave this end open".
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
    // One letter finds it anywhere in the name and in either form: Алёна and Селезнёв have it
    // inside, the other two at the start. Иванов Иван and Полночная Ольга have neither Е nor Ё and
    // stay out.
    QTest::newRow("one letter") << "Ё" << open << open
                                << QStringList{"Смирнова Алёна", "Селезнёв Олег", "ЕЛКИН Пётр",
                                               "Ёлкина Дарья"};
    QTest::newRow("е inside a word finds ё")
        << "алена" << open << open << QStringList{"Смирнова Алёна"};
    // The name is searched as one text, so the end of the surname, the space and the start of the
    // first name match together.
    QTest::newRow("across the space") << "ов ив" << open << open << QStringList{"Иванов Иван"};
    QTest::newRow("nobody") << "Петров" << open << open << QStringList();
    QTest::newRow("from a day") << "" << QDate(2026, 12, 4) << open
                                << QStringList{"Смирнова Алёна", "Полночная Ольга"};
    // The last day counts to its end: Иванов at 23:30 on the 3rd is in, Полночная at 00:30 on the
    // 4th is out.
    QTest::newRow("to a day, its late evening included")
        << "" << open << QDate(2026, 12, 3)
        << QStringList{"Иванов Иван", "Селезнёв Олег", "ЕЛКИН Пётр", "Ёлкина Дарья"};
    QTest::newRow("one day") << "" << QDate(2026, 12, 3) << QDate(2026, 12, 3)
                             << QStringList{"Иванов Иван", "Селезнёв Олег"};
    // Both conditions hold at once. The letter alone finds four people; Ёлкина on the 1st and
    // Смирнова on the 5th fall outside the 2nd to the 4th, which leaves two.
    QTest::newRow("a name and a period") << "ё" << QDate(2026, 12, 2) << QDate(2026, 12, 4)
                                         << QStringList{"Селезнёв Олег", "ЕЛКИН Пётр"};
    // A reversed period finds nobody: the two ends are not swapped.
    QTest::newRow("a period ending before it starts")
        << "" << QDate(2026, 12, 4) << QDate(2026, 12, 2) << QStringList();
}

// Sets the period first, types the name second, and compares the list once it reflects both.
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
    // The date is set before its box is ticked, so when this end of the period takes effect it
    // already has the right day and the list is not first read for the day the editor started
    // with.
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
    // The search reaches the query with a delay, so the list can look settled while it still shows
    // the rows from before the typing. Waiting for the query to hold the typed text rules that
    // out; with nothing typed it holds at once.
    QTRY_COMPARE(fixture.model().query().filter.name, search);
    WAIT_FOR_LIST(fixture);
    QTEST(fixture.shownNames(), "names");
}

// Compares each row with the one above it, which is enough to prove the whole column ordered, for
// four columns in both directions.
void JournalWindowTest::sortByAnyColumn()
{
    // The scores are spread so that their order differs from the order of finishing: extraversion
    // runs 0, 7, 14, 21, 3, 10, 17, 24, 6. A list that ignored the header would fail.
    QList<JournalRecord> records;
    // With three groups for nine results each group comes three times, so equal neighbours occur.
    // These names sort alike as plain text and in the list's own order. Names such as "10А" and
    // "7Б" would not, and have a test of their own below.
    const QStringList groups{QString(), QStringLiteral("7Б"), QStringLiteral("7А")};
    for (int i = 0; i < 9; ++i)
        records << inGroup(recordOf(QStringLiteral("Испытуемый %1").arg(i), moscow(1 + i),
                                    (i * 7) % 25, (i * 5) % 25, i),
                           groups[(i * 2) % 3]);
    JournalWindowFixture fixture(records);
    fixture.window->show();
    WAIT_FOR_LIST(fixture);
    QHeaderView* header = fixture.window->findChild<QTableView*>()->horizontalHeader();
    for (const int column : {int(JournalListModel::Extraversion), int(JournalListModel::Name),
                             int(JournalListModel::Temperament), int(JournalListModel::Group)}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            header->setSortIndicator(column, order);
            WAIT_FOR_LIST(fixture);
            QCOMPARE(fixture.model().rowCount(), 9);
            for (int row = 1; row < 9; ++row) {
                const QVariant above = fixture.model().index(row - 1, column).data();
                const QVariant below = fixture.model().index(row, column).data();
                // Turns the comparison into -1, 0 or 1. The values are compared as the model gives
                // them, so scores that come as numbers are not compared as text, where 10 would
                // come before 7.
                const int compared = QVariant::compare(above, below) == QPartialOrdering::Less ? -1
                                     : above == below                                          ? 0
                                                                                               : 1;
                // Equal neighbours are right in either direction, hence the comparisons that allow
                // 0.
                QVERIFY2(order == Qt::AscendingOrder ? compared <= 0 : compared >= 0,
                         qPrintable(QStringLiteral("column %1, row %2: %3 then %4")
                                        .arg(column)
                                        .arg(row)
                                        .arg(above.toString(), below.toString())));
            }
        }
    }
}

// Ordered by "Группа", the list puts the groups in the order the group filter lists them:
// numbers by their value, Russian letters before Latin ones, Е before Ё, capitals or not.
void JournalWindowTest::groupColumnSortsAsTheFilterLists()
{
    // Given out of order, so that the order of finishing cannot pass for the order by group. Each
    // name occurs once, which makes the expected order complete, with no ties.
    const QStringList groups{"10А", "11Б",        "1А",   "7Б",   "7а",
                             "9А",  "A-латиница", "Ёлки", "Елки", ""};
    QList<JournalRecord> records;
    for (int i = 0; i < groups.size(); ++i)
        records << inGroup(recordOf(QStringLiteral("Ученик %1").arg(i), moscow(1 + i)), groups[i]);
    JournalWindowFixture fixture(records);
    fixture.window->show();
    WAIT_FOR_LIST(fixture);
    // "7а" stands before "7Б" because case is ignored and А comes before Б; by character code the
    // capital Б would come first. "10А" follows "9А" because the number is compared, not its first
    // digit. The empty name of a result in no group leads.
    const QStringList ascending{"",    "1А",  "7а",   "7Б",   "9А",
                                "10А", "11Б", "Елки", "Ёлки", "A-латиница"};
    QStringList filterLists =
        choicesOf(fixture.window->findChild<QComboBox*>(QStringLiteral("journalGroup")));
    // The filter has one entry that is no group, and it names the absence of a group in words
    // where the column leaves the cell empty. The first is dropped and the second emptied, so that
    // the two lists can be compared as they are.
    filterLists.removeAll(QStringLiteral("Все группы"));
    filterLists.replaceInStrings(QRegularExpression(QStringLiteral("^Без группы$")), QString());
    QCOMPARE(filterLists, ascending);

    QHeaderView* header = fixture.window->findChild<QTableView*>()->horizontalHeader();
    header->setSortIndicator(JournalListModel::Group, Qt::AscendingOrder);
    WAIT_FOR_LIST(fixture);
    QTRY_COMPARE(fixture.shown(JournalListModel::Group), ascending);
    header->setSortIndicator(JournalListModel::Group, Qt::DescendingOrder);
    WAIT_FOR_LIST(fixture);
    // Since no two groups are equal here, the descending order is the exact reverse; with ties it
    // need not be.
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QTRY_COMPARE(fixture.shown(JournalListModel::Group), descending);
}

// Each result's validity marks in the list's own column, in words in its tooltips and for a
// screen reader, on a pale red ground, in their order when the column is sorted; in the detail,
// every figure and the pauses.
void JournalWindowTest::validityMarks()
{
    // Three records that meet none, one and three of the marks. Their days make the list run
    // hurried, sly, attentive, so below row 0 has three marks, row 1 one and row 2 none.
    JournalRecord attentive = recordOf(QStringLiteral("Внимательная Анна"), moscow(1));
    // Answers are counted from 0, so index 30 is item 31. 185000 ms is 3 min 5 s, which is shown
    // as 3 min.
    attentive.answers.responseMs[30] = 185000; // three minutes on item 31
    JournalRecord hurried = recordOf(QStringLiteral("Быстрый Олег"), moscow(3));
    // Answering yes to all 57 items sets off two marks at once, the unbroken run and the share of
    // yes; 500 ms an answer adds the third, for speed.
    hurried.answers.answeredYes.fill(true);
    hurried.answers.responseMs.fill(500);
    JournalWindowFixture fixture(
        {attentive, recordOf(QStringLiteral("Лукавый Пётр"), moscow(2), 12, 12, 7), hurried});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    QCOMPARE(fixture.shownNames(),
             (QStringList{"Быстрый Олег", "Лукавый Пётр", "Внимательная Анна"}));
    QCOMPARE(fixture.shown(JournalListModel::Validity),
             (QStringList{"быстро, серия, да/нет", "искр.", ""}));

    JournalListModel& model = fixture.model();
    // The 500 ms given to each answer show as a median of 0,5 s, and 57 of 57 answers fall under
    // the one-second limit.
    const QString hurriedWords = QStringLiteral(
        "Отметки достоверности: 57 ответов из 57 быстрее 1 с, медиана 0,5 с; 57 ответов «Да» "
        "подряд; 57 ответов «Да» из 57");
    const QString lieWords = QStringLiteral("Отметки достоверности: искренность 7 из 9");
    // The tooltip with the marks belongs to the whole row, so each column is asked. The marks' own
    // column is passed over because its tooltip says more, as checked below. A row without marks
    // must give no tooltip value at all, not an empty text.
    for (int column = 0; column < JournalListModel::ColumnCount; ++column) {
        if (column == JournalListModel::Validity)
            continue;
        QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(), hurriedWords);
        QCOMPARE(model.index(1, column).data(Qt::ToolTipRole).toString(), lieWords);
        QCOMPARE(model.index(2, column).data(Qt::ToolTipRole), QVariant());
    }
    const auto validity = [&](int row, int role) {
        return model.index(row, JournalListModel::Validity).data(role).toString();
    };
    QCOMPARE(validity(0, Qt::AccessibleTextRole), hurriedWords);
    QCOMPARE(validity(2, Qt::AccessibleTextRole), QStringLiteral("Отметок достоверности нет"));
    // The marks' own cell gives every figure, unmarked too.
    QVERIFY2(validity(2, Qt::ToolTipRole)
                 .startsWith(QStringLiteral("Отметок достоверности нет.\n0 ответов из 57 быстрее "
                                            "1 с, медиана 3,0 с; самая длинная серия: ")),
             qPrintable(validity(2, Qt::ToolTipRole)));
    QCOMPARE(model.index(1, JournalListModel::Lie).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("7, результат ненадёжен"));
    QCOMPARE(model.index(0, JournalListModel::Lie).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("3"));

    // Drawn: a marked row on its pale red ground, whichever mark it is, the unmarked one not,
    // once none is selected.
    table->clearSelection();
    // clearSelection() leaves the current cell as it was, so it is cleared as well; otherwise its
    // row could still be drawn differently from the others.
    table->setCurrentIndex(QModelIndex());
    // visualRect() answers in the coordinates of the viewport, so the viewport is what gets
    // grabbed, not the table. The point lies 3 pixels in from the top right corner of the name's
    // cell, away from its text and its edge.
    const auto groundOf = [&](int row) {
        const QRect cell = table->visualRect(model.index(row, JournalListModel::Name));
        return pixelAt(table->viewport(), cell.topRight() + QPoint(-3, 3));
    };
    QCOMPARE(groundOf(0), UnreliableMark::Ground);
    QCOMPARE(groundOf(1), UnreliableMark::Ground);
    // The attentive testee has a long pause and still no pale red ground: a pause is told, not
    // held against the result.
    QVERIFY(groundOf(2) != UnreliableMark::Ground);

    // In the detail: the marks, every figure, and the pause, which marks nothing.
    auto* marks = window.findChild<QLabel*>(QStringLiteral("validityMarks"));
    auto* figures = window.findChild<QLabel*>(QStringLiteral("validityFigures"));
    auto* pauses = window.findChild<QLabel*>(QStringLiteral("validityPauses"));
    QVERIFY(marks && figures && pauses);
    // Still sorted by date, so row 0 is the hurried one and, further down, row 2 the attentive
    // one. The changed text of the marks shows that the detail has followed the selection; the
    // other labels are read after it.
    table->selectRow(0);
    QTRY_COMPARE(marks->text(), QStringLiteral("⚠ ") + hurriedWords + u'.');
    QCOMPARE(figures->text(),
             QStringLiteral("Показатели: 57 ответов из 57 быстрее 1 с, медиана 0,5 с; самая "
                            "длинная серия: 57 ответов «Да» подряд; 57 ответов «Да» из 57 (100 %); "
                            "искренность 3 из 9."));
    QVERIFY(!pauses->isVisible());
    table->selectRow(2);
    QTRY_COMPARE(marks->text(), QStringLiteral("Отметок достоверности нет."));
    QCOMPARE(marks->accessibleName(), marks->text());
    QVERIFY(pauses->isVisible());
    QCOMPARE(pauses->text(), QStringLiteral("Для сведения: пауза 3 мин на вопросе 31."));

    // Sorted by the marks: the unmarked first, then by how many marks each meets.
    QHeaderView* header = table->horizontalHeader();
    // The sort goes by the number of marks, 0, 1 and 3 here. By the text of the cells, "быстро…"
    // would come before "искр." and the order would be wrong.
    header->setSortIndicator(JournalListModel::Validity, Qt::AscendingOrder);
    WAIT_FOR_LIST(fixture);
    QTRY_COMPARE(fixture.shownNames(),
                 (QStringList{"Внимательная Анна", "Лукавый Пётр", "Быстрый Олег"}));
    header->setSortIndicator(JournalListModel::Validity, Qt::DescendingOrder);
    WAIT_FOR_LIST(fixture);
    QTRY_COMPARE(fixture.shownNames(),
                 (QStringList{"Быстрый Олег", "Лукавый Пётр", "Внимательная Анна"}));
}

// The rules the window is given hold in the list, its order and the detail alike: a lie score
// of 5 marks the result where the machine's settings say so, and not by default.
void JournalWindowTest::thresholdsGiven()
{
    // The limit itself counts as reached: with 5 set, a score of 5 is marked and a score of 4 is
    // not. Under the default rules neither is.
    ValidityThresholds strict;
    strict.sincerity = 5;
    JournalWindow::Options options;
    options.validity = strict;
    // Equal in their marks, the results follow their finishing: the older, Пётр, first.
    const QList<JournalRecord> records{
        recordOf(QStringLiteral("Лукавый Пётр"), moscow(1), 12, 12, 5),
        recordOf(QStringLiteral("Честный Иван"), moscow(2), 12, 12, 4)};
    for (const bool given : {false, true}) {
        // The rules go in twice, to the function that opens the journal and to the window's
        // options, and the test gives both the same ones. The run without them shows that the
        // difference comes from the rules and not from the records.
        JournalWindowFixture fixture(
            records,
            [strict, given](const QString& path) {
                return JournalWindow::openJournalFile(path, {}, {},
                                                      given ? strict : ValidityThresholds{});
            },
            given ? options : JournalWindow::Options{});
        fixture.window->show();
        WAIT_FOR_LIST(fixture);
        // Newest first: Иван with 4 has no mark either way, Пётр with 5 has one under the strict
        // rules.
        const QStringList shown{QString(), given ? QStringLiteral("искр.") : QString()};
        QCOMPARE(fixture.shown(JournalListModel::Validity), shown);
        auto* table = fixture.window->findChild<QTableView*>(QStringLiteral("journalTable"));
        table->horizontalHeader()->setSortIndicator(JournalListModel::Validity, Qt::AscendingOrder);
        WAIT_FOR_LIST(fixture);
        // The first name tells the two cases apart. Under the strict rules Иван, without a mark,
        // precedes Пётр, though he finished later. By default both are unmarked and the earlier
        // finish decides, so Пётр leads.
        QTRY_COMPARE(fixture.shownNames().constFirst(),
                     given ? QStringLiteral("Честный Иван") : QStringLiteral("Лукавый Пётр"));
        // The row is looked up by name, because the sort has just put Пётр in a different place in
        // each run.
        table->selectRow(fixture.shownNames().indexOf(QStringLiteral("Лукавый Пётр")));
        auto* marks = fixture.window->findChild<QLabel*>(QStringLiteral("validityMarks"));
        QTRY_COMPARE(marks->text(),
                     given ? QStringLiteral("⚠ Отметки достоверности: искренность 5 из 9.")
                           : QStringLiteral("Отметок достоверности нет."));
    }
}

// Scores run from 0 to 24 on both axes. The share across is extraversion / 24; the share down is 1
// - neuroticism / 24, since the widget's y grows downwards. For 15/20 that is 15/24 across and
// 4/24 down.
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

    // The chart needs no window: grabbing a widget paints it even while it is not shown.
    TemperamentChart chart;
    chart.resize(360, 360);
    chart.setScores(TemperamentChart::Scores{extraversion, neuroticism});
    const QRectF plot = chart.plotArea();
    // The size check guards the rest: on a plot shrunk to almost nothing any position would agree
    // with any other. Width and height must match for one point of score to be equally long on
    // both axes.
    QVERIFY(plot.width() > 200 && qFuzzyCompare(plot.width(), plot.height()));
    QCOMPARE(plot.center(), QRectF(chart.rect()).center()); // the circle's centre is 12/12

    const QPointF point = chart.pointPosition({extraversion, neuroticism});
    // Turns the shares of the plot into widget coordinates. The plot's own left and top are added,
    // as it does not begin at the widget's corner.
    const QPointF expected(plot.left() + share.x() * plot.width(),
                           plot.top() + share.y() * plot.height());
    QVERIFY2(QLineF(point, expected).length() < 0.01,
             qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    // The position is compared above to a hundredth of a pixel; here it is rounded to a whole
    // pixel, which must have the colour of the point. This shows that the painting uses the same
    // position that the method reports.
    QCOMPARE(pixelAt(&chart, point.toPoint()), TemperamentChart::PointColour);

    QCOMPARE(chart.accessibleDescription(),
             Temperament::chartDescription(extraversion, neuroticism));
}

// The two newest results are selected for deleting, so after "Да" the oldest remains.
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
    // Row 0 is selected first, then Shift with the down arrow extends the selection to row 1:
    // Третий and Второй.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier); // the two newest

    // The answer is queued before Delete is pressed, because the question may come up within the
    // key press, before the test gets control back.
    ModalAnswers answers;
    answers.thenPress(answer);
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_VERIFY(answers.allAnswered());
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen().constFirst().title, QStringLiteral("Внимание!"));
    QVERIFY2(answers.seen().constFirst().text.contains(QStringLiteral("2 результата")),
             qPrintable(answers.seen().constFirst().text));
    QCOMPARE(answers.seen().constFirst().icon, QMessageBox::Warning);

    // For "Нет" this comparison holds at once, as the list has not changed yet. Only the second
    // one, after the list has settled, shows that nothing disappears later.
    QTRY_COMPARE(fixture.shownNames(), left);
    WAIT_FOR_LIST(fixture);
    QCOMPARE(fixture.shownNames(), left);
    QVERIFY(answers.unexpected().isEmpty());
    // Counts in a journal opened afresh, so the deletion is checked in the file and not just on
    // the screen.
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
    // Row 1 is the older result, Первый. The date checked next belongs to it and shows that the
    // right one is selected before the list moves.
    table->selectRow(1);
    QCOMPARE(table->currentIndex().data().toString(), QStringLiteral("01.12.2026 10:00"));

    {
        // The second journal object goes out of scope before the wait, as when another program has
        // kept its result and closed the file.
        Journal::Opened other = Journal::open(fixture.journalPath());
        QVERIFY(other.journal->add(recordOf(QStringLiteral("Новый"), moscow(9))).ok());
    }
    // Nothing here asks the window to read again; it has to find the new result by itself within
    // the time QTRY allows.
    QTRY_COMPARE(fixture.shownNames(), (QStringList{"Новый", "Второй", "Первый"}));
    // The new result at the top pushes Первый from row 1 to row 2. A selection kept by row number
    // would now stand on Второй.
    QCOMPARE(table->currentIndex().row(), 2);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().constFirst().row(), 2);
}

// The ways in which the list comes to be read again while a result is selected. Keeping and
// Holding name the cases where the result is still listed afterwards, Leaving and Lacking those
// where it is not.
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
// A test column holds its values in a QVariant, so a type of this file's own has to be declared to
// the meta-type system, and before the first addColumn() that uses it.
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
    // The list is read in parts of KeysAhead rows. These records are a minute apart and all older
    // than the chosen one, so in ascending order of finishing it comes after KeysAhead + 50
    // others, outside the first part.
    for (int i = 0; i < LocalJournalSource::KeysAhead + 50; ++i)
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
    // The chosen result is checked by its id, which stays the same however its row changes; the
    // names and row numbers could mislead.
    QCOMPARE(fixture.model().rowAt(1)->id, chosen.id);
    QCOMPARE(fixture.shownInDetail(), chosen.name);

    ModalAnswers answers;
    switch (reload) {
    case Reload::SearchKeeping:
    case Reload::SearchLeaving:
        window.findChild<QLineEdit*>(QStringLiteral("journalSearch"))
            ->setText(reload == Reload::SearchKeeping ? QStringLiteral("ёлкин")
                                                      : QStringLiteral("иванов"));
        // The search takes effect after a pause, so the test waits until the query has it.
        // Otherwise the wait for the list below could end on the old rows.
        QTRY_VERIFY(!fixture.model().query().filter.name.isEmpty());
        break;
    case Reload::PeriodLeaving:
        // The period ends on the 10th and the chosen result is of the 20th. The date goes in
        // before the tick, so the period is right as soon as it applies.
        window.findChild<QDateEdit*>(QStringLiteral("journalTo"))->setDate(QDate(2026, 12, 10));
        window.findChild<QCheckBox*>(QStringLiteral("journalToEnabled"))->setChecked(true);
        break;
    case Reload::OrderLater:
        table->horizontalHeader()->setSortIndicator(JournalListModel::Finished, Qt::AscendingOrder);
        break;
    case Reload::NewResultAbove: {
        // Sorted by name, Ёлкина comes before the many Ивановs and Абрамов comes before her, so
        // the new result lands above the selected row. The check after sorting makes sure that the
        // selection has followed this first move before the second is tested.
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
        // Waits for the row to go, so the checks below do not look at the list as it was before
        // the deletion.
        QTRY_COMPARE(fixture.model().rowCount(), records.size() - 1);
        break;
    case Reload::OtherJournalHolding:
    case Reload::OtherJournalLacking: {
        const QString otherPath = fixture.dir.filePath(QStringLiteral("другой.sqlite"));
        // One result is newer and one older than the chosen one. In the journal that lacks it, row
        // 1 is thus Третий Иван, and a selection carried over by row number would wrongly show
        // him.
        QList<JournalRecord> others{recordOf(QStringLiteral("Другой Иван"), moscow(25)),
                                    recordOf(QStringLiteral("Третий Иван"), moscow(2))};
        // The same record goes into the second journal, so it has the same id there, and the id is
        // what the selection follows.
        if (reload == Reload::OtherJournalHolding)
            others << chosen;
        QVERIFY(Journal::open(otherPath).journal->addAll(others).ok());
        window.findChild<QAction*>(QStringLiteral("acOpenJournal"))->trigger();
        // The dialog can be found right after the command, which means the command returns while
        // it is open. The test emits the dialog's own signal instead of choosing a file in it, so
        // it does not depend on how the file dialog looks or lists files.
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
        // Exactly one row may be selected, and it has to be the current one: the current row and
        // the selection are separate things in Qt and can drift apart.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.constFirst().row(), table->currentIndex().row());
        QCOMPARE(fixture.shownInDetail(), chosen.name);
    } else {
        QVERIFY2(!table->currentIndex().isValid(),
                 qPrintable(fixture.model().rowAt(table->currentIndex().row())->name));
        // Clearing the current row does not clear the selection, nor the other way round, so both
        // are checked, and then the hint that the detail shows when it has no result.
        QVERIFY(!table->selectionModel()->hasSelection());
        QCOMPARE(fixture.shownInDetail(), QStringLiteral("Выберите результат в списке."));
    }
    QVERIFY(answers.unexpected().isEmpty());
}

enum class Leaving { Deleted, MovedToAnotherClass };
Q_DECLARE_METATYPE(Leaving)

void JournalWindowTest::shownResultLeavesTheClass_data()
{
    // The rows take the newer result, the older one and both, because what is left to be selected
    // by mistake is below the lost row, above it, or nothing.
    QTest::addColumn<Leaving>("leaving");
    QTest::addColumn<QStringList>("chosen"); // selected, the first one shown in detail
    QTest::newRow("deleted") << Leaving::Deleted << QStringList{"Дров"};
    QTest::newRow("moved to another class") << Leaving::MovedToAnotherClass << QStringList{"Дров"};
    QTest::newRow("the older one moved") << Leaving::MovedToAnotherClass << QStringList{"Аров"};
    QTest::newRow("both deleted") << Leaving::Deleted << QStringList{"Аров", "Дров"};
}

// With one class listed, the result shown leaves the list, deleted or put in another class: no
// row is selected, and neither the detail nor the report and print commands stand for another
// pupil, however the focus comes back to the list afterwards.
void JournalWindowTest::shownResultLeavesTheClass()
{
    QFETCH(Leaving, leaving);
    QFETCH(QStringList, chosen);

    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    chooseListed(window, QStringLiteral("7Б"));
    // Waits until the query has the group chosen before waiting for the list, which may still be
    // the one with all groups.
    QTRY_COMPARE(fixture.model().query().filter.groupChoice, GroupChoice::One);
    WAIT_FOR_LIST(fixture);
    QCOMPARE(fixture.shownNames(), (QStringList{"Дров", "Аров"}));
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    selectNames(fixture, table, chosen);
    QCOMPARE(fixture.shownInDetail(), chosen.constFirst());

    ModalAnswers answers;
    if (leaving == Leaving::Deleted) {
        answers.thenPress(QMessageBox::Yes);
        QTest::keyClick(table, Qt::Key_Delete);
    } else {
        answers.then([](QWidget* dialog) { typeInGroupDialog(dialog, QStringLiteral("7А")); });
        window.findChild<QAction*>(QStringLiteral("acSetGroup"))->trigger();
    }
    QTRY_VERIFY(answers.settled());
    // Two results are listed in 7Б, so 1 is left after one goes and 0 after both.
    QTRY_COMPARE(fixture.model().rowCount(), 2 - int(chosen.size()));
    WAIT_FOR_LIST(fixture);
    // The focus leaves the list and comes back, as it does when the user looks at another window.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A Qt item view that gets the focus without a current row makes the first one current by
    // itself. Here that would bring up another pupil, so the focus is taken away and given back on
    // purpose.
    window.findChild<QLineEdit*>(QStringLiteral("journalSearch"))->setFocus();
    table->setFocus(Qt::ActiveWindowFocusReason);
    QTest::qWait(50);

    QVERIFY(!table->selectionModel()->hasSelection());
    QCOMPARE(fixture.shownInDetail(), QStringLiteral("Выберите результат в списке."));
    // The report, print and PDF commands work on the result shown. With none shown they have to be
    // disabled, or they would put out somebody else's page.
    for (const char* name : {"acSaveReport", "acPrint", "acSavePdf"})
        QVERIFY2(!window.findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(answers.unexpected().isEmpty());
}

// The texts come from the window's own functions, so a change of wording does not break the test,
// while a mix-up of the two reasons does.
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
    // The folder does not exist yet, so if the window creates anything at the journal's path, the
    // folder gives it away.
    const QString folder = dir.filePath(QStringLiteral("Velmora"));
    const QString path = folder + QStringLiteral("/journal.sqlite");
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const ItemList items = ItemList::builtIn();
    // Stands in for the program's way of opening a journal. With the journal switched off it gives
    // no source and the reason; otherwise it tries the real file, and the window has to find out
    // by itself that there is none.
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
    // Without a journal the table has no model at all, not an empty one, so code that uses the
    // model must allow for null.
    QCOMPARE(window.findChild<QTableView*>()->model(), nullptr);
    // Two poll intervals are enough for a repeated attempt to open the journal to have happened,
    // and that attempt must not create the folder either.
    QTest::qWait(2 * JournalListModel::PollIntervalMs);
    QVERIFY2(!QFileInfo::exists(folder), "the window made the journal's folder");

    // A test finishes and keeps its result.
    QVERIFY(Journal::open(path).journal->add(recordOf(QStringLiteral("Первый"), moscow(1))).ok());
    // A journal that is switched off stays so even when a file appears at its path: after two more
    // intervals the reason is still shown, and the rest of the test does not apply.
    if (absence == JournalWindow::Absence::SwitchedOff) {
        QTest::qWait(2 * JournalListModel::PollIntervalMs);
        QVERIFY(note->isVisible());
        return;
    }
    // The model is null until the journal is found, so the test waits for it before asking it
    // anything.
    QTRY_VERIFY(window.model());
    QTRY_COMPARE(window.model()->rowCount(), 1);
    QVERIFY(!note->isVisible());
    // The first journal to appear has its newest result selected, as there was no earlier
    // selection to keep.
    QCOMPARE(window.findChild<QTableView*>()->currentIndex().row(), 0);
}

// The window reads a journal and writes nothing into it; deleting still works (deleteSelected).
void JournalWindowTest::keptJournalIsOnlyRead()
{
    // Compares the file byte for byte from before the window is shown until after it is gone, so
    // even a change that leaves the results alike would be noticed.
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    QFile file(fixture.journalPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    fixture.window->show();
    WAIT_FOR_LIST(fixture);
    QCOMPARE(fixture.shownNames(), QStringList{"Первый"});
    // The window is destroyed before the second reading, so whatever it might write while closing
    // is included.
    fixture.window.reset();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A plain comparison keeps the binary contents of the file out of the message on failure.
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
    // mnemonic() finds the letter after the ampersand in a title and gives the shortcut for it, as
    // Alt+Ф for "&Файл", or an empty sequence when there is none.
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
        // The list of keys starts empty for each menu, since an item's letter works while its own
        // menu is open. Two menus may therefore use the same letter for an item, but two menu
        // titles may not.
        QStringList items;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            const QString key = mnemonicOf(item->text());
            QVERIFY2(!key.isEmpty() && !items.contains(key), qPrintable(item->text()));
            // The letter itself has to be Russian. The Latin letters of "Alt+" do not match the
            // pattern, so they cannot satisfy it, and Ё is named apart because it lies outside the
            // range А to Я.
            QVERIFY2(key.contains(QRegularExpression(QStringLiteral("[А-ЯЁ]"))),
                     qPrintable(item->text()));
            items << key;
        }
    }

    QTest::keyClick(&window, Qt::Key_F10);
    QMenu* file = window.findChild<QMenu*>(QStringLiteral("journalFileMenu"));
    QTRY_VERIFY(file->isVisible());
    QCOMPARE(bar->activeAction(), file->menuAction());
    // Closes the menu again, so that no popup is left open while the window is being destroyed.
    QTest::keyClick(file, Qt::Key_Escape);
}

// Resizes and closes one window, then opens another over the same settings object and expects the
// size to come back from there.
void JournalWindowTest::geometryIsRemembered()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    // Within the offscreen screen of 800 by 800: a window left larger than its screen opens
    // smaller (tst_highdpi).
    fixture.window->resize(700, 560);
    QTRY_COMPARE(fixture.window->size(), QSize(700, 560));
    QVERIFY(fixture.window->close());

    JournalWindow again(openFixtureSource, fixture.journalPath(), fixture.items, *fixture.settings);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(700, 560));
}

// The choices are the texts as the filter shows them. The "ар" row shows that the group and the
// search narrow the list together: Дров is in 7Б too but does not have these letters.
void JournalWindowTest::groupFilter_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("names");  // newest first
    QTest::addColumn<QStringList>("groups"); // what their group column says

    QTest::newRow("every group") << "Все группы"
                                 << "" << QStringList{"Дров", "Гров", "Вров", "Бров", "Аров"}
                                 << QStringList{"7Б", "7Б осень", "7А", "", "7Б"};
    QTest::newRow("one group, its name matched whole")
        << "7Б"
        << "" << QStringList{"Дров", "Аров"} << QStringList{"7Б", "7Б"};
    QTest::newRow("a group whose name starts like another's")
        << "7Б осень"
        << "" << QStringList{"Гров"} << QStringList{"7Б осень"};
    QTest::newRow("no group") << "Без группы"
                              << "" << QStringList{"Бров"} << QStringList{""};
    QTest::newRow("one group and a name") << "7Б"
                                          << "ар" << QStringList{"Аров"} << QStringList{"7Б"};
}

// The group column, and the filter beside the search that lists every group, one of the
// journal's groups, or the results in none.
void JournalWindowTest::groupFilter()
{
    QFETCH(QString, choice);
    QFETCH(QString, search);
    QFETCH(QStringList, names);

    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_LIST(fixture);
    auto* groups = window.findChild<QComboBox*>(QStringLiteral("journalGroup"));
    QVERIFY(groups);
    // The two choices that are not groups come first and the journal's groups follow in order. 7Б
    // is listed once, though two results are in it.
    QCOMPARE(choicesOf(groups), (QStringList{"Все группы", "Без группы", "7А", "7Б", "7Б осень"}));
    QCOMPARE(groups->accessibleName(), QStringLiteral("Группа"));
    QCOMPARE(fixture.model().headerData(JournalListModel::Group, Qt::Horizontal).toString(),
             QStringLiteral("Группа"));

    window.findChild<QLineEdit*>(QStringLiteral("journalSearch"))->setText(search);
    chooseListed(window, choice);
    QTRY_COMPARE(fixture.model().query().filter.name, search);
    WAIT_FOR_LIST(fixture);
    QCOMPARE(fixture.shownNames(), names);
    QTEST(fixture.shown(JournalListModel::Group), "groups");
    for (int row = 0; row < fixture.model().rowCount(); ++row) {
        const QModelIndex group = fixture.model().index(row, JournalListModel::Group);
        // An empty cell would leave a screen reader with nothing to say, so the model gives it
        // words in place of the missing group.
        if (group.data().toString().isEmpty())
            QCOMPARE(group.data(Qt::AccessibleTextRole).toString(), QStringLiteral("без группы"));
    }
    // The status line begins with "Найдено:" when the filter narrows the list; its first word, up
    // to the first space, is enough to tell.
    if (choice != QStringLiteral("Все группы")) {
        QCOMPARE(
            window.findChild<QLabel*>(QStringLiteral("journalStatus"))->text().section(u' ', 0, 0),
            QStringLiteral("Найдено:"));
    }
}

// The detail and the printed page name the result's group; a result in none says nothing of it.
void JournalWindowTest::groupInDetailAndOnPage()
{
    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    auto* line = window.findChild<QLabel*>(QStringLiteral("groupLine"));
    QVERIFY(line);
    // Row 1 is Гров, in a group, and row 3 is Бров, in none. Going from one to the other shows
    // that the line is hidden again and does not keep the group of the result before.
    table->selectRow(1);
    QCOMPARE(fixture.shownInDetail(), QStringLiteral("Гров"));
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("Группа: 7Б осень"));
    QCOMPARE(line->accessibleName(), line->text());
    table->selectRow(3);
    QCOMPARE(fixture.shownInDetail(), QStringLiteral("Бров"));
    QTRY_VERIFY(!line->isVisible());

    // On paper, the longest group name with every validity mark, a pause on every fifth item
    // and the longest temperament still fits the page: nothing is painted below it.
    JournalRecord record = inGroup(
        recordOf(QStringLiteral("Константинопольская Мария Ивановна"), moscow(1), 12, 24, 9),
        QString(GroupName::MaxLength, u'Ж'));
    record.answers.answeredYes.fill(true);
    // Indexes 4, 9 and so on to 54 get a pause of over three minutes: 11 of the 57 items, numbers
    // 5 to 55. The other 46 are answered in half a second, so the page has the mark for speed and
    // a long list of pauses together.
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        record.answers.responseMs[i] = i % 5 == 4 ? 185000 : 500;
    // At 300 dpi 2067 by 3154 pixels are 175 by 267 mm. The 600 rows below are no part of the
    // page: they catch what is painted too far down, which would otherwise be cut off unseen.
    QImage image(2067, 3154 + 600, QImage::Format_RGB32); // A4 within its margins, at 300 dpi
    // 11811 dots per metre are 300 per inch. The resolution must be set before painting, because
    // the size of text given in points depends on it.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    const QRectF page(0, 0, 2067, 3154);
    {
        // The painter lives in a block of its own, so it has finished with the image before its
        // pixels are read.
        QPainter painter(&image);
        ResultPages::paintPage(painter, page, record);
    }
    // Looks for any pixel that is not pure white in the rows from top up to, but not including,
    // bottom. Even the faint edge of a smoothed letter counts.
    const auto inkIn = [&image](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
            }
        }
        return false;
    };
    QVERIFY(!inkIn(int(page.bottom()), image.height()));
    // The group's line is there: the same page without the group is painted otherwise.
    QImage without = image;
    // Filling detaches this copy from the first image, which keeps the page painted with the group
    // for the comparison.
    without.fill(Qt::white);
    {
        QPainter painter(&without);
        record.group.clear();
        ResultPages::paintPage(painter, page, record);
    }
    QVERIFY(without != image);
}

Q_DECLARE_METATYPE(ValidityThresholds)

void JournalWindowTest::validityOnPage_data()
{
    // The record printed has a lie score of 5. The same score must go unmarked under the default
    // rules and be marked under the strict ones, so the page has to use the rules it is given.
    QTest::addColumn<ValidityThresholds>("thresholds");
    QTest::addColumn<QString>("marks");
    ValidityThresholds strict;
    strict.sincerity = 5;
    QTest::newRow("default rules") << ValidityThresholds{}
                                   << QStringLiteral("Отметок достоверности нет.");
    QTest::newRow("the rules given")
        << strict << QStringLiteral("Отметки достоверности: искренность 5 из 9.");
}

// The PDF of one result says its marks under the rules given, every figure and its pauses.
void JournalWindowTest::validityOnPage()
{
    QFETCH(ValidityThresholds, thresholds);
    QFETCH(QString, marks);
    JournalRecord record = recordOf(QStringLiteral("Жуков Иван"), moscow(1), 12, 12, 5);
    // Indexes 30 and 44 are items 31 and 45. 185000 ms are 3 min 5 s and 250000 ms are 4 min 10 s,
    // given on the page in whole minutes as 3 and 4.
    record.answers.responseMs[30] = 185000;
    record.answers.responseMs[44] = 250000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("result.pdf"));
    {
        // The writer completes the PDF when it is destroyed, so the block has to end before
        // another program reads the file.
        QPdfWriter writer(path);
        writer.setResolution(300);
        QVERIFY(ResultPages::print(writer, {record}, thresholds));
    }
    QProcess pdftotext;
    // The dash makes pdftotext write to its standard output. The tool has to be installed where
    // the tests run; if it cannot be started, the wait below fails the test.
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished(20000));
    // One paragraph per line, as a reader would copy it.
    const QString text =
        QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    // simplified() has turned line ends and runs of spaces into single spaces, so a sentence is
    // found even where the page breaks it over several lines.
    QVERIFY2(text.contains(marks), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Показатели: 0 ответов из 57 быстрее 1 с, медиана")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("искренность 5 из 9")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Для сведения: пауза 3 мин на вопросе 31; пауза 4 мин на "
                                          "вопросе 45.")),
             qPrintable(text));
}

// A null text in "typed" means the command that takes results out of their group, and any other
// text goes into the group dialog. Since the selection is read from the top of the list down,
// "selected" is given in that order.
void JournalWindowTest::setGroupOfSelected_data()
{
    QTest::addColumn<QString>("listed");       // the group filter's choice
    QTest::addColumn<bool>("byGroup");         // the list ordered by group
    QTest::addColumn<QStringList>("chosen");   // selected, the first one shown in detail
    QTest::addColumn<QString>("typed");        // null: taken out of their group instead
    QTest::addColumn<QStringList>("journal");  // each result's group afterwards, oldest first
    QTest::addColumn<QStringList>("names");    // the list afterwards
    QTest::addColumn<QStringList>("selected"); // and what is selected in it

    const QString all = QStringLiteral("Все группы");
    const QStringList everyone{"Дров", "Гров", "Вров", "Бров", "Аров"};
    // Spaces at the ends are dropped and each run of them inside becomes one: "  8В   класс " is
    // kept as "8В класс".
    QTest::newRow("a new group, typed with spaces")
        << all << false << QStringList{"Вров", "Бров"} << "  8В   класс "
        << QStringList{"Аров=7Б", "Бров=8В класс", "Вров=8В класс", "Гров=7Б осень", "Дров=7Б"}
        << everyone << QStringList{"Вров", "Бров"};
    QTest::newRow("a group there is")
        << all << false << QStringList{"Бров"} << "7А"
        << QStringList{"Аров=7Б", "Бров=7А", "Вров=7А", "Гров=7Б осень", "Дров=7Б"} << everyone
        << QStringList{"Бров"};
    // "7а" differs from the existing "7А" in case alone, so the existing spelling is used and no
    // second group appears.
    QTest::newRow("a group there is, typed in other letter case")
        << all << false << QStringList{"Бров"} << "7а"
        << QStringList{"Аров=7Б", "Бров=7А", "Вров=7А", "Гров=7Б осень", "Дров=7Б"} << everyone
        << QStringList{"Бров"};
    QTest::newRow("taken out of their groups")
        << all << false << QStringList{"Дров", "Вров"} << QString()
        << QStringList{"Аров=7Б", "Бров=", "Вров=", "Гров=7Б осень", "Дров="} << everyone
        << QStringList{"Дров", "Вров"};
    // Out of its group, Дров no longer fits the filter and leaves the list. Nothing is selected
    // then, and Аров, who remains, must not take his place.
    QTest::newRow("taken out of the group listed")
        << "7Б" << false << QStringList{"Дров"} << QString()
        << QStringList{"Аров=7Б", "Бров=", "Вров=7А", "Гров=7Б осень", "Дров="}
        << QStringList{"Аров"} << QStringList();
    QTest::newRow("put in a group from the results in none listed")
        << "Без группы" << false << QStringList{"Бров"} << "7Б"
        << QStringList{"Аров=7Б", "Бров=7Б", "Вров=7А", "Гров=7Б осень", "Дров=7Б"} << QStringList()
        << QStringList();
    // Бров starts at the top, being in no group, and ends at the bottom under 9А. Аров and Дров
    // are both in 7Б, where the one who finished earlier comes first.
    QTest::newRow("ordered by group, it moves and stays selected")
        << all << true << QStringList{"Бров"} << "9А"
        << QStringList{"Аров=7Б", "Бров=9А", "Вров=7А", "Гров=7Б осень", "Дров=7Б"}
        << QStringList{"Вров", "Аров", "Дров", "Гров", "Бров"} << QStringList{"Бров"};
}

// "Поместить в группу…" and "Убрать из группы" change the results selected in the journal; the
// list shows the change, and the selection follows the results where the list still has them.
void JournalWindowTest::setGroupOfSelected()
{
    QFETCH(QString, listed);
    QFETCH(bool, byGroup);
    QFETCH(QStringList, chosen);
    QFETCH(QString, typed);
    QFETCH(QStringList, journal);
    QFETCH(QStringList, names);
    QFETCH(QStringList, selected);

    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    chooseListed(window, listed);
    if (byGroup)
        table->horizontalHeader()->setSortIndicator(JournalListModel::Group, Qt::AscendingOrder);
    // Compares two truths: the query takes any group exactly when "Все группы" was chosen. For
    // another choice this waits until the filter has reached the query.
    QTRY_COMPARE(fixture.model().query().filter.groupChoice == GroupChoice::Any,
                 listed == QStringLiteral("Все группы"));
    WAIT_FOR_LIST(fixture);
    selectNames(fixture, table, chosen);
    QCOMPARE(fixture.shownInDetail(), chosen.constFirst());

    ModalAnswers answers;
    if (typed.isNull()) {
        // The question comes when more than one result would change. In this table each row
        // without a typed name selects results that are in a group, so the number selected is the
        // number that change.
        if (chosen.size() > 1) // each of them in a group: asked first
            answers.thenPress(QMessageBox::Yes);
        window.findChild<QAction*>(QStringLiteral("acRemoveFromGroup"))->trigger();
    } else {
        QString offered;
        QString prompt;
        // The text offered and the prompt are copied before the name is typed, as typing replaces
        // the first and pressing ОК may close the dialog. They are filled when the dialog is
        // answered, so the checks below wait for that.
        answers.then([&offered, &prompt, typed](QWidget* dialog) {
            offered = dialog->findChild<QComboBox*>(QStringLiteral("groupName"))->currentText();
            prompt = dialog->findChild<QLabel*>(QStringLiteral("groupPrompt"))->text();
            typeInGroupDialog(dialog, typed);
        });
        window.findChild<QAction*>(QStringLiteral("acSetGroup"))->trigger();
        QTRY_VERIFY(answers.settled());
        if (chosen.size() > 1)
            QCOMPARE(prompt, QStringLiteral("Группа для 2 результатов:"));
        // The dialog starts from the group of the result shown.
        for (const JournalRecord& record : classes()) {
            // classes() gives the groups as they were before the change, which is what the dialog
            // must offer. With several selected, it is the group of the one shown in detail.
            if (record.name == chosen.constFirst())
                QCOMPARE(offered, record.group);
        }
    }
    // The file is checked first and the list after it, so a failure tells whether the change was
    // not stored or not shown.
    QTRY_COMPARE(groupsInJournal(fixture.journalPath()), journal);
    QTRY_COMPARE(fixture.shownNames(), names);
    WAIT_FOR_LIST(fixture);
    QTest::qWait(50); // the selection after the rows read last has settled
    QCOMPARE(selectedNames(fixture, table), selected);
    QVERIFY(answers.unexpected().isEmpty());
    if (selected.isEmpty()) {
        QCOMPARE(fixture.shownInDetail(), QStringLiteral("Выберите результат в списке."));
    } else {
        // The detail shows the result's group as it is now.
        QString group;
        // Finds the group expected for the first selected result in the "name=group" entries: the
        // part before the sign is the name, the rest the group.
        for (const QString& kept : journal) {
            if (kept.section(u'=', 0, 0) == selected.constFirst())
                group = kept.section(u'=', 1);
        }
        auto* line = window.findChild<QLabel*>(QStringLiteral("groupLine"));
        QTRY_COMPARE(line->isVisible(), !group.isEmpty());
        if (!group.isEmpty())
            QCOMPARE(line->text(), QStringLiteral("Группа: ") + group);
        // The list shows it too, though the results listed are the same.
        for (const QString& name : selected) {
            // The results selected in one row of the table end up in the same group, so the group
            // of the first is expected for each. The row is looked up by name, as the change may
            // have moved it.
            const int row = int(fixture.shownNames().indexOf(name));
            QCOMPARE(fixture.model().index(row, JournalListModel::Group).data().toString(), group);
        }
        // The filter offers the group given.
        if (!group.isEmpty())
            QVERIFY(choicesOf(window.findChild<QComboBox*>(QStringLiteral("journalGroup")))
                        .contains(group));
    }
}

// A journal another program holds locked: the group stays as it was, and a message box says why,
// as for deleting.
void JournalWindowTest::setGroupFails()
{
    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    selectNames(fixture, table, {QStringLiteral("Бров")});
    const QStringList before = groupsInJournal(fixture.journalPath());

    {
        // A connection with a name of its own stands for the other program and stays apart from
        // the connections the journal uses.
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(fixture.journalPath());
        QVERIFY(locker.open());
        QSqlQuery lock(locker);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written. A plain
        // BEGIN would leave the journal free, and the change of group would succeed.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        ModalAnswers answers;
        // Two dialogs follow each other: the one for the name, and then the message that the
        // change failed. Their answers are queued in that order.
        answers.then([](QWidget* dialog) { typeInGroupDialog(dialog, QStringLiteral("8В")); });
        answers.thenPress(QMessageBox::Ok);
        window.findChild<QAction*>(QStringLiteral("acSetGroup"))->trigger();
        // The change may wait for the lock for some time before it gives up, so more time is
        // allowed than QTRY gives by default.
        QTRY_VERIFY_WITH_TIMEOUT(answers.settled(), 15000);
        QCOMPARE(answers.seen().size(), 2);
        QCOMPARE(answers.seen().at(1).icon, QMessageBox::Critical);
        QVERIFY2(answers.seen().at(1).text.contains(QStringLiteral("Группа не изменена")),
                 qPrintable(answers.seen().at(1).text));
        QVERIFY(answers.unexpected().isEmpty());
        // The lock is released and the connection closed inside the block, because
        // removeDatabase() below needs the connection and query objects gone first.
        lock.exec(QStringLiteral("ROLLBACK"));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // The stored groups are as before, and the result is still selected, so the user can simply
    // try again.
    QCOMPARE(groupsInJournal(fixture.journalPath()), before);
    QCOMPARE(selectedNames(fixture, table), QStringList{"Бров"});
    // Nothing is waiting: the results can be given a group again.
    QVERIFY(window.findChild<QAction*>(QStringLiteral("acSetGroup"))->isEnabled());
}

// "yes" has a meaning only where a question is expected. The number in the question counts the
// results that would change, not those selected.
void JournalWindowTest::removingFromGroupAsks_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("question"); // empty: none is asked
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("journal"); // each result's group afterwards, oldest first

    const QStringList before{"Аров=7Б", "Бров=", "Вров=7А", "Гров=7Б осень", "Дров=7Б"};
    QTest::newRow("one result: seen in the detail, not asked")
        << QStringList{"Вров"} << QString() << false
        << QStringList{"Аров=7Б", "Бров=", "Вров=", "Гров=7Б осень", "Дров=7Б"};
    // Two are selected but Бров has no group to lose, so one result changes and no question is
    // asked.
    QTest::newRow("two, and only one of them in a group")
        << QStringList{"Бров", "Вров"} << QString() << false
        << QStringList{"Аров=7Б", "Бров=", "Вров=", "Гров=7Б осень", "Дров=7Б"};
    // Five are selected and four of them are in a group, so the question speaks of four.
    QTest::newRow("every result, answered Да")
        << QStringList{"Дров", "Гров", "Вров", "Бров", "Аров"}
        << "Убрать из группы 4 результата? Они останутся в журнале без группы." << true
        << QStringList{"Аров=", "Бров=", "Вров=", "Гров=", "Дров="};
    QTest::newRow("answered Нет: nothing changes")
        << QStringList{"Дров", "Гров", "Вров", "Аров"}
        << "Убрать из группы 4 результата? Они останутся в журнале без группы." << false << before;
}

// Taking many results out of their groups at once, a whole class or a whole journal selected,
// is asked about first, naming how many change; "Нет", the default, changes nothing.
void JournalWindowTest::removingFromGroupAsks()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    QFETCH(QStringList, journal);

    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    selectNames(fixture, table, chosen);

    ModalAnswers answers;
    // Starts as false, so the check below also fails if what came up was not a message box.
    bool noByDefault = false;
    if (!question.isEmpty()) {
        answers.then([yes, &noByDefault](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            noByDefault = box && box->defaultButton() == box->button(QMessageBox::No);
            if (box)
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    }
    window.findChild<QAction*>(QStringLiteral("acRemoveFromGroup"))->trigger();
    QTRY_VERIFY(answers.settled());
    // Where no question is expected none is queued, so one that comes up is reported here with its
    // name.
    QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(u',')));
    if (!question.isEmpty()) {
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().constFirst().text, question);
        QVERIFY(noByDefault);
    }
    // After "Нет" the first comparison holds at once, since nothing has changed. The second, after
    // a wait, would notice a change that came late.
    QTRY_COMPARE(groupsInJournal(fixture.journalPath()), journal);
    QTest::qWait(100); // nothing more changes after an answer of Нет
    QCOMPARE(groupsInJournal(fixture.journalPath()), journal);
    // The results can be given a group again.
    QTRY_VERIFY(window.findChild<QAction*>(QStringLiteral("acSetGroup"))->isEnabled());
}

// 21 is counted like 1, but 11 and 111 are not: numbers ending in 11 to 14 take the form of 5.
// After "для" the forms differ again, so 3 changes from "результата" to "результатов". In 10 000 a
// no-break space parts the thousands, so the number cannot be split between two lines.
void JournalWindowTest::countsInWords_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("counted");  // "Удалить из журнала …?"
    QTest::addColumn<QString>("afterFor"); // "Группа для …:"
    QTest::newRow("1") << qint64(1) << "1 результат"
                       << "1 результата";
    QTest::newRow("3") << qint64(3) << "3 результата"
                       << "3 результатов";
    QTest::newRow("5") << qint64(5) << "5 результатов"
                       << "5 результатов";
    QTest::newRow("11") << qint64(11) << "11 результатов"
                        << "11 результатов";
    QTest::newRow("12") << qint64(12) << "12 результатов"
                        << "12 результатов";
    QTest::newRow("21") << qint64(21) << "21 результат"
                        << "21 результата";
    QTest::newRow("111") << qint64(111) << "111 результатов"
                         << "111 результатов";
    QTest::newRow("10 000") << qint64(10000) << "10\u00a0000 результатов"
                            << "10\u00a0000 результатов";
}

// A count names its results in the form Russian asks for after the number, and after "для".
void JournalWindowTest::countsInWords()
{
    QFETCH(qint64, count);
    QTEST(resultsCount(count), "counted");
    QTEST(resultsCountGenitive(count), "afterFor");
}

// Both commands can concern one result or several, and one test checks the wording of each.
enum class Question { Delete, Group };
Q_DECLARE_METATYPE(Question)

void JournalWindowTest::questionNamesOneResult_data()
{
    // The dates come from the days in classes(), as the 2nd for Бров. The testee added for the
    // markup row finished at 23:40 on the 9th and has to be named with that day.
    QTest::addColumn<Question>("question");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("text");
    QTest::newRow("deleting one")
        << Question::Delete << QStringList{"Бров"}
        << "Удалить из журнала результат «Бров» от 02.12.2026? Удалённый результат восстановить "
           "нельзя.";
    // Several results are counted and not named, and the rest of the sentence changes to the
    // plural with them.
    QTest::newRow("deleting two")
        << Question::Delete << QStringList{"Бров", "Дров"}
        << "Удалить из журнала 2 результата? Удалённые результаты восстановить нельзя.";
    QTest::newRow("a name that looks like markup is shown as it is")
        << Question::Delete << QStringList{"<b>Жиров</b>"}
        << "Удалить из журнала результат «<b>Жиров</b>» от 09.12.2026? Удалённый результат "
           "восстановить нельзя.";
    QTest::newRow("a group for one")
        << Question::Group << QStringList{"Гров"} << "Группа для результата «Гров» от 04.12.2026:";
    // The same two results are "2 результата" in the question about deleting, but "2 результатов"
    // here, after "для".
    QTest::newRow("a group for two")
        << Question::Group << QStringList{"Гров", "Аров"} << "Группа для 2 результатов:";
}

// Where one result is concerned, the delete question and the group dialog name its testee and
// the day of the test, so that the user sees whose it is; several are counted.
void JournalWindowTest::questionNamesOneResult()
{
    QFETCH(Question, question);
    QFETCH(QStringList, chosen);
    QFETCH(QString, text);

    QList<JournalRecord> records = classes();
    records << recordOf(QStringLiteral("<b>Жиров</b>"), moscow(9, 23, 40));
    JournalWindowFixture fixture(records);
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    selectNames(fixture, table, chosen);

    ModalAnswers answers;
    QString asked;
    // Starts with a value other than the one expected, so the check fails too if neither kind of
    // dialog was recognised.
    Qt::TextFormat format = Qt::AutoText;
    answers.then([&asked, &format](QWidget* dialog) {
        // One answer serves both commands: deleting asks in a message box, while the group dialog
        // has its question in a label.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            asked = box->text();
            format = box->textFormat();
        } else if (auto* prompt = dialog->findChild<QLabel*>(QStringLiteral("groupPrompt"))) {
            asked = prompt->text();
            format = prompt->textFormat();
        }
        // Rejecting cancels either dialog, so both commands end without a change.
        qobject_cast<QDialog*>(dialog)->reject();
    });
    window
        .findChild<QAction*>(question == Question::Delete ? QStringLiteral("acDelete")
                                                          : QStringLiteral("acSetGroup"))
        ->trigger();
    QTRY_VERIFY(answers.settled());
    QVERIFY(answers.unexpected().isEmpty());
    QCOMPARE(asked, text);
    // With automatic detection Qt would take "<b>" for markup and show the name in bold without
    // its tags. Plain text shows it as it was typed.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(fixture.model().rowCount(), records.size()); // answered Нет: nothing goes
}

// A group changed by another program shows in the list and the detail by itself, as a new result
// does, with the same result still selected.
void JournalWindowTest::groupChangedElsewhereShows()
{
    // The records are kept in a variable because the id of one that went into the journal is
    // needed below. Бров is records[1], oldest first, but row 3 of the list, newest first.
    const QList<JournalRecord> records = classes();
    JournalWindowFixture fixture(records);
    JournalWindow& window = *fixture.window;
    window.show();
    WAIT_FOR_LIST(fixture);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    table->selectRow(3);
    QCOMPARE(fixture.shownInDetail(), QStringLiteral("Бров"));

    {
        Journal::Opened other = Journal::open(fixture.journalPath());
        QVERIFY(other.journal->setGroup({records[1].id}, QStringLiteral("9Б")).ok());
    }
    // One cell changes while the results listed and their order stay the same, so the window has
    // to notice a change that does not alter the number of rows.
    QTRY_COMPARE(fixture.shown(JournalListModel::Group),
                 (QStringList{"7Б", "7Б осень", "7А", "9Б", "7Б"}));
    QCOMPARE(selectedNames(fixture, table), QStringList{"Бров"});
    QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("groupLine"))->text(),
                 QStringLiteral("Группа: 9Б"));
}

// A null text presses the button for no group, while an empty or blank name goes through the
// field. Both have to clear the current group.
void JournalWindowTest::currentGroup_data()
{
    QTest::addColumn<QString>("typed"); // null: the dialog's "Без группы" button
    QTest::addColumn<QString>("kept");

    QTest::newRow("another group, its spaces dropped") << "  7Б   осень 2026 "
                                                       << "7Б осень 2026";
    QTest::newRow("a group there is, typed in other letter case") << "7б ОСЕНЬ"
                                                                  << "7Б осень";
    QTest::newRow("none, by the button") << QString() << "";
    QTest::newRow("none, by an empty name") << "  "
                                            << "";
}

// "Текущая группа…" shows the group results kept on this computer receive, sets it and clears
// it; the status bar says it while there is one.
void JournalWindowTest::currentGroup()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    JournalWindowFixture fixture(classes());
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    auto* status = window.findChild<QLabel*>(QStringLiteral("currentGroup"));
    // No current group is set at first, and the status bar then shows nothing of it, not an empty
    // label.
    QVERIFY(status && !status->isVisible());
    QAction* action = window.findChild<QAction*>(QStringLiteral("acCurrentGroup"));
    QVERIFY(action->isEnabled());

    ModalAnswers answers;
    QStringList offered;
    // The first round sets 7А, so that the second has a group to show, to change or to clear. The
    // names offered are the journal's groups alone, without the filter's "Все группы" and "Без
    // группы".
    answers.then([&offered](QWidget* dialog) {
        offered = choicesOf(dialog->findChild<QComboBox*>(QStringLiteral("groupName")));
        typeInGroupDialog(dialog, QStringLiteral("7А"));
    });
    action->trigger();
    QTRY_VERIFY(answers.settled());
    QCOMPARE(offered, (QStringList{"7А", "7Б", "7Б осень"}));
    QCOMPARE(fixture.currentGroup, QStringLiteral("7А"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Текущая группа: 7А"));

    QString shown;
    // The text shown is read before anything is typed, since it must be the group set in the first
    // round.
    answers.then([&shown, typed](QWidget* dialog) {
        shown = dialog->findChild<QComboBox*>(QStringLiteral("groupName"))->currentText();
        if (typed.isNull())
            dialog->findChild<QPushButton*>(QStringLiteral("noGroupButton"))->click();
        else
            typeInGroupDialog(dialog, typed);
    });
    action->trigger();
    QTRY_VERIFY(answers.settled());
    QCOMPARE(shown, QStringLiteral("7А"));
    // The group goes out to the fixture's own variable, so this checks what the window has passed
    // on and the next line what it displays.
    QCOMPARE(fixture.currentGroup, kept);
    QCOMPARE(status->isVisible(), !kept.isEmpty());
    if (!kept.isEmpty())
        QCOMPARE(status->text(), QStringLiteral("Текущая группа: ") + kept);
    QVERIFY(answers.unexpected().isEmpty());
    // The journal's results are not touched by it.
    QCOMPARE(groupsInJournal(fixture.journalPath()),
             (QStringList{"Аров=7Б", "Бров=", "Вров=7А", "Гров=7Б осень", "Дров=7Б"}));
}

// The first four texts are taken from GroupName::problem(), so the dialog has to say just what the
// rule says. The last three are written out: tidying would turn a tab into a space or drop it, and
// the dialog must judge the name before that.
void JournalWindowTest::groupNameRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");

    // One character over the longest name allowed, the shortest that is too long.
    const QString tooLong(GroupName::MaxLength + 1, u'Я');
    const QString bell = QStringLiteral("7\u0007Б");
    const QString zeroWidth = QStringLiteral("7\u200bБ");
    QTest::newRow("current group, too long")
        << "acCurrentGroup" << tooLong << GroupName::problem(tooLong);
    QTest::newRow("current group, a control character")
        << "acCurrentGroup" << bell << GroupName::problem(bell);
    QTest::newRow("results' group, too long")
        << "acSetGroup" << tooLong << GroupName::problem(tooLong);
    QTest::newRow("results' group, an invisible character")
        << "acSetGroup" << zeroWidth << GroupName::problem(zeroWidth);
    // A tab is a control character too, though tidying the spaces would make it one.
    const QString unprintable = QStringLiteral("В названии группы есть непечатаемый знак.");
    QTest::newRow("current group, a tab")
        << "acCurrentGroup" << QStringLiteral("7\tБ") << unprintable;
    QTest::newRow("results' group, a tab") << "acSetGroup" << QStringLiteral("7Б\t") << unprintable;
    // Blank is refused here because there is a separate command for taking results out of a group.
    // For the current group a blank name is accepted and clears it.
    QTest::newRow("results' group, no name")
        << "acSetGroup"
        << " "
        << "Введите название группы. Чтобы результаты не были ни в одной группе, выберите «Убрать "
           "из группы».";
}

// A name that cannot be a group's is refused in the dialog, which says why and stays open with
// the name for the user to correct; nothing changes.
void JournalWindowTest::groupNameRefused()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, why);
    // An empty reason would match a dialog that says nothing, so the row is refused before the
    // window is even opened.
    QVERIFY(!why.isEmpty());

    JournalWindowFixture fixture(classes());
    fixture.currentGroup = QStringLiteral("7А");
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WAIT_FOR_LIST(fixture);
    selectNames(fixture, window.findChild<QTableView*>(QStringLiteral("journalTable")),
                {QStringLiteral("Бров")});

    ModalAnswers answers;
    QString said;
    bool stayed = false;
    QString kept;
    // The dialog is examined within the answer, while it is still open after the refused ОК. It is
    // then rejected, so that the test can go on and the change is given up.
    answers.then([&](QWidget* dialog) {
        typeInGroupDialog(dialog, typed);
        said = refusalIn(dialog);
        stayed = dialog->isVisible();
        kept = dialog->findChild<QComboBox*>(QStringLiteral("groupName"))->currentText();
        static_cast<QDialog*>(dialog)->reject();
    });
    window.findChild<QAction*>(action)->trigger();
    QTRY_VERIFY(answers.settled());
    QCOMPARE(said, why);
    QVERIFY(stayed);
    // The name must still stand as it was typed, with its tab or hidden character, for the user to
    // correct and not to type again.
    QCOMPARE(kept, typed);
    QVERIFY(answers.unexpected().isEmpty());
    // Whichever of the two commands was refused, neither the current group nor the stored groups
    // may have changed.
    QCOMPARE(fixture.currentGroup, QStringLiteral("7А"));
    QCOMPARE(groupsInJournal(fixture.journalPath()),
             (QStringList{"Аров=7Б", "Бров=", "Вров=7А", "Гров=7Б осень", "Дров=7Б"}));
}

// Makes the main function with a QApplication and runs the private slots above. The moc output is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(JournalWindowTest)
#include "tst_journalwindow.moc"
