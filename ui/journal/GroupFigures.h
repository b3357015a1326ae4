#pragma once

#include "journal/JournalRow.h"
#include "logic/GroupSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

struct GroupComparison;
struct ScaleReliability;
struct ValidityMarks;

// The group's figures that rest on the answers, as tables of text: the same words and numbers on
// the screen and on paper. Numbers are written as Russian writes them ("0,82").
namespace GroupFigures {

struct Table {
    QStringList headings;
    QList<QStringList> rows;
    QList<bool> marked; // by row: one to read apart (a weak item, say)
};

inline const QString ReliabilityHeading = QStringLiteral("Надёжность шкал в этой группе");
// A 95 % interval of KR-20 wider than this says the group is too small to tell the scale's
// consistency closely, and the page says so.
inline constexpr double WideInterval = 0.3;

// One row a scale: its items, KR-20, its 95 % interval, the standard error of measurement and
// the band ± 1.96 of it around one score.
Table reliabilityTable(const ScaleReliability& reliability);
// One row an item, scale by scale: the share of keyed answers, the corrected item–total
// correlation, and a mark for an item under ScaleReliability::WeakItem.
Table itemTable(const ScaleReliability& reliability);
// What the figures mean for this group: why there are none (too few results), that an interval
// is wide (naming the scales), or that a scale's consistency cannot be told; empty otherwise.
QString reliabilityNote(const ScaleReliability& reliability);

// The results with validity marks, one row each: the name, the date and the reasons.
Table markedTable(const QList<JournalRow>& rows, const QList<ValidityMarks>& marks);
// "С отметками достоверности: 2 результата из 25." or that there are none.
QString markedLine(qsizetype marked, qsizetype all);
// The scales' means and deviations and the temperaments' shares, for every result and for the
// unmarked ones alone, side by side.
Table withAndWithoutMarked(const GroupSummary::Summary& all, const GroupSummary::Summary& unmarked);

// Each scale of two groups: mean and deviation of each, the difference with its 95 % interval,
// Welch's t with its degrees of freedom and p, and Cohen's d.
Table comparisonTable(const GroupComparison& comparison, const QString& first,
                      const QString& second);
// What the comparison says and does not, in a sentence.
QString comparisonNote();

// The number as the tables write it, with `decimals` places: "0,82", "−0,05".
QString number(double value, int decimals = 2);

} // namespace GroupFigures
