/*
 * Signs the psychologist's changes and checks those signatures, handing ChangeSigning a message
 * built from the change's own fields. A signing function and its check must build that message
 * from the same Kind and the same fields, so the two are changed together. Nothing is kept between
 * calls, and the count of unsigned erasures runs the single check over each row of the server's
 * table.
 */
#include "server/SignedChanges.h"

#include "vault/ChangeSigning.h"
#include "vault/OpenedKeys.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

QByteArray SignedChanges::signErasure(const QUuid& id, const OpenedKeys& signer)
{
    return ChangeSigning::sign(ChangeSigning::Kind::Erasure, ChangeSigning::erasure(id),
                               signer.signingKey());
}

bool SignedChanges::erasureHolds(const QUuid& id, const QByteArray& signature,
                                 const QByteArray& verifyKey)
{
    return ChangeSigning::verify(ChangeSigning::Kind::Erasure, ChangeSigning::erasure(id),
                                 signature, verifyKey);
}

QByteArray SignedChanges::signGroup(const QUuid& id, qint64 changedMs, const QString& group,
                                    const OpenedKeys& signer)
{
    return ChangeSigning::sign(ChangeSigning::Kind::Group,
                               ChangeSigning::group(id, changedMs, group), signer.signingKey());
}

bool SignedChanges::groupHolds(const QUuid& id, std::optional<qint64> changedMs,
                               const QString& group, const QByteArray& signature,
                               const QByteArray& verifyKey)
{
    // Tested before the moment is read: without one the signature is not looked at.
    return !changedMs ||
           ChangeSigning::verify(ChangeSigning::Kind::Group,
                                 ChangeSigning::group(id, *changedMs, group), signature, verifyKey);
}

ServerError SignedChanges::countUnsignedErasures(QSqlDatabase& server, const QByteArray& verifyKey,
                                                 qsizetype* count)
{
    *count = 0;
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT uuid::text, signature FROM velmora_erased")))
        return ServerError::of(query.lastError());
    while (query.next()) {
        // A NULL signature reaches the check as an empty array.
        if (!erasureHolds(QUuid::fromString(query.value(0).toString()),
                          query.value(1).toByteArray(), verifyKey))
            ++*count;
    }
    // next() returns false at the end and on a failure alike; the last error tells a full count
    // from a partial one.
    return query.lastError().isValid() ? ServerError::of(query.lastError()) : ServerError();
}

ServerError SignedChanges::unsignedChange(const QString& what)
{
    return {ServerProblem::UnsignedChange, what};
}
