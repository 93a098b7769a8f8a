#!/bin/sh
# Runs each case of a file through torvan-eval and compares what it writes
# to standard output: a case is one line, the program, a tab, and the whole
# expected output with "\n" for each line end (the result line included).
# Arguments after the cases file go to torvan-eval before the program.
eval_tool=$1
cases=$2
shift 2
failed=0
tab=$(printf '\t')
while IFS= read -r line; do
  case "$line" in "" | "#"*) continue ;; esac
  source=${line%%"$tab"*}
  expected=$(printf '%b' "${line#*"$tab"}")
  actual=$("$eval_tool" "$@" -e "$source" 2>/dev/null)
  if [ "$actual" != "$expected" ]; then
    printf 'program:  %s\nexpected: %s\nactual:   %s\n' "$source" "$expected" "$actual"
    failed=1
  fi
done < "$cases"
exit $failed
