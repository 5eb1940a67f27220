#!/usr/bin/env python3
"""Checks an assembled package directory.

    check_package.py PACKAGE_DIR SETTINGS_TXT SECTION with-tool|without-tool
                     --website URL --edition demo|maker

Every file present and not empty; .dep is 256 bytes and holds what the
description says; the INF has the model section and names no file that the
package does not carry; the manual is a Word document whose parts are
well-formed XML and that explains what the tool shows, as the tests expect
it (tests/harness/expected.py, which tests/harness/check_expected.py holds
against app/texts.h and the setting table):

- every text the tool shows in a window (the button captions, the painted
  lines, every message box: each text of expected.kTexts but those written
  to standard output) is a heading or a bold line of the manual; a text with
  a part filled in (%s, %d, %08X) matches with anything in that place
  ("安装N台打印机", "<打印机名称> 已安装");
- every setting list (expected.SETTING_ROWS) has a line "<row name>：<its
  option labels, in order, separated by 、>。", and its default label is
  named after the row name;
- its pictures are in the document and each contents link has its heading;
- the build's website is in it, no build setting is left unfilled, and the
  demo's own lines are there in the demo's manual and nowhere else.

Prints each failure; exit status 1 if any.
"""
import os
import re
import struct
import sys
import zipfile
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "harness"))
import expected  # noqa: E402
import make_dep  # noqa: E402

# A conversion of wsprintfW in a text: the part the tool fills in.
CONVERSION = re.compile(r"%[-+ 0#]*[0-9]*(?:\.[0-9]+)?[sSdiuxXc]")
# What marks the demo's own lines in its manual (they say it is the demo).
DEMO_WORD = "演示"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def window_texts():
    """{name: text} of every text the tool shows in a window."""
    texts = {name: text for name, text in expected.kTexts.items()
             if name not in expected.kStandardOutputTexts}
    check(len(texts) > 0, "tests/harness/expected.py names the texts the tool shows")
    return texts


def setting_lists():
    """[(row name, option labels, default label)] of every setting list."""
    lists = [(name, options, options[default])
             for _, name, _, options, default in expected.SETTING_ROWS]
    check(len(lists) > 0, "tests/harness/expected.py has the setting lists")
    return lists


def is_bold(run):
    for properties in run.getElementsByTagName("w:rPr"):
        for bold in properties.getElementsByTagName("w:b"):
            return bold.getAttribute("w:val") not in ("0", "false")
    return False


def docx_contents(path):
    """The manual's paragraphs, its headings and bold lines, its bookmarks,
    its contents links, its pictures and the archive's names."""
    manual = {"paragraphs": [], "marked": [], "bookmarks": set(), "links": [], "pictures": [],
              "relations": {}, "names": []}
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        manual["names"] = names
        for part in ("[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml"):
            check(part in names, f"manual has {part}")
        for name in names:
            if not (name.endswith(".xml") or name.endswith(".rels")):
                continue
            dom = xml.dom.minidom.parseString(archive.read(name))
            if name == "word/_rels/document.xml.rels":
                manual["relations"] = {r.getAttribute("Id"): r.getAttribute("Target")
                                       for r in dom.getElementsByTagName("Relationship")}
            if name != "word/document.xml":
                continue
            for paragraph in dom.getElementsByTagName("w:p"):
                text, bold = "", ""
                style = [s.getAttribute("w:val") for s in paragraph.getElementsByTagName("w:pStyle")]
                for run in paragraph.getElementsByTagName("w:r"):
                    piece = "".join(t.firstChild.data for t in run.getElementsByTagName("w:t")
                                    if t.firstChild)
                    if run.getElementsByTagName("w:br"):
                        piece += "\n"
                    text += piece
                    if is_bold(run) and piece.strip():
                        bold += piece
                    elif bold:
                        manual["marked"].append(bold.strip())
                        bold = ""
                if bold:
                    manual["marked"].append(bold.strip())
                if style and style[0].startswith(("Heading", "Title")):
                    manual["marked"].append(text.strip())
                manual["paragraphs"].append(text)
            manual["bookmarks"] = {b.getAttribute("w:name")
                                   for b in dom.getElementsByTagName("w:bookmarkStart")}
            manual["links"] = [h.getAttribute("w:anchor")
                               for h in dom.getElementsByTagName("w:hyperlink")]
            manual["pictures"] = [b.getAttribute("r:embed")
                                  for b in dom.getElementsByTagName("a:blip")]
    return manual


def text_pattern(text):
    """A tool text as the manual writes it: each filled-in part any text."""
    return re.compile(".+?".join(re.escape(piece) for piece in CONVERSION.split(text)) + "$")


def check_manual(path, texts, lists, website, edition):
    manual = docx_contents(path)
    whole = "\n".join(manual["paragraphs"])
    for name, text in sorted(texts.items()):
        pattern = text_pattern(text)
        check(any(pattern.match(marked) for marked in manual["marked"]),
              f"the manual explains {text!r} ({name}) under a heading or in bold")
    for name, options, default in lists:
        line = re.compile(re.escape(name) + r"(?:（[^）]*）)?：([^。\n]*)。")
        found = [m.group(1).split("、") for p in manual["paragraphs"] for m in line.finditer(p)]
        check(options in found, f"the manual lists the options of {name}: {'、'.join(options)}")
        check(f"{name} {default}" in whole, f"the manual names the default of {name}: {default}")
    check(manual["pictures"] and all(manual["relations"].get(p, "").startswith("media/")
                                     for p in manual["pictures"]),
          "the manual's pictures are in the document")
    check(manual["links"] and all(link in manual["bookmarks"] for link in manual["links"]),
          "each contents link of the manual has its heading")
    check(website in whole, f"the manual gives the website {website}")
    left = re.findall(r"@[A-Z][A-Z0-9_]*@", whole)
    check(not left, f"the manual has no unfilled build setting ({', '.join(left)})")
    check("[demo]" not in whole, "the manual shows no [demo] mark")
    if edition == "demo":
        check(DEMO_WORD in whole, "the demo's manual says it is the demo")
    else:
        check(DEMO_WORD not in whole, f"the maker's manual says nothing of the demo ({DEMO_WORD})")


# INF directives whose values are file names (comma-separated lists).
FILE_DIRECTIVES = ("catalogfile", "datafile", "driverfile", "configfile", "helpfile", "include")


def inf_sections(text):
    """{lower-case section name: [lines]}, comments and blank lines left out."""
    sections, lines = {}, None
    for raw in text.splitlines():
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            lines = sections.setdefault(line[1:-1].strip().lower(), [])
        elif lines is not None:
            lines.append(line)
    return sections


def inf_named_files(text):
    """Every file the INF names: the file directives (CatalogFile.nt... too),
    CopyFiles' @files and the lines of the sections it names, the files of
    [SourceDisksFiles*] and the tag or cabinet files of [SourceDisksNames*]."""
    sections = inf_sections(text)
    named = set()

    def values(line):
        return [v.strip().strip('"') for v in line.split("=", 1)[1].split(",")] if "=" in line else []
    for name, lines in sections.items():
        for line in lines:
            key = line.split("=", 1)[0].strip().lower() if "=" in line else ""
            if key.split(".")[0] in FILE_DIRECTIVES:
                named.update(v for v in values(line) if v)
            elif key == "copyfiles":
                for value in values(line):
                    if value.startswith("@"):
                        named.add(value[1:])
                    else:
                        named.update(entry.split(",")[0].strip() for entry in
                                     sections.get(value.lower(), []))
            if name.startswith("sourcedisksfiles"):
                named.add(line.split("=", 1)[0].strip())
            elif name.startswith("sourcedisksnames") and len(values(line)) > 1:
                named.update(v for v in values(line)[1:2] if v)
    return {n for n in named if n}


def carried_files(package):
    return {name.lower() for _, _, names in os.walk(package) for name in names}


def options(argv):
    positional, named = [], {}
    while argv:
        arg = argv.pop(0)
        if arg.startswith("--") and argv:
            named[arg[2:]] = argv.pop(0)
        else:
            positional.append(arg)
    return positional, named


def main():
    positional, named = options(sys.argv[1:])
    needed = ("website", "edition")
    if len(positional) != 4 or any(n not in named for n in needed) or \
            named["edition"] not in ("demo", "maker"):
        sys.stderr.write(__doc__)
        return 2
    package, settings_txt, section, tool = positional
    files = [".dep", "data/oemprnt.inf", "data/install32.exe", "data/install64.exe",
             "data/说明书.docx"]
    if tool == "with-tool":
        files.append("TavoSetup.exe")
    for name in files:
        path = os.path.join(package, name)
        check(os.path.isfile(path) and os.path.getsize(path) > 0, f"{name} present")
    for exe in ("data/install32.exe", "data/install64.exe", "TavoSetup.exe"):
        path = os.path.join(package, exe)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                check(f.read(2) == b"MZ", f"{exe} is a Windows program")

    dep = os.path.join(package, ".dep")
    if os.path.isfile(dep):
        data = open(dep, "rb").read()
        check(len(data) == 256, ".dep is 256 bytes")
        if len(data) == 256:
            check(list(struct.unpack("<64i", data)) == make_dep.parse(settings_txt),
                  ".dep holds the values of settings.txt")

    inf = os.path.join(package, "data/oemprnt.inf")
    if os.path.isfile(inf):
        raw = open(inf, "rb").read()
        check(b"\n" not in raw.replace(b"\r\n", b""), "INF lines end in CRLF")
        text = raw.decode("ascii", errors="replace")
        match = re.search(r"^\[" + re.escape(section) + r"\]\r\n((?:[^\[].*\r\n)*)", text, re.M)
        check(match is not None, f"INF has the section [{section}]")
        if match:
            models = [line for line in match.group(1).split("\r\n") if line.startswith('"')]
            check(len(models) >= 2, "the section lists at least two models")
        carried = carried_files(package)
        for name in sorted(inf_named_files(text)):
            check(os.path.basename(name.replace("\\", "/")).lower() in carried,
                  f"the package carries {name}, which the INF names")

    manual = os.path.join(package, "data/说明书.docx")
    if os.path.isfile(manual):
        check_manual(manual, window_texts(), setting_lists(), named["website"], named["edition"])

    print("PASS" if not failures else f"FAIL: {len(failures)} check(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
