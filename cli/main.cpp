// tavoctl's entry point: arguments to UTF-8, then the front end.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli/spooler.h"
#include "cli/stop.h"
#include "cli/tavoctl.h"
#include "cli/text.h"
#ifdef _WIN32
#include "platform/scoped_win.h"
#include "platform/system_libraries.h"
#endif

namespace {

#ifdef _WIN32
// Set once Run has written its report; a closed console waits for it.
KernelHandle reportWritten;

// Ctrl-C, Ctrl-Break, a closed console window, logoff or shutdown: apply
// stops submitting and reports. For the last three Windows ends the process
// as soon as this handler returns (and after some seconds at most), so the
// handler holds it until the report is out.
BOOL WINAPI OnConsoleControl(DWORD event) {
    RequestStop();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (reportWritten.valid()) WaitForSingleObject(reportWritten.get(), 4000);
    }
    return TRUE;
}

void InstallStopHandlers() {
    reportWritten.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ReportWritten() {
    if (reportWritten.valid()) SetEvent(reportWritten.get());
}
#else
void OnStopSignal(int) { RequestStop(); }

// SIGINT and SIGTERM ask apply to stop and report. No SA_RESTART, so a
// sleep between two questions to the spooler ends at once; SA_RESETHAND,
// so a second Ctrl-C ends the program the usual way.
void InstallStopHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (a pipe into head) must not end a run between
    // submitting a job and waiting for it: the writes fail instead, and the
    // printers still get every command and the exit code says how it went.
    signal(SIGPIPE, SIG_IGN);
}

void ReportWritten() {}
#endif

int Run(int argc, const char* const* argv) {
    InstallStopHandlers();
    Output out = {stdout, nullptr};
    Output err = {stderr, nullptr};
    int code = RunTavoctl(argc, argv, &out, &err, CreateSpooler);
    fflush(stdout);
    fflush(stderr);
    ReportWritten();
    return code;
}

}  // namespace

#ifdef _WIN32
// The spooler's library cannot be loaded from System32: the spooler is
// unreachable, exit code 4.
static void ReportMissingLibrary(const char* library, const char* function) {
    fprintf(stderr, "tavoctl: cannot load %s%s%s from System32\n", function ? function : "",
            function ? " of " : "", library ? library : "?");
    fflush(stderr);
    exit(kExitUnreachable);
}

// Arguments arrive as UTF-16 and are handed on as UTF-8, so Chinese labels
// typed at any code page reach the front end intact.
int wmain(int argc, wchar_t** argv) {
    // Before anything else can load a library.
    RestrictDllSearchToSystem32(ReportMissingLibrary);
    // As many arguments as the command line holds: a fleet's -p names have
    // no cap. Each is kept until the process ends.
    int count = argc > 0 ? argc - 1 : 0;
    const char** args = static_cast<const char**>(calloc(size_t(count) + 1, sizeof(char*)));
    if (args == nullptr) {
        fputs("tavoctl: out of memory\n", stderr);
        return kExitUsage;
    }
    for (int i = 0; i < count; ++i) {
        Text utf8;
        AppendUtf8(&utf8, argv[i + 1]);
        char* copy = static_cast<char*>(malloc(utf8.size() + 1));
        if (copy == nullptr || !utf8.ok()) {
            fputs("tavoctl: out of memory\n", stderr);
            return kExitUsage;
        }
        memcpy(copy, utf8.c_str(), utf8.size() + 1);
        args[i] = copy;
    }
    return Run(count, args);
}
#else
int main(int argc, char** argv) { return Run(argc > 0 ? argc - 1 : 0, argv + 1); }
#endif
