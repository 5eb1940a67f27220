"""What every case of the outside suites works with: the bench, the probe, X
input and screenshots, throwaway packages, the tool's runs, printers,
message boxes, shell associations and locked files. Everything a case
starts is ended in cleanup(), which the runner calls after every case."""

import os
import shutil
import subprocess

from expected import (kButtonLeft, kButtonTop, kClassName, kColourBackground, kDemoModel, kHeightResult,
                      kIdDotsPanel, kIdInstall, kInstallers, kSettingListIds, kTextInstalledCountFormat)
from looks import look_of
from runner import check
from tavo_harness import (Bench, end_windows_processes, FifoPort, group_state, LeftoverBox, Package, Probe,
                          spooler_jobs, SPOOLER_TRACE, stays, Tool, wait_for, WaitTimeout, windows_path, X)

# expect_box(caption=SYSTEM_CAPTION): the caption the system gives a box
# shown without one.
SYSTEM_CAPTION = object()


class Context:
    """A suite's context. `demo_package` (the suite says) makes packages
    with the demo package's INF and manual unless a case gives its own;
    otherwise they get a generated INF and a stand-in manual."""

    def __init__(self, args, demo_package=True):
        self.args = args
        self.bench = Bench(args.bench)
        self.work = os.path.abspath(args.work)
        os.makedirs(self.work, exist_ok=True)
        self.probe = Probe(self.bench, args.probe, os.path.join(self.work, "probe-stderr.txt"))
        self.tools = []
        self.packages = []
        self.log_path = os.path.join(self.work, "installer-log.txt")
        self.x = X(self.bench)
        self.demo_package = demo_package
        self.registry_undo, self.fifos, self.lockers, self.added_printers = [], [], [], []
        self.ports_made = 0
        self.texts = {}  # texts drawn by the probe, asked once per suite
        self.seen = []  # what the user saw, in words, for the hardening report
        self.notes = []  # printed under the case's line
        demo = args.demo_package or ""
        self.demo_inf = os.path.join(demo, "data", "oemprnt.inf")
        self.demo_manual = os.path.join(demo, "data", "说明书.docx")
        # The reference images the build made (BUILD/resources/art).
        self.art = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.tool))), "resources", "art")

    # -- the tool's runs and its main window -------------------------------
    def installer_env(self, **steer):
        """The installer logs its command line; TAVO_INSTALLER_<KEY> steers it."""
        env = {"TAVO_INSTALLER_LOG": windows_path(self.log_path)}
        for key, value in steer.items():
            env["TAVO_INSTALLER_" + key.upper()] = value
        return env

    def start(self, pkg, env=None, cwd=None, wait=True, stderr_path=None):
        """Starts the tool of `pkg` (in its own directory unless `cwd`) and
        waits for its window."""
        full = self.installer_env()
        full.update(env or {})
        # Kept so that a run that ends before its window can say why.
        stderr_path = stderr_path or os.path.join(self.work, "tool-stderr-%d.txt" % len(self.tools))
        tool = Tool(self.bench, pkg.exe, cwd=cwd or pkg.path, env=full, stderr_path=stderr_path)
        self.tools.append(tool)
        if wait:
            self.wait_window()
        return tool

    def start_traced(self, pkg, env=None, cwd=None, wait=True):
        """start(), with the spooler's trace of the tool's process kept in
        self.trace_path: spooler_jobs() reads the raw jobs it sent from it."""
        self.trace_path = os.path.join(self.work, "spooler-trace-%d.txt" % len(self.tools))
        return self.start(pkg, env=dict(env or {}, WINEDEBUG=SPOOLER_TRACE), cwd=cwd, wait=wait,
                          stderr_path=self.trace_path)

    def spooler_jobs(self):
        """The raw jobs the tool started by start_traced() gave the spooler."""
        return spooler_jobs(self.trace_path)

    def main(self):
        return self.probe.main(kClassName)

    def state_of_runs(self):
        """Where the case's tool runs stood, for the report of a failed case
        (a wait that timed out says what it waited for, not why): each run's
        Unix process and its threads' waits, the prefix's Windows processes
        and the main window."""
        parts = []
        for tool in self.tools:
            code = tool.proc.poll()
            if code is None:
                parts.append("tool run %d running: %s" % (tool.pid, group_state(tool.pid)))
            else:
                parts.append("tool run %d exited %d, standard error %s" % (tool.pid, code, tool.stderr_tail()))
        try:
            parts.append("Windows processes: " + " ".join(sorted("%s(%d)" % (p["exe"], p["pid"]) for p in self.probe.procs())))
            m = self.main()
            parts.append("main window: " + ("%s, pid %d" % ("visible" if m["visible"] else "hidden", m["pid"])
                                            if m.get("found") else "none"))
            parts.append("message boxes: %s" % [b["text"] for b in self.probe.boxes()])
        except Exception as e:
            parts.append("probe failed: %s" % e)
        return "; ".join(parts)

    def wait_window(self, timeout=40):
        """The main window once it is visible. A tool run that ends before
        any main window shows fails the wait at once, with its exit code."""
        def shown():
            m = self.main()
            if m.get("found") and m["visible"]:
                return m
            code = self.tools[-1].proc.poll() if self.tools else None
            if code is not None and not m.get("found"):
                # Exit code 1 is also a second copy's: say what windows of the
                # class there were.
                raise WaitTimeout("the tool ended with exit code %d before its main window showed (windows "
                                  "of its class now: %s)" % (code, self.probe.query("count", kClassName)))
            return None
        m = wait_for(shown, timeout, "the main window")
        # Painted: the background shows left of the logo.
        wait_for(lambda: self.shot_pixel(3, 3) == kColourBackground, 10, "the window to be painted")
        return m

    def rect(self):
        m = self.main()
        return tuple(m["rect"]) if m.get("found") else None

    def height(self):
        r = self.rect()
        return r[3] - r[1] if r else None

    def wait_height(self, height, timeout=30):
        return wait_for(lambda: self.height() == height, timeout, "window height %d" % height)

    def seen_icon(self, box, timeout=5):
        """The system icon that `box` shows ("none" for none), read from the
        box's own pixels; fails when it cannot be told within `timeout`."""
        x = X(self.bench)
        return wait_for(lambda: self.probe.box_icon(box, x.window_shot(box["x11_window"])), timeout,
                        "the icon of box %r told by its pixels" % box["text"])

    def no_box(self, duration=1.5):
        stays(lambda: not self.probe.boxes(), duration, "no message box")

    def log_lines(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\r\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def end_runs(self, installers=kInstallers):
        """Closes any box, ends every tool run and any installer left running,
        each by its id, and waits until no window of them is left. A box
        still open at the end of a case is one the case did not expect:
        after everything is closed (so the next case starts clean) that
        fails the case (LeftoverBox)."""
        leftover = self.probe.boxes()
        for box in leftover:
            try:
                self.probe.query("press", box["hwnd"], 1)
            except Exception:
                pass
        for tool in self.tools:
            tool.end()
        self.tools = []
        end_windows_processes(self.probe, set(installers))
        wait_for(lambda: not self.main().get("found"), 20, "no main window left")
        wait_for(lambda: not self.probe.boxes(), 20, "no message box left")
        if leftover:
            raise LeftoverBox("message box left open at the end of the case: %s"
                              % ", ".join("%r (caption %r)" % (b["text"], b["caption"]) for b in leftover))

    # -- packages ----------------------------------------------------------
    def package(self, name="pkg", path=None, **kw):
        if self.demo_package:
            if not {"inf", "models", "section"} & set(kw) and os.path.exists(self.demo_inf):
                with open(self.demo_inf, encoding="utf-8-sig", errors="replace") as f:
                    kw["inf"] = f.read()
            if "manual_source" not in kw and os.path.exists(self.demo_manual):
                kw["manual_source"] = self.demo_manual
        kw.setdefault("section", self.args.section)
        pkg = Package(path or os.path.join(self.work, name), self.args.tool,
                      [self.args.install32, self.args.install64], **kw)
        self.packages.append(pkg)
        return pkg

    # -- screen ------------------------------------------------------------
    def shot(self):
        return self.x.shot()

    def shot_pixel(self, wx, wy):
        r = self.rect()
        return self.shot().pixel(r[0] + wx, r[1] + wy) if r else None

    def window_pixels(self, screen=None):
        """A function (wx, wy) -> RGB over a screenshot of now."""
        s = screen or self.shot()
        r = self.rect()
        return lambda wx, wy: s.pixel(r[0] + wx, r[1] + wy)

    def button_look(self, bid, pixels=None):
        return look_of(pixels or self.window_pixels(), kButtonLeft[bid], kButtonTop)

    # -- input -------------------------------------------------------------
    def park(self):
        """The pointer away from the window (no hover anywhere)."""
        self.x.move(5, 5)

    def to_window(self, wx, wy):
        r = self.rect()
        self.x.move(r[0] + wx, r[1] + wy)

    def drag_by_logo(self):
        """A user's drag with the left button by the logo, 60 px right and
        40 down; returns the window's rectangle once it has moved."""
        before = self.rect()
        self.to_window(150, 40)
        x0, y0 = before[0] + 150, before[1] + 40
        self.x.down(1)
        for i in range(1, 7):
            self.x.move(x0 + 10 * i, y0 + 7 * i)
        self.x.up(1)
        return wait_for(lambda: self.rect()[:2] != before[:2] and self.rect(), 10, "the window to follow the drag")

    def hover(self, bid):
        """Moves onto button `bid` (from where the pointer is) and waits for
        its hover look: the move has armed it."""
        bx = kButtonLeft[bid]
        spot = [0]

        def nudge_and_look():
            # Moves again on every poll: a move that came before the window
            # took input is not lost for good.
            spot[0] ^= 1
            self.to_window(bx + 20 + spot[0] * 2, kButtonTop + 20 + spot[0] * 2)
            return self.button_look(bid) == "hover"
        wait_for(nudge_and_look, 10, "hover look of button %d" % bid)

    def click(self, bid):
        """A user's click on button `bid`: onto it, press, release."""
        self.park()
        # The pointer left: the button loses its hover look (a look left from
        # the click before would otherwise pass for the new hover).
        wait_for(lambda: self.button_look(bid) != "hover", 10, "button %d to lose its hover look" % bid)
        self.hover(bid)
        self.x.down(1)
        self.x.up(1)

    def command(self, cid, code=0):
        """WM_COMMAND sent by the probe, as the button would send it."""
        self.probe.query("command", cid, code)

    def send_command(self, cid, code):
        """WM_COMMAND (low word cid, high word code) from the probe; returns
        once the tool's handler has returned."""
        n = self.probe.query("command", cid, code)["send"]
        wait_for(lambda: self.probe.query("sent")["sent"][n]["done"], 10, "command %d/%d handled" % (cid, code))

    # -- the tool's state ----------------------------------------------------
    def responsive(self):
        """The tool answers: a query of its lists comes back with their selection."""
        kids = self.probe.children()
        check(all(lid in kids for lid in kSettingListIds), "the tool's lists did not answer")
        return kids

    def selections(self):
        kids = self.responsive()
        return [kids[lid]["cursel"] for lid in kSettingListIds]

    def wait_installed(self, timeout=30):
        """The result band up and the installation thread done (its dots
        panel hidden): a command sent earlier would find the tool busy."""
        self.wait_height(kHeightResult, timeout)
        wait_for(lambda: self.probe.children()[kIdDotsPanel]["visible"] is False, timeout, "the installation to end")

    def install_to_result_band(self, pkg):
        """Starts the tool of `pkg` and installs with an installer that leaves
        one printer, by a click: the result band shows."""
        self.start(pkg, env=self.installer_env(printers=1))
        self.click(kIdInstall)
        self.expect_box(kTextInstalledCountFormat % 1, caption="", owner="main")
        self.wait_installed()

    # -- boxes -------------------------------------------------------------
    def expect_box(self, text, icon=None, caption=None, owner=None, press=True, timeout=30):
        """Waits for the message box that says `text` and checks what the
        arguments ask, nothing else: `icon` "none", "error", "warning",
        "information" or "question", told by the box's pixels; `caption` ""
        (an empty caption) or SYSTEM_CAPTION (the one the system gives a box
        shown without one); `owner` "main" (owned by the tool's main window)
        or "none". Then presses its button unless `press` is False."""
        box = self.probe.wait_box(text, timeout)
        self.seen.append("box %r" % text)
        check(box["text"] == text, "box text %r" % box["text"])
        if icon is not None:
            self.check_icon(box, icon)
        if caption is SYSTEM_CAPTION:
            want = self.probe.default_caption()
            check(box["caption"] == want, "box %r caption: expected the system's default %r, seen %r"
                  % (text, want, box["caption"]))
        elif caption is not None:
            check(box["caption"] == caption, "box %r caption: expected %r, seen %r" % (text, caption, box["caption"]))
        if owner == "main":
            check(box["owner_is_main"], "box %r owner: expected the main window" % text)
        elif owner is not None:
            check(box["owner"] == 0, "box %r owner: expected none, seen %s" % (text, box["owner"]))
        if press:
            self.probe.press(box)
        return box

    def check_icon(self, box, icon):
        """The box shows `icon` ("none" for none), told from its pixels."""
        seen = self.seen_icon(box)
        check(seen == icon, "box %r icon: expected %s, seen %s" % (box["text"], icon, seen))
        if icon == "none" and box["icon_rect"][2] > box["icon_rect"][0]:
            # No icon control shows one; nor do the pixels where one would be.
            drawn = self.probe.icon_by_pixels(box, self.x.window_shot(box["x11_window"]))
            check(drawn is None, "box %r shows the %s icon by its pixels" % (box["text"], drawn))

    def next_box(self, timeout=30):
        return wait_for(lambda: (self.probe.boxes() or [None])[0], timeout, "a message box")

    # -- shell associations --------------------------------------------------
    def set_association(self, key, handler_exe):
        """HKCR\\key\\shell\\open\\command -> "handler" "%1"; undone in cleanup."""
        self.bench.reg("add", "HKCR\\%s\\shell\\open\\command" % key, "/ve", "/d",
                       '"%s" "%%1"' % windows_path(handler_exe), "/f")
        self.registry_undo.append(("delete", key))

    def remove_key(self, key):
        """Deletes HKCR\\key after exporting it; restored in cleanup."""
        saved = os.path.join(self.work, "saved-%s.reg" % key.replace("\\", "_").replace(".", "_"))
        if self.bench.reg("export", "HKCR\\" + key, windows_path(saved), "/y") == 0:
            self.registry_undo.append(("import", saved))
        self.bench.reg("delete", "HKCR\\" + key, "/f")

    def logging_handler(self):
        """A program that logs its command line (the reference installer with
        TAVO_INSTALLER_EXIT=0), for registering where the shell looks."""
        path = os.path.join(self.work, "handler", "install32.exe")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(self.args.install32, path)
        return path

    # -- printers ----------------------------------------------------------
    def add_printer(self, name, driver=kDemoModel, attributes=0, port=None):
        """A printer with a file port (the port keeps its last job); returns
        the port's path."""
        if port is None:
            port = os.path.join(self.work, "port-%d.prn" % self.ports_made)
            self.ports_made += 1
        if os.path.isfile(port):
            os.remove(port)
        self.added_printers.append(name)
        self.probe.add_printer(name, driver, port, attributes)
        return port

    def add_watched_printer(self, name, driver=kDemoModel, attributes=0, port=None):
        """A printer whose port is a FIFO with a reader (FifoPort): every job
        it gets is kept, duplicates included. `port` reuses a FifoPort."""
        if port is None:
            port = FifoPort(os.path.join(self.work, "port-%d.fifo" % len(self.fifos)))
            self.fifos.append(port)
        self.added_printers.append(name)
        self.probe.add_printer(name, driver, port.path, attributes)
        return port

    # -- locks -------------------------------------------------------------
    def lock(self, path):
        """Holds `path` open with no sharing in another Windows process."""
        proc = subprocess.Popen(self.bench.wine_command(self.args.probe, "lock", windows_path(path)),
                                env=self.bench.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.lockers.append(proc)
        line = proc.stdout.readline().decode().strip()
        check(line == "locked", "the locker could not lock %s: %r" % (path, line))
        return proc

    # -- cleanup -----------------------------------------------------------
    def cleanup(self):
        try:
            self.end_runs(kInstallers)
        finally:
            self.clean_the_rest()

    def clean_the_rest(self):
        for proc in self.lockers:
            proc.stdin.close()
            proc.wait(timeout=20)
        self.lockers = []
        # By name first: a printer that breaks the enumeration (a name of 255
        # characters) would hide every other one from a listing.
        for name in self.added_printers:
            self.probe.delete_printer(name)
        self.added_printers = []
        self.probe.delete_all_printers()
        for fifo in self.fifos:  # the tool has ended: nothing sends any more
            fifo.close()
        self.fifos = []
        for action, what in reversed(self.registry_undo):
            if action == "delete":
                self.bench.reg("delete", "HKCR\\" + what, "/f")
            else:
                self.bench.reg("import", windows_path(what))
        self.registry_undo = []
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        for pkg in self.packages:
            pkg.remove()
        self.packages = []

    def close(self):
        try:
            self.cleanup()
        finally:
            self.probe.close()


def read_port(path):
    """What a file port holds (its last job), or None when there is no file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None
