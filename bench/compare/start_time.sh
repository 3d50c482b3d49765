#!/usr/bin/env bash
# Start time of Tallovan under Xvfb with a ten-year book (run by hand, not part of the tests): from
# exec to the window mapped, to "Data loaded successfully" and to the first frame with the book drawn
# (TALLOVAN_REPORT_FIRST_FRAME; with the splash screen, drawn beneath it), once with --no-splash (the main
# screen is shown at once) and once with the splash screen (the main screen appears when the
# splash ends, 3 s plus the fade; the book must be loaded by then). Medians of ROUNDS (default 7).
#   bench/compare/start_time.sh [YEARS]      (default: 10)
# Needs xvfb and xdotool and a built ./build/tallovan.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${ROUNDS:-7}
years=${1:-10}
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb :${START_DISPLAY:-96} -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:${START_DISPLAY:-96}
sleep 1
now() { date +%s%N; }

# run LOG ARGS...: prints "mapped_ms loaded_ms drawn_ms"
run() {
  local log=$1; shift
  local t0 mapped loaded drawn pid
  t0=$(now)
  env QT_QUICK_BACKEND=software TALLOVAN_REPORT_FIRST_FRAME=1 "$root/build/tallovan" "$@" >"$log" 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^Tallovan$" >/dev/null 2>&1; do sleep 0.005; done
  mapped=$(( ($(now) - t0) / 1000000 ))
  until grep -q "Data loaded successfully" "$log"; do sleep 0.005; done
  loaded=$(( ($(now) - t0) / 1000000 ))
  until grep -q "First frame with the book drawn" "$log"; do sleep 0.005; done
  drawn=$(( ($(now) - t0) / 1000000 ))
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$mapped $loaded $drawn"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

python3 "$root/bench/compare/make_books.py" "$years" "$work/book"
: >"$work/plain"; : >"$work/splash"
for ((r = 0; r < rounds; r++)); do
  for mode in plain splash; do
    rm -rf "$work/cfg"; mkdir -p "$work/cfg"
    # A stopped run leaves its lock behind; the next one must not find it.
    rm -f "$work/book/tallovan/.tallovan.lock"
    # The introduction was seen: the splash screen leads straight to the main screen.
    printf '[General]\nseenOnboarding=true\n' >"$work/cfg/tallovan.conf"
    extra=(); [ "$mode" = plain ] && extra=(--no-splash)
    run "$work/$mode.log" --data-dir "$work/book/tallovan" --config-dir "$work/cfg" "${extra[@]}" >>"$work/$mode"
  done
done
echo "== $years years ($(ls "$work/book/tallovan/entries" | wc -l) files; medians of $rounds rounds)"
for mode in plain splash; do
  echo "$mode: window mapped $(cut -d' ' -f1 "$work/$mode" | median) ms," \
       "data loaded $(cut -d' ' -f2 "$work/$mode" | median) ms (max $(cut -d' ' -f2 "$work/$mode" | sort -n | tail -1) ms)," \
       "book drawn $(cut -d' ' -f3 "$work/$mode" | median) ms"
done
