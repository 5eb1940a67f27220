"""The measuring half of bench/fleet.sh: queues, runs, checks, the table.

Every figure is the wall time from starting a command to the moment every
queue's capture file holds the expected bytes (for tavoctl they are there
when it returns; it is checked the same way). Each size is run --runs times
per method, the methods taking turns; the median is reported.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

BEGIN = "<!-- fleet:begin (bench/fleet.sh writes this section) -->"
END = "<!-- fleet:end -->"


def queue(i):
    return "fleet_%03d" % i


def capture(work, i):
    return os.path.join(work, queue(i) + ".prn")


class Fleet:
    def __init__(self, args):
        self.args = args
        self.env = dict(os.environ, CUPS_SERVER=args.server)
        self.count = 0
        self.problems = []

    def admin(self, *command):
        subprocess.run(command, env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def grow(self, size):
        """Raw queues fleet_000.. up to `size`, each capturing to its file."""
        while self.count < size:
            i = self.count
            self.admin("lpadmin", "-p", queue(i), "-v", "capture:" + capture(self.args.work, i),
                       "-m", "raw", "-E")
            self.count += 1

    def clear(self):
        for i in range(self.count):
            try:
                os.remove(capture(self.args.work, i))
            except FileNotFoundError:
                pass

    def wait_bytes(self, queues, expected, limit=300):
        deadline = time.monotonic() + limit
        for i in queues:
            path = capture(self.args.work, i)
            while not (os.path.exists(path) and os.path.getsize(path) >= len(expected)):
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.001)
        return True

    def check_bytes(self, label, queues, expected, absent=()):
        wrong = []
        for i in queues:
            path = capture(self.args.work, i)
            data = open(path, "rb").read() if os.path.exists(path) else b""
            if data != expected:
                wrong.append(queue(i))
        for i in absent:
            if os.path.exists(capture(self.args.work, i)):
                wrong.append(queue(i) + " (stopped, got bytes)")
        if wrong:
            self.problems.append("%s: wrong bytes on %d queues: %s" %
                                 (label, len(wrong), ", ".join(wrong[:5])))
        return not wrong

    def timed(self, label, command, queues, expected, stdin=None):
        """Seconds until every queue's bytes arrived; None when they did not."""
        self.clear()
        start = time.monotonic()
        done = subprocess.run(command, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, input=stdin)
        arrived = self.wait_bytes(queues, expected)
        elapsed = time.monotonic() - start
        if not arrived:
            self.problems.append("%s: bytes missing after 300 s (exit %d): %s" %
                                 (label, done.returncode, done.stderr.decode()[-300:]))
            return None, done
        self.check_bytes(label, queues, expected)
        return elapsed, done


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def seconds(value):
    return "-" if value is None else "%.2f s" % value


def main():
    parser = argparse.ArgumentParser()
    for name in ("tavoctl", "floor", "work", "server", "sizes", "doc"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--stopped", type=int, default=50)
    parser.add_argument("--timeout", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    sizes = sorted(int(s) for s in args.sizes.split())
    fleet = Fleet(args)
    settings = ["auto-cut=on", "feed-wait=2s"]
    commands = []
    for n, setting in enumerate(settings):
        path = os.path.join(args.work, "command%d.bin" % n)
        subprocess.run([args.tavoctl, "encode", setting, "-o", path], check=True,
                       stdout=subprocess.DEVNULL)
        commands.append(path)
    expected = b"".join(open(p, "rb").read() for p in commands)
    load = open("/proc/loadavg").read().split()[0]
    tavoctl = [args.tavoctl, "--server", args.server, "--model", "Local Raw", "apply", "--all"]

    rows = []
    for size in sizes:
        print("== %d queues (creating them)" % size, flush=True)
        fleet.grow(size)
        queues = range(size)
        lp_script = "".join("lp -h %s -d %s -o raw %s >/dev/null\n" % (args.server, queue(i), c)
                            for i in queues for c in commands)
        figures = {"tavoctl": [], "floor": [], "lp": []}
        methods = {
            "tavoctl": (tavoctl + settings, None),
            "floor": ([args.floor, args.server, args.work, str(size)] + commands, None),
            "lp": (["bash"], lp_script.encode()),
        }
        for run in range(args.runs):
            # The methods take turns, in the other order every second run, so
            # a change of load on a shared machine falls on both sides.
            order = ["tavoctl", "floor", "lp"] if run % 2 == 0 else ["lp", "floor", "tavoctl"]
            for method in order:
                command, stdin = methods[method]
                t, done = fleet.timed("%s %d" % (method, size), command, queues, expected,
                                      stdin=stdin)
                if method == "tavoctl" and done.returncode != 0:
                    fleet.problems.append("tavoctl %d: exit %d: %s" %
                                          (size, done.returncode, done.stderr.decode()[-300:]))
                figures[method].append(t)
            print("   run %d: tavoctl %s, floor %s, lp %s" %
                  (run + 1, seconds(figures["tavoctl"][-1]), seconds(figures["floor"][-1]),
                   seconds(figures["lp"][-1])), flush=True)
        # The ratio of each run's pair, measured side by side, then the median.
        pairs = [t / f for t, f in zip(figures["tavoctl"], figures["floor"])
                 if t is not None and f]
        figures["ratio"] = [statistics.median(pairs)] if pairs else []
        rows.append((size, {k: median(v) for k, v in figures.items()}))

    # The largest fleet with some queues stopped: they keep their first job.
    size, last = rows[-1]
    stopped = [i for i in range(size) if args.stopped and i % (size // args.stopped) == 0][
        :args.stopped]
    healthy = [i for i in range(size) if i not in set(stopped)]
    print("== %d queues, %d stopped, --timeout %g" % (size, len(stopped), args.timeout),
          flush=True)
    for i in stopped:
        fleet.admin("cupsdisable", queue(i))
    stopped_times = []
    for run in range(args.runs):
        t, done = fleet.timed("stopped", tavoctl + settings + ["--timeout", "%g" % args.timeout],
                              healthy, expected)
        fleet.check_bytes("stopped", healthy, expected, absent=stopped)
        out = done.stdout.decode()
        queued = sum(1 for line in out.splitlines() if ": queued (job " in line)
        held = sum(1 for line in out.splitlines() if ": not sent: an earlier" in line)
        if done.returncode != 1 or queued != len(stopped) or held != len(stopped):
            fleet.problems.append("stopped run: exit %d, %d queued, %d not sent (want 1, %d, %d)"
                                  % (done.returncode, queued, held, len(stopped), len(stopped)))
        stopped_times.append(t)
        print("   run %d: %s" % (run + 1, seconds(t)), flush=True)
        for i in stopped:
            fleet.admin("cancel", "-a", queue(i))
    for i in stopped:
        fleet.admin("cupsenable", queue(i))
    stopped_time = median(stopped_times)
    stopped_goal = None if last["floor"] is None else last["floor"] + args.timeout + 1

    lines = [
        BEGIN,
        "## 6. Fleets: `tavoctl apply` against CUPS (native)",
        "",
        "`bench/fleet.sh` (`--sizes`, `--stopped`, `--timeout`, `--runs`; defaults "
        "\"10 100 500\", 50, 10, 3) starts its own cupsd on loopback with raw queues that "
        "capture their jobs, and times, until every queue's bytes have arrived, "
        "`tavoctl --model \"Local Raw\" apply --all auto-cut=on feed-wait=2s` (two jobs per "
        "queue, each waited for), the floor (`bench/cups_floor.c`: a libcups program that "
        "submits every job with one Print-Job request and waits for none, then watches the "
        "capture files) and an `lp -h S -d Q -o raw` loop. Every queue's bytes are checked "
        "after every run. Medians of %d runs; load average at the start %s." % (args.runs, load),
        "",
        "| queues / jobs | tavoctl apply --all | lp loop | libcups floor (no wait) | "
        "tavoctl against the floor (median of the runs' ratios) |",
        "|---|---:|---:|---:|---:|",
    ]
    for size, f in rows:
        lines.append("| %d / %d | %s | %s | %s | %s |" %
                     (size, 2 * size, seconds(f["tavoctl"]), seconds(f["lp"]),
                      seconds(f["floor"]), "-" if f["ratio"] is None else "%.2f x" % f["ratio"]))
    lines += [
        "",
        "| %d queues, %d of them stopped, `--timeout %g` | time | goal: floor + timeout + 1 s |"
        % (size, len(stopped), args.timeout),
        "|---|---:|---:|",
        "| tavoctl apply --all | %s | %s |" % (seconds(stopped_time), seconds(stopped_goal)),
        "",
    ]
    goals = []
    big = rows[-1][1]
    if big["ratio"] is not None:
        goals.append("%d queues: tavoctl %.2f x the floor (goal at most 1.5 x): %s" %
                     (rows[-1][0], big["ratio"], "met" if big["ratio"] <= 1.5 else "missed"))
    if stopped_time is not None and stopped_goal is not None:
        goals.append("stopped queues: %s against %s: %s" %
                     (seconds(stopped_time), seconds(stopped_goal),
                      "met" if stopped_time <= stopped_goal else "missed"))
    lines += ["Goals: " + "; ".join(goals) + "." if goals else "Goals: not measured.", ""]
    if fleet.problems:
        lines += ["Problems seen:", ""] + ["- " + p for p in fleet.problems] + [""]
    lines.append(END)
    section = "\n".join(lines)
    print("\n".join(lines[1:-1]))

    doc = open(args.doc, encoding="utf-8").read()
    if BEGIN in doc and END in doc:
        before, rest = doc.split(BEGIN, 1)
        after = rest.split(END, 1)[1]
        doc = before + section + after
    else:
        doc = doc.rstrip("\n") + "\n\n" + section + "\n"
    open(args.doc, "w", encoding="utf-8").write(doc)
    print("written: %s (its fleet section)" % args.doc)
    return 1 if fleet.problems else 0


if __name__ == "__main__":
    sys.exit(main())
