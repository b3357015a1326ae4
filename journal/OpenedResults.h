#pragma once

#include "journal/JournalFilter.h"
#include "journal/JournalRow.h"
#include "logic/ValidityMarks.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

// The opened results of a protected journal, or of the journal server, as the list shows them,
// held in memory compactly: the names in one block of text and one of their search keys, the rest
// in a few dozen bytes a result, so that a million take some two hundred megabytes. The list
// searches, filters and sorts them here, the way the local journal's SQL does, without opening
// anything again. Not safe for several threads at once: whoever shares it, locks it.
//
// A result's key is its place here, which stays its own while it is held; a result removed and
// added again gets a new one.
class OpenedResults {
public:
    // The validity marks of the rows put here were made under `thresholds`: their words are
    // given back under the same.
    explicit OpenedResults(const ValidityThresholds& thresholds = {})
        : m_thresholds(thresholds)
    {
    }
    // Zeroes the names it held: what was opened goes from memory with it.
    ~OpenedResults();
    OpenedResults(const OpenedResults&) = delete;
    OpenedResults& operator=(const OpenedResults&) = delete;

    // Holds the result, or, where one with its id is held, replaces it. Returns its key.
    // `sequence` orders results that finished at the same moment, as the local journal's own
    // rows do; equal in that too, they follow their ids.
    qint64 put(const JournalRow& row, qint64 sequence = 0);
    void remove(const QUuid& id);
    // Puts the result held with `id` in `group` (none when empty), all else as it is.
    void setGroup(const QUuid& id, const QString& group);
    void clear();

    qint64 size() const { return m_live; }
    const ValidityThresholds& thresholds() const { return m_thresholds; }
    // The key of the result with `id`; none where it is not held.
    std::optional<qint64> keyOf(const QUuid& id) const;
    // Every id held, for whoever must find what went elsewhere.
    QList<QUuid> ids() const;

    // The keys of the results `query` covers, in its order; results equal in the column follow in
    // the order of their finishing, in the same direction, then of their sequence and their id.
    QList<qint64> keys(const JournalQuery& query);
    // The rows of those keys that are held.
    QList<JournalRow> rows(const QList<qint64>& keys) const;
    std::optional<JournalRow> row(qint64 key) const;
    // Every result `filter` covers, in the order of their finishing.
    QList<JournalRow> rowsCovered(const JournalFilter& filter);
    // The names of the groups held, in the order a person looks for them. Names that differ in
    // letter case alone are one group, under the spelling met first: "7б" is the "7Б" there is.
    QStringList groups() const;
    // The group's name as held, for a name typed in any letter case; `name` where none is held.
    QString groupSpelling(const QString& name) const;

private:
    struct Entry {
        QUuid id;
        qint64 finishedMs = 0;
        qint64 sequence = 0;
        qint32 offsetS = 0;
        qint32 localDay = 0; // the testee's local date, as a Julian day
        quint32 nameAt = 0;  // in m_names
        quint32 keyAt = 0;   // in m_nameKeys
        quint16 nameLength = 0;
        quint16 keyLength = 0;
        qint16 group = -1; // in m_groups; -1 for none
        qint16 host = -1;  // in m_hosts
        quint8 extraversion = 0;
        quint8 neuroticism = 0;
        quint8 lie = 0;
        bool live = false;
        // What the list shows of the validity marks (ValidityMarks), the pauses aside.
        quint8 marks = 0;
        quint8 timedAnswers = 0;
        quint8 fastAnswers = 0;
        quint8 longestRun = 0; // the top bit: the run is of "Да"
        quint8 yesCount = 0;
        qint32 medianHalfMs = -1; // twice the median, which may end in a half; -1: no times
    };

    JournalRow rowOf(qint32 index) const;
    QStringView nameKeyOf(const Entry& entry) const;
    qint16 internGroup(const QString& group);
    qint16 internHost(const QString& host);
    // The live entries in the column's ascending order; made once for each column and kept until
    // the results change.
    const std::vector<qint32>& order(JournalColumn column);
    // Which entries' names hold `part`'s key; none where there is no part to look for.
    std::optional<std::vector<quint8>> nameMatches(const QString& part) const;
    bool covers(const Entry& entry, const JournalFilter& filter, qint16 group) const;
    void compactIfWasteful();

    const ValidityThresholds m_thresholds;
    std::vector<Entry> m_entries;
    QHash<QUuid, qint32> m_indexOf;
    qint64 m_live = 0;
    QString m_names;
    // The search keys as UTF-8, each followed by a byte no key holds, so that a part is never
    // found across two.
    std::string m_nameKeys;
    // Where each key written into m_nameKeys begins, and whose it is, in the order written.
    std::vector<std::pair<quint32, qint32>> m_keyStarts;
    qint64 m_wasted = 0; // characters of names and keys no entry holds any more

    QStringList m_groups;
    QHash<QString, qint16> m_groupOf; // by the name in lower case
    QStringList m_hosts;
    QHash<QString, qint16> m_hostOf;

    QHash<int, std::vector<qint32>> m_orders; // by column, until the results change
};
