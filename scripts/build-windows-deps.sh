#!/usr/bin/env bash
# Builds the third-party libraries of run_vorn for 64-bit Windows (MinGW-w64), as static
# libraries, from Debian's source packages of exactly the versions installed for the Linux build.
#
#   scripts/build-windows-deps.sh OUT_FILE
#
# Each library is fetched with `apt-get source`, built under `nice` with its tests, examples,
# tools and documentation off, and installed into its own prefix in the cache folder
#   ${VORN_WIN_CACHE:-$HOME/.cache/vorn-windows}/<source package>-<version>/
# A prefix is reused until the installed Debian version or this build recipe changes. The
# prefixes, ';'-separated, are written to OUT_FILE for the Windows CMake configuration.
# zlib comes prebuilt from Debian's libz-mingw-w64-dev. Needs `scripts/install-deps.sh windows`.
set -euo pipefail

OUT_FILE=${1:?usage: build-windows-deps.sh OUT_FILE}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${VORN_WIN_CACHE:-$HOME/.cache/vorn-windows}
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
JOBS=${VORN_WIN_JOBS:-2}
# The absl targets the project links (see target_link_libraries of vorn in CMakeLists.txt).
ABSL_WANTED="flat_hash_map;flat_hash_set;hash"

# A change to the recipe (this script, the toolchain or the abseil subset) rebuilds everything.
RECIPE=$(cat "$0" "$TOOLCHAIN" "$ROOT/scripts/windows-deps/absl-subset/CMakeLists.txt" | sha256sum | cut -c1-16)

mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9

log() { echo "windows deps: $*" >&2; }

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# C99-conforming printf family in the C libraries too (numbers written into workbooks read the
# same as on Linux: two-digit exponents, correctly rounded digits).
COMMON=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-D__USE_MINGW_ANSI_STDIO=1
  -DCMAKE_CXX_FLAGS=-D__USE_MINGW_ANSI_STDIO=1 -DCMAKE_INSTALL_LIBDIR=lib "${LAUNCHER[@]}")

# source_versions SOURCE INSTALLED_VERSION: the source versions to try, best first: the
# installed version itself, then (when the archive has moved on to other Debian revisions since
# the package was installed, or a mirror lacks one) the offered revisions of the same upstream
# version, newest first.
source_versions() {
  local src=$1 installed=$2 v
  local upstream=${installed#*:}
  upstream=${upstream%-*}
  local offered
  offered=$(apt-cache showsrc "$src" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  if grep -qxF "$installed" <<<"$offered"; then echo "$installed"; fi
  while read -r v; do
    [ -n "$v" ] && [ "$v" != "$installed" ] || continue
    local up=${v#*:}
    up=${up%-*}
    [ "$up" = "$upstream" ] && echo "$v"
  done <<<"$offered" | sort -r -V
}

# build_one BINARY_PACKAGE CMAKE_OPTIONS... : prints the install prefix on stdout.
build_one() {
  local binary=$1
  shift
  local src ver
  read -r src ver < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$binary")
  if [ -z "$src" ] || [ -z "$ver" ]; then
    log "$binary is not installed (run scripts/install-deps.sh)"
    exit 1
  fi
  local installed=$ver candidates
  candidates=$(source_versions "$src" "$installed")
  if [ -z "$candidates" ]; then
    log "$src: the archive offers no source of upstream version ${installed%-*} (deb-src entry missing? run scripts/install-deps.sh windows)"
    exit 1
  fi
  # A cached build of any acceptable version is used as it is.
  local dir
  for ver in $candidates; do
    dir="$CACHE/$src-$ver"
    if [ -f "$dir/.built" ] && [ "$(cat "$dir/.built")" = "$RECIPE" ]; then
      log "$src $ver: cached"
      echo "$dir/prefix"
      return
    fi
  done
  local fetched=""
  for ver in $candidates; do
    dir="$CACHE/$src-$ver"
    log "$src $ver: fetching the Debian source"
    rm -rf "$dir"
    mkdir -p "$dir/fetch"
    if (cd "$dir/fetch" && apt-get source -q --only-source "$src=$ver" >"$dir/fetch.log" 2>&1); then
      fetched=$ver
      break
    fi
    tail -n 3 "$dir/fetch.log" >&2
    rm -rf "$dir"
  done
  if [ -z "$fetched" ]; then
    log "$src: apt-get source failed for every version of ${installed%-*}"
    exit 1
  fi
  [ "$fetched" = "$installed" ] || log "$src: installed $installed, built from the source of $fetched (same upstream version)"
  local stamp="$dir/.built"
  local srcdir
  srcdir=$(find "$dir/fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  local cmake_src=$srcdir
  # Some source packages keep the library one folder down (expat/expat).
  if [ ! -f "$cmake_src/CMakeLists.txt" ] && [ -f "$srcdir/$src/CMakeLists.txt" ]; then cmake_src=$srcdir/$src; fi
  if [ "$src" = expat ]; then
    # Debian builds expat with autotools, whose configuration defines XML_DTD as 1, and its
    # security patches test `XML_DTD == 1`; the CMake configuration header defines it empty.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$cmake_src/expat_config.h.cmake"
  fi
  if [ "$src" = abseil ]; then
    cmake_src=$ROOT/scripts/windows-deps/absl-subset
    set -- "$@" -DABSL_SOURCE_DIR="$srcdir" -DABSL_WANTED="$ABSL_WANTED"
  fi
  log "$src $ver: building"
  local started=$SECONDS
  if ! {
    nice -n 19 cmake -S "$cmake_src" -B "$dir/build" "${COMMON[@]}" -DCMAKE_INSTALL_PREFIX="$dir/prefix" "$@" &&
      nice -n 19 cmake --build "$dir/build" -j "$JOBS" &&
      cmake --install "$dir/build"
  } >"$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log" >&2
    log "$src $ver: build failed (log: $dir/build.log)"
    exit 1
  fi
  log "$src $ver: built in $((SECONDS - started)) s"
  # Only the installed prefix is needed from now on; older versions of the package go.
  rm -rf "$dir/fetch" "$dir/build"
  find "$CACHE" -mindepth 1 -maxdepth 1 -type d -name "$src-*" ! -path "$dir" -exec rm -rf {} +
  echo "$RECIPE" >"$stamp"
  echo "$dir/prefix"
}

prefixes=()
prefixes+=("$(build_one libexpat1-dev \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF)")
prefixes+=("$(build_one libzip-dev \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF)")
prefixes+=("$(build_one libxlsxwriter-dev \
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF)")
prefixes+=("$(build_one libfmt-dev -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_FUZZ=OFF)")
prefixes+=("$(build_one libabsl-dev)")

mkdir -p "$(dirname "$OUT_FILE")"
(IFS=';'; echo "${prefixes[*]}") >"$OUT_FILE"
