#pragma once

#include "logic/SaveTarget.h"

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
// content is completely on disk: a failure leaves whatever was there as it was. The one
// exception is a file the user may write in a folder that takes no new file: that file is written
// over in place and read back, and a write that did not take the whole report is a failure.
// A file SaveTarget refuses is left as it is.
WriteResult write(const QString& path, const QString& text, SaveTarget::Readers readers);

} // namespace ReportFile
