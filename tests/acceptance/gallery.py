#!/usr/bin/env python3
"""Renders docs/gallery/*.png: the tool in each state and every message box
it can show, each in a picture of its own, as the bench shows them in the
users' locale, and docs/gallery/README.md listing them. Same arguments as
the test scripts plus --out DIR. Run through gallery.sh (or the CMake target
`gallery`), which starts a bench of its own in that locale."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from expected import (kButtonLeft, kClassName, kColourWhite, kHeightCollapsed, kHeightInstalling, kHeightResult,
                      kHeightSettings, kIdExit, kIdInstall, kIdManual, kIdSettings, kIdWebsite, kInstallers,
                      kTextAbnormalEndFormat, kTextBusy, kTextCopyError, kTextDeviceRemoved, kTextExitWhileBusy,
                      kTextFilesIncomplete, kTextInstalledCountFormat, kTextInstallSeveralPrinters,
                      kTextMissingLibraryFormat, kTextNoBrowser, kTextNoManualAppFormat, kTextNoNewPrinter,
                      kTextNotStartedFormat, kTextParameterError, kTextSettingsNoPrinter,
                      kTextSettingsSeveralPrinters)  # noqa: E402
from runner import parse_args  # noqa: E402
from context import Context  # noqa: E402
from tavo_harness import wait_for  # noqa: E402

OUT = "docs/gallery"
if "--out" in sys.argv:
    i = sys.argv.index("--out")
    OUT = sys.argv[i + 1]
    del sys.argv[i:i + 2]
args = parse_args("gallery", sys.argv[1:])
ctx = Context(args)
window_shots = []
box_shots = []


def save(name, title, over=None, alone=False, boxes=False):
    """The window, and `over` (a box or a dropped list: its rect and X
    window) laid on top as it drew itself: on this bench Wine stacks such a
    window under its owner on the X side. `alone`: `over` by itself (a box
    shown before the window)."""
    s = ctx.x.shot()
    if alone:
        image = ctx.x.window_shot(over["x11_window"])
    else:
        left, top, right, bottom = ctx.rect()
        if over:
            o = over["rect"]
            s = s.paste(ctx.x.window_shot(over["x11_window"]), o[0], o[1])
            left, top = min(left, o[0]), min(top, o[1])
            right, bottom = max(right, o[2]), max(bottom, o[3])
        image = s.crop(left, top, right, bottom)
    image.save_png(os.path.join(OUT, name + ".png"))
    (box_shots if boxes else window_shots).append((name, title))
    print("wrote %s/%s.png" % (OUT, name))


def box_shot(name, when, text=None, starts=None, alone=False, press=True):
    """The tool's box with `text` (or a text that begins with `starts`),
    pictured over the window; pressed afterwards unless `press` is False."""
    def find():
        for box in ctx.probe.boxes():
            if box["text"] == text or (starts and box["text"].startswith(starts)):
                return box
        return None
    box = wait_for(find, 30, "the box %r" % (text or starts))
    ctx.seen_icon(box)  # painted by now
    save(name, "%s — %s" % (box["text"], when), over=box, alone=alone, boxes=True)
    if press:
        ctx.probe.press(box)
    return box


def all_buttons_normal():
    return all(ctx.button_look(bid) == "normal" for bid in kButtonLeft)


def fresh():
    """Ends what the scene before left (its tool run, packages, registry
    changes, printers) and takes the pointer away from where the window
    shows, so that no button of the next run takes it for a hover."""
    ctx.cleanup()
    ctx.park()


def package(**kw):
    """A package as a user's copy of it: on a drive of its own, D:, rather
    than deep in the build tree on Z: (the boxes that name a file show its
    path)."""
    return ctx.package(os.path.join("disk", "TAVO打印机驱动"), **kw)


os.makedirs(OUT, exist_ok=True)
disk = os.path.join(ctx.work, "disk")
os.makedirs(disk, exist_ok=True)
drive = os.path.join(ctx.bench.prefix, "dosdevices", "d:")
if not os.path.lexists(drive):
    os.symlink(disk, drive)
try:
    # The window in its states, and the boxes on the way through one
    # installation that finds one printer.
    fresh()
    pkg = package(dep_values={5: 13, 7: 1, 9: 0, 10: 2, 11: 0, 36: 1})
    ctx.start(pkg, env=ctx.installer_env(delay_ms=4000, printers=1))
    wait_for(all_buttons_normal, 10, "every button in its normal look")
    save("01-start", "Start: logo and the five buttons")
    ctx.hover(kIdInstall)
    save("02-hover", "The pointer over Install: hover ring")
    ctx.x.down(1)
    wait_for(lambda: ctx.button_look(kIdInstall) == "pressed", 10, "pressed")
    save("03-pressed", "Install held down: pressed look")
    ctx.x.up(1)
    ctx.wait_height(kHeightInstalling)
    ctx.probe.query("redraw", ctx.main()["hwnd"])
    wait_for(lambda: ctx.shot_pixel(415, 205) == kColourWhite, 10, "band")
    ctx.park()
    save("04-installing", "Installing: the band and the moving dots")
    ctx.click(kIdSettings)
    box_shot("05-box-busy", "Settings while an installation runs", kTextBusy)
    box_shot("06-box-installed", "the installer's result: it installed one printer", kTextInstalledCountFormat % 1)
    ctx.wait_height(kHeightResult)
    wait_for(lambda: not ctx.probe.children()[1100]["visible"], 10, "done")
    ctx.probe.query("redraw", ctx.main()["hwnd"])
    ctx.park()
    save("07-result", "One printer found: the result band")
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    ctx.park()
    save("08-settings", "The settings panel")
    k = 3
    ctx.to_window(300, 260 + 32 * k + 10)
    ctx.x.click(1)
    wait_for(lambda: ctx.probe.children()[1205]["dropped"], 10, "dropped")
    save("09-settings-dropped", "A setting list dropped down", over=ctx.probe.children()[1205]["list"])
    ctx.x.key("Escape")
    # The printer goes while the settings are shown.
    ctx.probe.delete_all_printers()
    ctx.probe.query("devchange", 0x8004, kClassName, "usbprint")
    box_shot("23-box-device-removed", "the printer went while the result or the settings were shown", kTextDeviceRemoved)

    # An installer that ends with -2, and no printer afterwards.
    fresh()
    ctx.start(package(), env=ctx.installer_env(exit=-2))
    ctx.click(kIdInstall)
    box_shot("10-box-copy-error", "the installer's result: exit code -2", kTextCopyError)
    box_shot("11-box-none-found", "after the installer, no supported printer", kTextNoNewPrinter)
    ctx.click(kIdSettings)
    box_shot("12-box-no-printer", "Settings with no supported printer", kTextSettingsNoPrinter)

    # The package's settings file missing: the box comes before the window.
    fresh()
    ctx.start(package(dep=False), wait=False)
    box_shot("13-box-files-incomplete", "at start, the settings file or the model list missing", kTextFilesIncomplete,
             alone=True)

    # GDI+ missing from the system (Wine leaves it out when told to).
    fresh()
    ctx.start(package(), env={"WINEDLLOVERRIDES": "gdiplus=d"}, wait=False)
    box_shot("14-box-missing-library", "at start, a system component cannot be loaded",
             starts=kTextMissingLibraryFormat.split("%")[0], alone=True)

    # Exit while an installation runs.
    fresh()
    ctx.start(package(), env=ctx.installer_env(hang=1))
    ctx.click(kIdInstall)
    ctx.wait_height(kHeightInstalling)
    ctx.click(kIdExit)
    box_shot("15-box-exit-busy", "Exit while an installation runs", kTextExitWhileBusy)

    # The installer's other results.
    fresh()
    ctx.start(package(), env=ctx.installer_env(exit=-1))
    ctx.click(kIdInstall)
    box_shot("16-box-parameter-error", "the installer's result: exit code -1", kTextParameterError)
    ctx.probe.press(ctx.probe.wait_box(kTextNoNewPrinter, 30))

    fresh()
    pkg = package()
    for exe in sorted(kInstallers):
        os.remove(os.path.join(pkg.path, "data", exe))
    ctx.start(pkg)
    ctx.click(kIdInstall)
    box_shot("17-box-not-started", "the installer cannot be started", starts=kTextNotStartedFormat.split("%")[0])
    ctx.probe.press(ctx.probe.wait_box(kTextNoNewPrinter, 30))

    fresh()
    ctx.start(package(), env=ctx.installer_env(crash=1))
    ctx.click(kIdInstall)
    box_shot("18-box-abnormal-end", "the installer crashed", starts=kTextAbnormalEndFormat.split("%")[0])
    ctx.probe.press(ctx.probe.wait_box(kTextNoNewPrinter, 30))

    fresh()
    ctx.start(package(), env=ctx.installer_env(printers=2))
    ctx.click(kIdInstall)
    ctx.probe.press(ctx.probe.wait_box(kTextInstalledCountFormat % 2, 30))
    box_shot("19-box-several-usb", "after the installer, more than one supported printer", kTextInstallSeveralPrinters)
    ctx.wait_height(kHeightCollapsed)
    ctx.click(kIdSettings)
    box_shot("20-box-several-online", "Settings with more than one supported printer", kTextSettingsSeveralPrinters)

    # Website and Manual with no program for them.
    fresh()
    for key in ("https", "http", ".docx"):
        ctx.remove_key(key)
    pkg = package()
    ctx.start(pkg)
    ctx.click(kIdWebsite)
    box_shot("21-box-no-browser", "Website with no web browser", kTextNoBrowser)
    ctx.click(kIdManual)
    box_shot("22-box-no-manual-app", "Manual with no program for .docx files", starts=kTextNoManualAppFormat.split("%")[0])
finally:
    ctx.close()

with open(os.path.join(OUT, "README.md"), "w", encoding="utf-8") as f:
    f.write("# Gallery\n\nScreenshots of the tool under Wine on the test bench in the users' locale\n"
            "(zh_CN.UTF-8), regenerated by `cmake --build BUILD --target gallery`\n"
            "(tests/acceptance/gallery.py); not drawn by hand. Message boxes and dropped lists show\n"
            "in Wine's own look, each read from its own X window. The package lies in\n"
            "`D:\\TAVO打印机驱动`, as a user's copy of it might.\n\n## The window\n\n")
    for name, title in window_shots:
        f.write("### %s\n\n![%s](%s.png)\n\n" % (title, title, name))
    f.write("## Every message box, and when it shows\n\n")
    for name, title in sorted(box_shots):
        f.write("### %s\n\n![%s](%s.png)\n\n" % (title, title, name))
