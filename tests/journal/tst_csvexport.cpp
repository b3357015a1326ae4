#include "JournalFixtures.h"

#include "journal/CsvExport.h"
#include "journal/Journal.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

Q_DECLARE_METATYPE(CsvExport::Form)
Q_DECLARE_METATYPE(AnswerSheet)
Q_DECLARE_METATYPE(ValidityThresholds)

namespace {

// A file that won't open gives a marker text and not empty bytes, so comparing it with a real
// export fails and the marker shows in the output.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Two results of a class: one with quotes in the name, one whose name a spreadsheet would take
// for a formula.
QList<JournalRecord> classOfTwo()
{
    JournalRecord first = sampleRecord(12, QStringLiteral("Иван \"Грозный\" Васильевич"));
    // The hour and the minute are below ten, so the comparison with the fixtures also settles how
    // they are padded.
    first.finishedAt = QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7), Qt::OffsetFromUTC, 3 * 3600);
    first.extraversion = 12;
    first.neuroticism = 3;
    first.lie = 7;
    first.group = QStringLiteral("7Б, осень 2026");
    JournalRecord second = sampleRecord(19, QStringLiteral("-Петров"));
    // dateRange() depends on this time and offset. An hour earlier, 22:59:59 here would be
    // 23:59:59 UTC on the same day, and the case about the day after in UTC would no longer tell
    // the two dates apart.
    second.finishedAt = QDateTime(QDate(2027, 1, 2), QTime(23, 59, 59), Qt::OffsetFromUTC, -3600);
    second.extraversion = 24;
    second.neuroticism = 19;
    second.lie = 0;
    return {first, second};
}

// The cells of one row, a separator inside quotes left in its cell; the line's end stays on the
// last.
QByteArrayList cellsOf(const QByteArray& row, char separator)
{
    QByteArrayList found;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype end = 0; end <= row.size(); ++end) {
        if (end < row.size() && row[end] == '"') {
            quoted = !quoted;
        } else if (end == row.size() || (!quoted && row[end] == separator)) {
            found << row.mid(start, end - start);
            start = end + 1;
        }
    }
    return found;
}

QString fixture(const QString& name)
{
    return QStringLiteral(FIXTURE_DIR "/") + name;
}

} // namespace

class CsvExportTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bytesAgainstFixture_data();
    void bytesAgainstFixture();
    void formulaGuard_data();
    void formulaGuard();
    void validityCells_data();
    void validityCells();
    void dateRange_data();
    void dateRange();
    void refusedTarget_data();
    void refusedTarget();
    void fullDiskKeepsOldExport();

private:
    QString journalPath() const { return m_dir->filePath(QStringLiteral("journal.sqlite")); }
    // Declared before m_journal, so it is destroyed after it: the journal closes before its folder
    // is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Journal> m_journal;
};

void CsvExportTest::init()
{
    // The old journal closes first, because replacing m_dir deletes the previous folder together
    // with the database in it.
    m_journal.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal);
    m_journal = std::move(opened.journal);
    QVERIFY(m_journal->addAll(classOfTwo()).ok());
}

void CsvExportTest::bytesAgainstFixture_data()
{
    QTest::addColumn<CsvExport::Form>("form");
    QTest::addColumn<QString>("expected");
    QTest::newRow("for a spreadsheet") << CsvExport::Form::Spreadsheet
                                       << fixture(QStringLiteral("class-of-two.csv"));
    QTest::newRow("plain, for R and SPSS") << CsvExport::Form::Plain
                                           << fixture(QStringLiteral("class-of-two-plain.csv"));
}

void CsvExportTest::bytesAgainstFixture()
{
    QFETCH(CsvExport::Form, form);
    QFETCH(QString, expected);
    const QString path = m_dir->filePath(QStringLiteral("export.csv"));
    // The usual umask gives a new file to all readers; an export of pupils' results is its
    // owner's alone, as the journal is.
    const mode_t previous = ::umask(022);
    const CsvExport::Result result = CsvExport::write(*m_journal, {}, form, path);
    ::umask(previous);
    QVERIFY2(result.written, qPrintable(result.error));
    QCOMPARE(result.rows, 2);
    QCOMPARE(bytesOf(path), bytesOf(expected));
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

// A text that begins with =, +, - or @ gets an apostrophe inside the quotes in the spreadsheet
// form; the plain form keeps it as it is. So +7 900 becomes "'+7 900" in one and "+7 900" in the
// other.
void CsvExportTest::formulaGuard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("spreadsheetCell");
    QTest::addColumn<QByteArray>("plainCell");
    QTest::newRow("=") << QStringLiteral("=СУММ(A1:A9)") << QByteArray("\"'=СУММ(A1:A9)\"")
                       << QByteArray("\"=СУММ(A1:A9)\"");
    QTest::newRow("+") << QStringLiteral("+7 900") << QByteArray("\"'+7 900\"")
                       << QByteArray("\"+7 900\"");
    QTest::newRow("-") << QStringLiteral("-Петров") << QByteArray("\"'-Петров\"")
                       << QByteArray("\"-Петров\"");
    QTest::newRow("@") << QStringLiteral("@СУММ(1)") << QByteArray("\"'@СУММ(1)\"")
                       << QByteArray("\"@СУММ(1)\"");
    QTest::newRow("inside the name") << QStringLiteral("Петров-Водкин =1")
                                     << QByteArray("\"Петров-Водкин =1\"")
                                     << QByteArray("\"Петров-Водкин =1\"");
    // The text begins with a quote, not with =, so no apostrophe is added. Its own quotes are
    // doubled and one more goes round the whole, which makes three at each end.
    QTest::newRow("quotes doubled") << QStringLiteral("\"=1\"") << QByteArray("\"\"\"=1\"\"\"")
                                    << QByteArray("\"\"\"=1\"\"\"");
    QTest::newRow("a separator inside") << QStringLiteral("Жуков;Иван,Ильич")
                                        << QByteArray("\"Жуков;Иван,Ильич\"")
                                        << QByteArray("\"Жуков;Иван,Ильич\"");
}

void CsvExportTest::formulaGuard()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, spreadsheetCell);
    QFETCH(QByteArray, plainCell);
    // The same text as a name and as a group: the group's cell follows the same rules.
    JournalRecord record = sampleRecord(3, name);
    record.group = name;
    // The name is the third field, after the date and the time; the group is the fourth.
    for (const auto& [form, separator, expected] :
         {std::tuple{CsvExport::Form::Spreadsheet, ';', spreadsheetCell},
          std::tuple{CsvExport::Form::Plain, ',', plainCell}}) {
        const QByteArrayList row = cellsOf(CsvExport::row(record, form), separator);
        QCOMPARE(row.size(), 16 + 2 * AnswerKey::ItemCount);
        QCOMPARE(row[2], expected);
        QCOMPARE(row[3], expected);
    }
}

void CsvExportTest::validityCells_data()
{
    QTest::addColumn<AnswerSheet>("answers");
    QTest::addColumn<int>("lie");
    QTest::addColumn<ValidityThresholds>("thresholds");
    QTest::addColumn<QByteArray>("spreadsheet"); // the five cells after the temperament
    QTest::addColumn<QByteArray>("plain");

    AnswerSheet attentive; // yes and no by turns, 2 to 4 s each
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        attentive.answeredYes[i] = i % 2 == 0;
        attentive.responseMs[i] = 2000 + 35 * i;
    }
    QTest::newRow("attentive") << attentive << 3 << ValidityThresholds{}
                               << QByteArray("0;2980;1;50,9;\"\"")
                               << QByteArray("0,2980,1,50.9,\"\"");
    // Kept before times were recorded: every time 0, so no speed figures, and not too fast.
    AnswerSheet untimed = attentive;
    untimed.responseMs.fill(0);
    QTest::newRow("no times recorded")
        << untimed << 3 << ValidityThresholds{} << QByteArray(";;1;50,9;\"\"")
        << QByteArray(",,1,50.9,\"\"");
    // "Да" to everything at half a second: every mark but the lie's.
    AnswerSheet allYes;
    allYes.answeredYes.fill(true);
    allYes.responseMs.fill(500);
    QTest::newRow("all yes, fast")
        << allYes << 9 << ValidityThresholds{}
        << QByteArray("57;500;57;100,0;\"быстро, серия, да/нет, искр.\"")
        << QByteArray("57,500,57,100.0,\"быстро, серия, да/нет, искр.\"");
    // One time missing: the median of 56 falls between two, and rounds half up.
    AnswerSheet even = attentive;
    even.responseMs[56] = 0;
    even.responseMs[0] = 2001;
    QTest::newRow("median between two")
        << even << 0 << ValidityThresholds{} << QByteArray("0;2963;1;50,9;\"\"")
        << QByteArray("0,2963,1,50.9,\"\"");
    // The thresholds given, not the defaults: 2.5 s is quick, and 20 quick answers mark.
    ValidityThresholds strict;
    strict.fastMs = 2500;
    strict.fastAnswers = 10;
    QTest::newRow("thresholds given")
        << attentive << 3 << strict << QByteArray("15;2980;1;50,9;\"быстро\"")
        << QByteArray("15,2980,1,50.9,\"быстро\"");
}

void CsvExportTest::validityCells()
{
    QFETCH(AnswerSheet, answers);
    QFETCH(int, lie);
    QFETCH(ValidityThresholds, thresholds);
    QFETCH(QByteArray, spreadsheet);
    QFETCH(QByteArray, plain);
    JournalRecord record = sampleRecord(3);
    record.answers = answers;
    record.lie = lie;
    for (const auto& [form, separator, expected] :
         {std::tuple{CsvExport::Form::Spreadsheet, ';', spreadsheet},
          std::tuple{CsvExport::Form::Plain, ',', plain}}) {
        // After the eleven cells up to the temperament, before the answers.
        const QByteArrayList row = cellsOf(CsvExport::row(record, form, thresholds), separator);
        QCOMPARE(row.mid(11, 5).join(separator), expected);
        QCOMPARE(row[16], QByteArray(answers.answeredYes[0] ? "1" : "0"));
    }
}

void CsvExportTest::dateRange_data()
{
    // A null date leaves that end open, and both ends belong to the range.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("rows");
    // The second result finished on 2 January at 23:59:59, one hour behind UTC: in UTC that is
    // already 3 January, but the testee's own date is what counts.
    QTest::newRow("everything") << QDate() << QDate() << 2;
    QTest::newRow("from the second's day") << QDate(2027, 1, 2) << QDate() << 1;
    QTest::newRow("up to the first's day") << QDate() << QDate(2026, 12, 15) << 1;
    QTest::newRow("one day, both ends") << QDate(2027, 1, 2) << QDate(2027, 1, 2) << 1;
    QTest::newRow("the day after, in UTC") << QDate(2027, 1, 3) << QDate() << 0;
    QTest::newRow("between them") << QDate(2026, 12, 16) << QDate(2027, 1, 1) << 0;
}

void CsvExportTest::dateRange()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, rows);
    const QString path = m_dir->filePath(QStringLiteral("range.csv"));
    const CsvExport::Result result =
        CsvExport::write(*m_journal, JournalFilter{from, to}, CsvExport::Form::Plain, path);
    QVERIFY(result.written);
    QCOMPARE(result.rows, rows);
    // Neither record has a line break in its texts, so the count of line ends is the count of
    // lines. With no result in the range the header is still written, which gives 1.
    QCOMPARE(bytesOf(path).count("\r\n"), rows + 1); // the header and a line per result
}

void CsvExportTest::refusedTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a folder that does not exist") << QStringLiteral("missing/export.csv");
    QTest::newRow("a directory in the file's place") << QStringLiteral("taken");
    // The export would have replaced the journal with a clear CSV of every result.
    QTest::newRow("the journal itself") << QStringLiteral("journal.sqlite");
    QTest::newRow("the journal by way of ..") << QStringLiteral("taken/../journal.sqlite");
    QTest::newRow("its write-ahead log") << QStringLiteral("journal.sqlite-wal");
}

void CsvExportTest::refusedTarget()
{
    QFETCH(QString, target);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("taken")));
    // Taken after the folder "taken" is made, so a partial or temporary file left by the refused
    // export would show as a difference.
    const auto before = folderContents(m_dir->path());
    const QString path = m_dir->filePath(target);
    const CsvExport::Result result =
        CsvExport::write(*m_journal, {}, CsvExport::Form::Spreadsheet, path);
    QVERIFY(!result.written);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(path)), qPrintable(result.error));
    QCOMPARE(folderContents(m_dir->path()), before);
}

void CsvExportTest::fullDiskKeepsOldExport()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root; CI runs as root");
    const QString mountPoint = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    QVERIFY(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") == 0);
    // Runs also when a check fails and returns early. MNT_DETACH lets the mount go even if a file
    // on it is still open, so the temporary folder can be deleted.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    const QString path = QDir(mountPoint).filePath(QStringLiteral("class.csv"));
    QVERIFY(CsvExport::write(*m_journal, {}, CsvExport::Form::Spreadsheet, path).written);
    const QByteArray old = bytesOf(path);

    // A class of 200 does not fit beside the old export.
    QList<JournalRecord> many;
    for (int i = 0; i < 200; ++i)
        many << sampleRecord(i);
    // The journal lies outside the small mount, so these records have room; only the export of 202
    // results runs out of it.
    QVERIFY(m_journal->addAll(many).ok());
    const CsvExport::Result result =
        CsvExport::write(*m_journal, {}, CsvExport::Form::Spreadsheet, path);
    QVERIFY(!result.written);
    QCOMPARE(bytesOf(path), old);
    // The old export is the only file, so the failed one left nothing half-written beside it.
    QCOMPARE(QDir(mountPoint).entryList(QDir::Files), QStringList{QStringLiteral("class.csv")});
}

QTEST_GUILESS_MAIN(CsvExportTest)
#include "tst_csvexport.moc"
