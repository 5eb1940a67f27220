// tavoctl.exe against Wine's spooler: file-port printers of a supported
// driver (online, set to work offline, paused) and one of another driver.
// Usage: tavoctl_wine_tests PATH_OF_TAVOCTL_EXE
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <wctype.h>

#include <string>
#include <vector>

#include "printer/settings_command.h"
#include "setting_bytes.h"
#include "spooler_fixture.h"
#include "tests/wine/package_dir.h"

namespace {

std::wstring TavoctlPath;

struct Ran {
    DWORD code = ~0u;
    std::string out;  // standard output and error, UTF-8
};

// Runs tavoctl.exe with `args` (already quoted) and collects its output.
Ran RunTavoctl(const std::wstring& args) {
    Ran ran;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return ran;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"\"" + TavoctlPath + L"\" " + args;
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            ran.out.append(chunk, got);
        }
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &ran.code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return ran;
}

// An ASCII name in lower case, as UTF-8.
std::string Utf8Lower(const wchar_t* name) {
    std::string out;
    for (const wchar_t* c = name; *c != L'\0'; ++c) out += char(towlower(*c));
    return out;
}

class TavoctlWine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(spooler.ready());
        ASSERT_TRUE(spooler.AddDriver(kDriver));
        ASSERT_TRUE(spooler.AddDriver(L"Other Driver"));
        ASSERT_TRUE(spooler.AddFilePortPrinter(L"tavo_one", kDriver));
        ASSERT_TRUE(
            spooler.AddFilePortPrinter(L"tavo_offline", kDriver, PRINTER_ATTRIBUTE_WORK_OFFLINE));
        ASSERT_TRUE(spooler.AddFilePortPrinter(L"tavo_paused", kDriver));
        // Wine 8's SetPrinterW does not carry out PRINTER_CONTROL_PAUSE (it
        // fails); Windows does. Where it fails the queue stays online and the
        // checks of a paused queue are skipped.
        paused = SpoolerFixture::PausePrinter(L"tavo_paused");
        ASSERT_TRUE(spooler.AddFilePortPrinter(L"other", L"Other Driver"));
        // The model list as the package's INF carries it, in UTF-16.
        wchar_t section[5];
        BuildInfSectionWord(section);
        std::wstring inf = L"\xFEFF[Version]\r\nSignature=\"$Windows NT$\"\r\n[" +
                           std::wstring(section) + L"]\r\n\"" + kDriver +
                           L"\" = Install, USB\\VID_1234&PID_0001\r\n";
        infPath = spooler.windowsDir() + L"\\oemprnt.inf";
        HANDLE file =
            CreateFileW(infPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, inf.data(), DWORD(inf.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
    }
    std::wstring Inf() const { return L" --inf \"" + infPath + L"\" "; }

    const wchar_t* kDriver = L"TAVO DP-550 Test";
    SpoolerFixture spooler;
    std::wstring infPath;
    bool paused = false;
};

TEST_F(TavoctlWine, ListsSupportedPrintersWithStates) {
    Ran ran = RunTavoctl(L"list --json --all-queues" + Inf());
    EXPECT_EQ(ran.code, 0u) << ran.out;
    for (const char* expected :
         {"{\"name\":\"tavo_one\",\"model\":\"TAVO DP-550 "
          "Test\",\"state\":\"online\",\"supported\":true}",
          "\"tavo_offline\",\"model\":\"TAVO DP-550 "
          "Test\",\"state\":\"offline\",\"supported\":true",
          "\"other\",\"model\":\"Other Driver\",\"state\":\"online\",\"supported\":false"}) {
        EXPECT_NE(ran.out.find(expected), std::string::npos) << expected << "\n" << ran.out;
    }
    std::string pausedEntry =
        std::string("\"tavo_paused\",\"model\":\"TAVO DP-550 Test\",\"state\":\"") +
        (paused ? "paused" : "online") + "\",\"supported\":true";
    EXPECT_NE(ran.out.find(pausedEntry), std::string::npos) << ran.out;
}

TEST_F(TavoctlWine, ApplyDeliversExactlyTheEncodedBytesAndDecodeReadsThemBack) {
    // Chinese setting and label on the command line, as UTF-16 arguments.
    Ran ran = RunTavoctl(L"apply -p tavo_one" + Inf() + L"拖纸器页长=\"17 英寸\"");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    EXPECT_NE(ran.out.find("tavo_one: 拖纸器页长 = 17 英寸 (setting 1, option 17): delivered"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(spooler.ReadPort(L"tavo_one"), SettingCommandBytes(1, 17));

    // encode -o gives the same bytes; decode reads the port's bytes back.
    std::wstring encoded = spooler.windowsDir() + L"\\encoded.bin";
    ran = RunTavoctl(L"encode -o \"" + encoded + L"\" 1 17");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    ran = RunTavoctl(L"decode \"" + encoded + L"\"");
    EXPECT_EQ(ran.code, 0u);
    EXPECT_NE(ran.out.find("offset 0: 拖纸器页长 = 17 英寸 (setting 1, option 17)"),
              std::string::npos)
        << ran.out;

    // Each command is its own job: a file port keeps the last one.
    ran = RunTavoctl(L"apply -p tavo_one" + Inf() + L"auto-wrap=on direction=单向");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    EXPECT_EQ(spooler.ReadPort(L"tavo_one"), SettingCommandBytes(4, 1));
}

TEST_F(TavoctlWine, OfflinePausedMissingAndForeignPrintersAreReported) {
    Ran ran = RunTavoctl(L"apply -p tavo_offline" + Inf() + L"auto-wrap=on");
    EXPECT_EQ(ran.code, 1u) << ran.out;
    EXPECT_NE(ran.out.find("tavo_offline: offline: nothing sent"), std::string::npos) << ran.out;
    bool exists = true;
    spooler.ReadPort(L"tavo_offline", &exists);
    EXPECT_FALSE(exists);

    // A paused queue keeps the job: not delivered within the deadline.
    if (paused) {
        ran = RunTavoctl(L"apply -p tavo_paused --timeout 1" + Inf() + L"auto-wrap=on auto-cut=on");
        EXPECT_EQ(ran.code, 1u) << ran.out;
        EXPECT_NE(ran.out.find("queued"), std::string::npos) << ran.out;
        EXPECT_NE(ran.out.find("自动切纸 = 开 (setting 2, option 1): not sent"), std::string::npos);
    }

    ran = RunTavoctl(L"apply -p nowhere" + Inf() + L"auto-wrap=on");
    EXPECT_EQ(ran.code, 3u) << ran.out;
    ran = RunTavoctl(L"apply -p other" + Inf() + L"auto-wrap=on");
    EXPECT_EQ(ran.code, 3u) << ran.out;
    EXPECT_NE(ran.out.find("not a supported printer"), std::string::npos);
}

TEST_F(TavoctlWine, ApplyToAllReportsEveryPrinter) {
    Ran ran = RunTavoctl(L"apply --all --timeout 1" + Inf() + L"自动换行=关");
    EXPECT_EQ(ran.code, 1u) << ran.out;
    EXPECT_EQ(spooler.ReadPort(L"tavo_one"), SettingCommandBytes(3, 0));
    EXPECT_NE(ran.out.find(paused ? "1 of 3 printers got every command"
                                  : "2 of 3 printers got every command"),
              std::string::npos)
        << ran.out;
    bool exists = true;
    spooler.ReadPort(L"other", &exists);
    EXPECT_FALSE(exists);
}

// A print server named by this machine's own name, which Windows takes as
// any server name. What Wine 8 does with server names (seen on the bench):
// EnumPrintersW(PRINTER_ENUM_NAME, "\\ANY") lists the local printers by
// their plain names for any name, even a host that does not exist; and
// OpenPrinterW takes "\\OWN-NAME\QUEUE" but refuses "\\localhost\QUEUE"
// and "\\127.0.0.1\QUEUE" with ERROR_INVALID_PRINTER_NAME. Windows lists a
// remote server's shared printers as "\\HOST\QUEUE"; tavoctl takes both
// forms (print_server_test.cpp), so only the own name is run here.
TEST_F(TavoctlWine, PrintServerByTheMachinesOwnName) {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    const std::wstring server = std::wstring(L"\\\\") + computer;
    std::string jsonServer = "\\\\\\\\";
    for (wchar_t c : std::wstring(computer)) jsonServer += char(c);  // computer names are ASCII

    Ran ran = RunTavoctl(L"list --json --all-queues --server " + server + Inf());
    EXPECT_EQ(ran.code, 0u) << ran.out;
    for (std::string expected :
         {"{\"name\":\"" + jsonServer +
              "\\\\tavo_one\",\"model\":\"TAVO DP-550 "
              "Test\",\"state\":\"online\",\"supported\":true}",
          "{\"name\":\"" + jsonServer + "\\\\other\",\"model\":\"Other Driver\""}) {
        EXPECT_NE(ran.out.find(expected), std::string::npos) << expected << "\n" << ran.out;
    }

    // One printer of the server by its UNC name, without --server: its job
    // goes through OpenPrinterW on that name.
    ran = RunTavoctl(L"apply -p " + server + L"\\tavo_one" + Inf() + L"auto-wrap=on");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    EXPECT_EQ(spooler.ReadPort(L"tavo_one"), SettingCommandBytes(3, 1));
    ran = RunTavoctl(L"apply -p " + server + L"\\other" + Inf() + L"auto-wrap=on");
    EXPECT_EQ(ran.code, 3u) << ran.out;
    EXPECT_NE(ran.out.find("not a supported printer"), std::string::npos) << ran.out;

    // Windows compares server and printer names without letter case: a
    // name given in other letters is the server's printer, reported as given
    // and opened by the server's own spelling (Wine 8's OpenPrinterW takes
    // its own computer name in its own letters only).
    std::wstring lower = server + L"\\TAVO_ONE";
    for (wchar_t& c : lower) c = towlower(c);
    spooler.ClearPorts();
    ran = RunTavoctl(L"apply --server " + server + L" -p " + lower + Inf() + L"auto-cut=on");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    EXPECT_EQ(spooler.ReadPort(L"tavo_one"), SettingCommandBytes(2, 1));
    EXPECT_NE(ran.out.find("\\\\" + Utf8Lower(computer) + "\\tavo_one: 自动切纸 = 开"),
              std::string::npos)
        << ran.out;

    // Every supported printer of the server; the one set to work offline
    // gets nothing.
    spooler.ClearPorts();
    ran = RunTavoctl(L"apply --all --timeout 1 --server " + server + Inf() + L"自动换行=关");
    EXPECT_EQ(spooler.ReadPort(L"tavo_one"), SettingCommandBytes(3, 0));
    EXPECT_NE(ran.out.find("\\tavo_offline: offline: nothing sent"), std::string::npos) << ran.out;
    bool exists = true;
    spooler.ReadPort(L"other", &exists);
    EXPECT_FALSE(exists);

    // A port names no Windows print server.
    ran = RunTavoctl(L"list --server " + server + L":631" + Inf());
    EXPECT_EQ(ran.code, 2u) << ran.out;
}

// Many printers at once: jobs submitted to all, waited for together, each
// printer's commands in order (the port keeps the last job).
TEST_F(TavoctlWine, ManyPrintersGetTheirCommandsInOrder) {
    const int kPrinters = 6;
    std::wstring names;
    for (int i = 0; i < kPrinters; ++i) {
        std::wstring name = L"fleet_" + std::to_wstring(i);
        ASSERT_TRUE(spooler.AddFilePortPrinter(name.c_str(), kDriver));
        names += L" -p " + name;
    }
    Ran ran = RunTavoctl(L"apply --parallel 4" + names + Inf() + L"auto-cut=off 打印方向=单向");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    for (int i = 0; i < kPrinters; ++i) {
        std::wstring name = L"fleet_" + std::to_wstring(i);
        std::string utf8(name.begin(), name.end());
        EXPECT_EQ(spooler.ReadPort(name), SettingCommandBytes(4, 1)) << utf8;
        size_t first = ran.out.find(utf8 + ": 自动切纸 = 关 (setting 2, option 0): delivered");
        size_t second = ran.out.find(utf8 + ": 打印方向 = 单向 (setting 4, option 1): delivered");
        EXPECT_NE(first, std::string::npos) << ran.out;
        EXPECT_NE(second, std::string::npos) << ran.out;
        EXPECT_LT(first, second);
    }
    EXPECT_NE(ran.out.find("6 of 6 printers got every command"), std::string::npos) << ran.out;

    // --no-wait: submitted, not waited for; the port still gets the bytes.
    ran = RunTavoctl(L"apply --no-wait -p fleet_0" + Inf() + L"auto-wrap=on");
    EXPECT_EQ(ran.code, 0u) << ran.out;
    EXPECT_NE(ran.out.find("fleet_0: 自动换行 = 开 (setting 3, option 1): submitted (job"),
              std::string::npos)
        << ran.out;
}

// --json gives one document on every exit, failures included.
TEST_F(TavoctlWine, JsonOnEveryExit) {
    struct Case {
        const wchar_t* args;
        DWORD code;
        const char* document;
    } cases[] = {
        {L"--json apply --all auto-cutt=on", 2u, "{\"command\":\"apply\",\"exit_code\":2,"},
        {L"--json apply -p nowhere auto-cut=on", 3u, "\"exit_code\":3,\"message\":"},
        {L"--json frobnicate", 2u, "{\"command\":\"frobnicate\",\"exit_code\":2,"},
    };
    for (const Case& c : cases) {
        Ran ran = RunTavoctl(std::wstring(c.args) + Inf());
        EXPECT_EQ(ran.code, c.code) << ran.out;
        EXPECT_NE(ran.out.find(c.document), std::string::npos) << ran.out;
    }
}

// No cap on -p: 600 names (beyond any fixed table) reach the front end; a
// dry run reports each without asking the spooler.
TEST_F(TavoctlWine, ManyPrinterNamesOnTheCommandLine) {
    std::wstring names;
    for (int i = 0; i < 600; ++i) names += L" -p far_" + std::to_wstring(i);
    Ran ran = RunTavoctl(L"apply --dry-run" + names + L" auto-cut=on");
    EXPECT_EQ(ran.code, 0u) << ran.out.substr(0, 500);
    size_t lines = 0;
    for (size_t at = ran.out.find(": would send "); at != std::string::npos;
         at = ran.out.find(": would send ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 600u);
    EXPECT_NE(ran.out.find("far_599: 自动切纸 = 开 (setting 2, option 1): would send"),
              std::string::npos);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: tavoctl_wine_tests TAVOCTL_EXE\n");
        return 2;
    }
    TavoctlPath = PathFromArgument(argv[1]);
    return RUN_ALL_TESTS();
}
