#pragma once

#include "journal/Journal.h"

#include <QHash>
#include <QString>

#include <memory>

// Keeps each finished test in the journal. Whatever the journal's state, a test is never held up:
// what could not be kept comes back as a warning for the user, never as a failure of the test.
// A result the journal cannot take is kept beside it (PendingResults) and brought in later.
//
// Once a journal is protected, it stays so: its key set is kept beside it too (KeptKeysFile), a
// journal found without it is protected with it, and a result waiting beside the journal waits
// sealed. Only the public key is ever used here: nothing kept can be read back.
class ResultKeeper {
public:
    explicit ResultKeeper(QString path, Journal::Options options = {});
    ~ResultKeeper();

    // Opens the journal and starts its write-ahead log before they are needed, so that keeping a
    // result later costs only the write. A journal that cannot be opened now is tried again
    // when a result comes. Brings in the results that wait beside the journal.
    void openAhead();

    struct Outcome {
        bool kept = false;
        // Not in the journal, but in a file beside it, to be brought in when the journal can
        // take it.
        bool pending = false;
        QString warning; // for the user, empty when there is nothing to say
    };
    // Writes the record; it is on disk when this returns with `kept` set. A damaged journal,
    // or a file that is not a database, is moved aside and a new journal takes the record.
    Outcome keep(const JournalRecord& record);

    // Writes the results that wait beside the journal into it, each file removed once its
    // record is committed; a record the journal holds already is not written twice. Returns how
    // many still wait.
    int bringInPending();
    // How many results waited beside the journal when last looked at.
    int waiting() const { return m_waiting; }
    // Why they still wait, in Russian, without a final full stop; empty where none does.
    const QString& whyWaiting() const { return m_whyWaiting; }

    // What a program that otherwise only reads the journal (its window, its export) does first,
    // as a test does at its start: the results waiting beside the journal at `path` are brought
    // into it, the journal made for them where there is none yet. A journal that is there is
    // never moved aside or made anew: only a test does that, to keep its own result. Returns a
    // sentence that says how many still wait and why, or nothing where none does.
    // Under `pinnedKey` (Journal::Options), only into a journal of the pinned key.
    static QString bringInWaiting(const QString& path,
                                  const std::optional<QByteArray>& pinnedKey = {});

    // Notes where the report of a kept record was saved; silent, since the file is saved.
    void noteReportSaved(const QUuid& id, const QString& reportPath);

    const QString& path() const { return m_path; }

private:
    JournalError ensureOpen();
    // Protects the open journal with the key set kept beside it, or keeps its own beside it.
    JournalError keepProtected();
    JournalError replaceDamaged(const JournalError& error);
    QString userAction(const JournalError& error) const;

    QString m_path;
    Journal::Options m_options;
    std::unique_ptr<Journal> m_journal;
    std::optional<JournalKeys> m_keys; // the journal's key set, where it is protected
    // This run's own results as kept: what a protected journal's record is sealed anew from
    // once its report is saved.
    QHash<QUuid, JournalRecord> m_kept;
    QString m_movedAsideTo;
    QString m_moveError;
    int m_waiting = 0;
    QString m_whyWaiting;
};
