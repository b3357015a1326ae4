#include "ui/journal/JournalGrouping.h"

#include "journal/JournalRow.h"
#include "journal/JournalSource.h"
#include "ui/WindowLook.h"
#include "ui/journal/GroupDialog.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalListPane.h"
#include "ui/journal/ResultsCount.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

// The window becomes the parent and so destroys this object. The list is held by reference and has
// to outlive its use here.
JournalGrouping::JournalGrouping(QMainWindow& window, JournalListPane& list,
                                 CurrentGroup currentGroup)
    : QObject(&window)
    , m_window(window)
    , m_list(list)
    , m_currentGroup(std::move(currentGroup))
{
}

QString JournalGrouping::currentGroup() const
{
    // An empty string means either no group or no way to read one; knowsCurrentGroup() tells the
    // two apart.
    return m_currentGroup.known() ? m_currentGroup.read() : QString();
}

void JournalGrouping::askCurrentGroup()
{
    if (!m_currentGroup.known())
        return;
    // With no journal shown there is no source to name groups, yet the current group can still be
    // set, so the dialog opens with no groups to offer.
    const QStringList groups = m_list.model() ? m_list.model()->source().groups() : QStringList();
    auto* dialog = new GroupDialog(
        GroupDialog::Purpose::CurrentGroup,
        QStringLiteral("Каждый результат, сохранённый на этом компьютере, получает эту группу, "
                       "пока её не уберут. Пустое название — без группы."),
        currentGroup(), groups, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &GroupDialog::groupChosen, this, [this](const QString& group) {
        m_currentGroup.write(group);
        // Read back after writing, so the signal and the message tell what is now kept, even if it
        // differs from what was typed.
        const QString now = currentGroup();
        emit currentGroupChanged(now);
        m_window.statusBar()->showMessage(now.isEmpty()
                                              ? QStringLiteral("Текущая группа убрана")
                                              : QStringLiteral("Текущая группа: %1").arg(now),
                                          10000);
    });
    WindowLook::centreOverOwner(dialog);
    dialog->open();
}

void JournalGrouping::askGroup()
{
    const QList<int> rows = m_list.selectedRows();
    if (rows.isEmpty() || !m_list.model())
        return;
    // The group of the result shown, if any, to start from; the groups there are to choose from.
    const std::optional<JournalRecord> shown = m_list.currentRecord();
    // One result is named, so that the user sees whose it is; many are counted.
    const std::optional<JournalRow> alone = m_list.selectedAlone();
    auto* dialog = new GroupDialog(
        GroupDialog::Purpose::SelectedResults,
        QStringLiteral("Группа для %1:")
            .arg(alone ? namedResultGenitive(*alone) : resultsCountGenitive(rows.size())),
        shown ? shown->group : QString(), m_list.model()->source().groups(), &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &GroupDialog::groupChosen, this, &JournalGrouping::setGroupOfSelected);
    WindowLook::centreOverOwner(dialog);
    dialog->open();
}

void JournalGrouping::removeFromGroup()
{
    if (m_pending || !m_list.model())
        return;
    // Only the results in a group change; a result already in none is no loss to ask about.
    qint64 changing = 0;
    // Counts for the question only. With five results selected and three of them in a group, the
    // question says three, but a Yes still sends all five ids.
    for (const int row : m_list.selectedRows()) {
        if (const std::optional<JournalRow> listed = m_list.model()->rowAt(row);
            listed && !listed->group.isEmpty())
            ++changing;
    }
    // One result is seen in the detail as it is taken out; many at once, a class's worth or a
    // whole journal selected by Ctrl+A, are asked about first, as deleting is.
    if (changing <= 1) {
        // A count of zero comes here too: results already in no group are sent without a question,
        // and an empty selection is turned away by setGroupOfSelected().
        setGroupOfSelected(QString());
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Убрать из группы"),
                        QStringLiteral("Убрать из группы %1? Они останутся в журнале без группы.")
                            .arg(resultsCount(changing)),
                        QMessageBox::Yes | QMessageBox::No, &m_window);
    box->setObjectName(QStringLiteral("removeFromGroupQuestion"));
    // Enter pressed by habit must not take many results out of their groups.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    // The signal comes however the box is closed, so the button is checked: anything but Yes
    // changes nothing.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            setGroupOfSelected(QString());
    });
    box->open();
}

void JournalGrouping::setGroupOfSelected(const QString& group)
{
    if (m_pending || !m_list.model())
        return;
    QList<QUuid> ids;
    // Rows are turned into ids because a row is just a place in the list and may shift before the
    // answer comes. A row that cannot be read is left out.
    for (const int row : m_list.selectedRows()) {
        if (const std::optional<JournalRow> listed = m_list.model()->rowAt(row))
            ids << listed->id;
    }
    if (ids.isEmpty())
        return;
    // The answer may take a while from a server; meanwhile nothing more is changed.
    m_pending = true;
    emit pendingChanged();
    m_window.statusBar()->showMessage(QStringLiteral("Запись группы..."));
    // The request comes after the pending state is set: were the flag raised later, an answer
    // given within this call would be overtaken and the flag would stay true.
    m_list.model()->source().requestSetGroup(ids, group);
}

void JournalGrouping::takeGroupSet(const QList<QUuid>& ids, const QString& group,
                                   const QString& error)
{
    // Cleared on failure as well as success, otherwise one failed change would block all later
    // ones.
    m_pending = false;
    emit pendingChanged();
    // The message about writing was shown without a time limit, so it would stay on after an
    // error.
    m_window.statusBar()->clearMessage();
    if (!error.isEmpty()) {
        emit failed(error);
        return;
    }
    // The results stay selected where the list still has them.
    if (m_list.model())
        m_list.model()->refresh();
    m_window.statusBar()->showMessage(
        group.isEmpty() ? QStringLiteral("Убрано из группы: %1").arg(resultsCount(int(ids.size())))
                        : QStringLiteral("Помещено в группу «%1»: %2")
                              .arg(group, resultsCount(int(ids.size()))),
        10000);
}
