#include "ui/WindowLook.h"

#include "platform/WindowFrame.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

// The frame the window manager gave a window of ours last: the best guess for a window whose own
// frame the window manager does not tell before it is shown.
QMargins lastFrame;

// Puts the window's client area where a frame of that size around it sits in the middle of the
// work area. The client area is what is placed, so that the same frame gives the same place
// however the window system reads a move.
void place(QWidget* window, const QMargins& frame)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect framed(QPoint(), window->size().grownBy(frame));
    framed.moveCenter(screen->availableGeometry().center());
    window->setGeometry(
        QRect(framed.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
}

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
    if (const QWindow* handle = window->windowHandle()) {
        frame = WindowFrame::extents(handle);
        if (!frame)
            frame = WindowFrame::askBeforeShowing(handle);
    }
    if (frame)
        lastFrame = *frame;
    place(window, frame.value_or(lastFrame));
}
