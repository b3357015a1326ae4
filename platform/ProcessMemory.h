#pragma once

// Keeps other processes of the same account out of this one's memory, where the journal's keys
// and every opened result live while the journal window or a command holds them: a pupil at the
// same account could otherwise read them there (/proc/PID/mem, a debugger, a core file).
// On Linux the process stops being dumpable (PR_SET_DUMPABLE 0): no process of the account may
// attach to it or read its memory, only the administrator, and it leaves no core file. On Windows
// the process's security descriptor grants the account no more than to see, wait for and end it,
// so that opening it to read its memory is refused.
namespace ProcessMemory {

// True where the system took it. Once closed, the process stays so until it ends.
bool closeToOtherProcesses();

} // namespace ProcessMemory
