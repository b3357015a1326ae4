#pragma once

#include "journal/JournalError.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <optional>

class Journal;

// A result's change of group that the journal server has not had yet. A protected journal marks
// a result with the moment its group was changed (group_changed_ms) until the server holds the
// change; a result kept with its group carries no mark, since it goes to the server whole. The
// group lives inside the result's sealed content, so the change travels as that content. A
// journal kept in the clear sends nothing: its marks go into the sealed table with its results
// once it is protected.
namespace GroupChanges {

struct Change {
    qint64 row = 0; // the journal's own row, the order in which changes are sent
    QUuid id;
    QByteArray content; // the result's content as kept here, in its new group
    qint64 changedMs = 0;
    // What the server holds once it has answered a change that lost to a newer one made there,
    // where the role may read it: this computer's copy takes it. Unset where this change was
    // taken, the server no longer holds the result, or the role may not read it.
    std::optional<QByteArray> contentOnServer = std::nullopt;
};

// The marked changes of results the server has confirmed, at most `limit`, in the order of the
// journal's rows after `afterRow`: one pass through them sends each change once.
QList<Change> confirmedAfter(Journal& journal, qint64 afterRow, int limit, JournalError* error);
// How many results carry a change of group the server has not had, confirmed or not.
qint64 markedCount(Journal& journal);
// Clears the marks of the changes the server has answered, in one transaction, and gives each
// result that lost to a newer change there the server's content, so that a change that lost is
// not sent again and this computer's copy shows the server's group while the server cannot be
// read. Only where a mark still holds the change that was sent, so that a change made meanwhile
// goes next time.
JournalError clearSent(Journal& journal, const QList<Change>& sent);

} // namespace GroupChanges
