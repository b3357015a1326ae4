/*
 * Turns computed group statistics into Russian text for display: tables of ready-made strings and
 * the explanatory lines that go with them. The statistics arrive already calculated; what is
 * decided here is wording, rounding, which rows appear and which are flagged. Each table builder
 * fills `rows` and `marked` in step, one flag per row, so a row added without its flag would shift
 * the emphasis of the rows after it. Numbers pass through one formatter and missing values become
 * a dash, which keeps the tables consistent. The functions share no changing state and can be
 * called in any order.
 */
#include "ui/journal/GroupFigures.h"

#include "logic/GroupComparison.h"
#include "logic/RussianPlural.h"
#include "logic/ScaleReliability.h"
#include "logic/ValidityMarks.h"
#include "ui/journal/ResultsCount.h"

#include <QLocale>

#include <cmath>

namespace {

const QString Dash = QStringLiteral("—");

// Lie leaves the switch by `break` and gets its name from the final return, so there is no
// `default` and a compiler can still warn when a new scale has no case.
QString scaleName(Scale scale)
{
    switch (scale) {
    case Scale::Extraversion:
        return QStringLiteral("Экстраверсия");
    case Scale::Neuroticism:
        return QStringLiteral("Нейротизм");
    case Scale::Lie:
        break;
    }
    return QStringLiteral("Искренность");
}

// Only an absent value becomes the dash. A computed zero is a real figure and is written out, as
// "0,00" with two decimals.
QString maybe(const std::optional<double>& value, int decimals = 2)
{
    return value ? GroupFigures::number(*value, decimals) : Dash;
}

QString meanAndDeviation(double mean, double deviation)
{
    return QStringLiteral("%1 (%2)").arg(GroupFigures::number(mean),
                                         GroupFigures::number(deviation));
}

// An interval with either bound absent is not wide, and one exactly as long as the limit is not
// either. The table's flag and the note's sentence both ask here, so they name the same scales.
bool wide(const ScaleReliability::ScaleFigures& f)
{
    return f.alphaLower && f.alphaUpper &&
           *f.alphaUpper - *f.alphaLower > GroupFigures::WideInterval;
}

} // namespace

QString GroupFigures::number(double value, int decimals)
{
    // A value that rounds to nothing is written without its sign: "−0,00" says nothing.
    const double shown = std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
    // The locale is named explicitly so that the decimal comma does not depend on the computer's
    // settings. With two decimals the cut above is 0.005: -0.004 becomes "0,00", while -0.006
    // keeps its sign and gives 0,01.
    return QLocale(QLocale::Russian).toString(shown, 'f', decimals);
}

GroupFigures::Table GroupFigures::reliabilityTable(const ScaleReliability& reliability)
{
    Table table;
    table.headings = {QStringLiteral("Шкала"),
                      QStringLiteral("Вопросов"),
                      QStringLiteral("KR-20"),
                      QStringLiteral("95 % интервал"),
                      QStringLiteral("Ошибка измерения"),
                      QStringLiteral("± 1,96 ошибки")};
    for (const ScaleReliability::ScaleFigures& f : reliability.scales) {
        const QString interval =
            f.alphaLower && f.alphaUpper
                ? QStringLiteral("%1 – %2").arg(number(*f.alphaLower), number(*f.alphaUpper))
                : Dash;
        table.rows << QStringList{scaleName(f.scale),
                                  QString::number(f.itemCount),
                                  maybe(f.alpha),
                                  interval,
                                  maybe(f.measurementError),
                                  f.band ? QStringLiteral("± %1").arg(number(*f.band)) : Dash};
        table.marked << wide(f);
    }
    return table;
}

GroupFigures::Table GroupFigures::itemTable(const ScaleReliability& reliability)
{
    Table table;
    table.headings = {QStringLiteral("Шкала"), QStringLiteral("Вопрос"),
                      QStringLiteral("Доля ключевых ответов"),
                      QStringLiteral("Связь с остальными вопросами"), QString()};
    for (const ScaleReliability::ScaleFigures& f : reliability.scales) {
        for (const ScaleReliability::Item& item : f.items) {
            QString mark;
            // The missing correlation is tested before `weak`, because an item that everyone
            // answered alike has no figure to compare with the limit. An item with neither
            // condition keeps an empty remark.
            if (!item.correctedItemTotal)
                mark = QStringLiteral("все ответили одинаково");
            else if (item.weak)
                mark = QStringLiteral("ниже %1").arg(number(ScaleReliability::WeakItem));
            table.rows << QStringList{scaleName(f.scale), QString::number(item.item),
                                      number(item.keyedShare), maybe(item.correctedItemTotal),
                                      mark};
            table.marked << item.weak;
        }
    }
    return table;
}

// A group that is too small gets that explanation alone. Otherwise the result holds up to two
// sentences, and it is empty when each scale has its KR-20 and no interval is wide.
QString GroupFigures::reliabilityNote(const ScaleReliability& reliability)
{
    if (!reliability.enough())
        return reliability.notEnoughText() + u'.';
    QStringList wideScales;
    QStringList untold;
    for (const ScaleReliability::ScaleFigures& f : reliability.scales) {
        // A scale lands in one list at most: without a KR-20 there is no estimate whose precision
        // could be discussed, so its interval is not looked at.
        if (!f.alpha)
            untold << scaleName(f.scale);
        else if (wide(f))
            wideScales << scaleName(f.scale);
    }
    QStringList sentences;
    // `arg` replaces only a percent sign followed by a number, so the one in "95 %-й" stays in the
    // text as it is.
    if (!wideScales.isEmpty())
        sentences << QStringLiteral(
                         "Группа мала для точной оценки: у шкал %1 95 %-й интервал KR-20 шире %2, "
                         "и настоящая надёжность может быть любой в его пределах.")
                         .arg(wideScales.join(QStringLiteral(", ")), number(WideInterval, 1));
    if (!untold.isEmpty())
        sentences << QStringLiteral("Для шкал %1 KR-20 не вычисляется: суммы баллов в группе "
                                    "не различаются.")
                         .arg(untold.join(QStringLiteral(", ")));
    return sentences.join(u' ');
}

// `marks[i]` must describe `rows[i]`: the lists are paired by position alone, so both need the
// same order. The loop ends with the shorter list, and results without marks are skipped.
GroupFigures::Table GroupFigures::markedTable(const QList<JournalRow>& rows,
                                              const QList<ValidityMarks>& marks)
{
    Table table;
    table.headings = {QStringLiteral("Фамилия Имя Отчество"), QStringLiteral("Дата"),
                      QStringLiteral("Причины")};
    for (qsizetype i = 0; i < rows.size() && i < marks.size(); ++i) {
        if (!marks[i].marks)
            continue;
        table.rows << QStringList{rows[i].name,
                                  rows[i].finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                  marks[i].reasons().join(QStringLiteral("; "))};
        table.marked << true;
    }
    return table;
}

QString GroupFigures::markedLine(qsizetype marked, qsizetype all)
{
    // Zero has its own sentence, since the general one promises a list below and points on the
    // circle that would not be there. The count follows "из" here and so needs the genitive form.
    if (marked == 0)
        return QStringLiteral("Отметок достоверности нет ни у одного из %1.")
            .arg(resultsCountGenitive(all));
    return QStringLiteral("С отметками достоверности: %1 из %2. Они названы ниже с причинами; "
                          "на круге их точки не закрашены (наполовину закрашены, где с ними "
                          "есть и результаты без отметок).")
        .arg(resultsCount(marked), QString::number(all));
}

GroupFigures::Table GroupFigures::withAndWithoutMarked(const GroupSummary::Summary& all,
                                                       const GroupSummary::Summary& unmarked)
{
    Table table;
    table.headings = {QString(), QStringLiteral("Все: %1").arg(resultsCount(all.count)),
                      QStringLiteral("Без отметок: %1").arg(resultsCount(unmarked.count))};
    // A scale without figures shows a dash, as happens to a summary that has nothing to average.
    const auto scale = [](const std::optional<GroupSummary::ScaleFigures>& f) {
        return f ? meanAndDeviation(f->mean, f->deviation) : Dash;
    };
    table.rows << QStringList{QStringLiteral("Экстраверсия, ср. (ст. откл.)"),
                              scale(all.extraversion), scale(unmarked.extraversion)};
    table.rows << QStringList{QStringLiteral("Нейротизм, ср. (ст. откл.)"),
                              scale(all.neuroticism), scale(unmarked.neuroticism)};
    table.rows << QStringList{QStringLiteral("Искренность, ср. (ст. откл.)"), scale(all.lie),
                              scale(unmarked.lie)};
    // Every temperament either side reads as, in the order of the whole group's list.
    QStringList names;
    // Names come from `all` alone, which is sufficient as long as `unmarked` is drawn from the
    // same results. A temperament found only in `unmarked` would get no row.
    for (const GroupSummary::TemperamentCount& count : all.temperaments)
        names << count.temperament;
    for (const QString& name : names) {
        const auto share = [&name](const GroupSummary::Summary& summary) {
            for (const GroupSummary::TemperamentCount& count : summary.temperaments) {
                if (count.temperament == name)
                    return QStringLiteral("%1 (%2 %)").arg(count.count).arg(count.percent);
            }
            // A temperament can be absent from `unmarked` when each result that reads as it
            // carries a mark. That is a true count of none, hence a zero and not a dash.
            return QStringLiteral("0 (0 %)");
        };
        // Only the copy is capitalised, because `share` compares `name` with the summaries in its
        // original spelling. The name must not be empty, as its first letter is accessed.
        QString title = name;
        title[0] = title[0].toUpper();
        table.rows << QStringList{title, share(all), share(unmarked)};
    }
    // Filled once the number of rows is known: three scales and four temperaments give seven
    // flags, all false, as no row here is emphasised.
    table.marked = QList<bool>(table.rows.size(), false);
    return table;
}

GroupFigures::Table GroupFigures::comparisonTable(const GroupComparison& comparison,
                                                  const QString& first, const QString& second)
{
    Table table;
    table.headings = {QStringLiteral("Шкала"),
                      QStringLiteral("%1: среднее (ст. откл.)").arg(first),
                      QStringLiteral("%1: среднее (ст. откл.)").arg(second),
                      QStringLiteral("Разность"),
                      QStringLiteral("95 % интервал разности"),
                      QStringLiteral("t Уэлча (ст. св.)"),
                      QStringLiteral("p"),
                      QStringLiteral("d Коэна")};
    for (const GroupComparison::ScaleFigures& f : comparison.scales) {
        // A side with no results has no mean to show, so its count is checked before its figures
        // are used.
        const auto side = [](const GroupComparison::Side& s) {
            return s.count > 0 ? meanAndDeviation(s.mean, s.deviation) : Dash;
        };
        // The three cells of the Welch test start as dashes and are replaced together, so a row
        // never shows part of a test.
        QString interval = Dash;
        QString t = Dash;
        QString p = Dash;
        if (f.welch) {
            interval =
                QStringLiteral("%1 … %2").arg(number(f.welch->lower), number(f.welch->upper));
            t = QStringLiteral("%1 (%2)").arg(number(f.welch->t), number(f.welch->df, 1));
            // Three decimals would print 0.0004 as "0,000", as if the probability were nil, so
            // anything under 0.001 is given as a bound. A value of 0.0234 is written "0,023".
            p = f.welch->p < 0.001 ? QStringLiteral("< 0,001") : number(f.welch->p, 3);
        }
        table.rows << QStringList{
            scaleName(f.scale), side(f.first), side(f.second), number(f.difference), interval, t, p,
            maybe(f.cohensD)};
        // The unrounded p decides, so 0.0496 is flagged although its cell reads "0,050". A scale
        // without a test is not flagged. The limit is also spelled out in `comparisonNote`, and
        // the two must change together.
        table.marked << (f.welch && f.welch->p < 0.05);
    }
    return table;
}

// Explains the columns of `comparisonTable` in the same terms: the sign of the difference, the p
// that flags a row, and the usual reading of d. It is fixed text, so a change to the table's rules
// has to be repeated here by hand.
QString GroupFigures::comparisonNote()
{
    return QStringLiteral(
        "Разность — среднее первой группы минус среднее второй. p меньше 0,05 (строка выделена) "
        "говорит, что такая разность вряд ли случайна; d Коэна — насколько она велика в "
        "стандартных отклонениях (около 0,2 — мала, 0,5 — средняя, 0,8 — велика). Ни то, ни "
        "другое не говорит ни о причине разности, ни об отдельном ученике.");
}
