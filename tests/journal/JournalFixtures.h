#pragma once

#include "journal/JournalRecord.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

// A record as a finished test would leave it, varied by `seed` so that no two are alike.
inline JournalRecord sampleRecord(int seed, const QString& name = QStringLiteral("Жуков Иван"))
{
    JournalRecord record;
    record.id = QUuid::createUuid();
    record.finishedAt =
        QDateTime(QDate(2026, 12, 15), QTime(9, 30, seed % 60, 125), Qt::OffsetFromUTC, 3 * 3600);
    record.dateLine = QStringLiteral("15.12.2026");
    record.name = name;
    record.extraversion = seed % 25;
    record.neuroticism = (seed * 7) % 25;
    record.lie = seed % 10;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        record.answers.answeredYes[i] = (i + seed) % 3 == 0;
        record.answers.responseMs[i] = 400 + 37 * i + seed;
    }
    record.programVersion = QStringLiteral("1.0.0");
    record.hostName = QStringLiteral("lab-07");
    return record;
}

// A result in each group whose names code-point order puts out of a person's order, one result
// in none, and a second result of 7Б, the newest: "N<i>" named, finished in the order of i.
inline QList<JournalRecord> resultsOfManyGroups()
{
    const QStringList groups{"10А",        "11Б",  "1А",   "7Б", "7а", "9А",
                             "A-латиница", "Ёлки", "Елки", "",   "7Б"};
    QList<JournalRecord> records;
    for (int i = 0; i < groups.size(); ++i) {
        records << sampleRecord(i, QStringLiteral("N%1").arg(i));
        records.last().group = groups[i];
    }
    return records;
}

// Those results as the list ordered by group shows them, "group=name" from the first row: the
// groups as the group filter lists them, no group first, each group's results by finishing.
inline QStringList resultsOfManyGroupsByGroup()
{
    return {"=N9",    "1А=N2",  "7а=N4",   "7Б=N3",   "7Б=N10",       "9А=N5",
            "10А=N0", "11Б=N1", "Елки=N8", "Ёлки=N7", "A-латиница=N6"};
}

// Every file in a folder with its bytes: what "left untouched" is checked against.
inline QMap<QString, QByteArray> folderContents(const QString& path)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(path);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return contents;
}

// The ways a text can stand in a file's bytes that someone searching it would try: UTF-8, UTF-16
// and Windows-1251, where the text has a form in it.
inline QList<QByteArray> encodingsOf(const QString& text)
{
    QList<QByteArray> forms{
        text.toUtf8(), QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)};
    QByteArray cp1251;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            cp1251 += char(u);
        else if (u >= 0x410 && u <= 0x44f)
            cp1251 += char(0xc0 + (u - 0x410));
        else if (u == 0x401 || u == 0x451)
            cp1251 += char(u == 0x401 ? 0xa8 : 0xb8);
        else
            return forms;
    }
    forms << cp1251;
    return forms;
}

// Where any of `texts` stands in a file under `folder` (every file, at any depth), in any of
// its encodings: "file: text". Empty where none does.
inline QStringList tracesIn(const QString& folder, const QStringList& texts)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString& text : texts) {
            for (const QByteArray& form : encodingsOf(text)) {
                if (bytes.contains(form)) {
                    found << QStringLiteral("%1: %2").arg(QDir(folder).relativeFilePath(path), text);
                    break;
                }
            }
        }
    }
    return found;
}
