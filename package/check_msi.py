#!/usr/bin/env python3
"""Static checks of the MSI built from a package directory, read with
msitools (msiinfo, msiextract), without Wine.

    check_msi.py --msi FILE --package DIR --arch x86|x64 --version X.Y.Z
                 --maker NAME --product NAME --website URL

The expected values come from the build settings and from Windows
Installer's documentation of its tables:
- the properties: ProductName, Manufacturer, ProductVersion, ALLUSERS 1 (per
  machine), ARPURLINFOABOUT, an UpgradeCode;
- the summary's Template: "Intel;2052" or "x64;2052";
- the folders: INSTALLDIR = <maker>\\<product> under ProgramFilesFolder (x86)
  or ProgramFiles64Folder (x64), and every file of the package in its folder
  with its size and, extracted from the cabinet, its bytes; nothing else;
  components marked 64-bit (msidbComponentAttributes64bit, 256) exactly in
  the x64 MSI;
- the major upgrade: an Upgrade row that removes older versions (VersionMax
  the version, not inclusive, not OnlyDetect) and one that detects newer
  ones (VersionMin the version, not inclusive, OnlyDetect 2) whose property
  a launch condition refuses with the downgrade message;
  RemoveExistingProducts scheduled;
- the Start-menu shortcut: in ProgramMenuFolder, named after the product,
  target [INSTALLDIR]TavoSetup.exe, working folder INSTALLDIR;
- INSTALLDRIVER: a custom action of type 3090 (18: an executable installed
  with the product, + 1024 in-script (deferred), + 2048 no impersonation)
  running tavoctl.exe with "install", conditioned on INSTALLDRIVER="1" and
  not on removal, between InstallFiles and InstallFinalize.
Prints each check that fails; exit status 1 if any does.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

DOWNGRADE_TEXT = "A newer version of [ProductName] is already installed."
CA_EXE_FROM_FILE, CA_IN_SCRIPT, CA_NO_IMPERSONATE = 18, 1024, 2048
COMPONENT_64BIT = 256
UPGRADE_ONLY_DETECT, UPGRADE_MIN_INCLUSIVE, UPGRADE_MAX_INCLUSIVE = 2, 256, 512

failures = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    if not ok:
        failures.append(what)


def table(msi, name):
    """The rows of a table as dicts (msiinfo export: column names, types,
    table line, then tab-separated rows)."""
    out = subprocess.run(["msiinfo", "export", msi, name], check=True, stdout=subprocess.PIPE)
    lines = out.stdout.decode("utf-8").replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def long_name(name):
    return name.split("|")[-1]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("msi", "package", "version", "maker", "product", "website"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--arch", required=True, choices=("x86", "x64"))
    args = p.parse_args()
    msi = args.msi
    check(os.path.isfile(msi), "the MSI %s exists" % msi)
    if failures:
        return 1

    props = {row["Property"]: row["Value"] for row in table(msi, "Property")}
    for name, value in (("ProductName", args.product), ("Manufacturer", args.maker),
                        ("ProductVersion", args.version), ("ALLUSERS", "1"),
                        ("ARPURLINFOABOUT", args.website)):
        check(props.get(name) == value, "property %s is %r (found %r)" % (name, value, props.get(name)))
    upgrade_code = props.get("UpgradeCode", "")
    check(len(upgrade_code) == 38 and upgrade_code.startswith("{"), "an UpgradeCode GUID (%r)" % upgrade_code)

    summary = subprocess.run(["msiinfo", "suminfo", msi], check=True, stdout=subprocess.PIPE).stdout.decode()
    template = {"x86": "Intel;2052", "x64": "x64;2052"}[args.arch]
    check("Template: %s\n" % template in summary, "summary template %s" % template)

    # Folders: each directory's full path below TARGETDIR.
    dirs = {row["Directory"]: row for row in table(msi, "Directory")}

    def path_of(directory):
        parts = []
        while directory and directory != "TARGETDIR":
            row = dirs[directory]
            name = long_name(row["DefaultDir"].split(":")[-1])
            parts.append(directory if name == "." else name)
            directory = row["Directory_Parent"]
        return "/".join(reversed(parts))

    root = {"x86": "ProgramFilesFolder", "x64": "ProgramFiles64Folder"}[args.arch]
    install_dir = "%s/%s/%s" % (root, args.maker, args.product)
    check("INSTALLDIR" in dirs and path_of("INSTALLDIR") == install_dir,
          "INSTALLDIR is %s (found %s)" % (install_dir, path_of("INSTALLDIR") if "INSTALLDIR" in dirs else None))

    components = {row["Component"]: row for row in table(msi, "Component")}
    files = table(msi, "File")
    installed = {}
    for row in files:
        component = components.get(row["Component_"], {})
        folder = path_of(component.get("Directory_", ""))
        rel = folder[len(install_dir) + 1:] + "/" if folder != install_dir else ""
        installed[rel + long_name(row["FileName"])] = row
        attributes = int(component.get("Attributes") or 0)
        check(bool(attributes & COMPONENT_64BIT) == (args.arch == "x64"),
              "component %s %s 64-bit" % (row["Component_"], "is" if args.arch == "x64" else "is not"))
        check(folder.startswith(install_dir), "%s lies in INSTALLDIR (%s)" % (row["FileName"], folder))
    package = []
    for base, subdirs, names in os.walk(args.package):
        subdirs.sort()
        package += [os.path.relpath(os.path.join(base, n), args.package).replace(os.sep, "/") for n in names]
    check(sorted(installed) == sorted(package),
          "the MSI installs exactly the package's files (MSI %s, package %s)" % (sorted(installed), sorted(package)))

    extracted = tempfile.mkdtemp(prefix="check_msi.")
    try:
        subprocess.run(["msiextract", "-C", extracted, msi], check=True, stdout=subprocess.DEVNULL)
        # msiextract names the program files folder itself (Program Files),
        # or leaves it out when it does not know it (ProgramFiles64Folder):
        # take the top and any folder it made.
        tops = [extracted] + [os.path.join(extracted, top) for top in sorted(os.listdir(extracted))]
        for rel in package:
            with open(os.path.join(args.package, rel), "rb") as f:
                built = f.read()
            row = installed.get(rel)
            if row:
                check(int(row["FileSize"]) == len(built), "%s: size %d" % (rel, len(built)))
            got = None
            for candidate in (os.path.join(top, args.maker, args.product, rel) for top in tops):
                if os.path.isfile(candidate):
                    with open(candidate, "rb") as f:
                        got = f.read()
            check(got == built, "%s: the cabinet holds the built bytes" % rel)
    finally:
        shutil.rmtree(extracted, ignore_errors=True)

    upgrades = table(msi, "Upgrade")
    older = [u for u in upgrades if u["VersionMax"] == args.version and not u["VersionMin"]
             and not int(u["Attributes"]) & (UPGRADE_ONLY_DETECT | UPGRADE_MAX_INCLUSIVE)
             and u["UpgradeCode"] == upgrade_code]
    newer = [u for u in upgrades if u["VersionMin"] == args.version and not u["VersionMax"]
             and int(u["Attributes"]) & UPGRADE_ONLY_DETECT
             and not int(u["Attributes"]) & UPGRADE_MIN_INCLUSIVE and u["UpgradeCode"] == upgrade_code]
    check(len(older) == 1, "an Upgrade row removes versions below %s" % args.version)
    check(len(newer) == 1, "an Upgrade row detects versions above %s" % args.version)
    conditions = {row["Condition"]: row["Description"] for row in table(msi, "LaunchCondition")}
    if newer:
        condition = "NOT " + newer[0]["ActionProperty"]
        text = conditions.get(condition, "")
        check(DOWNGRADE_TEXT in text, "launch condition %r refuses a downgrade with %r (found %r)"
              % (condition, DOWNGRADE_TEXT, text))
    sequence = {row["Action"]: row for row in table(msi, "InstallExecuteSequence")}
    check("RemoveExistingProducts" in sequence, "RemoveExistingProducts is scheduled")

    shortcuts = table(msi, "Shortcut")
    check(len(shortcuts) == 1, "one shortcut (found %d)" % len(shortcuts))
    for sc in shortcuts:
        check(sc["Directory_"] == "ProgramMenuFolder", "the shortcut lies in ProgramMenuFolder")
        check(long_name(sc["Name"]) == args.product, "the shortcut is named %r" % args.product)
        check(sc["Target"] == "[INSTALLDIR]TavoSetup.exe", "the shortcut starts [INSTALLDIR]TavoSetup.exe")
        check(sc["WkDir"] == "INSTALLDIR", "the shortcut starts in INSTALLDIR")

    actions = {row["Action"]: row for row in table(msi, "CustomAction")}
    cli = installed.get("tavoctl.exe", {}).get("File")
    driver = [a for a in actions.values() if a["Source"] == cli and a["Target"] == "install"]
    check(len(driver) == 1, "a custom action runs tavoctl.exe install")
    for action in driver:
        check(int(action["Type"]) == CA_EXE_FROM_FILE + CA_IN_SCRIPT + CA_NO_IMPERSONATE,
              "it is deferred, not impersonated, an installed executable (type %s, not 3090)" % action["Type"])
        row = sequence.get(action["Action"], {})
        condition = row.get("Condition", "")
        check('INSTALLDRIVER="1"' in condition and "NOT REMOVE" in condition,
              "it runs on INSTALLDRIVER=\"1\", not on removal (%r)" % condition)
        position = int(row.get("Sequence") or 0)
        check(int(sequence["InstallFiles"]["Sequence"]) < position < int(sequence["InstallFinalize"]["Sequence"]),
              "it runs after InstallFiles and before InstallFinalize (%d)" % position)
    print("PASS" if not failures else "FAIL: %d check(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
