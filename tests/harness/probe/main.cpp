// tavo_probe: looks at the running tool from outside, through the window
// system, the spooler and the process list, and answers in JSON lines.
//
//   tavo_probe.exe QUERY ARGS...   one query, one answer line; then, when
//                                  it started sends, their results ("sent")
//                                  once they are done. Exit code 0 when the
//                                  answer is "ok": true, 1 when not, 2 for
//                                  an unknown query or none.
//   tavo_probe.exe serve           queries on standard input, one per line
//                                  (arguments separated by tabs), one answer
//                                  line each, flushed at once; "quit" ends it
//
// Every answer is one JSON object with "ok": true or false. The queries,
// by concern, are listed in kQueries below and by tavo_probe.exe --help.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "input.h"
#include "json.h"
#include "processes.h"
#include "query.h"
#include "screen.h"
#include "spooler.h"
#include "window.h"

namespace {

// kOneShotOnly marks queries that Serve refuses: leak writes several answer lines, and lock reads
// standard input until it ends, which would swallow the queries that follow.
enum Mode { kAnyMode, kOneShotOnly };

struct QueryEntry {
    const char* name;
    Query run;
    Mode mode;
    const char* usage;
};

// --help prints the entries in this order, and FindQuery matches names exactly, case included.
const QueryEntry kQueries[] = {
    // Windows and message boxes (window.cpp)
    {"main", MainQuery, kAnyMode,
     "main [CLASS]                 the top-level window of CLASS (TAVO_WIN32): place, styles,\n"
     "                             pid, whether it is a 32-bit process under WOW64"},
    {"count", CountQuery, kAnyMode,
     "count CLASS                  how many top-level windows have CLASS, and their pids"},
    {"children", ChildrenQuery, kAnyMode,
     "children [CLASS]             the main window's child controls; a dropped combo box's\n"
     "                             list with its geometry, the system's colours, its X window"},
    {"comboitems", ComboItemsQuery, kAnyMode,
     "comboitems ID [CLASS]        the texts of a combo box's entries"},
    {"boxes", BoxesQuery, kAnyMode,
     "boxes                        visible dialogs (#32770): owner, caption, text (control\n"
     "                             0xFFFF), icon, buttons, the X window Wine shows it in"},
    {"press", PressQuery, kAnyMode,
     "press BOX ID                 posts a click on button ID of BOX"},
    {"close", CloseQuery, kAnyMode,
     "close [CLASS]                posts WM_CLOSE (a close through the system)"},
    {"foreground", ForegroundQuery, kAnyMode, "foreground                   the foreground window"},
    {"defaultcaption", DefaultCaptionQuery, kAnyMode,
     "defaultcaption               the caption the system gives a box shown with none"},
    {"settext", SetTextQuery, kAnyMode,
     "settext HWND TEXT            WM_SETTEXT to a window; its text read back"},
    {"redraw", RedrawQuery, kAnyMode,
     "redraw HWND                  has a window (and its children) repainted"},
    // Input (input.cpp)
    {"devchange", DevChangeQuery, kAnyMode,
     "devchange WPARAM [CLASS] [RECORD]  sends WM_DEVICECHANGE from a thread of its own;\n"
     "                             RECORD usbprint or usbdevice: lParam points at a device-\n"
     "                             interface record of that class, otherwise it is null"},
    {"command", CommandQuery, kAnyMode,
     "command ID CODE [CLASS]      sends WM_COMMAND (low word ID, high CODE) from a thread"},
    {"post", PostQuery, kAnyMode,
     "post ID...                   posts WM_COMMAND ID to the main window for each ID"},
    {"sent", SentQuery, kAnyMode, "sent                         results of the sends started"},
    // Screen reads and drawing (screen.cpp)
    {"systemicon", SystemIconQuery, kAnyMode,
     "systemicon NAME R G B        a system icon drawn over a colour"},
    {"text", TextQuery, kAnyMode,
     "text W H TEXT [FLAGS [INK [PAPER]]]  TEXT drawn as the tool draws its texts (UiFont,\n"
     "                             DrawTextW FLAGS, hex RGB colours; \\r \\n \\\\ in TEXT):\n"
     "                             pixels, face name, characters without a glyph"},
    {"row", RowQuery, kAnyMode, "row HWND ROW                 the window's screen row ROW now"},
    {"firstframe", FirstFrameQuery, kAnyMode,
     "firstframe HWND ROW MS       sends Install, then the first screen row ROW of HWND that\n"
     "                             shows a dot"},
    {"stall", StallQuery, kAnyMode,
     "stall HWND MS ROW            suspends the window's thread MS ms; its row ROW before\n"
     "                             and at its first change after"},
    // The spooler (spooler.cpp)
    {"addprinter", AddPrinterQuery, kAnyMode,
     "addprinter NAME DRIVER PORT [ATTRIBUTES]  a printer with a file port"},
    {"delprinter", DeletePrinterQuery, kAnyMode,
     "delprinter NAME [driver]     deletes a printer (missing is fine), and its driver"},
    {"printers", PrintersQuery, kAnyMode,
     "printers                     the local printers with driver and port"},
    // Processes (processes.cpp)
    {"procs", ProcsQuery, kAnyMode, "procs                        every process: pid, parent, exe"},
    {"terminate", TerminateQuery, kAnyMode, "terminate PID                ends a process by id"},
    {"endinstallers", EndInstallersQuery, kAnyMode,
     "endinstallers DIR            ends install32/64.exe started from DIR"},
    {"resources", ResourcesQuery, kAnyMode,
     "resources PID                GDI and USER objects (and how counted), handles, memory"},
    {"gdiself", GdiSelfQuery, kAnyMode,
     "gdiself                      the GDI count checked on 100 brushes of the probe's own"},
    {"leak", LeakQuery, kOneShotOnly,
     "leak KIND COUNT [CLASS]      COUNT repaints, panel cycles or close-ups (KIND repaint,\n"
     "                             panel, closeup); the objects at each tenth, one line each"},
    {"lock", LockQuery, kOneShotOnly,
     "lock FILE                    holds FILE open with no sharing until standard input ends;\n"
     "                             writes \"locked\" once it does"},
};

// A linear search that returns the first entry with the name, or NULL when there is none.
const QueryEntry* FindQuery(const std::string& name) {
    for (const QueryEntry& entry : kQueries)
        if (name == entry.name) return &entry;
    return NULL;
}

void PrintUsage(FILE* out) {
    fputs("usage: tavo_probe QUERY ARGS... | tavo_probe serve\n\nqueries:\n", out);
    for (const QueryEntry& entry : kQueries) {
        // Indented by two, continuation lines included.
        fputs("  ", out);
        // Two spaces follow each newline in a usage text, so continuation lines keep the same
        // indent as the first line.
        for (const char* c = entry.usage; *c; ++c) {
            fputc(*c, out);
            if (*c == '\n') fputs("  ", out);
        }
        fputc('\n', out);
    }
}

// Always returns at least one part, and empty fields are kept: "count\tX\t" gives "count", "X" and
// "".
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

void Serve() {
    char line[8192];
    while (fgets(line, sizeof line, stdin)) {
        size_t length = strlen(line);
        while (length && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
        if (!length) continue;
        std::vector<std::string> args = SplitTabs(line);
        // quit is answered with ok before the loop ends, so the caller sees it was taken.
        if (args[0] == "quit") {
            Answer(Ok());
            return;
        }
        const QueryEntry* query = FindQuery(args[0]);
        if (!query)
            Answer(Fail("unknown command " + args[0]));
        else if (query->mode == kOneShotOnly)
            Answer(Fail(args[0] + " runs only from the command line"));
        else
            Answer(query->run(Args(args)));
    }
}

}  // namespace

// The one-shot path: "serve" and "--help" count only as the first argument, and neither is an
// entry in kQueries.
int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && lstrcmpW(argv[1], L"serve") == 0) {
        Serve();
        return 0;
    }
    if (argc >= 2 && lstrcmpW(argv[1], L"--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    std::vector<std::string> args;
    // Arguments are converted to UTF-8, and args[0] keeps the query name, so each query reads its
    // own arguments from index 1.
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    const QueryEntry* query = args.empty() ? NULL : FindQuery(args[0]);
    if (!query) {
        // With no arguments, args[0] is never read. Usage goes to standard error so that standard
        // output carries only JSON lines, and the exit code is 2 in both cases.
        Answer(Fail(args.empty() ? "no command" : "unknown command " + args[0]));
        PrintUsage(stderr);
        return 2;
    }
    std::string answer = query->run(Args(args));
    Answer(answer);
    // A send's thread may still be waiting on the tool. Each is waited on for up to 600 s, and
    // then a second line reports every send's result.
    if (AnySends()) {
        WaitForSends();
        Answer(SentQuery(Args(args)));
    }
    // The exit code follows only the first answer; the results in the "sent" line do not change
    // it.
    return IsOk(answer) ? 0 : 1;
}
