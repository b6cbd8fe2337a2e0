#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian packages.
# Idempotent: packages already present are left alone; apt runs only when something is missing.
#
#   scripts/install-deps.sh            the Linux build, tests and benchmarks
#   scripts/install-deps.sh windows    additionally the Windows cross build: the MinGW-w64 compiler,
#                                      zlib for it, Wine to run the result, dpkg-dev and a deb-src
#                                      entry so that `apt-get source` can fetch the library sources
#   scripts/install-deps.sh --sanitize additionally clang with its sanitizer and libFuzzer runtimes,
#                                      and the symbolizer that names source lines in reports
#   scripts/install-deps.sh resave     additionally a headless spreadsheet program and Python's
#                                      workbook library, to edit and re-save annotated copies by
#                                      hand and annotate them again; no test needs them
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format ccache
  libzip-dev libexpat1-dev zlib1g-dev
  libxlsxwriter-dev
  libfmt-dev
  libabsl-dev
  nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev
  libbenchmark-dev
  libjemalloc-dev libmimalloc-dev
)

SANITIZE_PACKAGES=(clang libclang-rt-14-dev llvm)

RESAVE_PACKAGES=(libreoffice-calc-nogui python3-openpyxl)

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64 libz-mingw-w64-dev binutils-mingw-w64-x86-64
  wine64
  dpkg-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

wanted=("${PACKAGES[@]}")
if [ "${1:-}" = "windows" ]; then
  wanted+=("${WINDOWS_PACKAGES[@]}")
fi
if [ "${1:-}" = "--sanitize" ]; then
  wanted+=("${SANITIZE_PACKAGES[@]}")
fi
if [ "${1:-}" = "resave" ]; then
  wanted+=("${RESAVE_PACKAGES[@]}")
fi

# The source entries mirror the binary ones (same archives, suites and keys), so that
# `apt-get source` yields the versions the Linux build links.
SRC_LIST=/etc/apt/sources.list.d/vorn-deb-src.sources
need_update=0
if [ "${1:-}" = "windows" ] && [ ! -f "$SRC_LIST" ]; then
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    shopt -s nullglob
    for f in /etc/apt/sources.list.d/*.sources; do
      sed -n 's/^Types:.*/Types: deb-src/; p' "$f"
      echo
    done | $SUDO tee "$SRC_LIST" >/dev/null
    need_update=1
  fi
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ]; then
  exit 0
fi

$SUDO apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
