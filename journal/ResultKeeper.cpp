#include "journal/ResultKeeper.h"

#include "journal/JournalLocation.h"
#include "journal/KeptKeysFile.h"
#include "journal/PendingResults.h"
#include "journal/PinnedKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// What the user must do before a result waiting beside the journal can go into it, where the
// cause does not pass by itself; empty where the next test or start brings it in unaided.
QString ResultKeeper::userAction(const JournalError& error) const
{
    const QString journal = native(m_path);
    const QString thenNewJournal =
        QStringLiteral("при следующем запуске Velmora начнёт новый журнал и запишет в него "
                       "ожидающий результат.");
    if (!m_moveError.isEmpty())
        return QStringLiteral("переместите повреждённый файл «%1» в другую папку, и %2")
            .arg(journal, thenNewJournal);
    switch (error.problem) {
    case JournalProblem::Foreign:
        return QStringLiteral("файл «%1» принадлежит другой программе. Переместите его в другую "
                              "папку, и %2")
            .arg(journal, thenNewJournal);
    case JournalProblem::FolderInPlace:
        return QStringLiteral("на месте журнала «%1» находится папка. Переместите или "
                              "переименуйте её, и %2")
            .arg(journal, thenNewJournal);
    case JournalProblem::FileReadOnly:
        return QStringLiteral("разрешите запись в файл «%1» (снимите с него атрибут «только "
                              "чтение» или неизменяемость), и при следующем запуске Velmora "
                              "запишет в него ожидающий результат. Или переместите этот файл в "
                              "другую папку, и %2")
            .arg(journal, thenNewJournal);
    case JournalProblem::KeysSwapped:
        return QStringLiteral("журнал с подменёнными ключами его не примет. Результат запечатан "
                              "ключом, который закрепил администратор, и прочитать его может "
                              "только психолог: сообщите ему.");
    case JournalProblem::Newer:
        return QStringLiteral("установите на этом компьютере более новую версию Velmora, которой "
                              "записан журнал «%1»: она запишет ожидающий результат в журнал при "
                              "первом запуске.")
            .arg(journal);
    default:
        return {};
    }
}

ResultKeeper::ResultKeeper(QString path, Journal::Options options)
    : m_path(std::move(path))
    , m_options(options)
{
}

ResultKeeper::~ResultKeeper() = default;

void ResultKeeper::openAhead()
{
    if (ensureOpen().ok())
        m_journal->startWriteAheadLog();
    // Called even when the journal did not open, because it also counts the waiting files, and the
    // retries depend on that count.
    bringInPending();
}

int ResultKeeper::bringInPending()
{
    const QList<PendingResults::Pending> pending = PendingResults::list(m_path);
    m_waiting = int(pending.size());
    m_whyWaiting.clear();
    if (pending.isEmpty())
        return m_waiting;
    if (const JournalError error = ensureOpen(); !error.ok()) {
        const QString action = userAction(error);
        m_whyWaiting = action.isEmpty() ? error.reason()
                                        : QStringLiteral("%1; %2").arg(error.reason(), action);
        if (m_whyWaiting.endsWith(u'.'))
            m_whyWaiting.chop(1);
        return m_waiting;
    }
    for (const PendingResults::Pending& result : pending) {
        // A result sealed to a journal's key goes into a protected journal alone.
        if (result.sealed && !m_journal->isProtected()) {
            m_whyWaiting = QStringLiteral("результат запечатан ключом защищённого журнала, а "
                                          "журнал «%1» паролем не защищён")
                               .arg(native(m_path));
            continue;
        }
        // The file goes only once the journal holds its record: a stop in between leaves a file
        // whose record is found here next time, and is not written again.
        if (!m_journal->holds(result.record.id)) {
            const JournalError error = result.sealed ? m_journal->addSealed({*result.sealed})
                                                     : m_journal->add(result.record);
            if (!error.ok())
                m_whyWaiting = error.reason();
            if (error.problem == JournalProblem::Busy)
                break; // the rest would wait as long again
            if (!error.ok())
                continue;
        }
        if (QFile::remove(result.path))
            --m_waiting;
        else
            m_whyWaiting = QStringLiteral("файл «%1» не удалось удалить, хотя результат уже в "
                                          "журнале")
                               .arg(native(result.path));
    }
    return m_waiting;
}

QString ResultKeeper::bringInWaiting(const QString& path,
                                     const std::optional<QByteArray>& pinnedKey)
{
    if (!PendingResults::anyWaiting(path))
        return {};
    Journal::Options options;
    options.pinnedKey = pinnedKey;
    if (QFileInfo::exists(path))
        options.access = Journal::Options::Access::Existing;
    ResultKeeper keeper(path, options);
    const int waiting = keeper.bringInPending();
    // A test beside may have brought them in meanwhile, the one this keeper could not add.
    if (waiting == 0 || PendingResults::list(path).isEmpty())
        return {};
    return QStringLiteral("Рядом с журналом «%1» ждут записи в него результаты тестов: %2. Они "
                          "не записаны в журнал: %3.")
        .arg(native(path))
        .arg(waiting)
        .arg(keeper.whyWaiting());
}

JournalError ResultKeeper::ensureOpen()
{
    if (m_journal)
        return {};
    if (!m_keys)
        m_keys = PinnedKey::keysToProtectWith(m_path, m_options.pinnedKey);
    Journal::Opened opened = Journal::open(m_path, m_options);
    // A keeper that may not make a journal leaves a damaged one where it is, as it found it.
    if (opened.error.replaceable() && m_options.access == Journal::Options::Access::Creating)
        return replaceDamaged(opened.error);
    m_journal = std::move(opened.journal);
    if (!opened.error.ok())
        return opened.error;
    return keepProtected();
}

JournalError ResultKeeper::keepProtected()
{
    if (m_journal->isProtected()) {
        const JournalKeys own = *m_journal->keys();
        const std::optional<JournalKeys> beside = KeptKeysFile::read(m_path);
        // The key set beside the journal follows the journal's own, under its latest password.
        if (!beside || !beside->sameKeysAs(own) || beside->changedMs() < own.changedMs())
            KeptKeysFile::write(m_path, own);
        // Under a pin, what waits beside a journal of other keys waits sealed to the pinned one.
        if (!PinnedKey::foreign(m_options.pinnedKey, own))
            m_keys = own;
        return {};
    }
    if (!m_keys)
        return {};
    // A journal made anew, or one that never was protected, where a key set is kept beside it:
    // what it holds is sealed before anything more goes into it.
    const JournalError error = m_journal->protect(*m_keys);
    if (!error.ok() && !m_journal->isProtected()) {
        m_journal.reset(); // a result must not go into it in the clear
        return error;
    }
    PendingResults::sealAll(m_path, m_keys->publicKey());
    return {};
}

JournalError ResultKeeper::replaceDamaged(const JournalError& error)
{
    if (m_journal)
        m_journal->leaveAsFound();
    m_journal.reset(); // SQLite lets go of the file before it moves
    const JournalLocation::MovedAside moved =
        JournalLocation::moveAside(m_path, QDateTime::currentDateTime());
    if (moved.path.isEmpty()) {
        m_moveError = moved.error;
        return error;
    }
    m_movedAsideTo = moved.path;
    Journal::Opened fresh = Journal::open(m_path, m_options);
    m_journal = std::move(fresh.journal);
    if (!fresh.error.ok())
        return fresh.error;
    return keepProtected();
}

ResultKeeper::Outcome ResultKeeper::keep(const JournalRecord& record)
{
    m_kept.insert(record.id, record);
    JournalError error = ensureOpen();
    if (error.ok()) {
        error = m_journal->add(record);
        if (error.replaceable()) {
            error = replaceDamaged(error);
            if (error.ok())
                error = m_journal->add(record);
        }
    }

    // Protected by another connection since it was opened: what waits later waits sealed.
    if (m_journal && m_journal->isProtected() && !m_keys)
        m_keys = m_journal->keys();
    Outcome outcome;
    outcome.kept = error.ok();
    QString pendingError;
    if (outcome.kept) {
        bringInPending();
    } else {
        // A protected journal whose keys are lost: nothing may wait in the clear beside it.
        if (error.problem == JournalProblem::KeysDamaged && !m_keys)
            pendingError = error.reason();
        else if (m_options.pinnedKey && !PinnedKey::usable(m_options.pinnedKey))
            pendingError = QStringLiteral("его нельзя запечатать закреплённым ключом журнала");
        else
            pendingError = PendingResults::write(m_path, record,
                                                 m_keys ? m_keys->publicKey() : QByteArray());
        outcome.pending = pendingError.isEmpty();
        if (outcome.pending)
            ++m_waiting;
    }
    QStringList paragraphs;
    if (outcome.kept) {
        if (!m_movedAsideTo.isEmpty())
            paragraphs << QStringLiteral("Журнал результатов был повреждён и перенесён в файл "
                                         "«%1». Начат новый журнал, результат этого теста "
                                         "записан в него.")
                              .arg(native(m_movedAsideTo));
    } else {
        if (error.problem == JournalProblem::KeysSwapped && m_journal && m_journal->keys())
            paragraphs << PinnedKey::swappedSentence(*m_journal->keys(), *m_options.pinnedKey);
        paragraphs << QStringLiteral("Результат этого теста не записан в журнал: %1.")
                          .arg(error.reason());
        paragraphs << QStringLiteral("Журнал: «%1».").arg(native(m_path));
        if (!m_movedAsideTo.isEmpty())
            paragraphs << QStringLiteral("Повреждённый журнал перенесён в файл «%1».")
                              .arg(native(m_movedAsideTo));
        else if (!m_moveError.isEmpty())
            paragraphs << QStringLiteral("Повреждённый журнал не удалось перенести: %1.")
                              .arg(m_moveError);
        if (outcome.pending) {
            const QString waiting = native(PendingResults::pathFor(m_path, record.id));
            const QString action = userAction(error);
            if (action.isEmpty())
                paragraphs << QStringLiteral("Результат сохранён рядом с журналом, в файле «%1», "
                                             "и будет записан в журнал, как только журнал "
                                             "сможет его принять.")
                                  .arg(waiting);
            else
                paragraphs << QStringLiteral("Результат сохранён рядом с журналом, в файле «%1». "
                                             "Сам он в журнал не попадёт: %2")
                                  .arg(waiting, action);
        } else {
            paragraphs << QStringLiteral("Сохранить результат рядом с журналом тоже не удалось: "
                                         "%1.")
                              .arg(pendingError);
            paragraphs << QStringLiteral("Сохраните результат как текст: «Файл» → «Сохранить как "
                                         "текст...». Текстовый файл будет единственной копией "
                                         "результата.");
        }
    }
    outcome.warning = paragraphs.join(QStringLiteral("\n\n"));
    m_movedAsideTo.clear();
    m_moveError.clear();
    return outcome;
}

void ResultKeeper::noteReportSaved(const QUuid& id, const QString& reportPath)
{
    const auto kept = m_kept.find(id);
    if (kept == m_kept.end())
        return;
    kept->reportPath = reportPath;
    if (ensureOpen().ok())
        m_journal->setReportPath(*kept);
}
