/*
 * Turns test scores into five lines of text, each score followed by its band in parentheses.
 * Extraversion and neuroticism share one table of bounds, while the lie score has its own
 * thresholds. The build() that takes a run formats the date and hands over to the one that takes a
 * ready date line, so both give the same layout.
 */
#include "logic/ResultReport.h"

#include "logic/ReportFile.h"
#include "logic/TestRun.h"

#include <QDate>

#include <array>

namespace {

// The upper bounds of the seven extraversion and neuroticism ranges: 0-2, 3-6, ..., 23-24.
constexpr std::array sevenBandTops{2, 6, 10, 14, 18, 22};
// The middle band holds the middle of the scale, 12.
static_assert(sevenBandTops[ResultReport::MiddleBand - 1] < 12 &&
              sevenBandTops[ResultReport::MiddleBand] >= 12);

// Indexed by scaleBand(), so the order must run from the lowest scores to the highest.
constexpr std::array<QStringView, 7> extraversionBands{
    u" (Сверх интроверт)",           u" (Интроверт)",   u" (Потенциальный интроверт)",
    u" (Амбиверт)",                  u" (Потенциальный экстраверт)",
    u" (Экстраверт)",                u" (Сверх экстраверт)",
};

constexpr std::array<QStringView, 7> neuroticismBands{
    u" (Сверх конкордант)",           u" (Конкордант)",  u" (Потенциальный конкордант)",
    u" (Нормостеник)",                u" (Потенциальный дискордант)",
    u" (Дискордант)",                 u" (Сверх дискордант)",
};

QString scoreLine(QStringView label, int score, const QString& band)
{
    // No separator is added: the label ends with a space and the band starts with one, as in
    // "Экстраверсия: 14 (Амбиверт)".
    return label.toString() + QString::number(score) + band;
}

} // namespace

int ResultReport::scaleBand(int score)
{
    int index = 0;
    // A bound belongs to its own band: 14 passes 2, 6 and 10 and stops at index 3, while 15 goes
    // on to 4. Scores above 22 end at 6 and negative ones at 0, so the result always fits the
    // seven-entry tables.
    while (index < int(sevenBandTops.size()) && score > sevenBandTops[index])
        ++index;
    return index;
}

QString ResultReport::extraversionBand(int score)
{
    return extraversionBands[scaleBand(score)].toString();
}

QString ResultReport::neuroticismBand(int score)
{
    return neuroticismBands[scaleBand(score)].toString();
}

QString ResultReport::lieBand(int score)
{
    if (score <= 3)
        return QStringLiteral(" (Откровенный)");
    // Reached only from 4 upwards; 7 and more fall through to the last band.
    if (score <= 6)
        return QStringLiteral(" (Ситуативный)");
    return QStringLiteral(" (Лживый)");
}

QString ResultReport::dateLine(const QDate& date, const QLocale& locale)
{
    const QString localised = locale.toString(date, QLocale::ShortFormat);
    if (ReportFile::canEncode(localised))
        return localised;
    const QString western = QLocale::c().toString(date, locale.dateFormat(QLocale::ShortFormat));
    // Checked again because the locale's pattern can bring in characters of its own besides the
    // digits.
    if (ReportFile::canEncode(western))
        return western;
    // Only digits and dots, so this needs no check.
    return QLocale::c().toString(date, u"dd.MM.yyyy");
}

QStringList ResultReport::build(const QString& testeeName, const QDate& date, const TTestRun& run,
                                const QLocale& locale)
{
    return build(testeeName, dateLine(date, locale), run.ExtraversionScore, run.NeuroticismScore,
                 run.LieScore);
}

// The three scores are plain ints, so swapped arguments would still compile.
QStringList ResultReport::build(const QString& testeeName, const QString& dateLine,
                                int extraversion, int neuroticism, int lie)
{
    return {
        testeeName,
        dateLine,
        scoreLine(u"Экстраверсия: ", extraversion, extraversionBand(extraversion)),
        scoreLine(u"Нейротизм: ", neuroticism, neuroticismBand(neuroticism)),
        scoreLine(u"Искренность: ", lie, lieBand(lie)),
    };
}
