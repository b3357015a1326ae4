#pragma once

#include <QString>

// A number of results in Russian words, the noun agreeing with the number: "1 результат",
// "3 результата", "5 результатов".
QString resultsCount(qint64 count);
