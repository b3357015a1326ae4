#include "ui/WindowLook.h"

#include "platform/WindowFrame.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

// The frame the window manager gave a window of ours last: the best guess for a window whose own
// frame the window manager does not tell before it is shown.
QMargins lastFrame;

// The largest size whose frame fits the work area, for a window that may take it: a window of a
// fixed size keeps its own, as Qt keeps every size within a window's minimum and maximum.
QSize fitted(const QWidget* window, QSize size, const QMargins& frame, const QRect& work)
{
    return size.boundedTo(work.size().shrunkBy(frame))
        .expandedTo(window->minimumSize())
        .boundedTo(window->maximumSize());
}

// Puts the window's client area where a frame of that size around it sits in the middle of the
// work area, the window made small enough to fit there. The client area is what is placed, so
// that the same frame gives the same place however the window system reads a move.
void place(QWidget* window, const QMargins& frame)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    const QSize size = fitted(window, window->size(), frame, work);
    QRect framed(QPoint(), size.grownBy(frame));
    framed.moveCenter(work.center());
    window->setGeometry(QRect(framed.topLeft() + QPoint(frame.left(), frame.top()), size));
}

// The frame of a window of ours the window manager has framed, or is about to.
std::optional<QMargins> frameOf(const QWindow* handle)
{
    std::optional<QMargins> frame = WindowFrame::extents(handle);
    if (!frame)
        frame = WindowFrame::askBeforeShowing(handle);
    // Where the window manager does not say, what Qt knows of the frame, if anything.
    if (!frame && !handle->frameMargins().isNull())
        frame = handle->frameMargins();
    if (frame)
        lastFrame = *frame;
    return frame;
}

// Places its dialog over the dialog's owner each time the dialog's window is shown. Qt sends that
// window its show event after the dialog has taken its size and placed itself (by its client
// area) and before the window is mapped.
class OwnerCentring : public QObject {
public:
    explicit OwnerCentring(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        setObjectName(QStringLiteral("centreOverOwner"));
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The dialog's window exists by the time the dialog is shown, though not earlier.
        if (watched == m_dialog && event->type() == QEvent::Show && m_dialog->windowHandle() &&
            m_dialog->windowHandle() != m_window) {
            m_window = m_dialog->windowHandle();
            m_window->installEventFilter(this);
        } else if (watched == m_window && event->type() == QEvent::Show) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        QWidget* owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible() || !owner->windowHandle())
            return;
        const QMargins ownerFrame = WindowFrame::extents(owner->windowHandle()).value_or(lastFrame);
        const QRect over = owner->geometry().marginsAdded(ownerFrame);
        const QMargins frame = frameOf(m_window).value_or(ownerFrame);
        const QScreen* screen = owner->screen();
        const QRect work = screen ? screen->availableGeometry() : QRect();
        const QSize size =
            screen ? fitted(m_dialog, m_dialog->size(), frame, work) : m_dialog->size();
        QRect framed(QPoint(), size.grownBy(frame));
        framed.moveTopLeft(over.topLeft() + QPoint((over.width() - framed.width()) / 2,
                                                   (over.height() - framed.height()) / 2));
        if (screen) {
            framed.moveRight(std::min(framed.right(), work.right()));
            framed.moveBottom(std::min(framed.bottom(), work.bottom()));
            framed.moveLeft(std::max(framed.left(), work.left()));
            framed.moveTop(std::max(framed.top(), work.top()));
        }
        m_dialog->setGeometry(QRect(framed.topLeft() + QPoint(frame.left(), frame.top()), size));
    }

    QDialog* m_dialog;
    QPointer<QWindow> m_window;
};

} // namespace

QFont WindowLook::arial(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void WindowLook::setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void WindowLook::setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void WindowLook::centreOnScreen(QWidget* window)
{
    // The frame the window has, or, the first time it opens, the one the window manager says it
    // will give it. Qt learns a window's frame only once it is on screen, and then takes a move
    // as a move of the frame, which is why windows sat high and the About window moved down.
    std::optional<QMargins> frame;
    if (const QWindow* handle = window->windowHandle())
        frame = frameOf(handle);
    place(window, frame.value_or(lastFrame));
}

void WindowLook::centreOverOwner(QDialog* dialog)
{
    if (!dialog->findChild<QObject*>(QStringLiteral("centreOverOwner"), Qt::FindDirectChildrenOnly))
        new OwnerCentring(dialog);
}
