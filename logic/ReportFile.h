#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The report file: the lines of the report, each followed by CR LF, in Windows-1251, nothing else.
namespace ReportFile {

bool canEncode(const QString& text);

struct Encoded {
    QByteArray bytes;
    QString error; // empty when every character could be encoded
};

// Lines are separated by '\n' in `text`; in the file every line ends with CR LF.
Encoded encode(const QString& text);

struct WriteResult {
    bool saved;
    QString error; // names the file and the reason when not saved
};

// Replaces the file at `path` with the report. The old file is only replaced once the new
// content is completely on disk: a failure leaves whatever was there as it was.
WriteResult write(const QString& path, const QString& text);

} // namespace ReportFile
