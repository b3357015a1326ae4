#pragma once

#include <QString>

// A number with its noun agreeing in Russian: "1 ответ", "3 ответа", "5 ответов", the number
// written as Russian writes it.
QString countedNoun(qint64 count, const QString& one, const QString& few, const QString& many);
