/* cups_floor SERVER DIR COUNT FILE...: the floor of bench/fleet.sh. Submits
 * each FILE as one raw job to each of the queues fleet_000 .. fleet_COUNT-1
 * (queue by queue, the files in order), one Print-Job request each and no
 * wait for any job, then waits until DIR/fleet_NNN.prn of every queue holds
 * all the files' bytes (the capture backend appends each job there).
 * Exits 0 when everything arrived within 300 s, 1 otherwise. The least a
 * libcups program can do to get the bytes to the queues. */
#include <cups/cups.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static char* ReadWhole(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    char* data = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        data = malloc((size_t)length + 1);
        if (data != NULL && fread(data, 1, (size_t)length, file) != (size_t)length) {
            free(data);
            data = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return data;
}

static int Submit(http_t* http, const char* queue, const char* bytes, size_t size) {
    char uri[1024], resource[1024];
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ipp_t* response;
    int ok;
    snprintf(resource, sizeof resource, "/printers/%s", queue);
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", NULL, "localhost", ippPort(),
                     "/printers/%s", queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", NULL, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", NULL, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", NULL, "My Document");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", NULL,
                 CUPS_FORMAT_RAW);
    ok = cupsSendRequest(http, request, resource, ippLength(request) + size) == HTTP_STATUS_CONTINUE &&
         cupsWriteRequestData(http, bytes, size) == HTTP_STATUS_CONTINUE;
    response = ok ? cupsGetResponse(http, resource) : NULL;
    ok = response != NULL && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    if (!ok) fprintf(stderr, "cups_floor: %s: %s\n", queue, cupsLastErrorString());
    ippDelete(response);
    ippDelete(request);
    return ok;
}

int main(int argc, char** argv) {
    int count, files, q, f, failures = 0;
    size_t total = 0;
    char** data;
    size_t* sizes;
    http_t* http;
    time_t start;
    if (argc < 5) {
        fprintf(stderr, "usage: cups_floor SERVER DIR COUNT FILE...\n");
        return 2;
    }
    cupsSetServer(argv[1]);
    count = atoi(argv[3]);
    files = argc - 4;
    data = calloc((size_t)files, sizeof *data);
    sizes = calloc((size_t)files, sizeof *sizes);
    for (f = 0; f < files; ++f) {
        data[f] = ReadWhole(argv[4 + f], &sizes[f]);
        if (data[f] == NULL) {
            fprintf(stderr, "cups_floor: cannot read %s\n", argv[4 + f]);
            return 2;
        }
        total += sizes[f];
    }
    http = httpConnect2(cupsServer(), ippPort(), NULL, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                        30000, NULL);
    if (http == NULL) {
        fprintf(stderr, "cups_floor: cannot connect: %s\n", cupsLastErrorString());
        return 1;
    }
    for (q = 0; q < count; ++q) {
        char queue[32];
        snprintf(queue, sizeof queue, "fleet_%03d", q);
        for (f = 0; f < files; ++f) failures += !Submit(http, queue, data[f], sizes[f]);
    }
    /* Every queue's bytes, looked at every millisecond. */
    start = time(NULL);
    for (q = 0; q < count;) {
        char path[4096];
        struct stat info;
        snprintf(path, sizeof path, "%s/fleet_%03d.prn", argv[2], q);
        if (stat(path, &info) == 0 && (size_t)info.st_size >= total) {
            ++q;
            continue;
        }
        if (time(NULL) - start > 300) {
            fprintf(stderr, "cups_floor: %s did not get its bytes\n", path);
            return 1;
        }
        {
            struct timespec pause = {0, 1000000L};
            nanosleep(&pause, NULL);
        }
    }
    httpClose(http);
    return failures == 0 ? 0 : 1;
}
