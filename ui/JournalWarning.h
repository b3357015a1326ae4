#pragma once

class QString;
class QWidget;

// Tells the user, over `window`, that the journal could not keep the result. Returns at once:
// the box is modal to the window, but nothing waits for it to close.
void showJournalWarning(QWidget* window, const QString& text);
