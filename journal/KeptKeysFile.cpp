#include "journal/KeptKeysFile.h"

#include <QFile>
#include <QSaveFile>

QString KeptKeysFile::pathFor(const QString& journalPath)
{
    return journalPath + QStringLiteral("-keys");
}

std::optional<JournalKeys> KeptKeysFile::read(const QString& journalPath)
{
    QFile file(pathFor(journalPath));
    // A key set is a few hundred bytes: anything much larger is not one.
    constexpr qint64 largest = 64 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest)
        return std::nullopt;
    return JournalKeys::fromBytes(file.readAll());
}

QString KeptKeysFile::write(const QString& journalPath, const JournalKeys& keys)
{
    const QByteArray bytes = keys.toBytes();
    QSaveFile file(pathFor(journalPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    return file.commit() ? QString() : file.errorString();
}
