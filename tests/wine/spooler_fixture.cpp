// Spooler and message box helpers for the Wine bench.
#include "spooler_fixture.h"

#include <winspool.h>

#include <stdlib.h>

#include "platform/scoped_win.h"
#include "tests/wine/file_bytes.h"
#include "window_walk.h"

namespace {

// Wine's own path conversions, looked up at run time so the helpers link
// against any Windows import library.
typedef char*(CDECL* UnixNameFn)(LPCWSTR);
// The code below frees each result of both conversions with HeapFree on the process heap, after
// copying it into a std::string or std::wstring.
typedef WCHAR*(CDECL* DosNameFn)(LPCSTR);

// Looks an export up by name in the loaded kernel32; null when the module or the export is not
// there, and both path helpers then return an empty path.
void* WineExport(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr ? reinterpret_cast<void*>(GetProcAddress(kernel, name)) : nullptr;
}

// A Windows path as Wine's Unix path; empty when the export is absent or the conversion returns
// null.
std::string UnixPathOf(const std::wstring& windowsPath) {
    UnixNameFn toUnix = reinterpret_cast<UnixNameFn>(WineExport("wine_get_unix_file_name"));
    if (toUnix == nullptr) return std::string();
    char* unix = toUnix(windowsPath.c_str());
    if (unix == nullptr) return std::string();
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// The reverse of UnixPathOf, used when TAVO_SPOOL_DIR gives the spool folder as a Unix path.
std::wstring WindowsPathOf(const std::string& unixPath) {
    DosNameFn toDos = reinterpret_cast<DosNameFn>(WineExport("wine_get_dos_file_name"));
    if (toDos == nullptr) return std::wstring();
    WCHAR* dos = toDos(unixPath.c_str());
    if (dos == nullptr) return std::wstring();
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

// Returns early on empty input, because MultiByteToWideChar fails on a zero length; the first call
// only measures and the second fills.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], chars);
    return wide;
}

// The printer opened with full access; an empty owner when it cannot be.
// What a failed OpenPrinterW leaves in its handle is not documented, so the
// owner takes the handle only when the call succeeded.
void OpenWithFullAccess(const std::wstring& name, PrinterHandle* printer) {
    // Full access is what DeletePrinter and SetPrinterW, used through this helper, ask of the
    // handle.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE opened = nullptr;
    if (OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &opened, &defaults)) {
        printer->reset(opened);
    }
}

// The printer's level 2 record in `storage`, or null.
PRINTER_INFO_2W* QueryPrinter(HANDLE printer, std::vector<BYTE>* storage) {
    DWORD needed = 0;
    // The call with no buffer only asks for the size; `needed` stays 0 when that cannot be
    // learned, and the result is null.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    storage->assign(needed, 0);
    // The record's strings point into `storage`, so the caller must keep `storage` alive while it
    // uses the returned pointer.
    if (!GetPrinterW(printer, 2, storage->data(), needed, &needed)) return nullptr;
    return reinterpret_cast<PRINTER_INFO_2W*>(storage->data());
}

}  // namespace

// Sets windowsDir_ and unixDir_ to one spool folder, or leaves both empty when there is none.
SpoolerFixture::SpoolerFixture() {
    char fromEnvironment[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("TAVO_SPOOL_DIR", fromEnvironment, MAX_PATH);
    // A length of 0 means the variable is unset; a length of MAX_PATH or more is the size it would
    // need, so the value did not fit.
    if (length > 0 && length < MAX_PATH) {
        unixDir_ = fromEnvironment;
        windowsDir_ = WindowsPathOf(unixDir_);
        // ownsDir_ is set only when this call created the folder; a folder that already existed is
        // used but never removed by the destructor.
        if (!windowsDir_.empty() && CreateDirectoryW(windowsDir_.c_str(), nullptr)) ownsDir_ = true;
    } else {
        wchar_t temp[MAX_PATH];
        DWORD tempLength = GetTempPathW(MAX_PATH, temp);
        if (tempLength == 0 || tempLength >= MAX_PATH) return;
        wchar_t name[MAX_PATH];
        // The process id and tick count keep folders of separate runs apart, e.g.
        // "<temp>tavo-spool-1234-98765".
        wsprintfW(name, L"%stavo-spool-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
        if (!CreateDirectoryW(name, nullptr)) return;
        ownsDir_ = true;
        windowsDir_ = name;
        unixDir_ = UnixPathOf(windowsDir_);
    }
    // Whichever branch ran, a folder that does not exist leaves both paths empty.
    if (GetFileAttributesW(windowsDir_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        windowsDir_.clear();
        unixDir_.clear();
    }
}

// Printers go before drivers, since the spooler will not delete a driver a printer still uses;
// RemoveDirectoryW then succeeds only if nothing but port files was left.
SpoolerFixture::~SpoolerFixture() {
    for (const AddedPrinter& printer : printers_) DeletePrinterNamed(printer.name);
    for (const std::wstring& driver : drivers_) DeleteDriverNamed(driver);
    ClearPorts();
    if (ownsDir_) RemoveDirectoryW(windowsDir_.c_str());
}

// drivers_ keeps each name once, so adding the same driver twice still deletes it only once in the
// destructor.
bool SpoolerFixture::AddDriver(const std::wstring& driverName) {
    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<wchar_t*>(driverName.c_str());
    wchar_t driverPath[] = L"wineps.drv";
    wchar_t dataFile[] = L"generic.ppd";
    wchar_t configFile[] = L"wineps.drv";
    driver.pDriverPath = driverPath;
    driver.pDataFile = dataFile;
    driver.pConfigFile = configFile;
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver))) return false;
    for (const std::wstring& known : drivers_) {
        if (known == driverName) return true;
    }
    drivers_.push_back(driverName);
    return true;
}

bool SpoolerFixture::AddFilePortPrinter(const std::wstring& printerName,
                                        const std::wstring& driverName, DWORD attributes) {
    // Each printer gets its own port file: nextPort_ counts up, so the first call writes to
    // "<spool>/port1", the next to "port2".
    if (!ready()) return false;
    DeletePrinterNamed(printerName);  // left behind by a run that crashed

    wchar_t portFile[32];
    wsprintfW(portFile, L"port%u", ++nextPort_);
    std::wstring portUnix = Widen(unixDir_) + L"/" + portFile;
    std::wstring portWindows = windowsDir_ + L"\\" + portFile;
    // A stale port file is removed so ReadPort sees only what this printer writes.
    DeleteFileW(portWindows.c_str());

    PRINTER_INFO_2W info = {};
    wchar_t processor[] = L"WinPrint";
    wchar_t dataType[] = L"RAW";
    info.pPrinterName = const_cast<wchar_t*>(printerName.c_str());
    // The port is named by its Unix path, while ReadPort reads the same file through portWindows.
    info.pPortName = &portUnix[0];
    info.pDriverName = const_cast<wchar_t*>(driverName.c_str());
    info.pPrintProcessor = processor;
    info.pDatatype = dataType;
    info.Attributes = attributes;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (printer == nullptr) return false;
    // Only the printer's existence matters here, so the handle from AddPrinterW is closed at once;
    // a printer is recorded only when it was added.
    ClosePrinter(printer);
    printers_.push_back({printerName, portWindows});
    return true;
}

bool SpoolerFixture::SetOffline(const std::wstring& printerName, bool offline) {
    PrinterHandle printer;
    OpenWithFullAccess(printerName, &printer);
    if (!printer.valid()) return false;
    std::vector<BYTE> storage;
    PRINTER_INFO_2W* info = QueryPrinter(printer.get(), &storage);
    if (info == nullptr) return false;
    // Reads the level 2 record and writes it back, changing only the work-offline bit.
    if (offline) {
        info->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
    } else {
        info->Attributes &= ~DWORD(PRINTER_ATTRIBUTE_WORK_OFFLINE);
    }
    // The record is passed as `storage`, which still holds the strings `info` points at.
    return SetPrinterW(printer.get(), 2, storage.data(), 0) != FALSE;
}

bool SpoolerFixture::DeletePrinterNamed(const std::wstring& printerName) {
    PrinterHandle printer;
    OpenWithFullAccess(printerName, &printer);
    // False when the printer cannot be opened, e.g. when it does not exist.
    return printer.valid() && DeletePrinter(printer.get()) != FALSE;
}

bool SpoolerFixture::PausePrinter(const std::wstring& printerName) {
    PrinterHandle printer;
    OpenWithFullAccess(printerName, &printer);
    // Level 0 with a command changes the queue's state rather than its record.
    return printer.valid() &&
           SetPrinterW(printer.get(), 0, nullptr, PRINTER_CONTROL_PAUSE) != FALSE;
}

bool SpoolerFixture::DeleteDriverNamed(const std::wstring& driverName) {
    return DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(driverName.c_str())) !=
           FALSE;
}

bool SpoolerFixture::SendRawJob(const std::wstring& printerName, const std::string& bytes) {
    HANDLE opened = nullptr;
    // Opened with default access, which printing a job asks for.
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName.c_str()), &opened, nullptr)) return false;
    PrinterHandle printer(opened);
    wchar_t docName[] = L"My Document";
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W doc = {docName, nullptr, dataType};
    DWORD written = 0;
    // One RAW document of one page; EndDocPrinter runs even when the page could not start, so the
    // job is always ended once begun.
    if (StartDocPrinterW(printer.get(), 1, reinterpret_cast<BYTE*>(&doc)) == 0) return false;
    if (StartPagePrinter(printer.get())) {
        WritePrinter(printer.get(), const_cast<char*>(bytes.data()), DWORD(bytes.size()), &written);
        EndPagePrinter(printer.get());
    }
    EndDocPrinter(printer.get());
    // `written` stays 0 unless WritePrinter ran, so the result is true only when the whole buffer
    // reached the printer.
    return written == bytes.size();
}

// The pointer points into printers_ and holds only until the next printer is added.
const SpoolerFixture::AddedPrinter* SpoolerFixture::Find(const std::wstring& printerName) const {
    for (const AddedPrinter& printer : printers_) {
        if (printer.name == printerName) return &printer;
    }
    return nullptr;
}

std::string SpoolerFixture::ReadPort(const std::wstring& printerName, bool* exists) const {
    // `exists` is false for a printer this fixture did not add; otherwise ReadFileBytes sets it.
    if (exists != nullptr) *exists = false;
    const AddedPrinter* printer = Find(printerName);
    if (printer == nullptr) return std::string();
    return ReadFileBytes(printer->portWindowsPath, exists);
}

void SpoolerFixture::ClearPorts() {
    // The records stay, so ReadPort can still read a port file a later job writes.
    for (const AddedPrinter& printer : printers_) DeleteFileW(printer.portWindowsPath.c_str());
}

std::vector<ListedPrinter> SpoolerFixture::LocalPrinters() {
    std::vector<ListedPrinter> printers;
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call with no buffer only asks for the size; zero means nothing to list or the call
    // failed.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return printers;
    std::vector<BYTE> storage(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, storage.data(), needed, &needed,
                       &returned)) {
        return printers;
    }
    const PRINTER_INFO_2W* infos = reinterpret_cast<const PRINTER_INFO_2W*>(storage.data());
    for (DWORD i = 0; i < returned; ++i) {
        const PRINTER_INFO_2W& info = infos[i];
        // The strings are copied before `storage` goes; a null driver or port becomes an empty
        // string.
        printers.push_back({info.pPrinterName, info.pDriverName ? info.pDriverName : L"",
                            info.pPortName ? info.pPortName : L"", info.Attributes});
    }
    return printers;
}

std::vector<ListedPrinter> SpoolerFixture::PrintersWithDriverPrefix(const std::wstring& prefix) {
    std::vector<ListedPrinter> matching;
    for (const ListedPrinter& printer : LocalPrinters()) {
        // compare clamps to the driver's length, so prefix "Gen" matches "Generic" but not "Ge";
        // an empty prefix matches every printer.
        if (printer.driver.compare(0, prefix.size(), prefix) == 0) matching.push_back(printer);
    }
    return matching;
}

std::vector<std::wstring> SpoolerFixture::EnumeratedPrinterNames() {
    std::vector<std::wstring> names;
    for (const ListedPrinter& printer : LocalPrinters()) names.push_back(printer.name);
    return names;
}

DWORD SpoolerFixture::PrinterAttributes(const std::wstring& printerName) {
    PrinterHandle printer;
    OpenWithFullAccess(printerName, &printer);
    // All bits set is returned when the printer cannot be opened or its record read.
    if (!printer.valid()) return ~DWORD(0);
    std::vector<BYTE> storage;
    PRINTER_INFO_2W* info = QueryPrinter(printer.get(), &storage);
    return info != nullptr ? info->Attributes : ~DWORD(0);
}

// ---- MessageBoxWatcher ----------------------------------------------------

namespace {

// Carries the found window out of the EnumThreadWindows callback.
struct BoxSearch {
    HWND found;
};

// "#32770" is the dialog class message boxes use; returning FALSE stops at the first visible one,
// so hidden dialogs are passed over.
BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
    wchar_t className[16];
    if (GetClassNameW(window, className, 16) && lstrcmpW(className, L"#32770") == 0 &&
        IsWindowVisible(window)) {
        reinterpret_cast<BoxSearch*>(parameter)->found = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring WindowText(HWND window) {
    if (window == nullptr) return std::wstring();
    wchar_t text[1024];
    // At most 1023 characters; a failed call returns 0 and gives an empty string, as does a null
    // window.
    int length = GetWindowTextW(window, text, 1024);
    return std::wstring(text, size_t(length > 0 ? length : 0));
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher(DWORD threadId, DWORD timeoutMs)
    : threadId_(threadId), timeoutMs_(timeoutMs) {
    // A manual-reset event stays signalled, so every later wait in Watch sees the request to stop.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    // The thread waits on stop_, so it must end before that handle is closed.
    Stop();
    if (stop_ != nullptr) CloseHandle(stop_);
}

// Calling it again only returns seen_; it waits for the thread, so seen_ is read after the watcher
// last wrote it.
MessageBoxWatcher::Seen MessageBoxWatcher::Stop() {
    if (thread_ != nullptr) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return seen_;
}

DWORD WINAPI MessageBoxWatcher::Run(LPVOID self) {
    static_cast<MessageBoxWatcher*>(self)->Watch();
    return 0;
}

void MessageBoxWatcher::Watch() {
    // Unsigned subtraction keeps the elapsed time right when GetTickCount wraps.
    DWORD start = GetTickCount();
    for (;;) {
        // Asked to stop: one last look, since the box may have come just now.
        bool last =
            WaitForSingleObject(stop_, 20) == WAIT_OBJECT_0 || GetTickCount() - start >= timeoutMs_;
        BoxSearch search = {nullptr};
        EnumThreadWindows(threadId_, FindDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            HWND box = search.found;
            seen_.shown = true;
            seen_.text = WindowText(ChildWithId(box, 0xFFFF));
            seen_.caption = WindowText(box);
            seen_.owner = GetWindow(box, GW_OWNER);
            HWND ok = ChildWithId(box, IDOK);
            // Posted rather than sent, so the watcher never blocks on the thread under test;
            // okPressed is true only when an OK button exists and the post succeeded.
            seen_.okPressed =
                ok != nullptr && PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                              reinterpret_cast<LPARAM>(ok)) != FALSE;
            // A box without OK is closed anyway, so the thread under test
            // does not wait for ever.
            if (!seen_.okPressed) PostMessageW(box, WM_CLOSE, 0, 0);
            // Only the first box found is handled; the watcher then ends.
            return;
        }
        // Ends after the final look, whether asked to stop or past timeoutMs_.
        if (last) return;
    }
}
