// Starting the package's installer and waiting for it, for the tool and
// for tavoctl.
#include "printer/installer_process.h"

#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include "platform/scoped_win.h"
#include "printer/settings_command.h"

namespace {

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, PBOOL);

void CopyText(wchar_t* out, size_t outChars, const wchar_t* text) {
    size_t length = wcslen(text);
    if (length >= outChars) length = outChars - 1;
    memcpy(out, text, length * sizeof(wchar_t));
    out[length] = L'\0';
}

// WaitForSingleObject on the process, in slices when a stop may end the
// wait early (a flag set by a signal handler cannot wake the wait itself).
// WAIT_TIMEOUT when the time ran out or a stop came first.
DWORD WaitForInstaller(HANDLE process, DWORD timeoutMs, bool (*stopRequested)()) {
    if (stopRequested == nullptr) return WaitForSingleObject(process, timeoutMs);
    const DWORD kSliceMs = 100;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;  // unsigned: right across the wrap
        if (timeoutMs != INFINITE && elapsed >= timeoutMs) return WAIT_TIMEOUT;
        DWORD slice = timeoutMs == INFINITE || timeoutMs - elapsed > kSliceMs ? kSliceMs
                                                                              : timeoutMs - elapsed;
        DWORD waited = WaitForSingleObject(process, slice);
        if (waited != WAIT_TIMEOUT) return waited;
        if (stopRequested()) return WAIT_TIMEOUT;
    }
}

}  // namespace

LONG DetectWow64() {
#if defined(_WIN64)
    return 1;
#else
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (!kernel) return 0;
    // Through void*: a function pointer of another type is what the lookup
    // gives back.
    IsWow64ProcessFunction isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    if (!isWow64Process || !isWow64Process(GetCurrentProcess(), &wow64)) return 0;
    return wow64 ? 1 : 0;
#endif
}

int RunPackageInstaller(const PackagePaths& paths, LONG isWow64, DWORD timeoutMs, InstallerRun* run,
                        bool (*stopRequested)()) {
    memset(run, 0, sizeof *run);
    // The installer is the package's own, never one found in whatever
    // directory the caller was started from.
    wchar_t word[5];
    BuildInfSectionWord(word);
    int ready = BuildInstallerPath(paths.directory, isWow64, run->installer, kPathChars) &&
                BuildInstallerCommandLine(word, paths.infPath, run->commandLine, kCommandLineChars);
    if (!ready) {
        CopyText(run->installer, kPathChars, InstallerRelativePath(isWow64));
        run->state = kInstallerNotBuilt;
        return run->state;
    }

    // The shell may hand the start of the installer to COM components.
    ComApartment com;
    com.Start();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // The caller says itself when the installer does not start; the shell's
    // own box would only repeat it, in English and without an owner, and
    // would hold an unattended run.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = run->installer;
    info.lpParameters = run->commandLine;
    // It runs in the package directory, as it did when started from there.
    info.lpDirectory = paths.directory;
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info) || !info.hProcess) {
        run->error = GetLastError();
        run->state = kInstallerNotStarted;
        return run->state;
    }
    KernelHandle process(info.hProcess);
    run->processId = GetProcessId(process.get());
    DWORD waited = WaitForInstaller(process.get(), timeoutMs, stopRequested);
    if (waited == WAIT_TIMEOUT) {
        // Never ended here: a driver installation cut short can leave the
        // spooler and the driver store half-written, which is worse than an
        // installer that finishes late. Only the handle goes.
        run->state = kInstallerStillRunning;
    } else if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(process.get(), &run->exitCode)) {
        run->state = kInstallerEnded;
    } else {
        run->error = GetLastError();
        run->state = kInstallerEndUnknown;
    }
    return run->state;
}
