#pragma once

#include <QColor>
#include <QFont>

class QDialog;
class QWidget;

// The look the program's windows share.
namespace WindowLook {

inline const QColor MoneyGreen(192, 220, 192);
inline const QColor Maroon(128, 0, 0);
inline const QColor Purple(128, 0, 128);

// Arial at a size in pixels, as the windows were laid out.
QFont arial(int pixelSize, bool bold = false);

void setBackground(QWidget* widget, const QColor& colour);
void setTextColour(QWidget* widget, const QColor& colour);

// Places a window, by its frame (title bar and borders included), in the middle of the work area
// of the screen it will appear on: the same place every time it opens. A window larger than that
// area, frame included, is made as small as the area first, where its minimum size lets it: at
// 125 % or 200 % a screen has far fewer pixels for the window than its size says. Called as the
// window is shown, when its frame can be known, or before, with the last frame seen.
void centreOnScreen(QWidget* window);

// Places a dialog, by its frame, in the middle of the frame of the window it belongs to (its
// parent's window), each time it is shown: once its size is known and before it is mapped, so it
// does not jump. Kept within the work area of that window's screen, and made as small as that
// area, frame included, where it is larger.
void centreOverOwner(QDialog* dialog);

} // namespace WindowLook
