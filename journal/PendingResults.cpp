/*
 * Keeps results that wait beside a journal as one JSON file each, in a clear or a sealed form.
 * Writing runs from write(), which chooses the form by the public key, through toJson() to
 * writeFile(), which replaces the file in one step. Reading runs from list(), which finds files by
 * name pattern, through fromJson(), which chooses the parser by version. sealAll() and resealAll()
 * join the two paths: they read with list() and write back under the same id, so the new form
 * takes the old file's place. The folder itself is the only state.
 */
#include "journal/PendingResults.h"

#include "journal/OpenedReading.h"

#include "journal/JournalError.h"
#include "journal/SealedContent.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>

namespace {

const QString formatName = QStringLiteral("velmora-pending-result");
// The version says which set of fields the object holds, so fromJson() can choose a parser. An
// absent version reads as 0, matches neither constant and is refused.
constexpr int formatVersion = 1;
// A result sealed to the journal's public key: its content is base64 of SealedContent's bytes.
constexpr int sealedVersion = 2;

// For "/data/journal.sqlite" this gives "journal.sqlite-pending-". With the journal's file name in
// front, the files of two journals in one folder stay apart.
QString prefixOf(const QString& journalPath)
{
    return QFileInfo(journalPath).fileName() + QStringLiteral("-pending-");
}

const QString suffix = QStringLiteral(".json");

// Matches by name alone and opens nothing, so a damaged file is listed too. The order by name is
// what list() falls back on for results that finished at the same moment.
QStringList pendingFiles(const QString& journalPath)
{
    const QDir folder = QFileInfo(journalPath).absoluteDir();
    return folder.entryList({prefixOf(journalPath) + u'*' + suffix}, QDir::Files, QDir::Name);
}

} // namespace

// The name depends on the journal and the id alone, so a result written again lands on its own
// earlier file. Sealing in place relies on this: a different name would leave the clear copy
// behind.
QString PendingResults::pathFor(const QString& journalPath, const QUuid& id)
{
    return QFileInfo(journalPath)
        .absoluteDir()
        .filePath(prefixOf(journalPath) + id.toString(QUuid::WithoutBraces) + suffix);
}

QByteArray PendingResults::toJson(const JournalRecord& record)
{
    QJsonArray answeredYes;
    for (const bool yes : record.answers.answeredYes)
        answeredYes.append(yes);
    QJsonArray responseMs;
    for (const qint32 ms : record.answers.responseMs)
        responseMs.append(ms);
    // The moment is stored as UTC milliseconds plus the offset in seconds, so that the testee's
    // local time can be restored as well as the instant: 10800 stands for three hours ahead of
    // UTC.
    const QJsonObject object{
        {QStringLiteral("format"), formatName},
        {QStringLiteral("version"), formatVersion},
        {QStringLiteral("uuid"), record.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("finishedMs"), record.finishedAt.toMSecsSinceEpoch()},
        {QStringLiteral("utcOffsetS"), record.finishedAt.offsetFromUtc()},
        {QStringLiteral("dateLine"), record.dateLine},
        {QStringLiteral("name"), record.name},
        {QStringLiteral("extraversion"), record.extraversion},
        {QStringLiteral("neuroticism"), record.neuroticism},
        {QStringLiteral("lie"), record.lie},
        {QStringLiteral("answeredYes"), answeredYes},
        {QStringLiteral("responseMs"), responseMs},
        {QStringLiteral("programVersion"), record.programVersion},
        {QStringLiteral("hostName"), record.hostName},
        {QStringLiteral("reportPath"), record.reportPath},
        {QStringLiteral("group"), record.group},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray PendingResults::toJson(const SealedRow& sealed)
{
    // The finishing time stays outside the sealed content, so waiting results can be sorted
    // without any key. Base64 is plain ASCII, so passing it through Latin-1 loses nothing.
    const QJsonObject object{
        {QStringLiteral("format"), formatName},
        {QStringLiteral("version"), sealedVersion},
        {QStringLiteral("uuid"), sealed.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("finishedMs"), sealed.finishedAt.toMSecsSinceEpoch()},
        {QStringLiteral("utcOffsetS"), sealed.finishedAt.offsetFromUtc()},
        {QStringLiteral("programVersion"), sealed.programVersion},
        {QStringLiteral("hostName"), sealed.hostName},
        {QStringLiteral("content"), QString::fromLatin1(sealed.content.toBase64())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

namespace {

// Insists on the id, the finishing time and both answer arrays; any other field that is absent
// becomes an empty string or 0 and does not fail the file.
std::optional<JournalRecord> clearRecordOf(const QJsonObject& object)
{
    JournalRecord record;
    record.id = QUuid::fromString(object.value(QStringLiteral("uuid")).toString());
    const QJsonValue finishedMs = object.value(QStringLiteral("finishedMs"));
    const QJsonArray answeredYes = object.value(QStringLiteral("answeredYes")).toArray();
    const QJsonArray responseMs = object.value(QStringLiteral("responseMs")).toArray();
    // The lengths must be settled here, because the loop below indexes both JSON arrays and both
    // arrays of the record by one counter.
    if (record.id.isNull() || !finishedMs.isDouble() ||
        answeredYes.size() != qsizetype(record.answers.answeredYes.size()) ||
        responseMs.size() != qsizetype(record.answers.responseMs.size()))
        return std::nullopt;
    // toInteger() keeps all 64 bits: a time such as 1700000000000 ms is far beyond the 2147483647
    // an int can hold. The offset in seconds fits an int easily.
    record.finishedAt =
        QDateTime::fromMSecsSinceEpoch(finishedMs.toInteger(), Qt::OffsetFromUTC,
                                       object.value(QStringLiteral("utcOffsetS")).toInt());
    record.dateLine = object.value(QStringLiteral("dateLine")).toString();
    record.name = object.value(QStringLiteral("name")).toString();
    record.extraversion = object.value(QStringLiteral("extraversion")).toInt();
    record.neuroticism = object.value(QStringLiteral("neuroticism")).toInt();
    record.lie = object.value(QStringLiteral("lie")).toInt();
    for (qsizetype i = 0; i < answeredYes.size(); ++i) {
        record.answers.answeredYes[i] = answeredYes[i].toBool();
        record.answers.responseMs[i] = responseMs[i].toInt();
    }
    record.programVersion = object.value(QStringLiteral("programVersion")).toString();
    record.hostName = object.value(QStringLiteral("hostName")).toString();
    record.reportPath = object.value(QStringLiteral("reportPath")).toString();
    // Absent from the files of programs that knew no groups: their results are in none.
    record.group = object.value(QStringLiteral("group")).toString();
    return record;
}

// Checks only that the content decodes and has a form SealedContent recognises. Nothing is opened,
// so no key is needed to list sealed results.
std::optional<SealedRow> sealedRowOf(const QJsonObject& object)
{
    SealedRow row;
    row.id = QUuid::fromString(object.value(QStringLiteral("uuid")).toString());
    const QJsonValue finishedMs = object.value(QStringLiteral("finishedMs"));
    // Strict decoding: a stray character fails the whole content, where the default would skip it
    // and yield different bytes.
    const auto content = QByteArray::fromBase64Encoding(
        object.value(QStringLiteral("content")).toString().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (row.id.isNull() || !finishedMs.isDouble() || !content ||
        !SealedContent::formOf(*content))
        return std::nullopt;
    row.finishedAt =
        QDateTime::fromMSecsSinceEpoch(finishedMs.toInteger(), Qt::OffsetFromUTC,
                                       object.value(QStringLiteral("utcOffsetS")).toInt());
    row.programVersion = object.value(QStringLiteral("programVersion")).toString();
    row.hostName = object.value(QStringLiteral("hostName")).toString();
    row.content = *content;
    return row;
}

} // namespace

// Text that is no JSON object becomes an empty object and fails the format check like a stranger's
// file. The path stays empty here; list() fills it in.
std::optional<PendingResults::Pending> PendingResults::fromJson(const QByteArray& json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    if (object.value(QStringLiteral("format")).toString() != formatName)
        return std::nullopt;
    const int version = object.value(QStringLiteral("version")).toInt();
    Pending pending;
    if (version == formatVersion) {
        const std::optional<JournalRecord> record = clearRecordOf(object);
        if (!record)
            return std::nullopt;
        pending.record = *record;
    } else if (version == sealedVersion) {
        pending.sealed = sealedRowOf(object);
        if (!pending.sealed)
            return std::nullopt;
        // Copied so that callers can sort and look up by `record` whichever form was read. The
        // record's other fields keep their defaults until the content is opened.
        pending.record.id = pending.sealed->id;
        pending.record.finishedAt = pending.sealed->finishedAt;
    } else {
        return std::nullopt;
    }
    return pending;
}

namespace {

// Why the file could not be written, in Russian; the system's own words go to the error output.
QString failureOf(const QSaveFile& file, qsizetype size)
{
    const QString folder = QFileInfo(file.fileName()).absolutePath();
    const QStorageInfo volume(folder);
    JournalProblem problem = JournalProblem::InputOutput;
    // A read-only place is looked for first, so it is named as such even when space is short too.
    // The spare 4096 bytes are a margin: a result of 3000 bytes counts as out of space below 7096
    // available. Whatever fits neither case stays an input/output error.
    if (volume.isReadOnly() || !QFileInfo(folder).isWritable())
        problem = JournalProblem::ReadOnly;
    else if (volume.bytesAvailable() < size + 4096)
        problem = JournalProblem::NoSpace;
    return JournalError::fromSystem(problem, file.fileName(), file.errorString()).reason();
}

// Writes `json` to `path`, whole or not at all.
QString writeFile(const QString& path, const QByteArray& json)
{
    // QSaveFile writes to a temporary file and renames it in commit(), so until then an earlier
    // file at `path` stays untouched. Unbuffered, a short write shows in the count write()
    // returns.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failureOf(file, json.size());
    // The name and the scores are the testee's: the user's alone, as the journal is.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(json) != json.size()) {
        // Taken before cancelWriting(), which sets an error of its own over the system's.
        const QString error = failureOf(file, json.size());
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return failureOf(file, json.size());
    return QString();
}

SealedRow sealedRowOf(const JournalRecord& record, const QByteArray& content)
{
    SealedRow row;
    row.id = record.id;
    row.finishedAt = record.finishedAt;
    row.programVersion = record.programVersion;
    row.hostName = record.hostName;
    row.content = content;
    return row;
}

} // namespace

// Form follows key: an empty `publicKey` means the clear form. When sealing fails nothing is
// written at all, and the result is not put down in the clear instead.
QString PendingResults::write(const QString& journalPath, const JournalRecord& record,
                              const QByteArray& publicKey)
{
    if (publicKey.isEmpty())
        return writeFile(pathFor(journalPath, record.id), toJson(record));
    const QByteArray content = SealedContent::seal(record, publicKey);
    if (content.isEmpty())
        return QStringLiteral("результат не удалось запечатать");
    return writeFile(pathFor(journalPath, record.id), toJson(sealedRowOf(record, content)));
}

// Stops at the first failure; files sealed before it stay sealed, and a later call skips them and
// goes on with the rest. `publicKey` must not be empty, since write() would take that for the
// clear form.
QString PendingResults::sealAll(const QString& journalPath, const QByteArray& publicKey)
{
    for (const Pending& pending : list(journalPath)) {
        if (pending.sealed)
            continue;
        if (const QString error = write(journalPath, pending.record, publicKey); !error.isEmpty())
            return error;
    }
    return QString();
}

// Has to run while `from` can still open the old content. As in sealAll(), a failure leaves the
// files already done under the new key, and `publicKey` must not be empty.
QString PendingResults::resealAll(const QString& journalPath, const OpenedKeys& from,
                                  const QByteArray& publicKey)
{
    for (const Pending& pending : list(journalPath)) {
        if (!pending.sealed)
            continue;
        // The record starts from the fields kept outside the seal, and open() is given it to
        // complete; write() needs it whole to seal it again.
        JournalRecord record = OpenedReading::outsideOf(*pending.sealed);
        if (!SealedContent::open(pending.sealed->content, from, &record))
            continue;
        if (const QString error = write(journalPath, record, publicKey); !error.isEmpty())
            return error;
    }
    return QString();
}

QList<PendingResults::Pending> PendingResults::list(const QString& journalPath)
{
    QList<Pending> pending;
    const QDir folder = QFileInfo(journalPath).absoluteDir();
    for (const QString& name : pendingFiles(journalPath)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<Pending> read = fromJson(file.readAll())) {
            read->path = file.fileName();
            pending.append(*read);
        }
    }
    // Compares instants, not local clock times: 12:00 at +03:00 comes before 10:00 UTC. Being
    // stable, the sort leaves equal moments in the order of their file names.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return a.record.finishedAt < b.record.finishedAt;
    });
    return pending;
}

// Can be true while list() is empty, when the files there cannot be read as results. It suits a
// cheap first check, not a count.
bool PendingResults::anyWaiting(const QString& journalPath)
{
    return !pendingFiles(journalPath).isEmpty();
}
