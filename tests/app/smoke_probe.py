"""The smoke tests' view of tavo_probe (tests/harness/probe): waits on the
probe's queries and key=value lines for a shell to read.

    smoke_probe.py PROBE RUNNER... -- window MS [HEIGHT]
        waits until the main window is visible (and HEIGHT tall): class,
        x, y, w, h, client_w, client_h, style, exstyle, dots_visible (the
        dots panel, control 1100) and wow64 (1 for a 32-bit process under
        WOW64, 0 for not, ? when it cannot be asked)
    smoke_probe.py PROBE RUNNER... -- box MS
        waits for a message box of the tool's process (TavoSetup.exe): its
        text, caption and owner (main, other or none); then presses OK and
        waits until it is gone
    smoke_probe.py PROBE RUNNER... -- dropped ID MS
        waits until the list of combo box ID has dropped down
    smoke_probe.py PROBE RUNNER... -- QUERY ARGS...
        any other query, run once: the answer's fields as key=value lines
        (a list of sends as sent_done, true when all are done)

Exit code 0 when seen, 2 at the deadline (with "timeout:" and what was
seen), 1 when the probe answers with an error.
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from tavo_harness import Probe  # noqa: E402

TOOL_IMAGE = "tavosetup.exe"
DOTS_PANEL_ID = 1100
IDOK = 1


class Runner:
    """What tavo_harness.Probe asks of a bench: the command and environment
    that run a Windows program under the smoke test's Wine runner."""

    def __init__(self, runner):
        self.runner = runner

    def wine_command(self, program, *args):
        return self.runner + [program] + list(args)

    def env(self):
        return dict(os.environ)


def poll(ms, look):
    """Calls `look` until it returns something other than None, or until
    MS milliseconds have passed (then None)."""
    deadline = time.monotonic() + ms / 1000.0
    while True:
        seen = look()
        if seen is not None or time.monotonic() >= deadline:
            return seen
        time.sleep(0.05)


def window(probe, ms, height=None):
    last = {}

    def look():
        main = probe.main()
        last.update(main)
        if not main.get("found") or not main["visible"]:
            return None
        left, top, right, bottom = main["rect"]
        return main if height is None or bottom - top == height else None

    main = poll(ms, look)
    if main is None:
        rect = last.get("rect", [0, 0, 0, 0])
        print("timeout: window %s, height %d" % ("found" if last.get("found") else "missing",
                                                 rect[3] - rect[1]))
        return 2
    left, top, right, bottom = main["rect"]
    dots = probe.children().get(DOTS_PANEL_ID, {})
    wow64 = {True: "1", False: "0"}.get(main["wow64"], "?")
    print("class=%s\nx=%d\ny=%d\nw=%d\nh=%d\nclient_w=%d\nclient_h=%d" % (
        main["class"], left, top, right - left, bottom - top, main["client"][2], main["client"][3]))
    print("style=0x%08X\nexstyle=0x%08X\ndots_visible=%d\nwow64=%s" % (
        main["style"], main["exstyle"], 1 if dots.get("visible") else 0, wow64))
    return 0


def tool_box(probe):
    tool_pids = {p["pid"] for p in probe.procs() if p["exe"].lower() == TOOL_IMAGE}
    for box in probe.boxes():
        if box["pid"] in tool_pids:
            return box
    return None


def box(probe, ms):
    started = time.monotonic()
    found = poll(ms, lambda: tool_box(probe))
    if found is None:
        print("timeout: no message box")
        return 2
    owner = "none" if not found["owner"] else "main" if found["owner_is_main"] else "other"
    print("text=%s\ncaption=%s\nowner=%s" % (found["text"], found["caption"], owner))
    probe.query("press", found["hwnd"], IDOK)
    left = ms + 5000 - (time.monotonic() - started) * 1000
    gone = poll(max(left, 0), lambda: True if all(b["hwnd"] != found["hwnd"] for b in probe.boxes())
                else None)
    if gone is None:
        print("timeout: the box stays")
        return 2
    return 0


def dropped(probe, control_id, ms):
    if poll(ms, lambda: True if probe.children().get(control_id, {}).get("dropped") else None) is None:
        print("timeout: not dropped")
        return 2
    return 0


def once(runner, exe, args):
    """One query, run to its end (a send's result included)."""
    result = subprocess.run(runner.wine_command(exe, *args), env=runner.env(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        if not line.strip():
            continue
        answer = json.loads(line)
        for key, value in answer.items():
            if key == "sent":
                print("sent_done=%s" % ("true" if all(s["done"] for s in value) else "false"))
            elif not isinstance(value, (list, dict)):
                print("%s=%s" % (key, json.dumps(value) if isinstance(value, bool) else value))
    return result.returncode


def main(argv):
    exe, rest = argv[1], argv[2:]
    split = rest.index("--")
    runner, args = Runner(rest[:split]), rest[split + 1:]
    waits = {"window": lambda p: window(p, int(args[1]), int(args[2]) if len(args) > 2 else None),
             "box": lambda p: box(p, int(args[1])),
             "dropped": lambda p: dropped(p, int(args[1]), int(args[2]))}
    if args[0] not in waits:
        return once(runner, exe, args)
    probe = Probe(runner, exe)
    try:
        return waits[args[0]](probe)
    finally:
        probe.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
