#pragma once

#include "../journal/JournalFixtures.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/LocalJournalSource.h"
#include "logic/ItemList.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A record of `name`, finished at `local` (the testee's clock, at UTC+3 unless told), with scores,
// answered at an attentive pace (2 to 4 s an answer), so that only its lie score may mark it.
inline JournalRecord recordOf(const QString& name, const QDateTime& local, int extraversion = 12,
                              int neuroticism = 12, int lie = 3)
{
    static int seed = 0;
    JournalRecord record = sampleRecord(++seed, name);
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        record.answers.responseMs[i] = 2000 + 35 * i + seed % 7;
    record.finishedAt = local;
    record.dateLine = local.date().toString(QStringLiteral("dd.MM.yyyy"));
    record.extraversion = extraversion;
    record.neuroticism = neuroticism;
    record.lie = lie;
    return record;
}

// The record, in `group`.
inline JournalRecord inGroup(JournalRecord record, const QString& group)
{
    record.group = group;
    return record;
}

inline QDateTime moscow(int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::OffsetFromUTC, 3 * 3600);
}

// The journal as `velmora --journal` opens it.
inline JournalWindow::OpenedSource openFixtureSource(const QString& path)
{
    return JournalWindow::openJournalFile(path);
}

// A journal file holding the given records, and the journal window open on it, with settings of
// its own so that nothing of the user's is read or written; the current group is `currentGroup`,
// kept as the settings keep it.
struct JournalWindowFixture {
    QTemporaryDir dir;
    const ItemList items = ItemList::builtIn();
    std::unique_ptr<QSettings> settings;
    QString currentGroup;
    std::unique_ptr<JournalWindow> window;

    QString journalPath() const { return dir.filePath(QStringLiteral("journal.sqlite")); }

    explicit JournalWindowFixture(const QList<JournalRecord>& records,
                                  JournalWindow::OpenSource open = openFixtureSource,
                                  JournalWindow::Options options = {})
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        Journal::Opened opened = Journal::open(journalPath());
        if (!opened.journal || !opened.journal->addAll(records).ok())
            qFatal("the fixture journal was not written");
        opened.journal.reset();
        JournalGrouping::CurrentGroup current{
            [this] { return currentGroup; },
            [this](const QString& group) { currentGroup = GroupName::normalized(group); }};
        window = std::make_unique<JournalWindow>(std::move(open), journalPath(), items, *settings,
                                                 std::move(current), options);
    }

    JournalListModel& model() const { return *window->model(); }

    // The first line of the result shown in detail: the testee's name, or what is said for none.
    QString shownInDetail() const
    {
        auto* report = window->findChild<QPlainTextEdit*>(QStringLiteral("reportLines"));
        return report ? report->toPlainText().section(u'\n', 0, 0) : QString();
    }

    // The names in the list, top to bottom, once the whole list has been read.
    QStringList shownNames() const { return shown(JournalListModel::Name); }
    // What one column of the list shows, top to bottom.
    QStringList shown(int column) const
    {
        QStringList texts;
        for (int row = 0; row < model().rowCount(); ++row)
            texts << model().index(row, column).data().toString();
        return texts;
    }
};

// Waits until the list has been read for what it was last asked.
#define WAIT_FOR_LIST(fixture) QTRY_VERIFY((fixture).model().isComplete())
