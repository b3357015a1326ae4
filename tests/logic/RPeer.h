#pragma once

#include <QHash>
#include <QString>
#include <QTest>

#include <cmath>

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

// Our figures agree with R's to this much, as a researcher reads them.
constexpr double RTolerance = 0.001;

// Compares one of our figures with R's, naming both where they differ.
#define COMPARE_NEAR(actual, expected)                                                             \
    QVERIFY2(                                                                                      \
        std::fabs((actual) - (expected)) <= RTolerance,                                            \
        qPrintable(QStringLiteral("%1: ours %2, R %3").arg(#actual).arg(actual).arg(expected)))
