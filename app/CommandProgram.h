#pragma once

// Everything but the test and the journal window: help, version, the CSV export, setting up the
// journal server, or a wrong command line. No display, no single-instance check, so it works
// while a test is running. Returns the process's exit code.
int runWithoutDisplay(int argc, char* argv[]);
