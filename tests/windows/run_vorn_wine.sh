#!/usr/bin/env bash
# Runs the Windows build of run_vorn under Wine in place of the Linux program, for the tests:
#   VORN_TEST_RUN_VORN=tests/windows/run_vorn_wine.sh VORN_TEST_TARGET=windows build/vorn_tests ...
# VORN_WINDOWS_EXE names the program (default: build-windows/run_vorn.exe of this checkout).
# The caller provides a ready Wine prefix (WINEPREFIX, after `wineboot`) and WINEDEBUG=-all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${VORN_WINDOWS_EXE:-$here/../../build-windows/run_vorn.exe}
wine=${VORN_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
exec "$wine" "$exe" "$@"
