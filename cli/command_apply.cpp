// tavoctl apply: settings sent to printers as the tool sends them, one raw
// job per 12-byte command. The jobs go through the schedule of
// apply_schedule.h (submitted first, waited for together); each printer's
// report is written as soon as all its commands have their outcome.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cli/apply_schedule.h"
#include "cli/command.h"
#include "cli/input_file.h"
#include "cli/names.h"
#include "cli/printer_queues.h"
#include "cli/setting_text.h"
#include "cli/stop.h"
#include "printer/settings_command.h"

// The help text ends before the exit codes, which are printed after it. The option bits are the
// set apply accepts besides --json and --help; an option outside this set is not taken for apply.
const CommandUsage kApplyUsage = {
    "Usage: tavoctl apply [OPTIONS] (FILE | SETTING=OPTION...) (-p NAME... | --all)\n"
    "Sends settings as the tool does: one raw job \"My Document\" per 12-byte\n"
    "command. FILE is a settings file (.dep) of 256 bytes: its six settings are\n"
    "sent. A file of another size, or with a value outside its setting's options,\n"
    "is refused (exit 5, nothing sent) unless --force. SETTING=OPTION pairs (see\n"
    "'tavoctl encode --help') are sent in the order given, after the file's.\n"
    "Jobs are submitted to all printers first and waited for together; each\n"
    "printer gets its commands in order, the next once the one before was\n"
    "delivered. A printer whose job does not leave in time (a paused queue keeps\n"
    "it) or fails gets no further commands (\"not sent\"), and the job stays\n"
    "queued. Each printer's lines are written when its last command is known.\n"
    "Ctrl-C or SIGTERM stops submitting and reports what was delivered, what was\n"
    "in flight and what was not sent (exit 130).\n"
    "\n"
    "  -p, --printer NAME  send to this printer (repeatable)\n"
    "  --printers-from FILE  send to the printers named in FILE, one a line\n"
    "                      ('-' reads standard input); adds to -p\n"
    "  --all               send to every supported printer; one set to work offline\n"
    "                      (CUPS: rejecting jobs) is reported and sent nothing\n"
    "  --dry-run           print what would be sent, send nothing; with -p it needs\n"
    "                      no spooler (the names are not checked)\n"
    "  --timeout SECONDS   how long each job may take to leave the queue (default 30;\n"
    "                      fractions such as 0.25 are honoured; 0 is a usage error)\n"
    "  --no-wait           submit every command and wait for none: each is reported\n"
    "                      \"submitted\", which says nothing about delivery\n"
    "  --parallel N        at most N jobs waited for at once (default 256)\n"
    "  --force             send a settings file of the wrong size or with values\n"
    "                      out of range (short files read as 0, such values as the\n"
    "                      default the tool would show)\n"
    "  --json              the report as JSON on standard output\n"
    "  --inf PATH, --model TEXT, --server HOST:PORT (Windows: \\\\HOST)   as for list;\n"
    "                      on Windows -p \\\\HOST\\QUEUE sends to a print server's printer\n"
    "\n",
    kOptInf | kOptModel | kOptPrinter | kOptServer | kOptAll | kOptDryRun | kOptTimeout |
        kOptNoWait | kOptParallel | kOptForce | kOptPrintersFrom,
};

namespace {

// A settings file adds kSettingRows - 1 choices (rows 1 on) and each positional argument at most
// one pair, so this bounds both the choices and the commands built from them.
enum { kMaxChoices = kMaxArguments + kSettingRows };

// The default covers kJobNotSent, and also kJobPending, which a dry run leaves on the commands it
// would send (their word is replaced by "would send" in WritePrinterReport).
const char* OutcomeWord(int outcome) {
    switch (outcome) {
        case kJobDelivered:
            return "delivered";
        case kJobQueued:
            return "queued";
        case kJobRefused:
            return "refused";
        case kJobFailed:
            return "failed";
        case kJobNoPrinter:
            return "no such printer";
        case kJobUnreachable:
            return "spooler unreachable";
        case kJobSubmitted:
            return "submitted";
        case kJobInFlight:
            return "in flight";
        default:
            return "not sent";
    }
}

// Only reached for outcomes that count against the run: refused, failed and queued all give
// kExitNotDelivered. WritePrinterReport keeps the largest code over every command and every
// printer.
int ExitCodeForOutcome(int outcome) {
    if (outcome == kJobUnreachable) return kExitUnreachable;
    if (outcome == kJobNoPrinter) return kExitNoPrinter;
    return kExitNotDelivered;
}

// A growable array of T, zeroed, from calloc.
template <typename T>
class ZeroedArray {
  public:
    // One extra element is allocated so that a count of 0 still gets a block and ok() does not
    // read an empty plan as out of memory. The zeroing matters: a PrinterJobs starts with next 0
    // and finished false, and its results start zeroed, as the schedule expects.
    explicit ZeroedArray(size_t count) : items_(static_cast<T*>(calloc(count + 1, sizeof(T)))) {}
    ~ZeroedArray() { free(items_); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    bool ok() const { return items_ != nullptr; }
    T& operator[](size_t i) { return items_[i]; }
    T* get() { return items_; }

  private:
    T* items_;
};

// One printer's part of the report, beside its schedule entry.
struct Target {
    const QueueInfo* queue;  // null when the spooler has no such queue, or none was asked
    const char* problem;     // why nothing is sent, or null
    // Starts as Plan::Add's value (kExitNoPrinter for a missing or unsupported name) and is raised
    // by WritePrinterReport from the command outcomes.
    int exitCode;            // what this printer adds to the exit code
};

// An argument that is a file name rather than SETTING=OPTION: no '=', or
// a file of that name exists. An unknown SETTING in a pair is a usage
// error, not a file that cannot be opened.
bool NamesAFile(const char* arg) {
    if (strchr(arg, '=') == nullptr) return true;
    // With '=' in it, the argument is a file only if it opens, so "speed=fast" names a file only
    // when such a file exists; otherwise ParsePair reports it as a bad pair.
    FILE* file = OpenFile(arg, "rb");
    if (file == nullptr) return false;
    fclose(file);
    return true;
}

// The one positional argument that is the settings file, or null. A usage
// error (in *code) when there are two.
const char* FindSettingsFile(Context* context, int* code) {
    const CommandLine& line = context->line;
    const char* file = nullptr;
    // A recognised SETTING before '=' makes the argument a pair even when a file of that name
    // exists, since that check comes first. Each remaining argument that names a file counts as
    // the settings file.
    for (size_t i = 0; i < line.positionalCount; ++i) {
        const char* arg = line.positional[i];
        const char* equals = strchr(arg, '=');
        Text setting;
        if (equals != nullptr) setting.Append(arg, size_t(equals - arg));
        if (equals != nullptr && FindSettingRow(setting.c_str()) >= 0) continue;
        if (!NamesAFile(arg)) continue;  // reported as a bad pair
        // A second file sets *code and returns null; ReadChoices checks the code before it uses
        // the file.
        if (file != nullptr) {
            *code = UsageError(context, "apply takes one settings file, not also '%s'", arg);
            return nullptr;
        }
        file = arg;
    }
    return file;
}

// Why a settings file is refused: its size or the first value outside its
// row's options. Empty when it is sound.
void CheckSettingsFile(const char* file, size_t total, const SettingsBlock& block, Text* why) {
    // A file of the wrong size is refused for its size alone; its values are not looked at.
    if (total != kSettingsBlockBytes) {
        why->Format("%s: refused: a settings file has %d bytes, this one %lu", file,
                    int(kSettingsBlockBytes), static_cast<unsigned long>(total));
        return;
    }
    // Row 0 is skipped. A stored value passes when it is 0..optionCount-1: with optionCount 3, the
    // values 0, 1 and 2 pass, and 3 or -1 stop the loop with that row named. Only the first bad
    // row is reported.
    for (int row = 1; row < kSettingRows; ++row) {
        int32_t stored = block.values[SettingTable[row].code];
        if (stored >= 0 && stored < SettingTable[row].optionCount) continue;
        why->Format("%s: refused: value %ld of ", file, long(stored));
        AppendUtf8(why, SettingRowNames[row]);
        why->Format(" (%s) is outside its options 0..%d", SettingEnglishName(row),
                    SettingTable[row].optionCount - 1);
        return;
    }
}

// The file's six settings as the tool's lists show them; refused when it
// could not come from the tool's package, unless --force.
int ReadFileChoices(Context* context, const char* file, SettingChoice* choices, size_t* count) {
    Bytes bytes;
    size_t total = 0;
    char error[256];
    // total is the file's size on disk, which CheckSettingsFile compares with kSettingsBlockBytes;
    // a read failure leaves its message in error.
    if (!ReadAll(file, kSettingsBlockBytes, &bytes, &total, error)) {
        Print(context->err, "tavoctl: %s\n", error);
        return kExitBadInput;
    }
    SettingsBlock block;
    // Decoded before the check, because the check reads the values from the block.
    DecodeSettingsBlock(bytes.data, bytes.size, &block);
    Text refusal;
    CheckSettingsFile(file, total, block, &refusal);
    bool force = (context->line.given & kOptForce) != 0;
    if (refusal.size() > 0 && !force) {
        Print(context->err, "tavoctl: %s; nothing sent (--force sends it anyway)\n",
              refusal.c_str());
        return kExitBadInput;
    }
    if (refusal.size() > 0)
        Print(context->err, "tavoctl: %s; sent anyway (--force)\n", refusal.c_str());
    // Each row's choice is the option PresetOptionIndex picks from the block. A warning names the
    // default being sent whenever that differs from the stored value, which with --force is the
    // case for values outside the options.
    for (int row = 1; row < kSettingRows; ++row) {
        int32_t stored = block.values[SettingTable[row].code];
        int option = PresetOptionIndex(row, block);
        if (stored != option) {
            Text message;
            AppendUtf8(&message, SettingRowNames[row]);
            message.Format(": stored value %ld is out of range; sending the default ",
                           long(stored));
            AppendUtf8(&message, OptionLabel(row, option));
            Print(context->err, "tavoctl: %s\n", message.c_str());
        }
        // count starts at 0, so the file's choices fill the front slots that ReadChoices left free
        // for them.
        choices[(*count)++] = {row, option};
    }
    return kExitOk;
}

// The settings to send: a file's six first, then the pairs in order.
int ReadChoices(Context* context, SettingChoice choices[kMaxChoices], size_t* count) {
    const CommandLine& line = context->line;
    int code = kExitOk;
    const char* file = FindSettingsFile(context, &code);
    if (code != kExitOk) return code;
    // Pairs first: a usage error is reported before a file is read.
    size_t pairs = file != nullptr ? kSettingRows - 1 : 0;
    for (size_t i = 0; i < line.positionalCount; ++i) {
        // Compared by pointer: only the argument chosen as the file is skipped. Another argument
        // with the same text is still parsed as a pair.
        if (line.positional[i] == file) continue;
        if (int pairCode = ParsePair(context, line.positional[i], &choices[pairs++]))
            return pairCode;
    }
    // Reached only with no file and no pair, since a file reserves its slots in pairs.
    if (pairs == 0)
        return UsageError(context, "apply wants a settings FILE or SETTING=OPTION pairs%s", "");
    if (file != nullptr) {
        size_t fileCount = 0;
        if (int fileCode = ReadFileChoices(context, file, choices, &fileCount)) return fileCode;
    }
    *count = pairs;
    return kExitOk;
}

// The run's state that the per-printer report needs.
struct Report {
    Context* context;
    const SettingChoice* choices;
    const unsigned char (*commands)[kSettingCommandBytes];
    size_t count;
    bool dryRun;
    bool noWait;
    Target* targets;
    PrinterJobs* printers;
    // Tells WritePrinterReport to put a comma before every printer object after the first in JSON.
    bool firstWritten;
    int printersOk;
    // Starts with the planning code (kExitNoPrinter when --all found nothing) and keeps the
    // largest code any printer raises.
    int exitCode;
};

void AppendTargetStartJson(Text* out, const PrinterJobs& printer, const Target& target) {
    out->Append("{\"printer\":");
    AppendJsonString(out, printer.name);
    // "state" is a quoted word when the printer has a queue, and a bare JSON null when it has none
    // (a name the spooler lacks, or a dry run that asked no spooler).
    out->Format(",\"state\":%s%s%s,\"commands\":[", target.queue ? "\"" : "",
                target.queue ? StateWord(target.queue->state) : "null", target.queue ? "\"" : "");
}

void AppendCommandJson(Text* out, const Report& report, size_t i, const JobResult& result,
                       const char* word) {
    // Each command object after the first is preceded by a comma.
    out->Append(i == 0 ? "{" : ",{");
    AppendSettingJson(out, report.choices[i].row, report.choices[i].option);
    out->Append(",\"hex\":\"");
    AppendHex(out, report.commands[i], kSettingCommandBytes, "");
    out->Append("\",\"outcome\":");
    AppendJsonString(out, word);
    out->Format(",\"job\":%d,\"detail\":", result.jobId);
    AppendJsonString(out, result.detail);
    out->AppendChar('}');
}

void AppendCommandText(Text* out, const Report& report, const char* name, size_t i,
                       const JobResult& result, const char* word) {
    out->Format("%s: ", name);
    AppendSettingText(out, report.choices[i].row, report.choices[i].option);
    out->Append(": ");
    out->Append(word);
    // A dry run shows the command's bytes in hex for each command it would send; otherwise a job
    // id is shown when the spooler gave one.
    if (report.dryRun && result.outcome != kJobNotSent) {
        out->Append(" ");
        AppendHex(out, report.commands[i], kSettingCommandBytes, " ");
    } else if (result.jobId > 0) {
        out->Format(" (job %d)", result.jobId);
    }
    unsigned timeoutMs = report.context->line.timeoutMs;
    // The timeout is printed from milliseconds as seconds: 2500 ms gives "2.500 s".
    if (result.outcome == kJobQueued) {
        out->Format(": still in the queue after %u.%03u s; it stays queued", timeoutMs / 1000,
                    timeoutMs % 1000);
    } else if (result.outcome == kJobInFlight) {
        out->Append(": interrupted before it ended; the spooler still has it");
    } else if (result.outcome == kJobSubmitted) {
        out->Append(": not waited for (--no-wait)");
    }
    if (result.detail[0] != '\0') out->Format(": %s", result.detail);
    out->AppendChar('\n');
}

// A printer with a problem is never ok; in a dry run every printer without one is. Otherwise every
// command must be delivered, or submitted under --no-wait.
bool PrinterOk(const Report& report, const PrinterJobs& printer, const Target& target) {
    if (target.problem != nullptr) return false;
    if (report.dryRun) return true;
    for (size_t i = 0; i < report.count; ++i) {
        int outcome = printer.results[i].outcome;
        if (outcome != kJobDelivered && outcome != kJobSubmitted) return false;
    }
    return true;
}

// The schedule's callback: one printer's lines (or JSON object), written
// and flushed at once.
void WritePrinterReport(void* context, PrinterJobs* printer) {
    Report& report = *static_cast<Report*>(context);
    // Plan::Add fills printers and targets at the same index, so the printer's offset in the array
    // finds its target.
    Target& target = report.targets[printer - report.printers];
    const CommandLine& line = report.context->line;
    Text out;
    if (line.json) {
        if (report.firstWritten) out.AppendChar(',');
        AppendTargetStartJson(&out, *printer, target);
    }
    int delivered = 0;
    for (size_t i = 0; i < report.count; ++i) {
        JobResult& result = printer->results[i];
        // A skipped printer's commands carry its problem as their detail, unless the schedule
        // already wrote a reason there.
        if (target.problem != nullptr && result.detail[0] == '\0')
            snprintf(result.detail, sizeof result.detail, "%s", target.problem);
        const char* word =
            report.dryRun && target.problem == nullptr ? "would send" : OutcomeWord(result.outcome);
        if (result.outcome == kJobDelivered) ++delivered;
        // Not sent, submitted and in-flight commands raise no code here, and nothing does in a dry
        // run; they are covered by the PrinterOk check below.
        if (result.outcome != kJobDelivered && result.outcome != kJobNotSent &&
            result.outcome != kJobSubmitted && result.outcome != kJobInFlight && !report.dryRun) {
            int code = ExitCodeForOutcome(result.outcome);
            if (code > target.exitCode) target.exitCode = code;
        }
        if (line.json) {
            AppendCommandJson(&out, report, i, result, word);
        } else {
            AppendCommandText(&out, report, printer->name, i, result, word);
        }
    }
    bool ok = PrinterOk(report, *printer, target);
    // A failing printer gives at least kExitNotDelivered: an offline printer, added with code 0,
    // ends with kExitNotDelivered.
    if (!ok && target.exitCode < kExitNotDelivered) target.exitCode = kExitNotDelivered;
    if (line.json) {
        out.Append("],\"problem\":");
        if (target.problem != nullptr) {
            AppendJsonString(&out, target.problem);
        } else {
            out.Append("null");
        }
        out.Format(",\"delivered\":%d,\"ok\":%s}\n", delivered, ok ? "true" : "false");
    } else if (target.problem != nullptr) {
        out.Format("%s: %s\n", printer->name, target.problem);
    }
    // The printer's whole report goes out in one Write, so the reports of printers finishing one
    // after another do not interleave.
    Write(report.context->out, out.c_str());
    report.firstWritten = true;
    report.printersOk += ok ? 1 : 0;
    if (target.exitCode > report.exitCode) report.exitCode = target.exitCode;
}

// The printers of the run and why some get nothing.
class Plan {
  public:
    // results_ holds commandCount results for each printer, one after the other.
    Plan(size_t capacity, size_t commandCount)
        : printers_(capacity),
          targets_(capacity),
          results_(capacity * commandCount),
          commandCount_(commandCount) {}
    bool ok() { return printers_.ok() && targets_.ok() && results_.ok(); }
    // Printer n's results start at n * commandCount: with 8 commands, the third printer (n = 2)
    // uses results 16..23. skip is set exactly when a problem is given.
    void Add(const char* name, const QueueInfo* queue, const char* problem, int exitCode) {
        PrinterJobs& printer = printers_[count_];
        printer.name = name;
        printer.skip = problem != nullptr;
        printer.results = &results_[count_ * commandCount_];
        targets_[count_] = {queue, problem, exitCode};
        ++count_;
    }
    size_t count() const { return count_; }
    PrinterJobs* printers() { return printers_.get(); }
    Target* targets() { return targets_.get(); }

  private:
    ZeroedArray<PrinterJobs> printers_;
    ZeroedArray<Target> targets_;
    ZeroedArray<JobResult> results_;
    size_t commandCount_;
    size_t count_ = 0;
};

// --all: every supported queue; the tool's offline rule, other states are
// sent to and reported.
void PlanEverySupportedQueue(const QueueList& queues, Plan* plan) {
    for (size_t i = 0; i < queues.count; ++i) {
        const QueueInfo& queue = queues.items[i];
        if (!queue.supported) continue;
        // Queues that are not supported are left out of the plan and not reported; offline ones
        // are reported with their problem and sent nothing.
        plan->Add(queue.name, &queue, queue.workOffline ? "offline: nothing sent" : nullptr, 0);
    }
}

// -p NAME...: each named queue, or why it gets nothing. Without a queue
// list (a dry run that asks no spooler) every name is taken as given.
void PlanNamedQueues(const CommandLine& line, const QueueList* queues, bool namedQueueIsOurs,
                     Plan* plan) {
    for (size_t n = 0; n < line.nameCount; ++n) {
        const char* name = line.names[n];
        if (queues == nullptr) {
            plan->Add(name, nullptr, nullptr, 0);
            continue;
        }
        const QueueInfo* queue = nullptr;
        // The whole list is searched, so when two queues share the name the last one is taken.
        for (size_t i = 0; i < queues->count; ++i) {
            if (strcmp(queues->items[i].name, name) == 0) queue = &queues->items[i];
        }
        if (queue == nullptr) {
            plan->Add(name, nullptr, "no such printer: nothing sent", kExitNoPrinter);
        } else if (!queue->supported && !namedQueueIsOurs) {
            plan->Add(name, queue,
                      "not a supported printer (its driver is not in the model list): nothing sent",
                      kExitNoPrinter);
        } else {
            plan->Add(name, queue, queue->workOffline ? "offline: nothing sent" : nullptr, 0);
        }
    }
}

// A dry run: every command "would send" to each printer that would get it.
void RunDry(Report* report, Plan* plan) {
    for (size_t p = 0; p < plan->count(); ++p) {
        PrinterJobs* printer = &plan->printers()[p];
        for (size_t i = 0; i < report->count; ++i) {
            // Commands that would be sent stay kJobPending, so AppendCommandText prints their hex;
            // a skipped printer's are kJobNotSent.
            printer->results[i].outcome = printer->skip ? kJobNotSent : kJobPending;
        }
        WritePrinterReport(report, printer);
    }
}

void WriteSummary(Context* context, const Report& report, size_t targetCount, bool stopped) {
    const CommandLine& line = context->line;
    Text out;
    int count = int(targetCount);
    // Closes the printers array that RunApply opened and ends the JSON object.
    if (line.json) {
        out.Format("],\"printers_ok\":%d,\"printers_failed\":%d,\"interrupted\":%s}\n",
                   report.printersOk, count - report.printersOk, stopped ? "true" : "false");
    } else if (count > 0) {
        const char* verb = report.dryRun   ? "would get"
                           : report.noWait ? "had submitted (not waited for)"
                                           : "got";
        out.Format("%d of %d printer%s %s every command%s\n", report.printersOk, count,
                   count == 1 ? "" : "s", verb, stopped ? " before the run was interrupted" : "");
    }
    Write(context->out, out.c_str());
}

}  // namespace

int RunApply(Context* context) {
    const CommandLine& line = context->line;
    bool all = (line.given & kOptAll) != 0;
    bool named = (line.given & (kOptPrinter | kOptPrintersFrom)) != 0;
    // Both --all and a printer option, or neither, is a usage error.
    if (all == named) return UsageError(context, "apply wants either -p NAME or --all%s", "");
    // Printers were asked for by name, but --printers-from gave none.
    if (!all && line.nameCount == 0) {
        Write(context->err, "tavoctl: --printers-from named no printer\n");
        return kExitNoPrinter;
    }
    bool dryRun = (line.given & kOptDryRun) != 0;
    bool noWait = (line.given & kOptNoWait) != 0;
    if (dryRun && noWait) {
        return UsageError(context, "--dry-run sends nothing; --no-wait%s",
                          " would have nothing to submit");
    }
    SettingChoice choices[kMaxChoices];
    size_t count = 0;
    // Settings are read and checked before any spooler is opened, so bad settings send nothing and
    // need no spooler.
    if (int code = ReadChoices(context, choices, &count)) return code;
    unsigned char commands[kMaxChoices][kSettingCommandBytes];
    for (size_t i = 0; i < count; ++i) {
        BuildSettingCommand(choices[i].row, choices[i].option, commands[i]);
    }

    // A dry run to named printers needs no spooler: nothing is sent.
    bool askSpooler = !(dryRun && !all);
    Spooler* spooler = nullptr;
    QueueList queues;
    if (askSpooler) {
        int openCode = kExitOk;
        SpoolerOwner owner(OpenSpooler(context, &openCode));
        if (owner.get() == nullptr) return openCode;
        if (int code = LoadQueues(context, &owner, &queues)) return code;
        spooler = owner.get();
    }

    // Capacity is every queue for --all, of which only the supported ones are added, or every name
    // given.
    Plan plan(all ? queues.count : line.nameCount, count);
    if (!plan.ok()) {
        Write(context->err, "tavoctl: out of memory\n");
        return kExitNotDelivered;
    }
    int exitCode = kExitOk;
    if (all) {
        PlanEverySupportedQueue(queues, &plan);
        // The run goes on with no printers, so the JSON frame and the summary are still written.
        if (plan.count() == 0) {
            Write(context->err, "tavoctl: no supported printer found\n");
            exitCode = kExitNoPrinter;
        }
    } else {
        PlanNamedQueues(line, askSpooler ? &queues : nullptr,
                        spooler != nullptr && spooler->NamedQueueIsOurs() != 0, &plan);
    }

    // Filled in field order; printersOk starts at 0 and firstWritten false.
    Report report = {context,        choices,         commands, count, dryRun,  noWait,
                     plan.targets(), plan.printers(), false,    0,     exitCode};
    if (line.json) {
        Print(context->out, "{\"dry_run\":%s,\"no_wait\":%s,\"printers\":[\n",
              dryRun ? "true" : "false", noWait ? "true" : "false");
    }
    bool stopped = false;
    if (dryRun) {
        RunDry(&report, &plan);
    } else {
        ScheduleSettings settings = {commands, count, line.timeoutMs, line.parallel, noWait};
        // The schedule calls WritePrinterReport once per printer as it finishes, so the reports
        // appear in finishing order and not in plan order.
        int end = RunSchedule(spooler, plan.printers(), plan.count(), settings, WritePrinterReport,
                              &report);
        if (end == kScheduleOutOfMemory) Write(context->err, "tavoctl: out of memory\n");
        stopped = end == kScheduleStopped;
        // Running out of memory sends nothing, so the run counts as not delivered.
        if (end == kScheduleOutOfMemory) report.exitCode = kExitNotDelivered;
    }
    WriteSummary(context, report, plan.count(), stopped);
    if (stopped) {
        Write(context->err, "tavoctl: interrupted: nothing more submitted\n");
        // An interrupted run ends with kExitInterrupted whatever the printers' own codes were.
        return kExitInterrupted;
    }
    return report.exitCode;
}

// The same reading as apply does, the settings file included; the choices found are then dropped,
// and only the exit code is returned.
int CheckApplySettings(Context* context) {
    SettingChoice choices[kMaxChoices];
    size_t count = 0;
    return ReadChoices(context, choices, &count);
}
