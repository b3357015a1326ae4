/*
 * Checks how validity thresholds and the pinned journal key are read from the machine-wide
 * settings file, and how the pin commands change it. Most tests write a small file into a
 * temporary folder, open it through MachineWideSettings::forTestsAt and compare what
 * MachineSettings makes of it with the expected values and problems. One test instead calls the
 * readers without a file, to show that settings placed where Qt would look for them have no
 * effect. The last runs the pin and unpin commands and reads the file anew after them, which needs
 * administrator rights.
 */
#include "app/CommandLine.h"
#include "app/MachineSettings.h"
#include "app/PinCommand.h"
#include "platform/MachineWideSettings.h"
#include "vault/KeyFingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The thresholds as "name=value" pairs, to compare whole.
QStringList pairsOf(const ValidityThresholds& t)
{
    // The names are the keys of the file, not the fields: fastAnswers is read from fastCount,
    // sameAnswerRun from sameRun, yesAtLeast from yesHigh and yesAtMost from yesLow. The tables
    // must use these names, as pairs are matched by them.
    return {QStringLiteral("fastMs=%1").arg(t.fastMs),
            QStringLiteral("fastCount=%1").arg(t.fastAnswers),
            QStringLiteral("sameRun=%1").arg(t.sameAnswerRun),
            QStringLiteral("yesHigh=%1").arg(t.yesAtLeast),
            QStringLiteral("yesLow=%1").arg(t.yesAtMost),
            QStringLiteral("sincerity=%1").arg(t.sincerity),
            QStringLiteral("pauseMs=%1").arg(t.pauseMs)};
}

// Replaces the whole file; its folder must exist already. A failed check here returns from this
// helper only: the test is marked as failed, but the caller runs on.
void write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

} // namespace

class MachineSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void thresholds_data();
    void thresholds();
    void nothingTheAccountSetsIsRead();
    void pinnedKey_data();
    void pinnedKey();
    void pinWrittenAndTakenAway();
};

void MachineSettingsTest::thresholds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("changed"); // from the defaults
    QTest::addColumn<QStringList>("refused"); // the keys a problem is named for

    QTest::newRow("none given") << QByteArray("[General]\ngroup=7Б\n") << QStringList()
                                << QStringList();
    QTest::newRow("every key") << QByteArray("[validity]\nfastMs=1500\nfastCount=10\nsameRun=12\n"
                                             "yesHigh=50\nyesLow=7\nsincerity=8\npauseMs=60000\n")
                               << QStringList{"fastMs=1500", "fastCount=10", "sameRun=12",
                                              "yesHigh=50", "yesLow=7", "sincerity=8",
                                              "pauseMs=60000"}
                               << QStringList();
    // A bad value costs only its own key: sincerity from the same section still counts.
    QTest::newRow("not a number, kept at the default")
        << QByteArray("[validity]\nfastMs=быстро\nsincerity=6\n") << QStringList{"sincerity=6"}
        << QStringList{"fastMs"};
    // The refused keys are listed in the order their problems are reported, since the test matches
    // the two lists by index.
    QTest::newRow("out of range")
        << QByteArray("[validity]\nfastCount=0\nsameRun=99\nsincerity=-1\npauseMs=10\n")
        << QStringList() << QStringList{"fastCount", "sameRun", "sincerity", "pauseMs"};
    // The whole value is refused; it is neither rounded to 1000 nor cut to 999.
    QTest::newRow("a fraction") << QByteArray("[validity]\nfastMs=999.5\n") << QStringList()
                                << QStringList{"fastMs"};
    // The limits themselves are accepted. yesHigh=0 together with yesLow=57 also passes, so the
    // two are not checked against each other.
    QTest::newRow("the ends of each range")
        << QByteArray("[validity]\nfastMs=1\nfastCount=57\nsameRun=2\nyesHigh=0\nyesLow=57\n"
                      "sincerity=10\npauseMs=86400000\n")
        << QStringList{"fastMs=1",      "fastCount=57",  "sameRun=2",      "yesHigh=0",
                       "yesLow=57",     "sincerity=10",  "pauseMs=86400000"}
        << QStringList();
}

void MachineSettingsTest::thresholds()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora.conf"));
    write(path, file);
    const auto machine = MachineWideSettings::forTestsAt(path);
    QStringList problems;
    const ValidityThresholds read = MachineSettings::validityThresholds(*machine, &problems);

    // Starts from the defaults and replaces the changed pairs, so a row also proves that the keys
    // it leaves out kept their defaults. With "sincerity=6" the key is "sincerity", and only that
    // pair is swapped.
    QStringList expected = pairsOf(ValidityThresholds{});
    for (const QString& pair : changed) {
        const QString key = pair.section(u'=', 0, 0);
        for (QString& each : expected) {
            if (each.section(u'=', 0, 0) == key)
                each = pair;
        }
    }
    QCOMPARE(pairsOf(read), expected);
    // Must come before the loop: on a mismatch QCOMPARE leaves the test, so problems[i] below
    // stays in range.
    QCOMPARE(problems.size(), refused.size());
    for (qsizetype i = 0; i < refused.size(); ++i) {
        // Each names the key, the file and the default that holds instead.
        QVERIFY2(problems[i].contains(QStringLiteral("[validity] %1=").arg(refused[i])),
                 qPrintable(problems[i]));
        QVERIFY2(problems[i].contains(path), qPrintable(problems[i]));
        QVERIFY2(problems[i].contains(QStringLiteral("действует")), qPrintable(problems[i]));
    }
}

// What the account can set is not read: its own settings file, and where Qt's system scope looks
// (XDG_CONFIG_DIRS, which anyone at the account can point at a folder of their own). Only the
// fixed machine-wide file is, and the test machine has none.
void MachineSettingsTest::nothingTheAccountSetsIsRead()
{
    // A real file there would rightly be read and could differ from the defaults expected below.
    if (QFileInfo::exists(QStringLiteral("/etc/xdg/Velmora/Velmora.conf")))
        QSKIP("this computer has machine-wide settings of its own");
    QTemporaryDir user;
    QTemporaryDir machine;
    QVERIFY(QDir(user.path()).mkpath(QStringLiteral("Velmora")));
    QVERIFY(QDir(machine.path()).mkpath(QStringLiteral("Velmora")));
    // A well-formed key and thresholds within their ranges: if this file were read, the values
    // would be taken, not turned down as broken.
    const QByteArray forged =
        "[General]\njournalKey=" + KeyFingerprint::textOf(QByteArray(32, 'k')).toLatin1() +
        "\n[validity]\nsincerity=10\nfastCount=57\n";
    write(user.filePath(QStringLiteral("Velmora/Velmora.conf")), forged);
    write(machine.filePath(QStringLiteral("Velmora/Velmora.conf")), forged);
    // The variable and the paths set below hold for the whole process and are not put back. The
    // tests that follow name their file through forTestsAt and do not depend on them.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machine.path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, machine.path());
    // What Qt's own system scope would have read.
    QCOMPARE(QSettings(QSettings::SystemScope, QStringLiteral("Velmora"), QStringLiteral("Velmora"))
                 .value(QStringLiteral("validity/sincerity"))
                 .toInt(),
             10);
    // Without arguments the readers go to the fixed machine-wide file, so defaults and no pin are
    // expected although Qt's own lookup has just found the 10.
    QCOMPARE(pairsOf(MachineSettings::validityThresholds()), pairsOf(ValidityThresholds{}));
    QVERIFY(!MachineSettings::pinnedKey());
}

void MachineSettingsTest::pinnedKey_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QByteArray>("key"); // empty for a pin that is no key
    QTest::addColumn<bool>("named");     // whether a problem is named

    const QByteArray key =
        QByteArray::fromHex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    const QByteArray text = KeyFingerprint::textOf(key).toLatin1();
    QTest::newRow("none") << QByteArray("[validity]\nsincerity=6\n") << false << QByteArray()
                          << false;
    // An empty value counts as no pin at all, unlike a broken one, and is not reported.
    QTest::newRow("empty, as an installer without the key leaves it")
        << QByteArray("[General]\njournalKey=\n") << false << QByteArray() << false;
    QTest::newRow("a key") << "[General]\njournalKey=" + text + "\n" << true << key << false;
    // The quotes matter: QSettings drops spaces around an unquoted INI value, and then there would
    // be none left to trim.
    QTest::newRow("a key with spaces around") << "[General]\njournalKey=\"  " + text + " \"\n"
                                              << true << key << false;
    // A broken pin still pins: nothing may go under another key because of it.
    QTest::newRow("cut short") << "[General]\njournalKey=" + text.chopped(2) + "\n"
                               << true << QByteArray() << true;
    // A fingerprint identifies a key but cannot stand in for it, so it is handled as a broken pin.
    QTest::newRow("the fingerprint instead of the key")
        << "[General]\njournalKey=" + KeyFingerprint::of(key).toLatin1() + "\n"
        << true << QByteArray() << true;
}

void MachineSettingsTest::pinnedKey()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, pinned);
    QFETCH(QByteArray, key);
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora.conf"));
    write(path, file);
    QStringList problems;
    // There are three outcomes: no value means nothing is pinned, an empty array means a pin that
    // is no key, and otherwise it holds the key's bytes. Callers must not take the empty array for
    // "not pinned".
    const std::optional<QByteArray> read =
        MachineSettings::pinnedKey(*MachineWideSettings::forTestsAt(path), &problems);
    QCOMPARE(read.has_value(), pinned);
    if (read)
        QCOMPARE(*read, key);
    QCOMPARE(problems.size(), named ? 1 : 0);
    if (named)
        QVERIFY2(problems.constFirst().contains(path), qPrintable(problems.constFirst()));
}

// The commands write the pin where it is read, in the form it is read in, beside what the file
// held already; taking it away leaves the rest. An account that is not the administrator is
// refused before anything is written (the test runs as root; the refusal is run as another
// account with the real program, in tst_pincommand).
void MachineSettingsTest::pinWrittenAndTakenAway()
{
    if (!MachineWideSettings::administrator())
        QSKIP("the commands need the administrator");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora/Velmora.conf"));
    // The write helper does not create folders, so this one has to be made first.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Velmora")));
    // The threshold is there to show that pinning and unpinning leave other settings alone.
    write(path, "[validity]\nsincerity=6\n");
    const auto machine = MachineWideSettings::forTestsAt(path);
    CommandLine command =
        CommandLine::parse({QStringLiteral("velmora"), QStringLiteral("--pin-journal-key"),
                            KeyFingerprint::textOf(QByteArray(32, 'p'))});
    QCOMPARE(command.mode, CommandLine::Mode::PinJournalKey);
    QString report;
    QString error;
    QCOMPARE(runPinCommand(command, *machine, &report, &error), ExitCode::Done);
    QVERIFY2(report.contains(KeyFingerprint::of(QByteArray(32, 'p'))), qPrintable(report));
    QVERIFY2(report.contains(KeyFingerprint::textOf(QByteArray(32, 'p'))), qPrintable(report));
    // Opened anew, so that the key is read by a fresh object and not the one the command wrote
    // through.
    const auto again = MachineWideSettings::forTestsAt(path);
    QCOMPARE(MachineSettings::pinnedKey(*again, nullptr), QByteArray(32, 'p'));
    QCOMPARE(MachineSettings::validityThresholds(*again, nullptr).sincerity, 6);

    QCOMPARE(runUnpinCommand(*machine, &report, &error), ExitCode::Done);
    QVERIFY(!MachineSettings::pinnedKey(*MachineWideSettings::forTestsAt(path), nullptr));
    QCOMPARE(MachineSettings::validityThresholds(*MachineWideSettings::forTestsAt(path), nullptr)
                 .sincerity,
             6);
    // Unpinning with nothing pinned is no error: it ends with Done as well, and only the report
    // tells the difference.
    QCOMPARE(runUnpinCommand(*machine, &report, &error), ExitCode::Done);
    QVERIFY2(report.contains(QStringLiteral("не закреплён")), qPrintable(report));
}

QTEST_GUILESS_MAIN(MachineSettingsTest)
#include "tst_machinesettings.moc"
