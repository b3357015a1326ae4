#include "logic/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString report = QStringLiteral("Иванов Иван\n05.03.2009\nЭкстраверсия: 15 (Потенциальный "
                                      "экстраверт)\nНейротизм: 24 (Сверх дискордант)\nИскренность: "
                                      "3 (Откровенный)");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// How the locked-folder rows run the save: as an ordinary user, in a folder it may not write to.
struct OrdinaryUser {
    QStringList prefix; // the command that runs the rest as that user; empty when we are one
    QString skipReason; // why the rows cannot run here, if they cannot

    static OrdinaryUser find()
    {
        if (::geteuid() != 0)
            return {}; // we are one: the folder is made unwritable with chmod, which binds us
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            return {{}, QStringLiteral("running as root, and setpriv is not there to drop it")};
        return {{setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups")},
                QString()};
    }
    bool isRoot() const { return !prefix.isEmpty(); }
};

struct WriterRun {
    bool saved;
    QString error;
};

// Runs the writer, copied where the other user may run it, with `text` on its standard input.
WriterRun runWriter(const OrdinaryUser& user, const QString& writer, const QString& path,
                    const QString& text, const QStringList& extra)
{
    QProcess process;
    QStringList command = user.prefix + QStringList{writer, path} + extra;
    process.start(command.takeFirst(), command);
    process.write(text.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() > 1)
        return {false, QStringLiteral("the writer did not run: ") + process.readAllStandardError()};
    return {process.exitCode() == 0, QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class ReportFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void exactBytes();
    void lineEnds_data();
    void lineEnds();
    void overwritesExistingFile();
    void failureKeepsExistingFile_data();
    void failureKeepsExistingFile();
    void unencodableTextIsRefused();
    void lockedFolder_data();
    void lockedFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ReportFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ReportFileTest::exactBytes()
{
    const QString path = m_dir->filePath(QStringLiteral("Иванов Иван.txt"));
    const ReportFile::WriteResult result =
        ReportFile::write(path, report, SaveTarget::Readers::AsUsual);
    QVERIFY2(result.saved, qPrintable(result.error));
    const QByteArray expected = "\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED\r\n"
                                "05.03.2009\r\n"
                                "\xDD\xEA\xF1\xF2\xF0\xE0\xE2\xE5\xF0\xF1\xE8\xFF: 15 ("
                                "\xCF\xEE\xF2\xE5\xED\xF6\xE8\xE0\xEB\xFC\xED\xFB\xE9 "
                                "\xFD\xEA\xF1\xF2\xF0\xE0\xE2\xE5\xF0\xF2)\r\n"
                                "\xCD\xE5\xE9\xF0\xEE\xF2\xE8\xE7\xEC: 24 (\xD1\xE2\xE5\xF0\xF5 "
                                "\xE4\xE8\xF1\xEA\xEE\xF0\xE4\xE0\xED\xF2)\r\n"
                                "\xC8\xF1\xEA\xF0\xE5\xED\xED\xEE\xF1\xF2\xFC: 3 ("
                                "\xCE\xF2\xEA\xF0\xEE\xE2\xE5\xED\xED\xFB\xE9)\r\n";
    QCOMPARE(readAll(path), expected);
}

void ReportFileTest::lineEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one line") << "Я" << QByteArray("\xDF\r\n");
    QTest::newRow("final line break") << "a\nb\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty line inside") << "a\n\nb" << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("nothing") << "" << QByteArray();
}

void ReportFileTest::lineEnds()
{
    QFETCH(QString, text);
    QTEST(ReportFile::encode(text).bytes, "bytes");
}

void ReportFileTest::overwritesExistingFile()
{
    const QString path = m_dir->filePath(QStringLiteral("old.txt"));
    writeBytes(path, QByteArray(10000, 'x'));
    QVERIFY(ReportFile::write(path, QStringLiteral("Я"), SaveTarget::Readers::AsUsual).saved);
    QCOMPARE(readAll(path), QByteArray("\xDF\r\n"));
}

void ReportFileTest::failureKeepsExistingFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetIsFolder");
    QTest::addColumn<QString>("existing");
    QTest::newRow("missing folder") << "no such folder/report.txt" << false << "report.txt";
    QTest::newRow("directory") << "a folder" << true << "a folder/report.txt";
}

void ReportFileTest::failureKeepsExistingFile()
{
    QFETCH(QString, target);
    QFETCH(bool, targetIsFolder);
    QFETCH(QString, existing);
    const QString targetPath = m_dir->filePath(target);
    if (targetIsFolder)
        QVERIFY(QDir(m_dir->path()).mkdir(target));
    writeBytes(m_dir->filePath(existing), "precious");

    const ReportFile::WriteResult result =
        ReportFile::write(targetPath, report, SaveTarget::Readers::AsUsual);
    QVERIFY(!result.saved);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(targetPath)), qPrintable(result.error));
    QVERIFY2(result.error.section(u'\n', 1).size() > 0, qPrintable(result.error)); // the reason
    QCOMPARE(readAll(m_dir->filePath(existing)), QByteArray("precious"));
    // No half-written temporary file is left behind either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), targetIsFolder ? 0 : 1);
}

void ReportFileTest::unencodableTextIsRefused()
{
    const QString path = m_dir->filePath(QStringLiteral("report.txt"));
    writeBytes(path, "precious");
    const ReportFile::WriteResult result =
        ReportFile::write(path, QStringLiteral("Иванов\nŁukasz"), SaveTarget::Readers::AsUsual);
    QVERIFY(!result.saved);
    QVERIFY2(result.error.contains(u"U+0141"), qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray("precious"));
    QVERIFY(!ReportFile::canEncode(QStringLiteral("Łukasz")));
    QVERIFY(!ReportFile::canEncode(QStringLiteral("\u0662")));
    QVERIFY(ReportFile::canEncode(QStringLiteral("«Да» — №")));
}

void ReportFileTest::lockedFolder_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<int>("sizeLimit"); // bytes a file may grow to; 0 for no limit
    QTest::addColumn<bool>("saved");

    QTest::newRow("writable file, written over in place") << true << true << 0 << true;
    QTest::newRow("read-only file, kept") << true << false << 0 << false;
    QTest::newRow("no file, none made") << false << false << 0 << false;
    QTest::newRow("short write in place, reported") << true << true << 1024 << false;
}

// The folder takes no new file, so no temporary file either; the report may still go into a file
// that the user may write. Run as an ordinary user: root may write anywhere.
void ReportFileTest::lockedFolder()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, fileWritable);
    QFETCH(int, sizeLimit);
    QFETCH(bool, saved);

    const OrdinaryUser user = OrdinaryUser::find();
    if (!user.skipReason.isEmpty())
        QSKIP(qPrintable(user.skipReason));

    // The writer and the folder where the other user can reach them.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) |
                                                     QFile::ReadOther | QFile::ExeOther));
    const QString writer = m_dir->filePath(QStringLiteral("report_writer"));
    QVERIFY(QFile::copy(QStringLiteral(REPORT_WRITER), writer));
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/report.txt");
    const QByteArray old = "old report\r\n";
    const auto setMode = [](const QString& name, mode_t mode) {
        return ::chmod(QFile::encodeName(name).constData(), mode) == 0;
    };
    if (fileThere) {
        writeBytes(path, old);
        // As root the file is root's, and 0644 is read-only to the other user; as that user it
        // is our own, and only 0444 is.
        QVERIFY(setMode(path, fileWritable ? 0666 : (user.isRoot() ? 0644 : 0444)));
    }
    // Writable again afterwards, whatever happens, so that the folder can be removed.
    const auto unlock = qScopeGuard([&] { setMode(folder, 0755); });
    QVERIFY(setMode(folder, user.isRoot() ? 0755 : 0555));

    QString text;
    for (int i = 0; i < 30; ++i)
        text += report + u'\n'; // some 4 KB: more than the size limit lets through
    const QByteArray bytes = ReportFile::encode(text).bytes;
    const WriterRun run =
        runWriter(user, writer, path, text,
                  sizeLimit ? QStringList{QString::number(sizeLimit)} : QStringList());
    QCOMPARE(run.saved, saved);
    if (saved) {
        QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
        QCOMPARE(readAll(path), bytes);
    } else {
        QVERIFY2(run.error.contains(QDir::toNativeSeparators(path)), qPrintable(run.error));
        QVERIFY2(run.error.section(u'\n', 1).size() > 0, qPrintable(run.error)); // the reason
        if (!sizeLimit)
            QCOMPARE(readAll(path), fileThere ? old : QByteArray("<unreadable>"));
        else
            QVERIFY(readAll(path) != bytes);
    }
    // Nothing else appeared in the folder: no temporary file was left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             fileThere ? QStringList{QStringLiteral("report.txt")} : QStringList());
}

QTEST_GUILESS_MAIN(ReportFileTest)
#include "tst_reportfile.moc"
