// `velmora --export-csv` takes in the results waiting beside the journal first, as a test would,
// so that the file has them; those that cannot go in are named, and the export is still written.
#include "../journal/JournalFixtures.h"
#include "../journal/TestKeys.h"

#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/PendingResults.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

enum class Beside {
    ClearJournal,      // three results in the clear, one waiting in the clear
    NoJournal,         // none kept yet, one waiting
    ProtectedJournal,  // three results sealed, one waiting sealed to the journal's key
    SealedBesideClear, // three results in the clear, one waiting sealed to another journal's key
};

} // namespace

class ExportCommandTest : public QObject {
    Q_OBJECT
private slots:
    void waitingResults_data();
    void waitingResults();
};

void ExportCommandTest::waitingResults_data()
{
    QTest::addColumn<Beside>("beside");
    QTest::addColumn<int>("rows");     // results in the file
    QTest::addColumn<QString>("said"); // part of the warning, where one waits still

    QTest::newRow("a journal in the clear") << Beside::ClearJournal << 4 << QString();
    QTest::newRow("no journal yet") << Beside::NoJournal << 1 << QString();
    QTest::newRow("a protected journal") << Beside::ProtectedJournal << 4 << QString();
    QTest::newRow("sealed beside a journal in the clear")
        << Beside::SealedBesideClear << 3 << "паролем не защищён";
}

void ExportCommandTest::waitingResults()
{
    QFETCH(Beside, beside);
    QFETCH(int, rows);
    QFETCH(QString, said);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QString password = QStringLiteral("Пароль психолога");
    QByteArray sealedTo;
    if (beside != Beside::NoJournal) {
        Journal::Opened opened = Journal::open(path);
        QVERIFY(opened.journal);
        QVERIFY(opened.journal->addAll({sampleRecord(1), sampleRecord(2), sampleRecord(3)}).ok());
    }
    if (beside == Beside::ProtectedJournal) {
        const JournalProtection::Protected done =
            JournalProtection::protect(path, password, quickKdf());
        QVERIFY(done.ok());
        sealedTo = done.keys->publicKey();
    } else if (beside == Beside::SealedBesideClear) {
        sealedTo = someoneElsesKey();
    }
    const JournalRecord waiting = sampleRecord(4, QStringLiteral("Ждущая Результата"));
    QVERIFY(PendingResults::write(path, waiting, sealedTo).isEmpty());
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + '\n');
    }

    const QString csv = dir.filePath(QStringLiteral("класс.csv"));
    const CommandLine command =
        CommandLine::parse({"velmora", "--export-csv", csv, "--plain", "--journal-file", path,
                            "--password-file", secret});
    QString error;
    QString warning;
    QCOMPARE(runExportCommand(command, path, &error, &warning), int(ExitCode::Done));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.count('\n'), rows + 1);
    QCOMPARE(text.contains(QStringLiteral("Ждущая Результата").toUtf8()), said.isEmpty());
    if (said.isEmpty()) {
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
        QVERIFY(!QFileInfo::exists(PendingResults::pathFor(path, waiting.id)));
    } else {
        QVERIFY2(warning.contains(QStringLiteral("ждут записи в него результаты тестов: 1")),
                 qPrintable(warning));
        QVERIFY2(warning.contains(said), qPrintable(warning));
    }
}

QTEST_GUILESS_MAIN(ExportCommandTest)
#include "tst_exportcommand.moc"
