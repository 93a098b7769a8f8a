#!/bin/sh
# Runs every line of a file through torvan-eval as one program: each must
# end in a result (exit 0) or an error message (exit 1), never in a signal
# or a sanitizer report (which also exits otherwise).
eval_tool=$1
sources=$2
failed=0
while IFS= read -r source; do
  [ -z "$source" ] && continue
  "$eval_tool" -e "$source" >/dev/null 2>&1
  rc=$?
  if [ $rc -ne 0 ] && [ $rc -ne 1 ]; then
    echo "exit $rc: $source"
    failed=1
  fi
done < "$sources"
exit $failed
