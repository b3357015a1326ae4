#pragma once

#include <QColor>
#include <QFont>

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
// of the screen it will appear on: the same place every time it opens.
void centreOnScreen(QWidget* window);

} // namespace WindowLook
