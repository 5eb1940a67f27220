#include "processes.h"

#include <psapi.h>
#include <stdio.h>
#include <string.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <vector>

#include "../window_walk.h"
#include "platform/scoped_win.h"
#include "window.h"

namespace {

// The tool's command id for Settings and the id of its first setting list.
const int kSettingsId = 1003, kFirstListId = 1202;
// The reference installers the tool starts from its package's data folder.
const wchar_t* const kInstallerImages[] = {L"install32.exe", L"install64.exe"};

// ---- The process list ----------------------------------------------------

typedef void (*ProcessVisit)(const PROCESSENTRY32W& entry, void* param);

bool ForEachProcess(ProcessVisit visit, void* param) {
    // A snapshot is closed with CloseHandle and is INVALID_HANDLE_VALUE
    // when there is none, as a file's handle.
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return false;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        visit(entry, param);
    return true;
}

void CollectProcess(const PROCESSENTRY32W& entry, void* param) {
    std::string* items = static_cast<std::string*>(param);
    if (!items->empty()) *items += ",";
    *items += "{\"pid\":" + Number(entry.th32ProcessID) +
              ",\"parent\":" + Number(entry.th32ParentProcessID) +
              ",\"exe\":" + Quote(entry.szExeFile) + "}";
}

// Ends PROCESS with exit code 99 and waits up to 10 s for it to be gone.
bool EndProcess(HANDLE process) {
    if (!TerminateProcess(process, 99)) return false;
    WaitForSingleObject(process, 10000);
    return true;
}

struct InstallerSearch {
    std::wstring directory;
    int ended;
};

bool IsInstallerImage(const wchar_t* exe) {
    for (const wchar_t* image : kInstallerImages)
        if (_wcsicmp(exe, image) == 0) return true;
    return false;
}

void EndInstallerIn(const PROCESSENTRY32W& entry, void* param) {
    InstallerSearch* search = static_cast<InstallerSearch*>(param);
    if (!IsInstallerImage(entry.szExeFile)) return;
    KernelHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                    entry.th32ProcessID));
    if (!process.valid()) return;
    wchar_t image[MAX_PATH];
    DWORD chars = MAX_PATH;
    if (QueryFullProcessImageNameW(process.get(), 0, image, &chars) &&
        _wcsnicmp(image, search->directory.c_str(), search->directory.size()) == 0 &&
        EndProcess(process.get()))
        ++search->ended;
}

// ---- Counting GDI objects of another process --------------------------
//
// GetGuiResources is what Windows offers; Wine 8 has it as a stub that
// returns 0. Wine keeps each process's GDI handle table in the process's
// own memory and points the PEB's GdiSharedHandleTable at it (offset 0x94
// of a 32-bit PEB, 0xF8 of a 64-bit one; for a 32-bit process on 64-bit
// Wine, the 64-bit PEB reached through the TEB's GdiBatchCount). The table
// has 0x10000 entries of 24 bytes; a live entry has a non-zero type byte, a
// free one has type 0.

typedef LONG(WINAPI* NtQueryInformationProcessFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
typedef LONG(WINAPI* NtQueryInformationThreadFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);

struct BasicInfo {  // PROCESS_BASIC_INFORMATION / THREAD_BASIC_INFORMATION heads
    LONG status;
    PVOID base;  // PebBaseAddress / TebBaseAddress
    ULONG_PTR rest[6];
};

enum { kGdiEntries = 0x10000, kGdiEntryBytes = 24, kGdiTypeOffset = 14 };

bool ReadRemote(HANDLE process, ULONG_PTR address, void* out, SIZE_T size) {
    SIZE_T got = 0;
    return address &&
           ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), out, size, &got) &&
           got == size;
}

template <typename Fn>
Fn NtdllFunction(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), name)));
}

ULONG_PTR PebAddress(HANDLE process) {
    NtQueryInformationProcessFn query =
        NtdllFunction<NtQueryInformationProcessFn>("NtQueryInformationProcess");
    BasicInfo info;
    memset(&info, 0, sizeof info);
    if (!query || query(process, 0, &info, sizeof(PVOID) * 6, nullptr) != 0) return 0;
    return reinterpret_cast<ULONG_PTR>(info.base);
}

#if !defined(_WIN64)
// The table's address through the 64-bit TEB and PEB of a WOW64 process,
// from the first of its threads that gives one.
ULONG_PTR Wow64GdiTable(HANDLE process, DWORD pid) {
    NtQueryInformationThreadFn query =
        NtdllFunction<NtQueryInformationThreadFn>("NtQueryInformationThread");
    if (!query) return 0;
    FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.valid()) return 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        KernelHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        if (!thread.valid()) continue;
        BasicInfo info;
        memset(&info, 0, sizeof info);
        ULONG teb64 = 0;
        unsigned long long peb64 = 0, table = 0;
        if (query(thread.get(), 0, &info, sizeof(PVOID) * 7, nullptr) == 0 &&
            ReadRemote(process, reinterpret_cast<ULONG_PTR>(info.base) + 0xF70, &teb64, 4) &&
            ReadRemote(process, teb64 + 0x60, &peb64, 8) && peb64 < 0x100000000ULL &&
            ReadRemote(process, static_cast<ULONG_PTR>(peb64) + 0xF8, &table, 8) &&
            table < 0x100000000ULL)
            return static_cast<ULONG_PTR>(table);
    }
    return 0;
}
#endif

ULONG_PTR GdiTableAddress(HANDLE process, DWORD pid) {
    ULONG_PTR peb = PebAddress(process);
#if defined(_WIN64)
    // The probe and the tool come from one build: a 64-bit tool keeps the
    // table's address in its 64-bit PEB.
    (void)pid;
    ULONG_PTR table64 = 0;
    return ReadRemote(process, peb + 0xF8, &table64, 8) ? table64 : 0;
#else
    ULONG table32 = 0;
    if (ReadRemote(process, peb + 0x94, &table32, 4) && table32) return table32;
    return Wow64GdiTable(process, pid);
#endif
}

long CountGdiTable(HANDLE process, DWORD pid) {
    ULONG_PTR table = GdiTableAddress(process, pid);
    if (!table) return -1;
    std::vector<unsigned char> bytes(static_cast<size_t>(kGdiEntries) * kGdiEntryBytes);
    if (!ReadRemote(process, table, bytes.data(), bytes.size())) return -1;
    long live = 0;
    for (size_t i = 0; i < kGdiEntries; ++i)
        if (bytes[i * kGdiEntryBytes + kGdiTypeOffset] != 0) ++live;
    return live;
}

// ---- USER objects: the windows of the process --------------------------
//
// Wine keeps USER handles in the wineserver and GetGuiResources gives 0;
// the USER objects the tool can leak in these runs are windows (lists,
// message boxes), so those are counted: top-level windows, their children
// and the message-only windows of the process.

struct WindowCount {
    DWORD pid;
    long count;
};

BOOL CALLBACK CountChild(HWND window, LPARAM param) {
    WindowCount* c = reinterpret_cast<WindowCount*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == c->pid) ++c->count;
    return TRUE;
}

BOOL CALLBACK CountTopAndChildren(HWND window, LPARAM param) {
    WindowCount* c = reinterpret_cast<WindowCount*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == c->pid) {
        ++c->count;
        WalkChildren(window, true, CountChild, param);
    }
    return TRUE;
}

long CountWindows(DWORD pid) {
    WindowCount c = {pid, 0};
    EnumWindows(CountTopAndChildren, reinterpret_cast<LPARAM>(&c));
    WalkSiblings(FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr), false, CountTopAndChildren,
                 reinterpret_cast<LPARAM>(&c));
    return c.count;
}

// The objects and memory of PID as JSON fields, or empty when the process
// cannot be opened. GDI and USER come from GetGuiResources where it counts
// (gdi_how, user_how say which way each was counted); private bytes are
// PrivateUsage on Windows, where Wine leaves it 0 and gives the process's
// anonymous resident memory as the page-file usage.
std::string ObjectFields(DWORD pid) {
    KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process.valid()) return std::string();
    long gdi = static_cast<long>(GetGuiResources(process.get(), GR_GDIOBJECTS));
    long user = static_cast<long>(GetGuiResources(process.get(), GR_USEROBJECTS));
    const char* gdiHow = "GetGuiResources";
    const char* userHow = "GetGuiResources";
    if (gdi == 0) {
        gdi = CountGdiTable(process.get(), pid);
        gdiHow = "gdi-handle-table";
    }
    if (user == 0) {
        user = CountWindows(pid);
        userHow = "windows";
    }
    DWORD handles = 0;
    GetProcessHandleCount(process.get(), &handles);
    PROCESS_MEMORY_COUNTERS_EX memory;
    memset(&memory, 0, sizeof memory);
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof memory);
    SIZE_T privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    return ",\"gdi\":" + Number(gdi) + ",\"gdi_how\":" + Quote(gdiHow) +
           ",\"user\":" + Number(user) + ",\"user_how\":" + Quote(userHow) +
           ",\"private\":" + Number(static_cast<long long>(privateBytes)) +
           ",\"handles\":" + Number(handles) +
           ",\"working_set\":" + Number(static_cast<long long>(memory.WorkingSetSize)) +
           ",\"pagefile\":" + Number(static_cast<long long>(memory.PagefileUsage)) +
           ",\"running\":" + Bool(exitCode == STILL_ACTIVE);
}

// ---- Leak runs -----------------------------------------------------------

bool SendWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 30000, &result) != 0;
}

// One step of a leak run of KIND; false when it could not be done.
bool LeakStep(const std::string& kind, HWND main) {
    if (kind == "repaint")
        return RedrawWindow(main, nullptr, nullptr,
                            RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN) != 0;
    if (kind == "panel")
        return SendWait(main, WM_COMMAND, MAKEWPARAM(kSettingsId, BN_CLICKED), 0) &&
               SendWait(main, WM_COMMAND, MAKEWPARAM(kSettingsId, BN_CLICKED), 0);
    if (kind == "closeup") {
        HWND list = ChildWithId(main, kFirstListId);
        return list && SendWait(list, CB_SHOWDROPDOWN, TRUE, 0) &&
               SendWait(list, CB_SHOWDROPDOWN, FALSE, 0);
    }
    return false;
}

// Writes the objects of PID at a checkpoint of a leak run as one line.
bool WriteCheckpoint(DWORD pid, const char* phase, long done) {
    std::string fields = ObjectFields(pid);
    if (fields.empty()) {
        Answer(Fail("cannot open process " + Number(pid)));
        return false;
    }
    Answer(Ok(",\"phase\":" + Quote(phase) + ",\"done\":" + Number(done) + fields));
    return true;
}

}  // namespace

std::string Wow64Json(DWORD pid) {
    KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    BOOL wow64 = FALSE;
    if (!process.valid() || !IsWow64Process(process.get(), &wow64)) return "null";
    return Bool(wow64 != 0);
}

// procs: every process: pid, parent, exe name.
std::string ProcsQuery(const Args&) {
    std::string items;
    if (!ForEachProcess(CollectProcess, &items)) return Fail("no snapshot");
    return Ok(",\"procs\":[" + items + "]");
}

// terminate PID: ends a process by id.
std::string TerminateQuery(const Args& args) {
    KernelHandle process(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(args.number(1))));
    if (!process.valid()) return Fail("cannot open process");
    return EndProcess(process.get()) ? Ok() : Fail("terminate failed");
}

// endinstallers DIR: ends the reference installers started from the
// folder DIR (a Windows path), by process id; "ended" says how many.
std::string EndInstallersQuery(const Args& args) {
    InstallerSearch search;
    search.directory = args.wide(1);
    search.ended = 0;
    if (search.directory.empty()) return Fail("no folder");
    if (!ForEachProcess(EndInstallerIn, &search)) return Fail("no snapshot");
    return Ok(",\"ended\":" + Number(search.ended));
}

// resources PID: GDI and USER objects, handles and memory of a process.
std::string ResourcesQuery(const Args& args) {
    std::string fields = ObjectFields(static_cast<DWORD>(args.number(1)));
    return fields.empty() ? Fail("cannot open process") : Ok(fields);
}

// gdiself: the GDI count checked against the probe's own process: 100
// brushes made must show as 100 more objects, and none after they are
// deleted.
std::string GdiSelfQuery(const Args&) {
    DWORD pid = GetCurrentProcessId();
    KernelHandle self(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!self.valid()) return Fail("cannot open the probe's own process");
    long before = CountGdiTable(self.get(), pid);
    HBRUSH brushes[100];
    for (int i = 0; i < 100; ++i) brushes[i] = CreateSolidBrush(RGB(i, 1, 2));
    long during = CountGdiTable(self.get(), pid);
    for (int i = 0; i < 100; ++i) DeleteObject(brushes[i]);
    long after = CountGdiTable(self.get(), pid);
    bool ok = before >= 0 && during - before == 100 && after == before;
    return "{\"ok\":" + Bool(ok) + ",\"before\":" + Number(before) +
           ",\"with_100_brushes\":" + Number(during) + ",\"after\":" + Number(after) + "}";
}

// leak KIND COUNT [CLASS]: COUNT steps of KIND on the main window:
//   repaint  RedrawWindow with RDW_UPDATENOW (a sent WM_PAINT, done when the
//            call returns);
//   panel    the settings panel opened and closed (Settings sent twice);
//   closeup  the first setting list dropped and closed (CB_SHOWDROPDOWN on
//            and off: the list itself notifies CBN_CLOSEUP).
// Writes the objects after a warm-up of COUNT/10 (at least 5) and then at
// each tenth of COUNT, one line each ("phase"); answers with the time taken.
std::string LeakQuery(const Args& args) {
    std::string kind = args.text(1);
    long count = static_cast<long>(args.number(2));
    HWND main = FindMain(args.windowClass(3).c_str());
    if (!main) return Fail("no main window");
    if (count <= 0) return Fail("no step count");
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    long warmup = count / 10 < 5 ? 5 : count / 10;
    if (!WriteCheckpoint(pid, "start", 0)) return Fail("no objects");
    for (long i = 0; i < warmup; ++i)
        if (!LeakStep(kind, main)) return Fail("step failed in warm-up");
    if (!WriteCheckpoint(pid, "before", 0)) return Fail("no objects");
    DWORD started = GetTickCount();
    long step = count / 10 ? count / 10 : 1;
    for (long done = 1; done <= count; ++done) {
        if (!LeakStep(kind, main)) return Fail("step " + Number(done) + " failed");
        if ((done % step == 0 || done == count) &&
            !WriteCheckpoint(pid, done == count ? "after" : "during", done))
            return Fail("no objects");
    }
    return Ok(",\"phase\":\"time\",\"ms\":" + Number(GetTickCount() - started));
}

// lock FILE: opens FILE for reading and writing with no sharing, writes the
// line "locked" (what a waiting caller reads) and holds it until standard
// input ends.
std::string LockQuery(const Args& args) {
    std::wstring path = args.wide(1);
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return Fail("cannot open the file: error " + Number(GetLastError()));
    Answer("locked");
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
    }
    return Ok(",\"released\":true");
}
