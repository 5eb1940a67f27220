#!/usr/bin/env python3
"""The package builds as the documents give them, run on a fresh copy of the
source tree, and the documents' size figures against what they build.

    documented_builds.py maker SOURCE WORK
        Runs the maker's build exactly as docs/package.md writes it (the
        line `make package CMAKE_ARGS="..."`, which README.md repeats) in a
        copy of SOURCE, then checks that the programs carry the values it
        set: the website as UTF-16 in TavoSetup.exe, the command tag in
        TavoSetup.exe and tavoctl.exe (and the default tag in neither), the
        section in data/oemprnt.inf, and the maker's manual (website, no
        demo lines) through package/check_package.py.

    documented_builds.py sizes SOURCE WORK
        Runs `make package` (the README's build of the shipped package) in a
        copy of SOURCE, then compares every size that README.md and docs/*.md
        quote for a shipped program with that program's size in the package:
        a line that names one program and gives "N bytes", and the tool's
        figures in docs/benchmarks.md (whole file, and code, data, resources
        and other by the PE sections as that page defines them).

The copy holds the files a fresh clone has (git ls-files, plus new files not
ignored), taken from the working tree, so what is tested is the tree as it
is. Exit 0 when every check passes, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "package"))
import pe_file  # noqa: E402

PROGRAMS = ("TavoSetup.exe", "tavoctl.exe", "install32.exe", "install64.exe")
DEFAULT_TAG = b"DOTM"
DEFAULT_WEBSITE = "https://www.example.com/"
failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def fresh_copy(source, destination):
    """The files of a fresh clone, from the working tree."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    if os.path.exists(destination):
        shutil.rmtree(destination)
    count = 0
    for name in listed.decode("utf-8").split("\0"):
        path = os.path.join(source, name)
        if not name or not os.path.isfile(path):
            continue  # deleted in the working tree
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(path, target)
        count += 1
    if count == 0:
        sys.exit(f"documented_builds.py: no files listed in {source}")
    return destination


def run(command, directory, log):
    """Runs a documented shell command in the copy; its output goes to a log."""
    print(f"$ {command}   (in {directory}, output in {log})")
    env = dict(os.environ, JOBS=os.environ.get("JOBS", "2"))
    with open(log, "w") as out:
        status = subprocess.run(["bash", "-c", command], cwd=directory, stdout=out,
                                stderr=subprocess.STDOUT, env=env).returncode
    if status != 0:
        with open(log) as f:
            sys.stdout.write("".join(f.readlines()[-40:]))
    check(status == 0, f"`{command}` succeeds from a fresh copy")
    return status == 0


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- the maker's build ------------------------------------------------------

def documented_maker_command(source):
    """The maker's build command as docs/package.md gives it, and the values
    it sets."""
    text = open(os.path.join(source, "docs/package.md"), encoding="utf-8").read()
    commands = re.findall(r"^\s*(make package CMAKE_ARGS=\"[^\"]*\")\s*$", text, re.M)
    check(len(commands) == 1, "docs/package.md gives the maker's build as one "
          "`make package CMAKE_ARGS=\"...\"` line")
    if len(commands) != 1:
        return None, {}
    values = dict(re.findall(r"-D(TAVO_[A-Z_]+)=([^\s\"]+)", commands[0]))
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    check(commands[0] in readme, "README.md gives the same command")
    return commands[0], values


def maker(source, work):
    command, values = documented_maker_command(source)
    if not command:
        return
    for name in ("TAVO_WEBSITE", "TAVO_COMMAND_TAG"):
        check(name in values, f"the documented command sets {name}")
    website = values.get("TAVO_WEBSITE", "")
    tag = values.get("TAVO_COMMAND_TAG", "").encode("ascii")
    section = values.get("TAVO_INF_SECTION", "TAVO")
    check(website != DEFAULT_WEBSITE and tag != DEFAULT_TAG,
          "the documented values differ from the defaults")
    copy = fresh_copy(source, os.path.join(work, "maker"))
    if not run(command, copy, os.path.join(work, "maker.log")):
        return
    package = os.path.join(copy, "dist/package")
    tool = read(os.path.join(package, "TavoSetup.exe"))
    tavoctl = read(os.path.join(package, "tavoctl.exe"))
    check(website.encode("utf-16-le") in tool, f"TavoSetup.exe opens {website} (UTF-16)")
    check(DEFAULT_WEBSITE.encode("utf-16-le") not in tool,
          f"TavoSetup.exe no longer holds {DEFAULT_WEBSITE}")
    for name, program in (("TavoSetup.exe", tool), ("tavoctl.exe", tavoctl)):
        check(tag in program, f"{name} sends the tag {tag.decode()}")
        check(DEFAULT_TAG not in program, f"{name} holds no {DEFAULT_TAG.decode()}")
    inf = read(os.path.join(package, "data/oemprnt.inf")).decode("ascii", "replace")
    check(f"[{section}]" in inf, f"data/oemprnt.inf has the section [{section}]")
    checker = subprocess.run(
        [sys.executable, os.path.join(source, "package/check_package.py"), package,
         os.path.join(source, "package/settings.txt"), section, "with-tool",
         "--website", website, "--edition", "maker"], capture_output=True, text=True)
    sys.stdout.write(checker.stdout)
    check(checker.returncode == 0, "the maker's package and manual pass check_package.py "
          "(the website in the manual, nothing of the demo)")


# ---- sizes --------------------------------------------------------------------

def number(text):
    return int(text.replace(",", ""))


def benchmark_parts(page, data):
    """The parts as docs/benchmarks.md defines them ("code is `.text`; data
    is ...; resources are ...; other is ..."), in the tool's file."""
    definition = re.search(r"code is (.*?); data is (.*?); resources are (.*?); other is (.*?)\.\s",
                           page)
    check(definition is not None, "docs/benchmarks.md says which sections make each part")
    if not definition:
        return {}
    parts = {}
    found = pe_file.PeFile(data).sections
    for part, names in zip(("code", "data", "resources", "other"), definition.groups()):
        names = re.findall(r"`([^`]+)`", names)
        parts[part] = sum(s.virtual_size if s.name == ".bss" else s.raw_size
                          for s in found if s.name in names)
    return parts


def sizes(source, work):
    copy = fresh_copy(source, os.path.join(work, "default"))
    if not run("make package", copy, os.path.join(work, "default.log")):
        return
    package = os.path.join(copy, "dist/package")
    built = {name: read(os.path.join(package, name if name in PROGRAMS[:2] else "data/" + name))
             for name in PROGRAMS}
    check(pe_file.PeFile(built["TavoSetup.exe"]).machine == pe_file.MACHINE_I386,
          "make package builds the 32-bit tool")

    documents = [os.path.join(source, "README.md")] + sorted(
        os.path.join(source, "docs", name) for name in os.listdir(os.path.join(source, "docs"))
        if name.endswith(".md"))
    quoted = 0
    figure = re.compile(r"(\d{1,3}(?:,\d{3})+|\d{4,}) bytes")
    for path in documents:
        shown = os.path.relpath(path, source)
        for number_line, line in enumerate(open(path, encoding="utf-8"), 1):
            named = [p for p in PROGRAMS if re.search(r"(?<![\w.])" + re.escape(p), line)]
            figures = figure.findall(line)
            if len(named) != 1 or not figures:
                continue
            for value in figures:
                quoted += 1
                check(number(value) == len(built[named[0]]),
                      f"{shown}:{number_line}: {named[0]} {value} bytes; built: "
                      f"{len(built[named[0]]):,}")

    page = open(os.path.join(source, "docs/benchmarks.md"), encoding="utf-8").read()
    arch = re.search(r"^Windows build: \*\*(.*?)\*\*", page, re.M)
    check(arch is not None and arch.group(1).startswith("x86"),
          "docs/benchmarks.md gives the figures of the shipped x86 build "
          f"({arch.group(1) if arch else 'no build named'}; bench/run.sh on a host that "
          "runs 32-bit code writes them)")
    tool = built["TavoSetup.exe"]
    rows = dict(re.findall(r"^\| (?:\*\*)?(whole file|code|data|resources|other)(?:\*\*)? \| "
                           r"([\d,]+) \|", page, re.M))
    check("whole file" in rows, "docs/benchmarks.md has the tool's whole-file size")
    parts = benchmark_parts(page, tool)
    parts["whole file"] = len(tool)
    for part, value in rows.items():
        quoted += 1
        check(number(value) == parts.get(part),
              f"docs/benchmarks.md: the tool's {part} {value} bytes; built: {parts.get(part, 0):,}")
    goal = re.search(r"\*\*(?:met|missed)\*\* \(([\d,]+) bytes", page)
    check(goal is not None, "docs/benchmarks.md gives the tool's size against its goal")
    if goal:
        quoted += 1
        check(number(goal.group(1)) == len(tool),
              f"docs/benchmarks.md: size goal line {goal.group(1)} bytes; built: {len(tool):,}")
    hardening = open(os.path.join(source, "docs/hardening.md"), encoding="utf-8").read()
    check(re.search(r"^TavoSetup\.exe: .*\d bytes", hardening, re.M) is not None,
          "docs/hardening.md gives the tool's size")
    print(f"{quoted} size figures compared")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("maker", "sizes"):
        sys.stderr.write(__doc__)
        return 2
    what, source, work = sys.argv[1:]
    source, work = os.path.abspath(source), os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    (maker if what == "maker" else sizes)(source, work)
    print("PASS" if not failures else f"FAIL: {len(failures)} check(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
