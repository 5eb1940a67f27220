// tavoctl install against the reference installers and Wine's spooler. Each
// case lays out a package in a fresh directory whose name has spaces and
// Chinese characters (tavoctl.exe, data\install32.exe, data\install64.exe,
// data\oemprnt.inf), starts tavoctl from another current directory, as an
// MSI or a deployment system would, and removes the printers it caused. The
// installers are steered by their TAVO_INSTALLER_* variables (see
// tools/installer/README.md), which tavoctl and the installer inherit.
// Usage: tavoctl_install_wine_tests TAVOCTL_EXE INSTALL32_EXE INSTALL64_EXE
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "printer/settings_command.h"
#include "setting_bytes.h"
#include "spooler_fixture.h"
#include "tests/wine/file_bytes.h"
#include "tests/wine/package_dir.h"

namespace {

std::wstring TavoctlExe, Install32Exe, Install64Exe;

// The first model line's driver name is the one the reference installer
// registers; the prefix marks what the tests remove again.
const wchar_t kDriverPrefix[] = L"TAVOCTL TEST ";
const wchar_t kModel[] = L"TAVOCTL TEST TP-1";
const DWORD kDeadlineMs = 90000;

// The test printers: those of a driver whose name has the prefix.
std::vector<ListedPrinter> TestPrinters() {
    return SpoolerFixture::PrintersWithDriverPrefix(kDriverPrefix);
}

void RemoveTestPrinters() {
    for (const ListedPrinter& printer : TestPrinters()) {
        SpoolerFixture::DeletePrinterNamed(printer.name);
    }
    SpoolerFixture::DeleteDriverNamed(kModel);
}

// The documented rule: install64.exe on 64-bit Windows, which a 64-bit
// program or a 32-bit one under WOW64 is running on.
const wchar_t* ExpectedInstaller() {
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return sizeof(void*) == 8 || wow64 ? L"install64.exe" : L"install32.exe";
}

struct Ran {
    DWORD code = ~0u;
    std::string out, err;
};

class InstallWine : public ::testing::Test {
  protected:
    void SetUp() override {
        RemoveTestPrinters();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        temp_ = temp;
        package_ = FreshPackageDirectory(L"tavo ctl \u5B89\u88C5 \u6D4B\u8BD5");
        ASSERT_FALSE(package_.empty());
        inf_ = package_ + L"\\data\\oemprnt.inf";
        wchar_t section[5];
        BuildInfSectionWord(section);
        section_ = section;
        ASSERT_TRUE(WriteFileBytes(inf_, "[Version]\r\nSignature=\"$Windows NT$\"\r\n[" +
                                             Utf8(section_) + "]\r\n\"" + Utf8(kModel) +
                                             "\" = Install, USBPRINT\\TAVOCTLTP-1\r\n"));
        ASSERT_TRUE(CopyFileW(TavoctlExe.c_str(), (package_ + L"\\tavoctl.exe").c_str(), FALSE));
        ASSERT_TRUE(
            CopyFileW(Install32Exe.c_str(), (package_ + L"\\data\\install32.exe").c_str(), FALSE));
        ASSERT_TRUE(
            CopyFileW(Install64Exe.c_str(), (package_ + L"\\data\\install64.exe").c_str(), FALSE));
        log_ = package_ + L"\\installer.log";
    }
    void TearDown() override {
        RemoveTestPrinters();
        RemoveTree(package_);
    }

    // Runs `exe` (the package's tavoctl.exe by default) with `args` from the
    // temporary directory, not the package; output through files, which an
    // installer left running may inherit without holding up the read.
    Ran Run(const std::wstring& args, std::wstring exe = std::wstring()) {
        if (exe.empty()) exe = package_ + L"\\tavoctl.exe";
        Ran ran;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const std::wstring outPath = temp_ + L"tavoctl-install-out.txt";
        const std::wstring errPath = temp_ + L"tavoctl-install-err.txt";
        HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        std::wstring line = L"\"" + exe + L"\" " + args;
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(L'\0');
        PROCESS_INFORMATION process = {};
        BOOL started = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      temp_.c_str(), &startup, &process);
        CloseHandle(out);
        CloseHandle(err);
        EXPECT_TRUE(started);
        if (started) {
            EXPECT_EQ(WaitForSingleObject(process.hProcess, kDeadlineMs), WAIT_OBJECT_0);
            GetExitCodeProcess(process.hProcess, &ran.code);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        ran.out = ReadFileBytes(outPath);
        ran.err = ReadFileBytes(errPath);
        DeleteFileW(outPath.c_str());
        DeleteFileW(errPath.c_str());
        return ran;
    }

    std::wstring temp_, package_, inf_, section_, log_;
};

// One run per row from a clean spooler: the installer's end and the printers
// after it give install's exit code and words (docs/cli.md).
TEST_F(InstallWine, EachEndOfTheReferenceInstallerGivesItsExitCode) {
    struct Case {
        const char* what;
        ScopedVariables::List variables;
        DWORD exitCode;
        const char* words;
        size_t printersAfter;
    };
    const Case cases[] = {
        {"one printer installed", {}, 0, "installed: TAVOCTL TEST TP-1", 1},
        {"parameter error",
         {{L"TAVO_INSTALLER_EXIT", L"-1"}},
         10,
         "installer ended with -1: parameter error",
         0},
        {"file copy error",
         {{L"TAVO_INSTALLER_EXIT", L"-2"}},
         11,
         "installer ended with -2: file copy error",
         0},
        {"crash", {{L"TAVO_INSTALLER_CRASH", L"1"}}, 12, "abnormal end (code 0xC0000005)", 0},
        {"no printer",
         {{L"TAVO_INSTALLER_PRINTERS", L"0"}},
         15,
         "no supported printer is present",
         0},
        {"two printers",
         {{L"TAVO_INSTALLER_PRINTERS", L"2"}},
         16,
         "2 supported printers are present",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ran ran;
        {
            ScopedVariables variables(c.variables);
            ran = Run(L"install");
        }
        EXPECT_EQ(ran.code, c.exitCode) << ran.out << ran.err;
        EXPECT_NE((ran.out + ran.err).find(c.words), std::string::npos) << ran.out << ran.err;
        EXPECT_EQ(TestPrinters().size(), c.printersAfter);
        RemoveTestPrinters();
    }
}

// The installer of the system's bitness, by its full path in the package,
// with the section word and the INF path with every space as "*"; tavoctl
// was started from another directory.
TEST_F(InstallWine, RunsThePackagesInstallerWithTheToolsCommandLine) {
    Ran ran;
    {
        ScopedVariables variables(L"TAVO_INSTALLER_LOG", log_);
        ran = Run(L"install --json");
    }
    ASSERT_EQ(ran.code, 0u) << ran.out << ran.err;
    const std::string log = ReadFileBytes(log_);
    const std::string installer = Utf8(package_ + L"\\data\\" + ExpectedInstaller());
    const std::string parameters = Utf8(section_ + L" " + Stars(inf_));
    EXPECT_NE(log.find(installer), std::string::npos) << log;
    EXPECT_NE(log.find(" " + parameters + "\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    std::string escapedInstaller;
    for (char c : installer)
        escapedInstaller += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(ran.out.find("\"installer\":\"" + escapedInstaller + "\""), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("\"run\":\"ended\""), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\"installer_exit_code\":1,\"meaning\":\"1 printer installed\""),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("\"printer\":\"TAVOCTL TEST TP-1\""), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\"exit_code\":0,"), std::string::npos) << ran.out;

    // Again: the printer already there counts as installed.
    ran = Run(L"install");
    EXPECT_EQ(ran.code, 0u) << ran.out << ran.err;
    EXPECT_EQ(TestPrinters().size(), 1u);
}

// A tavoctl.exe outside the package, given the package with --package.
TEST_F(InstallWine, PackageOptionNamesThePackageElsewhere) {
    // With a last backslash, doubled before the closing quote as the
    // command line's rules want.
    Ran ran = Run(L"install --package \"" + package_ + L"\\\\\"", TavoctlExe);
    EXPECT_EQ(ran.code, 0u) << ran.out << ran.err;
    // Standard output is a text stream: CR LF ends each line.
    EXPECT_NE(ran.out.find("package: " + Utf8(package_) + "\r\n"), std::string::npos) << ran.out;
    EXPECT_EQ(TestPrinters().size(), 1u);

    ran = Run(L"install --package \"" + package_ + L"\\no such dir\"", TavoctlExe);
    EXPECT_EQ(ran.code, 13u) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("no usable package"), std::string::npos) << ran.err;
}

TEST_F(InstallWine, MissingInstallerOrModelListRunsNothing) {
    DeleteSoon(package_ + L"\\data\\install32.exe");
    DeleteSoon(package_ + L"\\data\\install64.exe");
    Ran ran = Run(L"install --json");
    EXPECT_EQ(ran.code, 13u) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("did not start"), std::string::npos) << ran.err;
    EXPECT_NE(ran.out.find("\"run\":\"not started\""), std::string::npos) << ran.out;

    ASSERT_TRUE(
        CopyFileW(Install32Exe.c_str(), (package_ + L"\\data\\install32.exe").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW(Install64Exe.c_str(), (package_ + L"\\data\\install64.exe").c_str(), FALSE));
    ASSERT_TRUE(DeleteFileW(inf_.c_str()));
    {
        ScopedVariables variables(L"TAVO_INSTALLER_LOG", log_);
        ran = Run(L"install");
    }
    EXPECT_EQ(ran.code, 5u) << ran.out << ran.err;
    EXPECT_EQ(ReadFileBytes(log_), "") << "the installer ran without a model list";
    EXPECT_TRUE(TestPrinters().empty());
}

// An installer that never ends is left running at the timeout: install
// reports its pid, and the process is still there afterwards. The test ends
// it by that pid.
TEST_F(InstallWine, HangingInstallerIsLeftRunningAndReportedWithItsPid) {
    Ran ran;
    {
        ScopedVariables variables(L"TAVO_INSTALLER_HANG", L"1");
        ran = Run(L"install --json --timeout 1.5");
    }
    EXPECT_EQ(ran.code, 14u) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("still running after 1.500 s, pid "), std::string::npos) << ran.err;
    EXPECT_NE(ran.out.find("\"run\":\"still running\""), std::string::npos) << ran.out;
    size_t at = ran.out.find("\"pid\":");
    ASSERT_NE(at, std::string::npos) << ran.out;
    DWORD pid = DWORD(strtoul(ran.out.c_str() + at + 6, nullptr, 10));
    ASSERT_NE(pid, 0u) << ran.out;
    HANDLE installer =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(installer, nullptr) << "no process " << pid;
    EXPECT_EQ(WaitForSingleObject(installer, 0), DWORD(WAIT_TIMEOUT)) << "the installer was ended";
    TerminateProcess(installer, 99);
    WaitForSingleObject(installer, 10000);
    CloseHandle(installer);
}

// --apply: the settings go to the printer installed, as raw jobs that land
// in its port file (the reference installer's demo-printer.prn).
TEST_F(InstallWine, ApplySendsTheSettingsToThePrinterInstalled) {
    Ran ran = Run(L"install --apply 打印方向=单向");
    EXPECT_EQ(ran.code, 0u) << ran.out << ran.err;
    EXPECT_EQ(ReadFileBytes(package_ + L"\\demo-printer.prn"), SettingCommandBytes(4, 1));
    EXPECT_NE(ran.out.find("TAVOCTL TEST TP-1: 打印方向 = 单向 (setting 4, option 1): delivered"),
              std::string::npos)
        << ran.out;

    // A bad setting installs nothing.
    RemoveTestPrinters();
    ran = Run(L"install --apply direction=sideways");
    EXPECT_EQ(ran.code, 2u) << ran.out << ran.err;
    EXPECT_TRUE(TestPrinters().empty());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 4) {
        fprintf(stderr, "usage: tavoctl_install_wine_tests TAVOCTL INSTALL32 INSTALL64\n");
        return 2;
    }
    TavoctlExe = PathFromArgument(argv[1]);
    Install32Exe = PathFromArgument(argv[2]);
    Install64Exe = PathFromArgument(argv[3]);
    return RUN_ALL_TESTS();
}
