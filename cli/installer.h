// The package's driver installer as tavoctl install runs it. On Windows it
// is started with the tool's own calls (printer/installer_process.h); other
// systems have no such installer. The front end reaches it through this
// table, so its report and exit codes are tested with a fake one.
#pragma once

enum InstallerOutcome {
    kInstallEnded = 0,      // the installer ended; exitCode holds its code
    kInstallStillRunning,   // not ended within the timeout; left running, processId
    kInstallNotStarted,     // no process was started; detail says why
    kInstallEndUnknown,     // started, but its end or exit code could not be read
    kInstallNoPackage,      // the package directory is not usable; detail says why
    kInstallNotThisSystem,  // not Windows: there is no installer to run
};

enum { kInstallTextBytes = 1024 };

// What is known of one run, in UTF-8.
struct InstallerReport {
    int outcome;
    int exitCode;                        // the installer's, read as signed 32-bit
    unsigned long processId;             // 0 until started
    char package[kInstallTextBytes];     // the package directory
    char inf[kInstallTextBytes];         // its INF, with the model section
    char installer[kInstallTextBytes];   // the program started
    char parameters[kInstallTextBytes];  // its command line after the program
    char detail[512];                    // the system's words for a failure
};

struct InstallerPlatform {
    // Finds the package: `directory` (UTF-8) or, when null, the folder of
    // the running program; fills package and inf. 1 when it is usable;
    // else 0 with the outcome (kInstallNoPackage, kInstallNotThisSystem).
    int (*locate)(const char* directory, InstallerReport* report);
    // Runs the installer of the package found, waits up to `timeoutMs` (or
    // until a stop is requested, stop.h), and fills the rest of the report.
    void (*run)(unsigned timeoutMs, InstallerReport* report);
};

// This system's: installer_win.cpp or installer_none.cpp.
extern const InstallerPlatform kSystemInstaller;
