#pragma once

#include <QObject>

class JournalListModel;
class JournalSource;
class QFrame;
class QLabel;
class QMainWindow;
class QWidget;

// What the journal window says of the journal it shows: in its status bar, how many results
// the list holds, or that it is being read, and where the journal is; the group results kept on
// this computer receive, when there is one; on a server, how many of this computer's results
// wait to be sent; and, above everything while a server does not
// answer, a banner saying why the list is this computer's journal alone.
class JournalStatus : public QObject {
    Q_OBJECT
public:
    // The banner is made in `central`, which lays it out; the rest goes in the status bar.
    JournalStatus(QMainWindow& window, QWidget* central);

    QLabel* serverBanner() const { return m_serverBanner; }
    // Above the list of a journal kept in the clear: anyone at this computer can read it.
    QFrame* protectionBanner() const { return m_protectionBanner; }
    void showUnprotected(bool unprotected);

    // The count of the list shown and the journal's location.
    void showList(const JournalListModel& model);
    // Said in place of the count where there is no list.
    void showText(const QString& text);
    // The results waiting and the banner, for `source`; none for null.
    void showServerState(const JournalSource* source);
    // The group every result kept on this computer receives; nothing is said for none.
    void showCurrentGroup(const QString& group);
    // The fingerprint of the key a protected journal's results are sealed to, and that key as
    // the administrator pins it (copied from the fingerprint's context menu); nothing for none.
    void showFingerprint(const QString& fingerprint, const QString& keyText = QString());
    // Above the list: what the pin of the journal's key says (PinnedKey::windowWarning); nothing
    // for empty.
    QLabel* pinBanner() const { return m_pinBanner; }
    void showPinWarning(const QString& warning);

signals:
    // The banner's button: the journal is to be protected with a password.
    void protectRequested();

private:
    QLabel* m_status;
    QLabel* m_currentGroup; // the group results kept on this computer receive, when there is one
    QLabel* m_unsent;       // on a server: this computer's results waiting to be sent
    QLabel* m_fingerprint;  // a protected journal's key, for comparing from computer to computer
    QLabel* m_serverBanner; // on a server that does not answer: why the list is the local one
    QLabel* m_pinBanner;    // no pin, a swapped key set or a broken pin
    QString m_keyText;      // the shown key as the administrator pins it
    QFrame* m_protectionBanner;
};
