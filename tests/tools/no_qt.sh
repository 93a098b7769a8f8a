#!/bin/sh
# torvan-eval without --forms needs and loads no Qt library and no forms
# plugin, and refuses a form; with --forms it loads the plugin beside it
# and shows the form offscreen when there is no display; a copy without
# the plugin says so. Usage: no_qt.sh TORVAN-EVAL
eval_=$1
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

needed=$(readelf -d "$eval_" | grep NEEDED)
echo "$needed" | grep -i qt && fail "torvan-eval needs Qt"
loaded=$(LD_DEBUG=files "$eval_" -e 1 2>&1 >/dev/null | grep -i -e 'file=[^ ]*qt' -e torvan-forms)
[ -z "$loaded" ] || fail "torvan-eval -e 1 loads: $loaded"
out=$("$eval_" -e 1)
[ "$out" = 1 ] || fail "-e 1 gives [$out]"

form="SET F = FORM(FORMDEF(0, 0, 99, 99, 'x', CTRMEMO('M')), 'f'); F.M.Text := 'shown'; F.M.Text"
out=$("$eval_" -e "$form" 2>/dev/null)
rc=$?
[ $rc = 1 ] && [ "$out" = "(RT) Forms cannot be shown in this program - Line 1" ] ||
  fail "a form without --forms: exit $rc, [$out]"
# No display at all: the plugin draws offscreen.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$eval_" --forms -e "$form" 2>/dev/null)
rc=$?
[ $rc = 0 ] && [ "$out" = shown ] || fail "a form with --forms: exit $rc, [$out]"
loaded=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=files "$eval_" --forms -e 1 2>&1 >/dev/null |
  grep -c 'file=[^ ]*torvan-forms.so')
[ "$loaded" -ge 1 ] || fail "--forms does not load the plugin"

# A copy of the tool without the plugin beside it: --forms says so and
# exits 2; without --forms it runs as ever.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$eval_" "$dir/torvan-eval"
out=$("$dir/torvan-eval" --forms -e 1 2>&1)
rc=$?
[ $rc = 2 ] && [ "$out" = "torvan-eval: torvan-forms.so cannot be found/loaded" ] ||
  fail "--forms without the plugin: exit $rc, [$out]"
out=$("$dir/torvan-eval" -e 1)
[ "$out" = 1 ] || fail "the copy without the plugin: -e 1 gives [$out]"
[ $fails = 0 ]
