/*
 * Turns filters, rows and summaries into the texts, table cells and chart dots of the group page.
 * Rows pass through membersOf into GroupSummary::summarize, and the summary then feeds the lines
 * on temperaments, scales and unreliable results and, by way of dotsOf, the chart. The chart's
 * geometry comes back to unplacedLine, which words the counts that got no label. The methods work
 * from their arguments and constants alone, so the same input reads the same on screen and on
 * paper.
 */
#include "ui/journal/GroupPage.h"

#include "ui/journal/ResultsCount.h"

#include <QLocale>

// The group page's parts in words: titles, counts, the temperaments, the scales, the unreliable
// results and the counts the circle left off, for the screen and the printed page alike.

namespace {

QString number(double value)
{
    // One decimal and the Russian comma, whatever the system's locale: 12.34 gives "12,3".
    return QLocale(QLocale::Russian).toString(value, 'f', 1);
}

QString percent(int percent)
{
    return QStringLiteral("%1 %").arg(percent);
}

QList<std::optional<GroupSummary::ScaleFigures>> scalesOf(const GroupSummary::Summary& summary)
{
    // The order must match scaleNames, as scaleLines pairs the two by index; a scale without
    // figures stays in the list as an empty optional, so the later ones do not shift.
    return {summary.extraversion, summary.neuroticism, summary.lie};
}

} // namespace

const QStringList& GroupPage::scaleNames()
{
    static const QStringList names{QStringLiteral("Экстраверсия"), QStringLiteral("Нейротизм"),
                                   QStringLiteral("Искренность")};
    return names;
}

QList<QStringList> GroupPage::scaleCells(const GroupSummary::Summary& summary)
{
    QList<QStringList> rows;
    for (const auto& f : scalesOf(summary)) {
        // Mean, deviation, minimum, maximum; a scale without figures gets four dashes, so each row
        // has the same number of cells.
        rows << (f ? QStringList{number(f->mean), number(f->deviation), QString::number(f->minimum),
                                 QString::number(f->maximum)}
                   : QStringList{QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                                 QStringLiteral("—")});
    }
    return rows;
}

QString GroupPage::titleFor(const JournalFilter& filter)
{
    switch (filter.groupChoice) {
    case GroupChoice::One:
        return QStringLiteral("Группа «%1»").arg(filter.group);
    case GroupChoice::None:
        return QStringLiteral("Результаты без группы");
    case GroupChoice::Any:
        break;
    }
    return QStringLiteral("Результаты из списка журнала");
}

bool GroupPage::showsGroups(const JournalFilter& filter)
{
    // Only a list across groups needs the group named by each result; otherwise the title says it
    // once.
    return filter.groupChoice == GroupChoice::Any;
}

QList<GroupSummary::Member> GroupPage::membersOf(const QList<JournalRow>& rows)
{
    QList<GroupSummary::Member> members;
    members.reserve(rows.size());
    for (const JournalRow& row : rows)
        members.append(
            {row.name, row.finishedAt, row.extraversion, row.neuroticism, row.lie, row.group});
    return members;
}

QList<TemperamentChart::Dot> GroupPage::dotsOf(const GroupSummary::Summary& summary,
                                               const QList<GroupSummary::Place>& marked, int series)
{
    QList<TemperamentChart::Dot> dots;
    for (const GroupSummary::Place& place : summary.places) {
        // Stays 0 unless a marked place has both scores equal. A place at 12, 8 with 5 results, 2
        // of them marked, gives one dot with count 5 and marked count 2; a marked place that the
        // summary lacks adds no dot.
        int markedHere = 0;
        for (const GroupSummary::Place& m : marked) {
            if (m.extraversion == place.extraversion && m.neuroticism == place.neuroticism)
                markedHere = m.count;
        }
        dots.append({{place.extraversion, place.neuroticism}, place.count, markedHere, series});
    }
    return dots;
}

QString GroupPage::shortTitleFor(const JournalFilter& filter)
{
    switch (filter.groupChoice) {
    case GroupChoice::One:
        return filter.group;
    case GroupChoice::None:
        return QStringLiteral("без группы");
    case GroupChoice::Any:
        break;
    }
    return QStringLiteral("список журнала");
}

QString GroupPage::countLine(const QList<JournalRow>& rows)
{
    if (rows.isEmpty())
        return resultsCount(0);
    // The rows may come in any order, so the whole list is searched for the earliest and the
    // latest day. Times are left out: two results of one day give a single date, not a range.
    QDate first = rows.constFirst().finishedAt.date();
    QDate last = first;
    for (const JournalRow& row : rows) {
        first = std::min(first, row.finishedAt.date());
        last = std::max(last, row.finishedAt.date());
    }
    const QString format = QStringLiteral("dd.MM.yyyy");
    const QString dates = first == last ? first.toString(format)
                                        : QStringLiteral("%1 — %2").arg(first.toString(format),
                                                                        last.toString(format));
    return QStringLiteral("%1, %2").arg(resultsCount(rows.size()), dates);
}

QStringList GroupPage::temperamentLines(const GroupSummary::Summary& summary)
{
    QStringList lines;
    for (const GroupSummary::TemperamentCount& count : summary.temperaments) {
        QString name = count.temperament;
        // Works on a copy, leaving the summary's name as it is; the name must not be empty, as its
        // first letter is taken unchecked.
        name[0] = name[0].toUpper();
        lines
            << QStringLiteral("%1: %2 (%3)").arg(name).arg(count.count).arg(percent(count.percent));
    }
    return lines;
}

QStringList GroupPage::scaleLines(const GroupSummary::Summary& summary)
{
    QStringList lines;
    const auto scales = scalesOf(summary);
    for (qsizetype i = 0; i < scales.size(); ++i) {
        if (!scales[i]) {
            lines << QStringLiteral("%1: нет результатов").arg(scaleNames()[i]);
            continue;
        }
        const GroupSummary::ScaleFigures& f = *scales[i];
        // The three texts fill %1 to %3 in one call, then the whole-number limits take %4 and %5
        // in turn.
        lines << QStringLiteral("%1: среднее %2, ст. откл. %3, от %4 до %5")
                     .arg(scaleNames()[i], number(f.mean), number(f.deviation))
                     .arg(f.minimum)
                     .arg(f.maximum);
    }
    return lines;
}

QString GroupPage::unreliableLine(const GroupSummary::Summary& summary)
{
    if (summary.unreliable.isEmpty())
        return QStringLiteral("Недостоверных результатов нет (искренность %1 и выше).")
            .arg(GroupSummary::UnreliableLie);
    QStringList names;
    for (const GroupSummary::Member& member :
         summary.unreliable.first(std::min(summary.unreliable.size(), UnreliableNamed)))
        names << member.name;
    // At most UnreliableNamed names are joined; two results beyond that end the list with " и ещё
    // 2".
    QString named = names.join(QStringLiteral(", "));
    if (summary.unreliable.size() > UnreliableNamed)
        named += QStringLiteral(" и ещё %1").arg(summary.unreliable.size() - UnreliableNamed);
    // The names go in last, so a percent sign and digit within one are not taken for a
    // placeholder.
    return QStringLiteral("Недостоверные результаты (искренность %1 и выше): %2.")
        .arg(GroupSummary::UnreliableLie)
        .arg(named);
}

QString GroupPage::unplacedLine(const TemperamentChart::Geometry& geometry)
{
    constexpr qsizetype Named = 30;
    QStringList unplaced;
    qsizetype more = 0;
    for (const TemperamentChart::Geometry::DotMark& mark : geometry.dots) {
        // A lone result needs no count in words, and a labelled dot already shows its own.
        if (mark.dot.count < 2 || mark.labelled)
            continue;
        // Past the limit dots are only counted: of 34 without a label, 30 are listed and the last
        // one gets " и ещё 4". The count grows only once the list is full, so last() below has an
        // entry to extend.
        if (unplaced.size() == Named) {
            ++more;
            continue;
        }
        unplaced << QStringLiteral("Э %1, Н %2 — %3")
                        .arg(mark.dot.scores.extraversion)
                        .arg(mark.dot.scores.neuroticism)
                        .arg(mark.dot.count);
    }
    // An empty string tells the caller to leave the line out, as GroupPages::print does.
    if (unplaced.isEmpty())
        return {};
    if (more > 0)
        unplaced.last() += QStringLiteral(" и ещё %1").arg(more);
    return QStringLiteral("Не подписаны на круге: ") + unplaced.join(QStringLiteral("; ")) + u'.';
}
