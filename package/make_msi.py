#!/usr/bin/env python3
"""Builds the Windows Installer package (MSI) of an assembled package
directory with wixl (Debian: wixl, msitools, faketime).

    make_msi.py --package DIR --arch x86|x64 --version X.Y.Z --maker NAME
                --product NAME --website URL [--epoch SECONDS] --output FILE.msi

What the MSI does:
- installs per machine into Program Files\\<maker>\\<product> (Program Files
  (x86) for the x86 package on 64-bit Windows), every file of the package
  directory in the same layout, so the tool finds .dep and data\\ beside
  itself;
- a Start-menu shortcut to the tool named after the product, started in the
  install folder;
- an Add/Remove Programs entry (name, version, publisher, the maker's web
  page, the tool's icon);
- a major upgrade: a newer version removes the older one first, so one
  product stays; a lower version is refused with DOWNGRADE_MESSAGE;
- INSTALLDRIVER=1 runs "tavoctl.exe install" from the install folder once
  the files are in place (deferred, as LocalSystem: no impersonation). Its
  failure fails the installation, which is then rolled back.

The identities are derived, not random, so that the same inputs give the same
MSI: the UpgradeCode from maker, product and processor; the ProductCode from
those and the version (a new version is a new product, as a major upgrade
needs); the component GUIDs from the file's path (the same across versions);
the package code from all of that and the files' bytes.

What wixl cannot do is done afterwards with msibuild: wixl 0.101 crashes on,
or drops, text outside ASCII (the manual's name 说明书.docx, a maker's name in
Chinese), so the source carries ASCII stand-ins and the real texts are set
by SQL once the database's code page is 936 (Simplified Chinese); wixl writes
a random package code and the clock's time into the summary information, so
it runs under faketime at --epoch and the package code is set afterwards; the
cabinet takes each file's modification time, so the files are staged with
--epoch as theirs.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
from xml.sax.saxutils import quoteattr

# The namespace of every derived GUID: a fixed, project-own UUID.
NAMESPACE = uuid.UUID("5b0f6b1e-7c3a-4d6e-9f2a-3c1d8e4b7a90")
CODEPAGE = 936       # Simplified Chinese (GBK): the manual's name and the messages
LANGUAGE = 2052      # zh-CN
DOWNGRADE_MESSAGE = ("已安装更高版本的 [ProductName]，不能换成这个较旧的版本。"
                     " A newer version of [ProductName] is already installed.")
# The tool and the command-line program that INSTALLDRIVER runs.
TOOL = "TavoSetup.exe"
CLI = "tavoctl.exe"
ARCHES = {
    # program files folder, wixl's -a, summary template
    "x86": ("ProgramFilesFolder", "x86", "Intel"),
    "x64": ("ProgramFiles64Folder", "x64", "x64"),
}


def guid(*parts):
    return "{%s}" % str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def ascii_id(text, used):
    """An MSI identifier for text: letters, digits, _ and ., unique."""
    base = "i_" + re.sub(r"[^A-Za-z0-9_.]", "_", text)
    name, n = base, 1
    while name in used:
        n += 1
        name = "%s_%d" % (base, n)
    used.add(name)
    return name


class Texts:
    """ASCII stand-ins for the texts outside ASCII, set after wixl."""

    def __init__(self):
        self.updates = []  # (table, column, key column, key, text)

    def plain(self, text):
        return all(32 <= ord(c) < 127 for c in text)

    def attr(self, table, column, key_column, key, text, stand_in):
        if self.plain(text):
            return quoteattr(text)
        self.updates.append((table, column, key_column, key, text))
        return quoteattr(stand_in)


def short_name(long_name, index):
    """An 8.3 name for a long name outside ASCII: FILE~n.EXT."""
    ext = re.sub(r"[^A-Za-z0-9]", "", os.path.splitext(long_name)[1])[:3].upper()
    return "FILE~%d%s" % (index, "." + ext if ext else "")


def write_source(args, files, stage, texts):
    folder, _, _ = ARCHES[args.arch]
    win64 = "yes" if args.arch == "x64" else "no"
    ids = set()
    component_ids = []
    out = []
    w = out.append
    product_code = guid("product", args.maker, args.product, args.arch, args.version)
    upgrade_code = guid("upgrade", args.maker, args.product, args.arch)
    w('<?xml version="1.0" encoding="utf-8"?>')
    w('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
    w('<Product Id="%s" UpgradeCode="%s" Version="%s" Language="%d"' % (
        product_code, upgrade_code, args.version, LANGUAGE))
    w('  Name=%s Manufacturer=%s>' % (
        texts.attr("Property", "Value", "Property", "ProductName", args.product, "PRODUCT"),
        texts.attr("Property", "Value", "Property", "Manufacturer", args.maker, "MAKER")))
    w('<Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"'
      ' Languages="%d" Description="%s %s (%s)" Manufacturer="MAKER"/>' % (
          LANGUAGE, "PRODUCT", args.version, args.arch))
    w('<Media Id="1" Cabinet="package.cab" EmbedCab="yes"/>')
    w('<MajorUpgrade DowngradeErrorMessage="DOWNGRADE"/>')
    texts.updates.append(("LaunchCondition", "Description", "Condition",
                          "NOT WIX_DOWNGRADE_DETECTED", DOWNGRADE_MESSAGE))
    w('<Icon Id="tool.exe" SourceFile=%s/>' % quoteattr("files/" + files[TOOL]))
    w('<Property Id="ARPPRODUCTICON" Value="tool.exe"/>')
    w('<Property Id="ARPURLINFOABOUT" Value=%s/>' % quoteattr(args.website))
    w('<Property Id="ARPNOMODIFY" Value="1"/>')
    w('<Directory Id="TARGETDIR" Name="SourceDir">')
    w('<Directory Id="%s">' % folder)
    for dir_id, name, n in (("MAKERDIR", args.maker, 1), ("INSTALLDIR", args.product, 2)):
        long_name = name if texts.plain(name) else "%s|%s" % (short_name(name, n), name)
        w('<Directory Id="%s" Name=%s>' % (dir_id, texts.attr(
            "Directory", "DefaultDir", "Directory", dir_id, long_name, "DIR%d" % n)))
        if dir_id == "MAKERDIR":
            # The maker's folder as a component of its own (CreateFolder), so
            # that RemoveFolders takes it away with the product when it is
            # empty, after RemoveFiles took the product's folders.
            w('<Component Id="c_makerdir" Guid="%s" Win64="%s"><CreateFolder/></Component>' % (
                guid("component", args.maker, args.product, args.arch, "<maker folder>"), win64))
            component_ids.append("c_makerdir")

    # The package's folders, each file in a component of its own whose key
    # path it is.
    tree = {}
    for rel in sorted(files):
        parts = rel.split("/")
        node = tree
        for part in parts[:-1]:
            node = node.setdefault(part + "/", {})
        node[parts[-1]] = rel

    file_ids = {}
    counter = [2]

    def emit(node, depth):
        for name in sorted(node):
            value = node[name]
            if isinstance(value, dict):
                dir_id = ascii_id("dir_" + name.rstrip("/"), ids)
                dirname = name.rstrip("/")
                counter[0] += 1
                w('<Directory Id="%s" Name=%s>' % (dir_id, texts.attr(
                    "Directory", "DefaultDir", "Directory", dir_id,
                    dirname if texts.plain(dirname) else "%s|%s" % (short_name(dirname, counter[0]), dirname),
                    "DIR%d" % counter[0])))
                emit(value, depth + 1)
                w('</Directory>')
                continue
            rel = value
            file_id = ascii_id(rel, ids)
            component_id = "c" + file_id[1:]
            ids.add(component_id)
            file_ids[rel] = file_id
            component_ids.append(component_id)
            counter[0] += 1
            long_name = name if texts.plain(name) else "%s|%s" % (short_name(name, counter[0]), name)
            w('<Component Id="%s" Guid="%s" Win64="%s">' % (
                component_id, guid("component", args.maker, args.product, args.arch, rel), win64))
            w('<File Id="%s" Name=%s Source=%s KeyPath="yes"/>' % (
                file_id, texts.attr("File", "FileName", "File", file_id, long_name, "FILE%d.BIN" % counter[0]),
                quoteattr("files/" + files[rel])))
            if rel == TOOL:
                # The demo package's reference installers give their printer
                # a port file beside the package (tools/installer/README.md),
                # which INSTALLDRIVER=1 puts into the install folder; it goes
                # with the product, so that removal leaves no folder behind.
                # A maker's installer writes nothing there: the rule then
                # finds nothing. The one name, not a wildcard: Wine 8's msi
                # removes no file by a wildcard.
                # wixl 0.101 takes no RemoveFile element: a RemoveFolder row,
                # given the file name afterwards.
                w('<RemoveFolder Id="RemoveDemoPortFiles" On="uninstall"/>')
                texts.updates.append(("RemoveFile", "FileName", "FileKey", "RemoveDemoPortFiles",
                                      "DEMO-P~1.PRN|demo-printer.prn"))
                # Started in the install folder, as from Explorer.
                w('<Shortcut Id="StartMenuShortcut" Directory="ProgramMenuFolder" Name=%s'
                  ' Target="[INSTALLDIR]%s" WorkingDirectory="INSTALLDIR"/>' % (
                      texts.attr("Shortcut", "Name", "Shortcut", "StartMenuShortcut", args.product,
                                 "SHORTCUT"), TOOL))
            w('</Component>')

    emit(tree, 0)
    w('</Directory></Directory></Directory>')
    w('<Directory Id="ProgramMenuFolder"/>')
    w('</Directory>')

    # INSTALLDRIVER=1: the unattended driver installation, once the files are
    # in place. Deferred and not impersonated, so it runs as LocalSystem
    # inside the installation script, after InstallFiles (4000),
    # CreateShortcuts (4500) and RegisterProduct (6100), before
    # InstallFinalize (6600). Return="check": when it fails, so does the
    # installation, and Windows Installer rolls it back; an administrator
    # sees the failure in msiexec's exit code and log.
    w('<CustomAction Id="InstallDriver" FileKey="%s" ExeCommand="install" Execute="deferred"'
      ' Impersonate="no" Return="check"/>' % file_ids[CLI])
    w('<InstallExecuteSequence>')
    w('<Custom Action="InstallDriver" Sequence="6590">INSTALLDRIVER="1" AND NOT REMOVE</Custom>')
    w('</InstallExecuteSequence>')
    w('<Feature Id="Complete" Level="1">')
    for component_id in component_ids:
        w('<ComponentRef Id="%s"/>' % component_id)
    w('</Feature>')
    w('</Product>')
    w('</Wix>')
    return "\n".join(out) + "\n", product_code


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def run(command, epoch, **kw):
    """A command of msitools under faketime at epoch: wixl and msibuild write
    the clock's time into the summary information."""
    stamp = time.strftime("@%Y-%m-%d %H:%M:%S", time.gmtime(epoch))
    env = dict(os.environ, TZ="UTC")
    subprocess.run(["faketime", "-f", stamp] + command, check=True, env=env, **kw)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--package", required=True)
    p.add_argument("--arch", required=True, choices=sorted(ARCHES))
    p.add_argument("--version", required=True)
    p.add_argument("--maker", required=True)
    p.add_argument("--product", required=True)
    p.add_argument("--website", required=True)
    p.add_argument("--epoch", type=int, default=None,
                   help="time of the files and the summary (default SOURCE_DATE_EPOCH, else 2024-06-18)")
    p.add_argument("--output", required=True)
    args = p.parse_args()
    if args.epoch is None:
        args.epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "1718668800"))
    if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        sys.exit("make_msi.py: the version must be X.Y.Z, not %r" % args.version)
    for tool in ("wixl", "msibuild", "faketime"):
        if shutil.which(tool) is None:
            sys.exit("make_msi.py: %s is missing (Debian: wixl, msitools, faketime; "
                     "scripts/setup.sh installs them)" % tool)

    # Every file of the package, staged under ASCII names with the fixed time.
    rels = []
    for root, dirs, names in os.walk(args.package):
        dirs.sort()
        for name in sorted(names):
            rels.append(os.path.relpath(os.path.join(root, name), args.package).replace(os.sep, "/"))
    for required in (TOOL, CLI):
        if required not in rels:
            sys.exit("make_msi.py: %s is not in %s" % (required, args.package))
    work = tempfile.mkdtemp(prefix="make_msi.")
    try:
        stage = os.path.join(work, "files")
        os.mkdir(stage)
        files = {}
        content = hashlib.sha256()
        for n, rel in enumerate(sorted(rels)):
            staged = "%03d.bin" % n
            shutil.copyfile(os.path.join(args.package, rel), os.path.join(stage, staged))
            os.utime(os.path.join(stage, staged), (args.epoch, args.epoch))
            files[rel] = staged
            with open(os.path.join(stage, staged), "rb") as f:
                content.update(rel.encode("utf-8") + b"\0" + hashlib.sha256(f.read()).digest())

        texts = Texts()
        source, product_code = write_source(args, files, stage, texts)
        wxs = os.path.join(work, "package.wxs")
        with open(wxs, "w", encoding="utf-8") as f:
            f.write(source)
        msi = os.path.join(work, "package.msi")
        _, wixl_arch, template = ARCHES[args.arch]
        run(["wixl", "-a", wixl_arch, "-o", msi, wxs], args.epoch, cwd=work)

        # The code page first, then the texts outside ASCII, then the summary:
        # the package code from everything that went in.
        codepage = os.path.join(work, "_ForceCodepage.idt")
        with open(codepage, "wb") as f:
            f.write(b"\r\n\r\n%d\t_ForceCodepage\r\n" % CODEPAGE)
        run(["msibuild", msi, "-i", codepage], args.epoch, cwd=work)
        for table, column, key_column, key, text in texts.updates:
            query = "UPDATE `%s` SET `%s` = %s WHERE `%s` = %s" % (
                table, column, sql_text(text), key_column, sql_text(key))
            run(["msibuild", msi, "-q", query], args.epoch, cwd=work)
        package_code = guid("package", product_code, content.hexdigest())
        summary_author = args.maker if texts.plain(args.maker) else "MAKER"
        summary_subject = "%s %s" % (args.product if texts.plain(args.product) else "PRODUCT", args.version)
        run(["msibuild", msi, "-s", summary_subject, summary_author,
             "%s;%d" % (template, LANGUAGE), package_code], args.epoch, cwd=work)
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        shutil.copyfile(msi, args.output)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("msi: %s (%s, version %s, product code %s)" % (args.output, args.arch, args.version,
                                                         product_code))
    return 0


if __name__ == "__main__":
    sys.exit(main())
