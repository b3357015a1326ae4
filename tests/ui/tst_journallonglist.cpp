// The journal window on a journal longer than the beginning a search first reads its results
// from, kept in the clear and protected: every row listed is filled, in every column and for a
// screen reader, and a group given to every result listed reaches each of them.
#include "JournalWindowFixture.h"
#include "../journal/TestKeys.h"
#include "ModalAnswers.h"

#include "journal/JournalProtection.h"
#include "journal/LocalJournalSource.h"
#include "ui/journal/ResultsCount.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <sodium.h>

namespace {

// More than the 4,096 results a search looks at first, so that it sends results ahead of the
// whole list, and finds more after them.
constexpr int resultCount = 5000;

const QStringList surnames{
    "Гусева",   "Гусев",   "Ёлкина",  "Елкин",  "Матвеева", "Матвеев", "Лебедева", "Лебедев",
    "Орлова",   "Орлов",   "Зайцева", "Зайцев", "Попова",   "Попов",   "Сомова",   "Сомов",
    "Ткачёва",  "Ткачёв",  "Уварова", "Уваров", "Фомина",   "Фомин",   "Хромова",  "Хромов",
    "Цветкова", "Цветков", "Чернова", "Чернов", "Шилова",   "Шилов",   "Щукина",   "Щукин",
    "Юдина",    "Юдин",    "Яшина",   "Яшин",   "Быкова"};
const QStringList firstNames{"Мария", "Марина", "Анна", "Иван", "Олег", "Дарья",
                             "Пётр",  "Ульяна", "Ефим", "Нина", "Яков"};

QString nameOf(int i)
{
    return surnames[i % surnames.size()] + u' ' +
           firstNames[(i / surnames.size()) % firstNames.size()];
}

// A search as the window's search does it, for what the list ought to hold: case and ё apart.
QString folded(const QString& text)
{
    QString key = text.toLower();
    key.replace(u'ё', u'е');
    return key;
}

int matching(const QString& part)
{
    int count = 0;
    for (int i = 0; i < resultCount; ++i)
        count += folded(nameOf(i)).contains(folded(part)) ? 1 : 0;
    return count;
}

QList<JournalRecord> manyResults()
{
    const QDateTime first(QDate(2024, 3, 1), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    QList<JournalRecord> records;
    records.reserve(resultCount);
    for (int i = 0; i < resultCount; ++i) {
        records << sampleRecord(i, nameOf(i));
        records.last().finishedAt = first.addSecs(60LL * i);
        records.last().group = i % 2 ? QStringLiteral("7Б") : QString();
    }
    return records;
}

Journal::Options readOnly()
{
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    return options;
}

// Types `name` into the group dialog and presses its ОК button.
void typeInGroupDialog(QWidget* dialog, const QString& name)
{
    auto* field = dialog->findChild<QComboBox*>(QStringLiteral("groupName"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!field || !buttons)
        return;
    field->lineEdit()->selectAll();
    field->lineEdit()->insert(name);
    buttons->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class JournalLongListTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyListedRowFilled_data();
    void everyListedRowFilled();

private:
    // One journal of each kind, made once: each case works on a copy of it.
    QTemporaryDir m_made;
    std::shared_ptr<const OpenedKeys> m_keys;
};

void JournalLongListTest::initTestCase()
{
    const QString clear = m_made.filePath(QStringLiteral("clear/journal.sqlite"));
    const QString sealed = m_made.filePath(QStringLiteral("protected/journal.sqlite"));
    for (const QString& path : {clear, sealed}) {
        Journal::Opened opened = Journal::open(path);
        QVERIFY(opened.journal);
        QVERIFY(opened.journal->addAll(manyResults()).ok());
    }
    const JournalProtection::Protected done =
        JournalProtection::protect(sealed, QStringLiteral("Пароль психолога"), quickKdf());
    QVERIFY(done.ok());
    m_keys = done.keys;
}

void JournalLongListTest::everyListedRowFilled_data()
{
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<QString>("search");

    for (const bool sealed : {false, true}) {
        const char* kind = sealed ? "protected" : "clear";
        // A surname: fewer than a page of it among the results looked at first.
        QTest::addRow("%s, a surname", kind) << sealed << QStringLiteral("гусева");
        // Across the surname and the first name.
        QTest::addRow("%s, across two parts", kind) << sealed << QStringLiteral("ева м");
        // Two letters, too short for the trigram index, typed with ё.
        QTest::addRow("%s, two letters", kind) << sealed << QStringLiteral("Ёл");
        // A part most names hold: read name by name.
        QTest::addRow("%s, most names", kind) << sealed << QStringLiteral("а");
        QTest::addRow("%s, no search", kind) << sealed << QString();
    }
}

// The results sent ahead of a whole list are read at once, as a screen reader or a scrolling
// user reads them; once the whole list is in, every row holds its result, and "Поместить в
// группу" on every row puts each result listed in the group.
void JournalLongListTest::everyListedRowFilled()
{
    QFETCH(bool, sealed);
    QFETCH(QString, search);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QString made = m_made.filePath(sealed ? QStringLiteral("protected/journal.sqlite")
                                                : QStringLiteral("clear/journal.sqlite"));
    QVERIFY(QFile::copy(made, path));
    if (sealed)
        QVERIFY(QFile::copy(made + QStringLiteral("-keys"), path + QStringLiteral("-keys")));

    const std::shared_ptr<const OpenedKeys> keys = m_keys;
    const JournalWindow::OpenSource open = [sealed, keys](const QString& at) {
        JournalWindow::OpenedSource opened = JournalWindow::openJournalFile(at);
        if (sealed && opened.unlock)
            return opened.unlock(keys);
        return opened;
    };
    const ItemList items = ItemList::builtIn();
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    JournalWindow window(open, path, items, settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    JournalListModel& model = *window.model();
    QTRY_VERIFY_WITH_TIMEOUT(model.isComplete(), 20000);

    int readAhead = 0;
    const auto readEveryRow = [&model, &readAhead] {
        for (int row = 0; row < model.rowCount(); ++row)
            readAhead += model.rowAt(row) ? 1 : 0;
    };
    const QMetaObject::Connection reader =
        connect(&model, &QAbstractItemModel::modelReset, &model, readEveryRow);
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    QVERIFY(field);
    field->setText(search);
    QTRY_COMPARE_WITH_TIMEOUT(model.query().filter.name, search, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(model.isComplete(), 20000);
    disconnect(reader);

    const int expected = search.isEmpty() ? resultCount : matching(search);
    QCOMPARE(model.rowCount(), expected);
    QStringList blank;
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex cell = model.index(row, column);
            if (cell.data(Qt::AccessibleTextRole).toString().isEmpty() ||
                (column != JournalListModel::Group && column != JournalListModel::Validity &&
                 cell.data().toString().isEmpty()))
                blank << QStringLiteral("%1:%2").arg(row + 1).arg(column);
        }
    }
    QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("%1 blank cells of %2 rows, first %3")
                                             .arg(blank.size())
                                             .arg(expected)
                                             .arg(blank.mid(0, 5).join(u' '))));

    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    QVERIFY(table);
    table->setFocus();
    table->selectAll();
    QString prompt;
    ModalAnswers answers;
    answers.then([&prompt](QWidget* dialog) {
        prompt = dialog->findChild<QLabel*>(QStringLiteral("groupPrompt"))->text();
        typeInGroupDialog(dialog, QStringLiteral("9А"));
    });
    window.findChild<QAction*>(QStringLiteral("acSetGroup"))->trigger();
    QTRY_VERIFY(answers.settled());
    QVERIFY(answers.unexpected().isEmpty());
    QCOMPARE(prompt, QStringLiteral("Группа для %1:").arg(resultsCountGenitive(expected)));

    // Counted in the journal itself, read anew.
    JournalFilter inGroup;
    inGroup.groupChoice = GroupChoice::One;
    inGroup.group = QStringLiteral("9А");
    const auto countInGroup = [&] {
        Journal::Opened opened = Journal::open(path, readOnly());
        if (!opened.journal)
            return -1;
        std::unique_ptr<JournalSource> source =
            sealed ? std::unique_ptr<JournalSource>(
                         std::make_unique<LocalJournalSource>(std::move(opened.journal), keys))
                   : std::make_unique<LocalJournalSource>(std::move(opened.journal));
        QString error;
        const qsizetype count = source->allRows(inGroup, &error).size();
        return error.isEmpty() ? int(count) : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(countInGroup(), expected, 20000);
}

QTEST_MAIN(JournalLongListTest)
#include "tst_journallonglist.moc"
