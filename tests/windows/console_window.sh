#!/usr/bin/env bash
# The console window of a double-clicked run_vorn.exe: when the program is the only process of
# its console (here, Wine's console on a terminal of its own, made with `script`), it asks
# "Press Enter to close this window." at the end, whatever the outcome, and exits with its own
# status once Enter comes; started from cmd (which shares the console) or with input from a pipe
# it never waits. Needs the Wine set-up of run_under_wine.sh (WINEPREFIX, VORN_WINE,
# VORN_WINDOWS_EXE). Prints one line per case and a closing "N passed, N failed" line.
set -uo pipefail
exe=${VORN_WINDOWS_EXE:?}
wine=${VORN_WINE:?}
PROMPT="Press Enter to close this window."
passed=0
failed=0

check() {  # NAME CONDITION-STATUS
  if [ "$2" -eq 0 ]; then
    echo "console window: $1: ok"
    passed=$((passed + 1))
  else
    echo "console window: $1: FAILED"
    failed=$((failed + 1))
  fi
}

# What the terminal showed, without its cursor controls and line breaks (the console wraps lines
# at its width).
screen() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$1" | tr -d '\r\n '; }
wanted=$(printf '%s' "$PROMPT" | tr -d ' ')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A console of its own: the prompt shows, Enter (sent a while later) closes it, and the status is
# the program's own (2, a command-line error).
(sleep 10; printf '\r'; sleep 5) |
  timeout 300 script -qec "$wine $exe --unit 5 --colour red" /dev/null >"$work/own.txt"
status=$?
[ "$status" -eq 2 ]; check "own console: exits with the program's status after Enter ($status)" $?
screen "$work/own.txt" | grep -qF "$wanted"; check "own console: asks for Enter" $?

# Started from cmd, which shares its console: no prompt, no wait.
windows_exe=$(printf 'Z:%s' "$exe" | tr '/' '\\')
timeout 300 script -qec "$wine cmd /c '$windows_exe' --help" /dev/null </dev/null >"$work/cmd.txt"
status=$?
[ "$status" -eq 0 ]; check "from cmd: exits at once ($status)" $?
screen "$work/cmd.txt" | grep -qF "exitstatus:0completed"; check "from cmd: the program ran" $?
! screen "$work/cmd.txt" | grep -qF "$wanted"; check "from cmd: no prompt" $?

# Input from a pipe: no prompt, no wait.
printf '\n' | timeout 300 "$wine" "$exe" --help >"$work/pipe.txt" 2>&1
status=$?
[ "$status" -eq 0 ]; check "input from a pipe: exits at once ($status)" $?
! grep -qF "$PROMPT" "$work/pipe.txt"; check "input from a pipe: no prompt" $?

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
