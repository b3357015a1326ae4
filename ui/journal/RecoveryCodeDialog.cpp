/*
 * Shows the recovery code with the key's fingerprint and public key, and prints all of them on one
 * sheet. The m_written box guards both ways out: it enables the closing button, and reject() does
 * nothing until it is ticked. Printing runs in two steps: askPrinter() creates m_printer and opens
 * the print dialog, and printCode() paints once that dialog is accepted, so the printer has to
 * outlive the first step. Printing does not tick the box; the user does.
 */
#include "ui/journal/RecoveryCodeDialog.h"

#include "ui/journal/PrinterFile.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

RecoveryCodeDialog::RecoveryCodeDialog(const QString& code, const QString& journal,
                                       const QString& fingerprint, const QString& keyText,
                                       QWidget* parent)
    : QDialog(parent)
    , m_code(code)
    , m_journal(journal)
    , m_fingerprint(fingerprint)
    , m_keyText(keyText)
{
    setObjectName(QStringLiteral("recoveryCodeDialog"));
    setWindowTitle(QStringLiteral("Код восстановления журнала"));
    auto* explanation = new QLabel(
        QStringLiteral("Журнал защищён. Запишите этот код на бумаге или напечатайте его и храните "
                       "отдельно от компьютера, как ключ от сейфа. Код открывает журнал так же, "
                       "как пароль, и позволяет задать новый пароль, если пароль забыт.\n\nКод "
                       "показывается только сейчас: больше программа его не покажет. Если "
                       "забыть и пароль, и код, результаты журнала не откроет никто."),
        this);
    explanation->setWordWrap(true);
    auto* shown = new QLabel(code, this);
    shown->setObjectName(QStringLiteral("recoveryCode"));
    shown->setAccessibleName(QStringLiteral("Код восстановления"));
    // The accessible name takes the place of the label's text for a screen reader, so the code
    // itself is given as the description.
    shown->setAccessibleDescription(code);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The system's fixed-width font, half as large again: 10 points become 15.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(fixed.pointSizeF() * 1.5);
    fixed.setBold(true);
    shown->setFont(fixed);
    shown->setAlignment(Qt::AlignCenter);
    shown->setMargin(12);
    shown->setFrameShape(QFrame::StyledPanel);

    auto* fingerprintLine = new QLabel(
        QStringLiteral("Отпечаток ключа журнала: %1. Он не секрет: по нему сверяют, что "
                       "компьютеры класса запечатывают результаты ключом этого журнала. "
                       "Открытый ключ, который администратор закрепляет на каждом из них "
                       "(velmora --pin-journal-key): %2")
            .arg(fingerprint, keyText),
        this);
    fingerprintLine->setObjectName(QStringLiteral("keyFingerprint"));
    fingerprintLine->setWordWrap(true);
    fingerprintLine->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);

    m_written = new QCheckBox(QStringLiteral("Я &записал(а) или напечатал(а) код"), this);
    m_written->setObjectName(QStringLiteral("codeWrittenDown"));
    auto* buttons = new QDialogButtonBox(this);
    // An action button emits neither accepted nor rejected, so printing leaves this dialog open
    // and can be repeated.
    QPushButton* printButton =
        buttons->addButton(QStringLiteral("&Печать..."), QDialogButtonBox::ActionRole);
    printButton->setObjectName(QStringLiteral("printCode"));
    m_done = buttons->addButton(QStringLiteral("Готово"), QDialogButtonBox::AcceptRole);
    m_done->setObjectName(QStringLiteral("codeDone"));
    m_done->setEnabled(false);
    // toggled carries the new state, so clearing the tick disables the button again.
    connect(m_written, &QCheckBox::toggled, m_done, &QPushButton::setEnabled);
    connect(printButton, &QPushButton::clicked, this, &RecoveryCodeDialog::askPrinter);
    // Goes straight to the base class without a check, since the button can be pressed only while
    // the box is ticked.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(shown);
    layout->addWidget(fingerprintLine);
    layout->addWidget(m_written);
    layout->addWidget(buttons);
    setMaximumWidth(620);
    m_written->setFocus();
}

RecoveryCodeDialog::~RecoveryCodeDialog()
{
    m_code.fill(u'0');
}


// Closed unread, the code would be lost for good: only a written-down code lets it close.
void RecoveryCodeDialog::reject()
{
    // Esc and the window's close button arrive here; without the tick the call is dropped and the
    // dialog stays.
    if (m_written->isChecked())
        QDialog::reject();
}

// The platform's print dialog, opened without a nested event loop as the window's others are.
void RecoveryCodeDialog::askPrinter()
{
    // A new printer for each printing, so that no settings remain from the one before. It is a
    // member because open() returns at once, while the printer is still needed when the print
    // dialog is accepted.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setDocName(QStringLiteral("Код восстановления журнала Velmora"));
    auto* dialog = new QPrintDialog(m_printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &RecoveryCodeDialog::printCode);
    dialog->open();
}

void RecoveryCodeDialog::printCode()
{
    QPrinter& printer = *m_printer;
    // Asked before the painter exists: starting a painter on a printer that prints to a file opens
    // that file, and by then it must have been prepared.
    if (const QString refused = PrinterFile::refusal(printer); !refused.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), refused,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    QPainter painter(&printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QFont text = painter.font();
    text.setPointSize(12);
    painter.setFont(text);
    // All four values go in with one arg() call, so a "%2" in the journal's name is not taken for
    // a place to fill. The date is that of the printing.
    const QString heading =
        QStringLiteral("Velmora: код восстановления журнала результатов\n\nЖурнал: %1\nДата: "
                       "%2\n\nКод открывает журнал так же, как пароль, и позволяет задать новый "
                       "пароль. Храните этот лист отдельно от компьютера.\n\nОтпечаток ключа "
                       "журнала (не секрет, для сверки на компьютерах класса): %3\nОткрытый ключ "
                       "журнала (для velmora --pin-journal-key): %4")
            .arg(m_journal, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
                 m_fingerprint, m_keyText);
    // Receives the space the wrapped heading really took, which depends on the length of the
    // journal's name and of the key.
    QRect used;
    painter.drawText(page, Qt::TextWordWrap, heading, &used);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(16);
    fixed.setBold(true);
    painter.setFont(fixed);
    // The code starts a twentieth of the page below the heading: on a page 6000 pixels high with a
    // heading of 1500, it is 1500 + 300 = 1800 down.
    painter.drawText(page.adjusted(0, used.height() + page.height() / 20, 0, 0), Qt::AlignHCenter,
                     m_code);
}
