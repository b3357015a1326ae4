// Saving the report when the place it goes to fails: a full disk, a read-only disk, a directory
// where the file should be, a folder that is not there, the journal's own file. Whatever the fault,
// what was on the disk stays as it was, the results stay unsaved (closing still asks), and the next
// save to a good place works. Full and read-only disks are small tmpfs mounts made here, so these
// rows need root.

#include "ModalAnswers.h"

#include "logic/SaveTarget.h"
#include "logic/TestRun.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

const QString unsavedQuestion = QStringLiteral("Результаты теста не сохранены. Закрыть окно?");
// What a report saved earlier holds; a failed save must leave these very bytes.
const QByteArray oldReport = "\xD1\xF2\xE0\xF0\xFB\xE9 \xEE\xF2\xF7\xE5\xF2\r\n15 Dec 2025\r\n";

enum class Fault {
    FullDisk,        // no byte left on the file system
    ReadOnlyMount,   // the file system takes no writes at all
    DirectoryAtName, // a directory took the chosen name after the dialog let it through
    MissingFolder,   // the name typed in the dialog is in a folder that does not exist
    FolderRemoved,   // the chosen folder was removed as the dialog closed
    JournalAtName,   // the name chosen is the journal's, which no save may replace
};

bool needsMount(Fault fault)
{
    return fault == Fault::FullDisk || fault == Fault::ReadOnlyMount;
}

struct ResultsFixture {
    TTestRun run{.LieScore = 3, .ExtraversionScore = 15, .NeuroticismScore = 24, .QuestionNo = 58};
    int terminations = 0;
    TfrmFIO testee{[] {}};
    TfrmDiagramma window{testee, run, [this] { ++terminations; }};

    explicit ResultsFixture(const QString& name)
    {
        testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))->setText(name);
    }

    QFileDialog* saveDialog() const
    {
        return window.findChild<QFileDialog*>(QStringLiteral("SaveDialog1"));
    }
    void save() { window.findChild<QAction*>(QStringLiteral("acFileSave"))->trigger(); }

    // The bytes a saved report must hold: the lines shown, CR LF, Windows-1251.
    QByteArray expectedBytes() const
    {
        const QString shown =
            window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        QString withLineEnds;
        for (const QString& line : shown.split(u'\n'))
            withLineEnds += line + QStringLiteral("\r\n");
        QStringEncoder windows1251("windows-1251");
        return windows1251.encode(withLineEnds);
    }
};

// runCommand(program, arguments): empty when it succeeded, else what went wrong.
QString runCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return program + QStringLiteral(" did not finish: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("%1 %2 failed (%3): %4")
            .arg(program, arguments.join(u' '))
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAll()).trimmed());
    }
    return QString();
}

// A small tmpfs of the test's own, unmounted when the object goes, whatever happened meanwhile.
class ScratchMount {
public:
    ScratchMount() = default;
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ~ScratchMount() { unmount(); }

    // Empty when mounted, else the reason it could not be.
    QString mount()
    {
        if (::geteuid() != 0)
            return QStringLiteral("mounting a tmpfs needs root");
        if (!m_point.isValid())
            return QStringLiteral("no folder to mount on");
        const QString failure =
            runCommand(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=64k"), QStringLiteral("tmpfs"), m_point.path()});
        m_mounted = failure.isEmpty();
        return failure;
    }

    QString remountReadOnly()
    {
        return runCommand(QStringLiteral("mount"),
                          {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_point.path()});
    }

    QString path() const { return m_point.path(); }

private:
    void unmount()
    {
        if (!m_mounted)
            return;
        // A file dialog's helper thread may still be looking into the folder for a moment.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (runCommand(QStringLiteral("umount"), {m_point.path()}).isEmpty()) {
                m_mounted = false;
                return;
            }
            QTest::qWait(100);
        }
        const QString lazy =
            runCommand(QStringLiteral("umount"), {QStringLiteral("-l"), m_point.path()});
        if (!lazy.isEmpty())
            qWarning("tst_savefaults: %ls", qUtf16Printable(lazy));
        m_mounted = false;
    }

    QTemporaryDir m_point;
    bool m_mounted = false;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Takes every byte the file system at `folder` has left; true once a write met a full disk.
bool fillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray page(4096, '\0');
    // Bounded in case the size limit did not take: the tmpfs holds 64 KiB.
    constexpr qint64 kLimit = 4 * 1024 * 1024;
    while (filler.size() < kLimit && filler.write(page) == page.size()) {
    }
    while (filler.size() < kLimit && filler.write("", 1) == 1) {
    }
    // Qt reports a full disk as a ResourceError.
    return filler.size() < kLimit && filler.error() == QFileDevice::ResourceError;
}

// Every file and folder under `root`, by relative path, with the file's bytes ("<dir>" for a
// folder, size and digest for a big file): a leftover temporary file or a changed byte shows up as
// a difference.
using Tree = QMap<QString, QByteArray>;

Tree snapshot(const QString& root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree.insert(relative, "<dir>");
            continue;
        }
        QFile file(path);
        QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
        // Big files by size and digest, so that a failure message stays readable.
        if (bytes.size() > 256) {
            bytes = QByteArray::number(bytes.size()) + " bytes, sha1 " +
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
        }
        tree.insert(relative, bytes);
    }
    return tree;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class SaveFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failedSave_data();
    void failedSave();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_goodDir;
    std::unique_ptr<ScratchMount> m_mount;
    std::unique_ptr<ResultsFixture> m_results;
};

void SaveFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_goodDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_goodDir->isValid());
}

void SaveFaultsTest::cleanup()
{
    // The window and its file dialog first: nothing of ours may still look into the mount.
    m_results.reset();
    m_mount.reset();
    m_goodDir.reset();
    m_dir.reset();
}

void SaveFaultsTest::failedSave_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("replacing"); // an earlier report has the chosen name

    QTest::newRow("full disk, replacing a report") << Fault::FullDisk << true;
    QTest::newRow("full disk, new file") << Fault::FullDisk << false;
    QTest::newRow("read-only mount, replacing a report") << Fault::ReadOnlyMount << true;
    QTest::newRow("read-only mount, new file") << Fault::ReadOnlyMount << false;
    QTest::newRow("directory took the name") << Fault::DirectoryAtName << false;
    QTest::newRow("name in a missing folder") << Fault::MissingFolder << false;
    QTest::newRow("folder removed once chosen") << Fault::FolderRemoved << false;
    QTest::newRow("the journal's file") << Fault::JournalAtName << true;
}

void SaveFaultsTest::failedSave()
{
    QFETCH(Fault, fault);
    QFETCH(bool, replacing);

    // The place the report is saved to, as it is before the save.
    QString place = m_dir->path();
    if (needsMount(fault)) {
        m_mount = std::make_unique<ScratchMount>();
        const QString why = m_mount->mount();
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + why));
        place = m_mount->path();
    }
    // A report of another testee beside the chosen name, which no save may touch.
    QVERIFY(writeFile(place + QStringLiteral("/Петров.txt"), oldReport));
    QString path = place + QStringLiteral("/report.txt");
    if (replacing)
        QVERIFY(writeFile(path, oldReport));

    std::optional<QString> missingFolder; // the folder the window must name in its warning
    switch (fault) {
    case Fault::FullDisk:
        QVERIFY2(fillUp(place), "the tmpfs never ran out of space");
        break;
    case Fault::ReadOnlyMount: {
        const QString why = m_mount->remountReadOnly();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(!writeFile(place + QStringLiteral("/probe"), "x"));
        break;
    }
    case Fault::DirectoryAtName:
        break;
    case Fault::MissingFolder:
        missingFolder = place + QStringLiteral("/нет такой папки/и этой");
        path = *missingFolder + QStringLiteral("/report.txt");
        break;
    case Fault::FolderRemoved:
        missingFolder = place + QStringLiteral("/отчёты");
        QVERIFY(QDir().mkpath(*missingFolder));
        path = *missingFolder + QStringLiteral("/report.txt");
        break;
    case Fault::JournalAtName:
        SaveTarget::keepOut(path); // as opening the journal there does
        break;
    }

    m_results = std::make_unique<ResultsFixture>(QStringLiteral("Иванов Иван"));
    m_results->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_results->window));
    QFileDialog* dialog = m_results->saveDialog();
    QVERIFY(dialog);

    Tree expected = snapshot(place);
    const QByteArray inside = "kept\n";
    QMetaObject::Connection whenChosen;
    if (fault == Fault::DirectoryAtName) {
        // The dialog itself would enter a directory chosen in it, so the name is taken after.
        whenChosen =
            connect(dialog, &QFileDialog::fileSelected, this, [&inside](const QString& chosen) {
                QDir().mkpath(chosen);
                writeFile(chosen + QStringLiteral("/inside.txt"), inside);
            });
        expected.insert(QStringLiteral("report.txt"), "<dir>");
        expected.insert(QStringLiteral("report.txt/inside.txt"), inside);
    } else if (fault == Fault::FolderRemoved) {
        whenChosen = connect(dialog, &QFileDialog::fileSelected, this, [](const QString& chosen) {
            QDir(QFileInfo(chosen).absolutePath()).removeRecursively();
        });
        expected.remove(QStringLiteral("отчёты"));
    }

    ModalAnswers modals;
    modals.thenChooseFile(path);
    if (replacing)
        modals.thenPress(QMessageBox::Yes); // the dialog's question before it replaces a file
    modals.thenPress(QMessageBox::Ok);
    if (missingFolder)
        modals.thenReject(); // the dialog comes back for another name; the testee gives up
    m_results->save();
    QTRY_VERIFY(modals.settled());
    disconnect(whenChosen);

    // What opened, in order: the dialog, its question before replacing, then the window's box.
    QStringList titles;
    for (const ModalAnswers::Seen& seen : modals.seen())
        titles.append(seen.title);
    const QString dialogTitle = QStringLiteral("Сохранить как");
    QStringList expectedTitles{dialogTitle};
    if (replacing)
        expectedTitles.append(dialogTitle);
    expectedTitles.append(missingFolder ? dialogTitle : QStringLiteral("Velmora"));
    if (missingFolder)
        expectedTitles.append(dialogTitle);
    QCOMPARE(titles, expectedTitles);
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());

    const ModalAnswers::Seen& box = modals.seen().at(replacing ? 2 : 1);
    if (missingFolder) {
        // Caught before any write: the dialog names the folder and asks again.
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(*missingFolder)), qPrintable(box.text));
        QCOMPARE(modals.seen().at(2).className, QStringLiteral("QFileDialog"));
    } else {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
        // The reason follows the name, so that the testee knows what to change.
        const QStringList lines = box.text.split(u'\n');
        QVERIFY2(lines.size() >= 2 && !lines.at(1).trimmed().isEmpty(), qPrintable(box.text));
    }

    // Nothing on the disk changed: no new file, no temporary one, every old byte in place.
    QCOMPARE(snapshot(place), expected);
    if (replacing)
        QCOMPARE(contents(path), oldReport);
    if (missingFolder)
        QVERIFY(!QFileInfo::exists(*missingFolder));

    QVERIFY(!m_results->window.isSaved());
    modals.thenPress(QMessageBox::No);
    QVERIFY(!m_results->window.close());
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.seen().last().text, unsavedQuestion);
    QVERIFY(m_results->window.isVisible());
    QCOMPARE(m_results->terminations, 0);

    // The fault does not stick to the window: saving to a good place works.
    const QString good = m_goodDir->filePath(QStringLiteral("report.txt"));
    modals.thenChooseFile(good);
    m_results->save();
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QVERIFY(m_results->window.isSaved());
    QCOMPARE(contents(good), m_results->expectedBytes());
    QCOMPARE(
        QDir(m_goodDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("report.txt")});
    QCOMPARE(snapshot(place), expected);

    const qsizetype asked = modals.seen().size();
    QVERIFY(m_results->window.close());
    QCOMPARE(modals.seen().size(), asked); // saved now: closing asks nothing
    QCOMPARE(m_results->terminations, 1);
}

QTEST_MAIN(SaveFaultsTest)
#include "tst_savefaults.moc"
