#!/usr/bin/env bash
# cups_test.sh TAVOCTL SECTION: tavoctl against a real CUPS server started
# here on loopback (tests/cli/cupsd-start), with a raw queue that captures
# its jobs, a paused one (cupsdisable) and one that rejects jobs
# (cupsreject). The server is stopped by its id at the end.
set -uo pipefail
tavoctl=$(realpath "$1")
section=$2
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d /tmp/tavoctl-cups.XXXXXX)
failures=0
passes=0
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  "$here/cupsd-stop" "$work/cups"; rm -rf "$work"
}
trap cleanup EXIT

check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name" >&2; failures=$((failures + 1)); fi
}
# run EXPECTED_CODE ARGS...: tavoctl's output in $out, messages in $err.
run() {
  local expected=$1; shift
  out=$("$tavoctl" "$@" 2>"$work/err"); code=$?
  err=$(cat "$work/err")
  if [[ $code != "$expected" ]]; then
    echo "FAIL: tavoctl $* exited $code, expected $expected" >&2
    echo "$out" >&2; echo "$err" >&2
    failures=$((failures + 1))
    return 1
  fi
  passes=$((passes + 1))
}
json_ok() { python3 -m json.tool >/dev/null <<<"$1"; }
lacks() { ! grep -q "$1" <<<"$2"; }  # lacks TEXT IN
# Waits up to 10 s for a file to reach a size.
wait_size() {
  for _ in $(seq 1 100); do
    [[ -f $1 && $(stat -c %s "$1") -ge $2 ]] && return 0
    sleep 0.1
  done
  return 1
}
# eventually COMMAND...: runs the command until it succeeds, up to 10 s;
# fails when it never did.
eventually() {
  local deadline=$((SECONDS + 10))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

"$here/cupsd-start" "$work/cups" || exit 1
port=$(cat "$work/cups/port")
# The server for tavoctl (libcups reads it) and for the CUPS commands.
export CUPS_SERVER=127.0.0.1:$port
admin() { "$@" 2>/dev/null; }
# Raw queues are deprecated in CUPS 2.4 but still made by -m raw.
admin lpadmin -p tavo_one -v "capture:$work/one.prn" -m raw -E
admin lpadmin -p tavo_paused -v "capture:$work/paused.prn" -m raw -E
admin cupsdisable tavo_paused
admin lpadmin -p tavo_rejecting -v "capture:$work/rejecting.prn" -m raw -E
admin cupsreject tavo_rejecting

# list: states, JSON, and what makes a queue ours.
run 0 list --all-queues --model "Local Raw" --json
check "list JSON" json_ok "$out"
states=$(python3 -c 'import json,sys
d=json.load(sys.stdin)
print(" ".join(sorted(p["name"]+"="+p["state"] for p in d["printers"] if p["supported"])))' <<<"$out")
check "list states" [ "$states" = "tavo_one=online tavo_paused=paused tavo_rejecting=offline" ]
run 3 list --inf /dev/null
# The build puts the package's model list beside the program, where list
# looks for it: found, so no complaint; it names no raw queue.
check "model list beside tavoctl" [ -s "$(dirname "$tavoctl")/data/oemprnt.inf" ]
run 3 list
check "default model list read" lacks "no model list" "$err"
check "default model list: none of ours" grep -q "no supported printer found" <<<"$err"
run 0 list -p tavo_one
check "named queue listed" grep -q "online *tavo_one" <<<"$out"
printf '[Version]\r\nSignature="$Windows NT$"\r\n[%s]\r\n"Local Raw Printer" = Install, USB\\VID_1234&PID_0001\r\n' \
  "$section" >"$work/oemprnt.inf"
run 0 list --inf "$work/oemprnt.inf"
check "INF model list" [ "$(grep -c ' tavo_' <<<"$out")" = 3 ]

# apply pairs: the capture holds exactly encode's bytes, and decode reads
# them back as the same settings.
run 0 apply -p tavo_one 拖纸器页长="17 英寸" auto-cut=off 3=开 打印方向=单向 软件=OKI 6=2秒
check "six jobs" [ "$(grep -c 'delivered (job' <<<"$out")" = 6 ]
"$tavoctl" encode 拖纸器页长="17 英寸" auto-cut=off 3=开 打印方向=单向 软件=OKI 6=2秒 \
  -o "$work/expected.bin" >/dev/null
check "captured bytes" wait_size "$work/one.prn" 72
check "bytes equal encode" cmp -s "$work/one.prn" "$work/expected.bin"
run 0 decode --json "$work/one.prn"
settings=$(python3 -c 'import json,sys
d=json.load(sys.stdin)
print(" ".join("%d:%d" % (c["setting"], c["option"]) for c in d["commands"]), d["ok"])' <<<"$out")
check "decode round trip" [ "$settings" = "1:17 2:0 3:1 4:1 5:1 6:3 True" ]

# apply a settings file: one with out-of-range values is refused and
# nothing reaches the queue; with --force they go as the defaults.
rm -f "$work/one.prn"
python3 - "$work/settings.dep" <<'EOF'
import struct, sys
values = [0] * 64
values[5], values[7], values[9], values[10], values[11], values[36] = 18, 0, 1, 0, -1, 3
open(sys.argv[1], "wb").write(struct.pack("<64i", *values))
EOF
run 5 apply -p tavo_one "$work/settings.dep"
check "file refused" grep -q "settings.dep: refused: value 18 of" <<<"$err"
head -c 100 "$work/settings.dep" >"$work/short.dep"
run 5 apply --all --model "Local Raw" "$work/short.dep"
check "short file refused" grep -q "short.dep: refused: a settings file has 256 bytes, this one 100" <<<"$err"
sleep 0.3
check "refused: nothing sent" [ ! -e "$work/one.prn" ]
run 0 apply -p tavo_one "$work/settings.dep" --force
check "file warns" grep -q "out of range" <<<"$err"
check "file jobs" wait_size "$work/one.prn" 72
run 0 decode "$work/one.prn"
check "file decoded" [ "$(grep -o '(setting [0-9], option [0-9]*)' <<<"$out" | tr -d '\n')" = \
  "(setting 1, option 13)(setting 2, option 0)(setting 3, option 1)(setting 4, option 0)(setting 5, option 0)(setting 6, option 3)" ]

# A paused queue keeps the job: not delivered in time, exit 1, and the job
# prints once the queue is resumed.
run 1 apply -p tavo_paused --timeout 1 auto-wrap=on 打印方向=自动
check "paused queued" grep -q "queued" <<<"$out"
check "later command held back" grep -q "not sent" <<<"$out"
check "paused nothing yet" [ ! -s "$work/paused.prn" ]
admin cupsenable tavo_paused
check "resumed queue prints" wait_size "$work/paused.prn" 12
run 0 decode "$work/paused.prn"
check "resumed bytes" grep -q "自动换行 = 开" <<<"$out"

# A queue that rejects jobs is offline: nothing sent.
run 1 apply -p tavo_rejecting --json auto-wrap=on
check "offline JSON" json_ok "$out"
check "offline reported" grep -q '"problem": *"offline' <<<"$out"
check "offline nothing" [ ! -e "$work/rejecting.prn" ]

# --all over every raw queue: one delivered, one paused, one offline.
admin cupsdisable tavo_paused
rm -f "$work/one.prn"
run 1 apply --all --model "Local Raw" --timeout 0.5 自动换行=关
check "all: one delivered" wait_size "$work/one.prn" 12
check "all summary" grep -q "1 of 3 printers got every command" <<<"$out"

# Dry run sends nothing; missing printers and an unreachable server.
rm -f "$work/one.prn"
run 0 apply -p tavo_one --dry-run auto-wrap=on
check "dry run prints bytes" grep -q "would send 1B 05 09 01 00 AA" <<<"$out"
check "dry run sends nothing" [ ! -e "$work/one.prn" ]
run 3 apply -p no_such_queue auto-wrap=on
run 3 apply --all --inf /dev/null auto-wrap=on
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
out=$("$tavoctl" --server "127.0.0.1:$closed" list -p x 2>&1); code=$?
check "unreachable exit 4" [ "$code" = 4 ]
check "unreachable message" grep -q "cannot reach the CUPS server" <<<"$out"

# Stopped queues side by side: each keeps its first job ("queued") and gets
# no further command; the healthy one gets both.
admin lpadmin -p tavo_stop1 -v "capture:$work/stop1.prn" -m raw -E
admin lpadmin -p tavo_stop2 -v "capture:$work/stop2.prn" -m raw -E
admin cupsdisable tavo_stop1
admin cupsdisable tavo_stop2
rm -f "$work/one.prn"
run 1 apply -p tavo_stop1 -p tavo_one -p tavo_stop2 --timeout 1.5 自动换行=开 打印方向=自动
for q in tavo_stop1 tavo_stop2; do
  check "$q queued" grep -q "^$q: 自动换行 = 开 (setting 3, option 1): queued (job [0-9]*): still in the queue after 1.500 s" <<<"$out"
  check "$q held back" grep -q "^$q: 打印方向 = 自动 (setting 4, option 2): not sent: an earlier command was not delivered" <<<"$out"
done
check "healthy both" [ "$(grep -c '^tavo_one: .*delivered (job' <<<"$out")" = 2 ]
check "healthy bytes" wait_size "$work/one.prn" 24

# --no-wait: a stopped queue takes the jobs; reported "submitted", exit 0,
# and they print once it is resumed.
run 0 apply -p tavo_stop1 --no-wait --json 自动切纸=关
check "no-wait JSON" json_ok "$out"
check "no-wait submitted" grep -q '"outcome":"submitted"' <<<"$out"
admin cupsenable tavo_stop1
check "no-wait prints" wait_size "$work/stop1.prn" 24

# Names from standard input.
rm -f "$work/one.prn"
run 0 apply --printers-from - 自动换行=关 < <(printf 'tavo_one\r\n\r\n')
check "names from stdin" wait_size "$work/one.prn" 12

# SIGTERM while a stopped queue holds its job: the report is complete, with
# what was delivered, what is in flight and what was not sent; exit 130.
for json in "" --json; do
  rm -f "$work/one.prn"
  "$tavoctl" apply -p tavo_one -p tavo_stop2 --timeout 60 $json 自动换行=开 打印方向=自动 \
    >"$work/term.out" 2>"$work/term.err" &
  pid=$!
  check "SIGTERM$json: the healthy printer's jobs land" wait_size "$work/one.prn" 24
  # Written and flushed as soon as known: the healthy printer's lines reach
  # the file while the run still waits for the stopped queue (whose first
  # job went in at the start, beside tavo_one's). Waited for, not slept on:
  # tavoctl writes them once it has seen the second job end.
  if [[ -z $json ]]; then
    two_delivered() { [ "$(grep -c '^tavo_one: .*delivered' "$work/term.out")" = 2 ]; }
    check "lines out before the end" eventually two_delivered
  else
    check "JSON object out before the end" eventually grep -q '"printer":"tavo_one"' "$work/term.out"
  fi
  check "still running" kill -0 "$pid"
  kill -TERM "$pid"
  wait "$pid"; code=$?
  out=$(cat "$work/term.out")
  check "SIGTERM$json exit 130" [ "$code" = 130 ]
  if [[ -z $json ]]; then
    check "SIGTERM delivered" [ "$(grep -c '^tavo_one: .*delivered' <<<"$out")" = 2 ]
    check "SIGTERM in flight" grep -q "^tavo_stop2: 自动换行 = 开 (setting 3, option 1): in flight (job" <<<"$out"
    check "SIGTERM not sent" grep -q "^tavo_stop2: 打印方向 = 自动 (setting 4, option 2): not sent: interrupted before it was sent" <<<"$out"
    check "SIGTERM summary" grep -q "1 of 2 printers got every command before the run was interrupted" <<<"$out"
  else
    check "SIGTERM JSON" json_ok "$out"
    check "SIGTERM JSON end" grep -q '"interrupted":true,"exit_code":130,' <<<"$out"
  fi
done
admin cupsenable tavo_stop2

# A reader that has gone (a pipe into head that ended): the run still sends
# every command and ends by how the jobs went, not by SIGPIPE. The dry run
# talks to no server, so nothing but tavoctl itself keeps SIGPIPE away there.
closed_pipe_code() {
  python3 - "$tavoctl" "$@" <<'PY'
import os, subprocess, sys
read, write = os.pipe()
os.close(read)  # every write to the pipe fails from the first one
print(subprocess.run(sys.argv[1:], stdout=write, stderr=subprocess.DEVNULL).returncode)
PY
}
rm -f "$work/one.prn"
for dry in --dry-run ""; do
  code=$(closed_pipe_code apply -p tavo_one auto-cut=on auto-wrap=on $dry)
  check "closed pipe${dry:+ $dry}: exit 0, not SIGPIPE (got $code)" [ "$code" = 0 ]
done
check "closed pipe: both commands delivered" wait_size "$work/one.prn" 24

# Refusals before anything is asked: an unknown setting, a bad port.
run 2 apply --all auto-cutt=on
check "did you mean" grep -q "did you mean auto-cut?" <<<"$err"
run 2 --server 127.0.0.1:abc list
run 2 --server 127.0.0.1:70000 list

# Servers that are not a usable CUPS server, on loopback: each failure said
# as what it is, exit 4, a JSON document, no prompt, a bounded wait.
fake_server() {  # fake_server MODE: starts one, its port in $fport
  local dir="$work/fake-$1"
  mkdir -p "$dir"
  "$here/fake-server" "$1" "$dir" &
  servers+=($!)
  for _ in $(seq 1 100); do [[ -s $dir/port ]] && break; sleep 0.05; done
  fport=$(cat "$dir/port")
}
declare -A expected=(
  [close]="the server closed the connection without an answer"
  [silent]="no answer within 1.0 s"
  [auth]="the server wants credentials (HTTP 401); tavoctl never prompts"
  [html]="not a print server (it answered HTTP 200"
)
for mode in close silent auth html; do
  fake_server "$mode"
  out=$(timeout 20 "$tavoctl" --server "127.0.0.1:$fport" apply -p x --timeout 1 --json 1=1 \
    2>"$work/err" </dev/null); code=$?
  check "$mode: exit 4" [ "$code" = 4 ]
  check "$mode: message" grep -qF "${expected[$mode]}" "$work/err"
  check "$mode: JSON" json_ok "$out"
  check "$mode: JSON message" grep -qF "${expected[$mode]}" <<<"$out"
done
out=$("$tavoctl" --server "127.0.0.1:$closed" list -p x 2>&1)
check "refused message" grep -q "connection refused" <<<"$out"

echo "$passes passed, $failures failed"
[[ $failures == 0 ]]
