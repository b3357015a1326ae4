#pragma once

#include "server/ServerError.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

class OpenedKeys;
class QSqlDatabase;

// The signatures of the changes the psychologist makes on the server for every computer
// (ChangeSigning): each erasure over the result's id, each change of group over the result's id,
// its moment and the group. Made where the journal's keys are open; checked against the
// verifying key of the key set a computer holds, before it erases a copy or takes a group.
namespace SignedChanges {

QByteArray signErasure(const QUuid& id, const OpenedKeys& signer);
bool erasureHolds(const QUuid& id, const QByteArray& signature, const QByteArray& verifyKey);

QByteArray signGroup(const QUuid& id, qint64 changedMs, const QString& group,
                     const OpenedKeys& signer);
// True too where the group was never changed on the server (no moment): it is the one the
// result was sent with.
bool groupHolds(const QUuid& id, std::optional<qint64> changedMs, const QString& group,
                const QByteArray& signature, const QByteArray& verifyKey);

// How many erasures the server names that `verifyKey`'s signing key did not sign.
ServerError countUnsignedErasures(QSqlDatabase& server, const QByteArray& verifyKey,
                                  qsizetype* count);

// The error that names `what` was found unsigned, in Russian, for the detail of UnsignedChange.
ServerError unsignedChange(const QString& what);

} // namespace SignedChanges
