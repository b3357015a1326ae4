/*
 * Runs a script in R through a temporary file and collects the named numbers it prints, in the
 * form that rPrint writes and askR reads back.
 */
#include "RPeer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

RAnswer askR(const QString& script)
{
    RAnswer answer;
    const QString rscript = QStandardPaths::findExecutable(QStringLiteral("Rscript"));
    if (rscript.isEmpty()) {
        answer.error = QStringLiteral("Rscript is not installed (r-base-core, r-cran-psych)");
        return answer;
    }
    QTemporaryFile file(QStringLiteral("peerXXXXXX.R"));
    if (!file.open()) {
        answer.error = file.errorString();
        return answer;
    }
    file.write("suppressPackageStartupMessages(library(psych))\n");
    file.write(script.toUtf8());
    // Closing writes out what is buffered before R reads the file; the file itself stays until the
    // object is destroyed.
    file.close();

    QProcess r;
    r.start(rscript, {QStringLiteral("--vanilla"), file.fileName()});
    if (!r.waitForFinished(60000) || r.exitStatus() != QProcess::NormalExit || r.exitCode() != 0) {
        answer.error = QStringLiteral("Rscript failed: %1\n%2")
                           .arg(r.errorString(), QString::fromUtf8(r.readAllStandardError()));
        return answer;
    }
    const QStringList lines = QString::fromUtf8(r.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        // Only lines of exactly two words count: "alpha 0.75" is kept under "alpha", and other
        // output is passed over.
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const double value = parts[1].toDouble(&ok);
        if (ok)
            answer.values.insert(parts[0], value);
        else if (parts[1] == QLatin1String("NA"))
            answer.values.insert(parts[0], std::nullopt);
    }
    return answer;
}

// Seventeen digits bring a double back exactly. The name must hold no space and the expression
// must give one value, or askR drops the line.
QString rPrint(const QString& name, const QString& expression)
{
    return QStringLiteral("cat(\"%1\", format(%2, digits = 17), \"\\n\")\n").arg(name, expression);
}
