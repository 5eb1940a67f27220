#include "input.h"

#include "../device_record.h"
#include "window.h"

namespace {

struct PendingSend {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    volatile LONG done;
    volatile LONG result;
    HANDLE thread;                      // owned here until the probe ends
    std::vector<unsigned char> record;  // what lParam points at, when anything
};

// Kept for the probe's whole life: a send's thread may still be waiting on
// the tool when the probe's last query is answered.
std::vector<PendingSend*> Pending;

DWORD WINAPI SendThread(LPVOID param) {
    PendingSend* send = static_cast<PendingSend*>(param);
    DWORD_PTR result = 0;
    // A handler may hold a message box open for as long as the test wants.
    LRESULT ok = SendMessageTimeoutW(send->window, send->message, send->wParam, send->lParam,
                                     SMTO_NORMAL, 600000, &result);
    send->result = ok ? static_cast<LONG>(result) : -1;
    InterlockedExchange(&send->done, 1);
    return 0;
}

}  // namespace

std::string StartSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      const std::vector<unsigned char>& record) {
    if (!window) return Fail("no main window");
    PendingSend* send = new PendingSend();
    send->window = window;
    send->message = message;
    send->wParam = wParam;
    send->record = record;
    send->lParam = record.empty() ? lParam : reinterpret_cast<LPARAM>(&send->record[0]);
    send->done = 0;
    send->result = 0;
    send->thread = CreateThread(NULL, 0, SendThread, send, 0, NULL);
    if (!send->thread) {
        delete send;
        return Fail("no thread");
    }
    Pending.push_back(send);
    return Ok(",\"send\":" + Number(static_cast<long long>(Pending.size() - 1)));
}

bool AnySends() { return !Pending.empty(); }

void WaitForSends() {
    for (PendingSend* send : Pending) WaitForSingleObject(send->thread, 600000);
}

// devchange WPARAM [CLASS] [RECORD]: WM_DEVICECHANGE, which can be sent but
// not posted; RECORD usbprint or usbdevice gives lParam a device-interface
// record of that class, otherwise lParam is null.
std::string DevChangeQuery(const Args& args) {
    return StartSend(FindMain(args.windowClass(2).c_str()), WM_DEVICECHANGE,
                     static_cast<WPARAM>(args.number(1)), 0, DeviceInterfaceRecord(args.text(3)));
}

// command ID CODE [CLASS]: WM_COMMAND as a control sends it to its parent.
std::string CommandQuery(const Args& args) {
    return StartSend(FindMain(args.windowClass(3).c_str()), WM_COMMAND,
                     MAKEWPARAM(args.number(1), args.number(2)), 0);
}

// post ID...: WM_COMMAND ID (code 0) posted for each ID back to back, so
// that all are queued before the tool handles the first.
std::string PostQuery(const Args& args) {
    HWND main = FindMain(kMainClass);
    if (!main) return Fail("no main window");
    if (args.size() < 2) return Fail("no command id");
    for (size_t i = 1; i < args.size(); ++i)
        if (!PostMessageW(main, WM_COMMAND, MAKEWPARAM(args.number(i), 0), 0))
            return Fail("post failed");
    return Ok(",\"posted\":" + Number(static_cast<long long>(args.size() - 1)));
}

std::string SentQuery(const Args&) {
    std::string items;
    for (size_t i = 0; i < Pending.size(); ++i) {
        if (i) items += ",";
        items += "{\"done\":" + Bool(Pending[i]->done != 0) +
                 ",\"result\":" + Number(Pending[i]->result) + "}";
    }
    return Ok(",\"sent\":[" + items + "]");
}
