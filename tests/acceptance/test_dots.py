#!/usr/bin/env python3
"""The dots' timer, seen from outside: a system whose timer service refuses
(the line on standard output), a drag between the place's read and the
resize to 220, two ticks before one paint, and the first frame after each
reset."""
import contextlib
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from expected import (kColourDot, kHeightCollapsed, kHeightInstalling, kIdDotsPanel, kIdInstall,
                      kTextInstalledCountFormat, kTextNoNewPrinter)  # noqa: E402
from runner import Case, check, run  # noqa: E402
from context import Context  # noqa: E402
from tavo_harness import is_x86_program, stays, wait_for, windows_path  # noqa: E402
from dot_track import frame_places, PLACES, sample_frames  # noqa: E402


@contextlib.contextmanager
def stand_in_winmm(ctx):
    """The tool loads winmm from System32 only, so a case that needs another
    timer service plants stand_in_winmm.c's winmm.dll in the prefix's
    System32 of the tool's bitness (the prefix's own file is put back
    afterwards); yields the environment that has the tool's process alone
    take it (WINEDLLOVERRIDES=winmm=n)."""
    fake = ctx.args.stand_in_winmm
    check(fake and os.path.exists(fake), "no stand-in winmm.dll (%s): build the target tavo_stand_in_winmm" % fake)
    windows = os.path.join(ctx.bench.prefix, "drive_c", "windows")
    wow = os.path.join(windows, "syswow64")
    system = wow if is_x86_program(ctx.args.tool) and os.path.isdir(wow) else os.path.join(windows, "system32")
    target = os.path.join(system, "winmm.dll")
    saved = os.path.join(ctx.work, "winmm.dll.saved")
    shutil.copyfile(target, saved)
    try:
        shutil.copyfile(fake, target)
        yield {"WINEDLLOVERRIDES": "winmm=n"}
    finally:
        shutil.copyfile(saved, target)


def no_timer_line_on_standard_output(ctx):
    """timeSetEvent makes no timer: "time ID is not created" on standard
    output, the installer is not run, the window does not change: a system
    whose timer service refuses, seen from outside."""
    with stand_in_winmm(ctx) as override:
        tool = ctx.start(ctx.package(), env=dict(ctx.installer_env(exit=0), **override))
        ctx.click(kIdInstall)
        stays(lambda: ctx.height() == kHeightCollapsed and not ctx.probe.boxes() and not ctx.log_lines()
              and not ctx.probe.children()[kIdDotsPanel]["visible"], 2.0, "no installation and no change")
        ctx.probe.query("close")
        check(tool.wait_exit(20) == 0, "exit code after the close")
        out = tool.stdout()
        check(out == "time ID is not created\n", "standard output %r, expected the one line" % out)


def drag_before_the_220_resize_is_undone(ctx):
    """The installation reads the window's place once, before it starts the
    timer, and the resize to 220 that follows the timer's start keeps that
    place: a drag in between is undone by the resize. The stand-in timer
    service holds timeSetEvent at a gate while the case drags, so the drag
    falls between the read and the resize."""
    gate = os.path.join(ctx.work, "timer-gate")
    shutil.rmtree(gate, ignore_errors=True)
    os.makedirs(gate)
    with stand_in_winmm(ctx) as override:
        env = dict(ctx.installer_env(delay_ms=1500, printers=1), TAVO_TIMER_GATE=windows_path(gate),
                   **override)
        ctx.start(ctx.package(), env=env)
        before = ctx.rect()
        ctx.click(kIdInstall)
        wait_for(lambda: os.path.exists(os.path.join(gate, "entered")), 10, "the installation to start its timer")
        check(ctx.height() == kHeightCollapsed, "the window is %d tall before the timer runs, expected 180" % ctx.height())
        moved = ctx.drag_by_logo()
        check(moved[2] - moved[0] == 420 and moved[3] - moved[1] == 180, "the drag changed the size: %s" % (moved,))
        open(os.path.join(gate, "open"), "w").close()
        after = ctx.wait_height(kHeightInstalling) and ctx.rect()
        check(after[:2] == before[:2],
              "after the resize to 220 the window is at %s, expected back at %s (dragged to %s)"
              % (after[:2], before[:2], moved[:2]))
        ctx.expect_box(kTextInstalledCountFormat % 1, "information", caption="", owner="main")


def places_of(f):
    """The places of frame f, as a set."""
    return set(frame_places(f))


def blue_of_row(hex_row):
    """Places whose dot centre (x 6v + 3 in the panel, row 3) is light blue."""
    rgb = bytes.fromhex(hex_row)
    return set(v for v in PLACES if tuple(rgb[(6 * v + 3) * 3:(6 * v + 3) * 3 + 3]) == kColourDot)


def painted_frames(f, k):
    """The frames of k paints in a row ending with frame f."""
    return range(f - k + 1, f + 1)


def after_paints(before, f, k):
    """The panel after k paints in a row ending with frame f, starting from
    the places in before: each paint of frame g covers the places of g - 1
    and draws those of g."""
    state = set(before)
    for g in painted_frames(f, k):
        state = (state - places_of(g - 1)) | places_of(g)
    return state


def stall_explanations(before, after, most_paints=3):
    """Each (f, k) such that k paints in a row, one to most_paints, turn
    before into exactly after, the last of them showing frame f and the
    first a frame at least two ticks past the one before showed (a tick
    skipped). A slow read can let more than one paint pass before it."""
    shown_before = sample_frames(before)
    return [(f, k) for k in range(1, most_paints + 1) for f in range(64)
            if places_of(f) and after_paints(before, f, k) == after
            and any(2 <= (f - k + 1 - f0) % 64 < 32 for f0 in shown_before)]


def residue_shown(before, f, k):
    """The dots of before that the k paints ending with frame f neither
    covered nor drew again: on the panel only as the skipped frames' residue."""
    touched = set()
    for g in painted_frames(f, k):
        touched |= places_of(g - 1) | places_of(g)
    return before - touched


def skipped_frame_stays(ctx):
    """The probe holds the tool's user-interface thread for 200 ms while the
    timer ticks on (4 ticks), then lets it go. The first paint after shows a
    frame f whose previous frame f - 1 the panel never showed, covers only
    the places of f - 1, and leaves every other dot that was on the panel
    before: the skipped frames' residue. The probe's read after the stall
    can come one or two paints late; those paints are replayed by the same
    rule. A read that no such paints explain (one taken halfway through a
    paint) is retried; a sample that shows no residue proves nothing."""
    ctx.start(ctx.package(), env=ctx.installer_env(hang=1))
    ctx.click(kIdInstall)
    wait_for(lambda: ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel shown")
    panel = ctx.probe.children()[kIdDotsPanel]["hwnd"]
    seen = []
    for attempt in range(12):
        answer = ctx.probe.query("stall", panel, 200, 3)
        before, after = blue_of_row(answer["before"]), blue_of_row(answer["after"])
        seen.append((sorted(before), sorted(after)))
        shown = [(f, k) for f, k in stall_explanations(before, after) if residue_shown(before, f, k)]
        if not shown:
            continue
        ctx.notes.append("stall %d: before %s, paints ending at frame, count %s: %s"
                         % (attempt + 1, sorted(before), shown, sorted(after)))
        return
    raise AssertionError("no stall showed a skipped frame's residue kept by the paints after it "
                         "(before, after): %s" % seen)


def frame_of_row(hex_row):
    """The frame f whose dots alone are light blue in the row (every light
    blue pixel inside a dot of f at x 6v to 6v + 6, each dot of f there), or
    None."""
    rgb = bytes.fromhex(hex_row)
    blue_x = set(x for x in range(len(rgb) // 3) if tuple(rgb[3 * x:3 * x + 3]) == kColourDot)
    for f in range(64):
        inside = set(x for v in places_of(f) for x in range(6 * v, 6 * v + 7))
        if places_of(f) and blue_x <= inside and all(6 * v + 3 in blue_x for v in places_of(f)):
            return f
    return None


def frames_read_on(ctx, panel, started_ms, seconds):
    """The frames the panel's row 3 moves through over the next seconds, each
    with the ms after Install it was read (started_ms: the ms after Install
    now), read back to back."""
    seen = []
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        f = frame_of_row(ctx.probe.query("row", panel, 3)["row"])
        at = started_ms + int(1000 * (time.monotonic() - start))
        if f is not None and (not seen or seen[-1][0] != f):
            seen.append((f, at))
    return seen


def latest_frame(ms):
    """The latest frame a first paint ms after Install can show: one tick per
    50 ms, and two for the timer's start and the read."""
    return max(2, ms // 50 + 2)


def first_frame_after_reset(ctx):
    """An installation resets FrameCounter to 0 around the timer's start, so the
    first paint of each installation shows frame 0: dots 0 to 4 at x 192,
    186, 180, 174 and 168 (places 32 to 28), dot 0 on the right; a later
    frame only as far as the ticks since Install, when the first paint
    comes late. Three installations in one run (a counter not reset would
    start the later ones elsewhere). The probe sends Install and reads the
    panel's row 3 from the screen as fast as it can."""
    # Each installation runs half a second (about 10 ticks): a counter not
    # reset would start the next one near frame 10.
    ctx.start(ctx.package(), env=ctx.installer_env(exit=0, delay_ms=500))
    panel = ctx.probe.children()[kIdDotsPanel]["hwnd"]
    firsts = []
    for installation in range(3):
        answer = ctx.probe.query("firstframe", panel, 3, 5000)
        check(answer["ok"], "no dot painted after Install: %s" % answer)
        f, at = frame_of_row(answer["row"]), answer["after"]
        if f is None or f > latest_frame(at):
            # Wine 10 can show the panel's old image (the last frame of the
            # installation before) for a moment when the panel is shown
            # again, before the tool's first paint. Read on: the first frame
            # after it must be one that a late first paint can show. A
            # counter not reset moves on from the old frame instead.
            later = [(g, t) for g, t in frames_read_on(ctx, panel, at, 0.3) if g != f]
            shown = "frame %d" % f if f is not None else "a row that is no frame of the track"
            check(later, "installation %d: the panel showed %s %d ms after Install and no frame after it"
                  % (installation + 1, shown, at))
            ctx.notes.append("installation %d: %s shown %d ms after Install, then frames %s"
                             % (installation + 1, shown, at, later[:4]))
            f, at = later[0]
        firsts.append(f)
        check(f <= latest_frame(at), "installation %d: the first paint shows frame %d %d ms after Install, expected "
              "frame 0 (or up to %d after ticks)" % (installation + 1, f, at, latest_frame(at)))
        ctx.expect_box(kTextInstalledCountFormat % 0, caption="", owner="main")
        ctx.expect_box(kTextNoNewPrinter, caption="", owner="main")
        wait_for(lambda: not ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the installation to end")
    check(0 in firsts, "no installation showed frame 0 first (first frames %s)" % firsts)
    ctx.notes.append("first frames: %s" % firsts)


CASES = [
    Case("no_timer_line_on_standard_output", no_timer_line_on_standard_output),
    Case("drag_before_the_220_resize_is_undone", drag_before_the_220_resize_is_undone),
    Case("two_ticks_before_one_paint_leave_the_skipped_dots", skipped_frame_stays),
    Case("first_frame_after_each_reset_is_frame_0", first_frame_after_reset),
]

if __name__ == "__main__":
    run("dots", CASES, Context)
