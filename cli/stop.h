// A request to stop, from SIGINT/SIGTERM (Ctrl-C or a closed console on
// Windows): the handlers only set a flag, and the loops that submit and
// wait read it, so an interrupted apply still reports what became of each
// command.
#pragma once

// Sets the flag; safe in a signal handler.
void RequestStop();
bool StopRequested();
// Clears it (tests; each command line runs with a clear flag).
void ClearStop();
