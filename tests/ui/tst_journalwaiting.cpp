// Results a test could not give the journal wait beside it: the journal window brings them in as
// it shows the journal, as a test would, or says how many wait and why.
#include "JournalWindowFixture.h"
#include "../journal/TestKeys.h"
#include "ModalAnswers.h"

#include "journal/JournalProtection.h"
#include "journal/PendingResults.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QLabel>
#include <QMessageBox>

#include <sodium.h>

namespace {

enum class Beside {
    ClearJournal,      // three results in the clear, one waiting in the clear
    NoJournal,         // none kept yet, one waiting
    LockedJournal,     // a protected journal, shown locked, one waiting sealed to its key
    SealedBesideClear, // three results in the clear, one waiting sealed to another journal's key
};

int sealedIn(const QString& path)
{
    Journal::Opened opened = Journal::open(path);
    int count = 0;
    if (opened.journal)
        opened.journal->sealedIds([&count](const QUuid&) { ++count; });
    return count;
}

} // namespace

class JournalWaitingTest : public QObject {
    Q_OBJECT
private slots:
    void broughtInOrNamed_data();
    void broughtInOrNamed();
};

void JournalWaitingTest::broughtInOrNamed_data()
{
    QTest::addColumn<Beside>("beside");
    QTest::addColumn<QString>("status"); // the status line, where a list is shown
    QTest::addColumn<QString>("said");   // part of the warning, where one stays

    QTest::newRow("a journal in the clear")
        << Beside::ClearJournal << "В журнале: 4 результата" << QString();
    QTest::newRow("no journal yet") << Beside::NoJournal << "В журнале: 1 результат" << QString();
    QTest::newRow("a protected journal, locked") << Beside::LockedJournal << QString() << QString();
    QTest::newRow("sealed beside a journal in the clear")
        << Beside::SealedBesideClear << "В журнале: 3 результата"
        << "паролем не защищён";
}

void JournalWaitingTest::broughtInOrNamed()
{
    QFETCH(Beside, beside);
    QFETCH(QString, status);
    QFETCH(QString, said);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QByteArray sealedTo;
    if (beside != Beside::NoJournal) {
        Journal::Opened opened = Journal::open(path);
        QVERIFY(opened.journal);
        QVERIFY(opened.journal
                    ->addAll({recordOf(QStringLiteral("Аров"), moscow(1)),
                              recordOf(QStringLiteral("Бров"), moscow(2)),
                              recordOf(QStringLiteral("Вров"), moscow(3))})
                    .ok());
    }
    if (beside == Beside::LockedJournal) {
        const JournalProtection::Protected done =
            JournalProtection::protect(path, QStringLiteral("Пароль психолога"), quickKdf());
        QVERIFY(done.ok());
        sealedTo = done.keys->publicKey();
    } else if (beside == Beside::SealedBesideClear) {
        sealedTo = someoneElsesKey();
    }
    const JournalRecord waiting = recordOf(QStringLiteral("Ждущая Результата"), moscow(4));
    QVERIFY(PendingResults::write(path, waiting, sealedTo).isEmpty());
    const QString waitingFile = PendingResults::pathFor(path, waiting.id);

    const ItemList items = ItemList::builtIn();
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QString warning;
    ModalAnswers answers;
    if (!said.isEmpty()) {
        answers.then([&warning](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            warning = box ? box->text() : QString();
            if (box)
                box->accept();
        });
    }
    JournalWindow window(openFixtureSource, path, items, settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    if (said.isEmpty()) {
        QTRY_VERIFY(!QFileInfo::exists(waitingFile));
    } else {
        QTRY_VERIFY(answers.settled());
        QVERIFY2(warning.contains(QStringLiteral("ждут записи в него результаты тестов: 1")),
                 qPrintable(warning));
        QVERIFY2(warning.contains(said), qPrintable(warning));
        QVERIFY(QFileInfo::exists(waitingFile));
    }
    if (beside == Beside::LockedJournal) {
        QVERIFY(window.isLocked());
        QCOMPARE(sealedIn(path), 4);
    } else {
        auto* line = window.findChild<QLabel*>(QStringLiteral("journalStatus"));
        QTRY_VERIFY2(line->text().startsWith(status), qPrintable(line->text()));
    }
    QTest::qWait(100); // nothing more is said
    QVERIFY(answers.unexpected().isEmpty());
}

QTEST_MAIN(JournalWaitingTest)
#include "tst_journalwaiting.moc"
