#pragma once

class QString;
class QWidget;

// Asks "Внимание!" with a warning icon and Yes/No; true when the user answers Yes.
bool confirmClose(QWidget* parent, const QString& question);
