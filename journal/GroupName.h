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
// stands for none, can).
QString problem(const QString& typed);

// Puts group names in the order a person looks for them: Russian, "7Б" before "10А", capitals
// or not. The local journal and the server list them alike.
void sortForPeople(QStringList& names);

} // namespace GroupName
