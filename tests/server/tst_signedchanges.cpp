// The changes the psychologist makes for every computer, on a real PostgreSQL cluster that this
// test starts and removes: an erasure, the key set and a change of group written by the lab's
// role or by the psychologist's role without the journal's key are refused by the server or named
// by every computer, and carried out nowhere; no computer loses a copy. Made with the journal's
// key, each reaches every computer.

#include "../journal/JournalFixtures.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "journal/Journal.h"
#include "journal/KeptKeysFile.h"
#include "journal/SealedContent.h"
#include "server/ServerJournalSource.h"
#include "server/ServerKeys.h"
#include "server/ServerUpload.h"
#include "vault/ChangeSigning.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <memory>

Q_DECLARE_METATYPE(ServerProblem)

namespace {

// The change a row makes on the server, written as one attacker would write it.
enum class Forgery {
    ErasureUnsigned,     // a result deleted, with its erasure row
    ErasureOtherKey,     // the same, the erasure signed with another journal's key
    KeySetOfAStranger,   // the key row replaced by another journal's whole set
    KeySetOtherVerifier, // the key row kept, its verifying key another journal's, self-signed,
                         // and an erasure signed with that journal's key
    KeySetUnsigned,      // the key row's signature taken away, as a later set
    GroupUnsigned,       // a result's content sealed anew with another group
    GroupOtherKey,       // the same, signed with another journal's key
};

enum class Genuine { Erasure, Group, KeySet };

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString bytea(const QByteArray& bytes)
{
    return QStringLiteral("decode('%1', 'base64')").arg(base64(bytes));
}

// What the psychologist's window on the server lists (each name with its group), and what it
// named: the sentences of its own and the reason a list did not come.
struct Window {
    QMap<QString, QString> groupOf;
    QString said;
};

Window psychologistsWindow(ServerJournalSource& source)
{
    Window window;
    QSignalSpy read(&source, &JournalSource::keysRead);
    QSignalSpy named(&source, &JournalSource::unopenedFound);
    source.requestKeys({}, 1);
    if (!QTest::qWaitFor(
            [&read] {
                return !read.isEmpty() && (read.constLast().at(2).toBool() ||
                                           !read.constLast().at(3).toString().isEmpty());
            },
            30000)) {
        window.said = QStringLiteral("no list within 30 s");
        return window;
    }
    for (const JournalRow& row : source.rows(read.constLast().at(1).value<QList<qint64>>()))
        window.groupOf.insert(row.name, row.group);
    QStringList said{read.constLast().at(3).toString()};
    for (const QList<QVariant>& sentence : std::as_const(named))
        said << sentence.at(0).toString();
    window.said = said.join(u'\n');
    return window;
}

// `keys` as a program kept them before there were signatures: no verifying key, no signature.
std::optional<JournalKeys> keptBeforeSignatures(const JournalKeys& keys)
{
    QJsonObject kept = QJsonDocument::fromJson(keys.toBytes()).object();
    QJsonObject content = kept.value(QStringLiteral("content")).toObject();
    content.remove(QStringLiteral("verify"));
    content.remove(QStringLiteral("signature"));
    const QByteArray compact = QJsonDocument(content).toJson(QJsonDocument::Compact);
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(compact.constData()),
                       size_t(compact.size()), nullptr, 0);
    kept.insert(QStringLiteral("content"), content);
    kept.insert(QStringLiteral("check"), QString::fromLatin1(hash.toBase64()));
    return JournalKeys::fromBytes(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

} // namespace

class SignedChangesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void forgedChangesActedOnNowhere_data();
    void forgedChangesActedOnNowhere();
    void changesWithTheKeyReachEveryComputer_data();
    void changesWithTheKeyReachEveryComputer();
    void fourthLayoutBroughtUpToDate_data();
    void fourthLayoutBroughtUpToDate();

private:
    QString journalPath(int computer) const
    {
        return m_scratch->filePath(QStringLiteral("pc-%1/journal.sqlite").arg(computer));
    }
    ServerAddress as(const QString& role) const { return roleAddress(m_cluster, m_database, role); }
    // Two lab computers that took the server's key set on the lab's role and sent their results.
    void makeLab();
    // The SQL of `forgery` against the lab's first result.
    QString forged(Forgery forgery) const;
    // Every lab computer's next round ends with `problem`, and each still holds every result it
    // kept, but `gone`.
    void everyComputerHolds(ServerProblem problem, const QUuid& gone = {});

    PgCluster m_cluster;
    std::unique_ptr<QTemporaryDir> m_scratch;
    int m_databases = 0;
    QString m_database;
    TestKeys m_keys;
    TestKeys m_stranger;                   // another journal's keys, which anyone may make
    QList<QList<JournalRecord>> m_results; // by lab computer
};

void SignedChangesTest::initTestCase()
{
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    m_keys = TestKeys::make();
    m_stranger = TestKeys::make(QStringLiteral("Пароль ученика 2026"));
    QVERIFY(m_keys.opened && m_stranger.opened);
}

void SignedChangesTest::cleanupTestCase()
{
    m_cluster.kill();
}

void SignedChangesTest::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
}

void SignedChangesTest::makeLab()
{
    m_database = QStringLiteral("case_%1").arg(++m_databases);
    m_results.clear();
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"),
                          QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(m_database)));
    QVERIFY(makeJournal(m_cluster, m_database, m_keys.keys));
    for (int computer = 0; computer < 2; ++computer) {
        QList<JournalRecord> records;
        for (int i = 0; i < 2; ++i) {
            records << sampleRecord(10 * computer + i,
                                    QStringLiteral("Ученик %1-%2").arg(computer).arg(i));
            records.last().hostName = QStringLiteral("lab-%1").arg(computer);
            records.last().group = QStringLiteral("7А");
        }
        QVERIFY(QDir().mkpath(QFileInfo(journalPath(computer)).absolutePath()));
        Journal::Opened opened = Journal::open(journalPath(computer));
        QVERIFY(opened.journal && opened.journal->addAll(records).ok());
        opened.journal.reset();
        const ServerUpload::Outcome outcome = sendRound(journalPath(computer), as(labRole()));
        QVERIFY2(outcome.error.ok(), qPrintable(outcome.error.reason()));
        QCOMPARE(outcome.waiting, 0);
        m_results << records;
    }
}

QString SignedChangesTest::forged(Forgery forgery) const
{
    const JournalRecord& victim = m_results.at(0).at(0);
    const QString id = victim.id.toString(QUuid::WithoutBraces);
    const qint64 laterMs = m_keys.keys.changedMs() + 60000;
    const auto erasedWith = [&id](const QString& signature) {
        return QStringLiteral("DELETE FROM velmora_result WHERE uuid = '%1';\n"
                              "INSERT INTO velmora_erased (uuid, signature) VALUES ('%1', %2);")
            .arg(id, signature);
    };
    const auto strangersSignature = [this](ChangeSigning::Kind kind, const QByteArray& message) {
        return bytea(ChangeSigning::sign(kind, message, m_stranger.opened->signingKey()));
    };
    // Anyone with the public key seals a content; only the journal's key signs its group.
    JournalRecord regrouped = victim;
    regrouped.group = QStringLiteral("Подменённая");
    const QString regroup =
        QStringLiteral("UPDATE velmora_result SET content = %1, group_changed_at = "
                       "'epoch'::timestamptz + %2 * interval '1 ms', group_signature = %4 "
                       "WHERE uuid = '%3';")
            .arg(bytea(SealedContent::seal(regrouped, m_keys.keys.publicKey())))
            .arg(laterMs)
            .arg(id);
    switch (forgery) {
    case Forgery::ErasureUnsigned:
        return erasedWith(QStringLiteral("NULL"));
    case Forgery::ErasureOtherKey:
        return erasedWith(
            strangersSignature(ChangeSigning::Kind::Erasure, ChangeSigning::erasure(victim.id)));
    case Forgery::KeySetOfAStranger:
        return QStringLiteral("UPDATE velmora_key_wrapped SET keys = %1;\n"
                              "UPDATE velmora_key SET public_key = %2, verify_key = %3, "
                              "signature = %4, changed_ms = %5;")
            .arg(bytea(m_stranger.keys.toBytes()), bytea(m_stranger.keys.publicKey()),
                 bytea(m_stranger.keys.verifyKey()), bytea(m_stranger.keys.signature()))
            .arg(m_stranger.keys.changedMs());
    case Forgery::KeySetOtherVerifier:
        return QStringLiteral("UPDATE velmora_key SET verify_key = %1, signature = %2, "
                              "changed_ms = %3;\n")
                   .arg(bytea(m_stranger.opened->verifyKey()),
                        strangersSignature(ChangeSigning::Kind::KeySet,
                                           ChangeSigning::keySet(m_keys.keys.publicKey(),
                                                                 m_stranger.opened->verifyKey(),
                                                                 laterMs)))
                   .arg(laterMs) +
               erasedWith(strangersSignature(ChangeSigning::Kind::Erasure,
                                             ChangeSigning::erasure(victim.id)));
    case Forgery::KeySetUnsigned:
        return QStringLiteral("UPDATE velmora_key SET verify_key = NULL, signature = NULL, "
                              "changed_ms = %1;")
            .arg(laterMs);
    case Forgery::GroupUnsigned:
        return regroup.arg(QStringLiteral("NULL"));
    case Forgery::GroupOtherKey:
        return regroup.arg(strangersSignature(
            ChangeSigning::Kind::Group, ChangeSigning::group(victim.id, laterMs, regrouped.group)));
    }
    return {};
}

void SignedChangesTest::everyComputerHolds(ServerProblem problem, const QUuid& gone)
{
    for (int computer = 0; computer < m_results.size(); ++computer) {
        const ServerUpload::Outcome outcome = sendRound(journalPath(computer), as(labRole()));
        QVERIFY2(outcome.error.problem == problem, qPrintable(outcome.error.reason()));
        int unopened = -1;
        const QMap<QUuid, JournalRecord> here =
            openedHere(journalPath(computer), *m_keys.opened, &unopened);
        QCOMPARE(unopened, 0);
        for (const JournalRecord& record : m_results.at(computer)) {
            if (record.id == gone)
                QVERIFY2(!here.contains(record.id), qPrintable(record.name));
            else
                QVERIFY2(sameRecord(here.value(record.id), record), qPrintable(record.name));
        }
    }
}

void SignedChangesTest::forgedChangesActedOnNowhere_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<Forgery>("forgery");
    QTest::addColumn<bool>("serverRefuses");
    // What every lab computer's next round ends with, and what the psychologist's window says.
    QTest::addColumn<ServerProblem>("named");
    QTest::addColumn<QString>("windowSays");

    const QString lab = labRole();
    const QString psychologist = psychologistRole();
    const QString denied;
    QTest::newRow("the lab's role deletes a result and names it erased")
        << lab << Forgery::ErasureUnsigned << true << ServerProblem::None << denied;
    QTest::newRow("the lab's role replaces the key row")
        << lab << Forgery::KeySetOtherVerifier << true << ServerProblem::None << denied;
    QTest::newRow("the lab's role changes a group")
        << lab << Forgery::GroupUnsigned << true << ServerProblem::None << denied;

    const QString erasures = QStringLiteral("удалений результатов в таблице velmora_erased: 1");
    const QString groups = QStringLiteral("изменений группы в таблице velmora_result: 1");
    QTest::newRow("an erasure without a signature")
        << psychologist << Forgery::ErasureUnsigned << false << ServerProblem::UnsignedChange
        << erasures;
    QTest::newRow("an erasure signed with another journal's key")
        << psychologist << Forgery::ErasureOtherKey << false << ServerProblem::UnsignedChange
        << erasures;
    QTest::newRow("another journal's key set")
        << psychologist << Forgery::KeySetOfAStranger << false << ServerProblem::OtherKeys
        << ServerError{ServerProblem::OtherKeys, {}}.cause();
    QTest::newRow("another verifying key, and an erasure it signed")
        << psychologist << Forgery::KeySetOtherVerifier << false << ServerProblem::UnsignedChange
        << ServerError{ServerProblem::DamagedKeys, {}}.cause();
    QTest::newRow("the key set's signature taken away")
        << psychologist << Forgery::KeySetUnsigned << false << ServerProblem::UnsignedChange
        << ServerError{ServerProblem::DamagedKeys, {}}.cause();
    QTest::newRow("a group changed without a signature")
        << psychologist << Forgery::GroupUnsigned << false << ServerProblem::None << groups;
    QTest::newRow("a group changed, signed with another journal's key")
        << psychologist << Forgery::GroupOtherKey << false << ServerProblem::None << groups;
}

// The forged change is refused by the server, or every computer names it and acts on it nowhere:
// each keeps every copy, the psychologist's window shows no forged group and says what it found.
void SignedChangesTest::forgedChangesActedOnNowhere()
{
    QFETCH(QString, role);
    QFETCH(Forgery, forgery);
    QFETCH(bool, serverRefuses);
    QFETCH(ServerProblem, named);
    QFETCH(QString, windowSays);
    makeLab();

    if (serverRefuses)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("permission denied")));
    QCOMPARE(
        m_cluster.sql(m_database, QStringLiteral("SET ROLE %1;\n%2").arg(role, forged(forgery))),
        !serverRefuses);
    everyComputerHolds(named);
    // Named again in the next round: nothing was carried out that would silence it.
    everyComputerHolds(named);

    ServerJournalSource source(as(psychologistRole()), journalPath(9), m_keys.opened);
    const Window window = psychologistsWindow(source);
    if (!windowSays.isEmpty())
        QVERIFY2(window.said.contains(windowSays), qPrintable(window.said));
    if (!window.groupOf.isEmpty()) {
        QVERIFY(!window.groupOf.values().contains(QStringLiteral("Подменённая")));
        // Nor does the result opened whole, nor the export.
        if (const std::optional<JournalRecord> opened = source.record(m_results.at(0).at(0).id))
            QCOMPARE(opened->group == QStringLiteral("Подменённая"), false);
        for (const JournalRecord& exported : source.allRecords({}, nullptr))
            QVERIFY2(exported.group != QStringLiteral("Подменённая"), qPrintable(exported.name));
        for (const QList<JournalRecord>& records : std::as_const(m_results)) {
            for (const JournalRecord& record : records) {
                // A result deleted on the server is gone from its list: its copy stays on its
                // computer, named above.
                const bool deleted =
                    record.id == m_results.at(0).at(0).id && !serverRefuses &&
                    (forgery == Forgery::ErasureUnsigned || forgery == Forgery::ErasureOtherKey);
                QCOMPARE(window.groupOf.contains(record.name), !deleted);
            }
        }
    }
}

void SignedChangesTest::changesWithTheKeyReachEveryComputer_data()
{
    QTest::addColumn<Genuine>("change");
    QTest::newRow("one child erased everywhere") << Genuine::Erasure;
    QTest::newRow("a group changed") << Genuine::Group;
    QTest::newRow("the keys changed with the password") << Genuine::KeySet;
}

// Made through the server with the journal's key, each change is signed and every computer takes
// it: the erased copy goes from its computer, the group shows in another window, and the later key
// set is what every lab computer keeps.
void SignedChangesTest::changesWithTheKeyReachEveryComputer()
{
    QFETCH(Genuine, change);
    makeLab();
    const JournalRecord& victim = m_results.at(0).at(0);
    std::optional<JournalKeys> changed;
    {
        ServerJournalSource source(as(psychologistRole()), journalPath(9), m_keys.opened);
        QVERIFY(psychologistsWindow(source).said.trimmed().isEmpty());
        switch (change) {
        case Genuine::Erasure: {
            QSignalSpy removed(&source, &JournalSource::removeFinished);
            source.requestRemove({victim.id});
            QVERIFY(removed.wait(30000));
            QCOMPARE(removed.constFirst().at(1).toString(), QString());
            break;
        }
        case Genuine::Group: {
            QSignalSpy grouped(&source, &JournalSource::groupSetFinished);
            source.requestSetGroup({victim.id}, QStringLiteral("9Г"));
            QVERIFY(grouped.wait(30000));
            QCOMPARE(grouped.constFirst().at(2).toString(), QString());
            break;
        }
        case Genuine::KeySet: {
            changed = m_keys.keys.withPassword(m_keys.opened->pair(),
                                               QStringLiteral("Новый пароль психолога 2027"),
                                               quickKdf());
            QVERIFY(changed);
            ServerConnection::Opened server = ServerConnection::open(as(psychologistRole()));
            QVERIFY(server.connection);
            QSqlDatabase database = server.connection->database();
            QVERIFY(ServerKeys::replace(database, *changed).ok());
            break;
        }
        }
    }
    everyComputerHolds(ServerProblem::None, change == Genuine::Erasure ? victim.id : QUuid());

    ServerJournalSource other(as(psychologistRole()), journalPath(8), m_keys.opened);
    const Window window = psychologistsWindow(other);
    QVERIFY2(window.said.trimmed().isEmpty(), qPrintable(window.said));
    QCOMPARE(window.groupOf.contains(victim.name), change != Genuine::Erasure);
    if (change == Genuine::Group)
        QCOMPARE(window.groupOf.value(victim.name), QStringLiteral("9Г"));
    if (changed) {
        for (int computer = 0; computer < m_results.size(); ++computer) {
            const std::optional<JournalKeys> kept = KeptKeysFile::read(journalPath(computer));
            QVERIFY(kept && !kept->hasWrappedKey());
            QCOMPARE(kept->changedMs(), changed->changedMs());
            QVERIFY(kept->signedBy(m_keys.opened->verifyKey()));
        }
    }
}

void SignedChangesTest::fourthLayoutBroughtUpToDate_data()
{
    QTest::addColumn<bool>("withPassword"); // the journal's keys opened for the bringing up
    QTest::addColumn<bool>("windowOpened"); // then the psychologist's window, with the password
    QTest::newRow("with the journal's password") << true << false;
    QTest::newRow("without it") << false << false;
    QTest::newRow("without it, then the psychologist's window opened") << false << true;
}

// A server of layout 4, its key set and lab computers' sets kept before there were signatures,
// and an erasure the psychologist made there: brought up with the journal's keys, the erasure and
// the key set are signed and every lab computer carries it out and takes the signed set; without
// them nothing is carried out and the erasure is named, and the window opened with the password
// signs the key set, never the erasure, which it did not make.
void SignedChangesTest::fourthLayoutBroughtUpToDate()
{
    QFETCH(bool, withPassword);
    QFETCH(bool, windowOpened);
    const std::optional<JournalKeys> older = keptBeforeSignatures(m_keys.keys);
    QVERIFY(older && older->verifyKey().isEmpty());
    m_database = QStringLiteral("case_%1").arg(++m_databases);
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"),
                          QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(m_database)));
    QStringList statements;
    for (int step = 1; step <= 4; ++step)
        statements << ServerSchema::migrationTo(step);
    statements
        << QStringLiteral("DROP TABLE %1").arg(QLatin1String(ServerSchema::ClearResultsTable))
        << QStringLiteral("CREATE TABLE velmora_schema (version integer NOT NULL)")
        << QStringLiteral("INSERT INTO velmora_schema VALUES (4)")
        << QStringLiteral("INSERT INTO velmora_key_wrapped (id, keys) VALUES (1, %1)")
               .arg(bytea(older->toBytes()))
        << QStringLiteral("INSERT INTO velmora_key (id, public_key, changed_ms) VALUES "
                          "(1, %1, %2)")
               .arg(bytea(older->publicKey()))
               .arg(older->changedMs());
    QVERIFY(m_cluster.sql(m_database, statements.join(QStringLiteral(";\n")) + u';'));
    // Two lab computers of the older program: their results on the server, their sets unsigned.
    m_results.clear();
    ServerConnection::Opened owner =
        ServerConnection::open(addressOf(m_cluster.socketAddress(m_database)));
    QVERIFY(owner.connection);
    QSqlDatabase database = owner.connection->database();
    for (int computer = 0; computer < 2; ++computer) {
        QList<JournalRecord> records;
        for (int i = 0; i < 2; ++i) {
            records << sampleRecord(10 * computer + i,
                                    QStringLiteral("Прежний %1-%2").arg(computer).arg(i));
            records.last().hostName = QStringLiteral("lab-%1").arg(computer);
        }
        QVERIFY(QDir().mkpath(QFileInfo(journalPath(computer)).absolutePath()));
        QVERIFY(keepProtected(journalPath(computer), records, *older));
        Journal::Opened opened = Journal::open(journalPath(computer));
        QList<SealedRow> rows;
        QVERIFY(opened.journal
                    ->readSealed(QString(), {}, QStringLiteral("r.id"),
                                 [&rows](const SealedRow& row) {
                                     rows << row;
                                     return true;
                                 })
                    .ok());
        QVERIFY(ServerUpload::insert(database, rows).ok());
        QVERIFY(opened.journal
                    ->markConfirmed({records[0].id, records[1].id}, QDateTime::currentDateTimeUtc())
                    .ok());
        m_results << records;
    }
    const JournalRecord& victim = m_results.at(0).at(0);
    QVERIFY(m_cluster.sql(m_database, QStringLiteral("DELETE FROM velmora_result WHERE uuid = '%1';"
                                                     "INSERT INTO velmora_erased (uuid) VALUES "
                                                     "('%1');")
                                          .arg(victim.id.toString(QUuid::WithoutBraces))));

    ServerSchema::Initialized done;
    const ServerError error = ServerSchema::initialize(
        database, *older, &done, withPassword ? m_keys.opened.get() : nullptr);
    QVERIFY2(error.ok(), qPrintable(error.reason()));
    QCOMPARE(done.from, 4);
    QCOMPARE(done.signedErasures, withPassword ? 1 : 0);
    QCOMPARE(done.unsignedErasures, withPassword ? 0 : 1);
    QVERIFY(m_cluster.sql(m_database, QStringLiteral(R"sql(
DO $$BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_lab') THEN
        CREATE ROLE velmora_lab LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_psychologist') THEN
        CREATE ROLE velmora_psychologist LOGIN;
    END IF;
END$$;
)sql") + ServerGrants::lab().join(u'\n') + ServerGrants::psychologist().join(u'\n')));
    if (windowOpened) {
        ServerJournalSource source(as(psychologistRole()), journalPath(9), m_keys.opened);
        const Window window = psychologistsWindow(source);
        QVERIFY2(window.said.contains(QStringLiteral("velmora_erased: 1")),
                 qPrintable(window.said));
        QCOMPARE(window.groupOf.size(), 3);
    }

    everyComputerHolds(withPassword ? ServerProblem::None : ServerProblem::UnsignedChange,
                       withPassword ? victim.id : QUuid());
    for (int computer = 0; computer < m_results.size(); ++computer) {
        const std::optional<JournalKeys> kept =
            Journal::open(journalPath(computer)).journal->keys();
        QVERIFY(kept && kept->sameKeysAs(m_keys.keys));
        QCOMPARE(kept->signedBy(m_keys.opened->verifyKey()), withPassword || windowOpened);
    }
}

QTEST_GUILESS_MAIN(SignedChangesTest)
#include "tst_signedchanges.moc"
