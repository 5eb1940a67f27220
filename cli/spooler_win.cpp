// The Windows spooler behind tavoctl: local printers from EnumPrintersW
// level 2, raw jobs exactly as the tool sends them, and the pending jobs
// asked about with GetJobW on printers kept open while they have jobs.
#include <windows.h>
#include <winspool.h>

#include <new>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli/print_server.h"
#include "cli/spooler.h"
#include "cli/stop.h"
#include "cli/text.h"
#include "cli/windows_error.h"
#include "platform/scoped_win.h"
#include "printer/package_files.h"
#include "printer/printers.h"

namespace {

bool SpoolerGone(DWORD error) {
    return error == RPC_S_SERVER_UNAVAILABLE || error == RPC_S_SERVER_TOO_BUSY ||
           error == RPC_S_CALL_FAILED;
}

// A print server that cannot be asked: no such host, no path to it, or no
// spooler answering there.
bool ServerUnreachable(DWORD error) {
    return SpoolerGone(error) || error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_NETNAME_DELETED ||
           error == ERROR_INVALID_PRINTER_NAME;
}

void CopyUtf8(char* out, size_t size, const wchar_t* text) {
    Text utf8;
    AppendUtf8(&utf8, text != nullptr ? text : L"");
    snprintf(out, size, "%s", utf8.c_str());
}

// The job's status bits as words, for a job still queued at the deadline.
void DescribeJobStatus(DWORD status, char* out, size_t size) {
    static const struct {
        DWORD bit;
        const char* word;
    } kWords[] = {
        {JOB_STATUS_PAUSED, "paused"},
        {JOB_STATUS_ERROR, "error"},
        {JOB_STATUS_DELETING, "deleting"},
        {JOB_STATUS_SPOOLING, "spooling"},
        {JOB_STATUS_PRINTING, "printing"},
        {JOB_STATUS_OFFLINE, "offline"},
        {JOB_STATUS_PAPEROUT, "paper out"},
        {JOB_STATUS_BLOCKED_DEVQ, "blocked"},
        {JOB_STATUS_USER_INTERVENTION, "user intervention"},
    };
    Text text;
    text.Append("job ");
    bool any = false;
    for (const auto& entry : kWords) {
        if (status & entry.bit) {
            text.Append(any ? ", " : "");
            text.Append(entry.word);
            any = true;
        }
    }
    if (!any) text.Append("waiting in the queue");
    snprintf(out, size, "%s", text.c_str());
}

// A printer kept open for its jobs: submitting and asking about a job use
// the same handle, opened once per printer (an open is a round trip to
// the spooler service).
struct OpenQueue {
    OpenQueue* next;
    PrinterHandle handle;
    char name[kQueueNameBytes];
};

// Printer and server names as Windows compares them: letter case ignored.
bool SameNameIgnoringCase(const char* a, const char* b) {
    wchar_t* wideA = WideFromUtf8(a);
    wchar_t* wideB = WideFromUtf8(b);
    bool same =
        wideA != nullptr && wideB != nullptr &&
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wideA, -1, wideB, -1) == CSTR_EQUAL;
    free(wideA);
    free(wideB);
    return same;
}

// Whether `server` is one of the lines of `asked`, letter case ignored.
bool AskedAlready(const Text& asked, const char* server) {
    const char* line = asked.c_str();
    while (*line != '\0') {
        const char* end = strchr(line, '\n');
        Text one;
        one.Append(line, end != nullptr ? size_t(end - line) : strlen(line));
        if (SameNameIgnoringCase(one.c_str(), server)) return true;
        if (end == nullptr) break;
        line = end + 1;
    }
    return false;
}

class WinSpooler : public Spooler {
  public:
    explicit WinSpooler(const SpoolerOptions& options) : options_(options) {}
    ~WinSpooler() override {
        while (open_ != nullptr) {
            OpenQueue* next = open_->next;
            open_->~OpenQueue();
            free(open_);
            open_ = next;
        }
    }
    int ListQueues(QueueList* queues, char error[512]) override;
    void SubmitJob(const char* queue, const unsigned char* bytes, size_t size,
                   JobResult* result) override;
    void WaitJobs(PendingJob* jobs, size_t count, uint64_t untilMs) override;
    uint64_t NowMs() override { return GetTickCount64(); }
    int NamedQueueIsOurs() const override { return 0; }
    const char* Name() const override {
        return name_.size() != 0 ? name_.c_str() : "print spooler";
    }

  private:
    int Enumerate(const char* server, QueueList* queues, char error[512]);
    void AddRecord(const PRINTER_INFO_2W& info, const char* server, QueueInfo* queue);
    void ListedSpelling(const char* queue, Text* out) const;
    HANDLE Open(const char* queue, DWORD* error);
    HANDLE Find(const char* queue) const;
    bool AskJob(PendingJob* job);

    SpoolerOptions options_;
    Text name_;  // "print server \\HOST" while one is asked, for messages
    // "given<TAB>listed" lines: a -p name that a server lists in other letters.
    Text spellings_;
    OpenQueue* open_ = nullptr;
    unsigned pollMs_ = 2;
};

HANDLE WinSpooler::Find(const char* queue) const {
    for (OpenQueue* entry = open_; entry != nullptr; entry = entry->next) {
        if (strcmp(entry->name, queue) == 0) return entry->handle.get();
    }
    return nullptr;
}

// The name to open `queue` by: the server's own spelling of a -p name
// given in other letters, else the name itself.
void WinSpooler::ListedSpelling(const char* queue, Text* out) const {
    out->Clear();
    size_t length = strlen(queue);
    for (const char* line = spellings_.c_str(); *line != '\0';) {
        const char* tab = strchr(line, '\t');
        const char* end = strchr(line, '\n');
        if (tab != nullptr && end != nullptr && size_t(tab - line) == length &&
            strncmp(line, queue, length) == 0) {
            out->Append(tab + 1, size_t(end - tab - 1));
            return;
        }
        if (end == nullptr) break;
        line = end + 1;
    }
    out->Append(queue);
}

// The queue's open handle, opened on first use; null with *error set.
HANDLE WinSpooler::Open(const char* queue, DWORD* error) {
    if (HANDLE handle = Find(queue)) return handle;
    void* memory = malloc(sizeof(OpenQueue));
    Text listed;
    ListedSpelling(queue, &listed);
    wchar_t* name = WideFromUtf8(listed.c_str());
    if (memory == nullptr || name == nullptr) {
        free(memory);
        free(name);
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    OpenQueue* entry = new (memory) OpenQueue();
    snprintf(entry->name, sizeof entry->name, "%s", queue);
    BOOL opened = OpenPrinterW(name, entry->handle.out(), nullptr);
    *error = GetLastError();
    free(name);
    if (!opened) {
        entry->~OpenQueue();
        free(entry);
        return nullptr;
    }
    entry->next = open_;
    open_ = entry;
    return entry->handle.get();
}

// One enumeration: the local printers (no `server`), as the tool lists
// them, or the printers of the print server "\\HOST". A list that grows
// between the size query and the read is read again.
int WinSpooler::Enumerate(const char* server, QueueList* queues, char error[512]) {
    wchar_t* wideServer = server != nullptr ? WideFromUtf8(server) : nullptr;
    if (server != nullptr && wideServer == nullptr) {
        snprintf(error, 512, "out of memory");
        return kSpoolFailed;
    }
    // PRINTER_ENUM_NAME with a server name lists that server's printers; a
    // remote server shows the ones it shares.
    const DWORD flags = server != nullptr ? PRINTER_ENUM_NAME : PRINTER_ENUM_LOCAL;
    MallocBlock block;
    DWORD needed = 0, returned = 0;
    BOOL ok = FALSE;
    DWORD code = 0;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        if (!block.Resize(needed)) {
            free(wideServer);
            snprintf(error, 512, "out of memory");
            return kSpoolFailed;
        }
        returned = 0;
        ok = EnumPrintersW(flags, wideServer, 2,
                           needed != 0 ? static_cast<BYTE*>(block.get()) : nullptr, needed, &needed,
                           &returned);
        code = ok ? 0 : GetLastError();
        if (!ok && code != ERROR_INSUFFICIENT_BUFFER) break;
    }
    free(wideServer);
    if (!ok) {
        if (code == ERROR_INSUFFICIENT_BUFFER) {
            snprintf(error, 512, "the printer list kept changing");
            return kSpoolFailed;
        }
        DescribeWindowsError(code, error, 512);
        if (server != nullptr) {
            name_.Clear();
            name_.Format("print server %s", server);
            return ServerUnreachable(code) ? kSpoolUnreachable : kSpoolFailed;
        }
        return SpoolerGone(code) ? kSpoolUnreachable : kSpoolFailed;
    }
    const PRINTER_INFO_2W* infos = static_cast<const PRINTER_INFO_2W*>(block.get());
    for (DWORD i = 0; i < returned; ++i) {
        QueueInfo* queue = queues->Add();
        if (queue == nullptr) {
            snprintf(error, 512, "out of memory");
            return kSpoolFailed;
        }
        AddRecord(infos[i], server, queue);
    }
    return kSpoolOk;
}

// One printer record as a queue: its name (a server's printer by the UNC
// name that OpenPrinterW takes), its driver, its state and whether it is ours.
void WinSpooler::AddRecord(const PRINTER_INFO_2W& info, const char* server, QueueInfo* queue) {
    CopyUtf8(queue->name, sizeof queue->name, info.pPrinterName);
    if (server != nullptr) {
        Text unc;
        ServerPrinterName(server, queue->name, &unc);
        // Windows compares printer and server names without letter case: a
        // printer named with -p keeps the spelling it was given, so that the
        // report and the match use it.
        for (size_t n = 0; n < options_.nameCount; ++n) {
            // Only a name of the same length can be the same name.
            if (strlen(options_.names[n]) != unc.size()) continue;
            if (SameNameIgnoringCase(options_.names[n], unc.c_str())) {
                // Opened by the server's own spelling all the same (Wine
                // takes its own computer name in its own letters only).
                if (strcmp(options_.names[n], unc.c_str()) != 0)
                    spellings_.Format("%s\t%s\n", options_.names[n], unc.c_str());
                unc.Clear();
                unc.Append(options_.names[n]);
                break;
            }
        }
        snprintf(queue->name, sizeof queue->name, "%s", unc.c_str());
    }
    CopyUtf8(queue->model, sizeof queue->model, info.pDriverName);
    // The tool's rule decides what apply skips: set to work offline.
    // The offline and paused status bits are only shown; the tool sends
    // to such a printer, and the spooler keeps the job until it is back.
    queue->workOffline = IsSetToWorkOffline(info.Attributes);
    if (queue->workOffline || (info.Status & PRINTER_STATUS_OFFLINE)) {
        queue->state = kQueueOffline;
    } else if (info.Status & PRINTER_STATUS_PAUSED) {
        queue->state = kQueuePaused;
    } else {
        queue->state = kQueueOnline;
    }
    queue->supported =
        options_.modelList != nullptr &&
        IsSupportedDriver(info.pDriverName, options_.modelList, options_.modelCapacity);
}

int WinSpooler::ListQueues(QueueList* queues, char error[512]) {
    // --server \\HOST: that server's printers instead of the local ones.
    if (int status = Enumerate(options_.server, queues, error)) return status;
    // A printer named \\HOST\QUEUE with -p is looked for on its server,
    // each server asked once.
    Text asked;
    if (options_.server != nullptr) asked.Format("%s\n", options_.server);
    for (size_t n = 0; n < options_.nameCount; ++n) {
        Text server;
        if (!ServerOfPrinterName(options_.names[n], &server)) continue;
        if (AskedAlready(asked, server.c_str())) continue;
        asked.Format("%s\n", server.c_str());
        if (int status = Enumerate(server.c_str(), queues, error)) return status;
    }
    return kSpoolOk;
}

void WinSpooler::SubmitJob(const char* queue, const unsigned char* bytes, size_t size,
                           JobResult* result) {
    memset(result, 0, sizeof *result);
    DWORD openError = 0;
    HANDLE printer = Open(queue, &openError);
    if (printer == nullptr) {
        DescribeWindowsError(openError, result->detail, sizeof result->detail);
        result->outcome = openError == ERROR_INVALID_PRINTER_NAME ? kJobNoPrinter
                          : SpoolerGone(openError)                ? kJobUnreachable
                                                                  : kJobRefused;
        return;
    }

    // The tool's raw job: "My Document", no output file, data type RAW, one
    // page holding exactly the command.
    wchar_t documentName[] = L"" TAVO_RAW_JOB_NAME;
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W document = {documentName, nullptr, dataType};
    DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&document));
    if (job == 0) {
        DWORD code = GetLastError();
        DescribeWindowsError(code, result->detail, sizeof result->detail);
        result->outcome = SpoolerGone(code) ? kJobUnreachable : kJobRefused;
        return;
    }
    result->jobId = int(job);
    DWORD written = 0;
    if (StartPagePrinter(printer)) {
        if (!WritePrinter(printer, const_cast<unsigned char*>(bytes), DWORD(size), &written)) {
            written = 0;
        }
        EndPagePrinter(printer);
    }
    DWORD writeError = GetLastError();
    BOOL ended = EndDocPrinter(printer);
    if (written != size || !ended) {
        DescribeWindowsError(writeError, result->detail, sizeof result->detail);
        result->outcome = kJobFailed;
        SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE);
        return;
    }
    result->outcome = kJobPending;
    pollMs_ = 2;
}

// A job has left the queue when the spooler no longer knows it (or keeps
// it marked printed). True when it ended.
bool WinSpooler::AskJob(PendingJob* job) {
    JobResult* result = job->result;
    HANDLE printer = Find(job->queue);
    BYTE buffer[4096];
    DWORD needed = 0;
    if (printer == nullptr) {
        result->outcome = kJobFailed;
        snprintf(result->detail, sizeof result->detail, "the printer was closed");
        return true;
    }
    if (!GetJobW(printer, DWORD(result->jobId), 1, buffer, sizeof buffer, &needed)) {
        DWORD code = GetLastError();
        // A job record longer than the buffer: unusual; the job is there.
        if (code == ERROR_INSUFFICIENT_BUFFER) return false;
        if (SpoolerGone(code)) {
            DescribeWindowsError(code, result->detail, sizeof result->detail);
            result->outcome = kJobUnreachable;
            return true;
        }
        result->outcome = kJobDelivered;
        return true;
    }
    DWORD status = reinterpret_cast<const JOB_INFO_1W*>(buffer)->Status;
    if (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) {
        result->outcome = kJobDelivered;
        return true;
    }
    if (status & JOB_STATUS_DELETED) {
        snprintf(result->detail, sizeof result->detail, "job deleted");
        result->outcome = kJobFailed;
        return true;
    }
    // Still there: its status is what the report says at the deadline.
    DescribeJobStatus(status, result->detail, sizeof result->detail);
    return false;
}

// Asks about every pending job, then sleeps a little longer each time
// nothing ended: from 2 ms up to 50 ms, back to 2 ms when a job ended or a
// new one was submitted.
void WinSpooler::WaitJobs(PendingJob* jobs, size_t count, uint64_t untilMs) {
    for (;;) {
        bool any = false;
        for (size_t i = 0; i < count; ++i) any |= AskJob(&jobs[i]);
        if (any) {
            pollMs_ = 2;
            return;
        }
        uint64_t now = NowMs();
        if (now >= untilMs || StopRequested()) return;
        uint64_t left = untilMs - now;
        Sleep(DWORD(left < pollMs_ ? left : pollMs_));
        if (pollMs_ < 50) pollMs_ = pollMs_ * 2 > 50 ? 50 : pollMs_ * 2;
    }
}

}  // namespace

Spooler* CreateSpooler(const SpoolerOptions& options, char error[512]) {
    // One per process: tavoctl runs one command.
    (void)error;
    static WinSpooler spooler(options);
    return &spooler;
}
