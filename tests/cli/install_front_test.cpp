// tavoctl install's report and exit codes, with a fake installer and a fake
// spooler: what each end of the installer means, the count of supported
// printers after it, --apply, --json. The real installer under Wine is in
// install_wine_test.cpp.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/installer.h"
#include "cli/stop.h"
#include "cli/tavoctl.h"
#include "json_check.h"
#include "temp_path.h"
#include "printer/settings_command.h"
#include "setting_bytes.h"

namespace {

// ---- Fakes ------------------------------------------------------------------

struct Queue {
    std::string name;
    // Nonzero marks the queue as a supported printer; it is copied as is into
    // QueueInfo::supported.
    int supported;
    // Nonzero makes the queue report kQueueOffline and workOffline; the checks below count a
    // printer as present only when it is supported and this is zero.
    int workOffline;
};

// Fake spooler that lists the queues in `queues` and records every job given to it, so a test can
// see what install searched for and sent.
struct InstallSpooler : Spooler {
    std::vector<Queue> queues;
    // Any value other than kSpoolOk makes ListQueues fail with that status and an error text,
    // before any queue is added.
    int listStatus = kSpoolOk;
    // Counts ListQueues calls; the tests read it to tell whether install searched the printers
    // after the installer's run.
    int lists = 0;
    // Each submitted job's queue name and bytes, in submission order.
    std::vector<std::pair<std::string, std::string>> jobs;
    int ListQueues(QueueList* list, char error[512]) override {
        ++lists;
        if (listStatus != kSpoolOk) {
            // This text is what ASpoolerThatFailsAfterTheRunIsReported looks for in standard
            // error.
            snprintf(error, 512, "the spooler stopped");
            return listStatus;
        }
        for (const Queue& queue : queues) {
            QueueInfo* info = list->Add();
            snprintf(info->name, sizeof info->name, "%s", queue.name.c_str());
            // Every queue reports the same model, which is why the report reads "(TAVO TP-630K,
            // online)".
            snprintf(info->model, sizeof info->model, "TAVO TP-630K");
            info->state = queue.workOffline ? kQueueOffline : kQueueOnline;
            info->supported = queue.supported;
            info->workOffline = queue.workOffline;
        }
        return kSpoolOk;
    }
    // Every job is taken and ends delivered at the first wait.
    void SubmitJob(const char* queue, const unsigned char* bytes, size_t size,
                   JobResult* result) override {
        // The result is zeroed first, so every field the fake does not set reads as zero.
        memset(result, 0, sizeof *result);
        jobs.emplace_back(queue, std::string(reinterpret_cast<const char*>(bytes), size));
        // Job ids start at 1: the first job gets 1, the second 2.
        result->jobId = int(jobs.size());
        result->outcome = kJobPending;
    }
    // The timeout is ignored; only jobs still pending become delivered, so an outcome set some
    // other way is kept.
    void WaitJobs(PendingJob* pending, size_t count, uint64_t) override {
        for (size_t i = 0; i < count; ++i) {
            if (pending[i].result->outcome == kJobPending)
                pending[i].result->outcome = kJobDelivered;
        }
        // Each wait advances the fake clock by 8 ms, so code that measures time through NowMs sees
        // it move.
        clockMs += 8;
    }
    uint64_t NowMs() override { return clockMs; }
    uint64_t clockMs = 0;
    int NamedQueueIsOurs() const override { return 0; }
    const char* Name() const override { return "fake spooler"; }
};
// The factory is a plain function with no context, so it reaches the fake through this pointer,
// set in SetUp and cleared in TearDown.
InstallSpooler* TheSpooler;
// Options are ignored and the same fake is returned on every call, so jobs and lists add up across
// several Install calls in one test; the error buffer is left untouched.
Spooler* SpoolerFactoryFake(const SpoolerOptions&, char[512]) { return TheSpooler; }

// What the fake installer does, and what it was asked.
struct InstallerScript {
    // Any value other than 1 is copied into the report's outcome and makes Locate return 0.
    int locates = 1;  // 1: the package is found; else the outcome of Locate
    int outcome = kInstallEnded;
    int exitCode = 1;
    bool stopWhileWaiting = false;  // Ctrl-C during the wait
    // Reported only when the outcome is not kInstallNotStarted.
    unsigned long pid = 4242;
    // SetUp points this at a temporary file; a test sets a path that does not exist to make the
    // list unreadable.
    std::string inf;  // the package's model list
    // Seen:
    int runs = 0;
    // The timeout install passed, in milliseconds: 600000 by default, 2500 for --timeout 2.5.
    unsigned timeoutMs = 0;
    // Stays "(none)" when Locate is given a null directory, as happens without --package.
    std::string directory = "(none)";
};
// Reached through a global for the same reason as TheSpooler: the platform table holds plain
// functions.
InstallerScript* TheScript;

// Zeroes the report and records the directory asked for, then either fails with script.locates as
// the outcome plus a detail text, or fills in the package and its model list and returns 1.
int FakeLocate(const char* directory, InstallerReport* report) {
    memset(report, 0, sizeof *report);
    TheScript->directory = directory != nullptr ? directory : "(none)";
    if (TheScript->locates != 1) {
        report->outcome = TheScript->locates;
        snprintf(report->detail, sizeof report->detail, "no package directory X");
        // A zero return tells install the package cannot be used; the tests show nothing is run
        // after it.
        return 0;
    }
    snprintf(report->package, sizeof report->package, "C:\\Pkg 包");
    snprintf(report->inf, sizeof report->inf, "%s", TheScript->inf.c_str());
    return 1;
}

// Records the call and the timeout, fills in the installer and its parameters, then ends the run
// as the script says.
void FakeRun(unsigned timeoutMs, InstallerReport* report) {
    ++TheScript->runs;
    TheScript->timeoutMs = timeoutMs;
    snprintf(report->installer, sizeof report->installer, "C:\\Pkg 包\\data\\install64.exe");
    snprintf(report->parameters, sizeof report->parameters, "TAVO C:\\Pkg*包\\data\\oemprnt.inf");
    // The stop is requested before the run returns, as a Ctrl-C arriving during the wait would be;
    // the test must clear it afterwards.
    if (TheScript->stopWhileWaiting) RequestStop();
    report->outcome = TheScript->outcome;
    report->exitCode = TheScript->exitCode;
    // A run that never started gets no pid, and its detail appears in the report as "did not
    // start: file not found".
    if (TheScript->outcome != kInstallNotStarted) report->processId = TheScript->pid;
    if (TheScript->outcome == kInstallNotStarted)
        snprintf(report->detail, sizeof report->detail, "file not found");
}

// Passed to RunTavoctl in place of the real installer platform: Locate first, then Run.
const InstallerPlatform kFakeInstaller = {FakeLocate, FakeRun};

struct Ran {
    int code;
    std::string out, err;
};

// Prepends the command name, so Install({"--json"}) runs "install --json", and captures both
// streams into Text buffers.
Ran Install(std::vector<const char*> args) {
    args.insert(args.begin(), "install");
    Text out, err;
    Output outSink = {nullptr, &out};
    Output errSink = {nullptr, &err};
    int code = RunTavoctl(int(args.size()), args.data(), &outSink, &errSink, SpoolerFactoryFake,
                          &kFakeInstaller);
    // The text is copied into std::string before the buffers go out of scope.
    return {code, out.c_str(), err.c_str()};
}

// Writes the bytes to a temporary path; if the file cannot be opened, the path is still returned
// with no file behind it.
std::string TempFile(const char* name, const std::string& bytes) {
    std::string path = TestTempPath("tavoctl_install_", name);
    FILE* file = fopen(path.c_str(), "wb");
    if (file != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    return path;
}

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fake spooler decides what is ours; the INF only has to be
        // readable, as the package's is.
        script.inf = TempFile("oemprnt.inf", "[Version]\r\n");
        // One supported online queue by default, so a bare Install ends with kExitOk.
        spooler.queues = {{"Desk", 1, 0}};
        TheScript = &script;
        TheSpooler = &spooler;
    }
    void TearDown() override {
        remove(script.inf.c_str());
        // Cleared so that no later test can reach this fixture's objects through a stale pointer.
        TheScript = nullptr;
        TheSpooler = nullptr;
    }
    InstallerScript script;
    InstallSpooler spooler;
};

// ---- The installer's end and the printers after it ---------------------------

// One row per way the run can end. The meanings are the installer contract's
// (docs/package.md); the exit codes are install's (docs/cli.md).
TEST_F(InstallTest, EachEndOfTheRunHasItsOwnExitCodeAndWords) {
    // one has a single supported printer beside an unsupported one, none has no supported printer,
    // two has two supported ones.
    const std::vector<Queue> one = {{"Desk", 1, 0}, {"Laser", 0, 0}};
    const std::vector<Queue> none = {{"Laser", 0, 0}};
    const std::vector<Queue> two = {{"Desk", 1, 0}, {"Desk (2)", 1, 0}};
    // Set to work offline: not counted, as the tool does not count it.
    const std::vector<Queue> oneAndOffline = {{"Desk", 1, 0}, {"Old", 1, 1}};
    struct Case {
        const char* what;
        int outcome;
        // The installer's exit code as a signed int; an abnormal end prints it as 32-bit unsigned
        // hex, so -3 reads 0xFFFFFFFD.
        int installerCode;
        std::vector<Queue> queues;
        int exitCode;
        const char* words;  // in the report (stdout or stderr)
        bool counted;       // the printers were searched after the run
    } cases[] = {
        {"one printer installed", kInstallEnded, 1, one, kExitOk, "installed: Desk", true},
        {"nothing new, one present", kInstallEnded, 0, one, kExitOk, "0 printers installed", true},
        {"offline one not counted", kInstallEnded, 1, oneAndOffline, kExitOk, "installed: Desk",
         true},
        {"parameter error", kInstallEnded, -1, one, kExitInstallerParameterError,
         "the installer ended with -1: parameter error", true},
        {"file copy error", kInstallEnded, -2, none, kExitInstallerCopyError,
         "the installer ended with -2: file copy error", true},
        {"crash", kInstallEnded, int(0xC0000005u), one, kExitInstallerAbnormalEnd,
         "abnormal end (code 0xC0000005)", true},
        {"another negative code", kInstallEnded, -3, one, kExitInstallerAbnormalEnd,
         "abnormal end (code 0xFFFFFFFD)", true},
        {"not started", kInstallNotStarted, 0, one, kExitInstallerNotStarted,
         "did not start: file not found", false},
        {"still running", kInstallStillRunning, 0, one, kExitInstallerStillRunning,
         "still running after 600.000 s, pid 4242; left running", false},
        {"exit code unreadable", kInstallEndUnknown, 0, one, kExitInstallerAbnormalEnd,
         "(pid 4242) ended, but its exit code cannot be read", false},
        {"no supported printer", kInstallEnded, 1, none, kExitInstalledNone,
         "no supported printer is present", true},
        {"two supported printers", kInstallEnded, 2, two, kExitInstalledSeveral,
         "2 supported printers are present, not one", true},
    };
    // Each case runs twice, plain and with --json, using the same script and queues.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.outcome = c.outcome;
        script.exitCode = c.installerCode;
        spooler.queues = c.queues;
        // Reset so that the check on lists sees only the plain run of this case.
        spooler.lists = 0;
        Ran ran = Install({});
        EXPECT_EQ(ran.code, c.exitCode) << ran.out << ran.err;
        // Success is told on standard output, a failure on standard error.
        const std::string& told = c.exitCode == kExitOk ? ran.out : ran.err;
        EXPECT_NE(told.find(c.words), std::string::npos) << ran.out << ran.err;
        // Only runs that ended with an exit code list the printers, exactly once; not started,
        // still running and an unreadable end never ask the spooler.
        EXPECT_EQ(spooler.lists, c.counted ? 1 : 0);
        // Standard error is empty exactly when install succeeds.
        EXPECT_EQ(ran.err.empty(), c.exitCode == kExitOk) << ran.err;
        // No --apply was given, so no job may reach the spooler.
        EXPECT_TRUE(spooler.jobs.empty());

        Ran json = Install({"--json"});
        EXPECT_EQ(json.code, c.exitCode);
        EXPECT_TRUE(IsJson(json.out)) << json.out;
        // The commas make the match end at the whole number, so an expected 1 cannot match 10.
        EXPECT_NE(json.out.find(",\"exit_code\":" + std::to_string(c.exitCode) + ","),
                  std::string::npos)
            << json.out;
        // Only a run that ended has an installer exit code to report.
        if (c.outcome == kInstallEnded) {
            EXPECT_NE(json.out.find("\"installer_exit_code\":" + std::to_string(c.installerCode)),
                      std::string::npos)
                << json.out;
        }
        // "printer" names the one supported printer present, whatever the
        // installer said; null when not counted or not exactly one.
        int present = 0;
        // Counts supported queues not set to work offline: oneAndOffline gives 1, two gives 2.
        for (const Queue& queue : c.queues) present += queue.supported && !queue.workOffline;
        EXPECT_EQ(json.out.find("\"printer\":\"Desk\"") != std::string::npos,
                  c.counted && present == 1)
            << json.out;
        if (c.exitCode == kExitOk) {
            // Every success case has exactly one supported printer present.
            EXPECT_EQ(present, 1);
        }
    }
}

TEST_F(InstallTest, ReportNamesThePackageTheInstallerAndItsCommandLine) {
    Ran ran = Install({});
    ASSERT_EQ(ran.code, kExitOk) << ran.err;
    // The whole plain report, line by line: package, installer with its parameters, the meaning of
    // its exit code, each supported printer, and the result.
    EXPECT_EQ(ran.out,
              "package: C:\\Pkg 包\n"
              "installer: C:\\Pkg 包\\data\\install64.exe TAVO C:\\Pkg*包\\data\\oemprnt.inf\n"
              "installer ended with 1: 1 printer installed\n"
              "supported printer: Desk (TAVO TP-630K, online)\n"
              "installed: Desk\n");
    Ran json = Install({"--json"});
    // Backslashes are doubled as JSON escapes; the non-ASCII characters appear unescaped.
    EXPECT_NE(json.out.find("{\"package\":\"C:\\\\Pkg 包\",\"installer\":\"C:\\\\Pkg "
                            "包\\\\data\\\\install64.exe\",\"parameters\":\"TAVO "
                            "C:\\\\Pkg*包\\\\data\\\\oemprnt.inf\",\"run\":\"ended\",\"pid\":4242,"
                            "\"installer_exit_code\":1,\"meaning\":\"1 printer installed\""),
              std::string::npos)
        << json.out;
    // Without --apply the apply member is null, and on success message is empty.
    EXPECT_NE(json.out.find("\"supported\":1,\"printers\":[{\"name\":\"Desk\",\"model\":\"TAVO "
                            "TP-630K\",\"state\":\"online\"}],\"printer\":\"Desk\",\"apply\":null,"
                            "\"exit_code\":0,\"message\":\"\"}"),
              std::string::npos)
        << json.out;
}

TEST_F(InstallTest, TimeoutAndPackageReachTheInstaller) {
    Install({});
    EXPECT_EQ(script.timeoutMs, 600000u);
    EXPECT_EQ(script.directory, "(none)");  // beside tavoctl
    // --timeout takes seconds with a fraction: 2.5 s becomes 2500 ms.
    Install({"--timeout", "2.5", "--package", "D:\\setup files\\打印机"});
    EXPECT_EQ(script.timeoutMs, 2500u);
    EXPECT_EQ(script.directory, "D:\\setup files\\打印机");
    script.outcome = kInstallStillRunning;
    // The --timeout=value form is accepted too; 0.001 s becomes 1 ms and is reported back with
    // three decimals.
    Ran ran = Install({"--timeout=0.001"});
    EXPECT_EQ(script.timeoutMs, 1u);
    EXPECT_EQ(ran.code, kExitInstallerStillRunning);
    EXPECT_NE(ran.err.find("still running after 0.001 s, pid 4242"), std::string::npos) << ran.err;
}

// Ctrl-C ends the wait, never the installer: it is reported still running.
TEST_F(InstallTest, AStopDuringTheWaitLeavesTheInstallerRunning) {
    script.outcome = kInstallStillRunning;
    script.stopWhileWaiting = true;
    Ran ran = Install({"--json"});
    // Cleared at once so the stop does not reach the runs of later tests.
    ClearStop();
    // The interruption takes the place of the still-running exit code.
    EXPECT_EQ(ran.code, kExitInterrupted);
    EXPECT_NE(ran.err.find("interrupted: the installer is still running, pid 4242; left running"),
              std::string::npos)
        << ran.err;
    EXPECT_TRUE(IsJson(ran.out)) << ran.out;
    EXPECT_NE(ran.out.find("\"run\":\"still running\""), std::string::npos) << ran.out;
    // After an interruption the printers are not searched.
    EXPECT_EQ(spooler.lists, 0);
}

// Nothing is run when the package cannot be used, its model list cannot be
// read (nothing could be counted), or on a system without the installer.
TEST_F(InstallTest, NothingRunsWithoutAPackageOrItsModelList) {
    // A failed Locate ends with the not-started exit code, and its detail follows "no usable
    // package: ".
    script.locates = kInstallNoPackage;
    Ran ran = Install({"--json", "--package", "X"});
    EXPECT_EQ(ran.code, kExitInstallerNotStarted);
    EXPECT_NE(ran.err.find("no usable package: no package directory X"), std::string::npos);
    EXPECT_TRUE(IsJson(ran.out)) << ran.out;
    EXPECT_NE(ran.out.find("\"run\":\"not run\""), std::string::npos);

    // A system without the installer gives kExitNotWindows, still with a JSON document on standard
    // output.
    script.locates = kInstallNotThisSystem;
    ran = Install({"--json"});
    EXPECT_EQ(ran.code, kExitNotWindows);
    EXPECT_NE(ran.err.find("install is a Windows command"), std::string::npos);
    EXPECT_TRUE(IsJson(ran.out)) << ran.out;

    script.locates = 1;
    // A readable package whose model list cannot be read is refused before the installer is run.
    script.inf = "/nonexistent/tavo/oemprnt.inf";
    ran = Install({});
    EXPECT_EQ(ran.code, kExitBadInput);
    EXPECT_NE(ran.err.find("nothing run: the package's model list cannot be read"),
              std::string::npos)
        << ran.err;
    // None of the three cases above reached Run or listed the printers.
    EXPECT_EQ(script.runs, 0);
    EXPECT_EQ(spooler.lists, 0);
}

TEST_F(InstallTest, ASpoolerThatFailsAfterTheRunIsReported) {
    spooler.queues = {{"Desk", 1, 0}};
    // The installer succeeds but the listing after it fails, so the spooler's failure sets the
    // exit code and its error text is reported.
    spooler.listStatus = kSpoolUnreachable;
    Ran ran = Install({"--json"});
    EXPECT_EQ(ran.code, kExitUnreachable);
    EXPECT_NE(ran.err.find("the spooler stopped"), std::string::npos) << ran.err;
    EXPECT_TRUE(IsJson(ran.out)) << ran.out;
    // The installer's own failure stays the reason when both fail.
    script.exitCode = -2;
    EXPECT_EQ(Install({}).code, kExitInstallerCopyError);
}

#ifndef _WIN32
// The real one here: no installer to run.
TEST(InstallSystem, OnLinuxInstallSaysItIsAWindowsCommand) {
    const char* args[] = {"install"};
    Text out, err;
    Output outSink = {nullptr, &out};
    Output errSink = {nullptr, &err};
    // No fake installer is passed here, and off Windows install must still answer that it is a
    // Windows command.
    int code = RunTavoctl(1, args, &outSink, &errSink, SpoolerFactoryFake);
    EXPECT_EQ(code, kExitNotWindows);
    EXPECT_NE(std::string(err.c_str()).find("install is a Windows command"), std::string::npos);
}
#endif

// ---- --apply ------------------------------------------------------------------

TEST_F(InstallTest, ApplySendsTheSettingsToThePrinterInstalledOnly) {
    // The unsupported queue comes first, so the jobs must go to Desk and not to the first queue
    // listed.
    spooler.queues = {{"Laser", 0, 0}, {"Desk", 1, 0}};
    // Two settings in one --apply, one of them named in Chinese; each becomes one job, in the
    // order given.
    Ran ran = Install({"--apply", "auto-cut=on", "打印方向=单向"});
    EXPECT_EQ(ran.code, kExitOk) << ran.out << ran.err;
    ASSERT_EQ(spooler.jobs.size(), 2u);
    // auto-cut=on is sent as setting 2, option 1; the second setting as setting 4, option 1.
    EXPECT_EQ(spooler.jobs[0], std::make_pair(std::string("Desk"), SettingCommandBytes(2, 1)));
    EXPECT_EQ(spooler.jobs[1], std::make_pair(std::string("Desk"), SettingCommandBytes(4, 1)));
    EXPECT_NE(ran.out.find("installed: Desk\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("Desk: 打印方向 = 单向 (setting 4, option 1): delivered"),
              std::string::npos)
        << ran.out;

    // Cleared so that the next check counts only the jobs from the --json run.
    spooler.jobs.clear();
    Ran json = Install({"--json", "--apply", "auto-cut=on"});
    EXPECT_EQ(json.code, kExitOk);
    EXPECT_TRUE(IsJson(json.out)) << json.out;
    // apply's own document is the "apply" member.
    EXPECT_NE(json.out.find("\"apply\":{\"dry_run\":false,"), std::string::npos) << json.out;
    EXPECT_NE(
        json.out.find("{\"printer\":\"Desk\",\"state\":\"online\",\"commands\":[{\"setting\":2,"),
        std::string::npos)
        << json.out;
    // The single setting sent one job.
    EXPECT_EQ(spooler.jobs.size(), 1u);
}

TEST_F(InstallTest, ApplyWaitsForASuccessfulInstallAndBadSettingsStopEverything) {
    spooler.queues = {{"Desk", 1, 0}, {"Desk (2)", 1, 0}};
    // With two supported printers present, apply does not choose one: nothing is sent, though the
    // installer ran.
    EXPECT_EQ(Install({"--apply", "auto-cut=on"}).code, kExitInstalledSeveral);
    spooler.queues = {{"Desk", 1, 0}};
    script.exitCode = -1;
    // An installer failure also holds the settings back.
    EXPECT_EQ(Install({"--apply", "auto-cut=on"}).code, kExitInstallerParameterError);
    EXPECT_TRUE(spooler.jobs.empty());
    // Both runs reached the installer; only the apply step was withheld.
    EXPECT_EQ(script.runs, 2);

    // Refused before the installer runs.
    struct {
        std::vector<const char*> args;
        // In order: --apply with no setting, a setting without --apply, a value that is not
        // allowed, a settings file that cannot be read, -p together with --apply, and --all.
        int code;
    } refused[] = {
        {{"--apply"}, kExitUsage},
        {{"auto-cut=on"}, kExitUsage},
        {{"--apply", "auto-cut=maybe"}, kExitUsage},
        {{"--apply", "/nonexistent/tavo/settings.dep"}, kExitBadInput},
        {{"--apply", "-p", "Desk", "auto-cut=on"}, kExitUsage},
        {{"--all"}, kExitUsage},
    };
    for (auto& r : refused) {
        Ran ran = Install(r.args);
        EXPECT_EQ(ran.code, r.code) << ran.err;
    }
    // Still 2: none of the refused commands ran the installer or sent a job.
    EXPECT_EQ(script.runs, 2);
    EXPECT_TRUE(spooler.jobs.empty());
}

}  // namespace
