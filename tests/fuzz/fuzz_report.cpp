// Feeds arbitrary text through what stands between the keyboard and the report file: the name
// filter, the report builder and the report file writer. Nothing may crash, and every file that
// is written must decode back to exactly the text the window would show.

#include "logic/NameFilter.h"
#include "logic/ReportFile.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_report: %s\n", what);
    abort();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("a file reported as saved cannot be read");
    return file.readAll();
}

// The report as the results window shows it, written and read back.
void checkRoundTrip(const QString& shown, const QString& path)
{
    QFile::remove(path);
    const ReportFile::WriteResult result =
        ReportFile::write(path, shown, SaveTarget::Readers::AsUsual);
    if (!result.saved) {
        if (ReportFile::canEncode(shown))
            fail("encodable text was not saved");
        if (result.error.isEmpty())
            fail("a failed save gave no reason");
        if (QFile::exists(path))
            fail("a failed save left a file behind");
        return;
    }
    const QString decoded = QStringDecoder("windows-1251").decode(readFile(path));
    // Every line ends in CR LF; a final line break ends the last line, it starts no other.
    QStringList lines = shown.split(u'\n');
    if (lines.constLast().isEmpty())
        lines.removeLast();
    QString expected;
    for (const QString& line : lines)
        expected += line + QStringLiteral("\r\n");
    if (decoded != expected)
        fail("the file does not say what the window shows");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    const QString path = dir.filePath(QStringLiteral("report.txt"));

    if (size < 3)
        return 0;
    TTestRun run;
    run.ExtraversionScore = data[0] % 25;
    run.NeuroticismScore = data[1] % 25;
    run.LieScore = data[2] % 10;
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    // What the name field lets through: only letters А-я and spaces.
    const NameFilter::Filtered name = NameFilter::filter(typed);
    for (const QChar c : name.text) {
        if (!NameFilter::isAccepted(c) || c == u'\b' || c == u'\r')
            fail("the filter let a refused character through");
    }
    if (name.refusedAny == (name.text.size() == typed.size()))
        fail("the filter misreports what it dropped");

    const QStringList lines = ResultReport::build(name.text, QDate(2026, 12, 15), run);
    if (lines.size() != 5 || lines.front() != name.text)
        fail("the report lost the name");
    checkRoundTrip(lines.join(u'\n'), path);

    // Unfiltered text too, as if a name had reached the report some other way.
    checkRoundTrip(typed, path);
    return 0;
}
