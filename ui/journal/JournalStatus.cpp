/*
 * Builds the banners and status bar labels of the journal window once, then fills, shows or hides
 * them as the window reports changes. Apart from the widgets it stores just the public key's text,
 * for the copy command; the rest is worked out from what each call is given. The banners enter no
 * layout here: JournalWindow takes them through the getters and puts them above its pages. The
 * optional parts start hidden, and an empty text, a null source or a false flag hides them again,
 * so nothing of the previous journal stays on view.
 */
#include "ui/journal/JournalStatus.h"

#include "journal/JournalSource.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/ResultsCount.h"

#include <QAction>
#include <QClipboard>
#include <QColor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>

JournalStatus::JournalStatus(QMainWindow& window, QWidget* central)
    : QObject(&window)
{
    // Said above everything while the list is not the server's it should be.
    m_serverBanner = new QLabel(central);
    m_serverBanner->setObjectName(QStringLiteral("serverBanner"));
    m_serverBanner->setAccessibleName(QStringLiteral("Сервер журнала не отвечает"));
    m_serverBanner->setWordWrap(true);
    m_serverBanner->setTextFormat(Qt::PlainText);
    m_serverBanner->setMargin(8);
    m_serverBanner->setFrameShape(QFrame::StyledPanel);
    // Without this a child label does not paint the Window colour of its palette, and the banner
    // would have no background of its own.
    m_serverBanner->setAutoFillBackground(true);
    QPalette warning = m_serverBanner->palette();
    warning.setColor(QPalette::Window, QColor(0xff, 0xf1, 0xc4));
    // The text colour is fixed along with the background: under a dark theme the text would
    // otherwise be light on pale yellow.
    warning.setColor(QPalette::WindowText, Qt::black);
    m_serverBanner->setPalette(warning);
    m_serverBanner->hide();

    m_pinBanner = new QLabel(central);
    m_pinBanner->setObjectName(QStringLiteral("pinBanner"));
    m_pinBanner->setAccessibleName(QStringLiteral("Ключ журнала"));
    m_pinBanner->setWordWrap(true);
    m_pinBanner->setTextFormat(Qt::PlainText);
    m_pinBanner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pinBanner->setMargin(8);
    m_pinBanner->setFrameShape(QFrame::StyledPanel);
    m_pinBanner->setAutoFillBackground(true);
    m_pinBanner->setPalette(warning);
    m_pinBanner->hide();

    m_protectionBanner = new QFrame(central);
    m_protectionBanner->setObjectName(QStringLiteral("protectionBanner"));
    m_protectionBanner->setFrameShape(QFrame::StyledPanel);
    m_protectionBanner->setAutoFillBackground(true);
    QPalette caution = m_protectionBanner->palette();
    caution.setColor(QPalette::Window, QColor(0xfd, 0xe2, 0xdc));
    caution.setColor(QPalette::WindowText, Qt::black);
    // The label made below takes its black text from this palette, as children inherit their
    // parent's.
    m_protectionBanner->setPalette(caution);
    const QString unprotected =
        QStringLiteral("Журнал не защищён паролем: результаты в нём может прочитать любой, кто "
                       "работает за этим компьютером. Защитите журнал, и результаты откроет "
                       "только тот, кто знает пароль.");
    auto* saying = new QLabel(unprotected, m_protectionBanner);
    saying->setObjectName(QStringLiteral("protectionBannerText"));
    saying->setWordWrap(true);
    saying->setTextFormat(Qt::PlainText);
    m_protectionBanner->setAccessibleName(QStringLiteral("Журнал не защищён"));
    m_protectionBanner->setAccessibleDescription(unprotected);
    auto* protect = new QPushButton(QStringLiteral("Защитить журнал…"), m_protectionBanner);
    protect->setObjectName(QStringLiteral("protectButton"));
    connect(protect, &QPushButton::clicked, this, &JournalStatus::protectRequested);
    auto* row = new QHBoxLayout(m_protectionBanner);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(saying, 1);
    row->addWidget(protect);
    m_protectionBanner->hide();

    m_status = new QLabel(&window);
    m_status->setObjectName(QStringLiteral("journalStatus"));
    QStatusBar* bar = window.statusBar();
    // The stretch of 1 gives this label the free width. Those added as permanent stand at the
    // right end, where temporary messages do not cover them.
    bar->addWidget(m_status, 1);
    m_currentGroup = new QLabel(&window);
    m_currentGroup->setObjectName(QStringLiteral("currentGroup"));
    m_currentGroup->setTextFormat(Qt::PlainText);
    m_currentGroup->hide();
    bar->addPermanentWidget(m_currentGroup);
    m_unsent = new QLabel(&window);
    m_unsent->setObjectName(QStringLiteral("unsentCount"));
    m_unsent->setAccessibleName(QStringLiteral("Не отправлено на сервер"));
    m_unsent->hide();
    bar->addPermanentWidget(m_unsent);
    m_fingerprint = new QLabel(&window);
    m_fingerprint->setObjectName(QStringLiteral("keyFingerprint"));
    m_fingerprint->setTextFormat(Qt::PlainText);
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fingerprint->hide();
    // Makes the label's own actions its context menu, in place of the standard one that selectable
    // text has.
    m_fingerprint->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyKey = new QAction(QStringLiteral("Копировать открытый ключ"), m_fingerprint);
    copyKey->setObjectName(QStringLiteral("copyPublicKey"));
    // The key text is read when the command is chosen, so what is copied is the key shown then,
    // not the one known while the window is being built.
    connect(copyKey, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(m_keyText); });
    m_fingerprint->addAction(copyKey);
    bar->addPermanentWidget(m_fingerprint);
    bar->setObjectName(QStringLiteral("journalStatusBar"));
    bar->setAccessibleName(QStringLiteral("Строка состояния"));
}

void JournalStatus::showList(const JournalListModel& model)
{
    const JournalFilter& filter = model.query().filter;
    // One condition is enough to call the list filtered: with just a start date set the count is
    // headed «Найдено», with none set «В журнале».
    const bool filtered = !filter.name.isEmpty() || filter.from.isValid() || filter.to.isValid() ||
                          filter.groupChoice != GroupChoice::Any;
    // A list still being read gets no count. The .arg() belongs to the bracketed pair of headings,
    // not to the reading message.
    QString text = model.isComplete() ? (filtered ? QStringLiteral("Найдено: %1")
                                                  : QStringLiteral("В журнале: %1"))
                                            .arg(resultsCount(model.rowCount()))
                                      : QStringLiteral("Чтение журнала...");
    // Joined on after the count has been filled in, so a % in the location is never taken for a
    // place marker.
    text += QStringLiteral("   Журнал: ") + model.source().location();
    showText(text);
}

void JournalStatus::showText(const QString& text)
{
    m_status->setText(text);
    // The name follows the text, so a screen reader hears the present state and not a fixed title.
    m_status->setAccessibleName(text);
}

void JournalStatus::showUnprotected(bool unprotected)
{
    m_protectionBanner->setVisible(unprotected);
}

void JournalStatus::showCurrentGroup(const QString& group)
{
    const QString text = QStringLiteral("Текущая группа: %1").arg(group);
    m_currentGroup->setText(text);
    m_currentGroup->setAccessibleName(text);
    // For no group the label still gets its text, with nothing after the colon, but is hidden.
    m_currentGroup->setVisible(!group.isEmpty());
}

void JournalStatus::showPinWarning(const QString& warning)
{
    m_pinBanner->setText(warning);
    m_pinBanner->setAccessibleDescription(warning);
    m_pinBanner->setVisible(!warning.isEmpty());
}

void JournalStatus::showFingerprint(const QString& fingerprint, const QString& keyText)
{
    // Replaced even by an empty text, so that the copy command cannot hand out the key of the
    // journal shown before.
    m_keyText = keyText;
    const QString text = QStringLiteral("Ключ: %1").arg(fingerprint);
    m_fingerprint->setText(text);
    m_fingerprint->setAccessibleName(QStringLiteral("Отпечаток ключа журнала: %1").arg(fingerprint));
    m_fingerprint->setToolTip(QStringLiteral("Отпечаток ключа журнала. Результаты запечатываются "
                                             "этим ключом: сверьте отпечаток на каждом "
                                             "компьютере, где проходят тесты.\nОткрытый ключ: "
                                             "%1")
                                  .arg(keyText));
    m_fingerprint->setVisible(!fingerprint.isEmpty());
}

void JournalStatus::showServerState(const JournalSource* source)
{
    // A negative number means there is nothing to count and hides the label, as for a null source;
    // 0 is a real count and is shown.
    const qint64 unsent = source ? source->waitingForServer() : -1;
    m_unsent->setVisible(unsent >= 0);
    if (unsent >= 0) {
        // The Russian locale groups the digits: 12345 reads as 12 345.
        const QString text = QStringLiteral("Не отправлено на сервер: %1")
                                 .arg(QLocale(QLocale::Russian).toString(unsent));
        m_unsent->setText(text);
        m_unsent->setAccessibleName(text);
    }
    const SourceTrouble trouble = source ? source->serverTrouble() : SourceTrouble();
    if (!trouble.ok()) {
        // The cause in words, in the banner; the server's or libpq's own words, for whoever
        // looks after the server, in its tooltip.
        QString cause = trouble.reason;
        // The reason opens a sentence here, so its first letter is raised in the copy: «сервер
        // молчит» becomes «Сервер молчит.»
        cause[0] = cause[0].toUpper();
        const QString text = QStringLiteral("%1.\nПоказан журнал этого компьютера. Результаты "
                                            "всех компьютеров появятся, как только сервер "
                                            "журнала ответит.")
                                 .arg(cause);
        m_serverBanner->setText(text);
        // Set even when there is no detail, or the tooltip would keep the words of an earlier
        // failure.
        m_serverBanner->setToolTip(trouble.detail.isEmpty()
                                       ? QString()
                                       : QStringLiteral("Ответ сервера: %1").arg(trouble.detail));
        m_serverBanner->setAccessibleDescription(text);
    }
    // Also takes the banner away once the server answers; the old text stays in the hidden label
    // until the next trouble writes over it.
    m_serverBanner->setVisible(!trouble.ok());
}
