#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// What the journal window shows in place of the results while a protected journal is locked: the
// password or recovery code to type, and why a wrong one was refused. The window checks what is
// typed; meanwhile the pane says so and takes nothing more.
class JournalLockPane : public QWidget {
    Q_OBJECT
public:
    explicit JournalLockPane(QWidget* parent = nullptr);

    // Shown afresh: an empty field with the focus; `note` says why it is locked, if anything.
    void showLocked(const QString& location, const QString& note = QString());
    // The typed secret is being checked.
    void showChecking();
    // It was refused: the reason, and the field again.
    void showRefused(const QString& why);

signals:
    // The psychologist asks to open the journal with what they typed; the field is emptied.
    void unlockRequested(const QString& typed);

private:
    void submit();

    QLabel* m_location;
    QLabel* m_note;
    QLineEdit* m_secret;
    QPushButton* m_open;
    QLabel* m_problem;
};
