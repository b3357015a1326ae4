#pragma once

#include <functional>

class QString;
class QWidget;

// Asks "Внимание!" with a warning icon and Yes/No, Yes the default, without waiting for the
// answer: `onYes` runs once the user answers Yes. The window's close event is refused meanwhile.
// Asked again while its question is still open, the window gets that same question brought
// forward rather than a second one.
void askToClose(QWidget* window, const QString& question, std::function<void()> onYes);
