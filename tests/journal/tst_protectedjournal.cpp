#include "ClearLayoutFixture.h"
#include "JournalFixtures.h"
#include "TestKeys.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/KeptKeysFile.h"
#include "journal/OpenedReading.h"
#include "journal/PendingResults.h"
#include "journal/ResultKeeper.h"
#include "journal/SealedContent.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <memory>

namespace {

const QString password = QStringLiteral("Пароль психолога 2026");

// The cheapest derivation Argon2id accepts: these tests are about what opens what.
QStringList namesOf(const QList<JournalRecord>& records)
{
    QStringList names;
    for (const JournalRecord& record : records)
        names << record.name;
    return names;
}

// Every result of a protected journal, opened with `keys`; a result that does not open is left
// out and counted in `unopened`.
QList<JournalRecord> openedResults(Journal& journal, const OpenedKeys& keys, int* unopened = nullptr)
{
    QList<JournalRecord> records;
    int failed = 0;
    journal.readSealed(QString(), {}, QStringLiteral("r.id"), [&](const SealedRow& row) {
        JournalRecord record;
        record.id = row.id;
        record.finishedAt = row.finishedAt;
        record.programVersion = row.programVersion;
        record.hostName = row.hostName;
        if (SealedContent::open(row.content, keys, &record))
            records << record;
        else
            ++failed;
        return true;
    });
    if (unopened)
        *unopened = failed;
    return records;
}

// A class of `count` testees, each name its own, as the journal of an earlier version kept them.
QList<JournalRecord> classOf(int count)
{
    static const QStringList surnames{"Ёлкина", "Щукин", "Жуков", "Иванова", "Соколов",
                                      "Чернова", "Лебедев", "Фёдорова"};
    QList<JournalRecord> records;
    for (int i = 0; i < count; ++i) {
        records << sampleRecord(i, QStringLiteral("%1 Ученик%2 Ъ%3")
                                       .arg(surnames[i % surnames.size()])
                                       .arg(i)
                                       .arg(QChar(u'а' + i % 32)));
        records.last().group = i % 2 ? QStringLiteral("7Б, осень 2026") : QString();
        records.last().reportPath = i % 3 ? QString() : QStringLiteral("/home/u/%1.txt").arg(i);
    }
    return records;
}

} // namespace

class ProtectedJournalTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void protectingSealsAndErasesEveryCopy_data();
    void protectingSealsAndErasesEveryCopy();
    void protectedJournalOpensWithPasswordOrCode();
    void passwordChangedKeepsResultsAndCode();
    void keysChangedLeaveOldCopiesUseless();
    void keeperSealsWithThePublicKeyAlone();
    void reportPathSealedAnew();
    void keeperOpenedBeforeProtectionSealsAll_data();
    void keeperOpenedBeforeProtectionSealsAll();
    void waitingResultsWaitSealed();
    void newJournalTakesTheKeptKeys_data();
    void newJournalTakesTheKeptKeys();
    void groupChangeNeedsTheKeys();
    void changesCounted();
    void reformLeavesChangedResults();
    void damagedSealedResultIsNamedNotLost();
    void damagedKeySetMadeWholeFromItsCopy_data();
    void damagedKeySetMadeWholeFromItsCopy();

private:
    QString journalPath() const { return m_dir->filePath(QStringLiteral("data/journal.sqlite")); }
    QString folder() const { return m_dir->filePath(QStringLiteral("data")); }
    // Protects the journal with the test's password; its recovery code in `code`.
    std::shared_ptr<const OpenedKeys> protectJournal(QString* code = nullptr);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ProtectedJournalTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ProtectedJournalTest::cleanup()
{
    m_dir.reset();
}

std::shared_ptr<const OpenedKeys> ProtectedJournalTest::protectJournal(QString* code)
{
    JournalProtection::Protected result =
        JournalProtection::protect(journalPath(), password, quickKdf());
    if (!result.ok())
        qWarning("not protected: %s", qPrintable(result.error.reason()));
    if (code)
        *code = result.recoveryCode;
    return result.keys;
}

void ProtectedJournalTest::protectingSealsAndErasesEveryCopy_data()
{
    QTest::addColumn<int>("results");
    QTest::addColumn<bool>("previousLayout");
    QTest::addColumn<bool>("waiting"); // a result waits beside the journal in the clear
    QTest::newRow("1,000 results of the previous version") << 1000 << true << false;
    QTest::newRow("a journal of this version, with a result waiting") << 25 << false << true;
    QTest::newRow("no results yet") << 0 << false << false;
}

void ProtectedJournalTest::protectingSealsAndErasesEveryCopy()
{
    QFETCH(int, results);
    QFETCH(bool, previousLayout);
    QFETCH(bool, waiting);
    const QList<JournalRecord> records = classOf(results);
    if (previousLayout) {
        writeClearLayout(journalPath(), records);
        QVERIFY(!tracesIn(folder(), namesOf(records)).isEmpty()); // the search finds what is there
    } else {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal);
        QVERIFY(opened.journal->addAll(records).ok());
    }
    // The journal window open meanwhile, as it often is: its connection keeps the write-ahead
    // log from going when the others close, so what was in the log stays there unless erased.
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Opened window = Journal::open(journalPath(), readOnly);
    QVERIFY(window.journal);
    QVERIFY(window.journal->count() >= 0);
    // Before any password, the journal's own keys, kept unwrapped, open what it holds.
    QVERIFY(!window.journal->isProtected());
    QVERIFY(window.journal->openedKeys());
    const QByteArray unprotectedKey = window.journal->openedKeys()->pair().secretKey.view().toByteArray();
    {
        Journal::Opened writer = Journal::open(journalPath());
        QVERIFY(writer.journal->add(sampleRecord(90, QStringLiteral("Последний Перед Защитой"))).ok());
    }
    const JournalRecord aside = sampleRecord(77, QStringLiteral("Ожидающая Ждущая"));
    if (waiting)
        QCOMPARE(PendingResults::write(journalPath(), aside), QString());
    QStringList names = namesOf(records) << QStringLiteral("Последний Перед Защитой");
    // Sealed from the start, or once this version wrote to the older layout: no name is in any
    // file but that of a result waiting beside the journal.
    QCOMPARE(tracesIn(folder(), names), QStringList());
    if (waiting) {
        names << aside.name;
        QVERIFY(!tracesIn(folder(), names).isEmpty()); // the search finds what is there
    }
    // The journal's own key, in the form the journal keeps it.
    const QString keptKey = QString::fromLatin1(unprotectedKey.toBase64());
    QVERIFY(!tracesIn(folder(), {keptKey}).isEmpty());

    const std::shared_ptr<const OpenedKeys> keys = protectJournal();
    QVERIFY(keys);
    QCOMPARE(tracesIn(folder(), names + QStringList{QStringLiteral("7Б, осень 2026"), keptKey}),
             QStringList());
    QVERIFY(QFileInfo::exists(KeptKeysFile::pathFor(journalPath())));

    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal);
    QVERIFY(opened.journal->isProtected());
    QCOMPARE(opened.journal->count(), qint64(results) + 1);
    int unopened = 0;
    const QList<JournalRecord> read = openedResults(*opened.journal, *keys, &unopened);
    QCOMPARE(unopened, 0);
    QCOMPARE(read.size(), records.size() + 1);
    for (qsizetype i = 0; i < records.size(); ++i)
        QVERIFY2(sameRecord(read.at(i), records.at(i)), qPrintable(read.at(i).name));
    // Sealed under the content key already: the psychologist's keys were at hand.
    opened.journal->readSealed({}, {}, {}, [](const SealedRow& row) {
        return SealedContent::formOf(row.content) == SealedContent::Form::UnderContentKey;
    });
    if (waiting) {
        const QList<PendingResults::Pending> pending = PendingResults::list(journalPath());
        QCOMPARE(pending.size(), 1);
        QVERIFY(pending.first().sealed);
        JournalRecord opened = aside;
        opened.name.clear();
        QVERIFY(SealedContent::open(pending.first().sealed->content, *keys, &opened));
        QCOMPARE(opened.name, aside.name);
    }
    // A second protection changes nothing, and says why.
    QVERIFY(!JournalProtection::protect(journalPath(), QStringLiteral("другой пароль"), quickKdf())
                 .ok());
}

void ProtectedJournalTest::protectedJournalOpensWithPasswordOrCode()
{
    QString code;
    QVERIFY(protectJournal(&code));
    QVERIFY(!code.isEmpty());
    const std::optional<JournalKeys> keys = JournalProtection::keysOf(journalPath());
    QVERIFY(keys);
    QVERIFY(JournalProtection::unlock(*keys, password).keys);
    QVERIFY(JournalProtection::unlock(*keys, code).keys);
    const JournalProtection::Unlocked wrong =
        JournalProtection::unlock(*keys, QStringLiteral("пароль психолога 2026"));
    QVERIFY(!wrong.keys);
    QCOMPARE(wrong.failure, JournalKeys::Failure::WrongSecret);
    QVERIFY(wrong.message().contains(QStringLiteral("Неверный пароль")));
    // Without the journal, the key set beside it still says it is protected, and by what.
    QVERIFY(QFile::remove(journalPath()));
    QVERIFY(JournalProtection::keysOf(journalPath()));
}

void ProtectedJournalTest::passwordChangedKeepsResultsAndCode()
{
    QString code;
    const auto keys = protectJournal(&code);
    QVERIFY(keys);
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->add(sampleRecord(4, QStringLiteral("Щукин Пётр"))).ok());
    }
    const auto byCode = JournalProtection::unlock(*JournalProtection::keysOf(journalPath()), code);
    QVERIFY(byCode.keys);
    const QString newPassword = QStringLiteral("Новый пароль 2027");
    const JournalProtection::Changed changed =
        JournalProtection::changePassword(journalPath(), *byCode.keys, newPassword, quickKdf());
    QVERIFY2(changed.error.ok(), qPrintable(changed.error.reason()));
    for (const std::optional<JournalKeys>& kept :
         {JournalProtection::keysOf(journalPath()), KeptKeysFile::read(journalPath())}) {
        QVERIFY(kept);
        QCOMPARE(JournalProtection::unlock(*kept, password).failure,
                 JournalKeys::Failure::WrongSecret);
        QVERIFY(JournalProtection::unlock(*kept, newPassword).keys);
        QVERIFY(JournalProtection::unlock(*kept, code).keys);
    }
    Journal::Opened opened = Journal::open(journalPath());
    const auto reopened = JournalProtection::unlock(*opened.journal->keys(), newPassword).keys;
    QCOMPARE(namesOf(openedResults(*opened.journal, *reopened)),
             QStringList{QStringLiteral("Щукин Пётр")});
    // The keys of another journal give this one no password.
    QVERIFY(!JournalProtection::changePassword(journalPath(), *OpenedKeys::of(Sealing::newKeyPair()),
                                               newPassword, quickKdf())
                 .error.ok());
}

// A change of keys: what is kept, and what waits beside the journal, opens with the new keys
// alone; the old key file and the old password (or code), kept by someone from before, open
// nothing taken after, and nothing of the old keys stays beside the journal.
void ProtectedJournalTest::keysChangedLeaveOldCopiesUseless()
{
    QString oldCode;
    const auto oldKeys = protectJournal(&oldCode);
    QVERIFY(oldKeys);
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->add(sampleRecord(4, QStringLiteral("Щукин Пётр"))).ok());
    }
    const JournalRecord aside = sampleRecord(5, QStringLiteral("Ожидающая Ждущая"));
    QCOMPARE(PendingResults::write(journalPath(), aside, oldKeys->publicKey()), QString());
    // Someone keeps the key file as it was, with the password they know.
    const std::optional<JournalKeys> oldFile = KeptKeysFile::read(journalPath());
    QVERIFY(oldFile);

    const QString newPassword = QStringLiteral("Новый пароль 2027");
    const JournalProtection::Protected changed =
        JournalProtection::changeKeys(journalPath(), *oldKeys, newPassword, quickKdf());
    QVERIFY2(changed.ok(), qPrintable(changed.error.reason()));
    QVERIFY(!changed.recoveryCode.isEmpty() && changed.recoveryCode != oldCode);
    QVERIFY(changed.keys->publicKey() != oldKeys->publicKey());
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->add(sampleRecord(6, QStringLiteral("Жуков Иван"))).ok());
    }

    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal->isProtected());
    int unopened = -1;
    QCOMPARE(namesOf(openedResults(*opened.journal, *changed.keys, &unopened)),
             (QStringList{QStringLiteral("Щукин Пётр"), QStringLiteral("Жуков Иван")}));
    QCOMPARE(unopened, 0);
    const QList<PendingResults::Pending> waiting = PendingResults::list(journalPath());
    QCOMPARE(waiting.size(), 1);
    JournalRecord reopened = OpenedReading::outsideOf(*waiting.first().sealed);
    QVERIFY(SealedContent::open(waiting.first().sealed->content, *changed.keys, &reopened));
    QCOMPARE(reopened.name, aside.name);
    // The old key file still opens with the old password, and opens nothing here any more.
    const JournalProtection::Unlocked byOld = JournalProtection::unlock(*oldFile, password);
    QVERIFY(byOld.keys);
    openedResults(*opened.journal, *byOld.keys, &unopened);
    QCOMPARE(unopened, 2);
    QVERIFY(!SealedContent::open(waiting.first().sealed->content, *byOld.keys, &reopened));
    // Beside the journal, the new keys alone: the old password and code open nothing there.
    for (const JournalKeys& kept : KeptKeysFile::readAll(journalPath())) {
        QVERIFY(!kept.sameKeysAs(*oldFile));
        QCOMPARE(JournalProtection::unlock(kept, password).failure,
                 JournalKeys::Failure::WrongSecret);
        QCOMPARE(JournalProtection::unlock(kept, oldCode).failure,
                 JournalKeys::Failure::WrongSecret);
        QVERIFY(JournalProtection::unlock(kept, newPassword).keys);
        QVERIFY(JournalProtection::unlock(kept, changed.recoveryCode).keys);
    }
    QVERIFY(!JournalProtection::unlock(*opened.journal->keys(), password).keys);
    // The old keys give no new ones.
    QVERIFY(!JournalProtection::changeKeys(journalPath(), *oldKeys, newPassword, quickKdf()).ok());
}

void ProtectedJournalTest::keeperSealsWithThePublicKeyAlone()
{
    const auto keys = protectJournal();
    QVERIFY(keys);
    const JournalRecord record = sampleRecord(8, QStringLiteral("Фёдорова Ксения Львовна"));
    {
        ResultKeeper keeper(journalPath());
        keeper.openAhead();
        const ResultKeeper::Outcome outcome = keeper.keep(record);
        QVERIFY(outcome.kept);
        QCOMPARE(outcome.warning, QString());
    }
    QCOMPARE(tracesIn(folder(), {record.name}), QStringList());
    Journal::Opened opened = Journal::open(journalPath());
    const QList<JournalRecord> read = openedResults(*opened.journal, *keys);
    QCOMPARE(read.size(), 1);
    QVERIFY(sameRecord(read.first(), record));
    opened.journal->readSealed({}, {}, {}, [](const SealedRow& row) {
        // What keeps a result has the public key alone: it seals.
        return SealedContent::formOf(row.content) == SealedContent::Form::SealedBox;
    });
    QCOMPARE(opened.journal->unsentCount(), qint64(1));
}

void ProtectedJournalTest::reportPathSealedAnew()
{
    const auto keys = protectJournal();
    JournalRecord record = sampleRecord(2, QStringLiteral("Лебедев Олег"));
    ResultKeeper keeper(journalPath());
    QVERIFY(keeper.keep(record).kept);
    const QString report = QStringLiteral("/home/psychologist/Лебедев Олег.txt");
    keeper.noteReportSaved(record.id, report);
    // Only a result this run kept itself is sealed anew: another's content is not known here.
    keeper.noteReportSaved(QUuid::createUuid(), report);
    Journal::Opened opened = Journal::open(journalPath());
    const QList<JournalRecord> read = openedResults(*opened.journal, *keys);
    QCOMPARE(read.size(), 1);
    record.reportPath = report;
    QVERIFY(sameRecord(read.first(), record));
    QCOMPARE(tracesIn(folder(), {QStringLiteral("Лебедев")}), QStringList());
}

void ProtectedJournalTest::keeperOpenedBeforeProtectionSealsAll_data()
{
    QTest::addColumn<bool>("keptBefore"); // the result kept before the protection, or after
    QTest::newRow("a test finished after the journal was protected") << false;
    QTest::newRow("its report saved after the journal was protected") << true;
}

// A test's program opens the journal as the test starts; the psychologist may protect it before
// the test ends. What the test keeps from then on goes in sealed all the same.
void ProtectedJournalTest::keeperOpenedBeforeProtectionSealsAll()
{
    QFETCH(bool, keptBefore);
    JournalRecord record = sampleRecord(4, QStringLiteral("Кузнецова Вера"));
    ResultKeeper keeper(journalPath());
    keeper.openAhead();
    if (keptBefore)
        QVERIFY(keeper.keep(record).kept);
    const auto keys = protectJournal();
    QVERIFY(keys);
    if (!keptBefore)
        QVERIFY(keeper.keep(record).kept);
    record.reportPath = QStringLiteral("/home/u/Кузнецова Вера.txt");
    keeper.noteReportSaved(record.id, record.reportPath);
    QCOMPARE(tracesIn(folder(), {record.name}), QStringList());
    Journal::Opened opened = Journal::open(journalPath());
    QCOMPARE(opened.journal->count(), 1);
    const QList<JournalRecord> read = openedResults(*opened.journal, *keys);
    QCOMPARE(read.size(), 1);
    QVERIFY(sameRecord(read.first(), record));
}

void ProtectedJournalTest::waitingResultsWaitSealed()
{
    const auto keys = protectJournal();
    // The journal is made unreachable: a folder stands in its place, which is left alone.
    QVERIFY(QFile::rename(journalPath(), journalPath() + QStringLiteral(".away")));
    QVERIFY(QDir().mkdir(journalPath()));
    const JournalRecord record = sampleRecord(3, QStringLiteral("Чернова Алла"));
    {
        ResultKeeper keeper(journalPath());
        const ResultKeeper::Outcome outcome = keeper.keep(record);
        QVERIFY(!outcome.kept);
        QVERIFY(outcome.pending);
    }
    QCOMPARE(tracesIn(folder(), {record.name}), QStringList());
    QVERIFY(QDir(journalPath()).removeRecursively());
    QVERIFY(QFile::rename(journalPath() + QStringLiteral(".away"), journalPath()));
    {
        ResultKeeper keeper(journalPath());
        QCOMPARE(keeper.bringInPending(), 0);
    }
    Journal::Opened opened = Journal::open(journalPath());
    const QList<JournalRecord> read = openedResults(*opened.journal, *keys);
    QCOMPARE(read.size(), 1);
    QVERIFY(sameRecord(read.first(), record));
    QVERIFY(PendingResults::list(journalPath()).isEmpty());
}

void ProtectedJournalTest::newJournalTakesTheKeptKeys_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("the journal removed") << "removed";
    QTest::newRow("the journal damaged") << "damaged";
}

void ProtectedJournalTest::newJournalTakesTheKeptKeys()
{
    QFETCH(QString, what);
    const auto keys = protectJournal();
    if (what == QStringLiteral("removed")) {
        QVERIFY(QFile::remove(journalPath()));
    } else {
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("SQLite format 3");
        file.write(QByteArray(4096, '\x5a'));
    }
    const JournalRecord record = sampleRecord(6, QStringLiteral("Соколов Глеб"));
    {
        ResultKeeper keeper(journalPath());
        QVERIFY(keeper.keep(record).kept);
    }
    QCOMPARE(tracesIn(folder(), {record.name}), QStringList());
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal->isProtected());
    QCOMPARE(namesOf(openedResults(*opened.journal, *keys)), QStringList{record.name});
}

void ProtectedJournalTest::groupChangeNeedsTheKeys()
{
    const auto keys = protectJournal();
    const JournalRecord record = sampleRecord(5, QStringLiteral("Иванова Ольга"));
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal->add(record).ok());
    const JournalError locked = opened.journal->setGroup({record.id}, QStringLiteral("8А"));
    QCOMPARE(locked.problem, JournalProblem::Other);
    QVERIFY(opened.journal->setGroup({record.id}, QStringLiteral("  8А  "),
                                     Journal::GroupMark::ForServer, keys.get())
                .ok());
    QCOMPARE(openedResults(*opened.journal, *keys).first().group, QStringLiteral("8А"));
    QCOMPARE(tracesIn(folder(), {QStringLiteral("8А")}), QStringList());
    QSqlQuery marked(opened.journal->database());
    QVERIFY(marked.exec(QStringLiteral("SELECT count(*) FROM sealed_result "
                                       "WHERE group_changed_ms IS NOT NULL")));
    QVERIFY(marked.next());
    QCOMPARE(marked.value(0).toInt(), 1);
    QCOMPARE(opened.journal->setGroup({QUuid::createUuid()}, QStringLiteral("9А"),
                                      Journal::GroupMark::ForServer, keys.get())
                 .problem,
             JournalProblem::NoSuchResult);
}

void ProtectedJournalTest::changesCounted()
{
    const auto keys = protectJournal();
    Journal::Opened opened = Journal::open(journalPath());
    Journal& journal = *opened.journal;
    const Journal::ChangeCount start = journal.changeCount();
    QCOMPARE(start.removals, qint64(0));
    const JournalRecord first = sampleRecord(1);
    const JournalRecord second = sampleRecord(2);
    QVERIFY(journal.addAll({first, second}).ok());
    const Journal::ChangeCount added = journal.changeCount();
    QCOMPARE(added.changes, start.changes + 2);
    QVERIFY(journal.setGroup({first.id}, QStringLiteral("5В"), Journal::GroupMark::ForServer,
                             keys.get())
                .ok());
    QCOMPARE(journal.changeCount().changes, added.changes + 1);
    // A confirmation from the server changes nothing that is shown.
    QVERIFY(journal.markConfirmed({first.id}, QDateTime::currentDateTimeUtc()).ok());
    QCOMPARE(journal.changeCount().changes, added.changes + 1);
    QVERIFY(journal.remove({second.id}).ok());
    QCOMPARE(journal.changeCount().removals, qint64(1));
    qint64 seqOfFirst = -1;
    journal.readSealed({}, {}, {}, [&seqOfFirst](const SealedRow& row) {
        seqOfFirst = row.changeSeq;
        return true;
    });
    QCOMPARE(seqOfFirst, added.changes + 1);
}

void ProtectedJournalTest::reformLeavesChangedResults()
{
    const auto keys = protectJournal();
    Journal::Opened opened = Journal::open(journalPath());
    Journal& journal = *opened.journal;
    const JournalRecord first = sampleRecord(1, QStringLiteral("Первый"));
    const JournalRecord second = sampleRecord(2, QStringLiteral("Второй"));
    QVERIFY(journal.addAll({first, second}).ok());
    QList<Journal::Reform> reforms;
    journal.readSealed({}, {}, QStringLiteral("r.id"), [&](const SealedRow& row) {
        reforms.append({row.key, row.changeSeq,
                        SealedContent::underContentKey(row.content, *keys,
                                                       SealedContent::Outside::of(row))});
        return true;
    });
    QCOMPARE(reforms.size(), 2);
    // The second changes after it was read: its new form is of a content it no longer has.
    QVERIFY(journal.setGroup({second.id}, QStringLiteral("6Г"), Journal::GroupMark::ForServer,
                             keys.get())
                .ok());
    const Journal::ChangeCount before = journal.changeCount();
    QVERIFY(journal.reform(reforms).ok());
    // Another form of the same content is no news to whoever holds the list opened.
    QCOMPARE(journal.changeCount(), before);
    QList<JournalRecord> read = openedResults(journal, *keys);
    QCOMPARE(namesOf(read), (QStringList{first.name, second.name}));
    QCOMPARE(read.at(1).group, QStringLiteral("6Г"));
    journal.readSealed({}, {}, {}, [](const SealedRow& row) {
        return SealedContent::formOf(row.content) == SealedContent::Form::UnderContentKey;
    });
}

void ProtectedJournalTest::damagedSealedResultIsNamedNotLost()
{
    const auto keys = protectJournal();
    Journal::Opened opened = Journal::open(journalPath());
    Journal& journal = *opened.journal;
    const QList<JournalRecord> records = classOf(3);
    QVERIFY(journal.addAll(records).ok());
    QSqlQuery spoil(journal.database());
    QVERIFY(spoil.exec(QStringLiteral("UPDATE sealed_result SET content = "
                                      "substr(content, 1, 40) || x'00' || substr(content, 42) "
                                      "WHERE uuid = '%1'")
                           .arg(records.at(1).id.toString(QUuid::WithoutBraces))));
    int unopened = 0;
    const QList<JournalRecord> read = openedResults(journal, *keys, &unopened);
    QCOMPARE(unopened, 1);
    QCOMPARE(namesOf(read), (QStringList{records.at(0).name, records.at(2).name}));
    // The group of a damaged result cannot change: it is named, and nothing else changes.
    const JournalError error = journal.setGroup({records.at(0).id, records.at(1).id},
                                                QStringLiteral("1А"),
                                                Journal::GroupMark::ForServer, keys.get());
    QCOMPARE(error.problem, JournalProblem::Damaged);
    QVERIFY(error.detail.contains(records.at(1).id.toString(QUuid::WithoutBraces)));
    QCOMPARE(openedResults(journal, *keys).first().group, records.at(0).group);
}

void ProtectedJournalTest::damagedKeySetMadeWholeFromItsCopy_data()
{
    QTest::addColumn<bool>("copyBeside"); // the key set beside the journal is whole
    QTest::newRow("its copy beside the journal whole") << true;
    QTest::newRow("its copy gone too") << false;
}

// The key set inside the journal damaged: its copy beside the journal makes it whole, and every
// result opens. With no copy, the journal is named as it is and left in place, not moved aside
// as damaged, and no result is kept beside it in the clear.
void ProtectedJournalTest::damagedKeySetMadeWholeFromItsCopy()
{
    QFETCH(bool, copyBeside);
    const auto keys = protectJournal();
    const JournalRecord kept = sampleRecord(1, QStringLiteral("Орлова Майя"));
    {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->add(kept).ok());
        QSqlQuery spoil(opened.journal->database());
        QVERIFY(spoil.exec(QStringLiteral("UPDATE journal_key SET keys = "
                                          "substr(keys, 1, 60) || 'x' || substr(keys, 62)")));
    }
    if (!copyBeside)
        QVERIFY(QFile::remove(KeptKeysFile::pathFor(journalPath())));
    Journal::Opened opened = Journal::open(journalPath());
    if (copyBeside) {
        QVERIFY(opened.journal);
        QCOMPARE(namesOf(openedResults(*opened.journal, *keys)), QStringList{kept.name});
        opened.journal.reset();
        QFile::remove(KeptKeysFile::pathFor(journalPath()));
        Journal::Opened repaired = Journal::open(journalPath());
        QVERIFY2(repaired.journal, qPrintable(repaired.error.reason())); // made whole inside
        return;
    }
    QVERIFY(!opened.journal);
    QCOMPARE(opened.error.problem, JournalProblem::KeysDamaged);
    QVERIFY(!opened.error.replaceable());
    const JournalRecord next = sampleRecord(2, QStringLiteral("Новикова Ева"));
    ResultKeeper keeper(journalPath());
    const ResultKeeper::Outcome outcome = keeper.keep(next);
    QVERIFY(!outcome.kept && !outcome.pending);
    QVERIFY2(outcome.warning.contains(QStringLiteral("ключи журнала повреждены")),
             qPrintable(outcome.warning));
    QVERIFY(QFileInfo::exists(journalPath()));
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*повреждён*")}, QDir::Files), QStringList());
    QCOMPARE(tracesIn(folder(), {next.name, kept.name}), QStringList());
}

QTEST_GUILESS_MAIN(ProtectedJournalTest)
#include "tst_protectedjournal.moc"
