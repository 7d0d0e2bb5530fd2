#!/usr/bin/env bash
# Takes the user guide's screenshots from the real program under Xvfb, driven
# with xdotool: docs/guide/shoot.sh [PROGRAM] [zh|en] (default build-pkg/src/app/phylomet,
# Chinese). The Chinese window's shots go to docs/guide, the English ones to docs/guide/en.
# Two runs of the program on its simulated instrument: a download and a save,
# then online work (after a download only the transfer button comes back, so
# online work starts from a fresh connection). Clicks are window-relative.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prog=$(realpath "${1:-$here/../../build-pkg/src/app/phylomet}")
lang=${2:-zh}
out=$here
[ "$lang" = zh ] || out=$here/$lang
mkdir -p "$out"
work=/home/researcher/data   # where the save dialog opens: the screenshot shows it
mkdir -p "$work"
cd "$work"
# The save shown is a new file's: a table saved by an earlier run would bring the replace question.
rm -f "$work"/GH_*.csv
# Settings of their own (never the user's), with two files opened before: one kept, one since gone.
cp "$here/../../tests/download/fixture_memory.bin" "$work/GH_20240617.bin"
printf '[recent]\nfiles=%s, %s\n' "$work/GH_20240617.bin" "$work/GH_20240610.bin" >"$work/settings-$lang.ini"

helpers='
  set -euo pipefail
  prog=$1; out=$2; lang=$3; work=$4
  "$prog" --simulate --no-library --settings="$work/settings-$lang.ini" --lang="$lang" &
  pid=$!
  sleep 3
  win=$(xdotool search --onlyvisible --name "^Phylomet$" | head -n 1)
  xdotool windowmove "$win" 0 0
  sleep 0.5
  shot() { import -window "$win" "$out/$1"; }
  screen() { import -window root -crop 1308x740+0+0 +repage "$out/$1"; }
  # The menu bar lies above the 703-pixel client and the status line below it, both about
  # equally high: clicks are given in client coordinates and land within a few pixels.
  menu=$(( ($(xdotool getwindowgeometry "$win" | sed -n "s/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p") - 703) / 2 ))
  click() { xdotool mousemove --window "$win" "$1" "$(( $2 + menu ))" click 1; }
  finish() { kill -TERM $pid; wait $pid; }
'
xvfb-run -a -s "-screen 0 1600x900x24" bash -c "$helpers"'
  shot 01-start.png
  click 1175 84;  sleep 3; shot 02-download-open.png
  click 214 86;   sleep 1; shot 03-download-closed.png
  click 400 84;   sleep 2; screen 04-save-dialog.png
  xdotool key Return; sleep 1
  # The File menu open over the saved table (the menu bar is window-relative).
  xdotool mousemove --window "$win" 20 8 click 1; sleep 1; screen 12-menu.png
  # 最近打开, the second item.
  xdotool key Down Down Right; sleep 1; screen 12-recent.png
  xdotool key Escape Escape Escape; sleep 0.5
  # The user guide in its own window.
  xdotool key F1; sleep 3; screen guide-window.png
  finish
' _ "$prog" "$out" "$lang" "$work"
xvfb-run -a -s "-screen 0 1600x900x24" bash -c "$helpers"'
  # Seconds after the click, within the simulated run: warm-up 0-20, calibration 20-48,
  # open-path gases 53-143, results 143-151, closed-path gases 156-187, results 187-195.
  click 1175 140; sleep 6; shot 05-online-warmup.png
  sleep 27; shot 06-online-calibration.png
  sleep 28; shot 07-online-open-gas.png
  sleep 86; shot 08-online-open-results.png
  sleep 23; shot 09-online-closed-gas.png
  sleep 21; shot 10-online-closed-results.png
  click 1175 140; sleep 1; shot 11-online-off.png
  finish
' _ "$prog" "$out" "$lang" "$work"
ls -la "$work"
