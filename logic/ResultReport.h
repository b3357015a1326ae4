#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QDate;
struct TTestRun;

// The five lines read after the test: name, date, and the three scores with their bands.
namespace ResultReport {

// Which of the seven bands of the extraversion and neuroticism scales a score lies in, from 0
// (0-2) to 6 (23-24); the middle one, 11-14, is neither side of the scale.
int scaleBand(int score);
inline constexpr int MiddleBand = 3;

// " (Амбиверт)" and the like: each band starts with a space and is in parentheses.
QString extraversionBand(int score);
QString neuroticismBand(int score);
QString lieBand(int score);

// The date in the locale's short date format. Where that would hold characters Windows-1251
// cannot encode (non-Western digits, say), the same pattern is written with Western digits,
// so that the report file always says what the window shows.
QString dateLine(const QDate& date, const QLocale& locale = QLocale::system());

// The name goes into line 1 exactly as typed.
QStringList build(const QString& testeeName, const QDate& date, const TTestRun& run,
                  const QLocale& locale = QLocale::system());

// The same five lines from what the journal keeps: the name, the date line as it was shown on
// the day, and the three scores.
QStringList build(const QString& testeeName, const QString& dateLine, int extraversion,
                  int neuroticism, int lie);

} // namespace ResultReport
