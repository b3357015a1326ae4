#pragma once

#include <QString>

struct JournalRow;

// A number of results in Russian words, the noun agreeing with the number: "1 результат",
// "3 результата", "5 результатов".
QString resultsCount(qint64 count);

// The same after "для" and other words that ask for the genitive: "1 результата",
// "3 результатов", "5 результатов".
QString resultsCountGenitive(qint64 count);

// One result, as a question about it names it: its testee and the day of the test, the name in
// quotes as it was typed, "результат «Иванов Иван» от 15.12.2026".
QString namedResult(const JournalRow& row);

// The same after "для": "результата «Иванов Иван» от 15.12.2026".
QString namedResultGenitive(const JournalRow& row);
