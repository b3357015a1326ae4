#pragma once

struct CommandLine;

// The test: the testee, question, results and About windows, keeping each finished test in the
// journal and sending it on to the journal server. A second start only brings the running copy
// forward. Returns the process's exit code.
int runTest(int argc, char* argv[], const CommandLine& command);
