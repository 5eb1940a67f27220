// The installation thread: dots animation, the installer of the package for
// the system's bitness, its result, and the search for the printer.
#include <windows.h>
#include <mmsystem.h>

#include "app/app_state.h"
#include "app/texts.h"
#include "platform/scoped_win.h"
#include "printer/install_run.h"
#include "printer/installer_process.h"
#include "printer/package_files.h"
#include "printer/printers.h"
#include "printer/settings_command.h"
#include "widgets/dots_panel.h"

namespace {

enum { kTimerDelayMs = 50, kTimerResolutionMs = 1 };

void ShowResult(const wchar_t* text, UINT icon) { MessageBoxW(MainWindow, text, L"", icon); }

void WriteStandardOutput(const char* text, DWORD size) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out && out != INVALID_HANDLE_VALUE) WriteFile(out, text, size, &written, nullptr);
}

}  // namespace

void RunInstaller() {
    // The package's installer for the system's bitness, waited for without
    // a time limit: the tool waits as long as the installer takes.
    InstallerRun run;
    if (RunPackageInstaller(Package.paths, IsWow64, INFINITE, &run) != kInstallerEnded) {
        // Nothing was installed: say so rather than report "0 printers".
        wchar_t text[kMessageChars];
        wsprintfW(text, kTextNotStartedFormat, run.installer);
        ShowResult(text, MB_ICONWARNING);
        return;
    }

    int result = static_cast<int>(run.exitCode);
    switch (InstallerVerdictOf(result)) {
        case kInstallerParameterError:
            ShowResult(kTextParameterError, MB_ICONWARNING);
            break;
        case kInstallerCopyError:
            ShowResult(kTextCopyError, MB_ICONWARNING);
            break;
        case kInstallerAbnormalEnd: {
            // Any other negative code is no printer count but an abnormal
            // end, such as 0xC0000005 for an installer that crashed.
            wchar_t text[kMessageChars];
            wsprintfW(text, kTextAbnormalEndFormat, run.exitCode);
            ShowResult(text, MB_ICONWARNING);
            break;
        }
        default: {
            wchar_t text[kMessageChars];
            wsprintfW(text, kTextInstalledCountFormat, result);
            ShowResult(text, MB_ICONINFORMATION);
            break;
        }
    }
}

DWORD WINAPI InstallThreadProc(LPVOID) {
    // The shell may hand the start of the installer to COM components.
    ComApartment com;
    com.Start();
    RECT rect;
    GetWindowRect(MainWindow, &rect);  // every resize below keeps this position

    FrameCounter = 0;
    InstallBusy = 1;  // already set by the Install command; kept for any other caller
    if (DotsPanel) InvalidateRect(DotsPanel, nullptr, FALSE);
    MMRESULT timer = timeSetEvent(kTimerDelayMs, kTimerResolutionMs, DotsTimerProc, 0,
                                  TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    FrameCounter = 0;

    if (timer == 0) {
        WriteStandardOutput(kTextNoTimerLine, sizeof(kTextNoTimerLine) - 1);
    } else {
        if (PanelState == kPanelNone) {
            ResizeMainWindow(rect, kHeightInstalling, FALSE);
            // A resize without repaint leaves the new strip unpainted: ask for
            // the band that says an installation runs.
            RECT strip = {0, kHeightCollapsed, kWindowWidth, kHeightInstalling};
            InvalidateRect(MainWindow, &strip, TRUE);
        }
        ShowWindow(DotsPanel, SW_SHOW);

        RunInstaller();

        int count = FindOurPrinters(nullptr, 0);
        if (count == 1) {
            if (PanelState == kPanelNone) {
                PanelState = kPanelResult;
                ResizeMainWindow(rect, kHeightResult, TRUE);
                UpdateWindow(MainWindow);
            }
        } else {
            ShowResult(count > 1 ? kTextInstallSeveralPrinters : kTextNoNewPrinter, MB_ICONWARNING);
            ResizeMainWindow(rect, kHeightCollapsed, TRUE);
        }
        timeKillEvent(timer);
    }

    ShowWindow(DotsPanel, SW_HIDE);
    InstallBusy = 0;
    return 0;
}
