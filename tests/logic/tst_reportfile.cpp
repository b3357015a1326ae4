#include "logic/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    const ReportFile::WriteResult result = ReportFile::write(path, report);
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
    QVERIFY(ReportFile::write(path, QStringLiteral("Я")).saved);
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

    const ReportFile::WriteResult result = ReportFile::write(targetPath, report);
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
    const ReportFile::WriteResult result = ReportFile::write(path, QStringLiteral("Иванов\nŁukasz"));
    QVERIFY(!result.saved);
    QVERIFY2(result.error.contains(u"U+0141"), qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray("precious"));
    QVERIFY(!ReportFile::canEncode(QStringLiteral("Łukasz")));
    QVERIFY(!ReportFile::canEncode(QStringLiteral("\u0662")));
    QVERIFY(ReportFile::canEncode(QStringLiteral("«Да» — №")));
}

QTEST_GUILESS_MAIN(ReportFileTest)
#include "tst_reportfile.moc"
