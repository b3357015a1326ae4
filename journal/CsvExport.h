#pragma once

#include "logic/ValidityMarks.h"

#include <QByteArray>
#include <QString>

#include <functional>

class Journal;
struct JournalFilter;
struct JournalRecord;

// The journal as a CSV file, one row per result, for group statistics: the date, the time, the
// name, the group (empty for none), each score with its band, the temperament as the list shows
// it, the validity figures (quick answers, median time, longest run of one answer, share of "Да")
// with the marks met under the thresholds given, the answers and their times.
namespace CsvExport {

enum class Form {
    // What a Russian-locale spreadsheet opens right by a double click: UTF-8 with a byte-order
    // mark, ";" between fields, a Russian header, and no cell a spreadsheet would run as a formula.
    Spreadsheet,
    // For R and SPSS: no byte-order mark, "," between fields, a header in Latin letters.
    Plain,
};

QByteArray header(Form form);
QByteArray row(const JournalRecord& record, Form form, const ValidityThresholds& thresholds = {});

struct Result {
    bool written = false;
    qint64 rows = 0;
    QString error; // names the file and the reason when not written
    // Written, but without the results that did not open, which this names (OpenedReading). Its
    // initializer lets a result be made without it, as a failed export is.
    QString passedOver = {};
};

// Why no export may write `path` (SaveTarget: the journal's own files, a device), as the message
// to show; empty where one may. Asked before anything else is done, by whoever could ask first.
QString refusal(const QString& path);

// Writes the results the filter covers, oldest first, streaming them from the journal. The file
// at `path` is only replaced once the whole export is on disk, and is its owner's alone; a file
// SaveTarget refuses (the journal's own, say) is left as it is.
Result write(Journal& journal, const JournalFilter& filter, Form form, const QString& path,
             const ValidityThresholds& thresholds = {});

// Hands each record to `visit`, oldest first, until `visit` returns false; returns why reading
// failed, or an empty text.
using Reader = std::function<QString(const std::function<bool(const JournalRecord&)>& visit)>;
// The same from any reader of records: the journal server's, say.
Result write(const Reader& read, Form form, const QString& path,
             const ValidityThresholds& thresholds = {});

} // namespace CsvExport
