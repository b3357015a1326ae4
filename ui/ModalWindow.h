#pragma once

class QDialog;

// Shows a dialog modal to the whole program, as exec() does, but returns at once: the command
// that opened it, which a screen reader may have pressed through the accessibility bus, is not
// kept waiting until the dialog is closed. The answer comes through the dialog's signals.
void openModal(QDialog* dialog);
