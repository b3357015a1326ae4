/*
 * Builds a dialog of fixed size with its controls placed by pixel, and fills in the picture and
 * text only when it is shown. The constructor creates the empty controls; showEvent then loads the
 * content, centres the window and puts the focus on OK. Key presses in the window pass through
 * eventFilter to FormKeyDown, where Esc closes it, as a click on OK does.
 */
#include "ui/AboutUnit.h"

#include "ui/WindowLook.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

// With CustomizeWindowHint the title bar gets only what is listed here: the title, the system menu
// and the close button.
TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О проекте"));
    setFixedSize(552, 385);
    setFont(WindowLook::arial(14));
    WindowLook::setBackground(this, WindowLook::MoneyGreen);
    createControls();
}

void TfrmAbout::createControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(9, 9, 148, 330);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAccessibleName(QStringLiteral("Заставка «Велмора»: психодиагностика"));

    Bevel2 = new QFrame(this);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(174, 333, 371, 6);
    Bevel2->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(462, 347, 85, 29);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(168, 9, 375, 317);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(QStringLiteral("Сведения о проекте"));
    WindowLook::setBackground(Memo1, WindowLook::MoneyGreen);
    // Keep the selection visible, as it is with the focus, when the focus goes to OK.
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    Memo1->setPalette(palette);

    QWidget::setTabOrder(btnOK, Memo1);
    // Every key pressed in the window reaches the window first, whichever control has it.
    for (QWidget* control : {static_cast<QWidget*>(btnOK), static_cast<QWidget*>(Memo1)})
        control->installEventFilter(this);
    // The dialog filters itself too, for presses sent straight to it. A key that a control leaves
    // unhandled travels up to the dialog and is seen here again, which changes nothing, as only
    // Esc is acted on.
    installEventFilter(this);
}

void TfrmAbout::loadContent()
{
    // The picture and the credits are read when the window is first opened, not at start-up.
    if (!Memo1->document()->isEmpty())
        return;
    // On a screen with ratio 2 the picture is scaled to fit 296 by 660 pixels, and setting the
    // same ratio on it makes it draw within the label's 148 by 330.
    const qreal ratio = Image1->devicePixelRatioF();
    QPixmap picture = QPixmap(QStringLiteral(":/about.jpg"))
                          .scaled(Image1->size() * ratio, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    Image1->setPixmap(picture);
    // If the text cannot be opened the memo stays empty, so the next showing tries again.
    QFile credits(QStringLiteral(":/credits.txt"));
    if (credits.open(QIODevice::ReadOnly | QIODevice::Text))
        Memo1->setPlainText(QString::fromUtf8(credits.readAll()));
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, as on restoring a minimized window; the
    // position and focus are then left as the user had them.
    if (!event->spontaneous()) {
        loadContent();
        WindowLook::centreOnScreen(this);
        btnOK->setFocus();
    }
    QDialog::showEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return FormKeyDown(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TfrmAbout::FormKeyDown(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    // Returning true stops the press here, before QDialog applies its own handling of Esc.
    close();
    return true;
}

void TfrmAbout::btnOKClick()
{
    close();
}
