#!/bin/sh
# One instance per data folder, end to end: a second start on the same
# folder ends at once with exit code 0 and no window; a start on another
# folder runs; SIGTERM saves the workspace and ends the program normally.
torvan=$1
dir=$(mktemp -d)
cleanup() { kill -KILL $first $third 2>/dev/null; rm -rf "$dir"; }
fail() { echo "FAIL: $*"; for f in "$dir"/*.log; do echo "== $f"; cat "$f"; done; cleanup; exit 1; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$dir/run" "$dir/a" "$dir/b"
chmod 700 "$dir/run"

TORVAN_DATA_DIR="$dir/a" "$torvan" >"$dir/first.log" 2>&1 &
first=$!
i=0
until ls "$dir"/run/TORVAN*.lock >/dev/null 2>&1 && ls "$dir"/run | grep -qv '\.lock$'; do
  i=$((i + 1))
  [ $i -gt 200 ] && fail "the first instance never took its folder"
  sleep 0.1
done

start=$(date +%s%N)
TORVAN_DATA_DIR="$dir/a/" timeout 10 "$torvan" >"$dir/second.log" 2>&1
rc=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
[ $rc = 0 ] || fail "the second start exited $rc"
[ $elapsed -lt 2000 ] || fail "the second start took $elapsed ms"
kill -0 $first 2>/dev/null || fail "the first instance ended"

TORVAN_DATA_DIR="$dir/b" "$torvan" >"$dir/third.log" 2>&1 &
third=$!
sleep 1.5
kill -0 $third 2>/dev/null || fail "a start on another folder did not run"

kill -TERM $first $third
wait $first
rc1=$?
wait $third
rc3=$?
[ $rc1 = 0 ] && [ $rc3 = 0 ] || fail "SIGTERM ended with $rc1 and $rc3"
[ -f "$dir/a/torvan.cdt" ] && [ -f "$dir/b/torvan.cdt" ] || fail "SIGTERM did not save"
rm -rf "$dir"
