#!/usr/bin/env bash
# run_unprivileged.sh BINARY ARGS...: runs a GoogleTest binary as an unprivileged user, for the
# cases that only a normal user meets (root reads and writes whatever a file's mode). As a normal
# user it runs the binary as it is. A case that skips fails here: these entries exist to run them.
set -euo pipefail
binary=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if [ "$(id -u)" -ne 0 ]; then
  "$binary" "$@" | tee "$out"
else
  user=""
  for candidate in tallovan-test nobody; do
    if id -u "$candidate" >/dev/null 2>&1; then user=$candidate; break; fi
  done
  [ -n "$user" ] || { echo "run_unprivileged: no unprivileged user (scripts/setup makes one)" >&2; exit 1; }
  # The binary in a folder the user can reach (the build may lie under a private home), with a home,
  # a runtime folder and temporary files of its own.
  work=$(mktemp -d)
  trap 'rm -rf "$work"; rm -f "$out"' EXIT
  install -m 0755 "$binary" "$work/$(basename "$binary")"
  mkdir -m 0700 "$work/home" "$work/runtime" "$work/tmp"
  chown "$user" "$work/home" "$work/runtime" "$work/tmp"
  chmod 0755 "$work"
  group=$(id -gn "$user")
  (cd "$work" && setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
     env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
         QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" TZ="${TZ:-Europe/Berlin}" LC_ALL="${LC_ALL:-C.UTF-8}" \
         PATH=/usr/bin:/bin "$work/$(basename "$binary")" "$@") | tee "$out"
fi
if grep -q '^\[  SKIPPED \]' "$out"; then
  echo "run_unprivileged: a case skipped as user $(id -un) (above)" >&2
  exit 1
fi
