#include "ui/FIOUnit.h"

#include "logic/NameFilter.h"
#include "platform/RussianKeyboard.h"
#include "ui/NameValidator.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Hard lines, trailing spaces and all.
constexpr QStringView instruction =
    u"Вам предлагается ответить на вопросы, касающиеся Вашего \n"
    u"обычного способа поведения. Постарайтесь представить типичные \n"
    u"ситуации и дайте первый «естественный» ответ, который придет Вам \n"
    u"в голову.\n"
    u"Если Вы согласны с утверждением, левой кнопкой мыши щелкните \n"
    u"на кнопке «Да», если нет - на кнопке «Нет». Отвечайте быстро и \n"
    u"точно. \n"
    u"Помните, что нет «хороших» или «плохих» ответов.";

template <typename Control>
Control* makeControl(QWidget* parent, const char* name, const QRect& place)
{
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(place);
    return control;
}

QGroupBox* makeCaptionedBox(QWidget* parent, const char* name, const QRect& place,
                            const QString& caption)
{
    auto* box = makeControl<QGroupBox>(parent, name, place);
    box->setTitle(caption);
    box->setFlat(true);
    box->setFont(WindowLook::arial(12, true));
    WindowLook::setTextColour(box, WindowLook::Maroon);
    return box;
}

} // namespace

TfrmFIO::TfrmFIO(TerminateApplication terminate)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_terminate(std::move(terminate))
{
    setObjectName(QStringLiteral("frmFIO"));
    setWindowTitle(QStringLiteral("методика Айзенка-EPI"));
    setFixedSize(448, 358);
    setFont(WindowLook::arial(11));
    WindowLook::setBackground(this, WindowLook::MoneyGreen);

    createControls();
    createInstruction();
    setTabOrder();
    connectHandlers();
    FormCreate();
}

void TfrmFIO::createControls()
{
    StatusBar1 = makeControl<QStatusBar>(this, "StatusBar1", QRect(0, 358 - 19, 448, 19));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setAccessibleName(QStringLiteral("Строка состояния"));
    WindowLook::setBackground(StatusBar1, WindowLook::MoneyGreen);

    btnNext = makeControl<QPushButton>(this, "btnNext", QRect(8, 302, 94, 25));
    btnNext->setText(QStringLiteral("Начало теста"));
    btnNext->setFont(WindowLook::arial(12));
    btnNext->setEnabled(false);

    GroupBox1 = makeCaptionedBox(this, "GroupBox1", QRect(8, 8, 434, 121),
                                 QStringLiteral("Информация"));

    Image1 = makeControl<QLabel>(GroupBox1, "Image1", QRect(9, 16, 32, 32));
    Image1->setPixmap(QPixmap(QStringLiteral(":/velmora-32.png")));
    Image1->setAccessibleName(QStringLiteral("Эмблема «Велмора»"));

    Label2 = makeControl<QLabel>(GroupBox1, "Label2", QRect(56, 24, 360, 15));
    Label2->setText(QStringLiteral("Введите информацию о тестируемом"));
    Label2->setFont(WindowLook::arial(12));
    WindowLook::setTextColour(Label2, Qt::black);

    edtFIO = makeControl<QLineEdit>(GroupBox1, "edtFIO", QRect(9, 80, 415, 22));
    edtFIO->setFont(WindowLook::arial(13));
    WindowLook::setTextColour(edtFIO, Qt::black);
    edtFIO->setValidator(new NameValidator([this] { refuseCharacter(); }, edtFIO));
    edtFIO->setAccessibleName(QStringLiteral("Фамилия Имя Отчество"));
    edtFIO->setAccessibleDescription(QStringLiteral("Введите информацию о тестируемом"));

    edtFIOLabel = makeControl<QLabel>(GroupBox1, "edtFIOLabel", QRect(9, 63, 415, 16));
    edtFIOLabel->setText(QStringLiteral("Фамилия Имя Отчество"));
    edtFIOLabel->setFont(WindowLook::arial(12, true));
    WindowLook::setTextColour(edtFIOLabel, Qt::black);
    edtFIOLabel->setBuddy(edtFIO);

    GroupBox2 = makeCaptionedBox(this, "GroupBox2", QRect(8, 135, 435, 153),
                                 QStringLiteral("Инструкция"));

    spdbtnAbout = makeControl<QToolButton>(this, "spdbtnAbout", QRect(347, 302, 94, 25));
    spdbtnAbout->setText(QStringLiteral("О проекте"));
    spdbtnAbout->setFont(WindowLook::arial(12));
    spdbtnAbout->setFocusPolicy(Qt::NoFocus);
    WindowLook::setTextColour(spdbtnAbout, Qt::black);

    btnExit = makeControl<QPushButton>(this, "btnExit", QRect(240, 302, 94, 25));
    btnExit->setText(QStringLiteral("Выход из теста"));
}

void TfrmFIO::createInstruction()
{
    Memo1 = new QPlainTextEdit(GroupBox2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFont(WindowLook::arial(13));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);
    Memo1->document()->setDocumentMargin(1);
    // The hard lines end in spaces, which wrapping may leave hanging past the edge.
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WindowLook::setBackground(Memo1, WindowLook::MoneyGreen);
    WindowLook::setTextColour(Memo1, Qt::black);
    Memo1->setPlainText(instruction.toString());
    Memo1->setAccessibleName(QStringLiteral("Инструкция"));

    auto* layout = new QVBoxLayout(GroupBox2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TfrmFIO::setTabOrder()
{
    QWidget::setTabOrder(btnNext, edtFIO);
    QWidget::setTabOrder(edtFIO, Memo1);
    QWidget::setTabOrder(Memo1, btnExit);
}

void TfrmFIO::connectHandlers()
{
    edtFIO->installEventFilter(this);
    connect(edtFIO, &QLineEdit::textChanged, this, &TfrmFIO::edtFIOChange);
    connect(btnNext, &QPushButton::clicked, this, &TfrmFIO::btnNextClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmFIO::btnExitClick);
    connect(spdbtnAbout, &QToolButton::clicked, this, &TfrmFIO::spdbtnAboutClick);
    // The status bar keeps its name for a screen reader; its message is read as the description.
    connect(StatusBar1, &QStatusBar::messageChanged, StatusBar1,
            &QWidget::setAccessibleDescription);
}

void TfrmFIO::FormCreate()
{
    // Installed after this window's own key filter, so that filter judges the Russian letter.
    RussianKeyboard::attach(edtFIO);
    edtFIO->setFocus();
}

QString TfrmFIO::testeeName() const
{
    return edtFIO->text();
}

void TfrmFIO::comeForward()
{
    if (isVisible()) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        return;
    }
    // The test has moved on to another window: bring the program back if it was minimized.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isMinimized()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
    }
}

void TfrmFIO::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_terminate();
}

void TfrmFIO::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        WindowLook::centreOnScreen(this);
    QWidget::showEvent(event);
}

bool TfrmFIO::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edtFIO || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    edtFIOKeyDown(key);
    // Only characters are judged; keys without one (arrows, Home) and shortcuts such as Ctrl+V
    // pass, and what a shortcut pastes is judged by the field's validator. Tab and Delete carry
    // a control character in their text, but they move the focus and delete: they type nothing.
    // Esc types one, and is refused like any other.
    const QString text = key->text();
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (text.isEmpty() && bringsUnreadableCharacter(*key)) {
        refuseCharacter();
        return true;
    }
    if (text.size() != 1)
        return false;
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
        key->key() == Qt::Key_Delete)
        return false;
    return !edtFIOKeyPress(text.front());
}

bool TfrmFIO::bringsUnreadableCharacter(const QKeyEvent& key)
{
    // Qt names every key that types nothing of its own (arrows, Shift, F1...) by a code from
    // Qt::Key_Escape up. A press without text named otherwise is a character key whose
    // character the system could not read: Wine, when the user's locale is not installed,
    // gives a Cyrillic key neither its character nor its place on the keyboard (a scan code of
    // its own making), and Qt then delivers key 0 with no text. A dead key that no letter was
    // made of (the Russian layout is found by position first) types nothing either.
    const int code = key.key();
    const bool dead = code >= Qt::Key_Dead_Grave && code <= Qt::Key_Dead_Longsolidusoverlay;
    return code < Qt::Key_Escape || code == Qt::Key_unknown || dead;
}

bool TfrmFIO::edtFIOKeyPress(QChar key)
{
    if (!NameFilter::isAccepted(key)) {
        refuseCharacter();
        return false;
    }
    StatusBar1->clearMessage();
    return true;
}

void TfrmFIO::refuseCharacter()
{
    QApplication::beep();
    StatusBar1->showMessage(NameFilter::RefusalMessage.toString());
}

void TfrmFIO::edtFIOKeyDown(const QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !edtFIO->text().isEmpty())
        btnNextClick();
}

void TfrmFIO::edtFIOChange()
{
    btnNext->setEnabled(!edtFIO->text().isEmpty());
}

void TfrmFIO::btnNextClick()
{
    hide();
    emit testStarted();
}

void TfrmFIO::btnExitClick()
{
    m_terminate();
}

void TfrmFIO::spdbtnAboutClick()
{
    emit aboutRequested();
}
