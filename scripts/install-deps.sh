#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian packages.
# Idempotent: packages already present are left alone; apt runs only when something is missing.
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
)

# With --sanitize: clang with its sanitizer and libFuzzer runtimes, and the symbolizer that
# names source lines in sanitizer reports (make test-sanitize, make fuzz).
SANITIZE_PACKAGES=(clang libclang-rt-14-dev llvm)
if [ "${1:-}" = "--sanitize" ]; then
  PACKAGES+=("${SANITIZE_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
