// Which installer runs and its command line.
#include <gtest/gtest.h>

#include <stdint.h>
#include <wchar.h>

#include <string>

#include "printer/install_run.h"
#include "printer/package_files.h"

namespace {

// InstallerRelativePath takes a flag: 1 picks the 64-bit installer under data, 0 the 32-bit one.
TEST(Installer, SixtyFourBitExactlyUnderWow64) {
    EXPECT_STREQ(L"data\\install64.exe", InstallerRelativePath(1));
    EXPECT_STREQ(L"data\\install32.exe", InstallerRelativePath(0));
}

// BuildInstallerPath joins the directory, a backslash and the relative installer path, and returns
// 1. On refusal it returns 0 and leaves the output empty.
TEST(Installer, PathInsideThePackageDirectory) {
    wchar_t out[kPathChars];
    ASSERT_EQ(1, BuildInstallerPath(L"C:\\My Tools", 1, out, kPathChars));
    EXPECT_STREQ(L"C:\\My Tools\\data\\install64.exe", out);
    ASSERT_EQ(1, BuildInstallerPath(L"C:\\Tools", 0, out, kPathChars));
    EXPECT_STREQ(L"C:\\Tools\\data\\install32.exe", out);

    // No package directory: nothing to run.
    EXPECT_EQ(0, BuildInstallerPath(L"", 0, out, kPathChars));
    EXPECT_STREQ(L"", out);
    // A null directory is refused like an empty one.
    EXPECT_EQ(0, BuildInstallerPath(nullptr, 0, out, kPathChars));

    // "\data\install32.exe" is 19 characters: with the terminator a
    // directory of n characters needs n + 20.
    std::wstring directory(40, L'd');
    // The buffer is one longer than either capacity passed below, so index 60 can hold a guard.
    wchar_t small[61];
    // 40 + 20 = 60, an exact fit: 59 characters plus the terminator fill a capacity of 60.
    EXPECT_EQ(1, BuildInstallerPath(directory.c_str(), 0, small, 60));
    EXPECT_EQ(59u, wcslen(small));
    small[60] = L'#';
    // One short of the fit is refused. The output is emptied, and the guard shows nothing was
    // written past the capacity.
    EXPECT_EQ(0, BuildInstallerPath(directory.c_str(), 0, small, 59));
    EXPECT_STREQ(L"", small);
    EXPECT_EQ(L'#', small[60]);
}

TEST(InstallerCommandLine, SpacesBecomeStars) {
    // Package at C:\My Tools on 64-bit Windows.
    PackagePaths paths;
    ASSERT_EQ(1, BuildPackagePaths(L"C:\\My Tools\\setup.exe", &paths));
    wchar_t out[kCommandLineChars];
    // The command line is the word, one space, then the INF path with each space turned into '*'.
    // No quotes are added.
    ASSERT_EQ(1, BuildInstallerCommandLine(L"TAVO", paths.infPath, out, kCommandLineChars));
    EXPECT_STREQ(L"TAVO C:\\My*Tools\\data\\oemprnt.inf", out);

    struct {
        const wchar_t* path;
        const wchar_t* line;
    } cases[] = {
        {L"C:\\Tools\\data\\oemprnt.inf", L"TAVO C:\\Tools\\data\\oemprnt.inf"},
        {L"C:\\a  b \\data\\oemprnt.inf", L"TAVO C:\\a**b*\\data\\oemprnt.inf"},
        {L" ", L"TAVO *"},
        {L"C:\\打印机 驱动\\data\\oemprnt.inf", L"TAVO C:\\打印机*驱动\\data\\oemprnt.inf"},
        {L"", L"TAVO "},
    };
    // Each space becomes its own star, so "a  b " gives "a**b*". Non-ASCII letters pass unchanged,
    // and an empty path still leaves the word and its space.
    for (auto& c : cases) {
        EXPECT_EQ(1, BuildInstallerCommandLine(L"TAVO", c.path, out, kCommandLineChars));
        EXPECT_STREQ(c.line, out);
    }
}

TEST(InstallerCommandLine, FitsFiveHundredCharactersOrIsRefused) {
    wchar_t out[kCommandLineChars + 1];
    // Word, space and path: 4 + 1 + 494 = 499 characters and the terminator.
    std::wstring path = L"C:\\" + std::wstring(491, L'p');
    // A guard just past the capacity catches any write beyond the 500 characters passed.
    out[kCommandLineChars] = L'#';
    ASSERT_EQ(1, BuildInstallerCommandLine(L"TAVO", path.c_str(), out, kCommandLineChars));
    EXPECT_EQ(499u, wcslen(out));
    EXPECT_EQ(L'#', out[kCommandLineChars]);

    // 500 characters plus the terminator no longer fit, so the line is refused, not cut.
    path += L'p';
    EXPECT_EQ(0, BuildInstallerCommandLine(L"TAVO", path.c_str(), out, kCommandLineChars));
    EXPECT_STREQ(L"", out);
    EXPECT_EQ(L'#', out[kCommandLineChars]) << "wrote past the buffer";
}

TEST(InstallerCommandLine, RefusesQuotesAndControlCharacters) {
    const wchar_t* refused[] = {
        L"C:\\a\" /evil \"b\\data\\oemprnt.inf",
        L"C:\\a\tb\\data\\oemprnt.inf",
        L"C:\\a\nb\\data\\oemprnt.inf",
        L"C:\\a\rb",
        L"C:\\a\x1f",
        L"C:\\a\x7f",
    };
    for (const wchar_t* path : refused) {
        wchar_t out[kCommandLineChars];
        // out starts non-empty, so the empty-string check proves a refusal clears it.
        out[0] = L'#';
        EXPECT_EQ(0, BuildInstallerCommandLine(L"TAVO", path, out, kCommandLineChars));
        EXPECT_STREQ(L"", out);
    }
    wchar_t out[kCommandLineChars];
    // A space or quote in the word is refused too, as are a null word, a null path and a zero
    // capacity.
    EXPECT_EQ(0, BuildInstallerCommandLine(L"TA O", L"C:\\x", out, kCommandLineChars));
    EXPECT_EQ(0, BuildInstallerCommandLine(L"TA\"O", L"C:\\x", out, kCommandLineChars));
    EXPECT_EQ(0, BuildInstallerCommandLine(nullptr, L"C:\\x", out, kCommandLineChars));
    EXPECT_EQ(0, BuildInstallerCommandLine(L"TAVO", nullptr, out, kCommandLineChars));
    EXPECT_EQ(0, BuildInstallerCommandLine(L"TAVO", L"C:\\x", out, 0));
}

// The installer contract's exit codes, as docs/package.md lists them.
TEST(InstallerExitCode, MeaningOfEachCode) {
    struct {
        int32_t code;
        int verdict;
    } cases[] = {
        {0, kInstallerInstalled},
        {1, kInstallerInstalled},
        {99, kInstallerInstalled},
        {INT32_MAX, kInstallerInstalled},
        {-1, kInstallerParameterError},
        {-2, kInstallerCopyError},
        {-3, kInstallerAbnormalEnd},
        {int32_t(0xC0000005u), kInstallerAbnormalEnd},  // a crash
        {int32_t(0xC0000135u), kInstallerAbnormalEnd},  // a missing system library
        {INT32_MIN, kInstallerAbnormalEnd},
    };
    // A code of zero or above counts as installed. −1, −2 and −3 each have their own verdict.
    // Other negative codes, such as the NTSTATUS values above, fall to abnormal end.
    for (const auto& c : cases) EXPECT_EQ(c.verdict, InstallerVerdictOf(c.code)) << c.code;
}

}  // namespace
