// Adds to a journal made by bench_make_journal the ten results that the journal window's search
// benchmark finds: "Ёлкина Дарья 1" to "Ёлкина Дарья 10", whose surname no generated name has,
// spread evenly over the journal's dates and written through the journal itself.
//
// Usage: bench_window_names PATH
#include "journal/Journal.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_window_names PATH\n");
        return 2;
    }
    Journal::Opened opened = Journal::open(arguments[1]);
    if (!opened.journal) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error.reason()));
        return 1;
    }
    QSqlQuery span(opened.journal->database());
    if (!span.exec(QStringLiteral("SELECT min(finished_ms), max(finished_ms) FROM sealed_result")) ||
        !span.next()) {
        std::fprintf(stderr, "the journal's dates could not be read\n");
        return 1;
    }
    const qint64 first = span.value(0).toLongLong();
    const qint64 last = span.value(1).toLongLong();
    span.finish();

    QList<JournalRecord> found;
    for (int k = 0; k < 10; ++k) {
        JournalRecord record;
        record.id = QUuid::createUuid();
        record.finishedAt = QDateTime::fromMSecsSinceEpoch(first + (last - first) * (2 * k + 1) / 20,
                                                           Qt::OffsetFromUTC, 3 * 3600);
        record.dateLine = record.finishedAt.date().toString(QStringLiteral("dd.MM.yyyy"));
        record.name = QStringLiteral("Ёлкина Дарья %1").arg(k + 1);
        record.extraversion = 6 + k;
        record.neuroticism = 18 - k;
        record.lie = k % 10;
        for (int item = 0; item < AnswerKey::ItemCount; ++item) {
            record.answers.answeredYes[item] = (item + k) % 3 == 0;
            record.answers.responseMs[item] = 900 + 37 * item;
        }
        record.programVersion = QStringLiteral(VELMORA_VERSION);
        record.hostName = QStringLiteral("lab-07");
        found << record;
    }
    if (const JournalError error = opened.journal->addAll(found); !error.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.reason()));
        return 1;
    }
    return 0;
}
