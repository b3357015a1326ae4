#include "logic/SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// The owner's bits of the mode. Qt's "User" bits are what this process may do, which for root is
// everything; set back, they would make a read-only file writable.
constexpr QFileDevice::Permissions ownersAccess =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther;

QMutex keptMutex;
QStringList keptJournals; // absolute paths, as each was given

QString journalsFile()
{
    return QStringLiteral("Это файл журнала результатов: сохранение заменило бы его. Укажите "
                          "другой файл.");
}

QString notAPlainFile()
{
    return QStringLiteral("Это не обычный файл (папка, устройство или канал): сохранить в него "
                          "нельзя. Укажите другой файл.");
}

// A file, as the folder that holds it (its canonical path) and its name there.
struct Place {
    QString folder;
    QString name;
};

// The file a journal's files are named after, as given and as the links to it lead: SQLite names
// its log after the file a link leads to.
QList<Place> placesOf(const QString& journalPath)
{
    const QFileInfo given(journalPath);
    QList<Place> places{{QFileInfo(given.absolutePath()).canonicalFilePath(), given.fileName()}};
    if (const QString target = given.canonicalFilePath(); !target.isEmpty()) {
        const QFileInfo real(target);
        places.append({real.absolutePath(), real.fileName()});
    }
    return places;
}

// Where a save to `target` would write, the links to it followed, whether or not it is there yet.
Place placeOf(const QFileInfo& target)
{
    if (const QString canonical = target.canonicalFilePath(); !canonical.isEmpty()) {
        const QFileInfo real(canonical);
        return {real.absolutePath(), real.fileName()};
    }
    return {QFileInfo(target.absolutePath()).canonicalFilePath(), target.fileName()};
}

bool namedAfter(const QString& name, const QString& journalName)
{
    return name.compare(journalName, pathCase) == 0 ||
           name.startsWith(journalName + u'-', pathCase);
}

bool samePlace(const Place& file, const Place& journal)
{
    return !file.folder.isEmpty() && file.folder.compare(journal.folder, pathCase) == 0 &&
           namedAfter(file.name, journal.name);
}

#ifdef Q_OS_UNIX
// Another name of a journal's file, a hard link elsewhere, is the same device and inode.
bool sameFileAsOneOf(const QString& path, const Place& journal)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const QStringList kept =
        SaveTarget::filesNamedAfter(QDir(journal.folder).filePath(journal.name));
    for (const QString& file : kept) {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) == 0 &&
            info.st_dev == target.st_dev && info.st_ino == target.st_ino)
            return true;
    }
    return false;
}
#else
// Hard links are rare on Windows; a link by another name is not looked for there.
bool sameFileAsOneOf(const QString&, const Place&)
{
    return false;
}
#endif

QFileDevice::Permissions ownerOnly(QFileDevice::Permissions permissions)
{
    return permissions & ownersAccess;
}

} // namespace

void SaveTarget::keepOut(const QString& journalPath)
{
    const QString absolute = QFileInfo(journalPath).absoluteFilePath();
    const QMutexLocker lock(&keptMutex);
    if (!keptJournals.contains(absolute))
        keptJournals.append(absolute);
}

QString SaveTarget::refusal(const QString& path)
{
    const QFileInfo target(path);
    // exists() follows links: a link that leads nowhere is no plain file either.
    if ((target.isSymLink() && !target.exists()) || (target.exists() && !target.isFile()))
        return notAPlainFile();
    const Place place = placeOf(target);
    const QStringList journals = [] {
        const QMutexLocker lock(&keptMutex);
        return keptJournals;
    }();
    for (const QString& journal : journals) {
        for (const Place& kept : placesOf(journal)) {
            if (samePlace(place, kept) || (target.exists() && sameFileAsOneOf(path, kept)))
                return journalsFile();
        }
    }
    return {};
}

QString SaveTarget::open(QSaveFile& file, Readers readers)
{
    if (QString refused = refusal(file.fileName()); !refused.isEmpty())
        return refused;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
#ifdef Q_OS_UNIX
    // What is written is the temporary file the commit renames: it has the mode the system gives
    // a new file, or that of the file it replaces.
    if (readers == Readers::OwnerOnly && !file.setPermissions(ownerOnly(file.permissions()))) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
#else
    Q_UNUSED(readers); // a new file takes the access list of its folder
#endif
    return {};
}

QString SaveTarget::prepareOwnerOnly(const QString& path)
{
    if (QString refused = refusal(path); !refused.isEmpty())
        return refused;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    if (!file.exists())
        return file.errorString();
    return keepToOwner(path);
}

QStringList SaveTarget::filesNamedAfter(const QString& path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    QStringList files;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (namedAfter(name, file.fileName()))
            files.append(folder.filePath(name));
    }
    return files;
}

QString SaveTarget::keepToOwner(const QString& path)
{
#ifdef Q_OS_UNIX
    QFile file(path);
    const QFileDevice::Permissions permissions = file.permissions();
    if ((permissions & othersAccess) && !file.setPermissions(ownerOnly(permissions)))
        return file.errorString();
#else
    Q_UNUSED(path);
#endif
    return {};
}
