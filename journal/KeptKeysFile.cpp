/*
 * Stores key sets in files beside the journal: one main file and copies named by key fingerprint.
 * write() and replace() compare the set in the main file with the new one to choose where each
 * goes, and both save through writeFile(). Reading gathers the main file and the copies, and
 * readFor() picks among them with holdsAlready(), the same test that spares a copy from being
 * rewritten. Errors travel as text, empty meaning success.
 */
#include "journal/KeptKeysFile.h"

#include "vault/KeyFingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

std::optional<JournalKeys> readFile(const QString& path)
{
    QFile file(path);
    // A key set is a few hundred bytes: anything much larger is not one.
    constexpr qint64 largest = 64 * 1024;
    // The size is checked before readAll(), so an oversized file is never loaded; exactly 65536
    // bytes still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest)
        return std::nullopt;
    return JournalKeys::fromBytes(file.readAll());
}

QString writeFile(const QString& path, const JournalKeys& keys)
{
    const QByteArray bytes = keys.toBytes();
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure before
    // that leaves the earlier file as it was.
    QSaveFile file(path);
    // Permissions are narrowed before the first byte is written, and without buffering a full disk
    // shows in write() itself.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    return file.commit() ? QString() : file.errorString();
}

// Whether `kept` holds what `keys` would add: the same keys, under the same or a later password,
// and no less of them.
bool holdsAlready(const std::optional<JournalKeys>& kept, const JournalKeys& keys)
{
    // The wrapped key decides only between equal times: with both at 200, a kept set without one
    // does not cover a set that has it.
    return kept && kept->sameKeysAs(keys) &&
           (kept->changedMs() > keys.changedMs() ||
            (kept->changedMs() == keys.changedMs() &&
             (kept->hasWrappedKey() || !keys.hasWrappedKey())));
}

} // namespace

QString KeptKeysFile::pathFor(const QString& journalPath)
{
    return journalPath + QStringLiteral("-keys");
}

QString KeptKeysFile::copyPathFor(const QString& journalPath, const QByteArray& publicKey)
{
    return pathFor(journalPath) + u'-' + KeyFingerprint::of(publicKey).replace(u' ', u'-');
}

std::optional<JournalKeys> KeptKeysFile::read(const QString& journalPath)
{
    return readFile(pathFor(journalPath));
}

QList<JournalKeys> KeptKeysFile::readAll(const QString& journalPath)
{
    QList<JournalKeys> all;
    if (std::optional<JournalKeys> kept = read(journalPath))
        all << *kept;
    const QFileInfo main(pathFor(journalPath));
    // The hyphen in the pattern keeps the main file out of the copies, and sorting by name makes
    // their order repeatable.
    const QStringList copies =
        main.dir().entryList({main.fileName() + QStringLiteral("-*")}, QDir::Files, QDir::Name);
    for (const QString& name : copies) {
        if (std::optional<JournalKeys> copy = readFile(main.dir().filePath(name)))
            all << *copy;
    }
    return all;
}

std::optional<JournalKeys> KeptKeysFile::readFor(const QString& journalPath,
                                                 const QByteArray& publicKey)
{
    std::optional<JournalKeys> best;
    for (const JournalKeys& keys : readAll(journalPath)) {
        // Of two equal sets the one read first stays, so the main file wins over a copy.
        if (keys.publicKey() == publicKey && !holdsAlready(best, keys))
            best = keys;
    }
    return best;
}

QString KeptKeysFile::write(const QString& journalPath, const JournalKeys& keys)
{
    const std::optional<JournalKeys> kept = read(journalPath);
    if (!kept || kept->sameKeysAs(keys))
        return writeFile(pathFor(journalPath), keys);
    const QString copy = copyPathFor(journalPath, keys.publicKey());
    if (holdsAlready(readFile(copy), keys))
        return {};
    return writeFile(copy, keys);
}

QString KeptKeysFile::replace(const QString& journalPath, const JournalKeys& old,
                              const JournalKeys& keys)
{
    const std::optional<JournalKeys> kept = read(journalPath);
    // A third key set found in the keys' place is kept aside as its copy, never lost.
    if (kept && !kept->sameKeysAs(old) && !kept->sameKeysAs(keys)) {
        // The third set is put aside before the main file is overwritten; if that fails, the main
        // file is left untouched.
        const QString copy = copyPathFor(journalPath, kept->publicKey());
        if (!holdsAlready(readFile(copy), *kept)) {
            if (const QString error = writeFile(copy, *kept); !error.isEmpty())
                return error;
        }
    }
    if (const QString error = writeFile(pathFor(journalPath), keys); !error.isEmpty())
        return error;
    // Removed only once the new keys are in place; a copy that is absent or cannot be removed does
    // not make the change fail.
    QFile::remove(copyPathFor(journalPath, old.publicKey()));
    return {};
}
