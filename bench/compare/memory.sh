#!/usr/bin/env bash
# The window's resident set against the floor of its own stack, run by hand (not part of the
# tests). Under Xvfb with the software renderer, each round starts a bare Qt Quick Controls
# Material window built from the same Qt (build/bench/bare_material_window, Tallovan's window size)
# and Tallovan (--no-splash) on a fresh copy of a YEARS-year book, the two alternating which goes
# first, and reads each one's resident set (VmRSS) every half second from 8 to 12 s after its start;
# a run's figure is the median of those samples, the table's the median of the rounds.
#   floor = bare window + 2 x the book's JSON bytes;  budget: Tallovan <= 1.10 x floor
# For Tallovan it also prints, at 10 s, the anonymous and file-backed parts (smaps_rollup).
#   bench/compare/memory.sh [YEARS...]      (default: 1 10 30; ROUNDS=3)
# TALLOVAN=path measures another build; TALLOVAN_ENV="VAR=value ..." adds to its environment
# (MALLOC_ARENA_MAX=1, for instance). Needs xvfb, dbus-x11 and a built ./build (both targets).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${ROUNDS:-3}
years=("${@:-1}")
[ $# -eq 0 ] && years=(1 10 30)
tallovan=${TALLOVAN:-$root/build/tallovan}
bare=${BARE:-$root/build/bench/bare_material_window}
work=$(mktemp -d)
# A display no other run holds: Xvfb picks a free one and writes its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
DBUS_SESSION_BUS_PID=
trap 'kill "$xvfb" ${DBUS_SESSION_BUS_PID:+"$DBUS_SESSION_BUS_PID"} 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
eval "$(dbus-launch --sh-syntax)"

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR%2 ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2))}'; }

# sample OUT CMD...: starts CMD, prints the median VmRSS (kB) of 8-12 s to OUT; for Tallovan the
# smaps_rollup at 10 s goes to OUT.smaps.
sample() {
  local out=$1; shift
  local t0 pid samples=() ms
  t0=$(date +%s%N)
  setsid "$@" >"$work/log" 2>&1 &
  pid=$!
  for ((i = 0; i <= 8; i++)); do
    ms=$((8000 + i * 500))
    while (( ($(date +%s%N) - t0) / 1000000 < ms )); do sleep 0.05; done
    samples+=("$(rss_kb "$pid")")
    if ((i == 4)); then cat "/proc/$pid/smaps_rollup" >>"$out.smaps" 2>/dev/null || true; fi
  done
  kill -TERM -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%s\n' "${samples[@]}" | median >>"$out"
}

for y in "${years[@]}"; do
  python3 "$root/bench/compare/make_books.py" "$y" "$work/book$y" >/dev/null
  json=$(find "$work/book$y/tallovan" -type f -name '*.json' -printf '%s\n' | awk '{s+=$1} END {print s}')
  : >"$work/t$y"; : >"$work/b$y"; : >"$work/t$y.smaps"
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/run"; mkdir -p "$work/run/cfg"; cp -r "$work/book$y/tallovan" "$work/run/data"
    t=(env QT_QUICK_BACKEND=software ${TALLOVAN_ENV:-} "$tallovan" --no-splash --data-dir "$work/run/data"
       --config-dir "$work/run/cfg")
    b=(env QT_QUICK_BACKEND=software "$bare")
    if ((r % 2 == 0)); then sample "$work/t$y" "${t[@]}"; sample "$work/b$y" "${b[@]}"
    else sample "$work/b$y" "${b[@]}"; sample "$work/t$y" "${t[@]}"; fi
  done
  tk=$(median <"$work/t$y"); bk=$(median <"$work/b$y")
  anon=$(awk '/^Anonymous:/ {print $2}' "$work/t$y.smaps" | median)
  rss10=$(awk '/^Rss:/ {print $2}' "$work/t$y.smaps" | median)
  awk -v y="$y" -v t="$tk" -v b="$bk" -v j="$json" -v a="$anon" -v r="$rss10" -v r0="$rounds" \
      -v l0="$load_before" -v l1="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    floor = b + 2 * j / 1024
    printf "== %d years: %.1f MiB of JSON; medians of %d rounds; load average %s -> %s\n", y, j / 1048576, r0, l0, l1
    printf "bare Material window %.1f MiB; floor (bare + 2 x JSON) %.1f MiB\n", b / 1024, floor / 1024
    printf "tallovan %.1f MiB (at 10 s: anonymous %.1f MiB, file-backed %.1f MiB)\n", t / 1024, a / 1024, (r - a) / 1024
    printf "ratio tallovan / floor: %.2f (budget 1.10: %s)\n", t / floor, (t <= 1.10 * floor ? "met" : "NOT met")
  }'
  echo "rounds (kB): tallovan $(tr '\n' ' ' <"$work/t$y")| bare $(tr '\n' ' ' <"$work/b$y")"
done
