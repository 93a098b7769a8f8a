#!/bin/sh
# One instance per data folder, end to end: a second start on the same
# folder ends by itself with exit code 0 and no window; a start on another
# folder runs; SIGTERM saves the workspace and ends the program normally.
torvan=$1
dir=$(mktemp -d)
cleanup() { kill -KILL $first $third 2>/dev/null; rm -rf "$dir"; }
fail() { echo "FAIL: $*"; for f in "$dir"/*.log; do echo "== $f"; cat "$f"; done; cleanup; exit 1; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$dir/run" "$dir/a" "$dir/b"
chmod 700 "$dir/run"

# An instance is ready once it holds its folder: its lock file and its
# socket are there. It takes SIGTERM before it takes the folder. The wait
# looks every tenth of a second, up to two minutes on a loaded machine.
ready() { # true when $1 instances hold a folder: a lock file and a socket each
  locks=0 sockets=0
  for f in "$dir"/run/TORVAN*; do
    case $f in
    *.lock) locks=$((locks + 1)) ;;
    *) [ -S "$f" ] && sockets=$((sockets + 1)) ;;
    esac
  done
  [ $locks -ge "$1" ] && [ $sockets -ge "$1" ]
}
wait_ready() { # count, what failed
  i=0
  until ready "$1"; do
    i=$((i + 1))
    [ $i -gt 1200 ] && fail "$2"
    sleep 0.1
  done
}

TORVAN_DATA_DIR="$dir/a" "$torvan" >"$dir/first.log" 2>&1 &
first=$!
wait_ready 1 "the first instance never took its folder"

# The second start ends by itself (the timeout only keeps a hang from
# blocking the run; how fast it ends depends on the machine's load).
TORVAN_DATA_DIR="$dir/a/" timeout 120 "$torvan" >"$dir/second.log" 2>&1
rc=$?
[ $rc = 0 ] || fail "the second start exited $rc"
kill -0 $first 2>/dev/null || fail "the first instance ended"

TORVAN_DATA_DIR="$dir/b" "$torvan" >"$dir/third.log" 2>&1 &
third=$!
wait_ready 2 "a start on another folder did not take its folder"
kill -0 $third 2>/dev/null || fail "a start on another folder did not run"

kill -TERM $first $third
wait $first
rc1=$?
wait $third
rc3=$?
[ $rc1 = 0 ] && [ $rc3 = 0 ] || fail "SIGTERM ended with $rc1 and $rc3"
[ -f "$dir/a/torvan.cdt" ] && [ -f "$dir/b/torvan.cdt" ] || fail "SIGTERM did not save"
rm -rf "$dir"
