// Results waiting beside the journal, brought in by a program that otherwise only reads it (the
// journal window, the export) as a test brings them in; where they cannot go in, a sentence says
// how many wait and why, and the journal is left as it was found.
#include "JournalFixtures.h"
#include "TestKeys.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/JournalSchema.h"
#include "journal/PendingResults.h"
#include "journal/ResultKeeper.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

enum class Beside {
    ClearJournal,      // a journal in the clear, the result waiting in the clear
    NoJournal,         // no journal yet
    ProtectedJournal,  // a protected journal, the result waiting sealed to its key
    SealedBesideClear, // a journal in the clear, the result sealed to a protected journal's key
    DamagedJournal,    // a file whose pages are broken
    NewerJournal,      // a journal of a later version
};

} // namespace

class WaitingResultsTest : public QObject {
    Q_OBJECT
private slots:
    void broughtIn_data();
    void broughtIn();
};

void WaitingResultsTest::broughtIn_data()
{
    QTest::addColumn<Beside>("beside");
    QTest::addColumn<bool>("goesIn");
    QTest::addColumn<QString>("why"); // part of the sentence where it stays

    QTest::newRow("a journal in the clear") << Beside::ClearJournal << true << QString();
    QTest::newRow("no journal yet: one is made for it") << Beside::NoJournal << true << QString();
    QTest::newRow("a protected journal") << Beside::ProtectedJournal << true << QString();
    QTest::newRow("sealed, beside a journal in the clear")
        << Beside::SealedBesideClear << false << "паролем не защищён";
    QTest::newRow("a damaged journal, left as it is")
        << Beside::DamagedJournal << false << "повреждён";
    QTest::newRow("a newer version's journal")
        << Beside::NewerJournal << false << "установите на этом компьютере более новую версию";
}

void WaitingResultsTest::broughtIn()
{
    QFETCH(Beside, beside);
    QFETCH(bool, goesIn);
    QFETCH(QString, why);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QByteArray sealedTo;
    if (beside != Beside::NoJournal) {
        Journal::Opened opened = Journal::open(path);
        QVERIFY(opened.journal);
        QVERIFY(opened.journal->addAll({sampleRecord(1), sampleRecord(2)}).ok());
        if (beside == Beside::NewerJournal) {
            QSqlQuery(opened.journal->database())
                .exec(QStringLiteral("PRAGMA user_version=%1")
                          .arg(JournalSchema::currentVersion() + 1));
        }
    }
    if (beside == Beside::ProtectedJournal) {
        const JournalProtection::Protected done =
            JournalProtection::protect(path, QStringLiteral("Пароль психолога"), quickKdf());
        QVERIFY(done.ok());
        sealedTo = done.keys->publicKey();
    } else if (beside == Beside::SealedBesideClear) {
        sealedTo = someoneElsesKey();
    } else if (beside == Beside::DamagedJournal) {
        // Every page after the first is overwritten: the tables are there in name only.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(file.seek(4096));
        file.write(QByteArray(size - 4096, '\xA5'));
    }
    const JournalRecord waiting = sampleRecord(3, QStringLiteral("Ждущая Результата"));
    QVERIFY(PendingResults::write(path, waiting, sealedTo).isEmpty());
    const QString waitingFile = PendingResults::pathFor(path, waiting.id);
    const auto before = folderContents(dir.path());

    const QString sentence = ResultKeeper::bringInWaiting(path);

    if (!goesIn) {
        QVERIFY2(sentence.contains(QStringLiteral("ждут записи в него результаты тестов: 1")),
                 qPrintable(sentence));
        QVERIFY2(sentence.contains(why), qPrintable(sentence));
        // Nothing changed: the journal is neither moved aside nor made anew, and the result
        // still waits.
        const auto after = folderContents(dir.path());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        for (const QString& name : after.keys())
            QVERIFY2(name.startsWith(QStringLiteral("journal.sqlite")), qPrintable(name));
        return;
    }
    QVERIFY2(sentence.isEmpty(), qPrintable(sentence));
    QVERIFY(!QFileInfo::exists(waitingFile));
    Journal::Opened opened = Journal::open(path);
    QVERIFY(opened.journal);
    QCOMPARE(opened.journal->isProtected(), beside == Beside::ProtectedJournal);
    int held = 0;
    bool found = false;
    if (opened.journal->isProtected()) {
        opened.journal->readSealed(QString(), {}, QString(), [&](const SealedRow& row) {
            ++held;
            found = found || row.id == waiting.id;
            return true;
        });
    } else {
        held = int(opened.journal->count());
        found = opened.journal->find(waiting.id).has_value();
    }
    QCOMPARE(held, beside == Beside::NoJournal ? 1 : 3);
    QVERIFY(found);
    // Brought in once: a second look finds nothing to do.
    QVERIFY(ResultKeeper::bringInWaiting(path).isEmpty());
}

QTEST_GUILESS_MAIN(WaitingResultsTest)
#include "tst_waitingresults.moc"
