#!/usr/bin/env bash
# Times Tallovan and HomeBank on the same book under Xvfb, run by hand (not part of the tests):
# from exec to the main window mapped, for Tallovan also to "Data loaded successfully", and the
# peak memory (max RSS) of each process. Rounds alternate between the two programs.
#   bench/compare/window_race.sh [YEARS...]        (default: 10; ROUNDS=11)
# Needs xvfb, xdotool and homebank (apt-get install xvfb xdotool homebank) and a built ./build/tallovan.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${ROUNDS:-11}
years=("${@:-10}")
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb :97 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:97
sleep 1
now() { date +%s%N; }

# run NAME WINDOW_NAME LOG CMD...: prints "mapped_ms loaded_ms peak_kb"
run() {
  local name=$1 title=$2 log=$3; shift 3
  local t0 mapped loaded="-" pid
  t0=$(now)
  /usr/bin/time -f %M -o "$work/$name.rss" "$@" >"$log" 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.005; done
  mapped=$(( ($(now) - t0) / 1000000 ))
  if [ "$name" = tallovan ]; then
    until grep -q "Data loaded successfully" "$log"; do sleep 0.005; done
    loaded=$(( ($(now) - t0) / 1000000 ))
  fi
  sleep 1.5 # settle, so the peak covers the shown book
  pkill -TERM -P "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$mapped $loaded $(cat "$work/$name.rss" | tail -1)"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

for y in "${years[@]}"; do
  python3 "$root/bench/compare/make_books.py" "$y" "$work/book$y"
  : >"$work/t$y"; : >"$work/h$y"
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/cfg" "$work/home"; mkdir -p "$work/cfg" "$work/home"
    run tallovan "^Tallovan$" "$work/tallovan.log" env QT_QUICK_BACKEND=software \
      "$root/build/tallovan" --data-dir "$work/book$y/tallovan" --config-dir "$work/cfg" >>"$work/t$y"
    if command -v homebank >/dev/null; then
      run homebank "HomeBank" "$work/homebank.log" env HOME="$work/home" homebank "$work/book$y/book.xhb" >>"$work/h$y"
    fi
  done
  echo "== $y years ($(ls "$work/book$y/tallovan/entries" | wc -l) files, $(du -sb "$work/book$y/tallovan/entries" | cut -f1) bytes on disk; medians of $rounds rounds)"
  echo "tallovan: window mapped $(cut -d' ' -f1 "$work/t$y" | median) ms, data loaded $(cut -d' ' -f2 "$work/t$y" | median) ms, peak RSS $(cut -d' ' -f3 "$work/t$y" | median) kB"
  if [ -s "$work/h$y" ]; then
    echo "homebank: window mapped $(cut -d' ' -f1 "$work/h$y" | median) ms, peak RSS $(cut -d' ' -f3 "$work/h$y" | median) kB"
  fi
done
