// Writes a journal for the tests that run the real program against one: COUNT records through
// the journal library itself, as finished tests leave them, one minute apart from 1 March 2024
// (Moscow time), so that any test finished today is the newest. Record i is named after the
// i-th NAME, in turn; "Жуков Иван" when none is given.
//
// Usage: journal_fixture PATH COUNT [NAME...]
#include "JournalFixtures.h"

#include "journal/Journal.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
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
