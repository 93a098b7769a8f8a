#!/bin/bash
# editcore_cases.sh TOOL CASES: each case is a "$ ARGS" line (shell words)
# followed by lines the tool's output must hold, in that order; blank lines
# and "#" lines separate cases.
tool=$1
cases=$2
fail=0
run_case() {
  [ -z "$args" ] && return
  local out
  out=$(eval "\"$tool\" $args" 2>&1)
  local rest=$out line
  for line in "${expect[@]}"; do
    local found
    found=$(printf '%s\n' "$rest" | grep -n -F -x -m1 -- "$line" | cut -d: -f1)
    if [ -z "$found" ]; then
      echo "FAIL: $args"
      echo "  missing: $line"
      echo "$out" | sed 's/^/  | /'
      fail=1
      return
    fi
    rest=$(printf '%s\n' "$rest" | tail -n +$((found + 1)))
  done
}
args=
expect=()
while IFS= read -r l || [ -n "$l" ]; do
  if [[ $l == '$ '* ]]; then
    run_case
    args=${l#'$ '}
    expect=()
  elif [[ -z $l || $l == '#'* ]]; then
    continue
  else
    expect+=("$l")
  fi
done <"$cases"
run_case
exit $fail
