#pragma once

#include "journal/JournalRecord.h"

#include <QByteArray>
#include <QByteArrayView>

namespace Sealing {
struct KeyPair;
}

// The personal content of a record, sealed to the journal's public key: the name, the date
// line, the scores, the 57 answers and their times, the group and the report file's path.
// What is needed without the key stays outside it: the id, the moment the test finished, the
// program's version and the computer's name.
namespace SealedContent {

// The content as bytes (CBOR), before sealing.
QByteArray contentOf(const JournalRecord& record);
// Fills the personal fields of `record` from `content`; false, with `record` unchanged, where
// the bytes are not a content this program wrote.
bool readContent(QByteArrayView content, JournalRecord* record);

// The record's content sealed to `publicKey`; empty where the key is not one.
QByteArray seal(const JournalRecord& record, QByteArrayView publicKey);
// Opens `sealed` into the personal fields of `record`; false, with `record` unchanged, where it
// was sealed to other keys, or its bytes were changed.
bool open(QByteArrayView sealed, const Sealing::KeyPair& keys, JournalRecord* record);

} // namespace SealedContent
