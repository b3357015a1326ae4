#pragma once

#include "logic/ValidityMarks.h"

#include <QStringList>

class QSettings;

// The settings an administrator gives the whole computer (Qt's system scope:
// /etc/xdg/Velmora/Velmora.conf on Linux, HKEY_LOCAL_MACHINE\Software\Velmora\Velmora on
// Windows).
// The testing computer's account is a pupil's too, so what could hide a mark on a pupil's own
// protocol is read from here alone, never from the user's settings.
namespace MachineSettings {

// The validity marks' thresholds from the group [validity]: fastMs, fastCount, sameRun, yesHigh,
// yesLow, sincerity, pauseMs. A key that is absent keeps its default (ValidityThresholds{}); one
// that is not a whole number in its range keeps it too, and `problems` gets a line saying so.
ValidityThresholds validityThresholds(const QSettings& machine, QStringList* problems);

// The same from the machine-wide settings themselves, each problem written to standard error.
ValidityThresholds validityThresholds();

} // namespace MachineSettings
