#!/usr/bin/env python3
"""Reads the version resources of the programs in a package directory back
from their PE files and compares them with the release's version and the
maker's build settings.

    check_version.py --version X.Y.Z --maker NAME --product NAME
                     --copyright TEXT PACKAGE_DIR

For TavoSetup.exe, tavoctl.exe, data/install32.exe and data/install64.exe:
one RT_VERSION resource, language neutral, whose VS_FIXEDFILEINFO carries
the file and product version X.Y.Z.0, and whose string table (the block
that VarFileInfo's Translation names) holds CompanyName, ProductName,
LegalCopyright, FileVersion, ProductVersion, OriginalFilename (the
program's own file name), InternalName and a FileDescription. Beside them
the manual's title page names the version (the line "版本 X.Y.Z" under
the title) and the tool's
manifest identity carries X.Y.Z.0. Prints one line per program and each
failure; exit status 1 if any check fails.

The layout read here is the one Microsoft documents for VS_VERSIONINFO,
StringFileInfo, StringTable, String, VarFileInfo and Var: each node is
wLength, wValueLength, wType, a zero-terminated UTF-16 key, padding to a
32-bit boundary, the value, padding, then the children up to wLength.
"""
import argparse
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_file  # noqa: E402

VS_FFI_SIGNATURE = 0xFEEF04BD
VFT_APP = 1
VOS_NT_WINDOWS32 = 0x00040004

# program in the package, its file name as OriginalFilename gives it
PROGRAMS = [
    ("TavoSetup.exe", "TavoSetup.exe"),
    ("tavoctl.exe", "tavoctl.exe"),
    ("data/install32.exe", "install32.exe"),
    ("data/install64.exe", "install64.exe"),
]


def align4(offset):
    return (offset + 3) & ~3


def parse_node(blob, offset):
    """(key, value, children, end) of the node at offset; value is str for a
    text node (wType 1), bytes otherwise."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, offset)
    if length < 6 or offset + length > len(blob):
        raise ValueError("a node at %d claims %d bytes of %d" % (offset, length, len(blob)))
    end = offset + length
    pos = offset + 6
    key_end = pos
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise ValueError("a node's key at %d runs past the node" % offset)
    key = blob[pos:key_end].decode("utf-16-le")
    pos = align4(key_end + 2)
    if kind == 1:
        # wValueLength counts characters; read up to the terminator, within
        # the node, so that a compiler that counts bytes reads the same.
        text_end = pos
        while text_end + 1 < end and blob[text_end:text_end + 2] != b"\0\0":
            text_end += 2
        value = blob[pos:text_end].decode("utf-16-le") if value_length else ""
        pos = align4(min(pos + 2 * value_length, end)) if value_length else pos
    else:
        value = blob[pos:pos + value_length]
        pos = align4(pos + value_length)
    children = []
    while pos + 6 <= end:
        child = parse_node(blob, pos)
        children.append(child)
        pos = align4(child[3])
    return key, value, children, end


def read_version(blob):
    """{'fixed': (file version, product version, fileos, filetype),
    'translations': [(lang, codepage)], 'strings': {block: {name: text}}}"""
    key, value, children, _ = parse_node(blob, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("the root node is %r, not VS_VERSION_INFO" % key)
    if len(value) != 52:
        raise ValueError("VS_FIXEDFILEINFO is %d bytes, not 52" % len(value))
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, fileos,
     filetype, _, _, _) = struct.unpack("<13I", value)
    if signature != VS_FFI_SIGNATURE:
        raise ValueError("VS_FIXEDFILEINFO signature 0x%08x" % signature)

    def quad(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    found = {"fixed": (quad(file_ms, file_ls), quad(product_ms, product_ls), fileos, filetype),
             "translations": [], "strings": {}}
    for child_key, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for block, _, strings, _ in grandchildren:
                found["strings"][block.lower()] = {name: text for name, text, _, _ in strings}
        elif child_key == "VarFileInfo":
            for var_key, var_value, _, _ in grandchildren:
                if var_key == "Translation":
                    found["translations"] += [struct.unpack_from("<HH", var_value, i)
                                              for i in range(0, len(var_value) - 3, 4)]
    return found


def check_program(package, rel, file_name, want, check):
    resources = pe_file.read(os.path.join(package, rel)).resources()
    versions = [(key, variants) for key, variants in resources.items() if key[0] == pe_file.RT_VERSION]
    check(len(versions) == 1 and len(versions[0][1]) == 1,
          "exactly one RT_VERSION resource (found %d)" % sum(len(v) for _, v in versions))
    if not versions:
        return "no version resource"
    (_, name), variants = versions[0]
    language, blob = variants[0]
    check(name == 1, "the version resource is id 1 (VS_VERSION_INFO), not %r" % (name,))
    check(language == 0, "the version resource is language neutral (found 0x%04x)" % language)
    info = read_version(blob)
    quad = want["version"] + ".0"
    file_version, product_version, fileos, filetype = info["fixed"]
    check(file_version == quad, "fixed file version %s, not %s" % (file_version, quad))
    check(product_version == quad, "fixed product version %s, not %s" % (product_version, quad))
    check(fileos == VOS_NT_WINDOWS32, "file OS 0x%x, not VOS_NT_WINDOWS32" % fileos)
    check(filetype == VFT_APP, "file type %d, not VFT_APP" % filetype)
    check(info["translations"] == [(0, 1200)],
          "Translation is language neutral, Unicode (found %s)" % info["translations"])
    block = "%04x%04x" % info["translations"][0] if info["translations"] else None
    strings = info["strings"].get(block, {})
    check(strings, "a string table %s, the one Translation names (found %s)"
          % (block, sorted(info["strings"])))
    expected = {
        "CompanyName": want["maker"],
        "ProductName": want["product"],
        "LegalCopyright": want["copyright"],
        "FileVersion": want["version"],
        "ProductVersion": want["version"],
        "OriginalFilename": file_name,
        "InternalName": os.path.splitext(file_name)[0],
    }
    for field, text in expected.items():
        check(strings.get(field) == text, "%s is %r (found %r)" % (field, text, strings.get(field)))
    check(strings.get("FileDescription"), "a FileDescription")
    return "%s %s, %s, %s, %r" % (file_version, strings.get("CompanyName"), strings.get("ProductName"),
                                  strings.get("OriginalFilename"), strings.get("FileDescription"))


def check_manifest(package, want, check):
    resources = pe_file.read(os.path.join(package, "TavoSetup.exe")).resources()
    manifest = resources.get((pe_file.RT_MANIFEST, 1))
    version = None
    if manifest:
        identity = ET.fromstring(manifest[0][1]).find("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
        version = identity.get("version") if identity is not None else None
    check(version == want["version"] + ".0", "the manifest identity's version is %s.0 (found %s)"
          % (want["version"], version))
    return "manifest identity %s" % version


def docx_paragraphs(path):
    """The text of each paragraph of a Word document's body."""
    w = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
    with zipfile.ZipFile(path) as archive:
        body = ET.fromstring(archive.read("word/document.xml"))
    return ["".join(t.text or "" for t in p.iter(w + "t")) for p in body.iter(w + "p")]


def check_manual(package, want, check):
    # The title page: the line right under the title.
    paragraphs = docx_paragraphs(os.path.join(package, "data", "说明书.docx"))
    text = paragraphs[1] if len(paragraphs) > 1 else ""
    line = "版本 " + want["version"]
    check(text == line, "the manual's second paragraph is %r (found %r)" % (line, text))
    return "manual: second paragraph %r" % text


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--version", required=True)
    p.add_argument("--maker", required=True)
    p.add_argument("--product", required=True)
    p.add_argument("--copyright", required=True)
    p.add_argument("package")
    args = p.parse_args()
    want = vars(args)
    total = 0
    rows = [(rel, lambda check, rel=rel, name=name: check_program(args.package, rel, name, want, check))
            for rel, name in PROGRAMS]
    rows.append(("TavoSetup.exe manifest", lambda check: check_manifest(args.package, want, check)))
    rows.append(("data/说明书.docx", lambda check: check_manual(args.package, want, check)))
    for rel, run in rows:
        failures = []

        def check(ok, what):
            if not ok:
                failures.append(what)

        try:
            line = run(check)
        except (OSError, ValueError, struct.error, UnicodeDecodeError, ET.ParseError) as e:
            line = "unreadable"
            failures.append("unreadable: %s" % e)
        print("%s: %s" % (rel, line))
        for what in failures:
            print("  FAILED: %s: %s" % (rel, what))
        total += len(failures)
    print("PASS" if not total else "FAIL: %d check(s)" % total)
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
