#pragma once

// The version of the journal's layout on the server that this program reads and writes.
// ServerSchema holds the steps up to it; ServerError names it when a server's journal is older
// or newer.
namespace ServerSchema {

inline constexpr int CurrentVersion = 3;

} // namespace ServerSchema
