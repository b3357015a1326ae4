#pragma once

#include "logic/ValidityMarks.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class MachineWideSettings;

// What the program reads from the settings an administrator gives the whole computer
// (platform/MachineWideSettings: /etc/xdg/Velmora/Velmora.conf on Linux,
// HKEY_LOCAL_MACHINE\Software\Velmora\Velmora on Windows).
// The testing computer's account is a pupil's too, so what could hide a mark on a pupil's own
// protocol is read from here alone, never from the user's settings.
namespace MachineSettings {

// The validity marks' thresholds from the group [validity]: fastMs, fastCount, sameRun, yesHigh,
// yesLow, sincerity, pauseMs. A key that is absent keeps its default (ValidityThresholds{}); one
// that is not a whole number in its range keeps it too, and `problems` gets a line saying so.
ValidityThresholds validityThresholds(const MachineWideSettings& machine, QStringList* problems);

// The same from the machine-wide settings themselves, each problem written to standard error.
ValidityThresholds validityThresholds();

// The journal's public key the administrator pinned (PinnedKey), under `journalKey`, spelled as
// KeyFingerprint::textOf writes it: none where the value is absent or empty; an empty key, to
// which nothing can be sealed, where it spells no key, and `problems` gets a line saying so.
inline constexpr char pinnedKeyName[] = "journalKey";
std::optional<QByteArray> pinnedKey(const MachineWideSettings& machine, QStringList* problems);

// The same from the machine-wide settings themselves, each problem written to standard error.
std::optional<QByteArray> pinnedKey();

} // namespace MachineSettings
