#pragma once

// The journal's windows, the journal window itself and each of its pages and dialogs, opened on
// a journal of two classes as the psychologist opens them: for the checks that hold for every one.

#include "../journal/TestKeys.h"
#include "JournalWindowFixture.h"
#include "OffscreenScreen.h"

#include "journal/JournalProtection.h"
#include "ui/journal/GroupPage.h"
#include "vault/PasswordKey.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <sodium.h>

// The journal's windows, each opened as the psychologist opens it.
enum class JournalPart {
    List,
    ListLeftOnALargerScreen, // its geometry kept from a screen of 1920 by 1200 at 100 %
    Locked,
    GroupPageOfTheList,
    GroupPageOfAGroup,
    CurrentGroup,
    GroupOfTheSelected,
    Protect,
    RecoveryCode,
    ChangePassword,
};
Q_DECLARE_METATYPE(JournalPart)

inline const QString journalPassword = QStringLiteral("Пароль психолога 2026");

// Two classes of long names, enough for the group page's table to want all its room.
inline QList<JournalRecord> twoClasses()
{
    QList<JournalRecord> records;
    for (int i = 1; i <= 30; ++i)
        records << inGroup(recordOf(QStringLiteral("Константинопольская-Щедрина Александра %1")
                                        .arg(i, 2, 10, QLatin1Char('0')),
                                    moscow(1 + i % 20), (i * 7) % 25, (i * 11) % 25, i % 9),
                           i % 2 ? QStringLiteral("7А") : QStringLiteral("7Б"));
    return records;
}

// The journal window on a journal of two classes, protected or in the clear, with settings of
// its own; `kept` is the window's geometry as an earlier session left it.
struct JournalOnScreen {
    QTemporaryDir dir;
    const ItemList items = ItemList::builtIn();
    std::unique_ptr<QSettings> settings;
    QString currentGroup = QStringLiteral("7А");
    std::unique_ptr<JournalWindow> window;

    explicit JournalOnScreen(bool protect, const QByteArray& kept = {})
    {
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        if (!kept.isEmpty())
            settings->setValue(QStringLiteral("journalWindow/geometry"), kept);
        Journal::Opened opened = Journal::open(path);
        if (!opened.journal || !opened.journal->addAll(twoClasses()).ok())
            qFatal("the journal was not written");
        opened.journal.reset();
        if (protect && !JournalProtection::protect(path, journalPassword, quickKdf()).ok())
            qFatal("the journal was not protected");
        JournalGrouping::CurrentGroup current{
            [this] { return currentGroup; },
            [this](const QString& group) { currentGroup = group; }};
        window = std::make_unique<JournalWindow>(openFixtureSource, path, items, *settings,
                                                 std::move(current));
    }

    template <typename T = QWidget> T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    bool listed() const
    {
        return QTest::qWaitFor([this] { return window->model() && window->model()->isComplete(); },
                               20000);
    }
    // The dialog of that name, once it is on screen.
    QWidget* dialog(const QString& name) const
    {
        QWidget* shown = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] { return (shown = find<QDialog>(name)) && shown->isVisible(); }, 20000);
        return opened && QTest::qWaitForWindowExposed(shown) ? shown : nullptr;
    }
};

// The geometry a journal window keeps when left at 1800 by 1100 on a screen of 1920 by 1200.
inline QByteArray geometryLeftOnALargerScreen()
{
    if (!setScreenPixels(QSize(1920, 1200)))
        return {};
    JournalOnScreen earlier(false);
    earlier.window->show();
    earlier.window->setGeometry(60, 50, 1800, 1100);
    if (!QTest::qWaitForWindowExposed(earlier.window.get()))
        return {};
    return earlier.window->saveGeometry();
}

// Opens the part and returns its window, on screen; null if it never got there.
inline QWidget* openPart(JournalOnScreen& journal, JournalPart part)
{
    journal.window->show();
    if (!QTest::qWaitForWindowExposed(journal.window.get()))
        return nullptr;
    const bool locked = part == JournalPart::Locked || part == JournalPart::ChangePassword;
    if (!locked && !journal.listed())
        return nullptr;
    switch (part) {
    case JournalPart::List:
    case JournalPart::ListLeftOnALargerScreen:
    case JournalPart::Locked:
        return journal.window.get();
    case JournalPart::GroupPageOfAGroup: {
        auto* groups = journal.find<QComboBox>(QStringLiteral("journalGroup"));
        groups->setCurrentIndex(groups->findText(QStringLiteral("7Б"), Qt::MatchExactly));
        [[fallthrough]];
    }
    case JournalPart::GroupPageOfTheList: {
        journal.find<QAction>(QStringLiteral("acGroupPage"))->trigger();
        GroupPage* page = journal.window->groupPage();
        if (!page || !QTest::qWaitFor([page] { return page->isLoaded(); }, 20000))
            return nullptr;
        return QTest::qWaitForWindowExposed(page) ? page : nullptr;
    }
    case JournalPart::CurrentGroup:
        journal.find<QAction>(QStringLiteral("acCurrentGroup"))->trigger();
        return journal.dialog(QStringLiteral("groupDialog"));
    case JournalPart::GroupOfTheSelected:
        journal.find<QTableView>(QStringLiteral("journalTable"))->selectAll();
        journal.find<QAction>(QStringLiteral("acSetGroup"))->trigger();
        return journal.dialog(QStringLiteral("groupDialog"));
    case JournalPart::Protect:
    case JournalPart::RecoveryCode: {
        QTest::mouseClick(journal.find<QPushButton>(QStringLiteral("protectButton")),
                          Qt::LeftButton);
        QWidget* asked = journal.dialog(QStringLiteral("protectDialog"));
        if (!asked || part == JournalPart::Protect)
            return asked;
        const QString chosen = QStringLiteral("Сирень-над-рекой 1987!");
        asked->findChild<QLineEdit*>(QStringLiteral("newPassword"))->insert(chosen);
        asked->findChild<QLineEdit*>(QStringLiteral("newPasswordAgain"))->insert(chosen);
        asked->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return journal.dialog(QStringLiteral("recoveryCodeDialog"));
    }
    case JournalPart::ChangePassword: {
        auto* field = journal.find<QLineEdit>(QStringLiteral("journalPassword"));
        field->insert(journalPassword);
        QTest::keyClick(field, Qt::Key_Return);
        if (!journal.listed())
            return nullptr;
        journal.find<QAction>(QStringLiteral("acChangePassword"))->trigger();
        return journal.dialog(QStringLiteral("changePasswordDialog"));
    }
    }
    return nullptr;
}
