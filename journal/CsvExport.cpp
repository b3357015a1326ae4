#include "journal/CsvExport.h"

#include "journal/Journal.h"
#include "logic/ResultReport.h"
#include "logic/SaveTarget.h"
#include "logic/Temperament.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// Written in pieces of this size: small enough to stream, big enough not to write per row.
constexpr qsizetype chunkSize = 1 << 20;

char separator(CsvExport::Form form)
{
    return form == CsvExport::Form::Spreadsheet ? ';' : ',';
}

// Quoted, with embedded quotes doubled. For a spreadsheet, a cell that begins like a formula
// is prefixed with an apostrophe, so that it is shown and never run.
void appendText(QByteArray& out, const QString& text, CsvExport::Form form)
{
    // Quoting is unconditional, so separators and line breaks inside a name need no other care. In
    // the spreadsheet form "=1+2" becomes "'=1+2" within its quotes; only the first character is
    // looked at. An empty text gives two quotes.
    out += '"';
    if (form == CsvExport::Form::Spreadsheet && !text.isEmpty() &&
        QStringView(u"=+-@").contains(text.front()))
        out += '\'';
    const QByteArray utf8 = text.toUtf8();
    if (utf8.contains('"'))
        out += QByteArray(utf8).replace('"', QByteArrayLiteral("\"\""));
    else
        out += utf8;
    out += '"';
}

// " (Амбиверт)" as the report writes it becomes "Амбиверт".
QString bandWord(const QString& band)
{
    // Drops the leading space and bracket and the closing bracket: 11 characters in, mid(2, 8), 8
    // out. It relies on ResultReport keeping exactly that wrapping.
    return band.mid(2, band.size() - 3);
}

constexpr int scoreCount = Temperament::AxisMaximum + 1;

int clampedScore(int score)
{
    return std::clamp(score, 0, Temperament::AxisMaximum);
}

// Each score's band and each pair's temperament, quoted as a cell, made once: a large export
// writes them a million times. Every score a scale can have, 0 to 24.
struct BandCells {
    using Cells = std::array<QByteArray, scoreCount>;
    Cells extraversion;
    Cells neuroticism;
    Cells lie;
    // By extraversion * 25 + neuroticism.
    std::array<QByteArray, scoreCount * scoreCount> temperament;

    explicit BandCells(CsvExport::Form form);
};

BandCells::BandCells(CsvExport::Form form)
{
    for (int score = 0; score < scoreCount; ++score) {
        appendText(extraversion[score], bandWord(ResultReport::extraversionBand(score)), form);
        appendText(neuroticism[score], bandWord(ResultReport::neuroticismBand(score)), form);
        appendText(lie[score], bandWord(ResultReport::lieBand(score)), form);
        for (int n = 0; n < scoreCount; ++n)
            appendText(temperament[score * scoreCount + n], Temperament::summary(score, n), form);
    }
}

const QByteArray& bandCell(const BandCells::Cells& cells, int score)
{
    return cells[clampedScore(score)];
}

void appendNumber(QByteArray& out, qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code need not be looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendTwoDigits(QByteArray& out, int value)
{
    // Holds for 0 to 99 only: 7 gives "07", while 100 would give a character that is no digit.
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

void appendDate(QByteArray& out, const QDate& date, CsvExport::Form form)
{
    if (form == CsvExport::Form::Spreadsheet) { // 15.12.2026, as a Russian spreadsheet reads it
        appendTwoDigits(out, date.day());
        out += '.';
        appendTwoDigits(out, date.month());
        out += '.';
        appendNumber(out, date.year());
    } else { // 2026-12-15
        appendNumber(out, date.year());
        out += '-';
        appendTwoDigits(out, date.month());
        out += '-';
        appendTwoDigits(out, date.day());
    }
}

void appendTime(QByteArray& out, const QTime& time)
{
    appendTwoDigits(out, time.hour());
    out += ':';
    appendTwoDigits(out, time.minute());
    out += ':';
    appendTwoDigits(out, time.second());
}

QString cannotWrite(const QString& path, const QString& reason)
{
    // Both texts go into one arg call, so a "%2" that happens to be in the path is not taken for a
    // placeholder.
    return QStringLiteral("Не удается записать файл \"%1\".\n%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QByteArray CsvExport::header(Form form)
{
    QByteArray out;
    const char sep = separator(form);
    if (form == Form::Spreadsheet) {
        out += "\xEF\xBB\xBF"; // the byte-order mark that tells a spreadsheet it is UTF-8
        QStringList names{QStringLiteral("Дата"),
                          QStringLiteral("Время"),
                          QStringLiteral("Фамилия Имя Отчество"),
                          QStringLiteral("Группа"),
                          QStringLiteral("Экстраверсия"),
                          QStringLiteral("Экстраверсия, уровень"),
                          QStringLiteral("Нейротизм"),
                          QStringLiteral("Нейротизм, уровень"),
                          QStringLiteral("Искренность"),
                          QStringLiteral("Искренность, уровень"),
                          QStringLiteral("Темперамент"),
                          QStringLiteral("Быстрых ответов"),
                          QStringLiteral("Медиана времени, мс"),
                          QStringLiteral("Самая длинная серия"),
                          QStringLiteral("Доля «Да», %"),
                          QStringLiteral("Отметки достоверности")};
        for (int item = 1; item <= AnswerKey::ItemCount; ++item)
            names << QStringLiteral("Ответ %1").arg(item);
        for (int item = 1; item <= AnswerKey::ItemCount; ++item)
            names << QStringLiteral("Время %1, мс").arg(item);
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i > 0)
                out += sep;
            appendText(out, names[i], form);
        }
    } else {
        out +=
            "date,time,name,group,extraversion,extraversion_band,neuroticism,neuroticism_band,lie,"
            "lie_band,temperament,fast_answers,median_ms,longest_run,yes_share,validity_marks";
        for (int item = 1; item <= AnswerKey::ItemCount; ++item)
            out += QStringLiteral(",answer_%1").arg(item, 2, 10, QLatin1Char('0')).toLatin1();
        for (int item = 1; item <= AnswerKey::ItemCount; ++item)
            out += QStringLiteral(",ms_%1").arg(item, 2, 10, QLatin1Char('0')).toLatin1();
    }
    out += "\r\n";
    return out;
}

namespace {

// The validity figures: the quick answers and the median time (both empty where no time was
// recorded), the longest run, the share of "Да" in per cent with one decimal, and the marks met
// in words.
void appendValidity(QByteArray& out, const ValidityMarks& validity, CsvExport::Form form)
{
    const char sep = separator(form);
    out += sep;
    if (validity.medianMs)
        appendNumber(out, validity.fastAnswers);
    out += sep;
    if (validity.medianMs)
        appendNumber(out, std::llround(*validity.medianMs));
    out += sep;
    appendNumber(out, validity.longestRun);
    out += sep;
    const qint64 tenths = std::llround(validity.yesShare * 1000);
    appendNumber(out, tenths / 10);
    out += form == CsvExport::Form::Spreadsheet ? ',' : '.';
    out += char('0' + tenths % 10);
    out += sep;
    appendText(out, ValidityMarks::shortText(validity.marks), form);
}

void appendRow(QByteArray& out, const JournalRecord& record, CsvExport::Form form,
               const BandCells& bands, const ValidityThresholds& thresholds)
{
    const char sep = separator(form);
    const QDateTime local = record.finishedAt;
    appendDate(out, local.date(), form);
    out += sep;
    appendTime(out, local.time());
    out += sep;
    appendText(out, record.name, form);
    out += sep;
    appendText(out, record.group, form);
    const auto score = [&](int value, const BandCells::Cells& cells) {
        out += sep;
        appendNumber(out, value);
        out += sep;
        out += bandCell(cells, value);
    };
    score(record.extraversion, bands.extraversion);
    score(record.neuroticism, bands.neuroticism);
    score(record.lie, bands.lie);
    // As the list shows it, in Russian in both forms, as the bands beside it are.
    out += sep;
    out += bands.temperament[clampedScore(record.extraversion) * scoreCount +
                             clampedScore(record.neuroticism)];
    appendValidity(out, ValidityMarks::of(record.answers, record.lie, thresholds), form);
    for (const bool yes : record.answers.answeredYes) {
        out += sep;
        out += yes ? '1' : '0';
    }
    for (const qint32 ms : record.answers.responseMs) {
        out += sep;
        appendNumber(out, ms);
    }
    out += "\r\n";
}

} // namespace

QByteArray CsvExport::row(const JournalRecord& record, Form form,
                          const ValidityThresholds& thresholds)
{
    QByteArray out;
    out.reserve(512);
    appendRow(out, record, form, BandCells(form), thresholds);
    return out;
}

QString CsvExport::refusal(const QString& path)
{
    const QString refused = SaveTarget::refusal(path);
    return refused.isEmpty() ? QString() : cannotWrite(path, refused);
}

CsvExport::Result CsvExport::write(Journal& journal, const JournalFilter& filter, Form form,
                                   const QString& path, const ValidityThresholds& thresholds)
{
    return write(
        [&journal, &filter](const std::function<bool(const JournalRecord&)>& visit) {
            const JournalError error = journal.forEach(filter, visit);
            return error.ok() ? QString() : error.reason();
        },
        form, path, thresholds);
}

CsvExport::Result CsvExport::write(const Reader& read, Form form, const QString& path,
                                   const ValidityThresholds& thresholds)
{
    // Unbuffered, with every write checked: a full disk fails the export instead of leaving a
    // cut-off file in place of the old one. It holds pupils' results: its owner's alone.
    QSaveFile file(path);
    if (const QString failed = SaveTarget::open(file, SaveTarget::Readers::OwnerOnly);
        !failed.isEmpty())
        return {false, 0, cannotWrite(path, failed)};

    Result result;
    QString writeError;
    QByteArray pending = header(form);
    pending.reserve(chunkSize + 4096);
    const auto flush = [&] {
        if (file.write(pending) != pending.size()) {
            writeError = file.errorString();
            return false;
        }
        pending.truncate(0); // keeps its capacity for the next chunk
        return true;
    };
    const BandCells bands(form);
    const QString readError = read([&](const JournalRecord& record) {
        appendRow(pending, record, form, bands, thresholds);
        ++result.rows;
        return pending.size() < chunkSize || flush();
    });
    if (writeError.isEmpty() && readError.isEmpty())
        flush();
    if (!writeError.isEmpty() || !readError.isEmpty()) {
        file.cancelWriting();
        return {false, result.rows,
                cannotWrite(path, writeError.isEmpty()
                                      ? QStringLiteral("Журнал не прочитан: %1").arg(readError)
                                      : writeError)};
    }
    if (!file.commit())
        return {false, result.rows, cannotWrite(path, file.errorString())};
    result.written = true;
    return result;
}
