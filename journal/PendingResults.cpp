/*
 * Turns a record into a JSON file beside the journal and back again. Writing and listing build
 * file names from the same prefix and suffix, so a file made by write() is found by list() for the
 * same journal path. The path of a record depends on its id, so writing the same record again
 * replaces its file instead of adding a second. Nothing here deletes a waiting file: that is left
 * to the caller, once the journal has the record.
 */
#include "journal/PendingResults.h"

#include "journal/JournalError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>

namespace {

// fromJson() accepts exactly this name and version, so changing either leaves the files already
// waiting unread.
const QString formatName = QStringLiteral("velmora-pending-result");
constexpr int formatVersion = 1;

// Holding the journal's own file name keeps the results of two journals in one folder apart:
// "a.sqlite" gives "a.sqlite-pending-", "b.sqlite" gives "b.sqlite-pending-".
QString prefixOf(const QString& journalPath)
{
    return QFileInfo(journalPath).fileName() + QStringLiteral("-pending-");
}

const QString suffix = QStringLiteral(".json");

// The names differ by UUID, so this order is repeatable but says nothing of time; list() sorts by
// finishing afterwards.
QStringList pendingFiles(const QString& journalPath)
{
    const QDir folder = QFileInfo(journalPath).absoluteDir();
    return folder.entryList({prefixOf(journalPath) + u'*' + suffix}, QDir::Files, QDir::Name);
}

} // namespace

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
    // The moment and its offset from UTC are stored apart, so that the local time of the test
    // survives being read on a computer in another time zone. The keys must match those in
    // fromJson(), which reads a missing text or score as empty or 0 without complaint.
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

std::optional<JournalRecord> PendingResults::fromJson(const QByteArray& json)
{
    // Text that is not JSON gives a null document and so an empty object, which the format check
    // then turns away.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")).toString() != formatName ||
        object.value(QStringLiteral("version")).toInt() != formatVersion)
        return std::nullopt;
    JournalRecord record;
    record.id = QUuid::fromString(object.value(QStringLiteral("uuid")).toString());
    const QJsonValue finishedMs = object.value(QStringLiteral("finishedMs"));
    const QJsonArray answeredYes = object.value(QStringLiteral("answeredYes")).toArray();
    const QJsonArray responseMs = object.value(QStringLiteral("responseMs")).toArray();
    // A missing time would otherwise pass as 0, the start of 1970, and a null id could not tell
    // one record from another. Both lists must be as long as those of a fresh record, since the
    // loop below writes into them by index.
    if (record.id.isNull() || !finishedMs.isDouble() ||
        answeredYes.size() != qsizetype(record.answers.answeredYes.size()) ||
        responseMs.size() != qsizetype(record.answers.responseMs.size()))
        return std::nullopt;
    // With finishedMs 0 and utcOffsetS 10800 this is 03:00 on 1 January 1970, at UTC+3.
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

namespace {

// Why the file could not be written, in Russian; the system's own words go to the error output.
QString failureOf(const QSaveFile& file, qsizetype size)
{
    // The cause is worked out from the state of the folder after the failure. A place that can't
    // be written to is checked before free space; for 2000 bytes of JSON, less than 6096 bytes
    // available counts as no space, and whatever remains is an input or output error.
    const QString folder = QFileInfo(file.fileName()).absolutePath();
    const QStorageInfo volume(folder);
    JournalProblem problem = JournalProblem::InputOutput;
    if (volume.isReadOnly() || !QFileInfo(folder).isWritable())
        problem = JournalProblem::ReadOnly;
    else if (volume.bytesAvailable() < size + 4096)
        problem = JournalProblem::NoSpace;
    return JournalError::fromSystem(problem, file.fileName(), file.errorString()).reason();
}

} // namespace

QString PendingResults::write(const QString& journalPath, const JournalRecord& record)
{
    const QByteArray json = toJson(record);
    // The bytes go to a temporary file until commit() renames it. Permissions are narrowed before
    // the first byte is written, so the contents are at no moment open to others.
    QSaveFile file(pathFor(journalPath, record.id));
    if (!file.open(QIODevice::WriteOnly))
        return failureOf(file, json.size());
    // The name and the scores are the testee's: the user's alone, as the journal is.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(json) < 0 || !file.commit()) {
        // Taken before cancelWriting(), which puts an error of its own in place of the real one.
        const QString error = failureOf(file, json.size());
        file.cancelWriting();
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
        if (std::optional<JournalRecord> record = fromJson(file.readAll()))
            pending.append({file.fileName(), *record});
    }
    // Moments are compared, whatever their offsets; results finished at the same moment stay in
    // the order of their file names.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return a.record.finishedAt < b.record.finishedAt;
    });
    return pending;
}

// Files that list() would pass over count too, so this can be true while list() is empty.
bool PendingResults::anyWaiting(const QString& journalPath)
{
    return !pendingFiles(journalPath).isEmpty();
}
