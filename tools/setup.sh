# Shared by ./run and ./test: installs the Debian packages the build needs
# when they are missing (as root, or through sudo), with one apt-get update
# before the first install.
# qt6-base-dev only recommends the OpenGL module that Qt Charts needs, so
# it is named here (installs run without recommends). The platform plugins
# put the windows on a display (and offscreen for the tests); Xvfb and
# xauth give a display where there is none. The 32-bit MinGW binutils
# (as, ld, windres, objdump) make and read the PE images the builder's
# tests check against a linker other than our own. A monospaced font
# (DejaVu Sans Mono) gives the code editors a font to choose in the
# general options on a machine that has none.
torvan_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev qt6-charts-dev libffi-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev
  qt6-qpa-plugins xvfb xauth binutils-mingw-w64-i686 fonts-dejavu-core fontconfig
)

# The lint (tools/lint): the formatter and clang-tidy, pinned to one release
# so that every machine formats alike.
torvan_lint_packages=(clang-format-14 clang-tidy-14)

# The fuzz build (fuzz/run): clang with its libFuzzer and sanitizer runtimes.
torvan_fuzz_packages=(clang libclang-rt-14-dev)

# torvan_ensure_packages [PACKAGE...]: the build's packages unless named.
torvan_ensure_packages() {
  local missing=() p wanted=("$@")
  [ $# -eq 0 ] && wanted=("${torvan_packages[@]}")
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Missing packages: ${missing[*]}; run as root or install sudo." >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# torvan_build DIR [cmake options...]: configures (once) and builds. With
# TORVAN_WERROR=1 in the environment (CI) every warning is an error; the
# folder is then configured again, so that the setting cannot be stale.
torvan_build() {
  local dir=$1; shift
  if [ "${TORVAN_WERROR:-0}" = 1 ]; then
    cmake -S . -B "$dir" -G Ninja "$@" -DTORVAN_WERROR=ON
  elif [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
