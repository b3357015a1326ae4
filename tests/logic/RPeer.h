#pragma once

#include <QHash>
#include <QString>

#include <optional>

// R as the reference for the statistics: a script is run by Rscript and prints what it found,
// one "name value" a line, the value a number or NA.
struct RAnswer {
    QString error; // empty when R ran and answered
    QHash<QString, std::optional<double>> values;
};

// Runs `script` (R code) with the psych package loaded. Every failure, R missing included, comes
// back as an error: R is a required dependency of these tests, never a reason to skip them.
RAnswer askR(const QString& script);

// R code that prints one value as askR reads it: name and value in full precision, or NA.
QString rPrint(const QString& name, const QString& expression);
