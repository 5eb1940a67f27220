// Starting the package's driver installer: the tool's Install and tavoctl
// install both run it through these calls, so the installer, its command
// line, its directory and the way it is started are the same for both.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "printer/install_run.h"
#include "printer/package_files.h"

// 1 when the system is 64-bit Windows, which picks data\install64.exe. A
// 32-bit build asks IsWow64Process; without it the system is taken as 32-bit.
// A 64-bit build runs only on 64-bit Windows, where IsWow64Process would
// answer FALSE for it (it is not under WOW64), so it is 1 without asking.
LONG DetectWow64();

enum InstallerRunState {
    kInstallerNotBuilt = 0,  // the path or the command line could not be built
    kInstallerNotStarted,    // the shell started no process; `error` says why
    kInstallerStillRunning,  // not ended within the time given, or the wait was
                             // stopped; left running
    kInstallerEndUnknown,    // started, but its end or exit code could not be read
    kInstallerEnded,         // ended; `exitCode` is its exit code
};

struct InstallerRun {
    int state;                               // InstallerRunState
    wchar_t installer[kPathChars];           // full path; the relative name when not built
    wchar_t commandLine[kCommandLineChars];  // its parameters
    DWORD error;                             // GetLastError when not started
    DWORD processId;                         // once started
    DWORD exitCode;                          // once ended
};

// Runs the installer of the package at `paths` for the system's bitness
// (`isWow64`, from DetectWow64): "<word> <INF path, spaces as *>", started
// through the shell by its full path, hidden, in the package directory, and
// waits up to `timeoutMs` (INFINITE: until it ends). An installer still
// running then is left running: its handle is closed, the process is not
// touched. `stopRequested`, when given, is asked a few times a second and
// ends the wait early the same way (tavoctl's Ctrl-C). Returns `run->state`.
int RunPackageInstaller(const PackagePaths& paths, LONG isWow64, DWORD timeoutMs, InstallerRun* run,
                        bool (*stopRequested)() = nullptr);
#endif
