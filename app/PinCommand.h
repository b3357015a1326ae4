#pragma once

class MachineWideSettings;
class QString;
struct CommandLine;

// `velmora --pin-journal-key [KEY]` and `velmora --unpin-journal-key`: the administrator pins the
// journal's public key in the machine-wide settings, or takes the pin away. Pinned, every result
// taken on this computer is sealed to that key alone (PinnedKey). The key pinned is KEY, or else
// the key of this computer's journal (or --journal-file's), or else the journal server's. Each
// refuses an account that is not the administrator's before anything is looked at.
//
// `report` gets what was done, the key and its fingerprint; `error` why nothing was. Returns the
// process's exit code.
int runPinCommand(const CommandLine& command, MachineWideSettings& machine, QString* report,
                  QString* error);
int runUnpinCommand(MachineWideSettings& machine, QString* report, QString* error);
