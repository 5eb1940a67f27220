// tavoctl install: the unattended installation. The package's installer runs
// as the tool's 安装 runs it; then the supported printers are counted with
// the tool's rule, and success is the tool's: exactly one of them.
#include <stdint.h>
#include <string.h>

#include "cli/command.h"
#include "cli/installer.h"
#include "cli/printer_queues.h"
#include "cli/stop.h"
#include "printer/install_run.h"

const CommandUsage kInstallUsage = {
    "Usage: tavoctl install [--package DIR] [--timeout SECONDS] [--json]\n"
    "                       [--apply (FILE | SETTING=OPTION...)]\n"
    "Installs the printer driver without a person, as the tool's 安装 button does\n"
    "(Windows only). Runs the package's installer (data\\install64.exe on 64-bit\n"
    "Windows, data\\install32.exe on 32-bit) hidden, in the package directory, with\n"
    "the INF path on its command line; waits for it and says what its exit code\n"
    "means; then counts the supported printers as the tool does. Success (exit 0)\n"
    "is the tool's: the installer ended with a printer count (not an error) and\n"
    "exactly one supported printer is present.\n"
    "An installer still running at the timeout is left running, never ended: a\n"
    "driver installation cut short can leave the spooler half set up. Its process\n"
    "id is reported; run install again once it has ended. Ctrl-C ends the wait\n"
    "the same way (exit 130).\n"
    "\n"
    "  --package DIR       the package directory (default: the folder of tavoctl)\n"
    "  --timeout SECONDS   how long to wait for the installer (default 600)\n"
    "  --apply             after a successful install, send the settings that\n"
    "                      follow (a settings FILE or SETTING=OPTION pairs, as for\n"
    "                      apply) to the printer installed\n"
    "  --json              the report as JSON on standard output\n"
    "\n",
    kOptPackage | kOptTimeout | kOptApply,
};

namespace {

// Driver installers copy files and register drivers, which can take minutes
// on a busy machine; an hour-long wait would hide a hung one from the
// deployment system that runs the script. Ten minutes, unless --timeout.
const unsigned kInstallTimeoutMs = 600000;

const char* RunWord(int outcome) {
    switch (outcome) {
        case kInstallEnded:
            return "ended";
        case kInstallStillRunning:
            return "still running";
        case kInstallNotStarted:
            return "not started";
        case kInstallEndUnknown:
            return "end unknown";
        default:
            return "not run";
    }
}

// The installer's exit code in the tool's words, or null before it ended.
void AppendMeaning(Text* out, const InstallerReport& report) {
    switch (InstallerVerdictOf(int32_t(report.exitCode))) {
        case kInstallerParameterError:
            out->Append("parameter error");
            break;
        case kInstallerCopyError:
            out->Append("file copy error");
            break;
        case kInstallerAbnormalEnd:
            out->Format("abnormal end (code 0x%08X)", unsigned(report.exitCode));
            break;
        default:
            out->Format("%d printer%s installed", report.exitCode, report.exitCode == 1 ? "" : "s");
            break;
    }
}

// The exit code that the installer's end gives, 0 when it reported a count.
int ExitCodeOfRun(const InstallerReport& report) {
    switch (report.outcome) {
        case kInstallEnded:
            break;
        case kInstallStillRunning:
            return kExitInstallerStillRunning;
        case kInstallEndUnknown:
            return kExitInstallerAbnormalEnd;
        case kInstallNotThisSystem:
            return kExitNotWindows;
        default:
            return kExitInstallerNotStarted;
    }
    switch (InstallerVerdictOf(int32_t(report.exitCode))) {
        case kInstallerParameterError:
            return kExitInstallerParameterError;
        case kInstallerCopyError:
            return kExitInstallerCopyError;
        case kInstallerAbnormalEnd:
            return kExitInstallerAbnormalEnd;
        default:
            return kExitOk;
    }
}

// One installation: what is known so far, reported as text while it runs
// and, with --json, as one document at the end.
class Installation {
  public:
    explicit Installation(Context* context) : context_(context), json_(context->line.json) {
        memset(&report_, 0, sizeof report_);
        report_.outcome = -1;
    }

    int Run();

  private:
    int Finish(int code, const char* message, bool alreadySaid = false);
    void Say(const char* text);
    int CountPrinters(SpoolerOwner* owner);
    int ApplySettings();

    Context* context_;
    bool json_;
    InstallerReport report_;
    QueueList queues_;
    const QueueInfo* printer_ = nullptr;  // the one supported printer
    int supported_ = -1;                  // counted after the run; -1 when not
    Text printersJson_;
    Text applyJson_;
};

// A line of the text report, on standard output as soon as it is known.
void Installation::Say(const char* text) {
    if (!json_) Write(context_->out, text);
}

// Ends the command: the message on standard error unless it was said
// already (or on standard output for success), the JSON document, the code.
int Installation::Finish(int code, const char* message, bool alreadySaid) {
    if (alreadySaid) {
        // Reported already, in the words of the part that failed.
    } else if (code == kExitOk) {
        Say(message);
        Say("\n");
    } else {
        Print(context_->err, "tavoctl: %s\n", message);
    }
    if (!json_) return code;
    const InstallerReport& r = report_;
    Text out;
    out.Append("{\"package\":");
    AppendJsonString(&out, r.package);
    out.Append(",\"installer\":");
    AppendJsonString(&out, r.installer);
    out.Append(",\"parameters\":");
    AppendJsonString(&out, r.parameters);
    out.Append(",\"run\":");
    AppendJsonString(&out, RunWord(r.outcome));
    if (r.processId != 0) {
        out.Format(",\"pid\":%lu", r.processId);
    } else {
        out.Append(",\"pid\":null");
    }
    if (r.outcome == kInstallEnded) {
        Text meaning;
        AppendMeaning(&meaning, r);
        out.Format(",\"installer_exit_code\":%d,\"meaning\":", r.exitCode);
        AppendJsonString(&out, meaning.c_str());
    } else {
        out.Append(",\"installer_exit_code\":null,\"meaning\":null");
    }
    out.Append(",\"detail\":");
    AppendJsonString(&out, r.detail);
    if (supported_ >= 0) {
        out.Format(",\"supported\":%d,\"printers\":[%s]", supported_, printersJson_.c_str());
    } else {
        out.Append(",\"supported\":null,\"printers\":null");
    }
    out.Append(",\"printer\":");
    if (printer_ != nullptr && supported_ == 1) {
        AppendJsonString(&out, printer_->name);
    } else {
        out.Append("null");
    }
    out.Append(",\"apply\":");
    out.Append(applyJson_.size() != 0 ? applyJson_.c_str() : "null");
    // "exit_code" and "message" (what went to standard error) follow, added
    // by the front end as for every command.
    out.Append("}\n");
    Write(context_->out, out.c_str());
    return code;
}

// The supported printers as the tool counts them: driver in a model line,
// not set to work offline. 0, or the exit code when the spooler failed.
int Installation::CountPrinters(SpoolerOwner* owner) {
    if (int code = LoadQueues(context_, owner, &queues_)) return code;
    supported_ = 0;
    for (size_t i = 0; i < queues_.count; ++i) {
        const QueueInfo& queue = queues_.items[i];
        if (!queue.supported) continue;
        Text line;
        if (queue.workOffline) {
            line.Format("not counted, set to work offline: %s (%s)\n", queue.name, queue.model);
            Say(line.c_str());
            continue;
        }
        printersJson_.Append(supported_ == 0 ? "{\"name\":" : ",{\"name\":");
        AppendJsonString(&printersJson_, queue.name);
        printersJson_.Append(",\"model\":");
        AppendJsonString(&printersJson_, queue.model);
        printersJson_.Format(",\"state\":\"%s\"}", StateWord(queue.state));
        line.Format("supported printer: %s (%s, %s)\n", queue.name, queue.model,
                    StateWord(queue.state));
        Say(line.c_str());
        printer_ = &queue;
        ++supported_;
    }
    return kExitOk;
}

// apply's own code path, for the one printer installed. Its report is
// apply's: printed as it goes, or kept for the "apply" member of the JSON.
int Installation::ApplySettings() {
    CommandLine& line = context_->line;
    line.nameCount = 0;  // install takes no -p
    if (!AddName(&line, printer_->name)) {
        Write(context_->err, "tavoctl: out of memory\n");
        return kExitNotDelivered;
    }
    // As if given with -p: apply's own rules for a named printer.
    line.given &= ~unsigned(kOptAll | kOptTimeout);
    line.given |= kOptPrinter;
    // --timeout was the installer's; each job gets apply's own wait.
    line.timeoutMs = CommandLine().timeoutMs;
    Output* out = context_->out;
    Output captured = {nullptr, &applyJson_};
    if (json_) context_->out = &captured;
    int code = RunApply(context_);
    context_->out = out;
    // One JSON value without its line end, or none.
    size_t size = applyJson_.size();
    while (size > 0 &&
           (applyJson_.c_str()[size - 1] == '\n' || applyJson_.c_str()[size - 1] == '\r'))
        --size;
    Text trimmed;
    trimmed.Append(applyJson_.c_str(), size);
    applyJson_.Clear();
    applyJson_.Append(trimmed.c_str());
    return code;
}

int Installation::Run() {
    CommandLine& line = context_->line;
    Text message;
    if (!context_->installer->locate(line.package, &report_)) {
        if (report_.outcome == kInstallNotThisSystem) {
            return Finish(kExitNotWindows,
                          "install is a Windows command: it runs the package's driver installer "
                          "(data\\install64.exe or data\\install32.exe); on Linux add the "
                          "printer to CUPS (lpadmin), then use apply");
        }
        message.Format("no usable package: %s", report_.detail);
        return Finish(kExitInstallerNotStarted, message.c_str());
    }
    // The printers are counted with the package's own model list, the one
    // the installer gets; without it nothing could be counted, so nothing
    // is run.
    line.inf = report_.inf;
    int openCode = kExitOk;
    SpoolerOwner owner(OpenSpooler(context_, &openCode));
    if (owner.get() == nullptr) {
        message.Format("nothing run: %s", openCode == kExitBadInput
                                              ? "the package's model list cannot be read"
                                              : "the spooler cannot be opened");
        return Finish(openCode, message.c_str());
    }

    unsigned timeoutMs = (line.given & kOptTimeout) ? line.timeoutMs : kInstallTimeoutMs;
    Text said;
    said.Format("package: %s\n", report_.package);
    Say(said.c_str());
    context_->installer->run(timeoutMs, &report_);
    said.Clear();
    said.Format("installer: %s %s\n", report_.installer, report_.parameters);
    Say(said.c_str());

    int code = ExitCodeOfRun(report_);
    switch (report_.outcome) {
        case kInstallEnded: {
            Text meaning;
            AppendMeaning(&meaning, report_);
            said.Clear();
            said.Format("installer ended with %d: %s\n", report_.exitCode, meaning.c_str());
            Say(said.c_str());
            if (code != kExitOk)
                message.Format("the installer ended with %d: %s", report_.exitCode,
                               meaning.c_str());
            break;
        }
        case kInstallStillRunning:
            // Not ended and not counted: its printers may still come. The
            // process is left alone (see the usage text); its id lets a
            // script wait for it or an administrator look at it. Ctrl-C ends
            // the wait the same way.
            if (StopRequested()) {
                message.Format("interrupted: the installer is still running, pid %lu; left running",
                               report_.processId);
                return Finish(kExitInterrupted, message.c_str());
            }
            message.Format("the installer is still running after %u.%03u s, pid %lu; left running",
                           timeoutMs / 1000, timeoutMs % 1000, report_.processId);
            return Finish(code, message.c_str());
        case kInstallEndUnknown:
            message.Format("the installer (pid %lu) ended, but its exit code cannot be read: %s",
                           report_.processId, report_.detail);
            return Finish(code, message.c_str());
        default:
            message.Format("the installer %s did not start: %s", report_.installer, report_.detail);
            return Finish(code, message.c_str());
    }

    // As the tool does, the printers are searched whatever the installer said.
    if (int countCode = CountPrinters(&owner)) {
        if (code == kExitOk) {
            return Finish(countCode, "the printers cannot be counted", true);
        }
        return Finish(code, message.c_str());
    }
    if (code != kExitOk) return Finish(code, message.c_str());
    if (supported_ == 0) {
        return Finish(kExitInstalledNone,
                      "no supported printer is present (none whose driver is in the package's "
                      "model list and that is not set to work offline): is the printer connected?");
    }
    if (supported_ > 1) {
        message.Format("%d supported printers are present, not one: keep one printer connected",
                       supported_);
        return Finish(kExitInstalledSeveral, message.c_str());
    }
    message.Format("installed: %s", printer_->name);
    if (!(line.given & kOptApply)) return Finish(kExitOk, message.c_str());
    // The printer's name first, then apply's own report of each command.
    Say(message.c_str());
    Say("\n");
    int applyCode = ApplySettings();
    message.Append(applyCode == kExitOk ? "; every setting delivered"
                                        : "; the settings were not all delivered");
    return Finish(applyCode, message.c_str(), applyCode == kExitOk);
}

}  // namespace

int RunInstall(Context* context) {
    const CommandLine& line = context->line;
    bool apply = (line.given & kOptApply) != 0;
    if (!apply && line.positionalCount != 0)
        return UsageError(context, "install takes no argument: settings to send follow --apply%s",
                          "");
    if (apply && line.positionalCount == 0)
        return UsageError(context, "--apply wants a settings FILE or SETTING=OPTION pairs%s", "");
    // Bad settings are refused before anything is installed.
    if (apply) {
        if (int code = CheckApplySettings(context)) return code;
    }
    Installation installation(context);
    return installation.Run();
}
