/*
 * Removes the results selected in the list, in steps that do not block the window. confirm() opens
 * a question and returns; on Yes deleteSelected() collects the ids of the selected rows and hands
 * them to the list's source. takeRemoval() takes the answer and ends with either failed() or a
 * reload of the list and a count in the status bar. m_deleting spans the time from request to
 * answer, and pendingChanged() is emitted at both ends.
 */
#include "ui/journal/JournalDeletion.h"

#include "journal/JournalRow.h"
#include "journal/JournalSource.h"
#include "ui/WindowLook.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalListPane.h"
#include "ui/journal/ResultsCount.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

JournalDeletion::JournalDeletion(QMainWindow& window, JournalListPane& list)
    : QObject(&window)
    , m_window(window)
    , m_list(list)
{
}

void JournalDeletion::confirm()
{
    const int count = int(m_list.selectedRows().size());
    if (count == 0)
        return;
    // One result is named, so that the user sees whose it is; many are counted.
    const std::optional<JournalRow> alone = m_list.selectedAlone();
    const QString question =
        alone ? QStringLiteral("Удалить из журнала %1? Удалённый результат восстановить нельзя.")
                    .arg(namedResult(*alone))
              : QStringLiteral("Удалить из журнала %1? Удалённые результаты восстановить нельзя.")
                    .arg(resultsCount(count));
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Внимание!"), question,
                                QMessageBox::Yes | QMessageBox::No, &m_window);
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setTextFormat(Qt::PlainText); // a name is shown as it is kept, never as markup
    box->setDefaultButton(QMessageBox::No);
    // open() returns at once, so the box has to outlive this call and delete itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    // Closing the box in another way than by Yes, with Escape for instance, deletes nothing.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            deleteSelected();
    });
    box->open();
}

void JournalDeletion::deleteSelected()
{
    QList<QUuid> ids;
    for (const int row : m_list.selectedRows()) {
        // A row that cannot be read gives no id and is left out.
        if (const std::optional<JournalRow> shown = m_list.model()->rowAt(row))
            ids << shown->id;
    }
    if (ids.isEmpty())
        return;
    // The answer may take a while from a server; meanwhile nothing more is deleted.
    m_deleting = true;
    emit pendingChanged();
    m_window.statusBar()->showMessage(QStringLiteral("Удаление..."));
    m_list.model()->source().requestRemove(ids);
}

void JournalDeletion::takeRemoval(const QList<QUuid>& ids, const QString& error)
{
    // Cleared before the signal, so that a slot asking pending() gets the new state.
    m_deleting = false;
    emit pendingChanged();
    // The progress message has no time limit, so it is taken away here, on failure too.
    m_window.statusBar()->clearMessage();
    if (!error.isEmpty()) {
        emit failed(error);
        return;
    }
    m_list.reloadWithoutSelection();
    m_window.statusBar()->showMessage(QStringLiteral("Удалено: %1").arg(resultsCount(ids.size())),
                                      10000);
}
