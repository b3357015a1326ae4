#include "server/KeysWithServer.h"

#include "journal/Journal.h"
#include "journal/KeptKeysFile.h"
#include "journal/PendingResults.h"
#include "journal/PinnedKey.h"
#include "server/ServerKeys.h"
#include "server/SignedChanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

// A computer that has kept no result yet may have no journal folder either: it is made as the
// journal makes it, private to its user.
QString writeKeysBeside(const QString& journalPath, const JournalKeys& keys)
{
    const QString folder = QFileInfo(journalPath).absolutePath();
    if (!QFileInfo::exists(folder) &&
        (!QDir().mkpath(folder) ||
         !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        return QStringLiteral("папка %1 не создана").arg(QDir::toNativeSeparators(folder));
    return KeptKeysFile::write(journalPath, keys);
}

ServerError local(const JournalError& error)
{
    return {ServerProblem::LocalJournal, error.reason()};
}

// The key set this computer goes by: its journal's own, or the one kept beside it where the
// journal is not protected yet or not made.
std::optional<JournalKeys> keysHere(const QString& journalPath, Journal* journal)
{
    if (journal && journal->isProtected())
        return journal->keys();
    return KeptKeysFile::read(journalPath);
}

// Whether `offered`, the same keys as `kept`, is to be kept in its place: a later password's
// copy, or the whole set where the public part alone is kept (a lab computer that became the
// psychologist's). A later public part replaces an older whole set: a lab computer that took the
// whole set from an older server keeps the public key alone from the next change of password.
bool replaces(const JournalKeys& kept, const JournalKeys& offered)
{
    return kept.changedMs() < offered.changedMs() ||
           (kept.changedMs() == offered.changedMs() && !kept.hasWrappedKey() &&
            offered.hasWrappedKey());
}

// The journal, the results waiting beside it and the key set kept beside it all go by `keys`.
ServerError followKeys(const QString& journalPath, Journal* journal, const JournalKeys& keys)
{
    // Beside the journal first: a result kept while the journal is being sealed waits sealed.
    const std::optional<JournalKeys> beside = KeptKeysFile::read(journalPath);
    if (!beside || !beside->sameKeysAs(keys) || replaces(*beside, keys)) {
        if (const QString error = writeKeysBeside(journalPath, keys); !error.isEmpty())
            return {ServerProblem::LocalJournal, error};
    }
    if (journal && !journal->isProtected()) {
        const JournalError error = journal->protect(keys);
        if (!journal->isProtected())
            return local(error);
    } else if (journal && replaces(*journal->keys(), keys)) {
        if (JournalError error = journal->replaceKeys(keys); !error.ok())
            return local(error);
    }
    if (const QString error = PendingResults::sealAll(journalPath, keys.publicKey());
        !error.isEmpty())
        return {ServerProblem::LocalJournal, error};
    return {};
}

} // namespace

ServerError KeysWithServer::agree(const QString& journalPath, Journal* journal,
                                  QSqlDatabase& server, ServerError* refused,
                                  const std::optional<QByteArray>& pinnedKey)
{
    *refused = {};
    std::optional<JournalKeys> onServer;
    if (ServerError error = ServerKeys::read(server, &onServer); !error.ok())
        return error;
    const std::optional<JournalKeys> here = keysHere(journalPath, journal);
    if (!onServer) {
        if (!here || !here->hasWrappedKey())
            return {ServerProblem::NoServerKey, QString()};
        // Only the psychologist's role may set it; the lab's waits for it as if none was offered.
        if (ServerError offered = ServerKeys::offer(server, *here);
            !offered.ok() && offered.problem != ServerProblem::PermissionDenied)
            return offered;
        if (ServerError error = ServerKeys::read(server, &onServer); !error.ok())
            return error;
        if (!onServer)
            return {ServerProblem::NoServerKey, QString()};
    }
    // Neither this journal nor the key set beside it takes a key the administrator did not pin.
    if (PinnedKey::usable(pinnedKey) && PinnedKey::foreign(pinnedKey, *onServer))
        return {ServerProblem::OtherKeys,
                QStringLiteral("на этом компьютере закреплён другой ключ журнала")};
    if (here && !here->sameKeysAs(*onServer))
        return {ServerProblem::OtherKeys, QString()};
    const QByteArray trusted =
        here && here->signedBy(here->verifyKey()) ? here->verifyKey() : onServer->verifyKey();
    const bool ownSigned = here && here->signedBy(trusted);
    if (!onServer->signedBy(trusted)) {
        *refused =
            SignedChanges::unsignedChange(QStringLiteral("ключ журнала в таблице velmora_key"));
        if (!here)
            return *refused;
    }
    if (ownSigned && here->hasWrappedKey() &&
        (here->changedMs() > onServer->changedMs() || !refused->ok())) {
        // The password was changed here last, or the server's copy is not the journal's own:
        // the server's copy follows, where the role may.
        if (ServerError replaced = ServerKeys::replace(server, *here);
            !replaced.ok() && replaced.problem != ServerProblem::PermissionDenied)
            return replaced;
        return followKeys(journalPath, journal, *here);
    }
    return followKeys(journalPath, journal, refused->ok() ? *onServer : *here);
}
