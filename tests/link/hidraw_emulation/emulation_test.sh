#!/usr/bin/env bash
# The real programs over the real hidapi against the emulated hidraw node:
# each case runs phylomet-cli or the window inside run-in-emulation and
# compares with what --simulate gives for the same work.
#   emulation_test.sh CASE   (environment from CTest: HIDEMU_BUILD, PHYLOMET_CLI,
#                             PHYLOMET_APP, HIDEMU_TEST_DATA)
# Exit 77 (skip) when the emulation cannot be set up here.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cli="$PHYLOMET_CLI"
app="$PHYLOMET_APP"
fixture="$HIDEMU_TEST_DATA/download/fixture_memory.bin"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# Never the user's own library or settings.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # what, expected, actual
  [[ "$2" == "$3" ]] || fail "$1: expected '$2', got '$3'"
}
expect_contains() {  # what, needle, haystack
  [[ "$3" == *"$2"* ]] || fail "$1: '$2' not in: $3"
}
same_file() {  # what, expected file, actual file
  cmp -s "$2" "$3" || { fail "$1: $3 differs from $2"; diff <(head -c 2000 "$2") <(head -c 2000 "$3") | head -20 >&2; }
}

# Runs the rest inside the emulation; the state folder (stats, journal) is $work/state.
emu() { bash "$here/run-in-emulation" --build="$HIDEMU_BUILD" --state="$work/state" "$@"; }

# Skips the case when this machine cannot make the namespace.
probe() {
  emu true
  local rc=$?
  [[ $rc == 77 ]] && exit 77
  [[ $rc == 0 ]] || { echo "FAIL: the emulation does not start (exit $rc)" >&2; exit 1; }
}

# An image of 80 measurements: 0x5A records with values that change from
# record to record, so that a wrong offset or a lost packet shows in the table.
make_image80() {
  python3 - "$1" <<'PY'
import struct, sys
out = bytearray()
for i in range(80):
    flags = 0x10
    r = struct.pack('<BB8sHHBBBBBB', 0x5A, flags, b'LEAF%02d' % (i % 7), i + 1, 2024, 6, 18, 9 + i // 60, i % 60,
                    (7 * i) % 60, 50 + i % 5)
    r += struct.pack('<fff', 6.0 + i / 10, 0.0, 1.0 + i / 1000)
    r += struct.pack('<HHHHHHHH', 400 + i, 370 + i, 100 * (i % 21), i, 450 + i, 550 - i, 250 + i, 240 + i)
    r += struct.pack('<ffff', 18.5 - i / 7, 3.25 + i / 100, 250.0 - i, 260.0 + i / 3)
    assert len(r) == 64
    out += r
open(sys.argv[1], 'wb').write(out)
PY
}

count_of() {  # counter name in the stats file
  awk -v k="$1" '$1 == k { print $2 }' "$work/state/stats" 2>/dev/null
}

# The window under Xvfb, a click on 数据传输 once it has the instrument, then
# a wait until the download is kept or the instrument released (log app.log,
# trace win.txt).
# 数据传输 (BtnTrans) sits at 1119,64 (113 x 41) in TForm1, below the menu bar.
window_download() {  # [run-in-emulation options]
  rm -f app.log lib.sqlite* win.txt
  emu "$@" env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1600x900x24" bash -c '
    "$0" --log=app.log --library=lib.sqlite --settings=s.ini --trace=win.txt & p=$!
    for _ in $(seq 100); do grep -q "instrument checked out" app.log 2>/dev/null && break; sleep 0.1; done
    w=$(xdotool search --sync --onlyvisible --name Phylomet | head -1)
    xdotool mousemove --window "$w" 1175 103 click 1
    for _ in $(seq 100); do grep -qE "kept in the library|instrument released" app.log 2>/dev/null && break; sleep 0.1; done
    kill $p' "$app" >/dev/null 2>&1
}
# The window (offscreen) in the emulation, kept running through the steps
# in turn, then ended: a step waits (30 s at most) until its text is in
# app.log after the previous step's line; "!USR1" plugs the instrument in,
# "!USR2" pulls it out (with --fault=plug-on-signal).
window_through() {  # [run-in-emulation options] -- step...
  local opts=()
  while [[ $1 != -- ]]; do opts+=("$1"); shift; done
  shift
  rm -f app.log lib.sqlite*
  emu "${opts[@]}" bash -c '
    app=$1; shift
    "$app" --log=app.log --library=lib.sqlite --settings=s.ini >/dev/null 2>&1 & p=$!
    from=0
    for step; do
      case $step in
        !USR1|!USR2) kill -"${step#!}" "$HIDEMU_INSTRUMENT_PID"; continue ;;
      esac
      for _ in $(seq 300); do
        n=$(tail -n +$((from + 1)) app.log 2>/dev/null | grep -n -m1 -F -- "$step" | cut -d: -f1)
        [[ -n $n ]] && { from=$((from + n)); break; }
        sleep 0.1
      done
    done
    kill -TERM $p; wait $p' _ "$app" "$@"
}
have_xvfb() { command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; }

# Trace lines without their first field, the seconds since the link started:
# the only thing that differs between two runs of the same work.
trace_body() { cut -d' ' -f2- "$1"; }

case_list() {
  local out rc
  out="$(emu "$cli" list 2>"$work/err")"
  rc=$?
  expect_eq "list exit" 0 "$rc"
  expect_eq "list output" "$(printf '/dev/hidraw0\tPM0001')" "$out"
  # The platform opens two handles on the node: one for its reader, one for writing.
  expect_eq "handles opened" 2 "$(count_of opens)"
  out="$(emu --serial=LI6-0042 "$cli" list 2>&1)"
  expect_eq "serial from HID_UNIQ" "$(printf '/dev/hidraw0\tLI6-0042')" "$out"
}

# The same download over the emulated node and over --simulate: the same CSV
# and raw bytes, and the same reports in the trace.
case_download() {
  make_image80 "$work/image80.bin"
  local label image sim_arg emu_arg rc
  for row in "sample:" "fixture:$fixture" "80 records:$work/image80.bin"; do
    label="${row%%:*}"
    image="${row#*:}"
    sim_arg="--simulate${image:+=$image}"
    emu_arg=()
    [[ -n "$image" ]] && emu_arg=(--image="$image")
    rm -f emu.csv sim.csv emu.bin sim.bin emu.txt sim.txt
    emu "${emu_arg[@]}" "$cli" download -o emu.csv --raw emu.bin --trace=emu.txt >/dev/null 2>"$work/err"
    rc=$?
    expect_eq "$label: download exit" 0 "$rc"
    "$cli" download "$sim_arg" -o sim.csv --raw sim.bin --trace=sim.txt >/dev/null 2>&1
    same_file "$label: CSV" sim.csv emu.csv
    same_file "$label: raw" sim.bin emu.bin
    same_file "$label: trace" <(trace_body sim.txt) <(trace_body emu.txt)
  done
  # The 80 records all reach the table.
  expect_contains "80 records: rows" "80 records written to emu.csv" "$(cat "$work/err")"
}

# The trace's bytes: every report written and read is the same; only the
# times differ, as they do between two simulated runs.
case_trace() {
  emu "$cli" download -o emu.csv --trace=emu.txt >/dev/null 2>&1
  "$cli" download --simulate -o sim.csv --trace=sim.txt >/dev/null 2>&1
  expect_eq "trace lines" "$(wc -l <sim.txt)" "$(wc -l <emu.txt)"
  same_file "trace without times" <(trace_body sim.txt) <(trace_body emu.txt)
  local times
  times="$(cut -d' ' -f1 emu.txt | grep -cvE '^[0-9]+\.[0-9]{3}$')"
  expect_eq "every trace line starts with its time" 0 "$times"
}

# Runs the monitor, and Ctrl-C once OUT has LINES lines that match TEXT
# (30 s at most); exits with the monitor's code. Exported for the emulation.
monitor_until() {  # OUT LINES TEXT monitor-options...
  local out="$1" lines="$2" text="$3" p
  shift 3
  "$PHYLOMET_CLI" monitor "$@" >"$out" &
  p=$!
  for _ in $(seq 300); do
    (($(grep -c -F -- "$text" "$out") >= lines)) && break
    sleep 0.1
  done
  kill -INT $p
  wait $p
}
export -f monitor_until

# monitor over the emulated node: the same first frames as --simulate on the
# same command clock, and a whole online run's stages on a fast clock.
case_monitor() {
  local rc
  emu --fault=poll-clock bash -c 'monitor_until emu.out 3 "" --trace=emu.txt' 2>"$work/err"
  rc=$?
  expect_eq "monitor exit on Ctrl-C" 0 "$rc"
  monitor_until sim.out 3 "" --simulate --sim-fault=poll-clock --trace=sim.txt 2>/dev/null
  local n
  n="$(wc -l <emu.out)"
  [[ $n -ge 3 ]] || fail "monitor: only $n lines"
  same_file "monitor lines" <(head -n 3 sim.out) <(head -n 3 emu.out)
  # The start command first, the stop command last, as written.
  expect_eq "first command" "OUT 00 f0 da ff ff 00 00 00 00" "$(grep ' OUT ' emu.txt | head -1 | cut -d' ' -f2-11)"
  expect_eq "last command" "OUT 00 f0 da ff ff ff ff ff ff" "$(grep ' OUT ' emu.txt | tail -1 | cut -d' ' -f2-11)"

  emu --fault=clock-step:25 bash -c 'monitor_until stages.out 1 closed-path' 2>/dev/null
  expect_eq "stages in order" "warm-up calibration open-path closed-path" \
    "$(awk '{print $1}' stages.out | uniq | head -4 | tr '\n' ' ' | sed 's/ $//')"
}

# The window (offscreen) finds the instrument, and under Xvfb a click on
# 数据传输 downloads it into the table and the library.
case_window() {
  window_through -- "instrument checked out"
  expect_contains "window finds the instrument" "phylomet.link: instrument checked out, index 0 open: true" \
    "$(cat app.log)"
  expect_contains "window watches by polling" "polling the HID devices" "$(cat app.log)"
  if ! have_xvfb; then
    echo "NOTE: no xvfb-run or xdotool: the window's download is left out" >&2
    return
  fi
  window_download
  expect_contains "window download" "download finished: 64 packets received, 56 announced" "$(cat app.log)"
  expect_contains "window keeps it" "import 1 stored: 39 records, 39 new" "$(cat app.log)"
  "$cli" download --simulate -o sim.csv --trace=sim.txt >/dev/null 2>&1
  same_file "window trace" <(trace_body sim.txt) <(trace_body win.txt)
}

# The node opens with EACCES: the CLI's exit 2 with the udev fix, as the
# simulated instrument without permission gives it; the window retries, then
# tells the user (Link appends its text when the checked-out device is not open).
case_no_permission() {
  local out rc
  out="$(emu --fault=eacces "$cli" list 2>"$work/err")"
  rc=$?
  expect_eq "list exit" 2 "$rc"
  expect_eq "list line" "$(printf '/dev/hidraw0\tPM0001\tcannot be opened')" "$out"
  expect_contains "list says the fix" "no permission to read and write its USB device" "$(cat "$work/err")"
  emu --fault=eacces "$cli" download -o d.csv >/dev/null 2>emu.err
  rc=$?
  expect_eq "download exit" 2 "$rc"
  "$cli" download --simulate --sim-fault=no-permission -o d.csv >/dev/null 2>sim.err
  same_file "download's words" sim.err emu.err
  expect_contains "the udev rule" "packaging/70-phylomet.rules" "$(cat emu.err)"
  [[ ! -e d.csv ]] || fail "a CSV was written without an instrument"

  window_through --fault=eacces -- "gave up opening"
  expect_contains "window checks out a closed device" "instrument checked out, index 0 open: false" "$(cat app.log)"
  expect_contains "window retries" "cannot open /dev/hidraw0 yet: retrying" "$(cat app.log)"
  expect_contains "window gives up" "gave up opening /dev/hidraw0" "$(cat app.log)"
}

# The node vanishes mid-download (reads fail with ENODEV, the node and its
# sysfs entries go): the CLI says so and ends as with the simulated unplug,
# writing no half a table.
case_unplug() {
  local rc
  emu --fault=unplug-after:40 bash -c '"$0" download -o emu.csv --raw emu.bin >emu.out 2>emu.err; echo $? >emu.rc
    ls /sys/class/hidraw | wc -l >left; "$0" list >/dev/null 2>after.err' "$cli"
  "$cli" download --simulate --sim-fault=unplug-after:40 -o sim.csv --raw sim.bin >sim.out 2>sim.err
  rc=$?
  expect_eq "download exit" "$rc" "$(cat emu.rc)"
  expect_eq "download exit is 'went away'" 3 "$(cat emu.rc)"
  same_file "download's words" sim.err emu.err
  same_file "download's output" sim.out emu.out
  [[ -e emu.csv || -e emu.bin ]] && fail "files written for a broken download"
  expect_eq "sysfs entries left" 0 "$(cat left)"
  expect_contains "the node is gone" "no instrument found" "$(cat after.err)"
  expect_contains "journal" "unplugged" "$(cat "$work/state/journal")"

  # The window notices it (the reader's read fails, the next poll of the
  # devices releases the instrument mid-download) and keeps nothing half done.
  have_xvfb || return
  window_download --fault=unplug-after:40
  expect_contains "window's reader" "reader thread ends: read failed, device gone" "$(cat app.log)"
  expect_contains "window releases" "device change: instrument released in link state 17" "$(cat app.log)"
  [[ "$(cat app.log)" != *"kept in the library"* ]] || fail "the window kept a broken download"
}

# Report 20 of the download is damaged on the wire (cut short, or a report ID
# byte in front). The reader drops it whole instead of padding or cutting it,
# so the download misses a packet and says so: nothing is written.
case_damaged_report() {  # fault, bytes of the damaged read
  local fault="$1" bytes="$2" rc
  emu --fault="$fault:20" "$cli" download -o emu.csv --raw emu.bin --timeout 1 --log=emu.log >/dev/null 2>emu.err
  rc=$?
  expect_eq "$fault: download exit" 3 "$rc"
  expect_contains "$fault: words" "the instrument stopped answering" "$(cat emu.err)"
  expect_contains "$fault: log" "input report of $bytes bytes dropped" "$(cat emu.log)"
  [[ ! -e emu.csv && ! -e emu.bin ]] || fail "$fault: a file was written from a damaged download"
}
case_short_read() { case_damaged_report short-read 32; }
case_report_id() { case_damaged_report report-id 65; }

# A write that returns fewer bytes: the program takes it as written, the
# instrument never got the command, and the run ends as when the instrument
# leaves a command unanswered.
case_short_write() {
  local rc
  emu --fault=short-write:1 "$cli" download -o d.csv --timeout 1 >/dev/null 2>emu.err
  rc=$?
  expect_eq "download exit" 3 "$rc"
  "$cli" download --simulate --sim-fault=stall -o d.csv --timeout 1 >/dev/null 2>sim.err
  same_file "download's words" sim.err emu.err
  expect_eq "reports the instrument got" 0 "$(grep -c '^out ' "$work/state/journal")"
}

# Hot-plug without udev (the namespace has no /run/udev/control): the window
# polls hid_enumerate every second and sees the node come and go.
case_hotplug() {
  window_through --fault=plug-on-signal -- "0 HID devices attached" '!USR1' "instrument checked out" '!USR2' \
    "0 HID devices attached"
  local events
  events="$(sed -nE 's/.*(polling the HID devices|device change: [0-9]+ HID devices attached|instrument checked out, index 0 open: [a-z]+|reader thread ends: [a-z ,]+).*/\1/p' app.log | uniq | tr '\n' ';')"
  expect_eq "hot-plug events" "polling the HID devices;device change: 0 HID devices attached;device change: 1 HID devices attached;instrument checked out, index 0 open: true;reader thread ends: read failed, device gone;device change: 0 HID devices attached;" "$events"
}

probe
case "${1:-}" in
  list) case_list ;;
  download) case_download ;;
  trace) case_trace ;;
  monitor) case_monitor ;;
  window) case_window ;;
  no-permission) case_no_permission ;;
  unplug) case_unplug ;;
  short-read) case_short_read ;;
  report-id) case_report_id ;;
  short-write) case_short_write ;;
  hotplug) case_hotplug ;;
  *) echo "unknown case '${1:-}'" >&2; exit 1 ;;
esac
[[ $failures == 0 ]] || exit 1
echo "passed: ${1}"
