/*
 * Drives the results window through its real actions and dialogs, and checks the report it shows,
 * the file it writes, what the save dialog proposes and when closing asks a question. Each test
 * builds a window with showResults, queues replies in a ModalAnswers, triggers an action, and then
 * waits for modals.settled() while the event loop lets the dialogs open and be answered. Replies
 * have to be queued before that wait, in the order the dialogs will appear. Afterwards the test
 * compares the dialogs seen, the files in a temporary folder and the window's state. A window
 * replaced within one test stands for a later run of the program, with m_keptFolder carried over
 * as its settings.
 */
#include "ModalAnswers.h"

#include "logic/TestRun.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Compared in full with the question's text, both after a failed save and after a plain close.
const QString unsavedQuestion = QStringLiteral("Результаты теста не сохранены. Закрыть окно?");

// A finished run with all-Да scores, for a testee with the given name.
struct ResultsFixture {
    // Members are initialised in the order they are declared: run, terminations and testee must
    // come before window, which is built from them, and memo after it, because it is looked up
    // among the window's children. They are destroyed in reverse, so the window goes first.
    TTestRun run{.LieScore = 3, .ExtraversionScore = 15, .NeuroticismScore = 24, .QuestionNo = 58};
    int terminations = 0;
    TfrmFIO testee{[] {}};
    // The callback captures this and counts calls instead of ending the process, so a test can
    // tell one request to quit from none or two. The fixture must stay at one address, which
    // holding it by unique_ptr ensures.
    TfrmDiagramma window{testee, run, [this] { ++terminations; }};
    QPlainTextEdit* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));

    // The name is set after the window has been built, so a window that read the name in its
    // constructor would miss it and fail reportLines.
    explicit ResultsFixture(const QString& name)
    {
        testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))->setText(name);
    }

    // Blank lines are kept as empty strings, and an empty memo gives a list of one empty string,
    // so a size of 5 counts every line of the report.
    QStringList lines() const { return memo->toPlainText().split(u'\n'); }
    // Looked up by object name at each call; the result is null if the window has no such child,
    // which showResults rules out before a test uses it.
    QFileDialog* saveDialog() const
    {
        return window.findChild<QFileDialog*>(QStringLiteral("SaveDialog1"));
    }
    // Returns with the dialog still open, so the caller has to wait for modals.settled() before it
    // looks at the outcome.
    void save() { window.findChild<QAction*>(QStringLiteral("acFileSave"))->trigger(); }
    void exitAction() { window.findChild<QAction*>(QStringLiteral("acExit"))->trigger(); }
};

// Reads the raw bytes, without text mode, so that line ends reach the test as written. The marker
// returned on failure keeps a file that can't be opened apart from an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check here returns from this helper alone: the test is marked as failed, but its caller
// runs on. The file is flushed and closed when it goes out of scope, so the bytes are on disk by
// the time the caller continues.
void writeContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Records what the save dialog offers when it opens, then cancels it.
ModalAnswers::Answer noteProposalAndCancel(QString& fileName, QString& folder)
{
    // The strings are captured by reference and filled when the dialog opens, so they must outlive
    // the wait that follows. If another kind of window turns up, they stay as they were and the
    // later comparison fails.
    return [&fileName, &folder](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return;
        // fileNameEdit is the name line of Qt's own file dialog; a native system dialog would not
        // have this child.
        fileName = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        // The canonical path resolves symbolic links, which a temporary folder's path may contain;
        // the tests compare folders in this form on both sides.
        folder = files->directory().canonicalPath();
        files->reject();
    };
}

} // namespace

// Qt Test calls init before and cleanup after every data row, so each row starts with an empty
// folder, no window and no kept folder. A function ending in _data supplies the rows of the test
// it is named after.
class DiagrammaUnitTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reportLines_data();
    void reportLines();
    void save_data();
    void save();
    void dialogProposal_data();
    void dialogProposal();
    void existingFile_data();
    void existingFile();
    void cancelChangesNothing();
    void missingFolderIsAskedAgain();
    void failedWrite();
    void closeAfterSave_data();
    void closeAfterSave();
    void closeUnsaved_data();
    void closeUnsaved();
    void commandReturnsAtOnce_data();
    void commandReturnsAtOnce();

private:
    enum class KeepFolder { No, Yes };
    // With KeepFolder::Yes, the window keeps the folder of its last save in m_keptFolder, as the
    // program keeps it in the user's settings.
    void showResults(const QString& name, KeepFolder keep = KeepFolder::No);

    // A new folder for each row, so a test may list it and expect just the files it made itself.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ResultsFixture> m_results;
    // Belongs to the test and not to the window, so it survives m_results.reset() and can pass
    // from one simulated run to the next.
    QString m_keptFolder;
};

void DiagrammaUnitTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The window goes before the folder it may have been working in. Clearing the kept folder stops
// one row's save from steering the next row's dialog.
void DiagrammaUnitTest::cleanup()
{
    m_results.reset();
    m_dir.reset();
    m_keptFolder.clear();
}

// Makes the window, connects it to the kept folder if asked, and shows it. As in writeContents, a
// failed check leaves this helper but not the test that called it.
void DiagrammaUnitTest::showResults(const QString& name, KeepFolder keep)
{
    // The new fixture is built before the assignment destroys an old one; a test that needs the
    // first window gone earlier must reset m_results itself.
    m_results = std::make_unique<ResultsFixture>(name);
    QVERIFY(m_results->memo);
    // The two functions read and store the folder at the time they are called, so a change to
    // m_keptFolder is seen without setting them again. They are in place before the window is
    // shown.
    if (keep == KeepFolder::Yes)
        m_results->window.setLastSaveFolder(
            {[this] { return m_keptFolder; },
             [this](const QString& folder) { m_keptFolder = folder; }});
    m_results->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_results->window));
    QVERIFY(m_results->saveDialog());
    QVERIFY(!m_results->window.isSaved());
}

void DiagrammaUnitTest::reportLines_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("full name") << QStringLiteral("Иванов Иван Иванович");
    QTest::newRow("leading, doubled and trailing spaces") << QStringLiteral("  Петров  Петр ");
    QTest::newRow("only a space") << QStringLiteral(" ");
    QTest::newRow("one letter") << QStringLiteral("я");
}

void DiagrammaUnitTest::reportLines()
{
    QFETCH(QString, name);

    showResults(name);
    QCOMPARE(m_results->window.windowTitle(), QStringLiteral("Результаты теста Айзенк-EPI"));
    QVERIFY(m_results->memo->isReadOnly());
    QStringList lines = m_results->lines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], name);
    // The second line is checked just for having some text; the others are compared in full.
    QVERIFY(!lines[1].isEmpty());
    // The number and the wording both follow from the fixture's run: an ExtraversionScore of 15, a
    // NeuroticismScore of 24 and a LieScore of 3 give these three lines.
    QCOMPARE(lines[2], QStringLiteral("Экстраверсия: 15 (Потенциальный экстраверт)"));
    QCOMPARE(lines[3], QStringLiteral("Нейротизм: 24 (Сверх дискордант)"));
    QCOMPARE(lines[4], QStringLiteral("Искренность: 3 (Откровенный)"));

    // Shown again (restored after being hidden), the report is not written a second time.
    m_results->window.hide();
    m_results->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_results->window));
    QCOMPARE(m_results->lines(), lines);
}

void DiagrammaUnitTest::save_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("with .txt") << QStringLiteral("report.txt") << QStringLiteral("report.txt");
    // The name typed has no suffix, so a file called plain "report" in the folder would fail the
    // row.
    QTest::newRow("suffix added") << QStringLiteral("report") << QStringLiteral("report.txt");
    QTest::newRow("Russian file name") << QStringLiteral("Иванов") << QStringLiteral("Иванов.txt");
}

void DiagrammaUnitTest::save()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    showResults(QStringLiteral("  Петров  Петр "));
    ModalAnswers modals;
    modals.thenChooseFile(m_dir->filePath(typed));
    m_results->save();

    // Keeps the event loop running until the queued answers are used up; without it the dialog
    // would still be open when the checks below run.
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QCOMPARE(modals.seen().size(), 1);
    QCOMPARE(modals.seen()[0].title, QStringLiteral("Сохранить как"));
    QVERIFY(m_results->window.isSaved());
    // Compares the whole listing, so a leftover temporary file or a second copy without the suffix
    // fails too.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});

    const QByteArray bytes = contents(m_dir->filePath(written));
    // Built from what the memo shows, with CR LF after every line, the last one included: five
    // lines, five line ends.
    QString expected;
    for (const QString& line : m_results->lines())
        expected += line + QStringLiteral("\r\n");
    QStringDecoder windows1251("windows-1251");
    // The decoder does its work when its result is turned into a QString. Storing it in a QString
    // here, and not in an auto variable, means the decoding is done before hasError is asked.
    const QString decoded = windows1251(bytes);
    QVERIFY(!windows1251.hasError());
    QCOMPARE(decoded, expected);
    QCOMPARE(bytes.size(), expected.size()); // one byte a character: no UTF-8, no BOM
    // The surname and first name spelled out as bytes, so this check does not lean on the decoder;
    // it also pins the two spaces in front, the two between and the one behind.
    QVERIFY(bytes.startsWith("  \xCF\xE5\xF2\xF0\xEE\xE2  \xCF\xE5\xF2\xF0 \r\n"));
    QVERIFY(m_results->window.isVisible());
    QCOMPARE(m_results->terminations, 0);
}

void DiagrammaUnitTest::dialogProposal_data()
{
    // An empty value, as in the first rows, means that nothing has been kept yet.
    QTest::addColumn<QString>("kept");        // the folder kept from earlier runs: how it is made
    QTest::addColumn<QStringList>("earlier"); // what was done in the dialog before, in order
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder"); // "default", "kept" or "saved" (the folder saved into)

    const QString name = QStringLiteral("Сидоров Сидор");
    QTest::newRow("first opening") << "" << QStringList() << name << "default";
    QTest::newRow("name typed, cancelled") << "" << QStringList{"type"} << name << "default";
    QTest::newRow("folder changed, cancelled") << "" << QStringList{"browse"} << name << "default";
    QTest::newRow("missing folder, cancelled") << "" << QStringList{"missing"} << name << "default";
    QTest::newRow("saved") << "" << QStringList{"save"} << "первый.txt"
                           << "saved";
    // The two cancelled openings after the save must not disturb it: neither the draft name nor
    // the root folder may show up in the next proposal.
    QTest::newRow("saved, name typed, cancelled")
        << "" << QStringList{"save", "type", "browse"} << "первый.txt"
        << "saved";
    QTest::newRow("save failed") << "" << QStringList{"fail"} << "второй.txt"
                                 << "saved";
    // The later file wins although its write failed, so the name is the second one. The kept
    // folder, however, still comes from the save that worked.
    QTest::newRow("saved, then a save failed")
        << "" << QStringList{"save", "fail", "type"} << "второй.txt"
        << "saved";
    QTest::newRow("save failed, then saved") << "" << QStringList{"fail", "save"} << "первый.txt"
                                             << "saved";

    // A folder kept from an earlier run's save holds until a file is chosen in this run.
    QTest::newRow("kept: first opening") << "saved before" << QStringList() << name << "kept";
    QTest::newRow("kept: name typed, folder changed, cancelled")
        << "saved before" << QStringList{"type", "browse"} << name << "kept";
    QTest::newRow("kept: saved elsewhere") << "saved before" << QStringList{"save"} << "первый.txt"
                                           << "saved";
    QTest::newRow("kept: save failed elsewhere")
        << "saved before" << QStringList{"fail"} << "второй.txt"
        << "saved";
    // What the settings hold may be gone since, or never have been a folder.
    QTest::newRow("kept folder removed") << "removed" << QStringList() << name << "default";
    QTest::newRow("kept folder is a file") << "file" << QStringList() << name << "default";
    QTest::newRow("kept folder removed, then saved")
        << "removed" << QStringList{"save"} << "первый.txt"
        << "saved";
}

// The dialog opens on the testee's name in the folder kept from the last save (or its default),
// or on the file last confirmed in it, in that file's folder, whether or not the save to it
// worked; cancelling it changes nothing. Only a save that worked keeps its folder for later runs.
void DiagrammaUnitTest::dialogProposal()
{
    QFETCH(QString, kept);
    QFETCH(QStringList, earlier);
    QFETCH(QString, fileName);
    QFETCH(QString, folder);

    const QString name = QStringLiteral("Сидоров Сидор");
    const QString saveFolder = QDir(m_dir->path()).canonicalPath();
    // Lies inside the temporary folder but is not created here: the first branch below makes it,
    // and for "removed" it stays a path to nothing.
    const QString keptFolder = m_dir->filePath(QStringLiteral("класс 7Б"));
    if (kept == u"saved before") {
        // An earlier run, with the same settings, saved its report there.
        QVERIFY(QDir().mkpath(keptFolder));
        // The folder is kept by a real save through a first window, not put into m_keptFolder by
        // hand, so the storing side is covered as well.
        showResults(QStringLiteral("Петров Петр"), KeepFolder::Yes);
        ModalAnswers modals;
        modals.thenChooseFile(QDir(keptFolder).filePath(QStringLiteral("Петров Петр")));
        m_results->save();
        QTRY_VERIFY(modals.settled());
        QCOMPARE(modals.unexpected(), QStringList());
        QVERIFY(m_results->window.isSaved());
        QCOMPARE(QDir(m_keptFolder).canonicalPath(), QDir(keptFolder).canonicalPath());
        // Destroys the first window, so that the second can know the folder from m_keptFolder
        // alone and not from a dialog still alive.
        m_results.reset();
    } else if (kept == u"removed") {
        m_keptFolder = keptFolder;
    } else if (kept == u"file") {
        m_keptFolder = m_dir->filePath(QStringLiteral("папка.txt"));
        writeContents(m_keptFolder, "not a folder\n");
    }
    // Taken after the setup above, as the value that must still be there at the end if no step
    // saves successfully.
    const QString keptBefore = m_keptFolder;

    showResults(name, KeepFolder::Yes);
    // Asks a new QFileDialog where it opens instead of assuming a folder, since that depends on
    // where the test is run.
    const QString defaultFolder = QFileDialog().directory().canonicalPath();
    // If the two were the same, a row expecting "default" could pass with the dialog in the saved
    // folder, and the other way round.
    QVERIFY(defaultFolder != saveFolder);
    QString firstName;
    QString firstFolder;
    ModalAnswers modals;
    // This first look is itself a cancelled opening, so even the rows with no earlier steps check
    // that cancelling leaves the second proposal unchanged.
    modals.then(noteProposalAndCancel(firstName, firstFolder));
    m_results->save();
    QTRY_VERIFY(modals.settled());
    QCOMPARE(firstName, name);
    QCOMPARE(firstFolder,
             kept == u"saved before" ? QDir(keptFolder).canonicalPath() : defaultFolder);

    // Without the .txt, which the dialog adds; the failing one is taken by a directory once
    // the dialog has let it through.
    const QString saved = m_dir->filePath(QStringLiteral("первый"));
    const QString failing = m_dir->filePath(QStringLiteral("второй"));
    // The chosen path already has its suffix, hence startsWith: "второй.txt" matches and becomes a
    // directory, while "первый.txt" is left alone and can be written.
    const QMetaObject::Connection takeName =
        connect(m_results->saveDialog(), &QFileDialog::fileSelected, this,
                [&failing](const QString& chosen) {
                    if (chosen.startsWith(failing))
                        QDir().mkpath(chosen);
                });
    // Each step queues the answers for one opening of the dialog and waits for them to be used, so
    // the next step starts with no dialog open.
    for (const QString& step : earlier) {
        if (step == u"type") {
            modals.then([](QWidget* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QStringLiteral("черновик"));
                static_cast<QDialog*>(dialog)->reject();
            });
        } else if (step == u"browse") {
            modals.then([](QWidget* dialog) {
                static_cast<QFileDialog*>(dialog)->setDirectory(QDir::rootPath());
                static_cast<QDialog*>(dialog)->reject();
            });
        } else if (step == u"missing") {
            // Three windows in turn: the file dialog, the warning about the folder, and the file
            // dialog again, which is then cancelled.
            modals.thenChooseFile(m_dir->filePath(QStringLiteral("нет такой папки/отчёт")));
            modals.thenPress(QMessageBox::Ok);
            modals.thenReject();
        } else if (step == u"save") {
            modals.thenChooseFile(saved);
        } else if (step == u"fail") {
            modals.thenChooseFile(failing);
            // Dismisses the error message that follows the failed write; the file dialog does not
            // come back after it.
            modals.thenPress(QMessageBox::Ok);
        }
        m_results->save();
        QTRY_VERIFY(modals.settled());
    }
    // The lambda refers to the local variable failing, while its context object, the test, lives
    // on after this function; the connection is cut before that variable is gone.
    disconnect(takeName);

    QString proposedName;
    QString proposedFolder;
    modals.then(noteProposalAndCancel(proposedName, proposedFolder));
    m_results->save();
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QCOMPARE(proposedName, fileName);
    // For example, "save", "fail", "type" expects "второй.txt" in saveFolder: the failed file lies
    // in the same folder as the saved one, so "saved" covers both.
    const QString expectedFolder = folder == u"saved"  ? saveFolder
                                   : folder == u"kept" ? QDir(keptFolder).canonicalPath()
                                                       : defaultFolder;
    QCOMPARE(proposedFolder, expectedFolder);
    // Kept for the next run: the folder alone, never the testee's file name.
    if (earlier.contains(QStringLiteral("save")))
        QCOMPARE(QDir(m_keptFolder).canonicalPath(), saveFolder);
    else
        QCOMPARE(m_keptFolder, keptBefore);
}

// The reply to the question about replacing the file, which also decides how many windows the test
// expects.
void DiagrammaUnitTest::existingFile_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("replace");

    QTest::newRow("replaced") << QMessageBox::Yes;
    QTest::newRow("kept") << QMessageBox::No;
}

// The dialog asks before a file is replaced; the report is written only once it may be.
void DiagrammaUnitTest::existingFile()
{
    QFETCH(QMessageBox::StandardButton, replace);

    showResults(QStringLiteral("Иванов Иван"));
    const QString path = m_dir->filePath(QStringLiteral("report.txt"));
    // Text that no report for this testee starts with, so the first bytes tell later whether the
    // file was replaced.
    writeContents(path, "old report\n");

    ModalAnswers modals;
    modals.thenChooseFile(path);
    modals.thenPress(replace);
    if (replace == QMessageBox::No)
        modals.thenReject(); // the dialog stays open for another name
    m_results->save();

    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    // Yes gives the file dialog and the question; No adds the file dialog that is still waiting
    // for another name and has to be rejected.
    QCOMPARE(modals.seen().size(), replace == QMessageBox::Yes ? 2 : 3);
    QCOMPARE(modals.seen()[1].icon, QMessageBox::Warning);
    QCOMPARE(m_results->window.isSaved(), replace == QMessageBox::Yes);
    QCOMPARE(contents(path).startsWith("old report"), replace == QMessageBox::No);
}

void DiagrammaUnitTest::cancelChangesNothing()
{
    showResults(QStringLiteral("Иванов Иван"));
    const QString before = m_results->memo->toPlainText();
    ModalAnswers modals;
    modals.thenReject();
    m_results->save();

    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QVERIFY(!m_results->window.isSaved());
    // Lists folders as well as files, so anything at all created by a cancelled save is noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(m_results->memo->toPlainText(), before);
    QVERIFY(m_results->window.isVisible());
    QCOMPARE(m_results->terminations, 0);
}

// A name in a folder that does not exist gets a warning and the dialog again, not an error.
void DiagrammaUnitTest::missingFolderIsAskedAgain()
{
    showResults(QStringLiteral("Иванов Иван"));
    const QString missing = m_dir->filePath(QStringLiteral("нет такой папки"));
    const QString fallback = m_dir->filePath(QStringLiteral("report.txt"));
    ModalAnswers modals;
    // The queue follows the expected course: a name in the missing folder, OK to the warning, then
    // a name that can be saved.
    modals.thenChooseFile(missing + QStringLiteral("/report.txt"));
    modals.thenPress(QMessageBox::Ok);
    modals.thenChooseFile(fallback);
    m_results->save();

    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QCOMPARE(modals.seen().size(), 3);
    QCOMPARE(modals.seen()[1].title, QStringLiteral("Сохранить как"));
    QCOMPARE(modals.seen()[1].icon, QMessageBox::Warning);
    QVERIFY2(modals.seen()[1].text.contains(QDir::toNativeSeparators(missing)),
             qPrintable(modals.seen()[1].text));
    QCOMPARE(modals.seen()[2].className, QStringLiteral("QFileDialog"));
    // The window must not create the missing folder on its own to make the first name work.
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(m_results->window.isSaved());
    QVERIFY(QFile::exists(fallback));
}

// The write fails because a directory has taken the chosen name. The file dialog would enter a
// directory chosen in it, and root may write anywhere, so the directory is made after the
// dialog let the name through and before the window writes to it.
void DiagrammaUnitTest::failedWrite()
{
    showResults(QStringLiteral("Иванов Иван"));
    const QString path = m_dir->filePath(QStringLiteral("report.txt"));
    // fileSelected is emitted once the dialog has accepted the name, which is the moment the
    // directory has to appear.
    const QMetaObject::Connection takeName =
        connect(m_results->saveDialog(), &QFileDialog::fileSelected, this,
                [](const QString& chosen) { QDir().mkpath(chosen); });
    ModalAnswers modals;
    modals.thenChooseFile(path);
    modals.thenPress(QMessageBox::Ok);
    m_results->save();
    QTRY_VERIFY(modals.settled());
    disconnect(takeName);

    QCOMPARE(modals.unexpected(), QStringList());
    // The file dialog and the error, nothing more: unlike a missing folder, a failed write does
    // not bring the dialog back.
    QCOMPARE(modals.seen().size(), 2);
    QCOMPARE(modals.seen()[1].title, QStringLiteral("Velmora"));
    QCOMPARE(modals.seen()[1].icon, QMessageBox::Critical);
    QVERIFY2(modals.seen()[1].text.contains(QDir::toNativeSeparators(path)),
             qPrintable(modals.seen()[1].text));
    QVERIFY(!m_results->window.isSaved());
    // The directory is still there and empty, so the failed save neither replaced it nor left a
    // partial file inside.
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Still unsaved: closing asks.
    modals.thenPress(QMessageBox::No);
    // close() returns false because the window refuses to close until the question is answered;
    // the answer No then leaves it open.
    QVERIFY(!m_results->window.close());
    QTRY_VERIFY(modals.settled());
    QVERIFY(m_results->window.isVisible());
    QCOMPARE(modals.seen().last().text, unsavedQuestion);
    QCOMPARE(m_results->terminations, 0);
}

void DiagrammaUnitTest::closeAfterSave_data()
{
    QTest::addColumn<bool>("throughExitAction");

    QTest::newRow("window closed") << false;
    QTest::newRow("Выход") << true;
}

void DiagrammaUnitTest::closeAfterSave()
{
    QFETCH(bool, throughExitAction);

    showResults(QStringLiteral("Иванов Иван"));
    ModalAnswers modals;
    modals.thenChooseFile(m_dir->filePath(QStringLiteral("report.txt")));
    m_results->save();
    QTRY_VERIFY(modals.settled());
    QVERIFY(m_results->window.isSaved());

    // Both ways out must behave alike once the report is saved, so the checks below are shared.
    if (throughExitAction)
        m_results->exitAction();
    else
        m_results->window.close();

    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    // The one window seen is the earlier file dialog; a question on closing would make it two.
    QCOMPARE(modals.seen().size(), 1);
    QVERIFY(!m_results->window.isVisible());
    // Exactly one call: the program is asked to end, and not a second time when the exit action
    // also closes the window.
    QCOMPARE(m_results->terminations, 1);
}

void DiagrammaUnitTest::closeUnsaved_data()
{
    QTest::addColumn<bool>("throughExitAction");
    QTest::addColumn<QMessageBox::StandardButton>("reply");
    QTest::addColumn<int>("requests"); // made one after another, before the answer

    QTest::newRow("window closed, No") << false << QMessageBox::No << 1;
    QTest::newRow("window closed, Yes") << false << QMessageBox::Yes << 1;
    QTest::newRow("Выход, No") << true << QMessageBox::No << 1;
    QTest::newRow("Выход, Yes") << true << QMessageBox::Yes << 1;
    // A screen reader may press "Выход" again while the question is open: still one question.
    QTest::newRow("Выход twice, No") << true << QMessageBox::No << 2;
    QTest::newRow("Выход twice, Yes") << true << QMessageBox::Yes << 2;
}

void DiagrammaUnitTest::closeUnsaved()
{
    QFETCH(bool, throughExitAction);
    QFETCH(QMessageBox::StandardButton, reply);
    QFETCH(int, requests);

    showResults(QStringLiteral("Иванов Иван"));
    ModalAnswers modals;
    // One answer is queued however many requests follow, so a second question would find no reply
    // and show up in the checks below.
    modals.thenPress(reply);
    // The requests are made without returning to the event loop, so the second arrives before the
    // first question can be answered.
    for (int i = 0; i < requests; ++i) {
        if (throughExitAction)
            m_results->exitAction();
        else
            m_results->window.close();
    }

    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QCOMPARE(modals.seen().size(), 1);
    QCOMPARE(modals.seen()[0].title, QStringLiteral("Внимание!"));
    QCOMPARE(modals.seen()[0].text, unsavedQuestion);
    QCOMPARE(modals.seen()[0].icon, QMessageBox::Warning);
    // With two requests and Yes, the termination count must still be 1; with No it stays 0 and the
    // window remains visible.
    const bool closed = reply == QMessageBox::Yes;
    QCOMPARE(m_results->window.isVisible(), !closed);
    QCOMPARE(m_results->terminations, closed ? 1 : 0);
    QVERIFY(!m_results->window.isSaved());
    // The report can still be read after closing, which requires that the window is hidden and not
    // deleted by it.
    QCOMPARE(m_results->lines().size(), 5);
}

void DiagrammaUnitTest::commandReturnsAtOnce_data()
{
    // The object name of the action to trigger, paired with the class name of the dialog it must
    // open.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("opens");

    QTest::newRow("Сохранить как текст...") << "acFileSave"
                                            << "QFileDialog";
    QTest::newRow("Выход, unsaved") << "acExit"
                                    << "QMessageBox";
}

// A screen reader presses a command through the accessibility bus with one call and waits for
// it to return: the window the command opens must still be open when it does.
void DiagrammaUnitTest::commandReturnsAtOnce()
{
    QFETCH(QString, command);
    QFETCH(QString, opens);

    showResults(QStringLiteral("Иванов Иван"));
    ModalAnswers modals; // a window that waited for its dialog gets it dismissed, and fails here
    m_results->window.findChild<QAction*>(command)->trigger();
    // Asked straight after trigger(), with no event loop run in between: a command that ran its
    // dialog to the end first would leave no modal window here.
    QWidget* open = QApplication::activeModalWidget();
    QVERIFY(open);
    QCOMPARE(QString::fromLatin1(open->metaObject()->className()), opens);
    QVERIFY(open->isVisible());
    QCOMPARE(open->windowModality(), Qt::ApplicationModal);
    QCOMPARE(open->parentWidget(), command == u"acFileSave"
                                       ? static_cast<QWidget*>(m_results->saveDialog()->parent())
                                       : &m_results->window);
    // Closed by hand, as no answer was queued. For the exit command this counts as declining, so
    // the window stays and nothing is terminated.
    static_cast<QDialog*>(open)->reject();
    QTRY_VERIFY(modals.settled());
    QCOMPARE(m_results->terminations, 0);
    QVERIFY(m_results->window.isVisible());
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it, as below.
QTEST_MAIN(DiagrammaUnitTest)
#include "tst_diagrammaunit.moc"
