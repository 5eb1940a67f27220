// The names of Windows print servers and their printers, as --server and -p
// take them (cli/print_server.h). A server is "\\HOST"; one of its printers
// "\\HOST\QUEUE", the UNC form that OpenPrinterW takes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cli/print_server.h"
#include "cli/tavoctl.h"

namespace {

TEST(PrintServer, ServerNamesAreHostsWithOrWithoutTheBackslashes) {
    struct {
        const char* given;
        const char* server;  // null: refused
    } cases[] = {
        {"\\\\PRINTSRV", "\\\\PRINTSRV"},
        {"PRINTSRV", "\\\\PRINTSRV"},
        {"\\\\print-01.office.example", "\\\\print-01.office.example"},
        {"10.0.0.5", "\\\\10.0.0.5"},
        {"\\\\my_host", "\\\\my_host"},
        {"", nullptr},
        {"\\\\", nullptr},
        {"\\\\HOST\\QUEUE", nullptr},  // a printer, not a server
        {"\\\\HOST\\", nullptr},
        {"HOST:631", nullptr},  // CUPS's form, no Windows server
        {"\\HOST", nullptr},
        {"\\\\\\HOST", nullptr},
        {"HO ST", nullptr},
        {"//HOST", nullptr},
        {"打印机", nullptr},
    };
    for (const auto& c : cases) {
        Text out;
        EXPECT_EQ(NormalizeServerName(c.given, &out), c.server != nullptr ? 1 : 0) << c.given;
        EXPECT_STREQ(out.c_str(), c.server != nullptr ? c.server : "") << c.given;
    }
    Text out;
    EXPECT_EQ(NormalizeServerName(std::string(255, 'h').c_str(), &out), 1);
    EXPECT_EQ(NormalizeServerName(std::string(256, 'h').c_str(), &out), 0);
}

TEST(PrintServer, APrinterNameNamesItsServer) {
    struct {
        const char* name;
        const char* server;  // null: a local printer's name
    } cases[] = {
        {"\\\\PRINTSRV\\Invoice 3", "\\\\PRINTSRV"},
        {"\\\\10.0.0.5\\票据 打印机", "\\\\10.0.0.5"},
        {"\\\\HOST\\a\\b", "\\\\HOST"},
        {"Invoice 3", nullptr},
        {"\\\\HOST", nullptr},
        {"\\\\HOST\\", nullptr},
        {"\\\\\\QUEUE", nullptr},
        {"\\HOST\\QUEUE", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        Text server;
        EXPECT_EQ(ServerOfPrinterName(c.name, &server), c.server != nullptr ? 1 : 0) << c.name;
        EXPECT_STREQ(server.c_str(), c.server != nullptr ? c.server : "") << c.name;
    }
}

TEST(PrintServer, ListedPrintersAreOpenedByTheirUncNames) {
    struct {
        const char* listed;
        const char* opened;
    } cases[] = {
        {"\\\\PRINTSRV\\Invoice 3", "\\\\PRINTSRV\\Invoice 3"},  // as Windows lists them
        {"Invoice 3", "\\\\PRINTSRV\\Invoice 3"},                // as Wine lists them
        {"票据", "\\\\PRINTSRV\\票据"},
    };
    for (const auto& c : cases) {
        Text out;
        ServerPrinterName("\\\\PRINTSRV", c.listed, &out);
        EXPECT_STREQ(out.c_str(), c.opened);
    }
}

// ---- Through the front end, with a fake spooler ----------------------------

// A print server's printers as Windows lists them, by their UNC names.
struct ServerSpooler : Spooler {
    std::string server = "(none)";  // what the front end passed on
    std::vector<std::string> jobs;
    int ListQueues(QueueList* list, char[512]) override {
        for (const char* name : {"\\\\PRINTSRV\\Desk", "\\\\PRINTSRV\\Laser"}) {
            QueueInfo* info = list->Add();
            snprintf(info->name, sizeof info->name, "%s", name);
            snprintf(info->model, sizeof info->model, "TAVO TP-630K");
            info->supported = strstr(name, "Desk") != nullptr;
        }
        return kSpoolOk;
    }
    void SubmitJob(const char* queue, const unsigned char*, size_t, JobResult* result) override {
        memset(result, 0, sizeof *result);
        jobs.push_back(queue);
        result->jobId = int(jobs.size());
        result->outcome = kJobPending;
    }
    void WaitJobs(PendingJob* pending, size_t count, uint64_t) override {
        for (size_t i = 0; i < count; ++i) pending[i].result->outcome = kJobDelivered;
    }
    uint64_t NowMs() override { return 0; }
    int NamedQueueIsOurs() const override { return 0; }
    const char* Name() const override { return "fake print server"; }
};
ServerSpooler* TheServer;
Spooler* ServerFactory(const SpoolerOptions& options, char[512]) {
    TheServer->server = options.server != nullptr ? options.server : "(none)";
    return TheServer;
}

int RunWithServer(std::vector<const char*> args, std::string* out) {
    Text outText, errText;
    Output outSink = {nullptr, &outText};
    Output errSink = {nullptr, &errText};
    int code = RunTavoctl(int(args.size()), args.data(), &outSink, &errSink, ServerFactory);
    *out = std::string(outText.c_str()) + errText.c_str();
    return code;
}

TEST(PrintServer, ServerOptionAndUncNamesThroughTheCommands) {
    ServerSpooler spooler;
    TheServer = &spooler;
    std::string out;
    EXPECT_EQ(RunWithServer({"list", "--server", "PRINTSRV"}, &out), kExitOk) << out;
    EXPECT_NE(out.find("\\\\PRINTSRV\\Desk"), std::string::npos) << out;
    EXPECT_EQ(out.find("Laser"), std::string::npos) << out;
#ifdef _WIN32
    // The server as OpenPrinterW and EnumPrintersW take it.
    EXPECT_EQ(spooler.server, "\\\\PRINTSRV");
    EXPECT_EQ(RunWithServer({"list", "--server", "PRINTSRV:631"}, &out), kExitUsage) << out;
#else
    EXPECT_EQ(spooler.server, "PRINTSRV");  // CUPS's HOST
#endif

    // A printer of the server by its UNC name: the job goes to that name;
    // the server's printer of another driver is not ours.
    EXPECT_EQ(RunWithServer({"apply", "-p", "\\\\PRINTSRV\\Desk", "auto-cut=on"}, &out), kExitOk)
        << out;
    ASSERT_EQ(spooler.jobs.size(), 1u);
    EXPECT_EQ(spooler.jobs[0], "\\\\PRINTSRV\\Desk");
    EXPECT_EQ(RunWithServer({"apply", "-p", "\\\\PRINTSRV\\Laser", "auto-cut=on"}, &out),
              kExitNoPrinter)
        << out;
    EXPECT_NE(out.find("not a supported printer"), std::string::npos) << out;
    EXPECT_EQ(spooler.jobs.size(), 1u);
    TheServer = nullptr;
}

}  // namespace
