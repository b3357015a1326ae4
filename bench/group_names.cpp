// Adds to a journal made by bench_make_journal a class tested many times over: COUNT results
// (1,000 unless told) in group GROUP, spread evenly over the journal's dates, with scores spread
// over the circle and names of their own, written through the journal itself.
//
// Usage: bench_group_names PATH GROUP [COUNT]
#include "journal/Journal.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdio>

// Builds the whole group in memory, then hands it to the journal in one call. The journal must
// already hold results, since their earliest and latest finish times set the range of the new
// dates. Apart from the random ids, the records follow from their index alone, so equal arguments
// on an equal journal give the same class.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Starts true when COUNT is left out, so the default passes the check below; otherwise toInt
    // sets it.
    bool countOk = arguments.size() < 4;
    const int count = arguments.size() >= 4 ? arguments[3].toInt(&countOk) : 1000;
    if (arguments.size() < 3 || arguments.size() > 4 || !countOk || count <= 0) {
        std::fprintf(stderr, "usage: bench_group_names PATH GROUP [COUNT]\n");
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
    // Keeps the span at least 1 ms, even where all results share one time.
    const qint64 last = std::max(first + 1, span.value(1).toLongLong());
    span.finish();

    QList<JournalRecord> members;
    for (int k = 0; k < count; ++k) {
        JournalRecord record;
        record.id = QUuid::createUuid();
        // Each result takes the middle of its share of the span: 4 results over 800 ms fall at
        // 100, 300, 500 and 700.
        record.finishedAt = QDateTime::fromMSecsSinceEpoch(
            first + (last - first) * (2 * qint64(k) + 1) / (2 * qint64(count)), Qt::OffsetFromUTC,
            3 * 3600);
        record.dateLine = record.finishedAt.date().toString(QStringLiteral("dd.MM.yyyy"));
        record.name = QStringLiteral("Ученик класса %1").arg(k + 1);
        // The k / 25 term shifts each further run of 25, so score pairs do not simply repeat: k =
        // 0 gives 0, k = 25 gives 1.
        record.extraversion = (k * 7 + k / 25) % 25;
        record.neuroticism = (k * 11 + k / 13) % 25;
        record.lie = k % 10;
        for (int item = 0; item < AnswerKey::ItemCount; ++item) {
            // Three answer patterns take turns by k % 3; the scores above are not counted from
            // them.
            record.answers.answeredYes[item] = (item + k) % 3 == 0;
            record.answers.responseMs[item] = 900 + 37 * item;
        }
        record.programVersion = QStringLiteral(VELMORA_VERSION);
        record.hostName = QStringLiteral("lab-%1").arg(k % 15 + 1);
        record.group = arguments[2];
        members << record;
    }
    if (const JournalError error = opened.journal->addAll(members); !error.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.reason()));
        return 1;
    }
    return 0;
}
