#include "journal/JournalSql.h"

#include "journal/JournalSchema.h"
#include "journal/NameKey.h"
#include "logic/AnswerKey.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace {

// The testee's wall-clock time as milliseconds, as if it were UTC: what a local date compares to.
qint64 localMs(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

// No place on Earth is further than this from UTC: a bound on finished_ms that its index can use.
constexpr qint64 widestOffsetMs = 14 * 3600 * 1000;

// The trigram index finds a part of three characters or more by itself; a shorter one is found
// through the trigrams that begin with it and the indexes of the names' ends, or, where those
// trigrams are not known, in every key of the name index, which holds the keys alone and is
// read end to end.
constexpr qsizetype shortestIndexedPart = 3;

// The part as one FTS5 string: a phrase that the trigram index matches anywhere in a key.
QString ftsPhrase(const QString& key)
{
    QString quoted = key;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The ids of the results whose names the FTS5 query `match` finds, from every shard of the name
// index: one SELECT of the shards' rows, with the query bound once for each.
QString nameIndexMatch(const QString& match, QVariantList& values)
{
    QStringList shards;
    for (const QString& table : JournalSchema::nameIndexTables()) {
        shards << QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(table);
        values << match;
    }
    return shards.join(QStringLiteral(" UNION ALL "));
}

// Above every text that begins with `key` and has at most two characters more: the end of the
// range of a short part's trigrams and name ends.
QString afterEveryContinuation(const QString& key)
{
    return key + QString::fromUcs4(U"\U0010FFFF\U0010FFFF");
}

// A short part through the indexes alone: the results with a trigram that begins with it, and
// those whose key ends with it (the last two characters), or, for one letter, ends one before.
QString shortPartCondition(const QString& key, const QStringList& trigrams, QVariantList& values)
{
    QStringList sources;
    if (!trigrams.isEmpty()) {
        QStringList phrases;
        for (const QString& trigram : trigrams)
            phrases << ftsPhrase(trigram);
        sources << nameIndexMatch(phrases.join(QStringLiteral(" OR ")), values);
    }
    sources << QStringLiteral("SELECT id FROM result WHERE substr(name_key, -2) >= ? AND "
                              "substr(name_key, -2) <= ?");
    values << key << afterEveryContinuation(key);
    if (key.toUcs4().size() == 1) {
        sources << QStringLiteral("SELECT id FROM result WHERE substr(name_key, -1) = ?");
        values << key;
    }
    return QStringLiteral("r.id IN (") + sources.join(QStringLiteral(" UNION ALL ")) + u')';
}

} // namespace

bool JournalSql::isShortPart(const QString& name)
{
    return nameKey(name).toUcs4().size() < shortestIndexedPart;
}

JournalSql::Statement JournalSql::trigramsBeginningWith(const QString& name,
                                                        const QStringList& vocabularies)
{
    const QString key = nameKey(name);
    Statement statement;
    QStringList selects;
    for (const QString& vocabulary : vocabularies) {
        selects
            << QStringLiteral("SELECT term FROM %1 WHERE term >= ? AND term <= ?").arg(vocabulary);
        statement.values << key << afterEveryContinuation(key);
    }
    // UNION: a term in several shards is listed once.
    statement.sql = selects.join(QStringLiteral(" UNION "));
    return statement;
}

JournalSql::Condition JournalSql::where(const JournalFilter& filter, NameSearch search,
                                        const std::optional<QStringList>& trigrams)
{
    QStringList conditions;
    Condition condition;
    const QString local = QStringLiteral("r.finished_ms + 1000 * r.utc_offset_s");
    if (filter.from.isValid()) {
        const qint64 from = localMs(filter.from);
        conditions << local + QStringLiteral(" >= ?") << QStringLiteral("r.finished_ms >= ?");
        condition.values << from << from - widestOffsetMs;
    }
    if (filter.to.isValid()) {
        const qint64 end = localMs(filter.to.addDays(1));
        conditions << local + QStringLiteral(" < ?") << QStringLiteral("r.finished_ms < ?");
        condition.values << end << end + widestOffsetMs;
    }
    if (!filter.name.isEmpty()) {
        const QString key = nameKey(filter.name);
        if (search == NameSearch::EachName) {
            conditions << QStringLiteral("instr(r.name_key, ?) > 0");
            condition.values << key;
        } else if (key.toUcs4().size() >= shortestIndexedPart) {
            conditions << QStringLiteral("r.id IN (%1)")
                              .arg(nameIndexMatch(ftsPhrase(key), condition.values));
        } else if (trigrams) {
            conditions << shortPartCondition(key, *trigrams, condition.values);
        } else {
            conditions << QStringLiteral("r.id IN (SELECT id FROM result INDEXED BY "
                                         "result_by_name WHERE instr(name_key, ?) > 0)");
            condition.values << key;
        }
    }
    switch (filter.groupChoice) {
    case GroupChoice::Any:
        break;
    case GroupChoice::One:
        conditions << QStringLiteral("r.group_name = ?");
        condition.values << filter.group;
        break;
    case GroupChoice::None:
        conditions << QStringLiteral("r.group_name IS NULL");
        break;
    }
    condition.sql = conditions.join(QStringLiteral(" AND "));
    return condition;
}

JournalSql::Statement JournalSql::searchHead(const Part& part, const QString& name, int rows)
{
    Statement head;
    head.sql = QStringLiteral("SELECT r.id, instr(r.name_key, ?) > 0 FROM result r") +
               part.where.clause() + part.orderBy + QStringLiteral(" LIMIT ?");
    head.values << nameKey(name) << part.where.values << rows;
    return head;
}

QString JournalSql::validityRank(const ValidityThresholds& t)
{
    // Each mark as 0 or 1, as ValidityMarks::of() decides it, the numbers written in from the
    // thresholds, which are numbers of our own. The counts and the answers as the bits of one
    // number are worked out once, in a subquery that LIMIT keeps SQLite from writing into each
    // place they are used; a run of `sameAnswerRun` equal answers is a bit set in that number,
    // or in its complement, together with the `sameAnswerRun - 1` bits after it. (Written as
    // sums over every window of answers, it took three times as long.)
    QStringList timed;
    QStringList fast;
    QStringList yes;
    QStringList bits;
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        const QString ms = QStringLiteral("a.") + JournalSchema::responseColumn(item);
        const QString answer = QStringLiteral("a.") + JournalSchema::answerColumn(item);
        timed << QStringLiteral("(%1 > 0)").arg(ms);
        fast << QStringLiteral("(%1 > 0 AND %1 < %2)").arg(ms).arg(t.fastMs);
        yes << answer;
        bits << QStringLiteral("(%1 << %2)").arg(answer).arg(item - 1);
    }
    const auto runIn = [&t](const QString& number) {
        QStringList shifted{number};
        for (int k = 1; k < std::clamp(t.sameAnswerRun, 1, 64); ++k)
            shifted << QStringLiteral("(%1 >> %2)").arg(number).arg(k);
        return QStringLiteral("(%1) != 0").arg(shifted.join(QStringLiteral(" & ")));
    };
    const QString counts =
        QStringLiteral("SELECT %1 AS timed, %2 AS fast, %3 AS yes, %4 AS answers "
                       "FROM result_answers a WHERE a.result_id = r.id LIMIT 1")
            .arg(timed.join(u'+'), fast.join(u'+'), yes.join(u'+'), bits.join(u'|'));
    const QString noes =
        QStringLiteral("(~answers & %1)").arg((quint64(1) << AnswerKey::ItemCount) - 1);
    const QString marks =
        QStringLiteral("SELECT timed > 0 AND fast >= %1 AS f, %2 OR %3 AS s, "
                       "yes >= %4 OR yes <= %5 AS y, r.lie >= %6 AS l FROM (%7)")
            .arg(t.fastAnswers)
            .arg(runIn(QStringLiteral("answers")), runIn(noes))
            .arg(t.yesAtLeast)
            .arg(t.yesAtMost)
            .arg(t.sincerity)
            .arg(counts);
    return QStringLiteral("(SELECT (f + s + y + l) * 16 + f + 2 * s + 4 * y + 8 * l FROM (%1))")
        .arg(marks);
}

QString JournalSql::orderBy(const JournalSort& sort, const ValidityThresholds& thresholds)
{
    QString column;
    switch (sort.column) {
    case JournalColumn::Finished:
        break;
    case JournalColumn::Name:
        column = QStringLiteral("r.name_key");
        break;
    case JournalColumn::Extraversion:
        column = QStringLiteral("r.extraversion");
        break;
    case JournalColumn::Neuroticism:
        column = QStringLiteral("r.neuroticism");
        break;
    case JournalColumn::Lie:
        column = QStringLiteral("r.lie");
        break;
    case JournalColumn::Temperament:
        column = QStringLiteral("r.temperament");
        break;
    case JournalColumn::Host:
        column = QStringLiteral("r.host_name");
        break;
    case JournalColumn::Group:
        column = QStringLiteral("r.group_name");
        break;
    case JournalColumn::Validity:
        column = validityRank(thresholds);
        break;
    }
    const QString direction = sort.descending ? QStringLiteral(" DESC") : QString();
    QStringList terms;
    if (!column.isEmpty())
        terms << column + direction;
    terms << QStringLiteral("r.finished_ms") + direction << QStringLiteral("r.id") + direction;
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QList<JournalSql::Part> JournalSql::listing(const JournalQuery& query,
                                            const std::function<QStringList()>& groups,
                                            NameSearch search,
                                            const std::optional<QStringList>& trigrams,
                                            const ValidityThresholds& thresholds)
{
    const Condition where = JournalSql::where(query.filter, search, trigrams);
    // A filter of one group, or of none, leaves one group to list: its finishing orders it.
    if (query.sort.column != JournalColumn::Group || query.filter.groupChoice != GroupChoice::Any)
        return {{where, orderBy({query.sort.column == JournalColumn::Group ? JournalColumn::Finished
                                                                           : query.sort.column,
                                 query.sort.descending},
                                thresholds)}};
    const QString byFinishing = orderBy({JournalColumn::Finished, query.sort.descending});
    const QString also = where.sql.isEmpty() ? QString() : where.sql + QStringLiteral(" AND ");
    QList<Part> parts;
    parts.append({{also + QStringLiteral("r.group_name IS NULL"), where.values}, byFinishing});
    for (const QString& group : groups()) {
        Condition one{also + QStringLiteral("r.group_name = ?"), where.values};
        one.values << group;
        parts.append({one, byFinishing});
    }
    if (query.sort.descending)
        std::reverse(parts.begin(), parts.end());
    return parts;
}
