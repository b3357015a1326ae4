#include "journal/GroupName.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

QString GroupName::normalized(const QString& typed)
{
    return typed.simplified();
}

QString GroupName::problem(const QString& typed)
{
    // Looked for in what was typed: tidying the spaces would turn a tab or a line break into a
    // space first.
    for (const QChar c : typed) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("В названии группы есть непечатаемый знак.");
    }
    if (normalized(typed).size() > MaxLength)
        return QStringLiteral("Название группы длиннее %1 знаков.").arg(MaxLength);
    return {};
}

void GroupName::sortForPeople(QStringList& names)
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        // Numeric mode compares digit runs as numbers, so 7 sorts before 10.
        if (const int compared = collator.compare(a, b); compared != 0)
            return compared < 0;
        return a < b; // only letter case tells them apart: any fixed order will do
    });
}

QString GroupName::existingSpelling(const QString& name, const QStringList& existing)
{
    // An exact match wins first, so where both "7б" and "7Б" exist each keeps its own spelling.
    if (name.isEmpty() || existing.contains(name))
        return name;
    for (const QString& group : existing) {
        if (group.compare(name, Qt::CaseInsensitive) == 0)
            return group;
    }
    return name;
}
