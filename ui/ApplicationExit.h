#pragma once

#include <functional>

// Ends the program: every way out of it goes through here. The windows are handed it through
// their constructors, so that tests can see the program being ended without ending.
using TerminateApplication = std::function<void()>;

void terminateApplication();
