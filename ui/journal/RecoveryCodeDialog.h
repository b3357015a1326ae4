#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QPrinter;
class QPushButton;

// Shows the journal's recovery code, once, to be written down or printed: it opens the journal as
// the password does and lets a new password be set, and is never shown again. The dialog closes
// only once the psychologist says the code is written down or printed. Beside it stands the
// fingerprint of the journal's key, which is no secret: it is what the psychologist compares on
// every computer that seals results to this journal, and it is printed on the same sheet.
class RecoveryCodeDialog : public QDialog {
    Q_OBJECT
public:
    RecoveryCodeDialog(const QString& code, const QString& journal, const QString& fingerprint,
                       const QString& keyText, QWidget* parent);
    ~RecoveryCodeDialog() override;

    void reject() override;

private:
    void askPrinter();
    void printCode();

    QString m_code;
    QString m_journal;
    QString m_fingerprint;
    QString m_keyText; // the public key as the administrator pins it on each computer
    QCheckBox* m_written;
    QPushButton* m_done;
    std::unique_ptr<QPrinter> m_printer;
};
