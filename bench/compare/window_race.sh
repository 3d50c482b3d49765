#!/usr/bin/env bash
# Times Tallovan and HomeBank on the same book under Xvfb, run by hand (not part of the tests):
# from exec to the main window mapped, for Tallovan also to "Data loaded successfully", and the
# peak memory (max RSS) of each process. Within a round the two programs alternate which goes
# first; every run starts on a fresh copy of the book and fresh configuration and home folders, so
# no lock or setting of an earlier run is found. A run that does not get there within TIMEOUT
# seconds is killed and counted as "timeout" (left out of the medians). Both share one D-Bus
# session bus started for the race.
#   bench/compare/window_race.sh [YEARS...]        (default: 10; ROUNDS=11, TIMEOUT=20)
# TALLOVAN=path times another build of Tallovan; RACE_DISPLAY=n picks the Xvfb display (97).
# Needs xvfb, xdotool and homebank (apt-get install xvfb xdotool homebank) and a built ./build/tallovan.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${ROUNDS:-11}
timeout_s=${TIMEOUT:-20}
years=("${@:-10}")
work=$(mktemp -d)
display=:${RACE_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
DBUS_SESSION_BUS_PID=
trap 'kill "$xvfb" ${DBUS_SESSION_BUS_PID:+"$DBUS_SESSION_BUS_PID"} 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
# One session bus for every run, as a desktop has: without it each program would start a bus of
# its own (dbus-launch) in every run, timing that instead, and leave the bus running.
eval "$(dbus-launch --sh-syntax)"
now() { date +%s%N; }

# until_true DEADLINE_NS CMD...: polls CMD every 5 ms; fails once the deadline has passed.
until_true() {
  local deadline=$1; shift
  until "$@" >/dev/null 2>&1; do
    [ "$(now)" -lt "$deadline" ] || return 1
    sleep 0.005
  done
}

# stop PID: ends the program under /usr/bin/time (PID), so that time writes the peak, then
# anything left in its process group.
stop() {
  local pid=$1
  pkill -TERM -P "$pid" 2>/dev/null || true
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# run NAME TITLE_REGEX LOG CMD...: prints "mapped_ms loaded_ms peak_kb" ("timeout" for a value
# not reached in time).
run() {
  local name=$1 title=$2 log=$3; shift 3
  local t0 deadline mapped=timeout loaded=- rss=- pid
  rm -f "$work/$name.rss"
  t0=$(now)
  deadline=$((t0 + timeout_s * 1000000000))
  # A process group of its own, so that stopping it reaches the program under /usr/bin/time.
  setsid /usr/bin/time -f %M -o "$work/$name.rss" "$@" >"$log" 2>&1 &
  pid=$!
  if until_true "$deadline" xdotool search --onlyvisible --name "$title"; then
    mapped=$((($(now) - t0) / 1000000))
    if [ "$name" = tallovan ]; then
      if until_true "$deadline" grep -q "Data loaded successfully" "$log"; then
        loaded=$((($(now) - t0) / 1000000))
      else
        loaded=timeout
      fi
    fi
    sleep 1.5 # settle, so the peak covers the shown book
  fi
  stop "$pid"
  [ -s "$work/$name.rss" ] && rss=$(grep -E '^[0-9]+$' "$work/$name.rss" | tail -1)
  echo "$mapped $loaded ${rss:--}"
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
  run tallovan "^Tallovan$" "$work/tallovan.log" env QT_QUICK_BACKEND=software \
    "${TALLOVAN:-$root/build/tallovan}" --data-dir "$work/run/data" --config-dir "$work/run/cfg" >>"$work/t$1"
}
race_homebank() {
  fresh "$1"
  run homebank "HomeBank" "$work/homebank.log" env HOME="$work/run/home" homebank "$work/run/book.xhb" >>"$work/h$1"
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
  echo "== $y years ($(ls "$work/book$y/tallovan/entries" | wc -l) files, $(du -sb "$work/book$y/tallovan/entries" | cut -f1) bytes on disk; medians of $rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "tallovan: window mapped $(cut -d' ' -f1 "$work/t$y" | median) ms, data loaded $(cut -d' ' -f2 "$work/t$y" | median) ms, peak RSS $(cut -d' ' -f3 "$work/t$y" | median) kB, timeouts $(grep -c timeout "$work/t$y" || true)"
  if [ -s "$work/h$y" ]; then
    echo "homebank: window mapped $(cut -d' ' -f1 "$work/h$y" | median) ms, peak RSS $(cut -d' ' -f3 "$work/h$y" | median) kB, timeouts $(grep -c timeout "$work/h$y" || true)"
  fi
  echo "rounds (mapped ms): tallovan $(cut -d' ' -f1 "$work/t$y" | tr '\n' ' ')| homebank $(cut -d' ' -f1 "$work/h$y" | tr '\n' ' ')"
done
