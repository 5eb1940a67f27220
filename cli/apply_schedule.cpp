// The apply schedule (apply_schedule.h): a FIFO of printers ready for their
// next command, a bounded set of pending jobs, and one WaitJobs call for
// all of them at a time.
#include "cli/apply_schedule.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli/stop.h"

const char kHeldBackAfterFailure[] = "an earlier command was not delivered";
const char kHeldBackByStop[] = "interrupted before it was sent";

namespace {

// A malloc'd array of `count` T, released on every way out.
template <typename T>
class Array {
  public:
    explicit Array(size_t count) : items_(static_cast<T*>(calloc(count + 1, sizeof(T)))) {}
    ~Array() { free(items_); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    bool ok() const { return items_ != nullptr; }
    T& operator[](size_t i) { return items_[i]; }
    T* get() { return items_; }

  private:
    T* items_;
};

class Schedule {
  public:
    Schedule(Spooler* spooler, PrinterJobs* printers, size_t count,
             const ScheduleSettings& settings, PrinterFinished finished, void* context)
        : spooler_(spooler),
          printers_(printers),
          count_(count),
          settings_(settings),
          finished_(finished),
          context_(context),
          ready_(count),
          pending_(settings.parallel),
          owners_(settings.parallel) {}

    bool ok() { return ready_.ok() && pending_.ok() && owners_.ok(); }

    bool Run() {
        for (size_t i = 0; i < count_; ++i) {
            if (printers_[i].skip || settings_.commandCount == 0) {
                HoldBack(&printers_[i], 0, "");
            } else {
                PushReady(i);
            }
        }
        while (!StopRequested()) {
            SubmitWhileRoom();
            if (pendingCount_ == 0) {
                if (readySize_ == 0) return true;
                continue;
            }
            spooler_->WaitJobs(pending_.get(), pendingCount_, EarliestDeadline());
            Collect(spooler_->NowMs());
        }
        StopEverything();
        return false;
    }

  private:
    void SubmitWhileRoom() {
        while (readySize_ > 0 && !StopRequested()) {
            if (!settings_.noWait && pendingCount_ >= settings_.parallel) return;
            PrinterJobs* printer = &printers_[PopReady()];
            if (settings_.noWait) {
                SubmitAllNoWait(printer);
            } else {
                SubmitNext(printer);
            }
        }
    }

    // --no-wait: every command now, in order; one the spooler refuses holds
    // the rest back as a failed one does.
    void SubmitAllNoWait(PrinterJobs* printer) {
        while (printer->next < settings_.commandCount && !StopRequested()) {
            JobResult* result = Submit(printer);
            if (result->outcome != kJobPending) {
                HoldBack(printer, printer->next + 1, kHeldBackAfterFailure);
                return;
            }
            result->outcome = kJobSubmitted;
            ++printer->next;
        }
        if (printer->next < settings_.commandCount) {
            HoldBack(printer, printer->next, kHeldBackByStop);
        } else {
            Finish(printer);
        }
    }

    void SubmitNext(PrinterJobs* printer) {
        JobResult* result = Submit(printer);
        if (result->outcome != kJobPending) {
            HoldBack(printer, printer->next + 1, kHeldBackAfterFailure);
            return;
        }
        printer->deadline = spooler_->NowMs() + settings_.timeoutMs;
        pending_[pendingCount_] = {printer->name, result};
        owners_[pendingCount_] = printer;
        ++pendingCount_;
    }

    JobResult* Submit(PrinterJobs* printer) {
        JobResult* result = &printer->results[printer->next];
        memset(result, 0, sizeof *result);
        spooler_->SubmitJob(printer->name, settings_.commands[printer->next], 12, result);
        return result;
    }

    uint64_t EarliestDeadline() {
        uint64_t earliest = owners_[0]->deadline;
        for (size_t i = 1; i < pendingCount_; ++i) {
            if (owners_[i]->deadline < earliest) earliest = owners_[i]->deadline;
        }
        return earliest;
    }

    // Takes the ended and the overdue jobs out of the pending set.
    void Collect(uint64_t now) {
        size_t kept = 0;
        for (size_t i = 0; i < pendingCount_; ++i) {
            PrinterJobs* printer = owners_[i];
            JobResult* result = pending_[i].result;
            if (result->outcome == kJobPending && now < printer->deadline) {
                pending_[kept] = pending_[i];
                owners_[kept] = printer;
                ++kept;
                continue;
            }
            if (result->outcome == kJobPending) result->outcome = kJobQueued;
            ++printer->next;
            if (result->outcome != kJobDelivered) {
                HoldBack(printer, printer->next, kHeldBackAfterFailure);
            } else if (printer->next < settings_.commandCount) {
                PushReady(size_t(printer - printers_));
            } else {
                Finish(printer);
            }
        }
        pendingCount_ = kept;
    }

    // The ready printers are a ring of `count_` slots: each printer is in it
    // at most once at a time.
    void PushReady(size_t printer) {
        ready_[(readyHead_ + readySize_) % count_] = printer;
        ++readySize_;
    }
    size_t PopReady() {
        size_t printer = ready_[readyHead_];
        readyHead_ = (readyHead_ + 1) % count_;
        --readySize_;
        return printer;
    }

    // Commands from `from` on get no job.
    void HoldBack(PrinterJobs* printer, size_t from, const char* why) {
        for (size_t i = from; i < settings_.commandCount; ++i) {
            JobResult* result = &printer->results[i];
            memset(result, 0, sizeof *result);
            result->outcome = kJobNotSent;
            snprintf(result->detail, sizeof result->detail, "%s", why);
        }
        Finish(printer);
    }

    void Finish(PrinterJobs* printer) {
        printer->finished = true;
        finished_(context_, printer);
    }

    // A stop: the pending jobs are in flight, the rest not sent; the
    // printers with a job in flight are reported first, then the others in
    // their order.
    void StopEverything() {
        for (size_t i = 0; i < pendingCount_; ++i) {
            PrinterJobs* printer = owners_[i];
            pending_[i].result->outcome = kJobInFlight;
            HoldBack(printer, printer->next + 1, kHeldBackByStop);
        }
        pendingCount_ = 0;
        for (size_t i = 0; i < count_; ++i) {
            if (!printers_[i].finished) HoldBack(&printers_[i], printers_[i].next, kHeldBackByStop);
        }
    }

    Spooler* spooler_;
    PrinterJobs* printers_;
    size_t count_;
    ScheduleSettings settings_;
    PrinterFinished finished_;
    void* context_;
    Array<size_t> ready_;  // printers waiting for a slot, FIFO
    size_t readyHead_ = 0, readySize_ = 0;
    Array<PendingJob> pending_;
    Array<PrinterJobs*> owners_;  // the printer of each pending job
    size_t pendingCount_ = 0;
};

}  // namespace

int RunSchedule(Spooler* spooler, PrinterJobs* printers, size_t count,
                const ScheduleSettings& settings, PrinterFinished finished, void* context) {
    if (count == 0) return kScheduleDone;
    ScheduleSettings bounded = settings;
    if (bounded.parallel == 0) bounded.parallel = 1;
    Schedule schedule(spooler, printers, count, bounded, finished, context);
    if (!schedule.ok()) return kScheduleOutOfMemory;
    return schedule.Run() ? kScheduleDone : kScheduleStopped;
}
