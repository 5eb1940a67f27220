// tavoctl: printer settings from the command line. The front end (argument
// parsing, the commands, text and JSON output) is portable; the spooler
// comes from a factory so tests can give a fake one. The setting and option
// names it reads are in names.h.
#pragma once

#include <stddef.h>

#include "cli/installer.h"
#include "cli/names.h"
#include "cli/spooler.h"
#include "cli/text.h"

// Exit codes, documented in --help, cli/README.md and docs/cli.md.
enum ExitCode {
    kExitOk = 0,            // done; for apply: every command delivered
    kExitNotDelivered = 1,  // apply: some command not delivered (offline, paused, refused, failed)
    kExitUsage = 2,         // bad command line: unknown command, setting or option
    kExitNoPrinter = 3,     // no supported printer found, or a named printer missing or not ours
    kExitUnreachable = 4,   // the spooler (CUPS server) did not answer
    kExitBadInput =
        5,  // a file that cannot be read or is refused; decode met stray bytes or a bad command
    // install: the installer's result and the printers found after it.
    kExitInstallerParameterError = 10,  // the installer ended with -1
    kExitInstallerCopyError = 11,       // the installer ended with -2
    kExitInstallerAbnormalEnd = 12,     // any other negative code (a crash), or no code to read
    kExitInstallerNotStarted = 13,      // no installer process: missing, not a program, bad package
    kExitInstallerStillRunning = 14,    // not ended within --timeout; left running
    kExitInstalledNone = 15,            // it ended, but no supported printer is present
    kExitInstalledSeveral = 16,         // it ended, but more than one supported printer is present
    kExitNotWindows = 17,               // install on a system other than Windows
    // Stopped by Ctrl-C, SIGINT or SIGTERM (or a closed console): 128 + SIGINT,
    // as shells report an interrupted program, and apart from every other code.
    kExitInterrupted = 130,
};

typedef Spooler* (*SpoolerFactory)(const SpoolerOptions& options, char error[512]);

// Runs one command line. `argv` holds UTF-8 arguments without the program
// name. Output goes to `out`, messages to `err`. With --json anywhere on the
// line, standard output gets one complete JSON object on every exit: the
// command's own document with "exit_code" and "message" added as its last
// members, or, when the command wrote none (a usage error, an unreachable
// spooler), {"command":...,"exit_code":N,"message":...}.
// install runs the package's installer through `installer` (tests give a
// fake one).
int RunTavoctl(int argc, const char* const* argv, Output* out, Output* err, SpoolerFactory factory,
               const InstallerPlatform* installer = &kSystemInstaller);
