#pragma once

#include <QString>
#include <QStringList>

// A group's name as the journal keeps it: what a person typed, with the spaces at its ends
// dropped and each run of spaces inside made one. Empty for none.
namespace GroupName {

// Longer names would not fit the list's column or the group page's title.
inline constexpr int MaxLength = 60;

QString normalized(const QString& typed);

// Why `typed` cannot name a group, in a Russian sentence; empty when it can (an empty name, which
// stands for none, can). Give it the name as typed, before normalized(): a tab or a line break is
// a control character and is refused, not made a space.
QString problem(const QString& typed);

// Puts group names in the order a person looks for them: Russian, "7Б" before "10А", capitals
// or not. The local journal and the server list them alike, and so does the list ordered by
// group. Names that differ in letter case alone, kept by earlier versions, follow each other
// in the same order every time.
void sortForPeople(QStringList& names);

// The group `name` stands for among the `existing` ones: a class is one group however its name
// is typed, so "7б" is the "7Б" there is. `name` itself where no group differs from it in letter
// case alone.
QString existingSpelling(const QString& name, const QStringList& existing);

} // namespace GroupName
