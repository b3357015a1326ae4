#include "journal/JournalLocation.h"

#include "logic/SaveTarget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace {

// A rollback journal's "-journal" file, where WAL could not be had, belongs to it just the same.
constexpr std::array companionSuffixes{"-wal", "-shm", "-journal"};

JournalError cannotWrite(const QString& what, const QString& reason)
{
    return {JournalProblem::ReadOnly, QStringLiteral("%1: %2").arg(what, reason)};
}

// "journal.sqlite" moved aside at 09:30:12 becomes "journal-повреждён-2026-12-15-093012.sqlite".
QString asideName(const QFileInfo& file, const QDateTime& when, int attempt)
{
    QString name = file.completeBaseName() + QStringLiteral("-повреждён-") +
                   when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (attempt > 0)
        name += QStringLiteral("-%1").arg(attempt);
    if (!file.suffix().isEmpty())
        name += u'.' + file.suffix();
    return file.dir().filePath(name);
}

// A file in the journal's folder that will not take a new name: the folder refuses writing, as a
// rule. The system's words go to the error output.
QString renameFailed(const QString& path, const QFile& file)
{
    return JournalError::fromSystem(JournalProblem::ReadOnly, path, file.errorString()).reason();
}

bool anyExists(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    for (const char* suffix : companionSuffixes) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            return true;
    }
    return false;
}

// Every folder made for the journal is private, each level made, whatever the umask: a folder
// above it that others may list would show the journal's name and size, and one they may write
// would let them put a file of their own in the journal's place. Folders already there are left
// as they are.
bool makeFolders(const QString& path)
{
    QStringList missing;
    for (QString folder = QDir::cleanPath(path); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath()) {
        if (missing.contains(folder))
            break; // a root that is not there
        missing.prepend(folder);
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner) &&
            !QFileInfo(folder).isDir())
            return false; // made by another copy of the program a moment ago, it will do
    }
    return QFileInfo(path).isDir();
}

} // namespace

QString JournalLocation::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(folder).filePath(QStringLiteral("journal.sqlite"));
}

JournalError JournalLocation::prepare(const QString& path)
{
    const QFileInfo file(path);
    // A folder is nobody's damaged journal: it is left where it is, not moved aside.
    if (file.isDir())
        return {JournalProblem::FolderInPlace, QDir::toNativeSeparators(path)};
    const QDir folder = file.absoluteDir();
    if (!folder.exists() && !makeFolders(folder.absolutePath()))
        return cannotWrite(QDir::toNativeSeparators(folder.absolutePath()),
                           QStringLiteral("не удалось создать папку"));
    if (file.exists())
        return {};
    QFile created(path);
    if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (created.exists())
            return {}; // another copy of the program made it a moment ago
        return JournalError::fromSystem(JournalProblem::ReadOnly, path, created.errorString());
    }
    return {};
}

void JournalLocation::keepToOwner(const QString& path)
{
    for (const QString& file : SaveTarget::filesNamedAfter(path)) {
        // A link leads to a file that is not the journal's; only the journal's own are changed.
        if (!QFileInfo(file).isSymLink())
            SaveTarget::keepToOwner(file);
    }
}

JournalLocation::MovedAside JournalLocation::moveAside(const QString& path, const QDateTime& when)
{
    const QFileInfo file(path);
    QString target;
    for (int attempt = 0; attempt < 100 && target.isEmpty(); ++attempt) {
        const QString candidate = asideName(file, when, attempt);
        if (!anyExists(candidate))
            target = candidate;
    }
    if (target.isEmpty())
        return {QString(), QStringLiteral("нет свободного имени рядом с %1").arg(path)};

    // The logs go first: a log left beside a new journal would be replayed into it.
    QList<std::pair<QString, QString>> moved;
    const auto undo = [&moved] {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it)
            QFile::rename(it->second, it->first);
    };
    for (const char* suffix : companionSuffixes) {
        const QString from = path + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        const QString to = target + QLatin1String(suffix);
        QFile companion(from);
        if (!companion.rename(to)) {
            const QString error = renameFailed(from, companion);
            undo();
            return {QString(), error};
        }
        moved.append({from, to});
    }
    QFile journal(path);
    if (!journal.rename(target)) {
        const QString error = renameFailed(path, journal);
        undo();
        return {QString(), error};
    }
    return {target, QString()};
}
