#pragma once

#include "journal/JournalError.h"
#include "journal/SealedContent.h"
#include "journal/SealedRow.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <utility>

class Journal;
class OpenedKeys;

// The journal's index of the results the psychologist has been shown: for each, its id, when and
// where it was taken, and a MAC, under a key only the journal's private key gives, over what the
// list and the detail showed of it (its clear columns, the name, the scores, the answers and their
// times; not its group or its report's path, which Velmora itself changes later). A result in the
// index whose content no longer gives its MAC, or that no longer opens, was changed outside the
// program; one gone from the journal with its entry left, was deleted outside it. Velmora deletes
// an entry with its result.
namespace SeenResults {

struct Entry {
    QUuid id;
    QDateTime finishedAt; // carrying its offset from UTC
    QString hostName;
    QByteArray mac;
};

// The MAC of what was shown of `row`, opened as `summary`: keyed BLAKE2b (libsodium's generic
// hash) under the keys' seen key. Empty where it could not be made.
QByteArray macOf(const OpenedKeys& keys, const SealedRow& row, const SealedContent::Summary& summary);

// Every entry of the journal's index, by id.
JournalError read(Journal& journal, QHash<QUuid, Entry>* entries);
// Puts `entries` in the index, each in place of any of its id, a thousand to a transaction.
JournalError note(Journal& journal, const QList<Entry>& entries);

// The sentences that name, for the window, results seen before that were changed, or deleted,
// outside the program; empty where there are none.
QString changedSentence(const QList<SealedRow>& rows);
QString removedSentence(const QList<Entry>& entries);

} // namespace SeenResults

// The index as a source's loader goes through a journal with it: each result opened is held to
// its entry, and what was seen before and is changed or gone is gathered to be named once.
class SeenCheck {
public:
    // Reads the index anew; where it cannot be read, nothing is checked until it can.
    void load(Journal& journal);
    // Whether a result that opened may be shown: not where it was seen with another MAC. One not
    // seen before is noted, to be put in the index (takeNew()).
    bool admit(const SealedRow& row, const QByteArray& mac);
    // Whether a result that did not open was seen before: then it was changed outside.
    bool changedIfSeen(const SealedRow& row);
    // After the whole journal was read: the entries whose result is not among `present`.
    void findRemoved(const QSet<QUuid>& present);
    // The entries to put in the index, and the sentence naming what was found, each once.
    QList<SeenResults::Entry> takeNew() { return std::exchange(m_new, {}); }
    QString takeSentence();

private:
    bool m_loaded = false;
    QHash<QUuid, SeenResults::Entry> m_seen;
    QList<SeenResults::Entry> m_new;
    QList<SealedRow> m_changed;
    QList<SeenResults::Entry> m_removed;
    QSet<QUuid> m_named; // changed or removed, named already
};
