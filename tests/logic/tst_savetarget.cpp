// Where a save may write: never over the journal or a file named after it, however the path is
// spelt, nor over what is not a plain file; and who may read what it writes.
#include "logic/ReportFile.h"
#include "logic/SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// What refusal() is to answer for a target. Taken stands for an empty text, the other two for a
// text holding the fragment that the test looks for, so a new verdict needs its own case there.
enum class Verdict { Taken, JournalsFile, NotAPlainFile };

// init() creates these in data/, each file holding its own name. refusal_data() takes the last
// entry as the waiting result, so an added name goes before it.
const QStringList journalFiles{
    QStringLiteral("journal.sqlite"), QStringLiteral("journal.sqlite-wal"),
    QStringLiteral("journal.sqlite-shm"), QStringLiteral("journal.sqlite-keys"),
    QStringLiteral("journal.sqlite-pending-6f1c2a9e-3b7d-4e21-9a0c-5d8e7f6a1b2c.json")};

// lstat() looks at a link itself, not at what it leads to. The mask keeps the permission bits with
// setuid, setgid and sticky and drops the file type; the -1 of a failed call can equal no mode.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool isFifo(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// The marker text keeps a file that cannot be opened apart from an empty one. A pipe must not come
// here: opening one for reading waits until someone opens it for writing.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// chmod() sets the mode after the file is opened, so the umask does not cut it and a mode such as
// 0444 does not hinder the writing.
bool writeFile(const QString& path, const QByteArray& bytes, int mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// The umask a user may have set, for as long as the test runs.
struct Umask {
    // umask() sets the new mask and returns the old one, which the destructor puts back. The mask
    // belongs to the whole process, so it must be restored even when a failed check leaves the
    // test early.
    explicit Umask(mode_t mask)
        : previous(::umask(mask))
    {
    }
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

// Lets these types travel in the QVariant machinery behind addColumn() and QFETCH.
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(SaveTarget::Readers)

class SaveTargetTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each data row, not once per function, so what one row does to its
    // files cannot reach the next.
    void init();
    void refusal_data();
    void refusal();
    void refusedFilesAreLeftAlone_data();
    void refusedFilesAreLeftAlone();
    void modes_data();
    void modes();
    void preparedForAnotherWriter_data();
    void preparedForAnotherWriter();

private:
    QString path(const QString& relative) const
    {
        // An absolute target such as /dev/full passes unchanged; a relative one falls inside the
        // temporary folder, which init() must have made first.
        return QDir::isAbsolutePath(relative) ? relative : m_dir->filePath(relative);
    }
    QString journal() const { return path(QStringLiteral("data/journal.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The journal with its files in data/, kept out of saves, and beside it whatever a user's
// folder may hold: other files, a link to the journal, its folder by another name, a pipe.
void SaveTargetTest::init()
{
    // The new folder is made before the assignment destroys the old one, which removes itself with
    // its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QStringLiteral("data")) && root.mkpath(QStringLiteral("other")));
    for (const QString& name : journalFiles)
        QVERIFY(writeFile(root.filePath(QStringLiteral("data/") + name), name.toUtf8(), 0600));
    QVERIFY(writeFile(path(QStringLiteral("other/journal.sqlite")), "another", 0644));
    QVERIFY(writeFile(path(QStringLiteral("report.txt")), "old report", 0644));
    QVERIFY(QFile::link(path(QStringLiteral("data")), path(QStringLiteral("linked"))));
    QVERIFY(QFile::link(journal(), path(QStringLiteral("link.csv"))));
    // Nothing creates "gone", so this link stays dangling.
    QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("nowhere.csv"))));
    // QFile::link() makes symbolic links, hence the system call. A hard link is a second name for
    // the same inode: there is no link to resolve, and its path gives no hint of the journal.
    const auto hardLink = [this](const QString& from, const QString& to) {
        return ::link(QFile::encodeName(path(from)).constData(),
                      QFile::encodeName(path(to)).constData()) == 0;
    };
    QVERIFY(hardLink(QStringLiteral("data/journal.sqlite"), QStringLiteral("hard.csv")));
    QVERIFY(hardLink(QStringLiteral("data/journal.sqlite-wal"), QStringLiteral("hard-wal.csv")));
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.csv"))).constData(), 0600) == 0);
    // The folder has a new path for each row, so the journal has to be named again before a test
    // asks about targets.
    SaveTarget::keepOut(journal());
}

void SaveTargetTest::refusal_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("the journal") << "data/journal.sqlite" << Verdict::JournalsFile;
    QTest::newRow("its log") << "data/journal.sqlite-wal" << Verdict::JournalsFile;
    QTest::newRow("its shared memory") << "data/journal.sqlite-shm" << Verdict::JournalsFile;
    QTest::newRow("its keys") << "data/journal.sqlite-keys" << Verdict::JournalsFile;
    QTest::newRow("a result waiting for it")
        << "data/" + journalFiles.constLast() << Verdict::JournalsFile;
    // init() makes no such file, so the answer has to come from the name and folder alone.
    QTest::newRow("a file of its that is not there yet")
        << "data/journal.sqlite-journal" << Verdict::JournalsFile;
    QTest::newRow("by way of ..") << "other/../data/journal.sqlite" << Verdict::JournalsFile;
    QTest::newRow("in its folder by a link")
        << "linked/journal.sqlite-wal" << Verdict::JournalsFile;
    QTest::newRow("a link to it") << "link.csv" << Verdict::JournalsFile;
    QTest::newRow("a hard link to it") << "hard.csv" << Verdict::JournalsFile;
    QTest::newRow("a hard link to its log") << "hard-wal.csv" << Verdict::JournalsFile;
    QTest::newRow("a pipe") << "pipe.csv" << Verdict::NotAPlainFile;
    QTest::newRow("a folder") << "other" << Verdict::NotAPlainFile;
    // The link exists while its target does not, so an existence check that follows links would
    // take the name for a free one.
    QTest::newRow("a link that leads nowhere") << "nowhere.csv" << Verdict::NotAPlainFile;
    QTest::newRow("a device") << "/dev/full" << Verdict::NotAPlainFile;
    QTest::newRow("a new file beside it") << "data/класс.csv" << Verdict::Taken;
    QTest::newRow("its name in another folder") << "other/journal.sqlite" << Verdict::Taken;
    // The journal's own files go on with a hyphen after journal.sqlite, this one with a dot, so a
    // bare prefix check would refuse too much.
    QTest::newRow("a name that begins as its does") << "data/journal.sqlite.csv" << Verdict::Taken;
    QTest::newRow("an ordinary file there") << "report.txt" << Verdict::Taken;
}

void SaveTargetTest::refusal()
{
    QFETCH(QString, target);
    QFETCH(Verdict, verdict);
    const QString refused = SaveTarget::refusal(path(target));
    switch (verdict) {
    case Verdict::Taken:
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        break;
    case Verdict::JournalsFile:
        QVERIFY2(refused.contains(QStringLiteral("файл журнала результатов")), qPrintable(refused));
        break;
    case Verdict::NotAPlainFile:
        QVERIFY2(refused.contains(QStringLiteral("не обычный файл")), qPrintable(refused));
        break;
    }
}

// Each way of saving, refused, leaves the file as it was: no bytes, mode or kind changed.
void SaveTargetTest::refusedFilesAreLeftAlone_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the journal") << "data/journal.sqlite";
    QTest::newRow("a hard link to its log") << "hard-wal.csv";
    QTest::newRow("a pipe") << "pipe.csv";
}

void SaveTargetTest::refusedFilesAreLeftAlone()
{
    QFETCH(QString, target);
    const QString file = path(target);
    // The pipe is not read, since that would block. Empty bytes then stand for the pipe further
    // down, which holds because the other targets carry the text init() wrote in them.
    const QByteArray before = isFifo(file) ? QByteArray() : bytesOf(file);
    const int mode = modeOf(file);

    // Three ways of saving are tried in turn on the same file, and its state is compared after the
    // last of them.
    const ReportFile::WriteResult report =
        ReportFile::write(file, QStringLiteral("Иванов Иван"), SaveTarget::Readers::AsUsual);
    QVERIFY(!report.saved);
    QVERIFY2(report.error.contains(QDir::toNativeSeparators(file)), qPrintable(report.error));
    QSaveFile saved(file);
    QVERIFY(!SaveTarget::open(saved, SaveTarget::Readers::OwnerOnly).isEmpty());
    // Besides returning a message, a refusal must leave the QSaveFile closed, so that the caller
    // has nothing to write to.
    QVERIFY(!saved.isOpen());
    QVERIFY(!SaveTarget::prepareOwnerOnly(file).isEmpty());

    QCOMPARE(modeOf(file), mode);
    if (before.isEmpty())
        QVERIFY(isFifo(file));
    else
        QCOMPARE(bytesOf(file), before);
}

void SaveTargetTest::modes_data()
{
    QTest::addColumn<SaveTarget::Readers>("readers");
    QTest::addColumn<int>("existing"); // the mode of the file replaced; -1 for none
    QTest::addColumn<int>("mode");
    using Readers = SaveTarget::Readers;
    QTest::newRow("owner only, new") << Readers::OwnerOnly << -1 << 0600;
    QTest::newRow("owner only, over one all may read") << Readers::OwnerOnly << 0644 << 0600;
    QTest::newRow("owner only, over one the group may write") << Readers::OwnerOnly << 0660 << 0600;
    // Umask 022 takes the write bits of group and others from 0666, which leaves 0644.
    QTest::newRow("as usual, new: the umask's") << Readers::AsUsual << -1 << 0644;
    // The group's write bit in 0664 is one that umask 022 would clear, so this row tells a kept
    // mode from a freshly made one.
    QTest::newRow("as usual, over one: its own") << Readers::AsUsual << 0664 << 0664;
}

// Under the usual umask 022, which gives every new file to all readers.
void SaveTargetTest::modes()
{
    QFETCH(SaveTarget::Readers, readers);
    QFETCH(int, existing);
    QFETCH(int, mode);
    const Umask usual(022);
    const QString file = path(QStringLiteral("out.csv"));
    if (existing >= 0)
        QVERIFY(writeFile(file, "old", existing));
    QSaveFile saved(file);
    const QString failed = SaveTarget::open(saved, readers);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(saved.write("new"), 3);
    // QSaveFile writes to a temporary file and puts it in the target's place on commit(), so bytes
    // and mode are compared after that.
    QVERIFY(saved.commit());
    QCOMPARE(bytesOf(file), QByteArray("new"));
    QCOMPARE(modeOf(file), mode);
}

void SaveTargetTest::preparedForAnotherWriter_data()
{
    QTest::addColumn<int>("existing"); // -1 for none
    QTest::newRow("a new file") << -1;
    QTest::newRow("a file all may read") << 0644;
    QTest::newRow("a read-only file stays read-only") << 0444;
}

// What a printer writes to a file, the file prepared first: its owner's alone, whatever is
// then written into it by another writer that opens it as it is.
void SaveTargetTest::preparedForAnotherWriter()
{
    QFETCH(int, existing);
    const Umask usual(022);
    const QString file = path(QStringLiteral("sheet.pdf"));
    if (existing >= 0)
        QVERIFY(writeFile(file, "old", existing));
    const QString failed = SaveTarget::prepareOwnerOnly(file);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // Group and others lose their bits while the owner gains none: 0644 becomes 0600 and 0444
    // becomes 0400. A new file gets 0600.
    QCOMPARE(modeOf(file), existing == 0444 ? 0400 : 0600);
    // The new file must exist and be empty; had it not been made, bytesOf() would return its
    // marker instead.
    if (existing < 0)
        QCOMPARE(bytesOf(file), QByteArray());
}

QTEST_GUILESS_MAIN(SaveTargetTest)
#include "tst_savetarget.moc"
