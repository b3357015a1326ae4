#pragma once

#include "journal/JournalError.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Journal;

// A result's change of group that the journal server has not had yet. The journal marks a
// result's group with the moment it was changed (group_changed_ms) until the server holds it;
// a result kept with its group carries no mark, since it goes to the server whole.
namespace GroupChanges {

struct Change {
    qint64 row = 0; // the journal's own row, the order in which changes are sent
    QUuid id;
    QString group; // empty: in no group
    qint64 changedMs = 0;
    // The group the server holds once it has answered: this change's, or a newer one made there,
    // which this one lost to. Unset while it has not, or where it no longer holds the result.
    std::optional<QString> onServer = std::nullopt;
};

// The marked changes of results the server has confirmed, at most `limit`, in the order of the
// journal's rows after `afterRow`: one pass through them sends each change once.
QList<Change> confirmedAfter(Journal& journal, qint64 afterRow, int limit, JournalError* error);
// How many results carry a change of group the server has not had, confirmed or not.
qint64 markedCount(Journal& journal);
// Clears the marks of the changes the server has answered, in one transaction, and gives each
// result the group the server holds: a change that lost to a newer one there is not sent again,
// and this computer's copy shows the server's group while the server cannot be read. Only where
// a mark still holds the change that was sent, so that a change made meanwhile goes next time.
JournalError clearSent(Journal& journal, const QList<Change>& sent);

} // namespace GroupChanges
