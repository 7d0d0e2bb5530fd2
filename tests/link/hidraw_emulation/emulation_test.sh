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
    flags = 0x10 if i % 3 else 0x00
    r = struct.pack('<BB8sHHBBBBBB', 0x5A, flags, b'LEAF%02d' % (i % 7), i + 1, 2024, 6, 18, 9 + i // 60, i % 60,
                    (7 * i) % 60, 50 + i % 5)
    r += struct.pack('<fff', 6.0 + i / 10, 0.0 if flags else 80.5, 1.0 + i / 1000)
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
