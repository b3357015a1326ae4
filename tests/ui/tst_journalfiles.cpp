// What the journal window writes into files: the report, the two CSVs and the PDF of the list,
// the group page's PDF and CSV, and what a printer prints into a file. Each is its owner's alone,
// as the journal is, under the usual umask that gives a new file to every reader; and none is ever
// written over the journal or a file of its.
#include "JournalWindowFixture.h"
#include "ModalAnswers.h"

#include "ui/journal/GroupPage.h"
#include "ui/journal/PrinterFile.h"
#include "ui/journal/ResultPages.h"

#include <QAction>
#include <QFileDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTableView>

#include <sys/stat.h>

#include <memory>

namespace {

enum class Save { Report, CsvForExcel, CsvPlain, Pdf, GroupPdf, GroupCsv, PrinterPdf };
enum class Target { NewFile, Journal, JournalsFileToBe };

int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The usual umask, for as long as the test runs.
struct Umask {
    explicit Umask(mode_t mask)
        : previous(::umask(mask))
    {
    }
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

QList<JournalRecord> aClass()
{
    return {inGroup(recordOf(QStringLiteral("Ёлкина Дарья"), moscow(3)), QStringLiteral("7Б")),
            inGroup(recordOf(QStringLiteral("Щукин Пётр"), moscow(4)), QStringLiteral("7Б"))};
}

// Through the window's own menu and save dialog, as the psychologist saves: the dialog's
// choice is handed over as the dialog hands it.
void saveFromWindow(JournalWindowFixture& fixture, const QString& action, const QString& dialog,
                    const QString& path)
{
    auto* table = fixture.window->findChild<QTableView*>();
    QVERIFY(table);
    table->selectRow(0);
    fixture.window->findChild<QAction*>(action)->trigger();
    auto* chooser = fixture.window->findChild<QFileDialog*>(dialog);
    QVERIFY(chooser);
    emit chooser->fileSelected(path);
    chooser->close();
}

// What the save said when it failed; empty when it wrote the file.
QString save(Save how, JournalWindowFixture& fixture, const QString& path)
{
    switch (how) {
    case Save::Report:
        saveFromWindow(fixture, QStringLiteral("acSaveReport"), QStringLiteral("saveReportDialog"),
                       path);
        break;
    case Save::CsvForExcel:
        saveFromWindow(fixture, QStringLiteral("acExportExcel"), QStringLiteral("exportDialog"),
                       path);
        break;
    case Save::CsvPlain:
        saveFromWindow(fixture, QStringLiteral("acExportPlain"), QStringLiteral("exportDialog"),
                       path);
        break;
    case Save::Pdf:
        saveFromWindow(fixture, QStringLiteral("acSavePdf"), QStringLiteral("savePdfDialog"), path);
        break;
    case Save::GroupPdf:
    case Save::GroupCsv: {
        JournalWindow::OpenedSource opened = JournalWindow::openJournalFile(fixture.journalPath());
        GroupPage page(*opened.source, JournalFilter{});
        if (!QTest::qWaitFor([&] { return page.isLoaded(); }, 10000))
            return QStringLiteral("the page was not loaded");
        QSignalSpy failed(&page, &GroupPage::failed);
        QSignalSpy exported(&page, &GroupPage::exported);
        if (how == Save::GroupPdf && page.savePdf(path))
            return {};
        if (how == Save::GroupCsv) {
            page.exportCsv(path); // on a thread of its own
            if (!QTest::qWaitFor([&] { return !failed.isEmpty() || !exported.isEmpty(); }, 10000))
                return QStringLiteral("the export did not end");
        }
        return failed.isEmpty() ? QString() : failed.constFirst().constFirst().toString();
    }
    case Save::PrinterPdf: {
        // What the print dialog's "Print to file" hands back: a printer with a file to write.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        if (const QString refused = PrinterFile::refusal(printer); !refused.isEmpty())
            return refused;
        return ResultPages::print(printer, aClass()) ? QString() : QStringLiteral("not printed");
    }
    }
    return {};
}

bool throughWindow(Save how)
{
    return how == Save::Report || how == Save::CsvForExcel || how == Save::CsvPlain ||
           how == Save::Pdf;
}

} // namespace

Q_DECLARE_METATYPE(Save)
Q_DECLARE_METATYPE(Target)

class JournalFilesTest : public QObject {
    Q_OBJECT
private slots:
    void saved_data();
    void saved();
};

void JournalFilesTest::saved_data()
{
    QTest::addColumn<Save>("how");
    QTest::addColumn<Target>("target");
    const QList<std::pair<const char*, Save>> ways{{"report", Save::Report},
                                                   {"CSV for Excel", Save::CsvForExcel},
                                                   {"CSV for R", Save::CsvPlain},
                                                   {"PDF", Save::Pdf},
                                                   {"group PDF", Save::GroupPdf},
                                                   {"group CSV", Save::GroupCsv},
                                                   {"printed to a PDF file", Save::PrinterPdf}};
    for (const auto& [name, how] : ways) {
        QTest::addRow("%s, a new file", name) << how << Target::NewFile;
        QTest::addRow("%s, over the journal", name) << how << Target::Journal;
    }
    QTest::newRow("report, as a file of the journal's") << Save::Report << Target::JournalsFileToBe;
    QTest::newRow("CSV, as a file of the journal's")
        << Save::CsvForExcel << Target::JournalsFileToBe;
}

void JournalFilesTest::saved()
{
    QFETCH(Save, how);
    QFETCH(Target, target);
    const Umask usual(022);
    JournalWindowFixture fixture(aClass());
    WAIT_FOR_LIST(fixture);
    const QString journalPath = fixture.journalPath();
    // SQLite's rollback journal, which a save must not make either.
    const QString toBe = journalPath + QStringLiteral("-journal");
    const QByteArray journalBefore = bytesOf(journalPath);
    const QString path = target == Target::NewFile
                             ? fixture.dir.filePath(QStringLiteral("класс.out"))
                             : (target == Target::Journal ? journalPath : toBe);

    ModalAnswers answers;
    if (target != Target::NewFile && throughWindow(how))
        answers.thenPress(QMessageBox::Ok);
    QString failure = save(how, fixture, path);
    if (throughWindow(how)) {
        if (target == Target::NewFile) {
            QTRY_VERIFY(QFileInfo::exists(path));
        }
        QTRY_VERIFY(answers.settled());
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(u", ")));
        failure = answers.seen().isEmpty() ? QString() : answers.seen().constLast().text;
    }

    if (target == Target::NewFile) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(modeOf(path), 0600);
        return;
    }
    QVERIFY2(failure.contains(QStringLiteral("файл журнала результатов")), qPrintable(failure));
    QCOMPARE(bytesOf(journalPath), journalBefore);
    QVERIFY(!QFileInfo::exists(toBe));
    QVERIFY(Journal::open(journalPath).journal);
}

QTEST_MAIN(JournalFilesTest)
#include "tst_journalfiles.moc"
