#!/usr/bin/env python3
"""Packs a package directory into a zip archive that the same files always
turn into the same bytes.

    make_zip.py DIR TOP OUTPUT.zip

Every entry lies under the folder TOP/ (the archive unpacks into one
folder); entries in name order, folders first as their own entries; every
time stamp SOURCE_DATE_EPOCH (at least 1980-01-01, the zip format's first
day; default 2024-06-18), in UTC; the attributes of an MS-DOS archive (none
of the packer's user, group or mode); deflate at level 9. The names are
UTF-8 (the archive's language flag), so data/说明书.docx unpacks with its name.
"""
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC
FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE = 0x10, 0x20


def entry(name, when, directory):
    info = zipfile.ZipInfo(name, time.gmtime(when)[:6])
    info.create_system = 0  # MS-DOS: the external attributes are FAT's
    info.external_attr = FILE_ATTRIBUTE_DIRECTORY if directory else FILE_ATTRIBUTE_ARCHIVE
    info.compress_type = zipfile.ZIP_STORED if directory else zipfile.ZIP_DEFLATED
    return info


def main():
    if len(sys.argv) != 4:
        sys.stderr.write("usage: make_zip.py DIR TOP OUTPUT.zip\n")
        return 2
    source, top, output = sys.argv[1:]
    when = max(int(os.environ.get("SOURCE_DATE_EPOCH", "1718668800")), ZIP_EPOCH)
    folders, files = [top + "/"], []
    for base, dirs, names in os.walk(source):
        dirs.sort()
        rel = os.path.relpath(base, source).replace(os.sep, "/")
        prefix = top + "/" + ("" if rel == "." else rel + "/")
        if rel != ".":
            folders.append(prefix)
        files += [(prefix + name, os.path.join(base, name)) for name in sorted(names)]
    with zipfile.ZipFile(output + ".tmp", "w", compresslevel=9) as archive:
        for name in sorted(folders):
            archive.writestr(entry(name, when, True), b"")
        for name, path in sorted(files):
            with open(path, "rb") as f:
                archive.writestr(entry(name, when, False), f.read(), compresslevel=9)
    os.replace(output + ".tmp", output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
