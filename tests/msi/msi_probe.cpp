// msi_probe: what the MSI tests ask of Windows from inside Wine. Results go to
// standard output as UTF-8 "key=value" lines; the exit status is 0 when the
// question could be answered, 2 when it timed out or failed.
//
//   msi_probe run COMMAND_LINE        starts the command line, waits for it,
//                                     prints exit=N: the whole 32-bit exit
//                                     code, where a Unix process status would
//                                     keep only its low 8 bits (1603 reads 67)
//   msi_probe related UPGRADE_CODE    the installed products of that upgrade
//                                     code (MsiEnumRelatedProductsW): one
//                                     product=CODE version=X.Y.Z line each,
//                                     then count=N
//   msi_probe shortcut LINK           a shell link's target and working folder
//   msi_probe start-link LINK         starts the link's target in its working
//                                     folder, as opening it does; prints pid=N
//
// The windows and message boxes are read with the harness's probe
// (tests/harness/probe/).
#include <windows.h>
#include <msi.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdio.h>
#include <wchar.h>

#include "platform/scoped_win.h"

namespace {

void PrintUtf8(const char* key, const wchar_t* text) {
    char buffer[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) buffer[0] = 0;
    printf("%s=%s\n", key, buffer);
}

int Run(const wchar_t* commandLine) {
    wchar_t line[4096];
    if (wcslen(commandLine) >= 4096) return 2;
    wcscpy(line, commandLine);  // CreateProcessW may write to it
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        printf("error=CreateProcessW failed with %lu\n", GetLastError());
        return 2;
    }
    KernelHandle process(info.hProcess), thread(info.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    printf("exit=%lu\n", code);
    return 0;
}

int Related(const wchar_t* upgradeCode) {
    int count = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t product[39];
        UINT result = MsiEnumRelatedProductsW(upgradeCode, 0, index, product);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) {
            printf("error=MsiEnumRelatedProductsW returned %u\n", result);
            return 2;
        }
        wchar_t version[64] = L"";
        DWORD chars = 64;
        MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &chars);
        char line[256];
        snprintf(line, sizeof line, "%ls version=%ls", product, version);
        printf("product=%s\n", line);
        ++count;
    }
    printf("count=%d\n", count);
    return 0;
}

// A shell link's target and working folder (MAX_PATH each).
bool ReadLink(const wchar_t* path, wchar_t* target, wchar_t* folder) {
    target[0] = folder[0] = 0;
    ComApartment com;
    if (FAILED(com.Start())) return false;
    ComInterface<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out())))
        return false;
    ComInterface<IPersistFile> file;
    if (FAILED(link.get()->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file.get()->Load(path, STGM_READ))) {
        printf("error=cannot load the link\n");
        return false;
    }
    link.get()->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link.get()->GetWorkingDirectory(folder, MAX_PATH);
    return true;
}

int Shortcut(const wchar_t* path) {
    wchar_t target[MAX_PATH], folder[MAX_PATH];
    if (!ReadLink(path, target, folder)) return 2;
    PrintUtf8("target", target);
    PrintUtf8("folder", folder);
    return 0;
}

// Starts what a shell link points at, in its working folder, as the shell
// does when the link is opened (Wine 8's ShellExecuteExW does not open .lnk
// files without Explorer's file associations: error 193).
int StartLink(const wchar_t* path) {
    wchar_t target[MAX_PATH], folder[MAX_PATH];
    if (!ReadLink(path, target, folder)) return 2;
    wchar_t line[MAX_PATH + 2];
    swprintf(line, MAX_PATH + 2, L"\"%ls\"", target);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(target, line, nullptr, nullptr, FALSE, 0, nullptr,
                        folder[0] ? folder : nullptr, &startup, &info)) {
        printf("error=CreateProcessW failed with %lu\n", GetLastError());
        return 2;
    }
    KernelHandle process(info.hProcess), thread(info.hThread);
    printf("pid=%lu\n", info.dwProcessId);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"run") == 0) return Run(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"related") == 0) return Related(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"shortcut") == 0) return Shortcut(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"start-link") == 0) return StartLink(argv[2]);
    fprintf(stderr, "usage: msi_probe run|related|shortcut|start-link ARGUMENT\n");
    return 2;
}
