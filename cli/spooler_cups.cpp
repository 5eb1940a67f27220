// The CUPS spooler behind tavoctl on Linux: queues from CUPS-Get-Printers,
// raw jobs through Print-Job (one request each), and the jobs' states asked
// of the server for all pending jobs at once (Get-Jobs with job-ids).
#include <cups/cups.h>
#include <cups/ipp.h>

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "cli/spooler.h"
#include "cli/stop.h"
#include "cli/text.h"
#include "printer/package_files.h"
#include "printer/printers.h"

namespace {

uint64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

// Sleeps; a signal (a stop) ends it early.
void SleepMs(unsigned ms) {
    timespec pause = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Nothing prompts for a password: a server that wants credentials is
// reported as such (tavoctl runs unattended).
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

void CopyText(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text != nullptr ? text : "");
}

// An IPP message, deleted on every path.
class IppOwner {
  public:
    explicit IppOwner(ipp_t* ipp) : ipp_(ipp) {}
    ~IppOwner() { ippDelete(ipp_); }
    IppOwner(const IppOwner&) = delete;
    IppOwner& operator=(const IppOwner&) = delete;
    ipp_t* get() const { return ipp_; }

  private:
    ipp_t* ipp_;
};

bool ServerGone(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

// The model name of an INF model line: the text before '=', without
// quotes and surrounding blanks ("TAVO DP-550" = Install, USB\...).
void ModelNameOfLine(const wchar_t* line, size_t length, Text* out) {
    out->Clear();
    size_t end = 0;
    while (end < length && line[end] != L'=') ++end;
    size_t start = 0;
    while (start < end && (line[start] == L' ' || line[start] == L'\t' || line[start] == L'"'))
        ++start;
    while (end > start &&
           (line[end - 1] == L' ' || line[end - 1] == L'\t' || line[end - 1] == L'"'))
        --end;
    AppendUtf8(out, line + start, end - start);
}

class CupsSpooler : public Spooler {
  public:
    explicit CupsSpooler(const SpoolerOptions& options) : options_(options) {}
    ~CupsSpooler() override {
        if (http_ != nullptr) httpClose(http_);
    }

    int ListQueues(QueueList* queues, char error[512]) override;
    void SubmitJob(const char* queue, const unsigned char* bytes, size_t size,
                   JobResult* result) override;
    void WaitJobs(PendingJob* jobs, size_t count, uint64_t untilMs) override;
    uint64_t NowMs() override { return ::NowMs(); }
    int NamedQueueIsOurs() const override { return 1; }
    const char* Name() const override { return "CUPS server"; }

  private:
    bool Connect(char error[512]);
    bool IsOurs(const char* makeAndModel) const;
    ipp_t* Request(ipp_t* request, const char* resource);
    void DescribeFailure(char* out, size_t size);
    int AskJobStates(PendingJob* jobs, size_t count);
    void AskOneJob(PendingJob* job);

    static int OnTimeout(http_t*, void* self);

    SpoolerOptions options_;
    http_t* http_ = nullptr;
    bool timedOut_ = false;
    http_status_t statusAtTimeout_ = HTTP_STATUS_NONE;
    char typeAtTimeout_[256] = "";
    unsigned pollMs_ = 2;
};

// Why a connection could not be made, in the system's words: libcups
// reports every failed connect as "Host is down", so the address is tried
// once more here to learn whether it refused, did not answer or is unknown.
void DescribeConnectFailure(const char* host, int port, unsigned waitMs, char* out, size_t size) {
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int lookup = getaddrinfo(host, service, &hints, &found);
    if (lookup != 0) {
        snprintf(out, size, "%s:%d: unknown host (%s)", host, port, gai_strerror(lookup));
        return;
    }
    int error = ETIMEDOUT;
    for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
        int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK, address->ai_protocol);
        if (fd < 0) continue;
        error = connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd wait = {fd, POLLOUT, 0};
            error = ETIMEDOUT;
            if (poll(&wait, 1, int(waitMs)) == 1) {
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        close(fd);
        if (error == 0) break;
    }
    freeaddrinfo(found);
    if (error == ETIMEDOUT) {
        snprintf(out, size, "%s:%d: no answer within %u.%u s", host, port, waitMs / 1000,
                 waitMs % 1000 / 100);
    } else if (error == 0) {
        snprintf(out, size, "%s:%d: the connection failed (%s)", host, port, cupsLastErrorString());
    } else {
        snprintf(out, size, "%s:%d: %s", host, port,
                 error == ECONNREFUSED ? "connection refused (no print server listens there)"
                                       : strerror(error));
    }
}

int CupsSpooler::OnTimeout(http_t* http, void* self) {
    // 0 ends the wait: a server silent for the answer time is given up on.
    // What it did answer is kept, as libcups clears it: a web server's page
    // leaves libcups waiting for the rest of an IPP message that never comes.
    CupsSpooler* spooler = static_cast<CupsSpooler*>(self);
    spooler->timedOut_ = true;
    spooler->statusAtTimeout_ = httpGetStatus(http);
    CopyText(spooler->typeAtTimeout_, sizeof spooler->typeAtTimeout_,
             httpGetField(http, HTTP_FIELD_CONTENT_TYPE));
    return 0;
}

bool CupsSpooler::Connect(char error[512]) {
    if (http_ != nullptr) return true;
    cupsSetPasswordCB2(NoPassword, nullptr);
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         int(options_.answerMs), nullptr);
    if (http_ == nullptr) {
        DescribeConnectFailure(cupsServer(), ippPort(), options_.answerMs, error, 512);
        return false;
    }
    httpSetTimeout(http_, options_.answerMs / 1000.0, OnTimeout, this);
    return true;
}

// One request; null on failure, with DescribeFailure saying why.
ipp_t* CupsSpooler::Request(ipp_t* request, const char* resource) {
    timedOut_ = false;
    statusAtTimeout_ = HTTP_STATUS_NONE;
    typeAtTimeout_[0] = '\0';
    return cupsDoRequest(http_, request, resource);
}

// What the last failed request met: silence, a closed connection, a
// server that wants credentials, or one that does not speak IPP.
void CupsSpooler::DescribeFailure(char* out, size_t size) {
    http_status_t http = httpGetStatus(http_);
    ipp_status_t ipp = cupsLastError();
    const char* server = cupsServer();
    int port = ippPort();
    const char* type = httpGetField(http_, HTTP_FIELD_CONTENT_TYPE);
    if (timedOut_) {
        http = statusAtTimeout_;
        type = typeAtTimeout_;
    }
    // An HTTP answer arrived when its status is a real one.
    bool answered = http >= HTTP_STATUS_OK;
    bool ippAnswer = type != nullptr && strncmp(type, "application/ipp", 15) == 0;
    if (http == HTTP_STATUS_UNAUTHORIZED || ipp == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
        ipp == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED) {
        snprintf(out, size,
                 "%s:%d: the server wants credentials (HTTP 401); tavoctl never prompts: run it "
                 "as a user the server lets print",
                 server, port);
    } else if (ipp == IPP_STATUS_ERROR_FORBIDDEN || http == HTTP_STATUS_FORBIDDEN) {
        snprintf(out, size, "%s:%d: the server forbids it (%s)", server, port,
                 cupsLastErrorString());
    } else if (answered && !ippAnswer) {
        bool typed = type != nullptr && type[0] != '\0';
        snprintf(out, size, "%s:%d: not a print server (it answered HTTP %d%s%s, not IPP)", server,
                 port, int(http), typed ? " " : "", typed ? type : "");
    } else if (StopRequested()) {
        snprintf(out, size, "%s:%d: interrupted while waiting for an answer", server, port);
    } else if (timedOut_) {
        snprintf(out, size, "%s:%d: no answer within %u.%u s", server, port,
                 options_.answerMs / 1000, options_.answerMs % 1000 / 100);
    } else if (http == HTTP_STATUS_ERROR || ipp == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
               ipp == IPP_STATUS_ERROR_INTERNAL) {
        snprintf(out, size, "%s:%d: the server closed the connection without an answer", server,
                 port);
    } else {
        snprintf(out, size, "%s:%d: %s", server, port, cupsLastErrorString());
    }
}

bool CupsSpooler::IsOurs(const char* makeAndModel) const {
    if (makeAndModel[0] == '\0') return false;
    if (options_.model != nullptr && options_.model[0] != '\0' &&
        strstr(makeAndModel, options_.model) != nullptr) {
        return true;
    }
    if (options_.modelList == nullptr) return false;
    // The Windows rule first: the queue's model inside a line of the list.
    wchar_t* wide = WideFromUtf8(makeAndModel);
    bool ours =
        wide != nullptr && IsSupportedDriver(wide, options_.modelList, options_.modelCapacity) != 0;
    free(wide);
    // A CUPS make-and-model often adds to the model's name ("TAVO DP-550,
    // 1.0"), so a line's model name inside it counts too.
    size_t position = 0;
    ModelLine line;
    Text name;
    while (!ours && NextModelLine(options_.modelList, options_.modelCapacity, &position, &line)) {
        ModelNameOfLine(line.text, line.length, &name);
        ours = name.size() > 0 && strstr(makeAndModel, name.c_str()) != nullptr;
    }
    return ours;
}

int CupsSpooler::ListQueues(QueueList* queues, char error[512]) {
    if (!Connect(error)) return kSpoolUnreachable;
    static const char* const kAttributes[] = {
        "printer-name", "printer-state", "printer-is-accepting-jobs", "printer-make-and-model"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof kAttributes / sizeof kAttributes[0]), nullptr, kAttributes);
    IppOwner response(Request(request, "/"));
    ipp_status_t status = cupsLastError();
    if (response.get() == nullptr || status > IPP_STATUS_OK_CONFLICTING) {
        // A server without queues answers "not found".
        if (status == IPP_STATUS_ERROR_NOT_FOUND && response.get() != nullptr) return kSpoolOk;
        DescribeFailure(error, 512);
        return ServerGone(status) || response.get() == nullptr ? kSpoolUnreachable : kSpoolFailed;
    }
    ipp_attribute_t* attribute = ippFirstAttribute(response.get());
    while (attribute != nullptr) {
        while (attribute != nullptr && ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
            attribute = ippNextAttribute(response.get());
        }
        if (attribute == nullptr) break;
        const char* name = nullptr;
        const char* model = "";
        int state = IPP_PSTATE_IDLE;
        int accepting = 1;
        for (; attribute != nullptr && ippGetGroupTag(attribute) == IPP_TAG_PRINTER;
             attribute = ippNextAttribute(response.get())) {
            const char* key = ippGetName(attribute);
            if (key == nullptr) continue;
            if (strcmp(key, "printer-name") == 0) {
                name = ippGetString(attribute, 0, nullptr);
            } else if (strcmp(key, "printer-state") == 0) {
                state = ippGetInteger(attribute, 0);
            } else if (strcmp(key, "printer-is-accepting-jobs") == 0) {
                accepting = ippGetBoolean(attribute, 0);
            } else if (strcmp(key, "printer-make-and-model") == 0) {
                const char* text = ippGetString(attribute, 0, nullptr);
                if (text != nullptr) model = text;
            }
        }
        if (name == nullptr) continue;
        QueueInfo* queue = queues->Add();
        if (queue == nullptr) {
            CopyText(error, 512, "out of memory");
            return kSpoolFailed;
        }
        CopyText(queue->name, sizeof queue->name, name);
        CopyText(queue->model, sizeof queue->model, model);
        // The Windows offline rule's counterpart: a queue that rejects jobs
        // (cupsreject) is one an administrator took out of use, as work
        // offline is, and a job sent would only be refused; it is skipped.
        // A stopped queue (cupsdisable) keeps what it is given, as a paused
        // Windows queue does: shown as paused, and still sent to.
        queue->workOffline = accepting ? 0 : 1;
        queue->state = !accepting                    ? kQueueOffline
                       : state == IPP_PSTATE_STOPPED ? kQueuePaused
                                                     : kQueueOnline;
        queue->supported = IsOurs(model) ? 1 : 0;
    }
    return kSpoolOk;
}

const char* JobStateWord(int state) {
    switch (state) {
        case IPP_JSTATE_PENDING:
            return "pending";
        case IPP_JSTATE_HELD:
            return "held";
        case IPP_JSTATE_PROCESSING:
            return "processing";
        case IPP_JSTATE_STOPPED:
            return "stopped";
        case IPP_JSTATE_CANCELED:
            return "canceled";
        case IPP_JSTATE_ABORTED:
            return "aborted";
        case IPP_JSTATE_COMPLETED:
            return "completed";
        default:
            return "unknown";
    }
}

void CupsSpooler::SubmitJob(const char* queue, const unsigned char* bytes, size_t size,
                            JobResult* result) {
    memset(result, 0, sizeof *result);
    if (!Connect(result->detail)) {
        result->outcome = kJobUnreachable;
        return;
    }
    // The same job as the Windows tool's: one document "My Document" holding
    // the 12 bytes, raw, so no filter touches them; Print-Job carries the
    // request and the document in one exchange.
    char resource[1024], printerUri[1024];
    snprintf(resource, sizeof resource, "/printers/%s", queue);
    httpAssembleURIf(HTTP_URI_CODING_ALL, printerUri, sizeof printerUri, "ipp", nullptr,
                     "localhost", ippPort(), "/printers/%s", queue);
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, TAVO_RAW_JOB_NAME);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 CUPS_FORMAT_RAW);
    IppOwner owned(request);
    timedOut_ = false;
    statusAtTimeout_ = HTTP_STATUS_NONE;
    typeAtTimeout_[0] = '\0';
    // The length is the whole body: the request's attributes and the document.
    http_status_t sent = cupsSendRequest(http_, request, resource, ippLength(request) + size);
    if (sent == HTTP_STATUS_CONTINUE) {
        sent = cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes), size);
    }
    IppOwner response(sent == HTTP_STATUS_CONTINUE ? cupsGetResponse(http_, resource) : nullptr);
    ipp_status_t status = cupsLastError();
    ipp_attribute_t* id = response.get() != nullptr
                              ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER)
                              : nullptr;
    if (response.get() == nullptr || status > IPP_STATUS_OK_CONFLICTING || id == nullptr) {
        if (response.get() == nullptr) {
            DescribeFailure(result->detail, sizeof result->detail);
        } else {
            CopyText(result->detail, sizeof result->detail, cupsLastErrorString());
        }
        result->outcome = status == IPP_STATUS_ERROR_NOT_FOUND              ? kJobNoPrinter
                          : ServerGone(status) || response.get() == nullptr ? kJobUnreachable
                                                                            : kJobRefused;
        return;
    }
    result->jobId = ippGetInteger(id, 0);
    result->outcome = kJobPending;
    // A new job: ask about it soon, at about the time a raw job takes.
    pollMs_ = 2;
}

// A job's state as the report words it, with the printer's message when
// it ended otherwise than completed.
void SetJobState(JobResult* result, int state, const char* message) {
    if (state == IPP_JSTATE_COMPLETED) {
        result->outcome = kJobDelivered;
        result->detail[0] = '\0';
        return;
    }
    bool hasMessage = message != nullptr && message[0] != '\0';
    snprintf(result->detail, sizeof result->detail, "job %s%s%s", JobStateWord(state),
             hasMessage ? ": " : "", hasMessage ? message : "");
    if (state >= IPP_JSTATE_CANCELED) result->outcome = kJobFailed;
}

// One Get-Jobs for every pending job (job-ids, RFC 8011's extension that
// CUPS 2.2 and later answer). Returns how many jobs ended; -1 when the
// server failed, with every job then unreachable.
int CupsSpooler::AskJobStates(PendingJob* jobs, size_t count) {
    static const char* const kAttributes[] = {"job-id", "job-state", "job-printer-state-message"};
    const size_t kBatch = 500;
    int ended = 0;
    for (size_t start = 0; start < count; start += kBatch) {
        size_t batch = count - start < kBatch ? count - start : kBatch;
        int ids[500];
        for (size_t i = 0; i < batch; ++i) ids[i] = jobs[start + i].result->jobId;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-ids", int(batch), ids);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(sizeof kAttributes / sizeof kAttributes[0]), nullptr, kAttributes);
        IppOwner response(Request(request, "/"));
        if (response.get() == nullptr || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            if (response.get() != nullptr && !ServerGone(cupsLastError())) {
                // A server that does not take job-ids: one job at a time.
                for (size_t i = 0; i < batch; ++i) {
                    AskOneJob(&jobs[start + i]);
                    ended += jobs[start + i].result->outcome != kJobPending ? 1 : 0;
                }
                continue;
            }
            char detail[512];
            DescribeFailure(detail, sizeof detail);
            for (size_t i = 0; i < count; ++i) {
                jobs[i].result->outcome = kJobUnreachable;
                CopyText(jobs[i].result->detail, sizeof jobs[i].result->detail, detail);
            }
            return -1;
        }
        bool seen[500] = {};
        for (ipp_attribute_t* attribute = ippFirstAttribute(response.get());
             attribute != nullptr;) {
            while (attribute != nullptr && ippGetGroupTag(attribute) != IPP_TAG_JOB)
                attribute = ippNextAttribute(response.get());
            if (attribute == nullptr) break;
            int id = 0, state = 0;
            const char* message = nullptr;
            for (; attribute != nullptr && ippGetGroupTag(attribute) == IPP_TAG_JOB;
                 attribute = ippNextAttribute(response.get())) {
                const char* key = ippGetName(attribute);
                if (key == nullptr) continue;
                if (strcmp(key, "job-id") == 0) id = ippGetInteger(attribute, 0);
                if (strcmp(key, "job-state") == 0) state = ippGetInteger(attribute, 0);
                if (strcmp(key, "job-printer-state-message") == 0)
                    message = ippGetString(attribute, 0, nullptr);
            }
            for (size_t i = 0; i < batch; ++i) {
                if (ids[i] != id || state == 0) continue;
                seen[i] = true;
                SetJobState(jobs[start + i].result, state, message);
                ended += jobs[start + i].result->outcome != kJobPending ? 1 : 0;
            }
        }
        // A job the answer left out is asked about alone.
        for (size_t i = 0; i < batch; ++i) {
            if (seen[i]) continue;
            AskOneJob(&jobs[start + i]);
            ended += jobs[start + i].result->outcome != kJobPending ? 1 : 0;
        }
    }
    return ended;
}

void CupsSpooler::AskOneJob(PendingJob* job) {
    static const char* const kAttributes[] = {"job-state", "job-printer-state-message"};
    char jobUri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, jobUri, sizeof jobUri, "ipp", nullptr, "localhost",
                     ippPort(), "/jobs/%d", job->result->jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof kAttributes / sizeof kAttributes[0]), nullptr, kAttributes);
    IppOwner response(Request(request, "/"));
    if (response.get() == nullptr || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        bool gone = response.get() == nullptr || ServerGone(cupsLastError());
        if (gone) {
            DescribeFailure(job->result->detail, sizeof job->result->detail);
        } else {
            CopyText(job->result->detail, sizeof job->result->detail, cupsLastErrorString());
        }
        job->result->outcome = gone ? kJobUnreachable : kJobFailed;
        return;
    }
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    ipp_attribute_t* message =
        ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT);
    if (state != nullptr) {
        SetJobState(job->result, ippGetInteger(state, 0),
                    message != nullptr ? ippGetString(message, 0, nullptr) : nullptr);
    }
}

// Asks, then sleeps a little longer each time nothing ended: from 2 ms (a
// raw job to a local queue takes a few) up to 50 ms, back to 2 ms whenever
// a job ended or a new one was submitted.
void CupsSpooler::WaitJobs(PendingJob* jobs, size_t count, uint64_t untilMs) {
    for (;;) {
        int ended = AskJobStates(jobs, count);
        if (ended != 0) {
            pollMs_ = 2;
            return;
        }
        uint64_t now = NowMs();
        if (now >= untilMs || StopRequested()) return;
        uint64_t left = untilMs - now;
        SleepMs(unsigned(left < pollMs_ ? left : pollMs_));
        if (pollMs_ < 50) pollMs_ = pollMs_ * 2 > 50 ? 50 : pollMs_ * 2;
    }
}

}  // namespace

Spooler* CreateSpooler(const SpoolerOptions& options, char error[512]) {
    // "host:port" sets the port too (checked by the command line).
    if (options.server != nullptr && options.server[0] != '\0') cupsSetServer(options.server);
    // One per process: tavoctl runs one command.
    (void)error;
    static CupsSpooler spooler(options);
    return &spooler;
}
