"""The one runner of every suite that drives the tool from outside (the
acceptance and hardening suites): its command line, the case table and the
rule for each outcome.

    python3 tests/acceptance/test_settings.py --build build/win32 --case settings_two_printers

`--build DIR` fills in every path from the build folder (the file
DIR/tests/suite-paths.json that CMake writes) and the bench DIR/wine-bench,
started for the run and stopped after it when it is not already running.
Any path can still be given on its own (--tool, --probe, ...).

Outcomes, one rule each:
  PASS             the case ran and every check held.
  FAIL             a check failed or a step broke (also in cleanup, and a
                   message box left open at the end).
  NOT RUN          the bench cannot run the case (NotRun, with its reason);
                   never counted as passed.
  KNOWN            a case marked with `finding` (an entry of FINDINGS.md,
                   a shortfall the tool is known to have) failed as known.
  UNEXPECTED PASS  a case marked with `finding` passed: the finding is out of
                   date, and that fails the run until the mark is removed.
Exit status: 1 when any case failed, 77 when none failed and none ran (so
CTest shows a case that was not run as skipped), 2 for a wrong command line
or a case name that matches nothing, else 0.
"""

import argparse
import json
import os
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_DIR = os.path.join(HERE, "..", "wine")
EXIT_NOT_RUN = 77

# The paths and build settings a suite may need; --build fills in each from
# the build's suite-paths.json.
PATH_OPTIONS = ("tool", "install32", "install64", "probe", "tavoctl", "planted-dll", "stand-in-winmm",
                "demo-package", "section", "tag", "website")


class NotRun(Exception):
    """Raised by a case that this bench cannot run (a 32-bit prefix on a host
    without 32-bit code, say): reported as not run, with the reason."""


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Case:
    """One row of a suite's table. `fn(ctx, *params)` runs the case and may
    return figures (kept in the results). `expected` is what the user should
    see, in words, for the hardening report. `finding` names a FINDINGS.md
    entry when the tool is known to fall short there."""

    def __init__(self, name, fn, *params, expected="", finding=None):
        self.name, self.fn, self.params = name, fn, params
        self.expected, self.finding = expected, finding


def parse_args(suite, argv, options=None):
    p = argparse.ArgumentParser(prog="test_%s.py" % suite, description="Runs the %s suite's cases." % suite)
    p.add_argument("--build", help="a cross build folder: every path below comes from it")
    for name in PATH_OPTIONS:
        p.add_argument("--" + name, default=None)
    p.add_argument("--work", default=None, help="scratch folder (default: BUILD/tests/work/SUITE)")
    p.add_argument("--bench", default=None,
                   help="bench directory (default: TAVO_BENCH_DIR, else BUILD/wine-bench, started if need be)")
    p.add_argument("--case", action="append", default=[], help="run this case (exact name; repeatable)")
    p.add_argument("--only", default=None, help="run the cases whose name contains this")
    p.add_argument("--list", action="store_true", help="print the case names and exit")
    p.add_argument("--results", default=None, help="write each case's result as JSON into this folder")
    p.add_argument("--keep-shots", action="store_true", help="save a screenshot of each failing case")
    if options:
        options(p)
    args = p.parse_args(argv)
    args.suite = suite
    if args.list:
        return args
    fill_from_build(p, args)
    return args


def fill_from_build(parser, args):
    known = {}
    if args.build:
        paths_file = os.path.join(args.build, "tests", "suite-paths.json")
        if not os.path.isfile(paths_file):
            parser.error("%s has no tests/suite-paths.json: not a configured cross build" % args.build)
        with open(paths_file, encoding="utf-8") as f:
            known = json.load(f)
    for name in PATH_OPTIONS:
        attr = name.replace("-", "_")
        if getattr(args, attr) is None:
            setattr(args, attr, known.get(name))
    missing = [name for name in ("tool", "install32", "install64", "probe", "section", "tag")
               if getattr(args, name.replace("-", "_")) is None]
    if missing:
        parser.error("no %s: give --build BUILD_DIR (or each path)" % ", ".join("--" + m for m in missing))
    if args.work is None:
        if not args.build:
            parser.error("no --work: give --build BUILD_DIR or --work DIR")
        args.work = os.path.join(args.build, "tests", "work", args.suite)
    if args.bench is None and not os.environ.get("TAVO_BENCH_DIR") and args.build:
        args.bench = os.path.join(os.path.abspath(args.build), "wine-bench")


def bench_running(bench_dir):
    try:
        with open(os.path.join(bench_dir, "xvfb.pid")) as f:
            os.kill(int(f.read().strip()), 0)
        return os.path.isdir(os.path.join(bench_dir, "wineprefix"))
    except (OSError, ValueError):
        return False


def own_bench(args):
    """Starts the bench when none runs at args.bench; returns a function that
    stops it again (nothing when it was running already)."""
    if not args.bench or bench_running(args.bench):
        return lambda: None
    print("starting a bench in %s" % args.bench, flush=True)
    subprocess.run([os.path.join(WINE_DIR, "bench-start"), args.bench], check=True)
    return lambda: subprocess.run([os.path.join(WINE_DIR, "bench-stop"), args.bench])


def select(cases, args):
    names = [c.name for c in cases]
    doubles = sorted({n for n in names if names.count(n) > 1})
    if doubles:
        sys.exit("%s: case names used twice: %s" % (args.suite, ", ".join(doubles)))
    chosen = [c for c in cases if (not args.case or c.name in args.case) and (not args.only or args.only in c.name)]
    unknown = [n for n in args.case if n not in names]
    if unknown or not chosen:
        sys.stderr.write("%s: no case %s\n" % (args.suite, ", ".join(unknown) or "matches %r" % args.only))
        sys.exit(2)
    return chosen


def where_failed(error):
    """file:line of the suite's frame nearest to the failure."""
    tb = traceback.extract_tb(error.__traceback__)
    frame = next((f for f in reversed(tb) if os.path.basename(f.filename).startswith("test_")), tb[-1] if tb else None)
    return " (%s:%d)" % (os.path.basename(frame.filename), frame.lineno) if frame else ""


def outcome_of(case, error, reason):
    if reason is not None and error is None:
        return "not-run"
    if case.finding:
        return "known" if error is not None else "unexpected-pass"
    return "fail" if error is not None else "pass"


LABELS = {"pass": "PASS", "fail": "FAIL", "not-run": "NOT RUN", "known": "KNOWN", "unexpected-pass": "UNEXPECTED PASS"}


def run_case(ctx, case, keep_shots):
    """Runs one case and its cleanup; returns (outcome, detail, figures)."""
    ctx.seen, ctx.notes = [], []
    error = reason = figures = None
    try:
        ctx.park()
        figures = case.fn(ctx, *case.params)
    except NotRun as e:
        reason = str(e)
    except Exception as e:  # a failed check or a broken step: the case fails
        error = e
        ctx.notes.append("state at the failure: " + ctx.state_of_runs())
        if keep_shots:
            try:
                ctx.shot().save_png(os.path.join(ctx.work, "fail-%s.png" % case.name))
            except Exception:
                pass
    try:
        ctx.cleanup()
    except Exception as e:
        if error is None:
            error = AssertionError("cleanup: %s" % e)
    outcome = outcome_of(case, error, reason)
    detail = reason if outcome == "not-run" else ("%s%s" % (error, where_failed(error)) if error else "")
    return outcome, detail, figures


def write_result(args, index, case, outcome, detail, figures, seconds, seen):
    folder = os.path.join(args.results, args.suite)
    os.makedirs(folder, exist_ok=True)
    record = {"suite": args.suite, "index": index, "name": case.name, "expected": case.expected,
              "seen": "; ".join(seen), "outcome": outcome, "detail": detail, "finding": case.finding,
              "seconds": round(seconds, 1), "figures": figures}
    with open(os.path.join(folder, "%s.json" % case.name), "w", encoding="utf-8") as f:
        json.dump(record, f, ensure_ascii=False, indent=1)


def run(suite, cases, make_context, options=None, argv=None):
    """Runs the chosen cases of `cases` (a list of Case) in a context made by
    `make_context(args)`; prints one line per case and a closing count, and
    exits with the status above."""
    args = parse_args(suite, sys.argv[1:] if argv is None else argv, options)
    if args.list:
        print("\n".join(c.name for c in cases))
        return
    chosen = select(cases, args)
    stop_bench = own_bench(args)
    counts = dict.fromkeys(LABELS, 0)
    failed = []
    try:
        ctx = make_context(args)
        try:
            try:
                ctx.cleanup()  # what an interrupted run may have left
            except Exception as e:
                # No case can run on a bench that does not answer: each fails
                # with that reason rather than the run ending in a traceback.
                for case in chosen:
                    print("FAIL %s: not started, the probe or the bench did not answer: %s" % (case.name, e), flush=True)
                    failed.append(case.name)
                chosen = []
            for case in chosen:
                print("RUN  %s" % case.name, flush=True)
                start = time.monotonic()
                outcome, detail, figures = run_case(ctx, case, args.keep_shots)
                took = time.monotonic() - start
                for note in ctx.notes:
                    print("     note: " + note)
                print("%s %s (%.1f s)%s%s" % (LABELS[outcome], case.name, took, ": " + detail if detail else "",
                                              " [%s]" % case.finding if case.finding else ""), flush=True)
                counts[outcome] += 1
                if outcome in ("fail", "unexpected-pass"):
                    failed.append(case.name)
                if args.results:
                    write_result(args, cases.index(case), case, outcome, detail, figures, took, ctx.seen)
        finally:
            try:
                ctx.close()
            except Exception as e:  # something a case started could not be ended
                print("FAIL cleanup after the run: %s" % e, flush=True)
                failed.append("(cleanup after the run)")
    finally:
        stop_bench()
    if failed:
        print("failed cases: " + ", ".join(failed))
    print("%d passed, %d failed%s%s" % (counts["pass"], len(failed),
                                        ", %d not run" % counts["not-run"] if counts["not-run"] else "",
                                        ", %d known findings" % counts["known"] if counts["known"] else ""))
    if failed:
        sys.exit(1)
    sys.exit(0 if counts["pass"] or counts["known"] else EXIT_NOT_RUN)
