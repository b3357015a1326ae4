// Writes a journal for the tests that run the real program against one: COUNT records through
// the journal library itself, as finished tests leave them, one minute apart from 1 March 2024
// (Moscow time), so that any test finished today is the newest. Record i is named after the
// i-th NAME, in turn; "Жуков Иван" when none is given.
//
// Each --group NAME:FIRST-LAST[/STEP] puts records FIRST, FIRST + STEP, ... up to LAST (counted
// from 0) in the group NAME, as the journal window would.
//
// Usage: journal_fixture [--group NAME:FIRST-LAST[/STEP]]... PATH COUNT [NAME...]
#include "JournalFixtures.h"

#include "journal/Journal.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    struct Grouping {
        QString name;
        int first = 0;
        int last = 0;
        int step = 1;
    };
    QList<Grouping> groupings;
    static const QRegularExpression groupSpec(QStringLiteral("^(.+):(\\d+)-(\\d+)(?:/(\\d+))?$"));
    while (arguments.size() >= 3 && arguments[1] == QStringLiteral("--group")) {
        const QRegularExpressionMatch match = groupSpec.match(arguments[2]);
        if (!match.hasMatch()) {
            err << "journal_fixture: not a group NAME:FIRST-LAST[/STEP]: " << arguments[2] << '\n';
            return 2;
        }
        groupings.append({match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(),
                          match.hasCaptured(4) ? qMax(1, match.captured(4).toInt()) : 1});
        arguments.remove(1, 2);
    }
    bool countOk = false;
    const int count = arguments.size() >= 3 ? arguments[2].toInt(&countOk) : 0;
    if (!countOk || count < 0) {
        err << "usage: journal_fixture PATH COUNT [NAME...]\n";
        return 2;
    }
    QStringList names = arguments.mid(3);
    if (names.isEmpty())
        names << QStringLiteral("Жуков Иван");

    Journal::Opened opened = Journal::open(arguments[1]);
    if (!opened.journal) {
        err << "journal_fixture: " << opened.error.reason() << '\n';
        return 1;
    }
    const QDateTime first(QDate(2024, 3, 1), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    constexpr int batch = 10000; // one transaction each: quick, and memory stays small
    QList<JournalRecord> records;
    for (int i = 0; i < count; ++i) {
        JournalRecord record = sampleRecord(i, names[i % names.size()]);
        record.finishedAt = first.addSecs(60LL * i).addMSecs(i % 1000);
        record.reportPath = i % 3 == 0 ? QStringLiteral("/home/lab/отчёты/%1.txt").arg(i) : QString();
        for (const Grouping& grouping : std::as_const(groupings)) {
            if (i >= grouping.first && i <= grouping.last && (i - grouping.first) % grouping.step == 0)
                record.group = grouping.name;
        }
        records.append(record);
        if (records.size() == batch || i == count - 1) {
            if (const JournalError error = opened.journal->addAll(records); !error.ok()) {
                err << "journal_fixture: " << error.reason() << '\n';
                return 1;
            }
            records.clear();
        }
    }
    return 0;
}
