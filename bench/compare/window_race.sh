#!/usr/bin/env bash
# Times Tallovan and HomeBank on the same book under Xvfb, run by hand (not part of the tests):
# from exec to each program's main window showing the book, and the peak memory (max RSS) of each
# process. Tallovan (started with --no-splash) is timed to its line "First frame with the book
# drawn" (TALLOVAN_REPORT_FIRST_FRAME), which comes after the main screen's one-second loading
# wait; the table also gives that time less the second. HomeBank is timed to the first drawing
# (an X DAMAGE event) in its main window once that window is shown under the title that names the
# book ("book.xhb - Bench - HomeBank"): HomeBank sets that title once the file is read into its
# account list, maps the window, then draws it; the time it was mapped is shown too. Its 484x299
# splash, titled "HomeBank", comes earlier and is shown apart. For Tallovan the window mapped (its
# start frame) and "Data loaded successfully" are shown too. Both are timed by race_watch.c, which waits on X
# events and the program's output (no polling). Within a round the two programs alternate which
# goes first; every run starts on a fresh copy of the book and fresh configuration and home
# folders, so no lock or setting of an earlier run is found. A run that does not get there within
# TIMEOUT seconds is ended and counted as "timeout" (left out of the medians). Both share one
# D-Bus session bus started for the race.
#   bench/compare/window_race.sh [YEARS...]        (default: 10; ROUNDS=7, TIMEOUT=20)
# TALLOVAN=path times another build of Tallovan; RACE_DISPLAY=n picks the Xvfb display (else a
# free one);
# RACE_NICE=n runs the race (Xvfb, both programs, the watcher) n steps above normal priority, so
# that builds sharing the machine take less from either side (needs root).
# Needs xvfb, xdotool, homebank, a C compiler and the X11 and DAMAGE headers (apt-get install xvfb
# xdotool homebank libx11-dev libxdamage-dev) and a built ./build/tallovan.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${ROUNDS:-7}
timeout_s=${TIMEOUT:-20}
years=("${@:-10}")
work=$(mktemp -d)
# Everything started from here inherits the priority.
[ -n "${RACE_NICE:-}" ] && renice -n "-$RACE_NICE" -p $$ >/dev/null
if [ -n "${RACE_DISPLAY:-}" ]; then
  display=:$RACE_DISPLAY
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
else # a display no other run holds: Xvfb picks a free one and writes its number
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  display=:$(head -n1 "$work/display")
fi
DBUS_SESSION_BUS_PID=
trap 'kill "$xvfb" ${DBUS_SESSION_BUS_PID:+"$DBUS_SESSION_BUS_PID"} 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
# One session bus for every run, as a desktop has: without it each program would start a bus of
# its own (dbus-launch) in every run, timing that instead, and leave the bus running.
eval "$(dbus-launch --sh-syntax)"

# The watcher waits on X events and the program's output rather than polling, so that timing a
# program takes nothing from it (bench/compare/race_watch.c).
cc -O2 -o "$work/race_watch" "$root/bench/compare/race_watch.c" -lX11 -lXdamage

# run NAME LOG CMD...: prints "first second third settled peak_kb", each "timeout" when not
# reached in time. Tallovan: window mapped, "Data loaded successfully", the first frame with the
# book. HomeBank: the splash mapped, the main window (titled with the book's name) mapped, then
# drawn. Once there, the program runs 1.5 s more, so that the peak covers the shown book; settled
# is its main window's last drawing before then (a window still drawing 1.5 s on has not settled).
run() {
  local name=$1 log=$2; shift 2
  if [ "$name" = tallovan ]; then
    "$work/race_watch" "$timeout_s" 1500 "$log" 'w:^Tallovan$' 'l:Data loaded successfully' \
      'l:First frame with the book drawn' 's:^Tallovan$' -- "$@"
  else
    "$work/race_watch" "$timeout_s" 1500 "$log" 'w:^HomeBank$' 'w:^book\.xhb - ' 'd:^book\.xhb - ' \
      's:^book\.xhb - ' -- "$@"
  fi
}

median() { grep -E '^[0-9]+$' | sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# fresh Y: a new copy of the Y-year book and empty configuration and home folders for one run.
fresh() {
  rm -rf "$work/run"
  mkdir -p "$work/run/cfg" "$work/run/home"
  cp -r "$work/book$1/tallovan" "$work/run/data"
  cp "$work/book$1/book.xhb" "$work/run/book.xhb"
}

race_tallovan() {
  fresh "$1"
  run tallovan "$work/tallovan.log" env QT_QUICK_BACKEND=software TALLOVAN_REPORT_FIRST_FRAME=1 \
    "${TALLOVAN:-$root/build/tallovan}" --no-splash --data-dir "$work/run/data" --config-dir "$work/run/cfg" \
    >>"$work/t$1"
}
race_homebank() {
  fresh "$1"
  run homebank "$work/homebank.log" env HOME="$work/run/home" homebank "$work/run/book.xhb" >>"$work/h$1"
}

have_homebank=$(command -v homebank || true)
for y in "${years[@]}"; do
  python3 "$root/bench/compare/make_books.py" "$y" "$work/book$y"
  : >"$work/t$y"; : >"$work/h$y"
  for ((r = 0; r < rounds; r++)); do
    if [ -z "$have_homebank" ]; then
      race_tallovan "$y"
    elif ((r % 2 == 0)); then
      race_tallovan "$y"; race_homebank "$y"
    else
      race_homebank "$y"; race_tallovan "$y"
    fi
  done
  col() { cut -d' ' -f"$2" "$1" | median; }
  tdata=$(col "$work/t$y" 3)
  tnet=$(awk -v t="$tdata" 'BEGIN { print (t == "-" ? "-" : t - 1000) }')
  echo "== $y years ($(ls "$work/book$y/tallovan/entries" | wc -l) files, $(du -sb "$work/book$y/tallovan/entries" | cut -f1) bytes on disk; medians of $rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  tsettled=$(col "$work/t$y" 4)
  tsnet=$(awk -v t="$tsettled" 'BEGIN { print (t == "-" ? "-" : t - 1000) }')
  echo "tallovan: window mapped $(col "$work/t$y" 1) ms, data loaded $(col "$work/t$y" 2) ms, book drawn $tdata ms ($tnet ms less the 1 s wait), settled $tsettled ms ($tsnet ms less the wait), peak RSS $(col "$work/t$y" 5) kB, timeouts $(grep -c timeout "$work/t$y" || true)"
  if [ -s "$work/h$y" ]; then
    hdrawn=$(col "$work/h$y" 3)
    hsettled=$(col "$work/h$y" 4)
    echo "homebank: splash mapped $(col "$work/h$y" 1) ms, main window with the book mapped $(col "$work/h$y" 2) ms, drawn $hdrawn ms, settled $hsettled ms, peak RSS $(col "$work/h$y" 5) kB, timeouts $(grep -c timeout "$work/h$y" || true)"
    ratio() { awk -v t="$1" -v h="$2" 'BEGIN { if (t == "-" || h == "-" || h == 0) print "-"; else printf "%.2f", t / h }'; }
    echo "ratio (tallovan less the 1 s / homebank): drawn $(ratio "$tnet" "$hdrawn"), settled $(ratio "$tsnet" "$hsettled")"
  fi
  echo "rounds (book drawn ms): tallovan $(cut -d' ' -f3 "$work/t$y" | tr '\n' ' ')| homebank $(cut -d' ' -f3 "$work/h$y" | tr '\n' ' ')"
done
