// Results taken under a key the administrator pinned: sealed to it alone, whatever the journal
// and the key sets beside it say, or kept nowhere; a key set of another key named, never fed
// results, and never put in place of a kept one.
#include "JournalFixtures.h"
#include "TestKeys.h"

#include "journal/Journal.h"
#include "journal/OpenedReading.h"
#include "journal/KeptKeysFile.h"
#include "journal/PendingResults.h"
#include "journal/ResultKeeper.h"
#include "journal/SealedContent.h"
#include "vault/JournalKeys.h"
#include "vault/KeyFingerprint.h"
#include "vault/OpenedKeys.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A key set with its private key opened, as the psychologist who made it holds it.
struct Made {
    JournalKeys keys;
    std::shared_ptr<const OpenedKeys> opened;
};

Made makeKeys(const QString& password)
{
    JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    Made made{*created.keys, OpenedKeys::of(std::move(created.opened))};
    return made;
}

// How many of the journal's sealed results open with `keys`, and how many do not.
struct Opening {
    int opened = 0;
    int unopened = 0;
};

Opening openingOf(const QString& path, const OpenedKeys& keys)
{
    Opening opening;
    Journal::Opened journal = Journal::open(path);
    if (!journal.journal)
        return {-1, -1};
    journal.journal->readSealed(QString(), {}, QString(), [&](const SealedRow& row) {
        JournalRecord record = OpenedReading::outsideOf(row);
        (SealedContent::open(row.content, keys, &record) ? opening.opened : opening.unopened)++;
        return true;
    });
    return opening;
}

// The count of a table's rows, read with SQLite alone.
int rowsIn(const QString& path, const QString& table)
{
    const QString name = QStringLiteral("count-") + table;
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) && query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

bool sqlOn(const QString& path, const QString& statement, const QByteArray& bound = {})
{
    const QString name = QStringLiteral("by-hand");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(statement);
            if (!bound.isNull())
                query.addBindValue(bound);
            done = query.exec();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

} // namespace

class PinnedKeyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resultSealedToThePinAlone_data();
    void resultSealedToThePinAlone();
    void swappedKeysNamedAndGivenNothing_data();
    void swappedKeysNamedAndGivenNothing();
    void brokenPinKeepsNothing();
    void keptKeySetsOnlyAdded();
    void waitingResultsGoToThePinnedJournalAlone();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("data/journal.sqlite")); }
    // The journal protected with `keys`, holding `results` results sealed to them, and the key
    // set kept beside it.
    void protectedWith(const JournalKeys& keys, int results);
    Journal::Options pinned(const QByteArray& key) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // The psychologist's keys, pinned, and a pupil's, made at the same account.
    std::optional<Made> m_real;
    std::optional<Made> m_pupil;
};

void PinnedKeyTest::initTestCase()
{
    m_real = makeKeys(QStringLiteral("Пароль психолога 2026"));
    m_pupil = makeKeys(QStringLiteral("пароль ученика"));
}

void PinnedKeyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void PinnedKeyTest::cleanup()
{
    m_dir.reset();
}

Journal::Options PinnedKeyTest::pinned(const QByteArray& key) const
{
    Journal::Options options;
    options.pinnedKey = key;
    return options;
}

void PinnedKeyTest::protectedWith(const JournalKeys& keys, int results)
{
    Journal::Opened opened = Journal::open(path());
    QVERIFY(opened.journal);
    QVERIFY(opened.journal->protect(keys).ok());
    QVERIFY(KeptKeysFile::write(path(), keys).isEmpty());
    for (int i = 0; i < results; ++i)
        QVERIFY(opened.journal->add(sampleRecord(i)).ok());
}

// Whatever a pupil left of the journal's keys, the next result goes in sealed to the pinned key,
// and nothing is in the clear.
void PinnedKeyTest::resultSealedToThePinAlone_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("opened"); // results that open with the pinned key afterwards

    QTest::newRow("no journal yet") << "none" << 1;
    QTest::newRow("no journal, a pupil's key set beside it") << "pupil's beside" << 1;
    QTest::newRow("protected with the pinned key") << "pinned" << 3;
    QTest::newRow("the key row and the key set beside deleted") << "keys deleted" << 3;
    QTest::newRow("a journal kept in the clear") << "clear" << 3;
}

void PinnedKeyTest::resultSealedToThePinAlone()
{
    QFETCH(QString, before);
    QFETCH(int, opened);
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    if (before == QLatin1String("pupil's beside"))
        QVERIFY(KeptKeysFile::write(path(), m_pupil->keys).isEmpty());
    if (before == QLatin1String("pinned") || before == QLatin1String("keys deleted"))
        protectedWith(m_real->keys, 2);
    if (before == QLatin1String("keys deleted")) {
        QVERIFY(sqlOn(path(), QStringLiteral("DELETE FROM journal_key")));
        QVERIFY(QFile::remove(KeptKeysFile::pathFor(path())));
    }
    if (before == QLatin1String("clear")) {
        Journal::Opened journal = Journal::open(path());
        QVERIFY(journal.journal->addAll({sampleRecord(1), sampleRecord(2)}).ok());
    }

    ResultKeeper keeper(path(), pinned(m_real->keys.publicKey()));
    const ResultKeeper::Outcome outcome = keeper.keep(sampleRecord(7, QStringLiteral("Щукин")));
    QVERIFY2(outcome.kept, qPrintable(outcome.warning));
    QCOMPARE(outcome.warning, QString());

    const Opening opening = openingOf(path(), *m_real->opened);
    QCOMPARE(opening.opened, opened);
    QCOMPARE(opening.unopened, 0);
    QCOMPARE(tracesIn(QFileInfo(path()).path(), {QStringLiteral("Щукин")}), QStringList());
    Journal::Opened journal = Journal::open(path());
    QVERIFY(journal.journal->isProtected());
    QCOMPARE(journal.journal->keys()->publicKey(), m_real->keys.publicKey());
    // The pupil's key set beside the journal is still there, as it was.
    if (before == QLatin1String("pupil's beside"))
        QCOMPARE(KeptKeysFile::read(path())->publicKey(), m_pupil->keys.publicKey());
}

// A journal whose key set is a pupil's: the result goes nowhere the pupil's key opens, the
// swap is named with both fingerprints, and the real key set stays kept.
void PinnedKeyTest::swappedKeysNamedAndGivenNothing_data()
{
    QTest::addColumn<bool>("insideOnly"); // the key set swapped in the journal, not beside it

    QTest::newRow("key row and key set deleted, then protected with a password of one's own")
        << false;
    QTest::newRow("the key set swapped inside the journal only") << true;
}

void PinnedKeyTest::swappedKeysNamedAndGivenNothing()
{
    QFETCH(bool, insideOnly);
    protectedWith(m_real->keys, 2);
    if (insideOnly) {
        QVERIFY(sqlOn(path(), QStringLiteral("UPDATE journal_key SET keys = ?"),
                      m_pupil->keys.toBytes()));
    } else {
        QVERIFY(sqlOn(path(), QStringLiteral("DELETE FROM journal_key")));
        QVERIFY(QFile::remove(KeptKeysFile::pathFor(path())));
        Journal::Opened journal = Journal::open(path());
        QVERIFY(journal.journal->protect(m_pupil->keys).ok());
        QVERIFY(KeptKeysFile::write(path(), m_pupil->keys).isEmpty());
    }

    const JournalRecord record = sampleRecord(9, QStringLiteral("Ёлкина"));
    ResultKeeper keeper(path(), pinned(m_real->keys.publicKey()));
    const ResultKeeper::Outcome outcome = keeper.keep(record);
    QVERIFY(!outcome.kept);
    QVERIFY2(outcome.pending, qPrintable(outcome.warning));
    for (const QString& said :
         {QStringLiteral("Ключи журнала на этом компьютере подменены"),
          KeyFingerprint::of(m_real->keys.publicKey()),
          KeyFingerprint::of(m_pupil->keys.publicKey())})
        QVERIFY2(outcome.warning.contains(said), qPrintable(outcome.warning));
    QVERIFY(!outcome.warning.contains(QStringLiteral("Неверный пароль")));

    // Nothing went into the pupil's journal; the result waits beside it, sealed to the pin.
    QCOMPARE(openingOf(path(), *m_pupil->opened).opened, 0);
    QCOMPARE(rowsIn(path(), QStringLiteral("sealed_result")), 2);
    const QList<PendingResults::Pending> waiting = PendingResults::list(path());
    QCOMPARE(waiting.size(), 1);
    QVERIFY(waiting.constFirst().sealed);
    JournalRecord opened = OpenedReading::outsideOf(*waiting.constFirst().sealed);
    QVERIFY(SealedContent::open(waiting.constFirst().sealed->content, *m_real->opened, &opened));
    QCOMPARE(opened.name, record.name);
    QVERIFY(!SealedContent::open(waiting.constFirst().sealed->content, *m_pupil->opened, &opened));

    // The real key set the pupil left beside the journal, with its wrapped private key, is
    // still there: the next test did not put the pupil's in its place.
    if (!insideOnly)
        return;
    const std::optional<JournalKeys> real = KeptKeysFile::readFor(path(), m_real->keys.publicKey());
    QVERIFY(real);
    QVERIFY(real->hasWrappedKey());
    QVERIFY(real->openWithPassword(QStringLiteral("Пароль психолога 2026")).ok());
}

// A pin that is no key (a damaged setting) keeps the result nowhere, neither in the journal nor
// beside it, and the warning says to save it as text.
void PinnedKeyTest::brokenPinKeepsNothing()
{
    protectedWith(m_real->keys, 1);
    ResultKeeper keeper(path(), pinned(QByteArray()));
    const ResultKeeper::Outcome outcome = keeper.keep(sampleRecord(3));
    QVERIFY(!outcome.kept);
    QVERIFY(!outcome.pending);
    QVERIFY(PendingResults::list(path()).isEmpty());
    QCOMPARE(rowsIn(path(), QStringLiteral("sealed_result")), 1);
    for (const QString& said : {QStringLiteral("закреплённым ключом"),
                                QStringLiteral("Сохраните результат как текст")})
        QVERIFY2(outcome.warning.contains(said), qPrintable(outcome.warning));
}

// A key set of another public key is kept as a copy named by its fingerprint, never in place of
// the one kept; the same keys under a later password replace their own copy; an older one does
// not.
void PinnedKeyTest::keptKeySetsOnlyAdded()
{
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QVERIFY(KeptKeysFile::write(path(), m_real->keys).isEmpty());
    QVERIFY(KeptKeysFile::write(path(), m_pupil->keys).isEmpty());
    QCOMPARE(KeptKeysFile::read(path())->toBytes(), m_real->keys.toBytes());
    const QString copy = KeptKeysFile::copyPathFor(path(), m_pupil->keys.publicKey());
    QVERIFY2(copy.endsWith(KeyFingerprint::of(m_pupil->keys.publicKey()).replace(u' ', u'-')),
             qPrintable(copy));
    QCOMPARE(KeptKeysFile::readFor(path(), m_pupil->keys.publicKey())->toBytes(),
             m_pupil->keys.toBytes());
    QCOMPARE(KeptKeysFile::readAll(path()).size(), 2);

    // The pupil's keys under a later password replace their own copy, not the real set.
    QTest::qWait(2);
    const std::optional<JournalKeys> later =
        m_pupil->keys.withPassword(m_pupil->opened->pair(), QStringLiteral("другой"), quickKdf());
    QVERIFY(later && later->changedMs() > m_pupil->keys.changedMs());
    QVERIFY(KeptKeysFile::write(path(), *later).isEmpty());
    QCOMPARE(KeptKeysFile::readFor(path(), m_pupil->keys.publicKey())->changedMs(),
             later->changedMs());
    QVERIFY(KeptKeysFile::write(path(), m_pupil->keys).isEmpty());
    QCOMPARE(KeptKeysFile::readFor(path(), m_pupil->keys.publicKey())->changedMs(),
             later->changedMs());
    QCOMPARE(KeptKeysFile::read(path())->toBytes(), m_real->keys.toBytes());
}

// What waits beside the journal goes into the journal of the pinned key alone: not into a
// journal of the pupil's key, and sealed to the pin where it waited in the clear.
void PinnedKeyTest::waitingResultsGoToThePinnedJournalAlone()
{
    protectedWith(m_pupil->keys, 0);
    const JournalRecord clear = sampleRecord(4, QStringLiteral("Соколов"));
    QVERIFY(PendingResults::write(path(), clear).isEmpty());
    const JournalRecord sealed = sampleRecord(5, QStringLiteral("Чернова"));
    QVERIFY(PendingResults::write(path(), sealed, m_real->keys.publicKey()).isEmpty());

    const QString sentence = ResultKeeper::bringInWaiting(path(), m_real->keys.publicKey());
    QVERIFY2(sentence.contains(QStringLiteral("подменены")), qPrintable(sentence));
    QCOMPARE(PendingResults::list(path()).size(), 2);
    QCOMPARE(rowsIn(path(), QStringLiteral("sealed_result")), 0);

    // The journal of the pinned key back in place: both come in, both under the pin.
    QVERIFY(QFile::remove(path()));
    QVERIFY(QFile::remove(KeptKeysFile::pathFor(path())));
    QVERIFY(ResultKeeper::bringInWaiting(path(), m_real->keys.publicKey()).isEmpty());
    QVERIFY(PendingResults::list(path()).isEmpty());
    const Opening opening = openingOf(path(), *m_real->opened);
    QCOMPARE(opening.opened, 2);
    QCOMPARE(opening.unopened, 0);
    QCOMPARE(tracesIn(QFileInfo(path()).path(), {clear.name, sealed.name}), QStringList());
}

QTEST_GUILESS_MAIN(PinnedKeyTest)
#include "tst_pinnedkey.moc"
