/*
 * Reads and drives the tool's windows from another process for the harness. It finds the main
 * window by class, lists its child controls (with combo box state and any dropped list), the
 * visible message boxes with their icon and buttons, and the foreground window. It also posts
 * clicks, WM_CLOSE, WM_SETTEXT and redraws. Most queries build their JSON in callbacks given to
 * EnumWindows, WalkChildren or EnumThreadWindows, which append to a context struct passed through
 * LPARAM. Messages that cross processes go through SendQuiet or WindowText with a 2-second
 * timeout. DefaultCaptionQuery instead shows a box from a thread of the probe itself and closes it
 * again.
 */
#include "window.h"

#include <string.h>

#include <vector>

#include "../window_walk.h"
#include "platform/scoped_win.h"
#include "processes.h"

// Used by FindMain whenever a query names no class, and by BoxesQuery to find the owner it
// compares boxes with.
const wchar_t kMainClass[] = L"TAVO_WIN32";

// FindWindowW with no title matches any top-level window of the class and gives NULL when there is
// none.
HWND FindMain(const wchar_t* className) { return FindWindowW(className, NULL); }

std::wstring WindowText(HWND window) {
    // WM_GETTEXT is marshalled across processes; a timeout keeps a hung
    // window from hanging the probe.
    wchar_t buffer[1024] = {0};
    // copied is not used. A failed or timed-out send leaves the zeroed buffer, which reads as
    // empty text.
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    // Forced to zero so the returned string always ends inside the buffer.
    buffer[1023] = 0;
    return buffer;
}

// A failed call leaves the zeroed buffer, that is an empty class name, which matches no class
// compared below.
std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {0};
    GetClassNameW(window, name, 256);
    return name;
}

// Returns -1 when the send fails or times out, the same value as CB_ERR and LB_ERR, so the combo
// checks below read a hung control as having no selection and nothing dropped.
LRESULT SendQuiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result))
        return -1;
    return static_cast<LRESULT>(result);
}

namespace {

// The X window that Wine shows a top-level window in, from the property
// Wine's X11 driver keeps on the window (0 when there is none): the
// harness reads a box or a dropped list from that window itself, since the
// bench's X stacking of owned windows does not follow Windows' z-order
// (a box is drawn, then hidden under its owner on the root window).
std::string X11WindowJson(HWND window) {
    HANDLE xid = GetPropW(window, L"__wine_x11_whole_window");
    // The property holds the X window id in its handle value, so the pointer bits are printed as
    // the number.
    return Number(static_cast<long long>(reinterpret_cast<uintptr_t>(xid)));
}

std::string StyleJson(HWND window) {
    // Cast through DWORD so styles with the high bit set, such as WS_POPUP, print as positive
    // numbers.
    return ",\"style\":" + Number(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
}

// ---- The main window ---------------------------------------------------

struct CountContext {
    std::wstring className;
    int count;
    // Comma-joined process ids, one per matching window, so two windows of one process list its id
    // twice.
    std::string pids;
};

// Compares class names exactly (case-sensitive) and always returns TRUE, so every top-level window
// is seen.
BOOL CALLBACK CountTop(HWND window, LPARAM param) {
    CountContext* context = reinterpret_cast<CountContext*>(param);
    if (ClassOf(window) == context->className) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        // The count so far decides whether a comma goes before this id: every id but the first
        // gets one.
        if (context->count) context->pids += ",";
        context->pids += Number(pid);
        ++context->count;
    }
    return TRUE;
}

// ---- Controls ----------------------------------------------------------

// The list of a dropped combo box: a visible top-level "ComboLBox" window of
// the combo box's thread (only one list is dropped at a time). Asked this
// way rather than with GetComboBoxInfo, whose record Wine does not carry
// across processes.
struct ListSearch {
    // thread is the combo box's thread. found stays nullptr when that thread has no visible list.
    DWORD thread;
    HWND found;
};

// Stops the enumeration (FALSE) at the first visible ComboLBox of the thread, with the class
// compared case-insensitively.
BOOL CALLBACK FindDroppedList(HWND window, LPARAM param) {
    ListSearch* search = reinterpret_cast<ListSearch*>(param);
    if (GetWindowThreadProcessId(window, nullptr) != search->thread || !IsWindowVisible(window) ||
        lstrcmpiW(ClassOf(window).c_str(), L"ComboLBox") != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND DroppedListOf(HWND combo) {
    ListSearch search = {GetWindowThreadProcessId(combo, nullptr), nullptr};
    EnumWindows(FindDroppedList, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of entry `index` of a combo box, or empty.
std::wstring ComboItem(HWND combo, LRESULT index) {
    wchar_t buffer[512] = {0};
    // CB_GETLBTEXTLEN gives the length without the terminator. Only lengths below 512 are copied,
    // so the text and its null fit. A -1 from SendQuiet or a longer entry leaves the buffer empty.
    LRESULT length = SendQuiet(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length >= 0 && length < 512)
        SendQuiet(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::string DroppedListJson(HWND list) {
    RECT listRect;
    GetWindowRect(list, &listRect);
    RECT client;
    GetClientRect(list, &client);
    // The client origin in screen coordinates, less the window's corner, gives the border offsets.
    // For example, a list at (100, 200) whose client area starts at (101, 201) reports 1, 1, then
    // the client width and height.
    POINT origin = {0, 0};
    ClientToScreen(list, &origin);
    return ",\"list\":{\"hwnd\":" + Handle(list) + ",\"rect\":" + RectJson(listRect) +
           ",\"client\":[" + Number(origin.x - listRect.left) + "," +
           Number(origin.y - listRect.top) + "," + Number(client.right) + "," +
           Number(client.bottom) + "]" +
           ",\"item_height\":" + Number(SendQuiet(list, LB_GETITEMHEIGHT, 0, 0)) +
           ",\"top\":" + Number(SendQuiet(list, LB_GETTOPINDEX, 0, 0)) +
           ",\"highlight\":" + ColourJson(GetSysColor(COLOR_HIGHLIGHT)) +
           ",\"background\":" + ColourJson(GetSysColor(COLOR_WINDOW)) +
           ",\"x11_window\":" + X11WindowJson(list) + "}";
}

std::string ComboJson(HWND combo) {
    // Both are -1 when the send fails. dropped > 0 treats FALSE and a failed send alike as closed,
    // and only then is the dropped list looked for.
    LRESULT selection = SendQuiet(combo, CB_GETCURSEL, 0, 0);
    LRESULT count = SendQuiet(combo, CB_GETCOUNT, 0, 0);
    LRESULT dropped = SendQuiet(combo, CB_GETDROPPEDSTATE, 0, 0);
    // The text is asked for only for a real selection, since CB_GETCURSEL gives -1 when nothing is
    // selected.
    std::wstring itemText = selection >= 0 ? ComboItem(combo, selection) : std::wstring();
    std::string out = ",\"cursel\":" + Number(selection) + ",\"count\":" + Number(count) +
                      ",\"dropped\":" + Bool(dropped > 0) +
                      ",\"seltext\":" + Quote(itemText.c_str());
    HWND list = dropped > 0 ? DroppedListOf(combo) : NULL;
    if (list) out += DroppedListJson(list);
    return out;
}

std::string ChildJson(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    std::wstring cls = ClassOf(child);
    std::string out = "{\"hwnd\":" + Handle(child) +
                      ",\"id\":" + Number(GetWindowLongW(child, GWL_ID)) +
                      ",\"class\":" + Quote(cls.c_str()) + ",\"rect\":" + RectJson(rect) +
                      StyleJson(child) + ",\"visible\":" + Bool(IsWindowVisible(child) != 0) +
                      ",\"enabled\":" + Bool(IsWindowEnabled(child) != 0) +
                      ",\"text\":" + Quote(WindowText(child).c_str());
    // Combo boxes, with the class compared case-insensitively, get their selection, count and any
    // dropped list appended before the closing brace.
    if (lstrcmpiW(cls.c_str(), L"ComboBox") == 0) out += ComboJson(child);
    return out + "}";
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    // Appends each child's JSON, comma-separated, to the string passed in param, and always
    // returns TRUE to go on.
    std::string* items = reinterpret_cast<std::string*>(param);
    if (!items->empty()) *items += ",";
    *items += ChildJson(child);
    return TRUE;
}

// ---- Message boxes -----------------------------------------------------

// A message box's icon is a static control with SS_ICON. Its HICON is
// compared with the system icons; since another process's copy of a system
// icon need not be the same handle, the colour bits are compared as well.
std::vector<unsigned char> IconBits(HICON icon) {
    std::vector<unsigned char> bits;
    ICONINFO info;
    // GetIconInfo hands back bitmaps the caller must delete, hence the two DeleteObject calls at
    // the end, which run whether or not the bits were read.
    if (!icon || !GetIconInfo(icon, &info)) return bits;
    // An icon with no colour bitmap falls back to its mask, so two such icons are compared by
    // their mask bits.
    HBITMAP bitmap = info.hbmColor ? info.hbmColor : info.hbmMask;
    BITMAP description;
    if (GetObjectW(bitmap, sizeof description, &description)) {
        BITMAPINFO header;
        memset(&header, 0, sizeof header);
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = description.bmWidth;
        header.bmiHeader.biHeight = description.bmHeight;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        // 4 bytes a pixel at 32 bits, so a 32x32 bitmap takes 4096 bytes.
        bits.resize(static_cast<size_t>(description.bmWidth) * description.bmHeight * 4);
        HDC screen = GetDC(NULL);
        if (!GetDIBits(screen, bitmap, 0, static_cast<UINT>(description.bmHeight), bits.data(),
                       &header, DIB_RGB_COLORS))
            bits.clear();
        ReleaseDC(NULL, screen);
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bits;
}

struct KnownIcon {
    LPCWSTR id;
    const char* name;
};

// IDI_ERROR = IDI_HAND, IDI_WARNING = IDI_EXCLAMATION,
// IDI_INFORMATION = IDI_ASTERISK.
const KnownIcon kKnownIcons[] = {{IDI_HAND, "error"},
                                 {IDI_EXCLAMATION, "warning"},
                                 {IDI_ASTERISK, "information"},
                                 {IDI_QUESTION, "question"}};

// Tries three ways, cheapest first: the same handle as this process's shared system icon, then the
// resource id recorded in the icon, then the pixel bits against each system icon's. It answers
// "unknown" when none match or the bits cannot be read.
const char* IconName(HICON icon) {
    for (const KnownIcon& k : kKnownIcons)
        if (LoadIconW(NULL, k.id) == icon) return k.name;
    // A shared system icon keeps the id it was loaded by.
    ICONINFOEXW infoEx;
    memset(&infoEx, 0, sizeof infoEx);
    infoEx.cbSize = sizeof infoEx;
    if (GetIconInfoExW(icon, &infoEx)) {
        // GetIconInfoExW also hands back bitmaps; they are deleted at once because only wResID is
        // used.
        if (infoEx.hbmColor) DeleteObject(infoEx.hbmColor);
        if (infoEx.hbmMask) DeleteObject(infoEx.hbmMask);
        for (const KnownIcon& k : kKnownIcons)
            if (infoEx.wResID == static_cast<WORD>(reinterpret_cast<uintptr_t>(k.id)))
                return k.name;
    }
    std::vector<unsigned char> bits = IconBits(icon);
    if (bits.empty()) return "unknown";
    for (const KnownIcon& k : kKnownIcons)
        if (IconBits(LoadIconW(NULL, k.id)) == bits) return k.name;
    return "unknown";
}

struct BoxParts {
    // icon stays NULL when no visible icon control is found. iconRect is still taken from a hidden
    // one. buttons is a comma-joined JSON list of the visible buttons.
    HICON icon;
    RECT iconRect;
    std::string buttons;
};

BOOL CALLBACK CollectBoxPart(HWND child, LPARAM param) {
    BoxParts* parts = reinterpret_cast<BoxParts*>(param);
    std::wstring cls = ClassOf(child);
    LONG style = GetWindowLongW(child, GWL_STYLE);
    // SS_TYPEMASK strips the other style bits, so only a Static whose type is exactly SS_ICON
    // counts as the icon.
    if (lstrcmpiW(cls.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        GetWindowRect(child, &parts->iconRect);
        if (IsWindowVisible(child))
            parts->icon = reinterpret_cast<HICON>(SendQuiet(child, STM_GETICON, 0, 0));
    } else if (lstrcmpiW(cls.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
        if (!parts->buttons.empty()) parts->buttons += ",";
        parts->buttons += "{\"id\":" + Number(GetWindowLongW(child, GWL_ID)) +
                          ",\"text\":" + Quote(WindowText(child).c_str()) + "}";
    }
    return TRUE;
}

struct BoxList {
    // Compared with each box's owner. NULL when the tool's main window is not found.
    HWND main;
    std::string items;
};

std::string BoxJson(HWND box, HWND main) {
    // An unowned box gives NULL, which owner_is_main reports as false even when main is NULL too.
    HWND owner = GetWindow(box, GW_OWNER);
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    BoxParts parts;
    // Set before the walk, since CollectBoxPart writes icon and iconRect only when it meets an
    // icon control.
    parts.icon = NULL;
    SetRectEmpty(&parts.iconRect);
    WalkChildren(box, false, CollectBoxPart, reinterpret_cast<LPARAM>(&parts));
    // The message text comes from the child whose id is 0xFFFF. With no such child the text is
    // empty.
    HWND textControl = ChildWithId(box, 0xFFFF);
    std::wstring text = textControl ? WindowText(textControl) : std::wstring();
    RECT rect;
    GetWindowRect(box, &rect);
    return "{\"hwnd\":" + Handle(box) + ",\"owner\":" + Handle(owner) +
           ",\"owner_is_main\":" + Bool(owner && owner == main) + ",\"pid\":" + Number(pid) +
           ",\"caption\":" + Quote(WindowText(box).c_str()) + ",\"text\":" + Quote(text.c_str()) +
           ",\"icon\":" + Quote(parts.icon ? IconName(parts.icon) : "none") +
           ",\"icon_handle\":" + Handle(parts.icon) + ",\"icon_rect\":" + RectJson(parts.iconRect) +
           ",\"rect\":" + RectJson(rect) + ",\"x11_window\":" + X11WindowJson(box) +
           ",\"buttons\":[" + parts.buttons + "]}";
}

BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
    BoxList* list = reinterpret_cast<BoxList*>(param);
    // Lists every visible top-level window of the dialog class #32770, whatever process owns it;
    // owner_is_main tells the tool's boxes apart.
    if (ClassOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    if (!list->items.empty()) list->items += ",";
    list->items += BoxJson(window, list->main);
    return TRUE;
}

// ---- The system's default caption -----------------------------------------

DWORD WINAPI DefaultCaptionBox(LPVOID) {
    // MessageBoxW blocks this thread until the box closes, so the thread's exit shows that the OK
    // posted by DefaultCaptionQuery took effect. The NULL caption leaves the caption to the
    // system.
    MessageBoxW(NULL, L"tavo_probe: default caption", NULL, MB_OK);
    return 0;
}

// Takes the thread's first #32770 window, visible or not; WaitForThreadBox checks visibility.
BOOL CALLBACK FindThreadBox(HWND window, LPARAM param) {
    if (ClassOf(window) != L"#32770") return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

HWND WaitForThreadBox(DWORD threadId) {
    // Polls up to 1000 times, 10 ms apart (about 10 s plus enumeration time), before giving up
    // with NULL.
    for (int i = 0; i < 1000; ++i) {
        HWND found = NULL;
        EnumThreadWindows(threadId, FindThreadBox, reinterpret_cast<LPARAM>(&found));
        if (found && IsWindowVisible(found)) return found;
        Sleep(10);
    }
    return NULL;
}

}  // namespace

std::string MainQuery(const Args& args) {
    HWND main = FindMain(args.windowClass(1).c_str());
    // A missing main window is an Ok answer with found:false, not a Fail.
    if (!main) return Ok(",\"found\":false");
    RECT rect;
    GetWindowRect(main, &rect);
    RECT client;
    GetClientRect(main, &client);
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    return Ok(",\"found\":true,\"hwnd\":" + Handle(main) +
              ",\"class\":" + Quote(ClassOf(main).c_str()) + ",\"rect\":" + RectJson(rect) +
              ",\"client\":" + RectJson(client) + StyleJson(main) +
              ",\"exstyle\":" + Number(static_cast<DWORD>(GetWindowLongW(main, GWL_EXSTYLE))) +
              ",\"visible\":" + Bool(IsWindowVisible(main) != 0) + ",\"pid\":" + Number(pid) +
              ",\"wow64\":" + Wow64Json(pid) + ",\"title\":" + Quote(WindowText(main).c_str()));
}

std::string CountQuery(const Args& args) {
    CountContext context;
    context.className = args.windowClass(1);
    context.count = 0;
    // Counts across all processes: two running copies of the tool give count 2 and both their
    // pids.
    EnumWindows(CountTop, reinterpret_cast<LPARAM>(&context));
    return Ok(",\"count\":" + Number(context.count) + ",\"pids\":[" + context.pids + "]");
}

std::string ChildrenQuery(const Args& args) {
    HWND main = FindMain(args.windowClass(1).c_str());
    // Unlike MainQuery, a missing main window is a Fail here.
    if (!main) return Fail("no main window");
    std::string items;
    WalkChildren(main, false, CollectChild, reinterpret_cast<LPARAM>(&items));
    return Ok(",\"children\":[" + items + "]");
}

std::string ComboItemsQuery(const Args& args) {
    // Here argument 1 is the control id, so the optional class moves to argument 2.
    HWND main = FindMain(args.windowClass(2).c_str());
    if (!main) return Fail("no main window");
    HWND combo = ChildWithId(main, static_cast<int>(args.number(1)));
    if (!combo) return Fail("no such control");
    // A failed send gives -1, so the loop does not run and the list is empty.
    LRESULT count = SendQuiet(combo, CB_GETCOUNT, 0, 0);
    std::string items;
    for (LRESULT i = 0; i < count; ++i) {
        if (i) items += ",";
        items += Quote(ComboItem(combo, i).c_str());
    }
    return Ok(",\"items\":[" + items + "]");
}

std::string BoxesQuery(const Args&) {
    BoxList list;
    // Looked up by the default class only, so owner_is_main always refers to the tool's main
    // window.
    list.main = FindMain(kMainClass);
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&list));
    return Ok(",\"boxes\":[" + list.items + "]");
}

// A click on button ID of a box, as the button itself reports one.
std::string PressQuery(const Args& args) {
    HWND box = args.window(1);
    int id = static_cast<int>(args.number(2));
    if (!IsWindow(box)) return Fail("no such window");
    HWND button = ChildWithId(box, id);
    // Posted to the box rather than to the button, with the button's handle as lParam. When no
    // child has that id, the message still goes, with a zero lParam. Ok means only that it was
    // queued.
    if (!PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button)))
        return Fail("post failed");
    return Ok();
}

// WM_CLOSE posted, as the system sends it for Alt+F4 or the taskbar.
std::string CloseQuery(const Args& args) {
    HWND main = FindMain(args.windowClass(1).c_str());
    if (!main) return Fail("no main window");
    // Posted, so Ok means only that WM_CLOSE was queued, not that the window closed.
    return PostMessageW(main, WM_CLOSE, 0, 0) ? Ok() : Fail("post failed");
}

std::string ForegroundQuery(const Args&) {
    HWND window = GetForegroundWindow();
    // With no foreground window, the handle is null and the class empty.
    return Ok(",\"hwnd\":" + Handle(window) +
              ",\"class\":" + Quote(window ? ClassOf(window).c_str() : L""));
}

// A box with a null caption, shown from a thread of the probe, read with
// GetWindowTextW and closed: what the system shows as its default caption.
std::string DefaultCaptionQuery(const Args&) {
    DWORD threadId = 0;
    KernelHandle thread(CreateThread(NULL, 0, DefaultCaptionBox, NULL, 0, &threadId));
    if (!thread.valid()) return Fail("no thread");
    // Only the new thread's windows are searched, so a box of another process is never taken for
    // the probe's own.
    HWND box = WaitForThreadBox(threadId);
    if (!box) {
        // The thread is ended, since its MessageBoxW may still be blocking it.
        TerminateThread(thread.get(), 1);
        return Fail("the probe's box did not show");
    }
    wchar_t caption[256] = {0};
    GetWindowTextW(box, caption, 256);
    // OK ends MessageBoxW and with it the thread, which is waited on for up to 10 s so the box is
    // gone before the caption is returned.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ChildWithId(box, IDOK)));
    if (WaitForSingleObject(thread.get(), 10000) != WAIT_OBJECT_0)
        return Fail("the probe's box did not close");
    return Ok(",\"caption\":" + Quote(caption));
}

// A new text with WM_SETTEXT (marshalled across processes), as another
// program can give one: a button's caption longer than the tool draws.
std::string SetTextQuery(const Args& args) {
    HWND window = args.window(1);
    std::wstring text = args.wide(2);
    if (!IsWindow(window)) return Fail("no such window");
    // result is WM_SETTEXT's own return, or -1 on a timeout. The text is read back to show what
    // the window kept.
    LRESULT result = SendQuiet(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return Ok(",\"result\":" + Number(result) + ",\"text\":" + Quote(WindowText(window).c_str()));
}

// A window painted before the X server showed it stays black on the bench's
// screen: its own thread paints it again.
std::string RedrawQuery(const Args& args) {
    HWND window = args.window(1);
    if (!IsWindow(window)) return Fail("no such window");
    // Marks the client area, its background and the non-client frame of the window and all its
    // children for painting; the painting itself happens when the window's own thread next handles
    // its messages.
    RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return Ok();
}
