#!/bin/sh
# Built console executables in clean folders: they run alone under a bare
# environment, find the companion library beside themselves, through the
# dynamic loader or through "dllpath", and say so when they cannot or when
# their code is damaged. Usage: standalone_cases.sh TORVAN-EVAL BIN-DIR
eval_=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(cd "$2" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fails=0

fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT STATUS OUTPUT
check() {
  [ "$4" = "$2" ] || fail "$1: exit $4, expected $2"
  [ "$5" = "$3" ] || fail "$1: output [$5], expected [$3]"
}

program="print(params(1)); print(params(2)); len(params(1))"
expected=$(printf 'one two\nx\n= 7')

# A fresh HOME, XDG_CONFIG_HOME and working folder; registry.ini names
# the library when given one. Runs "$@" there under env -i.
bare() {
  dllpath=$1
  shift
  home=$root/home
  config=$root/config
  work=$root/work
  rm -rf "$home" "$config" "$work"
  mkdir -p "$home" "$config" "$work"
  if [ -n "$dllpath" ]; then
    mkdir -p "$config/TorvanApp"
    printf 'dllpath=%s\n' "$dllpath" > "$config/TorvanApp/registry.ini"
  fi
  (cd "$work" && env -i PATH="${RUN_PATH:-/usr/bin:/bin}" HOME="$home" XDG_CONFIG_HOME="$config" "$@")
}

empty() {
  [ -z "$(ls -A "$1")" ] || fail "$2: $1 is not empty: $(ls -A "$1")"
}

# 1. Build in an empty folder, registry names the library.
app=$root/app
mkdir -p "$app"
out=$(cd "$app" && "$eval_" --build prog --console -e "$program")
check build 0 "" $? "$out"
[ "$(ls -A "$app")" = prog ] || fail "build: folder holds $(ls -A "$app")"
cp "$app/prog" "$root/prog.copy"
# The builder's runner is the very file in bin/.
head -c "$(wc -c < "$bin/torvan-run-console")" "$app/prog" | cmp -s - "$bin/torvan-run-console" ||
  fail "build: the executable does not start with bin/torvan-run-console"
out=$(bare "$bin/velolib.so" "$app/prog" "one two" x)
check registry 0 "$expected" $? "$out"
[ "$(ls -A "$app")" = prog ] || fail "registry: folder holds $(ls -A "$app")"
cmp -s "$app/prog" "$root/prog.copy" || fail "registry: the executable changed"
empty "$root/home" registry
empty "$root/work" registry

# 2. The library beside it, no registry file: directly, through a
# symlink elsewhere, moved to another folder, by bare name on PATH.
side=$root/side
mkdir -p "$side" "$root/links"
cp "$app/prog" "$bin/velolib.so" "$side/"
out=$(bare "" "$side/prog" "one two" x)
check beside 0 "$expected" $? "$out"
empty "$root/config" beside
ln -s "$side/prog" "$root/links/prog"
out=$(bare "" "$root/links/prog" "one two" x)
check symlink 0 "$expected" $? "$out"
mv "$side" "$root/moved"
out=$(bare "" "$root/moved/prog" "one two" x)
check moved 0 "$expected" $? "$out"
out=$(RUN_PATH="$root/moved:/usr/bin:/bin" bare "" prog "one two" x)
check path 0 "$expected" $? "$out"

# 3. No library anywhere, or "dllpath" naming something else.
out=$(bare "" "$app/prog" a b)
check "no library" 1 "velolib.so cannot be found/loaded" $? "$out"
out=$(bare "$root/prog.copy" "$app/prog" a b)
check "not a library" 1 "velolib.so cannot be found/loaded" $? "$out"
# A library cut short beside the program (a copy that stopped half-way)
# counts as none: the loader would map pages past its end and fault.
cut=$root/cutlib
mkdir -p "$cut"
cp "$app/prog" "$cut/"
lib=$(wc -c < "$bin/velolib.so")
# The end of the loadable segments: cut inside them, the loader faults.
loaded=0
for extent in $(readelf -lW "$bin/velolib.so" | awk '$1 == "LOAD" { print $2 "+" $5 }'); do
  [ $(( $extent )) -gt $loaded ] && loaded=$(( $extent ))
done
for keep in $((loaded / 2)) $((loaded - 1)) $((lib - 1)) 100; do
  head -c $keep "$bin/velolib.so" > "$cut/velolib.so"
  out=$(bare "" "$cut/prog" a b)
  check "library cut to $keep bytes" 1 "velolib.so cannot be found/loaded" $? "$out"
done
# Named by "dllpath" it counts as none too.
head -c $((loaded / 2)) "$bin/velolib.so" > "$cut/velolib.so"
out=$(bare "$cut/velolib.so" "$app/prog" a b)
check "dllpath names a cut library" 1 "velolib.so cannot be found/loaded" $? "$out"

# 4. Damaged code: the bare runner, a cut trailer, a flipped payload byte.
out=$(bare "$bin/velolib.so" "$bin/torvan-run-console")
check template 1 "Error loading Torvan code" $? "$out"
size=$(wc -c < "$app/prog")
head -c $((size - 1)) "$app/prog" > "$root/cut"
chmod +x "$root/cut"
out=$(bare "$bin/velolib.so" "$root/cut")
check cut 1 "Error loading Torvan code" $? "$out"
cp "$app/prog" "$root/flipped"
at=$((size - 40))
byte=$(od -An -tu1 -j $at -N1 "$root/flipped" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$root/flipped" bs=1 seek=$at conv=notrunc 2>/dev/null
out=$(bare "$bin/velolib.so" "$root/flipped")
check flipped 1 "Error loading Torvan code" $? "$out"

# 5. A compile or run-time error of the program exits 1 with its message.
out=$(cd "$app" && "$eval_" --build err --console -e "a := 0; 1/a")
check "build err" 0 "" $? "$out"
out=$(bare "$bin/velolib.so" "$app/err")
check "run-time error" 1 "(RT) Floating point division by zero - Line 1" $? "$out"

# 5b. A console program's form: the QApplication comes with it when there
# is a display (here the offscreen platform), else a run-time error.
out=$(cd "$app" && "$eval_" --build form --console -e "SET F = FORM(FORMDEF(0, 0, 99, 99, 'x'), 'f'); 1")
check "build form" 0 "" $? "$out"
out=$(bare "$bin/velolib.so" "$app/form")
check "form without display" 1 "(RT) No display available for forms - Line 1" $? "$out"
out=$(cd "$app" && "$eval_" --build closes --console -e "SET F = FORM; function EVENTPROC(id, ctl, code, &arg); if (code = 5); CLOSEFORM(F); end; end; SET F = FORM(FORMDEF(0, 0, 99, 99, 'x'), 'f'); SETTIMER(F, 10); SHOWFORM(F); 'closed'")
check "build closes" 0 "" $? "$out"
out=$(bare "$bin/velolib.so" env QT_QPA_PLATFORM=offscreen "$app/closes" 2>/dev/null)
check "form offscreen" 0 "= closed" $? "$out"

# 6. The runner needs nothing of Qt or of the build tree.
if ldd "$bin/torvan-run-console" | grep -i -e qt -e "$bin" -e "$(dirname "$bin")"; then
  fail "ldd: the runner links the above"
fi
readelf -d "$bin/torvan-run-console" | grep -q -e RPATH -e RUNPATH && fail "runner has a run path"
# The GUI runner has Qt and nothing of the build tree either.
if ldd "$bin/torvan-run" | grep -e "$bin" -e "$(dirname "$bin")"; then
  fail "ldd: the GUI runner links the build tree"
fi
readelf -d "$bin/torvan-run" | grep -q -e RPATH -e RUNPATH && fail "GUI runner has a run path"

# The companion library shows its entry points and, for the forms plugin,
# the engine (namespace torvan), and no other function (the C++ library's
# unique objects stay visible whatever the script).
exports=$(nm -D --defined-only "$bin/velolib.so" | awk '($2 == "T" || $2 == "W") && $3 !~ /^_Z(N|NK|Thn[0-9]+_N|Thn[0-9]+_NK)6torvan/ { print $3 }' | sort | tr '\n' ' ')
[ "$exports" = "ExecTorvanCode ExecTorvanCodeConsole " ] || fail "velolib.so exports: $exports"

# 7. The companion library links the engine alone: no Qt. A console
# program loads neither Qt nor the forms plugin until it shows a form.
if readelf -d "$bin/velolib.so" | grep NEEDED | grep -i qt; then
  fail "velolib.so needs Qt"
fi
out=$(bare "$bin/velolib.so" env LD_DEBUG=files "$app/prog" a b 2>&1 | grep -i -e 'file=[^ ]*qt' -e 'torvan-forms')
[ -z "$out" ] || fail "a console program loads: $out"
# The plugin comes from the companion library's folder, else from the
# program's: here the library (through "dllpath") has none beside it.
alone=$root/alone
mkdir -p "$alone/lib" "$alone/app"
cp "$bin/velolib.so" "$alone/lib/"
cp "$app/closes" "$bin/torvan-forms.so" "$alone/app/"
out=$(bare "$alone/lib/velolib.so" env QT_QPA_PLATFORM=offscreen "$alone/app/closes" 2>/dev/null)
check "plugin beside the program" 0 "= closed" $? "$out"
# Without a plugin anywhere, a form is a run-time error that names it.
rm "$alone/app/torvan-forms.so"
out=$(bare "$alone/lib/velolib.so" env QT_QPA_PLATFORM=offscreen "$alone/app/closes" 2>/dev/null)
check "no plugin" 1 "(RT) torvan-forms.so cannot be found/loaded - Line 1" $? "$out"

[ $fails = 0 ]
