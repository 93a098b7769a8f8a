#!/bin/sh
# The layering check itself, on small trees: an include from a lower folder
# into a higher one fails and is named by file and line; includes that run
# downwards, into the folder itself or from tests/ pass; bench/ may not
# include tests/. Usage: check_layers_cases.sh CHECK_LAYERS.SH
check=$1
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# put FILE LINES...: writes the file's lines under the fixture tree.
put() {
  file=$dir/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

put runtime/values.h '#pragma once' '#include "platform/text.h"' '#include "runtime/stack.h"'
put compiler/lexer.cpp '#include "compiler/lexer.h"' '#include <vector>' '#include "runtime/values.h"'
put editor/widget.cpp '#include "ui/my_form.h"' '#include "workspace/items.h"'
put tests/runtime/values_test.cpp '#include "app/main_window.h"' '#include "tests/support/fake.h"'
put bench/run_bench.cpp '#include "runtime/values.h"'
put help/page.h '#include "app/main_window.h"'
out=$(sh "$check" "$dir" --no-exceptions) || fail "a tree whose includes run downwards fails: $out"

put runtime/stack.h '#pragma once' '' '  #  include "compiler/lexer.h" // the wrong way'
out=$(sh "$check" "$dir" --no-exceptions) && fail "runtime/ including compiler/ passes"
echo "$out" | grep -q '^runtime/stack.h:3: runtime/ may not include compiler/lexer.h (it may include: platform)$' ||
  fail "the wrong-way include is not named by file and line: $out"
[ "$(echo "$out" | grep -c 'may not include')" = 1 ] || fail "more than the one include reported: $out"

put runtime/stack.h '#pragma once'
put editor/widget.cpp '#include "forms/designer.h"'
put bench/run_bench.cpp '#include "tests/support/fake.h"'
out=$(sh "$check" "$dir" --no-exceptions) && fail "editor/ including forms/ and bench/ including tests/ pass"
echo "$out" | grep -q '^editor/widget.cpp:1: editor/ may not include forms/designer.h' || fail "editor to forms: $out"
echo "$out" | grep -q '^bench/run_bench.cpp:1: bench/ may not include tests/support/fake.h' || fail "bench to tests: $out"

[ $fails = 0 ]
