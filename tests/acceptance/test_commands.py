#!/usr/bin/env python3
"""Website and Manual through the shell (with and without a program for
them), device removals in each panel state, Settings over a stale result
band."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from expected import (kClassName, kColourBackground, kDemoModel, kHeightCollapsed, kHeightResult, kHeightSettings,
                      kIdExit, kIdInstall, kIdManual, kIdSettings, kIdWebsite, kTextDeviceRemoved,
                      kTextInstalledCountFormat, kTextNoBrowser, kTextNoManualAppFormat,
                      kTextSettingsNoPrinter)  # noqa: E402
from runner import Case, check, NotRun, run  # noqa: E402
from context import Context, SYSTEM_CAPTION  # noqa: E402
from tavo_harness import MANUAL_NAME, stays, wait_for  # noqa: E402


def website_opens(ctx):
    exe = ctx.logging_handler()
    for key in ("https", "http"):
        ctx.set_association(key, exe)
    ctx.start(ctx.package(), env=ctx.installer_env(exit=0))
    ctx.click(kIdWebsite)
    lines = wait_for(ctx.log_lines, 20, "the web page opened")
    check(ctx.args.website in lines[0], "the shell was given %r, expected the page %s" % (lines[0], ctx.args.website))
    stays(lambda: not ctx.probe.boxes() and len(ctx.log_lines()) == 1, 1.0, "one opening and no box")


def website_without_browser(ctx):
    for key in ("https", "http"):
        ctx.remove_key(key)
    ctx.start(ctx.package())
    ctx.click(kIdWebsite)
    ctx.expect_box(kTextNoBrowser, "error", caption="", owner="main")


def manual_opens(ctx):
    exe = ctx.logging_handler()
    ctx.bench.reg("add", "HKCR\\.docx", "/ve", "/d", "TavoAccDoc", "/f")
    ctx.registry_undo.append(("delete", ".docx"))
    ctx.set_association("TavoAccDoc", exe)
    pkg = ctx.package("manual pkg 手册")
    ctx.start(pkg, env=ctx.installer_env(exit=0))
    ctx.click(kIdManual)
    lines = wait_for(ctx.log_lines, 20, "the manual opened")
    check(pkg.win("data", MANUAL_NAME).lower() in lines[0].lower(), "the shell was given %r" % lines[0])
    stays(lambda: not ctx.probe.boxes(), 1.0, "no box")


def manual_without_program(ctx):
    ctx.remove_key(".docx")
    pkg = ctx.package("manual pkg 手册")
    ctx.start(pkg)
    ctx.click(kIdManual)
    ctx.expect_box(kTextNoManualAppFormat % pkg.win("data", MANUAL_NAME), "error", caption="", owner="main")


def manual_missing(ctx):
    ctx.start(ctx.package(manual=False))
    ctx.click(kIdManual)
    stays(lambda: not ctx.probe.boxes() or [b for b in ctx.probe.boxes() if b["pid"] == ctx.main()["pid"]] == [],
          2.0, "no message box of the tool")


def device_removed(ctx, state, printers_after, wparam, text, record="none"):
    """A WM_DEVICECHANGE with `wparam`; `record` is the device-interface
    record it carries (the probe's usbprint or usbdevice), or none."""
    if record == "none" and ctx.bench.drops_recordless_device_change:
        # Sent with the USB printer interface's record instead, and said so.
        record = "usbprint"
        ctx.notes.append("%s drops a cross-process WM_DEVICECHANGE 0x%X without a record: sent with "
                         "the usbprint record, the recordless path not seen in this mode"
                         % (ctx.bench.wine_version, wparam))
    pkg = ctx.package()
    ctx.add_printer(kDemoModel)
    if state == 1:
        # The result band: an installation that found the one printer.
        ctx.probe.delete_printer(kDemoModel)
        ctx.install_to_result_band(pkg)
    else:
        ctx.start(pkg)
        if state == 2:
            ctx.click(kIdSettings)
            ctx.wait_height(kHeightSettings)
    height = ctx.height()
    if printers_after == 0:
        ctx.probe.delete_all_printers()
    ctx.probe.query("devchange", wparam, kClassName, record)
    if text:
        ctx.expect_box(kTextDeviceRemoved, "warning", caption="", owner="main")
        ctx.wait_height(kHeightCollapsed)
    else:
        stays(lambda: not ctx.probe.boxes() and ctx.height() == height, 1.5, "no box and no resize")
    wait_for(lambda: all(s["done"] for s in ctx.probe.query("sent")["sent"]), 10, "the notification answered")


def settings_over_result_band_without_printer(ctx):
    ctx.install_to_result_band(ctx.package())
    ctx.probe.delete_all_printers()
    ctx.click(kIdSettings)
    ctx.expect_box(kTextSettingsNoPrinter, caption=SYSTEM_CAPTION, owner="main", icon="none")
    check(ctx.height() == kHeightResult, "the window left 252")
    # PanelState 0 now: nothing is painted below the buttons once repainted.
    ctx.probe.query("redraw", ctx.main()["hwnd"])
    wait_for(lambda: ctx.shot_pixel(200, 230) == kColourBackground, 10, "the band gone below the buttons")


BN_DOUBLECLICKED = 5


def removal_with_two_printers(ctx, state, record):
    """PanelState 1 or 2, then a second supported printer comes online and a
    removal arrives: the count is 2, not 1, so the panel collapses with the
    warning."""
    if record == "none" and ctx.bench.drops_recordless_device_change:
        raise NotRun("%s drops a cross-process WM_DEVICECHANGE 0x8004 without a record: the recordless "
                     "path is seen on the system's Wine only" % ctx.bench.wine_version)
    pkg = ctx.package()
    if state == 1:
        ctx.install_to_result_band(pkg)
    else:
        ctx.add_printer(kDemoModel)
        ctx.start(pkg)
        ctx.click(kIdSettings)
        ctx.wait_height(kHeightSettings)
    ctx.add_printer("%s (2)" % kDemoModel)
    check(len(ctx.probe.printers()) == 2, "printers: %s" % ctx.probe.printers())
    ctx.probe.query("devchange", 0x8004, kClassName, record)
    ctx.expect_box(kTextDeviceRemoved, "warning", caption="", owner="main")
    ctx.wait_height(kHeightCollapsed)
    wait_for(lambda: all(s["done"] for s in ctx.probe.query("sent")["sent"]), 10, "the notification answered")
    # PanelState 0 now: a repaint shows nothing below the buttons... and a
    # second removal says nothing.
    ctx.probe.query("devchange", 0x8004, kClassName, record)
    stays(lambda: not ctx.probe.boxes(), 1.5, "no second warning at PanelState 0")


def command_code_does_nothing(ctx, cid, code):
    """A command with a code that the table says does nothing, when not
    busy: no installer, no panel, no box, the window stays."""
    ctx.add_printer(kDemoModel)  # one printer: a Settings that acted would open the panel
    ctx.start(ctx.package(), env=ctx.installer_env(exit=0))
    ctx.send_command(cid, code)
    stays(lambda: ctx.main().get("found") and ctx.height() == kHeightCollapsed and not ctx.probe.boxes()
          and not ctx.log_lines(), 2.0, "nothing done for command %d with code %d" % (cid, code))
    # The same command with code 0 acts (the check above could fail).
    ctx.send_command(cid, 0)
    if cid == kIdSettings:
        ctx.wait_height(kHeightSettings)
    elif cid == kIdExit:
        wait_for(lambda: not ctx.main().get("found"), 10, "Exit with code 0 to close the window")
    else:
        wait_for(ctx.log_lines, 20, "Install with code 0 to run the installer")
        ctx.expect_box(kTextInstalledCountFormat % 0, "information", caption="", owner="main")


CASES = [
    Case("website_opens_the_page_through_the_shell", website_opens),
    Case("website_without_browser", website_without_browser),
    Case("manual_opens_through_the_shell", manual_opens),
    Case("manual_without_program", manual_without_program),
    Case("manual_missing_says_nothing", manual_missing),
    Case("device_removed_state0_no_message", device_removed, 0, 0, 0x8004, False),
    Case("device_removed_state1_printer_gone", device_removed, 1, 0, 0x8004, True),
    Case("device_removed_state1_printer_still_there", device_removed, 1, 1, 0x8004, False),
    Case("device_removed_state2_printer_gone", device_removed, 2, 0, 0x8004, True),
    Case("device_removed_state2_printer_still_there", device_removed, 2, 1, 0x8004, False),
    Case("device_arrival_state2_ignored", device_removed, 2, 0, 0x8000, False),
    # What a removal brings on Windows, through the window's registration for
    # the USB printer interface class.
    Case("device_removed_usbprint_record_state2_printer_gone", device_removed, 2, 0, 0x8004, True,
         "usbprint"),
    Case("device_removed_usbprint_record_state2_printer_still_there", device_removed, 2, 1, 0x8004,
         False, "usbprint"),
    Case("device_removed_other_interface_class_ignored", device_removed, 2, 0, 0x8004, False,
         "usbdevice"),
    Case("settings_over_result_band_without_printer", settings_over_result_band_without_printer),
    Case("device_removed_state1_two_printers", removal_with_two_printers, 1, "usbprint"),
    Case("device_removed_state2_two_printers", removal_with_two_printers, 2, "usbprint"),
    Case("device_removed_state2_two_printers_no_record", removal_with_two_printers, 2, "none"),
    Case("install_double_clicked_not_busy_does_nothing", command_code_does_nothing, kIdInstall, BN_DOUBLECLICKED),
    Case("settings_double_clicked_not_busy_does_nothing", command_code_does_nothing, kIdSettings, BN_DOUBLECLICKED),
    Case("settings_code_1_does_nothing", command_code_does_nothing, kIdSettings, 1),
    Case("exit_double_clicked_does_nothing", command_code_does_nothing, kIdExit, BN_DOUBLECLICKED),
    Case("exit_code_1_does_nothing", command_code_does_nothing, kIdExit, 1),
    Case("exit_code_0x100_does_nothing", command_code_does_nothing, kIdExit, 0x100),
]


if __name__ == "__main__":
    run("commands", CASES, Context)
