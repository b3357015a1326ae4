#include "app/MachineSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The thresholds as "name=value" pairs, to compare whole.
QStringList pairsOf(const ValidityThresholds& t)
{
    return {QStringLiteral("fastMs=%1").arg(t.fastMs),
            QStringLiteral("fastCount=%1").arg(t.fastAnswers),
            QStringLiteral("sameRun=%1").arg(t.sameAnswerRun),
            QStringLiteral("yesHigh=%1").arg(t.yesAtLeast),
            QStringLiteral("yesLow=%1").arg(t.yesAtMost),
            QStringLiteral("sincerity=%1").arg(t.sincerity),
            QStringLiteral("pauseMs=%1").arg(t.pauseMs)};
}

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
    void userSettingsChangeNothing();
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
    QTest::newRow("not a number, kept at the default")
        << QByteArray("[validity]\nfastMs=быстро\nsincerity=6\n") << QStringList{"sincerity=6"}
        << QStringList{"fastMs"};
    QTest::newRow("out of range")
        << QByteArray("[validity]\nfastCount=0\nsameRun=99\nsincerity=-1\npauseMs=10\n")
        << QStringList() << QStringList{"fastCount", "sameRun", "sincerity", "pauseMs"};
    QTest::newRow("a fraction") << QByteArray("[validity]\nfastMs=999.5\n") << QStringList()
                                << QStringList{"fastMs"};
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
    const QSettings machine(path, QSettings::IniFormat);
    QStringList problems;
    const ValidityThresholds read = MachineSettings::validityThresholds(machine, &problems);

    QStringList expected = pairsOf(ValidityThresholds{});
    for (const QString& pair : changed) {
        const QString key = pair.section(u'=', 0, 0);
        for (QString& each : expected) {
            if (each.section(u'=', 0, 0) == key)
                each = pair;
        }
    }
    QCOMPARE(pairsOf(read), expected);
    QCOMPARE(problems.size(), refused.size());
    for (qsizetype i = 0; i < refused.size(); ++i) {
        // Each names the key, the file and the default that holds instead.
        QVERIFY2(problems[i].contains(QStringLiteral("[validity] %1=").arg(refused[i])),
                 qPrintable(problems[i]));
        QVERIFY2(problems[i].contains(path), qPrintable(problems[i]));
        QVERIFY2(problems[i].contains(QStringLiteral("действует")), qPrintable(problems[i]));
    }
}

// What the user's own settings file says of the thresholds is not read: a pupil could write it.
// The machine-wide file is.
void MachineSettingsTest::userSettingsChangeNothing()
{
    QTemporaryDir user;
    QTemporaryDir machine;
    QVERIFY(QDir(user.path()).mkpath(QStringLiteral("Velmora")));
    QVERIFY(QDir(machine.path()).mkpath(QStringLiteral("Velmora")));
    write(user.filePath(QStringLiteral("Velmora/Velmora.conf")),
          "[validity]\nsincerity=10\nfastCount=57\n");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, machine.path());
    QCOMPARE(pairsOf(MachineSettings::validityThresholds()), pairsOf(ValidityThresholds{}));

    write(machine.filePath(QStringLiteral("Velmora/Velmora.conf")), "[validity]\nsincerity=6\n");
    QCOMPARE(MachineSettings::validityThresholds().sincerity, 6);
    QCOMPARE(MachineSettings::validityThresholds().fastAnswers, ValidityThresholds{}.fastAnswers);
}

QTEST_GUILESS_MAIN(MachineSettingsTest)
#include "tst_machinesettings.moc"
