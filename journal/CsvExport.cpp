#include "journal/CsvExport.h"

#include "journal/Journal.h"
#include "logic/ResultReport.h"

#include <QDir>
#include <QSaveFile>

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
    out += '"';
    if (form == CsvExport::Form::Spreadsheet && !text.isEmpty() &&
        QStringView(u"=+-@").contains(text.front()))
        out += '\'';
    QByteArray utf8 = text.toUtf8();
    out += utf8.replace('"', QByteArrayLiteral("\"\""));
    out += '"';
}

// " (Амбиверт)" as the report writes it becomes "Амбиверт".
QString bandWord(const QString& band)
{
    return band.mid(2, band.size() - 3);
}

void appendTwoDigits(QByteArray& out, int value)
{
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
        out += QByteArray::number(date.year());
    } else { // 2026-12-15
        out += QByteArray::number(date.year());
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
                          QStringLiteral("Экстраверсия"),
                          QStringLiteral("Экстраверсия, уровень"),
                          QStringLiteral("Нейротизм"),
                          QStringLiteral("Нейротизм, уровень"),
                          QStringLiteral("Искренность"),
                          QStringLiteral("Искренность, уровень")};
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
        out += "date,time,name,extraversion,extraversion_band,neuroticism,neuroticism_band,lie,"
               "lie_band";
        for (int item = 1; item <= AnswerKey::ItemCount; ++item)
            out += QStringLiteral(",answer_%1").arg(item, 2, 10, QLatin1Char('0')).toLatin1();
        for (int item = 1; item <= AnswerKey::ItemCount; ++item)
            out += QStringLiteral(",ms_%1").arg(item, 2, 10, QLatin1Char('0')).toLatin1();
    }
    out += "\r\n";
    return out;
}

QByteArray CsvExport::row(const JournalRecord& record, Form form)
{
    QByteArray out;
    out.reserve(512);
    const char sep = separator(form);
    const QDateTime local = record.finishedAt;
    appendDate(out, local.date(), form);
    out += sep;
    appendTime(out, local.time());
    out += sep;
    appendText(out, record.name, form);
    const auto score = [&](int value, const QString& band) {
        out += sep;
        out += QByteArray::number(value);
        out += sep;
        appendText(out, bandWord(band), form);
    };
    score(record.extraversion, ResultReport::extraversionBand(record.extraversion));
    score(record.neuroticism, ResultReport::neuroticismBand(record.neuroticism));
    score(record.lie, ResultReport::lieBand(record.lie));
    for (const bool yes : record.answers.answeredYes) {
        out += sep;
        out += yes ? '1' : '0';
    }
    for (const qint32 ms : record.answers.responseMs) {
        out += sep;
        out += QByteArray::number(ms);
    }
    out += "\r\n";
    return out;
}

CsvExport::Result CsvExport::write(Journal& journal, const JournalFilter& filter, Form form,
                                   const QString& path)
{
    // Unbuffered, with every write checked: a full disk fails the export instead of leaving a
    // cut-off file in place of the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, 0, cannotWrite(path, file.errorString())};

    Result result;
    QString writeError;
    QByteArray pending = header(form);
    pending.reserve(chunkSize + 4096);
    const auto flush = [&] {
        if (file.write(pending) != pending.size()) {
            writeError = file.errorString();
            return false;
        }
        pending.clear();
        return true;
    };
    const JournalError readError = journal.forEach(filter, [&](const JournalRecord& record) {
        pending += row(record, form);
        ++result.rows;
        return pending.size() < chunkSize || flush();
    });
    if (writeError.isEmpty() && readError.ok())
        flush();
    if (!writeError.isEmpty() || !readError.ok()) {
        file.cancelWriting();
        return {false, result.rows,
                cannotWrite(path, writeError.isEmpty()
                                      ? QStringLiteral("Журнал не прочитан: %1").arg(readError.reason())
                                      : writeError)};
    }
    if (!file.commit())
        return {false, result.rows, cannotWrite(path, file.errorString())};
    result.written = true;
    return result;
}
