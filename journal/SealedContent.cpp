/*
 * Converts the personal fields of a journal record to a CBOR map and back, and hands the bytes to
 * Sealing for the sealed form. Sealing a record builds the map first and seals its bytes. Opening
 * goes the other way: the bytes are unsealed, then checked value by value before the record is
 * touched. Both directions share the key numbers and the format number.
 */
#include "journal/SealedContent.h"

#include "vault/Sealing.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace SealedContent {

namespace {

// Keys of the CBOR map: small integers, so that a sealed record stays small.
enum Key : qint64 {
    // These numbers are stored in the sealed bytes, so renumbering one makes existing records
    // unreadable or misread.
    Format = 0,
    Name = 1,
    DateLine = 2,
    Extraversion = 3,
    Neuroticism = 4,
    Lie = 5,
    Answers = 6, // one byte for each item, 0 or 1
    Times = 7,   // an array of 57 milliseconds
    Group = 8,
    ReportPath = 9,
};

constexpr qint64 format = 1;

// The type is tested first because toInteger() gives 0 for a string or a missing value, which
// would pass as a score of 0.
bool inRange(const QCborValue& value, qint64 low, qint64 high)
{
    return value.isInteger() && value.toInteger() >= low && value.toInteger() <= high;
}

} // namespace

QByteArray contentOf(const JournalRecord& record)
{
    QByteArray answers(AnswerKey::ItemCount, '\0');
    QCborArray times;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        answers[i] = record.answers.answeredYes[i] ? 1 : 0;
        times.append(record.answers.responseMs[i]);
    }
    const QCborMap content{
        {Format, format},
        {Name, record.name},
        {DateLine, record.dateLine},
        {Extraversion, record.extraversion},
        {Neuroticism, record.neuroticism},
        {Lie, record.lie},
        {Answers, answers},
        {Times, times},
        {Group, record.group},
        {ReportPath, record.reportPath},
    };
    return content.toCborValue().toCbor();
}

bool readContent(QByteArrayView content, JournalRecord* record)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(content.toByteArray(), &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return false;
    const QCborMap map = value.toMap();
    // A missing key or another type gives an empty array here, which the size checks below refuse.
    const QByteArray answers = map.value(Answers).toByteArray();
    const QCborArray times = map.value(Times).toArray();
    // A missing format reads as 0 and is refused like any number but 1. The score limits are the
    // key's item counts: 9 + 15 for extraversion, 24 for neuroticism, 6 + 3 for lie.
    if (map.value(Format).toInteger() != format || !map.value(Name).isString() ||
        !map.value(DateLine).isString() || !inRange(map.value(Extraversion), 0, 24) ||
        !inRange(map.value(Neuroticism), 0, 24) || !inRange(map.value(Lie), 0, 9) ||
        answers.size() != AnswerKey::ItemCount || times.size() != AnswerKey::ItemCount ||
        !map.value(Group).isString() || !map.value(ReportPath).isString())
        return false;
    // Filled aside, so that a bad value at a late item leaves the record as it was.
    AnswerSheet sheet;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        if ((answers[i] != 0 && answers[i] != 1) || !inRange(times[i], 0, INT32_MAX))
            return false;
        sheet.answeredYes[i] = answers[i] == 1;
        // The range check above keeps this narrowing from losing anything.
        sheet.responseMs[i] = qint32(times[i].toInteger());
    }
    record->name = map.value(Name).toString();
    record->dateLine = map.value(DateLine).toString();
    record->extraversion = int(map.value(Extraversion).toInteger());
    record->neuroticism = int(map.value(Neuroticism).toInteger());
    record->lie = int(map.value(Lie).toInteger());
    record->answers = sheet;
    record->group = map.value(Group).toString();
    record->reportPath = map.value(ReportPath).toString();
    return true;
}

QByteArray seal(const JournalRecord& record, QByteArrayView publicKey)
{
    return Sealing::seal(contentOf(record), publicKey);
}

bool open(QByteArrayView sealed, const Sealing::KeyPair& keys, JournalRecord* record)
{
    QByteArray content;
    return Sealing::open(sealed, keys, &content) && readContent(content, record);
}

} // namespace SealedContent
