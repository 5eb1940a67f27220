#!/usr/bin/env python3
"""The MSI under Wine, as an administrator deploys it (msiexec /qn) and a user
meets it, on the bench's 64-bit prefix. One case after another, each naming
what it checks; every failure is collected and printed, exit status 1 if any.

  install       /qn installs with exit code 0; every file of the package in
                Program Files\\<maker>\\<product> with the built bytes and
                nothing else; one product of the upgrade code, this version;
                the Add/Remove Programs entry with name, version, publisher
  shortcut      the Start-menu shortcut points at the installed tool and its
                folder; its target started in its folder, as opening the
                link does, shows the tool's 420 x 180 window with no
                "文件不全" box
  driver        INSTALLDRIVER=1 runs tavoctl.exe install after the files are
                in place; without it the action does not run
  upgrade       an older version (other bytes in .dep, one more file)
                installed, then this one: one product, this version, this
                build's bytes, the older version's extra file gone
  downgrade     with a newer version installed, this one is refused (1603):
                one product, the newer one, its files untouched; with the
                basic interface the refusal is a box naming the product
  uninstall     /x /qn exits 0 and leaves no file, folder, shortcut, entry
                or product
  damaged       a truncated copy of the MSI is refused (1620) with nothing
                installed

Exit codes are Windows Installer's documented ones: 0 success, 1603 fatal
error (a launch condition failing is one), 1620 the package could not be
opened. They are read by msi_probe run, which waits for msiexec inside Wine:
a Unix process status keeps only the low 8 bits (1603 would read 67).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
from tavo_harness import Bench, Probe, wait_for, windows_path  # noqa: E402

ERROR_SUCCESS, ERROR_INSTALL_FAILURE, ERROR_INSTALL_PACKAGE_INVALID = 0, 1603, 1620
# Wine 8's msi ends a failed custom action and an unreadable package with
# ERROR_FUNCTION_FAILED where Windows documents the two above.
WINE_FUNCTION_FAILED = 1627
WINDOW_SIZE = (420, 180)
MISSING_FILES = "文件不全"
DOWNGRADE_TEXT = "A newer version of %s is already installed."

failures = []


# How a verbose log names an action's start: Windows Installer writes its log
# in the user's language ("操作开始" on a Chinese Windows, and on the bench).
ACTION_START = "(?:Action start|操作开始)"


def installer_log_text(data):
    """A verbose log's text. Windows Installer writes it in the ANSI code page
    of the user's locale, which its first line names ("1: 0 2: 2052 3: 936")."""
    first = data.split(b"\n", 1)[0]
    match = re.search(rb"3: (\d+)", first)
    codec = "cp%s" % match.group(1).decode() if match else "utf-8"
    try:
        return data.decode(codec, "replace")
    except LookupError:
        return data.decode("utf-8", "replace")


def check(ok, what):
    print("  %s: %s" % ("ok" if ok else "FAILED", what), flush=True)
    if not ok:
        failures.append(what)
    return ok


class Msi:
    """msiexec and the questions about what it did, on the bench's prefix."""

    def __init__(self, args, bench):
        self.args = args
        self.bench = bench
        drive_c = os.path.join(bench.prefix, "drive_c")
        # The 32-bit package lands in the 32-bit program files folder of
        # 64-bit Windows (ProgramFilesFolder), the 64-bit one in the native one.
        folder = "Program Files (x86)" if args.arch == "x86" else "Program Files"
        self.maker_dir = os.path.join(drive_c, folder, args.maker)
        self.install_dir = os.path.join(self.maker_dir, args.product)
        self.install_dir_win = "C:\\%s\\%s\\%s" % (folder, args.maker, args.product)
        # ProgramMenuFolder of a per-machine installation is the common Start
        # menu; Wine 8 resolves it to the user's (noted where it is looked for).
        self.shortcut_dirs = [
            os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs"),
            os.path.join(drive_c, "users", os.environ.get("USER", "root"), "AppData", "Roaming",
                         "Microsoft", "Windows", "Start Menu", "Programs"),
        ]
        self.upgrade_code = self.property(args.msi, "UpgradeCode")
        self.view = "/reg:32" if args.arch == "x86" else "/reg:64"

    @staticmethod
    def property(msi, name):
        out = subprocess.run(["msiinfo", "export", msi, "Property"], check=True,
                             stdout=subprocess.PIPE).stdout.decode("utf-8")
        for line in out.replace("\r\n", "\n").split("\n")[3:]:
            key, _, value = line.partition("\t")
            if key == name:
                return value
        raise AssertionError("%s has no property %s" % (msi, name))

    def probe(self, *args, timeout=300):
        # The answer goes through a file, not a pipe: a program that the probe
        # starts inherits its output, and a pipe would stay open with it.
        answer = os.path.join(self.args.work, "probe-answer.txt")
        with open(answer, "wb") as out_file:
            process = subprocess.Popen(self.bench.wine_command(self.args.msi_probe, *args),
                                       env=self.bench.env(), stdin=subprocess.DEVNULL,
                                       stdout=out_file, stderr=subprocess.DEVNULL)
            code = process.wait(timeout=timeout)
        with open(answer, "rb") as f:
            out = f.read().decode("utf-8", "replace")
        values = {}
        for line in out.splitlines():
            key, _, value = line.partition("=")
            values.setdefault(key.strip(), []).append(value.strip())
        values["status"] = code
        return values

    def msiexec(self, *args):
        """msiexec ARGS, waited for inside Wine: its exit code."""
        line = "msiexec " + " ".join(args)
        answer = self.probe("run", line)
        code = int(answer.get("exit", ["-1"])[0])
        print("  msiexec %s -> %d" % (" ".join(args), code), flush=True)
        return code

    def install(self, msi, *properties, log=None):
        extra = ["/l*v", '"%s"' % windows_path(log)] if log else []
        return self.msiexec("/i", '"%s"' % windows_path(msi), "/qn", *extra, *properties)

    def products(self):
        """[(product code, version)] of the upgrade code."""
        answer = self.probe("related", self.upgrade_code)
        if answer["status"] != 0:
            raise AssertionError("msi_probe related failed: %r" % answer)
        return [tuple(p.split(" version=")) for p in answer.get("product", [])]

    def remove_all(self):
        for code, _ in self.products():
            self.msiexec("/x", code, "/qn")

    def files(self):
        found = {}
        for base, dirs, names in os.walk(self.install_dir):
            dirs.sort()
            for name in names:
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.install_dir).replace(os.sep, "/")] = f.read()
        return found

    def shortcut(self):
        for folder in self.shortcut_dirs:
            path = os.path.join(folder, self.args.product + ".lnk")
            if os.path.isfile(path):
                return path
        return None

    def uninstall_entry(self, product_code):
        key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product_code
        code, out = self.bench.run("reg", "query", key, self.view)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2].strip()
        return values


def package_files(path):
    found = {}
    for base, dirs, names in os.walk(path):
        dirs.sort()
        for name in names:
            full = os.path.join(base, name)
            with open(full, "rb") as f:
                found[os.path.relpath(full, path).replace(os.sep, "/")] = f.read()
    return found


def other_version(version, step):
    """A version below (step -1) or above (+1) X.Y.Z."""
    major, minor, patch = (int(p) for p in version.split("."))
    if step > 0:
        return "%d.0.0" % (major + 1)
    if patch:
        return "%d.%d.%d" % (major, minor, patch - 1)
    if minor:
        return "%d.%d.0" % (major, minor - 1)
    return "%d.0.0" % (major - 1)


def build_msi(args, package, version, out):
    subprocess.run(args.make_msi + ["--package", package, "--version", version, "--output", out],
                   check=True, stdout=subprocess.DEVNULL)
    return out


def case(name):
    print("%s:" % name, flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("msi", "package", "version", "maker", "product", "probe", "msi-probe", "work"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--arch", required=True, choices=("x86", "x64"))
    p.add_argument("--make-msi", nargs=argparse.REMAINDER, required=True)
    args = p.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    bench = Bench()
    msi = Msi(args, bench)
    probe = Probe(bench, args.probe)
    built = package_files(args.package)
    try:
        msi.remove_all()

        case("install")
        check(msi.install(args.msi) == ERROR_SUCCESS, "msiexec /i /qn exits with 0")
        files = msi.files()
        check(sorted(files) == sorted(built), "the installed files are the package's (%s)" % sorted(files))
        for rel, data in sorted(built.items()):
            check(files.get(rel) == data, "%s holds the built bytes" % rel)
        products = msi.products()
        check([v for _, v in products] == [args.version], "one product, version %s (%r)" % (args.version, products))
        entry = msi.uninstall_entry(products[0][0]) if products else None
        check(entry is not None, "an Add/Remove Programs entry under the product code")
        for name, value in (("DisplayName", args.product), ("DisplayVersion", args.version),
                            ("Publisher", args.maker)):
            check((entry or {}).get(name) == value, "its %s is %r (%r)" % (name, value, (entry or {}).get(name)))

        case("shortcut")
        link = msi.shortcut()
        check(link is not None, "a shortcut %s.lnk in the Start menu's programs (%s)"
              % (args.product, link and os.path.dirname(link)))
        if link:
            if not link.startswith(msi.shortcut_dirs[0]):
                print("  note: Wine 8 puts a per-machine installation's shortcut in the user's Start menu")
            answer = msi.probe("shortcut", windows_path(link))
            target = answer.get("target", [""])[0]
            check(target.lower() == (msi.install_dir_win + "\\TavoSetup.exe").lower(),
                  "it points at the installed tool (%s)" % target)
            check(answer.get("folder", [""])[0].rstrip("\\").lower() == msi.install_dir_win.lower(),
                  "it starts the tool in the install folder (%s)" % answer.get("folder"))
            started = msi.probe("start-link", windows_path(link))
            pid = int(started.get("pid", ["0"])[0])
            check(started["status"] == 0 and pid, "its target starts (%r)" % started)
            try:
                main_window = wait_for(lambda: (lambda m: m if m.get("found") and m.get("visible") else None)(
                    probe.main()), 60, "the tool's window") if pid else {"rect": (0, 0, 0, 0), "pid": 0}
                left, top, right, bottom = main_window["rect"]
                check((right - left, bottom - top) == WINDOW_SIZE,
                      "the window is %d x %d (%d x %d)" % (WINDOW_SIZE + (right - left, bottom - top)))
                check(main_window["pid"] == pid, "the window is the opened tool's")
                # "文件不全" comes from WM_CREATE, before the window shows, and
                # holds it back until answered: a window shown with no box up
                # means the tool found its files.
                boxes = [b["text"] for b in probe.boxes()]
                check(MISSING_FILES not in boxes and not boxes, "no message box (%r)" % boxes)
            finally:
                if pid:
                    probe.terminate(pid)

        case("driver")
        msi.remove_all()

        def logged_install(*properties):
            log = os.path.join(args.work, "driver.log")
            if os.path.exists(log):
                os.remove(log)
            code = msi.install(args.msi, *properties, log=log)
            with open(log, "rb") as f:
                return code, installer_log_text(f.read())

        # The log speaks the user's language, as Windows Installer's does: the
        # bench runs in zh_CN, where "Action start" reads "操作开始".
        started = re.compile(ACTION_START + r" [^\n]*: InstallDriver[.。]")
        code, text = logged_install()
        check(code == ERROR_SUCCESS and not started.search(text), "without INSTALLDRIVER the action does not run")
        msi.remove_all()
        code, text = logged_install("INSTALLDRIVER=1")
        check(started.search(text) is not None, "with INSTALLDRIVER=1 it runs")
        check(re.search(ACTION_START + r" [^\n]*: InstallFiles[.。].*" + ACTION_START +
                        r" [^\n]*: InstallDriver[.。]", text, re.S),
              "after InstallFiles")
        # Its result decides: tavoctl install exits 0 only with exactly one
        # supported printer; anything else fails the installation, which is
        # rolled back (nothing left).
        left = msi.products()
        failed = code in (ERROR_INSTALL_FAILURE, WINE_FUNCTION_FAILED)
        if code == WINE_FUNCTION_FAILED:
            print("  note: Wine ends a failed custom action with 1627, Windows with 1603")
        check((code == ERROR_SUCCESS and len(left) == 1) or
              (failed and not left and not os.path.exists(msi.install_dir)),
              "the installation follows tavoctl install's result: installed, or failed and rolled back "
              "(exit %d, products %r)" % (code, left))
        if code == ERROR_SUCCESS:
            printers = probe.printers()
            check(printers, "and a printer is installed (%r)" % printers)
        msi.remove_all()

        case("upgrade")
        older_pkg = os.path.join(args.work, "older-package")
        shutil.copytree(args.package, older_pkg)
        with open(os.path.join(older_pkg, ".dep"), "r+b") as f:
            f.write(b"\x01\x02\x03\x04")
        with open(os.path.join(older_pkg, "data", "older.txt"), "w") as f:
            f.write("only in the older version\n")
        older = other_version(args.version, -1)
        older_msi = build_msi(args, older_pkg, older, os.path.join(args.work, "older.msi"))
        check(msi.install(older_msi) == ERROR_SUCCESS, "the older version %s installs" % older)
        check([v for _, v in msi.products()] == [older], "it is the one product")
        check(msi.install(args.msi) == ERROR_SUCCESS, "this version installs over it")
        products = msi.products()
        check([v for _, v in products] == [args.version], "one product left, this version (%r)" % products)
        files = msi.files()
        check(files == built, "the files are this build's, the older one's extra file gone (%s)" % sorted(files))

        case("downgrade")
        newer = other_version(args.version, +1)
        newer_msi = build_msi(args, args.package, newer, os.path.join(args.work, "newer.msi"))
        check(msi.install(newer_msi) == ERROR_SUCCESS, "the newer version %s installs over this one" % newer)
        before = msi.files()
        check(msi.install(args.msi) == ERROR_INSTALL_FAILURE, "this version is refused with 1603")
        check([v for _, v in msi.products()] == [newer], "the newer version stays the one product")
        check(msi.files() == before, "its files are untouched")
        # The refusal as a person sees it: the basic interface shows the message.
        runner_out = os.path.join(args.work, "downgrade-run.txt")
        runner = subprocess.Popen(bench.wine_command(args.msi_probe, "run", "msiexec /i \"%s\" /qb"
                                                     % windows_path(args.msi)),
                                  env=bench.env(), stdout=open(runner_out, "wb"), stderr=subprocess.DEVNULL)
        try:
            want = DOWNGRADE_TEXT % args.product
            box = wait_for(lambda: next((b for b in probe.boxes() if want in b["text"]), None), 60,
                           "the downgrade box")
            check(want in box["text"], "a box says %r (%r)" % (want, box["text"]))
            probe.query("press", box["hwnd"], 1)  # IDOK
            runner.wait(timeout=60)
            out = open(runner_out, "rb").read().decode("utf-8", "replace")
            code = re.search(r"exit=(\d+)", out)
            check(code and int(code.group(1)) == ERROR_INSTALL_FAILURE, "and ends with 1603 (%r)" % out)
        finally:
            if runner.poll() is None:
                runner.kill()
                runner.wait()

        case("uninstall")
        for code, version in msi.products():
            check(msi.msiexec("/x", code, "/qn") == ERROR_SUCCESS, "msiexec /x %s /qn exits with 0" % version)
            check(msi.uninstall_entry(code) is None, "its Add/Remove Programs entry is gone")
        check(msi.products() == [], "no product of the upgrade code is left")
        check(not os.path.exists(msi.install_dir), "the install folder is gone")
        check(not os.path.exists(msi.maker_dir), "the maker's folder is gone")
        check(msi.shortcut() is None, "the shortcut is gone")

        case("damaged")
        damaged = os.path.join(args.work, "damaged.msi")
        with open(args.msi, "rb") as f:
            data = f.read()
        with open(damaged, "wb") as f:
            f.write(data[:len(data) // 2])
        code = msi.install(damaged)
        if code == WINE_FUNCTION_FAILED:
            print("  note: Wine refuses an unreadable package with 1627, Windows with 1620")
        check(code in (ERROR_INSTALL_PACKAGE_INVALID, WINE_FUNCTION_FAILED),
              "a truncated MSI is refused with 1620 (%d)" % code)
        check(msi.products() == [] and not os.path.exists(msi.install_dir), "nothing is installed")
    finally:
        try:
            msi.remove_all()
        finally:
            probe.close()
    print("PASS" if not failures else "FAIL: %d check(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
