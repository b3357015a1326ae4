#include "journal/JournalHeader.h"

#include "journal/JournalSchema.h"
#include "journal/JournalSqlite.h"
#include "journal/SqliteFile.h"

#include <QtEndian>

using namespace JournalSqlite;

namespace {

JournalError newerVersionOf(int version)
{
    return {JournalProblem::Newer,
            QStringLiteral("версия журнала %1, эта программа знает версии до %2")
                .arg(version)
                .arg(JournalSchema::currentVersion())};
}

// Why SQLite would refuse this 100-byte header, by the rules of its file format; empty when the
// header is well-formed. Only then does anything else it says (whose file it is, which version)
// mean something: a header with bytes overwritten says nothing about its owner.
QString headerFault(const QByteArray& header)
{
    const auto byteAt = [&header](int offset) { return int(quint8(header.at(offset))); };
    const int pageSizeField = qFromBigEndian<quint16>(header.constData() + 16);
    const int pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("размер страницы %1").arg(pageSizeField);
    const int writeVersion = byteAt(18);
    const int readVersion = byteAt(19);
    if (writeVersion < 1 || writeVersion > 2 || readVersion < 1 || readVersion > 2)
        return QStringLiteral("версия формата файла %1/%2").arg(writeVersion).arg(readVersion);
    // SQLite needs at least 480 usable bytes on a page.
    if (pageSize - byteAt(20) < 480)
        return QStringLiteral("резерв страницы %1 байт").arg(byteAt(20));
    if (byteAt(21) != 64 || byteAt(22) != 32 || byteAt(23) != 32)
        return QStringLiteral("доли полезной нагрузки %1/%2/%3")
            .arg(byteAt(21))
            .arg(byteAt(22))
            .arg(byteAt(23));
    const quint32 schemaFormat = qFromBigEndian<quint32>(header.constData() + 44);
    if (schemaFormat > 4)
        return QStringLiteral("формат схемы %1").arg(schemaFormat);
    return {};
}

// Files larger than this are not copied into memory to be probed: they are taken at their
// header's word.
constexpr qint64 largestProbedFile = 64 << 20;

// Whether SQLite can read the file as a database at all. A copy of it is read in memory, so that
// nothing about the file changes and no lock or log is touched. Only what SQLite calls damaged or
// not a database is an error here; anything else is left to the opening proper.
JournalError probeReadable(const QString& path, qint64 size)
{
    if (size > largestProbedFile)
        return {};
    const SqliteFile::Read read = SqliteFile::readStart(path, size);
    if (read.size < 0)
        return {};
    const SqliteFile::Verdict verdict = SqliteFile::readInMemory(read.bytes);
    if (verdict.code == 0)
        return {};
    const JournalError error = errorOfCode(verdict.code, verdict.text, path);
    return error.replaceable() ? error : JournalError();
}

// What the file's own header says, read before SQLite opens the file: a file that is not a
// journal of ours, or is a newer one, must not be changed even by opening it in WAL mode. A header
// SQLite would refuse, or a file SQLite cannot read, is damaged whatever its header claims.
// Read through SQLite's file layer: this process may have the journal open already, and a plain
// read would drop that connection's locks (see SqliteFile).
JournalError checkHeaderOf(const QString& path)
{
    const SqliteFile::Read read = SqliteFile::readStart(path, 100);
    if (read.size < 0)
        return JournalError::fromSystem(JournalProblem::ReadOnly, path, read.error);
    const QByteArray& header = read.bytes;
    if (header.isEmpty())
        return {}; // a new journal
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return {JournalProblem::NotADatabase, QString()};
    if (const QString fault = headerFault(header); !fault.isEmpty())
        return {JournalProblem::Damaged, QStringLiteral("заголовок: %1").arg(fault)};
    const auto userVersion = qFromBigEndian<qint32>(header.constData() + 60);
    const auto applicationId = qFromBigEndian<qint32>(header.constData() + 68);
    const bool foreign = applicationId != 0 && applicationId != JournalSchema::ApplicationId;
    if (!foreign && userVersion <= JournalSchema::currentVersion())
        return {}; // ours: SQLite's own opening finds any damage
    if (JournalError unreadable = probeReadable(path, read.size); !unreadable.ok())
        return unreadable;
    return foreign ? JournalError{JournalProblem::Foreign, QString()} : newerVersionOf(userVersion);
}

} // namespace

JournalError JournalHeader::newerVersion(int version)
{
    return newerVersionOf(version);
}

JournalError JournalHeader::check(const QString& path)
{
    return checkHeaderOf(path);
}
