#pragma once

#include "journal/JournalRecord.h"
#include "journal/SealedRow.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class OpenedKeys;

// The personal content of a record, as the journal and the journal server keep it: the name, the
// date line, the scores, the 57 answers and their times, the group and the report file's path.
// What is needed without the key stays outside it: the id, the moment the test finished and its
// offset from UTC, the program's version and the computer's name. The content names all of
// these, so that content moved onto another record does not open there, and a record whose
// clear columns were changed no longer opens (content written before it named the moment and the
// id alone).
//
// It is stored in one of two forms, told apart by its first byte: sealed to the journal's public
// key where the test was taken, which only the private key opens; or, once the psychologist has
// opened it, under the content key the private key gives (OpenedKeys), which opens about ten
// times faster. Before either, the content is padded (libsodium's ISO/IEC 7816-4 padding) to one
// of a few sizes, 768 bytes for any ordinary name, group and report path, so that what is stored
// says nothing of the name's length. Content stored unpadded by earlier versions opens as before.
namespace SealedContent {

enum class Form : char {
    SealedBox = 1,       // libsodium's sealed box, to the journal's public key
    UnderContentKey = 2, // XChaCha20-Poly1305 under the content key, bound to the record's id
};

// What stays in the clear beside a record's content, and binds the content to it. The texts are
// the caller's, looked at only during the call.
struct Outside {
    QUuid id;
    qint64 finishedMs = 0;
    qint32 offsetS = 0;
    QStringView hostName;
    QStringView programVersion;

    static Outside of(const JournalRecord& record);
    static Outside of(const SealedRow& row);
};

// The size content is padded to: 768 bytes (a name and a group of 60 letters each, with a report
// path of 100, take about 620), else the next power of two up to 4096, else the next multiple of
// 4096.
qsizetype paddedSize(qsizetype contentSize);

// The content as bytes, before sealing: a compact binary layout of its own, read back fast
// enough for a million records to be listed.
QByteArray contentOf(const JournalRecord& record);
// Fills the personal fields of `record` from `content`; false, with `record` unchanged, where the
// bytes are not a content this program wrote for the record with `record`'s id, moment, offset,
// computer and version.
bool readContent(QByteArrayView content, JournalRecord* record);

// What the journal's list shows of a record's content: all of it but the date line and the
// report's path, the answers and their times for the validity marks.
struct Summary {
    QString name;
    QString group;
    int extraversion = 0;
    int neuroticism = 0;
    int lie = 0;
    AnswerSheet answers;
};
bool readSummary(QByteArrayView content, const Outside& outside, Summary* summary);

// The record's content sealed to `publicKey`; empty where the key is not one.
QByteArray seal(const JournalRecord& record, QByteArrayView publicKey);
// The record's content under the content key of `keys`; empty where it could not be encrypted.
QByteArray encrypt(const JournalRecord& record, const OpenedKeys& keys);
// The form of stored content; none where its first byte names no form.
std::optional<Form> formOf(QByteArrayView stored);

// Opens stored content of either form into the personal fields of `record`, whose id and
// finishing moment say which record it must be; false, with `record` unchanged, where it was
// sealed to other keys, belongs to another record, or its bytes were changed.
bool open(QByteArrayView stored, const OpenedKeys& keys, JournalRecord* record);
// Opens what the list shows. Where the content is a sealed box and `underContentKey` is given, it
// receives the same content under the content key, as underContentKey() makes it, at no cost of a
// second opening.
bool openSummary(QByteArrayView stored, const OpenedKeys& keys, const Outside& outside,
                 Summary* summary, QByteArray* underContentKey = nullptr);
// The same content under the content key: what a sealed box is turned into once opened. Empty
// where it does not open as the content of the record `outside` describes.
QByteArray underContentKey(QByteArrayView stored, const OpenedKeys& keys, const Outside& outside);

} // namespace SealedContent
