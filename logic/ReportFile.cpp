#include "logic/ReportFile.h"

#include "logic/Windows1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

QString cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удается создать файл \"%1\".\n%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString shortWrite()
{
    return QStringLiteral("Файл записан не полностью.");
}

// Why a write failed: the system's reason, or, where a write was cut short without one (a disk
// that took only part of it), that.
QString writeFailure(const QFileDevice& file)
{
    return file.error() == QFileDevice::NoError ? shortWrite() : file.errorString();
}

// A folder that takes no new file takes no temporary file either, yet the user may be allowed to
// write the file that is there. Only then is the report written into the file in place.
bool onlyWritableInPlace(const QString& path)
{
    const QFileInfo target(path);
    return target.isFile() && target.isWritable() && target.isReadable() &&
           !QFileInfo(target.absolutePath()).isWritable();
}

// Written over in place, a failure cannot leave the old file as it was. The file is read back, so
// that a write that did not take all of the report is reported, never taken for a save.
ReportFile::WriteResult writeInPlace(const QString& path, const QByteArray& bytes,
                                     SaveTarget::Readers readers)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return {false, cannotCreate(path, file.errorString())};
    // Only its owner may change a file's mode; another's file the user may write keeps its own.
    if (readers == SaveTarget::Readers::OwnerOnly)
        SaveTarget::keepToOwner(path);
    if (file.write(bytes) != bytes.size())
        return {false, cannotCreate(path, writeFailure(file))};
    file.close();
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != bytes)
        return {false, cannotCreate(path, shortWrite())};
    return {true, QString()};
}

} // namespace

bool ReportFile::canEncode(const QString& text)
{
    return Windows1251::encode(text).has_value();
}

ReportFile::Encoded ReportFile::encode(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line; it does not start another
    QString withLineEnds;
    for (const QString& line : lines)
        withLineEnds += line + QStringLiteral("\r\n");

    if (auto bytes = Windows1251::encode(withLineEnds))
        return {*bytes, QString()};
    const QChar bad = Windows1251::firstUnencodable(withLineEnds);
    return {QByteArray(),
            QStringLiteral("Символ «%1» (U+%2) нельзя записать в кодировке Windows-1251.")
                .arg(bad)
                .arg(QString::number(bad.unicode(), 16).toUpper(), 4, u'0')};
}

ReportFile::WriteResult ReportFile::write(const QString& path, const QString& text,
                                          SaveTarget::Readers readers)
{
    const Encoded encoded = encode(text);
    if (!encoded.error.isEmpty())
        return {false, cannotCreate(path, encoded.error)};
    // Asked before anything else: a refused file is not written in place either.
    if (const QString refused = SaveTarget::refusal(path); !refused.isEmpty())
        return {false, cannotCreate(path, refused)};

    QSaveFile file(path);
    if (const QString failed = SaveTarget::open(file, readers); !failed.isEmpty()) {
        if (onlyWritableInPlace(path))
            return writeInPlace(path, encoded.bytes, readers);
        return {false, cannotCreate(path, failed)};
    }
    if (file.write(encoded.bytes) != encoded.bytes.size()) {
        const QString reason = writeFailure(file);
        file.cancelWriting();
        return {false, cannotCreate(path, reason)};
    }
    if (!file.commit())
        return {false, cannotCreate(path, file.errorString())};
    return {true, QString()};
}
