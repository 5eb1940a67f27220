#!/usr/bin/env python3
"""Settings: when the panel opens, the lists preset from ".dep", the exact
12 bytes a close-up sends to every supported printer, and what sends
nothing."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from expected import (kDemoModel, kHeightCollapsed, kHeightSettings, kIdSettings, kOptionLabels, kSettingCode,
                      kSettingDefault, kSettingListIds, kTextSettingsNoPrinter, kTextSettingsSeveralPrinters,
                      setting_command)  # noqa: E402
from runner import Case, check, run  # noqa: E402
from context import Context, read_port, SYSTEM_CAPTION  # noqa: E402
from tavo_harness import dep_bytes, stays, wait_for, WaitTimeout  # noqa: E402

DEMO_DEP = {5: 13, 7: 1, 9: 0, 10: 2, 11: 0, 36: 1}


def open_panel(ctx, dep_values=None, dep=None, printers=1):
    pkg = ctx.package(dep_values=DEMO_DEP if dep_values is None and dep is None else dep_values, dep=dep)
    ports = [ctx.add_printer(kDemoModel if i == 0 else "%s (%d)" % (kDemoModel, i + 1)) for i in range(printers)]
    ctx.start(pkg)
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    return ports


def open_watched_panel(ctx, printers=1):
    """The settings panel open with `printers` supported printers whose ports
    are FIFOs that keep every job, the tool started with the spooler's trace
    (its jobs' names, data types and sizes): returns the ports."""
    pkg = ctx.package(dep_values=DEMO_DEP)
    ports = [ctx.add_watched_printer(kDemoModel if i == 0 else "%s (%d)" % (kDemoModel, i + 1)) for i in range(printers)]
    ctx.start_traced(pkg)
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    check(not ctx.spooler_jobs(), "jobs before any close-up: %s" % ctx.spooler_jobs())
    return ports


def expect_jobs(ctx, ports, want, jobs_each=1, settle=1.5):
    """Each of `ports` gets `want` exactly `jobs_each` times and no more
    (within `settle` seconds after), and the spooler got exactly one job per
    port and close-up: "My Document", data type RAW, 12 bytes in one write."""
    total = len(ports) * jobs_each

    def jobs(delivery):
        return [j for j in ctx.spooler_jobs() if j["delivery"] == delivery]
    wait_for(lambda: all(len(p.data()) >= len(want) * jobs_each for p in ports) and
             sum(j["ended"] for j in jobs(False)) >= total, 20, "%d job(s) through the FIFO ports" % total)
    stays(lambda: all(len(p.data()) == len(want) * jobs_each for p in ports) and len(jobs(False)) == total,
          settle, "no more than %d job(s)" % total)
    for port in ports:
        data = port.data()
        check(data == want * jobs_each, "port %s received %s, expected %s x %d" % (
            os.path.basename(port.path), data.hex(" "), want.hex(" "), jobs_each))
    for job in jobs(False):
        check(job["document"] == "My Document", "job named %r, expected 'My Document'" % job["document"])
        check(job["datatype"] == "RAW", "job of data type %r, expected RAW" % job["datatype"])
        check(job["written"] == [12] and job["ended"], "job written as %s (ended: %s), expected 12 bytes in one write"
              % (job["written"], job["ended"]))
    # The spooler's deliveries: one per job, each to one of the watched ports.
    delivered = sorted(j["output"] for j in jobs(True))
    check(delivered == sorted(p.path for p in ports for _ in range(jobs_each)),
          "the spooler delivered to %s" % delivered)


def settings_with_printers(ctx, printers, text):
    pkg = ctx.package(dep_values=DEMO_DEP)
    for name, driver, attributes in printers:
        ctx.add_printer(name, driver, attributes)
    ctx.start(pkg)
    ctx.click(kIdSettings)
    if text:
        ctx.expect_box(text, caption=SYSTEM_CAPTION, owner="main", icon="none")
        stays(lambda: ctx.height() == kHeightCollapsed, 0.5, "height 180")
    else:
        ctx.wait_height(kHeightSettings)
        kids = ctx.probe.children()
        check(all(kids[lid]["visible"] for lid in kSettingListIds), "lists not visible")
        # Toggle: the second click closes the panel without a search (the
        # printer is gone: a search would complain).
        ctx.probe.delete_printer(printers[0][0])
        ctx.click(kIdSettings)
        ctx.wait_height(kHeightCollapsed)
        check(not ctx.probe.boxes(), "closing the panel searched for printers")


def presets(ctx, dep_values, dep, expected):
    open_panel(ctx, dep_values, dep)
    kids = ctx.probe.children()
    seen = {lid: kids[lid]["cursel"] for lid in kSettingListIds}
    check(seen == expected, "lists show %s, expected %s" % (seen, expected))
    check(kids[1202]["seltext"] == kOptionLabels[1202][expected[1202]], "first list text %r" % kids[1202]["seltext"])


def drop(ctx, lid):
    k = kSettingListIds.index(lid)
    ctx.to_window(300, 260 + 32 * k + 10)
    ctx.x.click(1)
    wait_for(lambda: ctx.probe.children()[lid]["dropped"], 10, "list %d dropped" % lid)
    wait_for(lambda: list_painted(ctx, lid), 5, "list %d painted with its options" % lid)


def list_painted(ctx, lid):
    """The dropped list as it drew itself: each visible row has ink on the
    window colour, and the current option's row is the highlighted one."""
    combo = ctx.probe.children()[lid]
    lst = combo.get("list")
    if not lst:
        return False
    image = ctx.x.window_shot(lst["x11_window"])
    cx, cy, cw, ch = lst["client"]
    h = lst["item_height"]
    rows = min(combo["count"] - lst["top"], ch // h)
    for row in range(rows):
        band = [image.pixel(cx + x, cy + row * h + y) for y in range(1, h - 1) for x in range(2, cw - 2)]
        fill = tuple(lst["highlight"] if lst["top"] + row == combo["cursel"] else lst["background"])
        if band.count(fill) < len(band) // 2 or all(p == fill for p in band):
            return False
    return rows > 0


def close_up_sends(ctx, lid, keys, index):
    ports = open_watched_panel(ctx)
    drop(ctx, lid)
    if keys:
        ctx.x.key(*keys)
    ctx.x.key("Return")
    expect_jobs(ctx, ports, setting_command(kSettingCode[lid], index, ctx.args.tag))
    check(ctx.probe.children()[lid]["cursel"] == index, "list shows another option")
    check(not ctx.probe.boxes(), "a box after a close-up")


def two_printers_two_jobs(ctx):
    ports = open_watched_panel(ctx)
    ports.append(ctx.add_watched_printer("%s (2)" % kDemoModel))
    drop(ctx, 1204)
    ctx.x.key("Down", "Return")
    expect_jobs(ctx, ports, setting_command(9, 1, ctx.args.tag))


def keyboard_on_closed_list_sends_nothing(ctx):
    ports = open_panel(ctx)
    drop(ctx, 1203)
    ctx.x.key("Escape")  # a close-up: sends the current option
    wait_for(lambda: read_port(ports[0]), 20, "the close-up's job")
    wait_for(lambda: not ctx.probe.children()[1203]["dropped"], 10, "the list closed")
    os.remove(ports[0])
    before = ctx.probe.children()[1203]["cursel"]
    ctx.x.key("Up")
    wait_for(lambda: ctx.probe.children()[1203]["cursel"] != before, 10, "the keyboard to change the option")
    stays(lambda: read_port(ports[0]) is None, 2.0, "no job for a keyboard change")


def no_printer_close_up_sends_nothing(ctx):
    # The printer the panel opened for is replaced by one of the same name
    # and port whose driver is no supported model: a job, if the tool sent
    # one (to the name it found before, or to any printer), would be seen
    # at the port and in the spooler's trace.
    ports = open_watched_panel(ctx)
    ctx.probe.delete_printer(kDemoModel)
    ctx.add_watched_printer(kDemoModel, driver="Other Model", port=ports[0])
    drop(ctx, 1205)
    ctx.x.key("Return")
    wait_for(lambda: not ctx.probe.children()[1205]["dropped"], 10, "the list closed")
    stays(lambda: not ports[0].data() and not ctx.spooler_jobs() and not ctx.probe.boxes(), 2.0,
          "no job and no box")


ALL = dict(zip(kSettingListIds, [13, 1, 0, 2, 0, 1]))


def with_(**changes):
    out = dict(ALL)
    out.update({int(k[1:]): v for k, v in changes.items()})
    return out


DEFAULTS = kSettingDefault
CBN_CLOSEUP = 8


def job_in(path, timeout=20):
    return wait_for(lambda: (lambda d: d if d and len(d) >= 12 else None)(read_port(path)), timeout,
                    "a job in %s" % os.path.basename(path))


def open_settings(ctx):
    pkg = ctx.package()
    port = ctx.add_printer(kDemoModel)
    ctx.start(pkg)
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    return port


def list_contents(ctx):
    open_settings(ctx)
    for lid, labels in kOptionLabels.items():
        items = ctx.probe.query("comboitems", lid)["items"]
        check(items == labels, "list %d holds %s, expected %s" % (lid, items, labels))


def drop_list(ctx, k, lid):
    """Drops list `lid` (row k) with a click on it. A click that Wine took
    for the second of a double-click with the one before does not drop it:
    the pointer goes off the list and clicks again after the double-click
    time."""
    spot = [0]

    def click_and_look():
        spot[0] += 1
        ctx.to_window(300 + 4 * (spot[0] % 2), 260 + 32 * k + 10)
        ctx.x.click(1)
        return wait_for(lambda: ctx.probe.children()[lid]["dropped"], 1.0, "list %d dropped" % lid) \
            if spot[0] < 5 else ctx.probe.children()[lid]["dropped"]
    for attempt in range(5):
        try:
            if click_and_look():
                return
        except WaitTimeout:
            ctx.to_window(100, 40)
    raise AssertionError("list %d did not drop for 5 clicks" % lid)


def every_option_sends_its_command(ctx):
    """Each option of each row chosen in the dropped list with real input
    (a click drops it, keys pick the option, Return closes it): the 12 bytes
    that reach the printer's port."""
    port = open_settings(ctx)
    wrong = []
    for k, lid in enumerate(kSettingListIds):
        code, labels = kSettingCode[lid], kOptionLabels[lid]
        for index in range(len(labels)):
            if os.path.exists(port):
                os.remove(port)
            drop_list(ctx, k, lid)
            if os.path.exists(port):  # a close-up of a click that came late
                os.remove(port)
            ctx.x.key("Home", *(["Down"] * index))
            wait_for(lambda: ctx.probe.children()[lid]["cursel"] == index, 10,
                     "option %d picked in list %d" % (index, lid))
            ctx.x.key("Return")
            data = job_in(port)
            want = setting_command(code, index, ctx.args.tag)
            if data != want:
                wrong.append("%d option %d: %s, expected %s" % (lid, index, data.hex(" "), want.hex(" ")))
            wait_for(lambda: not ctx.probe.children()[lid]["dropped"], 10, "list %d closed" % lid)
    check(not wrong, "wrong commands: " + "; ".join(wrong))


def close_up_for_1201_sends_nothing(ctx):
    """Id 1201 (row 0) has no list; a close-up for it from another program
    sends nothing. A close-up for 1203 sent the same way then does, so the
    port would have shown a job."""
    port = open_settings(ctx)
    ctx.send_command(1201, CBN_CLOSEUP)
    stays(lambda: read_port(port) is None and not ctx.probe.boxes(), 2.0, "no job for id 1201")
    ctx.send_command(1203, CBN_CLOSEUP)
    data = job_in(port)
    want = setting_command(7, ctx.probe.children()[1203]["cursel"], ctx.args.tag)
    check(data == want, "job for 1203: %s, expected %s" % (data.hex(" "), want.hex(" ")))


CASES = [
    Case("settings_no_printer", settings_with_printers, [], kTextSettingsNoPrinter),
    Case("settings_offline_printer_only", settings_with_printers, [(kDemoModel, kDemoModel, 0x400)], kTextSettingsNoPrinter),
    Case("settings_unsupported_driver_only", settings_with_printers, [("Other", "Other Model", 0)], kTextSettingsNoPrinter),
    Case("settings_two_printers", settings_with_printers, [(kDemoModel, kDemoModel, 0), (kDemoModel + " (2)", kDemoModel, 0)], kTextSettingsSeveralPrinters),
    Case("settings_one_printer_opens_and_toggles", settings_with_printers, [(kDemoModel, kDemoModel, 0)], None),
    Case("preset_demo_values", presets, DEMO_DEP, None, ALL),
    Case("preset_in_range_17", presets, {5: 17, 7: 0, 9: 1, 10: 1, 11: 1, 36: 3}, None,
         {1202: 17, 1203: 0, 1204: 1, 1205: 1, 1206: 1, 1207: 3}),
    Case("preset_out_of_range_gives_defaults", presets, {5: 18, 7: 2, 9: 5, 10: 3, 11: 2, 36: 4}, None, DEFAULTS),
    Case("preset_minus_one_gives_defaults", presets, {5: -1, 7: -1, 9: -1, 10: -1, 11: -1, 36: -1}, None, DEFAULTS),
    Case("preset_short_file_40_bytes", presets, None, dep_bytes({5: 3, 7: 0, 9: 1, 36: 2})[:40],
         {1202: 3, 1203: 0, 1204: 1, 1205: 0, 1206: 0, 1207: 0}),
    Case("preset_long_file_reads_256", presets, None, dep_bytes({5: 4, 36: 2}) + b"\x07" * 100,
         {1202: 4, 1203: 0, 1204: 0, 1205: 0, 1206: 0, 1207: 2}),
    Case("close_up_direction_one_way", close_up_sends, 1205, ("Up",), 1),
    Case("close_up_page_length_17", close_up_sends, 1202, ("Down",) * 4, 17),
    Case("close_up_wait_time_2s", close_up_sends, 1207, ("Down", "Down"), 3),
    Case("close_up_software_oki", close_up_sends, 1206, ("Down",), 1),
    Case("close_up_without_change", close_up_sends, 1203, (), 1),
    Case("two_printers_receive_two_jobs", two_printers_two_jobs),
    Case("keyboard_change_on_closed_list_sends_nothing", keyboard_on_closed_list_sends_nothing),
    Case("close_up_without_printer_sends_nothing", no_printer_close_up_sends_nothing),
    Case("lists_hold_the_options_of_the_table", list_contents),
    Case("every_option_of_every_row_sends_its_command", every_option_sends_its_command),
    Case("close_up_for_id_1201_sends_nothing", close_up_for_1201_sends_nothing),
]


if __name__ == "__main__":
    run("settings", CASES, Context)
