#pragma once

// The version of the journal's layout on the server that this program reads and writes.
// ServerSchema holds the steps up to it; ServerError names it when a server's journal is older
// or newer.
namespace ServerSchema {

inline constexpr int CurrentVersion = 5;

// What layout 4 refuses, whoever sends it, by the SQLSTATE its trigger raises: a result that
// finishes more than a day after the server's time, and one more result of a computer (by its
// name) than this many finished within one clock hour. A later limit is a later step.
inline constexpr int ResultsPerComputerHour = 120;
inline constexpr char FinishedTooLateState[] = "VL001";
inline constexpr char TooManyInAnHourState[] = "VL002";

} // namespace ServerSchema
