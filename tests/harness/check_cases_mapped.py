#!/usr/bin/env python3
"""Every case of the outside suites is named in tests/README.md, so that the
map from behaviours to cases stays whole, and every name that the map gives
as a case is one.

    check_cases_mapped.py TESTS_DIR

Asks each suite for its case names (test_*.py --list); no Wine needed."""
import os
import re
import subprocess
import sys


def suite_cases(tests_dir):
    cases = {}
    for folder in ("acceptance", "hardening"):
        for name in sorted(os.listdir(os.path.join(tests_dir, folder))):
            if name.startswith("test_") and name.endswith(".py"):
                path = os.path.join(tests_dir, folder, name)
                listed = subprocess.run([sys.executable, path, "--list"], stdout=subprocess.PIPE, check=True)
                for case in listed.stdout.decode().split():
                    cases.setdefault(case, []).append("%s/%s" % (folder, name))
    return cases


def main():
    tests_dir = sys.argv[1]
    with open(os.path.join(tests_dir, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    # The map's rows, below its heading: "| behaviour | `case`, `case` |".
    heading = "## Behaviours and their cases"
    if heading not in readme:
        print("FAILED: tests/README.md has no section %r" % heading)
        return 1
    rows = [line for line in readme.split(heading, 1)[1].splitlines() if line.startswith("| ") and line.count("|") >= 3]
    mapped = set(re.findall(r"`([A-Za-z0-9_\-]+)`", "\n".join(row.rsplit("|", 2)[1] for row in rows)))
    cases = suite_cases(tests_dir)
    failures = ["%s (%s) is not in tests/README.md" % (c, ", ".join(files)) for c, files in sorted(cases.items())
                if c not in mapped]
    failures += ["%s is named twice: %s" % (c, ", ".join(files)) for c, files in sorted(cases.items()) if len(files) > 1]
    failures += ["tests/README.md names %s, which no suite has" % c for c in sorted(mapped - set(cases))]
    for failure in failures:
        print("FAILED:", failure)
    print("%d cases, %s" % (len(cases), "all mapped" if not failures else "%d problems" % len(failures)))
    return 1 if failures or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
