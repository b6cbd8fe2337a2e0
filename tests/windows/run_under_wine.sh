#!/usr/bin/env bash
# Builds the Windows package (make windows) and runs, with run_vorn.exe under Wine, the reference
# cases (every output file and the console output compared, as for the Linux program) and the
# Windows-path cases, and the console window of a double-clicked program (console_window.sh).
# Needs the Linux test programs built first (make build).
# Headless and self-contained: Wine needs no display for console programs, its own messages are
# silenced, and its prefix lives in the build folder, so a fresh or read-only-looking HOME is fine.
set -euo pipefail
cd "$(dirname "$0")/../.."
WIN_BUILD=${WIN_BUILD:-build-windows}

started=$SECONDS
make windows WIN_BUILD="$WIN_BUILD" </dev/null
echo "windows: package built in $((SECONDS - started)) s: $(ls dist/*.zip)"

export WINEPREFIX=$PWD/$WIN_BUILD/wine
# Wine turns command-line arguments and Unix file names into Windows text by the locale's
# character set: UTF-8 whatever locale the caller has (CI may have none), so that non-ASCII
# arguments and folder names reach the program as they are.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
# No Mono or Gecko installers (the programs need neither), and no menu entries or file
# associations written into the user's home folder.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export VORN_WINE=${VORN_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$VORN_WINE")/wineserver
started=$SECONDS
"$VORN_WINE" wineboot --init >/dev/null 2>&1 || true
"$wineserver" -w
echo "windows: Wine prefix ready in $((SECONDS - started)) s"

export VORN_TEST_RUN_VORN=$PWD/tests/windows/run_vorn_wine.sh
export VORN_TEST_TARGET=windows
export VORN_WINDOWS_EXE=$PWD/$WIN_BUILD/run_vorn.exe
started=$SECONDS
status=0
./build/vorn_tests --gtest_filter='Reference/Golden.*' || status=1
./build/vorn_windows_tests || status=1
bash tests/windows/console_window.sh || status=1
"$wineserver" -k || true
echo "windows: cases under Wine in $((SECONDS - started)) s"
exit $status
