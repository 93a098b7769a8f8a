#!/bin/sh
# The folders are layers, and an include runs only downwards: every
# `#include "folder/..."` in a source folder must name the folder itself or
# one of the folders that folder may include (below). Prints each include
# that runs the wrong way as FILE:LINE and exits 1 when there is one.
# Usage: check_layers.sh SOURCE-ROOT [--no-exceptions]

# ---- Known wrong-way includes, still to be removed (none today) ----------------
# One "file -> included header" a line. Each one listed here is let pass;
# one listed that no longer occurs fails the check, so the list only shrinks.
exceptions='
'
# -------------------------------------------------------------------------------

root=${1:?usage: check_layers.sh SOURCE-ROOT [--no-exceptions]}
[ "$2" = --no-exceptions ] && exceptions=

# What each folder may include besides itself, lowest layer first; tools/,
# tests/ and fuzz/ may include anything. Folders not named here hold no
# code of their own (help/).
engine='platform runtime compiler workspace'
allowed() {
  case $1 in
  platform) echo '' ;;
  runtime) echo 'platform' ;;
  compiler) echo 'platform runtime' ;;
  workspace) echo 'platform runtime compiler' ;;
  ui) echo "$engine" ;;
  editor) echo "$engine ui" ;;
  forms) echo "$engine ui" ;;
  exe) echo "$engine" ;;
  builder) echo "$engine exe" ;;
  runner) echo "$engine exe ui editor forms" ;;
  app) echo "$engine ui editor forms exe builder" ;;
  bench) echo "$engine ui editor forms exe builder runner app tools fuzz" ;;
  tools | tests | fuzz) echo '*' ;;
  esac
}
folders='platform runtime compiler workspace ui editor forms exe builder runner app tools bench tests fuzz'

cd "$root" || exit 2
found=$(mktemp)
trap 'rm -f "$found"' EXIT

for folder in $folders; do
  [ -d "$folder" ] || continue
  may=$(allowed "$folder")
  [ "$may" = '*' ] && continue
  find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.in' \) | sort |
    while read -r file; do
      awk -v file="$file" -v folder="$folder" -v may=" $may " -v folders=" $folders " '
        /^[ \t]*#[ \t]*include[ \t]*"[^"\/]+\/[^"]*"/ {
          header = $0
          sub(/^[^"]*"/, "", header)
          sub(/".*/, "", header)
          target = header
          sub(/\/.*/, "", target)
          if (target == folder || index(folders, " " target " ") == 0) next
          if (index(may, " " target " ") > 0) next
          allowed = may
          gsub(/^ +| +$/, "", allowed)
          if (allowed == "") allowed = "nothing"
          printf "%s:%d: %s/ may not include %s (it may include: %s)\n", file, FNR, folder, header, allowed
        }' "$file" >>"$found"
    done
done

fails=0
# An exception that no longer occurs is stale: it goes from the list.
echo "$exceptions" | while read -r entry; do
  [ -n "$entry" ] || continue
  file=${entry%% -> *}
  header=${entry#* -> }
  grep -q "^$file:[0-9]*: [a-z]*/ may not include $header " "$found" && continue
  echo "$file: no longer includes $header: remove the exception from $0"
done >"$found.stale"
if [ -s "$found.stale" ]; then
  cat "$found.stale"
  fails=1
fi
rm -f "$found.stale"

while read -r report; do
  file=${report%%:*}
  header=${report#* may not include }
  header=${header%% *}
  case "$exceptions" in *"
$file -> $header
"*) continue ;; esac
  echo "$report"
  fails=1
done <"$found"

[ $fails = 0 ] || echo "An include runs the wrong way between folders (the allowed order is in $0)."
exit $fails
