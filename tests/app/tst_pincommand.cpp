// The real program pins the journal's key where the computer's settings are, /etc/xdg/Velmora,
// and takes it away; refused as any other account. Each run has a mount namespace of its own with
// an empty /etc/xdg, so that the machine's real settings are never touched.
#include "../journal/TestKeys.h"

#include "journal/Journal.h"
#include "journal/KeptKeysFile.h"
#include "vault/JournalKeys.h"
#include "vault/KeyFingerprint.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `script` with sh inside a mount namespace of its own, /etc/xdg an empty tmpfs there;
// $VELMORA is the program, and $1... are `arguments`.
Run inNamespace(const QString& script, const QStringList& arguments = {})
{
    QProcess process;
    process.setProgram(QStringLiteral("unshare"));
    process.setArguments(
        QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount -t tmpfs tmpfs /etc/xdg || exit 99\n") + script,
                    QStringLiteral("sh")} +
        arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA"), qEnvironmentVariable("VELMORA_BINARY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class PinCommandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pinnedAndTakenAway_data();
    void pinnedAndTakenAway();
    void refusedToAnotherAccount_data();
    void refusedToAnotherAccount();
    void protectingRefusedUnderAPin_data();
    void protectingRefusedUnderAPin();
};

void PinCommandTest::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("a mount namespace of its own needs root");
    if (!QFileInfo(QStringLiteral("/etc/xdg")).isDir())
        QSKIP("this computer has no /etc/xdg to mount over");
    if (QFileInfo::exists(QStringLiteral("/etc/xdg/Velmora")))
        QSKIP("this computer has machine-wide settings of Velmora's own");
}

void PinCommandTest::pinnedAndTakenAway_data()
{
    QTest::addColumn<bool>("keyGiven"); // or read from the journal given

    QTest::newRow("the key given") << true;
    QTest::newRow("the key of the journal given") << false;
}

// The key pinned is the one given, or the journal's; it lands in the fixed file in the form the
// window shows, with its fingerprint said; taken away, the file no longer pins it.
void PinCommandTest::pinnedAndTakenAway()
{
    QFETCH(bool, keyGiven);
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("journal.sqlite"));
    JournalKeys::Created created =
        JournalKeys::create(QStringLiteral("Пароль психолога 2026"), quickKdf());
    QVERIFY(created.keys);
    {
        Journal::Opened opened = Journal::open(journal);
        QVERIFY(opened.journal);
        QVERIFY(opened.journal->protect(*created.keys).ok());
    }
    const QString text = KeyFingerprint::textOf(created.keys->publicKey());
    const QStringList pin = keyGiven ? QStringList{QStringLiteral("--pin-journal-key"), text}
                                     : QStringList{QStringLiteral("--pin-journal-key"),
                                                   QStringLiteral("--journal-file"), journal};
    // Under an administrator's strict umask too, every account can read the pin.
    const Run run = inNamespace(QStringLiteral("umask 077; \"$VELMORA\" \"$@\" || exit $?\n"
                                               "echo ---; cat /etc/xdg/Velmora/Velmora.conf\n"
                                               "stat -c 'mode %a' /etc/xdg/Velmora "
                                               "/etc/xdg/Velmora/Velmora.conf\n"
                                               "echo ---; \"$VELMORA\" --unpin-journal-key || "
                                               "exit $?\n"
                                               "echo ---; cat /etc/xdg/Velmora/Velmora.conf\n"),
                                pin);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList parts = run.out.split(QStringLiteral("---\n"));
    QCOMPARE(parts.size(), 4);
    QVERIFY2(parts[0].contains(KeyFingerprint::of(created.keys->publicKey())),
             qPrintable(parts[0]));
    QVERIFY2(parts[0].contains(QStringLiteral("/etc/xdg/Velmora/Velmora.conf")),
             qPrintable(parts[0]));
    QVERIFY2(parts[1].contains(QStringLiteral("journalKey=") + text), qPrintable(parts[1]));
    QVERIFY2(parts[1].endsWith(QStringLiteral("mode 755\nmode 644\n")), qPrintable(parts[1]));
    QVERIFY2(parts[2].contains(QStringLiteral("снят")), qPrintable(parts[2]));
    QVERIFY2(!parts[3].contains(QStringLiteral("journalKey")), qPrintable(parts[3]));
}

void PinCommandTest::refusedToAnotherAccount_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("pinning") << QStringList{QStringLiteral("--pin-journal-key"),
                                            KeyFingerprint::textOf(QByteArray(32, 'k'))};
    QTest::newRow("unpinning") << QStringList{QStringLiteral("--unpin-journal-key")};
}

// As any account but root, the commands say who may and change nothing, even where the
// account could write the file: the settings of the whole computer are the administrator's.
void PinCommandTest::refusedToAnotherAccount()
{
    QFETCH(QStringList, arguments);
    const Run run = inNamespace(
        QStringLiteral("mkdir /etc/xdg/Velmora && printf '[General]\\njournalKey=%1\\n' > "
                       "/etc/xdg/Velmora/Velmora.conf && chmod -R a+rwX /etc/xdg/Velmora\n"
                       "setpriv --reuid=65534 --regid=65534 --clear-groups \"$VELMORA\" \"$@\"\n"
                       "status=$?; echo ---; cat /etc/xdg/Velmora/Velmora.conf; exit $status\n")
            .arg(KeyFingerprint::textOf(QByteArray(32, 'r'))),
        arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("только администратор (root)")), qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("journalKey=") +
                              KeyFingerprint::textOf(QByteArray(32, 'r'))),
             qPrintable(run.out));
}

void PinCommandTest::protectingRefusedUnderAPin_data()
{
    QTest::addColumn<bool>("unreadable"); // the settings kept from the account, which runs it
    QTest::addColumn<QString>("says");

    QTest::newRow("the pin read") << false
                                  << "(отпечаток " + KeyFingerprint::of(QByteArray(32, 'q'));
    // Whether a key is pinned cannot be known: nothing may go under keys of the journal's own.
    QTest::newRow("settings the account may not read") << true << "не читаются";
}

// Under a pin, --protect-journal would give the journal a key of its own, which no result would
// be sealed to: it is refused and the journal is left as it was, unprotected.
void PinCommandTest::protectingRefusedUnderAPin()
{
    QFETCH(bool, unreadable);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    const QString journal = dir.filePath(QStringLiteral("journal.sqlite"));
    const QString password = dir.filePath(QStringLiteral("password.txt"));
    QFile file(password);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Сирень-над-рекой 1987!\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::Permissions(0x6666)));
    const QString pinned = KeyFingerprint::textOf(QByteArray(32, 'q'));
    const Run run = inNamespace(
        QStringLiteral(
            "mkdir /etc/xdg/Velmora && printf '[General]\\njournalKey=%1\\n' > "
            "/etc/xdg/Velmora/Velmora.conf\n"
            "%2 \"$VELMORA\" --protect-journal --journal-file \"$1\" --password-file \"$2\"\n")
            .arg(pinned, unreadable ? QStringLiteral("chmod 600 /etc/xdg/Velmora/Velmora.conf && "
                                                     "HOME=/tmp setpriv --reuid=65534 "
                                                     "--regid=65534 --clear-groups")
                                    : QString()),
        {journal, password});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("администратор закрепил ключ журнала")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(KeptKeysFile::pathFor(journal)));
}

QTEST_GUILESS_MAIN(PinCommandTest)
#include "tst_pincommand.moc"
