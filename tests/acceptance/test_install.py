#!/usr/bin/env python3
"""Install: the installer's command line, its exit codes and what the tool
says, the printer search afterwards, the busy rules, dragging while it runs,
Install with the settings panel open, closing while it runs."""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from expected import (kButtonLeft, kColourBackground, kColourNormalFill, kColourWhite, kDemoModel, kHeightCollapsed,
                      kHeightInstalling, kHeightResult, kHeightSettings, kIdDotsPanel, kIdExit, kIdInstall,
                      kIdSettings, kInstallers, kSettingListIds, kTextAbnormalEndFormat, kTextBusy, kTextCopyError,
                      kTextExitWhileBusy, kTextInstalledCountFormat, kTextInstallSeveralPrinters, kTextNoNewPrinter,
                      kTextParameterError, kTextSettingsNoPrinter, kTextSettingsSeveralPrinters)  # noqa: E402
from runner import Case, check, NotRun, run  # noqa: E402
from context import Context, SYSTEM_CAPTION  # noqa: E402
from tavo_harness import is_x86_program, stays, unix_state, wait_for  # noqa: E402

INFO, WARN = "information", "warning"


def start_install(ctx, **steer):
    pkg = ctx.package(steer.pop("name", "pkg"))
    tool = ctx.start(pkg, env=ctx.installer_env(**steer))
    return pkg, tool


def installer_ran(ctx, count=1, timeout=20):
    return wait_for(lambda: len(ctx.log_lines()) >= count and ctx.log_lines(), timeout, "%d installer run(s)" % count)


def command_line(ctx, name):
    pkg, tool = start_install(ctx, name=name, exit=0)
    ctx.click(kIdInstall)
    ctx.expect_box(kTextInstalledCountFormat % 0, INFO, caption="", owner="main")
    ctx.expect_box(kTextNoNewPrinter, WARN, caption="", owner="main")
    lines = ctx.log_lines()
    check(len(lines) == 1, "installer runs: %s" % lines)
    word, inf = ctx.args.section, pkg.win("data", "oemprnt.inf")
    expected_args = "%s %s" % (word, inf.replace(" ", "*"))
    # 64-bit Windows (the bench's prefix): the 64-bit installer of the package.
    head, _, args = lines[0].partition("install64.exe")
    check(args.lstrip('"').strip() == expected_args,
          "installer arguments %r, expected %r" % (args.lstrip('"').strip(), expected_args))
    check(pkg.win("data").lower() in head.lower().replace("/", "\\"),
          "installer %r is not the package's own" % lines[0])


def exit_code(ctx, code, text, icon):
    start_install(ctx, exit=code)
    ctx.click(kIdInstall)
    wait_for(lambda: ctx.height() == kHeightInstalling or ctx.probe.boxes(), 20, "the installing state")
    ctx.expect_box(text, icon, caption="", owner="main")
    ctx.expect_box(kTextNoNewPrinter, WARN, caption="", owner="main")
    ctx.wait_height(kHeightCollapsed)
    wait_for(lambda: not ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel hidden")
    check(len(ctx.log_lines()) == 1, "installer runs: %s" % ctx.log_lines())


def printers_after(ctx, printers, then_text, height):
    start_install(ctx, printers=printers)
    ctx.click(kIdInstall)
    ctx.expect_box(kTextInstalledCountFormat % printers, INFO, caption="", owner="main")
    if then_text:
        ctx.expect_box(then_text, WARN, caption="", owner="main")
    ctx.wait_height(height)
    wait_for(lambda: not ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel hidden")
    check(not ctx.probe.boxes(), "an extra message box")
    names = sorted(p["name"] for p in ctx.probe.printers())
    check(len(names) == printers, "printers after the run: %s" % names)
    # The tool stays usable: Settings now opens (one printer) or says why not.
    ctx.click(kIdSettings)
    if printers == 1:
        ctx.wait_height(kHeightSettings)
    else:
        ctx.expect_box(kTextSettingsSeveralPrinters if printers > 1 else kTextSettingsNoPrinter, caption=SYSTEM_CAPTION, owner="main", icon="none")
        check(ctx.height() == height, "Settings changed the height")


def busy_rules(ctx):
    start_install(ctx, hang=1)
    ctx.click(kIdInstall)
    ctx.wait_height(kHeightInstalling)
    wait_for(lambda: ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel shown")
    installer_ran(ctx)
    for bid in (kIdInstall, kIdSettings):
        ctx.click(bid)
        ctx.expect_box(kTextBusy, caption=SYSTEM_CAPTION, owner="main", icon="none")
        check(ctx.height() == kHeightInstalling, "height changed by a busy click")
    check(len(ctx.log_lines()) == 1, "a second installer started: %s" % ctx.log_lines())


def double_click_starts_one(ctx):
    start_install(ctx, delay_ms=3000, exit=0)
    ctx.park()
    ctx.hover(kIdInstall)
    ctx.x._xdotool("click", "--repeat", 2, "--delay", 60, 1)
    installer_ran(ctx)
    # The second click of a double-click comes as BN_DOUBLECLICKED. The
    # thread sets the busy flag before it is started, so the second click
    # finds the tool busy and says so; it must not start a second
    # installation.
    ctx.expect_box(kTextBusy, caption=SYSTEM_CAPTION, owner="main", icon="none")
    ctx.expect_box(kTextInstalledCountFormat % 0, INFO, caption="", owner="main")
    ctx.expect_box(kTextNoNewPrinter, WARN, caption="", owner="main")
    stays(lambda: len(ctx.log_lines()) == 1, 1.0, "one installer run")


def drag_while_installing(ctx):
    start_install(ctx, delay_ms=6000, printers=1)
    before = ctx.rect()
    ctx.click(kIdInstall)
    ctx.wait_height(kHeightInstalling)
    moved = ctx.drag_by_logo()
    check(moved[1] != before[1], "the drag moved only sideways: %s" % (moved,))
    ctx.expect_box(kTextInstalledCountFormat % 1, INFO, caption="", owner="main")
    after = ctx.wait_height(kHeightResult) and ctx.rect()
    check(after[:2] == before[:2], "after the search the window is at %s, expected back at %s" % (after[:2], before[:2]))


def install_with_settings_open(ctx):
    pkg = ctx.package()
    # The printer the installer will report, already there (same name and port).
    ctx.probe.add_printer(kDemoModel, kDemoModel, os.path.join(pkg.path, "demo-printer.prn"))
    ctx.start(pkg, env=ctx.installer_env(delay_ms=3500, printers=1))
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    ctx.click(kIdInstall)
    wait_for(lambda: ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel shown")
    check(ctx.height() == kHeightSettings, "the window left 450 while installing")
    ctx.expect_box(kTextInstalledCountFormat % 1, INFO, caption="", owner="main")
    wait_for(lambda: not ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel hidden")
    stays(lambda: ctx.height() == kHeightSettings and not ctx.probe.boxes(), 1.0, "450 tall and no box")
    check(all(ctx.probe.children()[lid]["visible"] for lid in kSettingListIds), "lists hidden")
    # Still the settings panel: Settings closes it.
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightCollapsed)


def installer_found_from_elsewhere(ctx):
    # Started from another current directory, the tool still runs the
    # installer that lies in its package.
    pkg = ctx.package()
    ctx.start(pkg, cwd=ctx.work, env=ctx.installer_env(exit=0))
    ctx.click(kIdInstall)
    ctx.expect_box(kTextInstalledCountFormat % 0, INFO, caption="", owner="main")
    ctx.expect_box(kTextNoNewPrinter, WARN, caption="", owner="main")
    check(len(ctx.log_lines()) == 1, "the package's installer did not run: %s" % ctx.log_lines())


def exit_while_installing(ctx):
    _, tool = start_install(ctx, hang=1)
    ctx.click(kIdInstall)
    ctx.wait_height(kHeightInstalling)
    installer_ran(ctx)
    ctx.click(kIdExit)
    ctx.expect_box(kTextExitWhileBusy, caption=SYSTEM_CAPTION, owner="main", icon="none")
    check(tool.wait_exit(20) == 0, "exit code after Exit while installing")
    check(any(p["exe"].lower() in kInstallers for p in ctx.probe.procs()), "the installer did not go on by itself")


def close_while_installing(ctx, how):
    _, tool = start_install(ctx, hang=1)
    ctx.click(kIdInstall)
    ctx.wait_height(kHeightInstalling)
    installer_ran(ctx)
    if how == "alt+F4":
        ctx.to_window(150, 40)
        ctx.x.key("alt+F4")
    else:
        ctx.probe.query("close")
    check(tool.wait_exit(20) == 0, "exit code after %s while installing" % how)
    check(not ctx.probe.boxes(), "a box after %s" % how)


def crashing_installer(ctx):
    # A crash (0xC0000005) installed nothing: the tool says the installer
    # ended abnormally instead of counting -1073741819 printers.
    start_install(ctx, crash=1)
    ctx.click(kIdInstall)
    ctx.expect_box(kTextAbnormalEndFormat % 0xC0000005, WARN, caption="", owner="main")
    ctx.expect_box(kTextNoNewPrinter, WARN, caption="", owner="main")
    ctx.wait_height(kHeightCollapsed)


def tool_on_32bit_windows_runs_install32(ctx):
    """On a 32-bit Windows (a WINEARCH=win32 prefix) IsWow64Process says
    FALSE: IsWow64 is 0 and the tool runs data\\install32.exe. The prefix
    and its wineserver are the case's own; the tool there is seen by its
    pixels on the bench's display and by the installer's log."""
    here = os.path.dirname(os.path.abspath(__file__))
    native = subprocess.run([os.path.join(here, "..", "wine", "host-arch"), "--native", "--quiet"],
                            stdout=subprocess.PIPE).stdout.decode().strip()
    if native != "yes":
        raise NotRun("this host runs no 32-bit x86 code, so no 32-bit Wine prefix")
    if not is_x86_program(ctx.args.tool):
        raise NotRun("the tool under test is a 64-bit build, which a 32-bit Windows cannot run")
    prefix = os.path.join(ctx.work, "prefix32")
    wine32 = os.environ.get("TAVO_WINE32_LOADER", "/usr/lib/wine/wine")
    env = ctx.bench.env({"WINEPREFIX": prefix, "WINEARCH": "win32",
                         "WINEDLLOVERRIDES": "winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"})
    os.makedirs(prefix, exist_ok=True)
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    tool = None
    try:
        if not os.path.exists(os.path.join(prefix, ".ready")):
            subprocess.run([wine32, "wineboot.exe", "-i"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=True)
            open(os.path.join(prefix, ".ready"), "w").close()
        check(os.path.isdir(os.path.join(prefix, "drive_c", "windows", "system32")) and
              not os.path.isdir(os.path.join(prefix, "drive_c", "windows", "syswow64")),
              "the prefix is not a 32-bit Windows")
        pkg = ctx.package("pkg32")
        env.update({k: str(v) for k, v in ctx.installer_env(exit=0).items()})
        tool = subprocess.Popen([wine32, pkg.exe], env=env, cwd=pkg.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        # Centred on the 1920 x 1080 screen at (750, 450).
        left, top = 750, 450
        bx = left + kButtonLeft[kIdInstall]
        wait_for(lambda: ctx.x.shot().pixel(left + 3, top + 3) == kColourBackground and
                 ctx.x.shot().pixel(bx + 5, top + 95) == kColourNormalFill, 60, "the tool's window in the 32-bit prefix")
        spot = [0]

        def hover():
            spot[0] ^= 1
            ctx.x.move(bx + 20 + 2 * spot[0], top + 110 + 2 * spot[0])
            return ctx.x.shot().pixel(bx + 1, top + 95) == kColourWhite
        wait_for(hover, 10, "the Install button's hover look")
        ctx.x.down(1)
        ctx.x.up(1)
        lines = wait_for(ctx.log_lines, 30, "an installer run")
        head = lines[0].split(" " + ctx.args.section + " ")[0]
        check("install32.exe" in head.lower() and "install64" not in head.lower(),
              "on 32-bit Windows the tool ran %r, expected data\\install32.exe" % lines[0])
    finally:
        if tool and tool.poll() is None:
            os.killpg(tool.pid, signal.SIGKILL)
            tool.wait(timeout=20)
        end_case_wineserver(ctx, server, env)


def end_case_wineserver(ctx, server, env):
    """Ends a case's own wineserver: `wineserver -k` ends the prefix's
    processes and has the server save the registry and exit. Once, on a CI
    machine, the server was still there 30 s after `wineserver -k` had
    returned (cause not known: the case had passed by then). A server that
    outlives it by a minute is killed with its session, noted with the
    state it was in; only one that outlives SIGKILL fails the case."""
    killed = subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=60).returncode
    try:
        server.wait(timeout=60)
        return
    except subprocess.TimeoutExpired:
        state = unix_state(server.pid)
    os.killpg(server.pid, signal.SIGKILL)
    server.wait(timeout=60)
    ctx.notes.append("the case's wineserver (pid %d) outlived `wineserver -k` (exit %d) by 60 s, %s; killed"
                     % (server.pid, killed, state))


CASES = [
    Case("command_line_package_path_with_spaces_and_chinese", command_line, "my pkg 安装 目录"),
    Case("command_line_plain_path", command_line, "plainpkg"),
    Case("exit_code_-1_parameter_error", exit_code, -1, kTextParameterError, WARN),
    Case("exit_code_-2_file_copy_error", exit_code, -2, kTextCopyError, WARN),
    Case("exit_code_7_printers", exit_code, 7, kTextInstalledCountFormat % 7, INFO),
    Case("exit_code_0", exit_code, 0, kTextInstalledCountFormat % 0, INFO),
    Case("installer_crash_reported_as_abnormal_end", crashing_installer),
    Case("no_printer_afterwards", printers_after, 0, kTextNoNewPrinter, 180),
    Case("one_printer_afterwards", printers_after, 1, None, 252),
    Case("two_printers_afterwards", printers_after, 2, kTextInstallSeveralPrinters, 180),
    Case("install_and_settings_while_busy", busy_rules),
    Case("double_click_install_starts_one_installer", double_click_starts_one),
    Case("window_jumps_back_after_drag", drag_while_installing),
    Case("install_while_settings_panel_open", install_with_settings_open),
    Case("installer_found_from_another_current_directory", installer_found_from_elsewhere),
    Case("exit_while_installing_warns_then_closes", exit_while_installing),
    Case("close_while_installing_no_warning", close_while_installing, "WM_CLOSE"),
    Case("alt_f4_while_installing_no_warning", close_while_installing, "alt+F4"),
    Case("tool_on_32bit_windows_runs_install32", tool_on_32bit_windows_runs_install32),
]


if __name__ == "__main__":
    run("install", CASES, Context)
