#!/usr/bin/env bash
# bench/fleet.sh [--sizes "10 100 500"] [--stopped 50] [--timeout 10] [--runs 3]
#
# tavoctl apply against a fleet of raw CUPS queues, beside what the same
# bytes cost without tavoctl: a libcups program that submits every job and
# waits for none (bench/cups_floor.c, the floor) and an `lp -h S -d Q -o raw`
# loop. Each is timed until every queue's bytes have arrived, and every
# queue's bytes are checked. Then a fleet with some queues stopped
# (cupsdisable), at --timeout SECONDS. Starts its own cupsd
# (tests/cli/cupsd-start, ended by its id on exit) with the capture backend.
# Prints the table and writes it into docs/benchmarks.md (its own section;
# the rest of the file is kept). Not a test: it asserts nothing, and the
# figures depend on the machine and on what else runs on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="10 100 500"
stopped=50
timeout=10
runs=3
while [[ $# -gt 0 ]]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --stopped) stopped=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "fleet.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

build=$root/build/bench-fleet
echo "== building tavoctl and the floor in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" --target tavoctl -j2 >"$build.build.log" 2>&1 ||
  { tail -30 "$build.build.log" >&2; exit 1; }
cc -O2 -Wall "$root/bench/cups_floor.c" -o "$build/cups_floor" -lcups

work=$build/run
rm -rf "$work"
mkdir -p "$work"
cleanup() { "$root/tests/cli/cupsd-stop" "$work/cups"; }
trap cleanup EXIT
"$root/tests/cli/cupsd-start" "$work/cups"
echo "== cupsd on 127.0.0.1:$(cat "$work/cups/port")"

python3 "$root/bench/fleet.py" --tavoctl "$build/cli/tavoctl" --floor "$build/cups_floor" \
  --work "$work" --server "127.0.0.1:$(cat "$work/cups/port")" --sizes "$sizes" \
  --stopped "$stopped" --timeout "$timeout" --runs "$runs" --doc "$root/docs/benchmarks.md"
