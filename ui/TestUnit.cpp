/*
 * Shows the test items one by one and takes a Yes or No press for each. Both buttons lead to one
 * click handler, which writes the answer to the sheet and to the shared run, then either shows the
 * next item or hides the window, emits testFinished and opens the results. One timer, restarted
 * with each item, serves both to reject presses that come too early and to measure the response
 * time. Closing needs a confirmation that arrives later through a callback, and only then is the
 * program told to terminate.
 */
#include "ui/TestUnit.h"

#include "logic/AnswerKey.h"
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "ui/CloseConfirmation.h"
#include "ui/DiagrammaUnit.h"
#include "ui/WindowLook.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>

#include <algorithm>
#include <limits>

#include <utility>

namespace {

// The caption is also the answer: BitBtn_3Click compares it with AnswerKey::Yes and hands it to
// the run, so rewording a button changes what is recorded.
QPushButton* makeAnswerButton(QWidget* parent, const char* name, int left, const QString& answer)
{
    auto* button = new QPushButton(answer, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 21, 50, 50);
    button->setFont(WindowLook::arial(21, true));
    WindowLook::setTextColour(button, WindowLook::Purple);
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

} // namespace

TfrmTest::TfrmTest(TTestRun& run, const ItemList& items, TfrmDiagramma* results,
                   TerminateApplication terminate)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint)
    , m_run(run)
    , m_items(items)
    , m_results(results)
    , m_terminate(std::move(terminate))
{
    setObjectName(QStringLiteral("frmTest"));
    setWindowTitle(QStringLiteral("методика Айзенка-EPI"));
    setFixedSize(422, 225);
    setFont(WindowLook::arial(11));
    WindowLook::setBackground(this, WindowLook::MoneyGreen);
    // The controls must exist before showCurrentItem, which writes to the labels and buttons.
    createControls();
    showCurrentItem();
}

void TfrmTest::createControls()
{
    // Created first so that this frame, as large as the window, lies beneath the group boxes:
    // later siblings are stacked on top.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 422, 225);

    grboxVopros = new QGroupBox(this);
    grboxVopros->setObjectName(QStringLiteral("grboxVopros"));
    grboxVopros->setGeometry(17, 15, 387, 105);
    grboxVopros->setFlat(true);
    WindowLook::setTextColour(grboxVopros, WindowLook::Maroon);

    lblVopros = new QLabel(grboxVopros);
    lblVopros->setObjectName(QStringLiteral("lblVopros"));
    lblVopros->setGeometry(13, 16, 361, 73);
    lblVopros->setFont(WindowLook::arial(13, true));
    lblVopros->setWordWrap(true);
    lblVopros->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WindowLook::setTextColour(lblVopros, Qt::black);

    GroupBox1 = new QGroupBox(QStringLiteral("Выбери степень своего согласия с утверждением"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(17, 126, 387, 82);
    GroupBox1->setFlat(true);
    WindowLook::setTextColour(GroupBox1, WindowLook::Maroon);

    BitBtn_3 = makeAnswerButton(GroupBox1, "BitBtn_3", 128, QStringLiteral("Да"));
    BitBtn_2 = makeAnswerButton(GroupBox1, "BitBtn_2", 209, QStringLiteral("Нет"));
    QWidget::setTabOrder(BitBtn_3, BitBtn_2);

    BitBtn_3->installEventFilter(this);
    BitBtn_2->installEventFilter(this);
    connect(BitBtn_3, &QPushButton::clicked, this, [this] { BitBtn_3Click(BitBtn_3); });
    connect(BitBtn_2, &QPushButton::clicked, this, [this] { BitBtn_3Click(BitBtn_2); });
}

void TfrmTest::showCurrentItem()
{
    grboxVopros->setTitle(m_run.progressCaption());
    lblVopros->setText(m_items.item(m_run.QuestionNo));
    // The focus stays on an answer button from item to item: a screen reader hears the new item
    // as the button's description changing.
    const QString spoken =
        m_run.progressCaption() + QStringLiteral(". ") + m_items.item(m_run.QuestionNo);
    BitBtn_3->setAccessibleDescription(spoken);
    BitBtn_2->setAccessibleDescription(spoken);
    // Response time for this item counts from here.
    m_itemShown.start();
}

bool TfrmTest::pressCameTooSoon() const
{
    // A double click or a held key must not answer an item the testee has not yet seen.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // With an interval of 400 ms, a press at 399 ms is dropped and one at 400 ms counts.
    return m_itemShown.isValid() && m_itemShown.elapsed() < interval;
}

void TfrmTest::BitBtn_3Click(const QPushButton* pressed)
{
    // A press already queued when the last answer closed the test answers nothing.
    if (m_run.isFinished() || pressCameTooSoon())
        return;
    // QuestionNo counts from 1 and the sheet's arrays from 0, so item 1 goes to index 0. It is
    // read before recordAnswer, since afterwards the run may stand at the next item.
    const int answered = m_run.QuestionNo - 1;
    m_answers.answeredYes[answered] = pressed->text() == AnswerKey::Yes;
    // The 64-bit time is capped at 2147483647 ms, about 24.8 days, so the narrowing cast cannot
    // overflow.
    m_answers.responseMs[answered] =
        qint32(std::min<qint64>(m_itemShown.elapsed(), std::numeric_limits<qint32>::max()));
    m_run.recordAnswer(pressed->text());
    if (!m_run.isFinished()) {
        showCurrentItem();
        return;
    }
    hide();
    // ResultJournaling::keepResult runs inside this emit. It sets the report date and, when there
    // is a journal, starts the write and puts its filter on the results window; that filter waits
    // for the Show event, so show() must come after.
    emit testFinished(m_answers);
    m_results->show();
}

bool TfrmTest::eventFilter(QObject* watched, QEvent* event)
{
    // A key held down on an answer button answers once, not once per repeat.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat())
        return true;
    return QWidget::eventFilter(watched, event);
}

void TfrmTest::closeEvent(QCloseEvent* event)
{
    // The first close is ignored and only asks. On confirmation the callback sets the flag before
    // calling close() again, so the second pass gets by this test instead of asking once more.
    if (!m_closeConfirmed) {
        event->ignore();
        askToClose(this, QStringLiteral("Закрыть тест?"), [this] {
            m_closeConfirmed = true;
            close();
        });
        return;
    }
    event->accept();
    m_terminate();
}

void TfrmTest::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Acting on them would move the window and restart the current item's time.
    if (!event->spontaneous()) {
        WindowLook::centreOnScreen(this);
        BitBtn_3->setFocus();
        // The constructor already started the timer for the first item, long before the testee
        // could see it, so it starts again here.
        m_itemShown.start();
    }
    QWidget::showEvent(event);
}
