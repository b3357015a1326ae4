#pragma once

#include <QString>

// A number of results in Russian words, the noun agreeing with the number: "1 результат",
// "3 результата", "5 результатов".
QString resultsCount(qint64 count);

// The same after "для" and other words that ask for the genitive: "1 результата",
// "3 результатов", "5 результатов".
QString resultsCountGenitive(qint64 count);
