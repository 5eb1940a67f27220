// tavoctl install on Windows: the package's installer started and waited
// for with the tool's own calls, its report in UTF-8.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "cli/installer.h"
#include "cli/stop.h"
#include "cli/text.h"
#include "cli/windows_error.h"
#include "printer/installer_process.h"
#include "printer/package_files.h"

namespace {

// The package that Locate found; tavoctl runs one command per process.
PackagePaths Found;

void CopyUtf8(char* out, size_t size, const wchar_t* text) {
    Text utf8;
    AppendUtf8(&utf8, text);
    snprintf(out, size, "%s", utf8.c_str());
}

int NoPackage(InstallerReport* report, const char* why, const char* directory) {
    report->outcome = kInstallNoPackage;
    snprintf(report->detail, sizeof report->detail, why, directory);
    return 0;
}

// `exePath` becomes the path the program would have in `directory`: the
// package paths are then built by the tool's own rule, as if tavoctl.exe
// had been started from there.
int MoveIntoDirectory(const char* directory, wchar_t exePath[kPathChars], InstallerReport* report) {
    wchar_t* wide = WideFromUtf8(directory);
    wchar_t full[kPathChars];
    DWORD length = wide != nullptr ? GetFullPathNameW(wide, kPathChars, full, nullptr) : 0;
    free(wide);
    if (length == 0 || length >= kPathChars)
        return NoPackage(report, "the package directory %s is not a usable path", directory);
    DWORD attributes = GetFileAttributesW(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return NoPackage(report, "no package directory %s", directory);
    // "C:\" and "D:\pkg\" name the directory without the last backslash.
    while (length > 0 && (full[length - 1] == L'\\' || full[length - 1] == L'/'))
        full[--length] = L'\0';
    const wchar_t* slash = wcsrchr(exePath, L'\\');
    const wchar_t* name = slash != nullptr ? slash + 1 : exePath;
    size_t nameLength = wcslen(name);
    if (length + 1 + nameLength >= kPathChars)
        return NoPackage(report, "the package directory %s is too long", directory);
    wchar_t moved[kPathChars];
    memcpy(moved, full, length * sizeof(wchar_t));
    moved[length] = L'\\';
    memcpy(moved + length + 1, name, (nameLength + 1) * sizeof(wchar_t));
    memcpy(exePath, moved, sizeof moved);
    return 1;
}

int Locate(const char* directory, InstallerReport* report) {
    memset(report, 0, sizeof *report);
    memset(&Found, 0, sizeof Found);
    // The tool's own steps: its path from GetModuleFileNameW, one that fills
    // the buffer taken as none.
    wchar_t exePath[kPathChars];
    DWORD length = GetModuleFileNameW(nullptr, exePath, kPathChars);
    if (length == 0 || length >= kPathChars)
        return NoPackage(report, "the program's own path is too long for a package%s", "");
    if (directory != nullptr && !MoveIntoDirectory(directory, exePath, report)) return 0;
    if (!BuildPackagePaths(exePath, &Found)) {
        CopyUtf8(report->package, sizeof report->package, Found.directory);
        return NoPackage(report, "the package's file paths do not fit 260 characters%s", "");
    }
    CopyUtf8(report->package, sizeof report->package, Found.directory);
    CopyUtf8(report->inf, sizeof report->inf, Found.infPath);
    return 1;
}

void Run(unsigned timeoutMs, InstallerReport* report) {
    InstallerRun run;
    // Ctrl-C ends the wait, not the installer.
    int state = RunPackageInstaller(Found, DetectWow64(), timeoutMs, &run, StopRequested);
    CopyUtf8(report->installer, sizeof report->installer, run.installer);
    CopyUtf8(report->parameters, sizeof report->parameters, run.commandLine);
    report->processId = run.processId;
    switch (state) {
        case kInstallerNotBuilt:
            report->outcome = kInstallNotStarted;
            snprintf(report->detail, sizeof report->detail,
                     "its path or command line cannot be built (too long, or the package path "
                     "holds a quote or a control character)");
            break;
        case kInstallerNotStarted:
            report->outcome = kInstallNotStarted;
            DescribeWindowsError(run.error, report->detail, sizeof report->detail);
            break;
        case kInstallerStillRunning:
            report->outcome = kInstallStillRunning;
            break;
        case kInstallerEndUnknown:
            report->outcome = kInstallEndUnknown;
            DescribeWindowsError(run.error, report->detail, sizeof report->detail);
            break;
        default:
            report->outcome = kInstallEnded;
            report->exitCode = static_cast<int>(run.exitCode);
            break;
    }
}

}  // namespace

const InstallerPlatform kSystemInstaller = {Locate, Run};
