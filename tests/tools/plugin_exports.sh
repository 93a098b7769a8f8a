#!/bin/sh
# The engine symbols the forms plugin leaves to its loader (namespace
# torvan: functions, data, virtual tables, type information) are all
# exported by each loader. Usage: plugin_exports.sh PLUGIN LOADER...
plugin=$1
shift
need=$(mktemp)
have=$(mktemp)
trap 'rm -f "$need" "$have"' EXIT
nm -D --undefined-only "$plugin" | awk '{ print $2 }' | grep 6torvan | sort -u >"$need"
[ -s "$need" ] || { echo "$plugin needs nothing of the engine: not linked as expected"; exit 1; }
fails=0
for loader in "$@"; do
  nm -D --defined-only "$loader" | awk '{ print $3 }' | sort -u >"$have"
  missing=$(comm -23 "$need" "$have")
  if [ -n "$missing" ]; then
    echo "$loader does not export:"
    echo "$missing" | c++filt
    fails=1
  fi
done
exit $fails
