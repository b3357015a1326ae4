// Prints the results of a journal nobody protected, opened with its own keys, for the tests that
// look into a journal the real program wrote: one line a result, in the order of their finishing,
// its fields separated by tabs: uuid, finished_ms, utc_offset_s, date_line, name, extraversion,
// neuroticism, lie, program_version, host_name, report_path, group, the 57 answers as 1 and 0,
// and their times in milliseconds, separated by commas. Nothing is printed for a protected one.
//
// With --add, it reads lines of that form from its input instead, and adds them to the journal,
// as a finished test would keep them.
//
// Usage: journal_rows PATH | journal_rows --add PATH
#include "journal/Journal.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

std::optional<JournalRecord> recordOf(const QString& line)
{
    const QStringList fields = line.split(u'\t');
    if (fields.size() != 14 || fields[12].size() != AnswerKey::ItemCount)
        return std::nullopt;
    const QStringList times = fields[13].split(u',');
    if (times.size() != AnswerKey::ItemCount)
        return std::nullopt;
    JournalRecord record;
    record.id = QUuid::fromString(fields[0]);
    record.finishedAt = QDateTime::fromMSecsSinceEpoch(fields[1].toLongLong(), Qt::OffsetFromUTC,
                                                       fields[2].toInt());
    record.dateLine = fields[3];
    record.name = fields[4];
    record.extraversion = fields[5].toInt();
    record.neuroticism = fields[6].toInt();
    record.lie = fields[7].toInt();
    record.programVersion = fields[8];
    record.hostName = fields[9];
    record.reportPath = fields[10];
    record.group = fields[11];
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        record.answers.answeredYes[i] = fields[12][i] == u'1';
        record.answers.responseMs[i] = times[i].toInt();
    }
    if (record.id.isNull())
        return std::nullopt;
    return record;
}

int add(const QString& path)
{
    QTextStream err(stderr);
    QTextStream in(stdin);
    QList<JournalRecord> records;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const std::optional<JournalRecord> record = recordOf(line);
        if (!record) {
            err << "journal_rows: not a result: " << line << '\n';
            return 2;
        }
        records.append(*record);
    }
    Journal::Opened opened = Journal::open(path);
    const JournalError error = opened.journal ? opened.journal->addAll(records) : opened.error;
    if (!error.ok()) {
        err << "journal_rows: " << error.reason() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--add"))
        return add(arguments[2]);
    if (arguments.size() != 2) {
        err << "usage: journal_rows PATH | journal_rows --add PATH\n";
        return 2;
    }
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(arguments[1], options);
    if (!opened.journal) {
        err << "journal_rows: " << opened.error.reason() << '\n';
        return 1;
    }
    if (opened.journal->isProtected())
        return 0;
    const JournalError error = opened.journal->forEach({}, [&out](const JournalRecord& record) {
        QString answers;
        QStringList times;
        for (int i = 0; i < AnswerKey::ItemCount; ++i) {
            answers += record.answers.answeredYes[i] ? u'1' : u'0';
            times << QString::number(record.answers.responseMs[i]);
        }
        out << QStringList{record.id.toString(QUuid::WithoutBraces),
                           QString::number(record.finishedAt.toMSecsSinceEpoch()),
                           QString::number(record.finishedAt.offsetFromUtc()),
                           record.dateLine,
                           record.name,
                           QString::number(record.extraversion),
                           QString::number(record.neuroticism),
                           QString::number(record.lie),
                           record.programVersion,
                           record.hostName,
                           record.reportPath,
                           record.group,
                           answers,
                           times.join(u',')}
                   .join(u'\t')
            << '\n';
        return true;
    });
    if (!error.ok()) {
        err << "journal_rows: " << error.reason() << '\n';
        return 1;
    }
    return 0;
}
