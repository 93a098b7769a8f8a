#!/bin/sh
# Runs each case of a file through torvan-eval in an empty folder of its own
# and compares what the last program writes to standard output. A case is
# one line: one or more programs separated by tabs, run one after the other
# in the same folder, then the whole expected output of the last one with
# "\n" for each line end (the result line included).
#
# In programs and expected texts, @DIR@ stands for the case's folder and
# @OTHER@ for a folder on another file system when there is one (/dev/shm),
# else for a second folder beside the case's.
#
# With --exit after the cases file every program must end in a result or an
# error message (exit 0 or 1), never in a signal or a sanitizer report, and
# the last one exits 1 exactly when its expected output is a run-time error.
eval_tool=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
cases=$2
check_exit=0
[ "${3:-}" = --exit ] && check_exit=1
failed=0
tab=$(printf '\t')
other_root=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d /tmp)" ]; then
  other_root=/dev/shm
fi
while IFS= read -r line; do
  case "$line" in "" | "#"*) continue ;; esac
  dir=$(mktemp -d /tmp/torvan-files-XXXXXX)
  dir=$(cd "$dir" && pwd -P)
  other=$(mktemp -d "$other_root/torvan-other-XXXXXX")
  line=$(printf '%s' "$line" | sed "s|@DIR@|$dir|g; s|@OTHER@|$other|g")
  expected=$(printf '%b' "${line##*"$tab"}")
  programs=${line%"$tab"*}
  actual=
  rc=0
  while :; do
    program=${programs%%"$tab"*}
    actual=$(cd "$dir" && "$eval_tool" -e "$program" 2>/dev/null)
    rc=$?
    if [ $check_exit = 1 ] && [ $rc -gt 1 ]; then
      printf 'exit %s: %s\n' "$rc" "$program"
      failed=1
    fi
    [ "$program" = "$programs" ] && break
    programs=${programs#*"$tab"}
  done
  if [ "$actual" != "$expected" ]; then
    printf 'case:     %s\nexpected: %s\nactual:   %s\n' "$line" "$expected" "$actual"
    failed=1
  fi
  if [ $check_exit = 1 ]; then
    case "$expected" in "(RT) "*) want=1 ;; *) want=0 ;; esac
    if [ $rc -ne $want ]; then
      printf 'case:     %s\nexit %s, expected %s\n' "$line" "$rc" "$want"
      failed=1
    fi
  fi
  rm -rf "$dir" "$other"
done < "$cases"
exit $failed
