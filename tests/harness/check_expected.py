#!/usr/bin/env python3
"""The test side's expectations against the code, name by name.

    check_expected.py APP_TEXTS_H SETTINGS_COMMAND_CPP

tests/harness/expected.py writes down once, from the tool's documented
behaviour, what the tool shows; the code writes its texts in app/texts.h and
its setting table in printer/settings_command.cpp. This compares the two
sides, so that a wording changed on one side, or a text added to the code
without an expectation, is named at once:

- every kText... of APP_TEXTS_H (wide or narrow, adjacent literals joined,
  C escapes decoded) has an entry of the same name in expected.kTexts with
  the same words, and expected.kTexts has no text that APP_TEXTS_H lacks;
- the narrow texts (written to standard output) are the ones
  expected.kStandardOutputTexts names;
- the rows of SETTINGS_COMMAND_CPP's setting table that have a list match
  expected.SETTING_ROWS, top to bottom: row name, setting code, option
  labels in order and default option.

Prints each difference; exit status 1 if any, 2 when called wrongly.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expected  # noqa: E402

EXPECTED = "tests/harness/expected.py"
C_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "?": "?"}
LITERAL = r'L?"(?:[^"\\]|\\.)*"'

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def c_escape(match):
    escape = match.group(1)
    if escape.startswith("x"):
        return chr(int(escape[1:], 16))
    check(escape in C_ESCAPES, f"the escape \\{escape} is one this check decodes")
    return C_ESCAPES.get(escape, escape)


def c_literals(text):
    """The value of adjacent C string literals (L"..." L"...")."""
    value = ""
    for literal in re.findall(r'L?"((?:[^"\\]|\\.)*)"', text):
        value += re.sub(r"\\(x[0-9A-Fa-f]+|.)", c_escape, literal)
    return value


def code_texts(texts_h):
    """{name: (text, wide)} of every kText... of texts_h."""
    source = open(texts_h, encoding="utf-8").read()
    texts = {name: (c_literals(body), kind == "wchar_t") for kind, name, body in re.findall(
        r"const\s+(wchar_t|char)\s+(kText\w+)\[\]\s*=\s*((?:" + LITERAL + r"\s*)+);", source)}
    declared = re.findall(r"\b(?:wchar_t|char)\s+(kText\w+)\s*\[", source)
    check(len(declared) > 0, f"{texts_h} declares the tool's texts")
    for name in declared:
        check(texts.get(name, ("",))[0], f"{name} of {texts_h} read as a text")
    return texts


def array_body(source, name):
    match = re.search(r"\b" + name + r"\s*\[[^]]*\]\s*=\s*\{(.*?)\};", source, re.S)
    check(match is not None, f"the setting table source defines {name}")
    return match.group(1) if match else ""


def setting_lists(table_cpp):
    """[(row name, setting code, option labels, default index)] of every row
    of the setting table that has a list, top to bottom."""
    source = open(table_cpp, encoding="utf-8").read()
    source = re.sub(r"//[^\n]*", "", source)
    rows = [tuple(int(v) for v in row) for row in re.findall(
        r"\{\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)\s*\}",
        array_body(source, "SettingTable"))]
    names = [c_literals(item) for item in re.findall(LITERAL, array_body(source, "SettingRowNames"))]
    labels = [c_literals(item) for item in re.findall(LITERAL, array_body(source, "OptionLabels"))]
    check(len(rows) == len(names) > 0, "the setting table has a name for each row")
    lists = []
    for (code, default, count, first), name in zip(rows, names):
        if not name:
            continue  # a row without a list
        options = labels[first:first + count]
        check(len(options) == count and 0 <= default < count,
              f"the setting table's row {name} has its {count} labels and a default")
        lists.append((name, code, options, default))
    check(len(lists) > 0, "the setting table has rows with a list")
    return lists


def compare_texts(texts_h):
    code = code_texts(texts_h)
    for name, (text, _) in sorted(code.items()):
        if name not in expected.kTexts:
            check(False, f"{name} of {texts_h} has no entry in {EXPECTED} (the code says {text!r})")
        else:
            check(expected.kTexts[name] == text,
                  f"{name}: {texts_h} says {text!r}, {EXPECTED} says {expected.kTexts[name]!r}")
    for name in sorted(set(expected.kTexts) - set(code)):
        check(False, f"{name} of {EXPECTED} is no text of {texts_h}")
    narrow = sorted(name for name, (_, wide) in code.items() if not wide)
    check(narrow == sorted(expected.kStandardOutputTexts),
          f"the narrow texts of {texts_h} ({', '.join(narrow)}) are the ones "
          f"{EXPECTED} writes to standard output ({', '.join(sorted(expected.kStandardOutputTexts))})")


def compare_settings(table_cpp):
    code = setting_lists(table_cpp)
    wanted = [(name, setting, options, default)
              for _, name, setting, options, default in expected.SETTING_ROWS]
    check(len(code) == len(wanted),
          f"{table_cpp} has {len(code)} rows with a list, {EXPECTED} {len(wanted)}")
    fields = ("row name", "setting code", "option labels", "default option")
    for row, (have, want) in enumerate(zip(code, wanted)):
        for field, a, b in zip(fields, have, want):
            if field == "option labels" and len(a) == len(b):
                # Name only the labels that differ: a list of 18 hides one.
                a, b = ([x for x, y in zip(a, b) if x != y], [y for x, y in zip(a, b) if x != y])
            check(a == b, f"setting row {row + 1} ({want[0]}), {field}: "
                          f"{table_cpp} has {a!r}, {EXPECTED} {b!r}")


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    compare_texts(sys.argv[1])
    compare_settings(sys.argv[2])
    print("PASS" if not failures else f"FAIL: {len(failures)} check(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
