#pragma once

// libsodium made ready once for the whole process, from any thread. False only where the
// library could not start (no source of randomness): nothing may then be sealed or opened.
namespace Sodium {
bool ready();
}
