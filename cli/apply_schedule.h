// How apply hands its jobs to the spooler: submitted first and waited for
// together, with at most a bounded number in flight. Each printer gets its
// commands one after the other (the next one only once the spooler has
// delivered the one before), so a printer's later commands are held back
// ("not sent") after one that failed or did not leave its queue in time;
// printers do not wait for each other, and their timeouts run side by side.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cli/spooler.h"

// One printer's part of a run. The caller fills `name`, `skip` and
// `results` (one per command, zeroed); the schedule fills in the results.
struct PrinterJobs {
    const char* name;
    bool skip;           // nothing is sent to it (offline, missing, not ours)
    JobResult* results;  // one per command, in the order they are sent
    // Kept by the schedule:
    size_t next;        // the next command to submit
    uint64_t deadline;  // when its pending job counts as stuck
    bool finished;      // every command has its final outcome
};

struct ScheduleSettings {
    const unsigned char (*commands)[12];  // the commands, 12 bytes each
    size_t commandCount;
    unsigned timeoutMs;  // how long one job may take to leave its queue
    size_t parallel;     // jobs in flight at most (waited for together)
    bool noWait;         // submit every command, wait for none (kJobSubmitted)
};

// Called once for each printer, as soon as every command of it has its
// final outcome, so its report can be written at once.
typedef void (*PrinterFinished)(void* context, PrinterJobs* printer);

enum ScheduleEnd { kScheduleDone = 0, kScheduleStopped, kScheduleOutOfMemory };

// Runs the schedule over `count` printers. kScheduleStopped when a stop was
// requested (stop.h): jobs then pending are kJobInFlight, commands not yet
// submitted kJobNotSent, and every printer not yet finished is reported
// through `finished` before it returns. kScheduleOutOfMemory sends nothing.
int RunSchedule(Spooler* spooler, PrinterJobs* printers, size_t count,
                const ScheduleSettings& settings, PrinterFinished finished, void* context);

// Why a command was held back, as the report says it.
extern const char kHeldBackAfterFailure[];
extern const char kHeldBackByStop[];
