/*
 * Keeps opened results in memory as small fixed entries and answers the list's filtering and
 * sorting from them. Names lie in one long text and their search keys in another, and entries
 * point into both by offset and length. A result's key is its entry's index plus one and holds
 * until clear(), since a removed entry stays as a dead slot. keys() walks a cached sort order,
 * dropping what the name search and the filter do not cover, and rows() then builds the rows asked
 * for. Nothing here locks, and even keys() may change the cached orders, so callers must take
 * turns.
 */
#include "journal/OpenedResults.h"

#include "journal/GroupName.h"
#include "journal/NameKey.h"
#include "logic/AnswerKey.h"
#include "logic/Temperament.h"

#include <QDate>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr qint64 msPerDay = 24 * 60 * 60 * 1000;
constexpr qint64 epochJulianDay = 2440588; // 1970-01-01

// The Julian day of the testee's local date, the number QDate::toJulianDay gives, so that covers()
// compares plain integers. Times before 1970 round down, not towards zero: -1 ms at offset 0 gives
// day -1, that is 2440587, 31 December 1969.
qint32 localDayOf(qint64 finishedMs, qint32 offsetS)
{
    const qint64 localMs = finishedMs + qint64(offsetS) * 1000;
    const qint64 days = localMs >= 0 ? localMs / msPerDay : -((-localMs + msPerDay - 1) / msPerDay);
    return qint32(days + epochJulianDay);
}

// The search key as UTF-8, where a part is found by its bytes: UTF-8 is found only where a
// character begins, and a byte search with a skip table is several times faster than one over
// UTF-16. No key holds the separator.
QByteArray searchKeyOf(const QString& name)
{
    // Stored names and the part searched for both pass through here, so the two sides are folded
    // alike.
    QByteArray key = nameKey(name).toUtf8();
    key.replace('\0', ' ');
    return key;
}

// Zeroes a text in place before it is freed, so that the names held last leave no copy in freed
// memory. (What the blocks left behind as they grew is the allocator's, as with any text.)
void wipe(QString& text)
{
    // A text shared with another holder is that holder's to free.
    if (!text.isEmpty() && text.isDetached())
        std::memset(static_cast<void*>(const_cast<QChar*>(text.constData())), 0,
                    size_t(text.size()) * sizeof(QChar));
    text.clear();
    text.squeeze();
}

void wipe(std::string& text)
{
    // Zeroed before clear(), while size() still tells how much text there is.
    std::memset(text.data(), 0, text.size());
    text.clear();
    text.shrink_to_fit();
}

} // namespace

OpenedResults::~OpenedResults()
{
    clear();
}

// Entries, offsets and interned indexes refer to one another, so they go together. Numbering
// starts again from 1 afterwards: keys handed out earlier must not be used. The thresholds stay.
void OpenedResults::clear()
{
    wipe(m_names);
    wipe(m_nameKeys);
    m_entries.clear();
    m_indexOf.clear();
    m_keyStarts.clear();
    m_live = 0;
    m_wasted = 0;
    m_groups.clear();
    m_groupOf.clear();
    m_hosts.clear();
    m_hostOf.clear();
    m_orders.clear();
}

// Gives a group its small index, or -1 for none. Spellings that differ only in case share an
// index, and the one met first is shown. Groups no longer used keep their place, so that the
// indexes held in entries stay right.
qint16 OpenedResults::internGroup(const QString& group)
{
    const QString name = GroupName::normalized(group);
    if (name.isEmpty())
        return -1;
    const QString folded = name.toLower();
    if (const auto found = m_groupOf.constFind(folded); found != m_groupOf.cend())
        return *found;
    const auto index = qint16(m_groups.size());
    m_groups << name;
    m_groupOf.insert(folded, index);
    return index;
}

// Unlike groups, computer names are matched exactly, case included.
qint16 OpenedResults::internHost(const QString& host)
{
    if (const auto found = m_hostOf.constFind(host); found != m_hostOf.cend())
        return *found;
    const auto index = qint16(m_hosts.size());
    m_hosts << host;
    m_hostOf.insert(host, index);
    return index;
}

// Adds a result or replaces the one with the same id, and returns its key. A replaced result keeps
// its entry and so its key; `sequence` orders results that finished in the same millisecond.
qint64 OpenedResults::put(const JournalRow& row, qint64 sequence)
{
    qint32 index = -1;
    if (const auto known = m_indexOf.constFind(row.id); known != m_indexOf.cend()) {
        index = *known;
        const Entry& old = m_entries[size_t(index)];
        // The old text stays in the blocks as waste until they are compacted.
        m_wasted += old.nameLength + old.keyLength;
    } else {
        index = qint32(m_entries.size());
        m_entries.emplace_back();
        m_indexOf.insert(row.id, index);
        ++m_live;
    }
    Entry& entry = m_entries[size_t(index)];
    entry.id = row.id;
    entry.finishedMs = row.finishedAt.toMSecsSinceEpoch();
    entry.sequence = sequence;
    entry.offsetS = row.finishedAt.offsetFromUtc();
    entry.localDay = localDayOf(entry.finishedMs, entry.offsetS);
    // Lengths are held in 16 bits, so the name is cut to fit. Its key is cut again below, since
    // UTF-8 can be longer: 40000 Cyrillic letters fit as a name but make 80000 bytes, of which
    // 65535 are kept.
    const QString name = row.name.left(std::numeric_limits<quint16>::max());
    entry.nameAt = quint32(m_names.size());
    entry.nameLength = quint16(name.size());
    m_names += name;
    const QByteArray key = searchKeyOf(name).left(std::numeric_limits<quint16>::max());
    entry.keyAt = quint32(m_nameKeys.size());
    entry.keyLength = quint16(key.size());
    m_nameKeys.append(key.constData(), size_t(key.size()));
    // The zero ends the key, so that a part is never found across two neighbours: after "анна" and
    // "олег", "ао" finds nothing.
    m_nameKeys.push_back('\0');
    // Keys are appended at the end, so the starts stay in ascending order, which nameMatches
    // relies on. A replaced result leaves its former start behind, told apart there by its offset.
    m_keyStarts.emplace_back(entry.keyAt, index);
    entry.group = internGroup(row.group);
    entry.host = internHost(row.hostName);
    // Brought into the scales' ranges, so that a stray value cannot wrap round in a byte.
    entry.extraversion = quint8(std::clamp(row.extraversion, 0, 24));
    entry.neuroticism = quint8(std::clamp(row.neuroticism, 0, 24));
    entry.lie = quint8(std::clamp(row.lie, 0, 9));
    entry.live = true;
    const ValidityMarks& validity = row.validity;
    entry.marks = quint8(validity.marks.toInt());
    entry.timedAnswers = quint8(validity.timedAnswers);
    entry.fastAnswers = quint8(validity.fastAnswers);
    // The low seven bits hold the length and the top bit says whether the run was of yes answers:
    // a run of 12 yes is 12 + 128 = 140. The length must stay below 128.
    entry.longestRun = quint8(validity.longestRun | (validity.longestRunYes ? 0x80 : 0));
    entry.yesCount = quint8(validity.yesCount);
    // Doubled, so that a median halfway between two whole milliseconds survives: 1234.5 is kept as
    // 2469. -1 means there is no median.
    entry.medianHalfMs = validity.medianMs ? qint32(std::lround(*validity.medianMs * 2)) : -1;
    // A new or changed result may move in the order of any column.
    m_orders.clear();
    compactIfWasteful();
    return index + 1;
}

// The entry is marked dead, not erased: erasing would shift the keys of those after it. The same
// id put again later gets a new entry and key. An unknown id is ignored.
void OpenedResults::remove(const QUuid& id)
{
    const auto found = m_indexOf.constFind(id);
    if (found == m_indexOf.cend())
        return;
    Entry& entry = m_entries[size_t(*found)];
    entry.live = false;
    m_wasted += entry.nameLength + entry.keyLength;
    m_indexOf.erase(found);
    --m_live;
    m_orders.clear();
    compactIfWasteful();
}

void OpenedResults::setGroup(const QUuid& id, const QString& group)
{
    const auto found = m_indexOf.constFind(id);
    if (found == m_indexOf.cend())
        return;
    // No other column's order depends on the group, so just that one is dropped.
    m_entries[size_t(*found)].group = internGroup(group);
    m_orders.remove(int(JournalColumn::Group));
}

// Replaced and removed names stay in the blocks until they are half waste: then the blocks are
// written anew with what the entries hold.
void OpenedResults::compactIfWasteful()
{
    // Characters and bytes are summed as they are, a rough measure. With 1200000 wasted of 2000000
    // held the blocks are rewritten; of 3000000 they are not, nor for any waste below 1048576.
    const qint64 held = qint64(m_names.size()) + qint64(m_nameKeys.size());
    if (m_wasted < (1 << 20) || m_wasted * 2 < held)
        return;
    QString names;
    names.reserve(m_names.size());
    std::string keys;
    keys.reserve(m_nameKeys.size());
    std::vector<std::pair<quint32, qint32>> starts;
    starts.reserve(size_t(m_live));
    // Entries keep their indexes and get new offsets; taken in index order, the new starts ascend
    // again. Dead entries keep offsets into the old blocks, so their text must not be read.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (!entry.live)
            continue;
        const QStringView name = QStringView(m_names).mid(entry.nameAt, entry.nameLength);
        entry.nameAt = quint32(names.size());
        names += name;
        const quint32 keyAt = quint32(keys.size());
        keys.append(m_nameKeys, entry.keyAt, entry.keyLength);
        keys.push_back('\0');
        entry.keyAt = keyAt;
        starts.emplace_back(keyAt, qint32(i));
    }
    // The old blocks are zeroed before the new ones take their place, while they can still be
    // reached.
    wipe(m_names);
    wipe(m_nameKeys);
    m_names = std::move(names);
    m_nameKeys = std::move(keys);
    m_keyStarts = std::move(starts);
    m_wasted = 0;
}

std::optional<qint64> OpenedResults::keyOf(const QUuid& id) const
{
    const auto found = m_indexOf.constFind(id);
    if (found == m_indexOf.cend())
        return std::nullopt;
    return *found + 1;
}

QList<QUuid> OpenedResults::ids() const
{
    return m_indexOf.keys();
}

// Expects the index of a live entry; row() checks that for keys from outside.
JournalRow OpenedResults::rowOf(qint32 index) const
{
    const Entry& entry = m_entries[size_t(index)];
    JournalRow row;
    row.key = index + 1;
    row.id = entry.id;
    row.finishedAt =
        QDateTime::fromMSecsSinceEpoch(entry.finishedMs, Qt::OffsetFromUTC, entry.offsetS);
    row.name = m_names.mid(entry.nameAt, entry.nameLength);
    row.extraversion = entry.extraversion;
    row.neuroticism = entry.neuroticism;
    row.lie = entry.lie;
    row.hostName = entry.host >= 0 ? m_hosts.at(entry.host) : QString();
    row.group = entry.group >= 0 ? m_groups.at(entry.group) : QString();
    ValidityMarks& validity = row.validity;
    // The thresholds are one set for the whole list, so entries do not carry them.
    validity.thresholds = m_thresholds;
    validity.marks = ValidityMarks::Marks::fromInt(entry.marks);
    validity.timedAnswers = entry.timedAnswers;
    validity.fastAnswers = entry.fastAnswers;
    validity.longestRun = entry.longestRun & 0x7f;
    validity.longestRunYes = (entry.longestRun & 0x80) != 0;
    validity.yesCount = entry.yesCount;
    validity.yesShare = double(entry.yesCount) / AnswerKey::ItemCount;
    validity.lie = entry.lie;
    if (entry.medianHalfMs >= 0)
        validity.medianMs = entry.medianHalfMs / 2.0;
    return row;
}

// A key may outlive its result: out of range or removed, it gives nothing.
std::optional<JournalRow> OpenedResults::row(qint64 key) const
{
    if (key < 1 || key > qint64(m_entries.size()) || !m_entries[size_t(key - 1)].live)
        return std::nullopt;
    return rowOf(qint32(key - 1));
}

// Keys without a result are skipped, so the answer may be shorter than `keys`: match rows by their
// key, not by position.
QList<JournalRow> OpenedResults::rows(const QList<qint64>& keys) const
{
    QList<JournalRow> rows;
    rows.reserve(keys.size());
    for (const qint64 key : keys) {
        if (std::optional<JournalRow> found = row(key))
            rows.append(std::move(*found));
    }
    return rows;
}

QStringList OpenedResults::groups() const
{
    // m_groups also remembers groups that no result has any more, so those in use are marked
    // first.
    std::vector<bool> held(size_t(m_groups.size()), false);
    for (const Entry& entry : m_entries) {
        if (entry.live && entry.group >= 0)
            held[size_t(entry.group)] = true;
    }
    QStringList names;
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (held[size_t(i)])
            names << m_groups.at(i);
    }
    GroupName::sortForPeople(names);
    return names;
}

// The spelling shown for a group that is known under any case; an unknown name comes back as
// given.
QString OpenedResults::groupSpelling(const QString& name) const
{
    const auto found = m_groupOf.constFind(GroupName::normalized(name).toLower());
    return found == m_groupOf.cend() ? name : m_groups.at(*found);
}

// The live entries' indexes in ascending order of the column, sorted on first use and kept until a
// change. The reference points into the cache: use it before anything is put, removed or sorted by
// another column.
const std::vector<qint32>& OpenedResults::order(JournalColumn column)
{
    const int slot = int(column);
    if (const auto cached = m_orders.constFind(slot); cached != m_orders.cend())
        return *cached;
    std::vector<qint32> indices;
    indices.reserve(size_t(m_live));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].live)
            indices.push_back(qint32(i));
    }
    // Each group's and computer's place among the others: in the order the group filter lists
    // the groups (none first), and by the computer's name.
    std::vector<int> groupPlace(size_t(m_groups.size()));
    std::vector<int> hostPlace(size_t(m_hosts.size()));
    if (column == JournalColumn::Group) {
        QStringList names = m_groups;
        GroupName::sortForPeople(names);
        for (int i = 0; i < names.size(); ++i)
            groupPlace[size_t(m_groupOf.value(names.at(i).toLower()))] = i;
    } else if (column == JournalColumn::Host) {
        // Computers first met as lab-07, then lab-02, get the places 1 and 0, so that comparing
        // two entries takes numbers, not texts.
        QStringList names = m_hosts;
        std::sort(names.begin(), names.end());
        for (int i = 0; i < names.size(); ++i)
            hostPlace[size_t(m_hostOf.value(names.at(i)))] = i;
    }
    // The column's value as a number. No group gives -1 and comes before every group; the
    // finishing time gives 0 throughout, which leaves the order to byFinish.
    const auto value = [&](const Entry& e) -> int {
        switch (column) {
        case JournalColumn::Extraversion:
            return e.extraversion;
        case JournalColumn::Neuroticism:
            return e.neuroticism;
        case JournalColumn::Lie:
            return e.lie;
        case JournalColumn::Temperament:
            return Temperament::sortRank(e.extraversion, e.neuroticism);
        case JournalColumn::Group:
            return e.group < 0 ? -1 : groupPlace[size_t(e.group)];
        case JournalColumn::Host:
            return e.host < 0 ? -1 : hostPlace[size_t(e.host)];
        case JournalColumn::Validity:
            return ValidityMarks::rank(ValidityMarks::Marks::fromInt(e.marks));
        case JournalColumn::Finished:
        case JournalColumn::Name:
            return 0;
        }
        return 0;
    };
    // Settles equal values by time, then sequence, then id. Ids differ between live entries, so no
    // two tie, and the order comes out the same although std::sort is not stable.
    const auto byFinish = [this](qint32 a, qint32 b) {
        const Entry& x = m_entries[size_t(a)];
        const Entry& y = m_entries[size_t(b)];
        if (x.finishedMs != y.finishedMs)
            return x.finishedMs < y.finishedMs;
        if (x.sequence != y.sequence)
            return x.sequence < y.sequence;
        return x.id < y.id;
    };
    if (column == JournalColumn::Name) {
        // Names are compared by the bytes of their folded keys, so case does not matter and ё
        // sorts as е.
        std::sort(indices.begin(), indices.end(), [&](qint32 a, qint32 b) {
            const Entry& x = m_entries[size_t(a)];
            const Entry& y = m_entries[size_t(b)];
            const int compared = std::string_view(m_nameKeys).substr(x.keyAt, x.keyLength).compare(
                std::string_view(m_nameKeys).substr(y.keyAt, y.keyLength));
            return compared != 0 ? compared < 0 : byFinish(a, b);
        });
    } else {
        std::sort(indices.begin(), indices.end(), [&](qint32 a, qint32 b) {
            const int x = value(m_entries[size_t(a)]);
            const int y = value(m_entries[size_t(b)]);
            return x != y ? x < y : byFinish(a, b);
        });
    }
    return *m_orders.insert(slot, std::move(indices));
}

// One flag for each entry, dead ones included, by index. No value means that no name was asked
// for, while flags that are all 0 mean that nobody matches.
std::optional<std::vector<quint8>> OpenedResults::nameMatches(const QString& part) const
{
    if (part.isEmpty())
        return std::nullopt;
    const QByteArray needle = searchKeyOf(part);
    // Bytes rather than bool: std::vector<bool> packs flags into shared words, which the threads
    // below could not write side by side.
    std::vector<quint8> matches(m_entries.size(), 0);
    const std::boyer_moore_horspool_searcher searcher(needle.cbegin(), needle.cend());
    // The keys in `first` .. `last` of m_keyStarts, their whole text searched front to back.
    const auto searchKeys = [&](size_t first, size_t last) {
        if (first >= last)
            return;
        const auto begin = m_nameKeys.cbegin() + m_keyStarts[first].first;
        const auto end = last < m_keyStarts.size() ? m_nameKeys.cbegin() + m_keyStarts[last].first
                                                   : m_nameKeys.cend();
        auto at = begin;
        size_t start = first; // the key in which `at` lies, or one before it
        while (true) {
            const auto found = std::search(at, end, searcher);
            if (found == end)
                break;
            // With keys starting at 0, 10 and 25, a match at 12 lies in the second: 10 is not past
            // it, 25 is.
            const auto position = quint32(found - m_nameKeys.cbegin());
            // Matches come in order: the key they lie in is found by walking on.
            while (start + 1 < last && m_keyStarts[start + 1].first <= position)
                ++start;
            const auto& [keyAt, index] = m_keyStarts[start];
            const Entry& entry = m_entries[size_t(index)];
            // A removed result fails the first test and a replaced one's former key the second.
            // One start at most is current for an entry, so no two threads write the same flag.
            const bool current = entry.live && entry.keyAt == keyAt;
            if (current)
                matches[size_t(index)] = 1;
            // The rest of this key need not be looked at: it holds the part, or is not current.
            at = std::max(m_nameKeys.cbegin() + keyAt + (current ? entry.keyLength : 0), found + 1);
        }
    };
    // A million names are some sixty megabytes to look through: split at keys' beginnings, each
    // part is searched on a core of its own, and each writes the flags of its own entries alone.
    const size_t keys = m_keyStarts.size();
    // The parts meet without gap or overlap whatever the rounding: 100001 keys in four split at
    // 25000, 50000 and 75000.
    const size_t parts =
        keys < 65536 ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    QSemaphore done;
    for (size_t part = 1; part < parts; ++part)
        QThreadPool::globalInstance()->start([&, part] {
            searchKeys(keys * part / parts, keys * (part + 1) / parts);
            done.release();
        });
    // The calling thread searches the first part itself, which is all of them when there is one
    // part.
    searchKeys(0, keys / parts);
    // The tasks use this call's local variables by reference, so it must not return before each
    // has finished. With one part there is nothing to wait for.
    done.acquire(int(parts) - 1);
    return matches;
}

// Tests dates, both ends included, and group; the name is left to nameMatches. `group` is the
// index of the filter's group, looked up once by the caller.
bool OpenedResults::covers(const Entry& entry, const JournalFilter& filter, qint16 group) const
{
    if (filter.from.isValid() && entry.localDay < filter.from.toJulianDay())
        return false;
    if (filter.to.isValid() && entry.localDay > filter.to.toJulianDay())
        return false;
    switch (filter.groupChoice) {
    case GroupChoice::Any:
        return true;
    case GroupChoice::None:
        return entry.group < 0;
    case GroupChoice::One:
        // -1 stands for a group that is blank or unknown here, and covers nothing; without the
        // first test it would match the results that have no group.
        return group >= 0 && entry.group == group;
    }
    return true;
}

QList<qint64> OpenedResults::keys(const JournalQuery& query)
{
    // The reference stays good through this call, since the name search and covers() leave the
    // cache alone.
    const std::vector<qint32>& sorted = order(query.sort.column);
    const std::optional<std::vector<quint8>> matches = nameMatches(query.filter.name);
    const qint16 group = query.filter.groupChoice == GroupChoice::One
                             ? m_groupOf.value(GroupName::normalized(query.filter.group).toLower(),
                                               qint16(-1))
                             : qint16(-1);
    QList<qint64> keys;
    keys.reserve(qsizetype(sorted.size()));
    const auto take = [&](qint32 index) {
        if (matches && !(*matches)[size_t(index)])
            return;
        if (covers(m_entries[size_t(index)], query.filter, group))
            keys.append(index + 1);
    };
    // Descending walks the same order backwards, which turns ties round too: among equal values
    // the newest come first.
    if (query.sort.descending)
        std::for_each(sorted.crbegin(), sorted.crend(), take);
    else
        std::for_each(sorted.cbegin(), sorted.cend(), take);
    // Room was reserved for every live result; a narrow filter gives most of it back.
    keys.squeeze();
    return keys;
}

// Oldest first. All the rows are built at once, so a wide filter copies the whole list.
QList<JournalRow> OpenedResults::rowsCovered(const JournalFilter& filter)
{
    return rows(keys({filter, {JournalColumn::Finished, false}}));
}
