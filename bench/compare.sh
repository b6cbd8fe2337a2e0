#!/usr/bin/env bash
# Two builds of run_vorn side by side on the same generated workbooks: the runs alternate
# (before, after, before, after, ...) so that a change in the machine's load touches both
# alike, and the table gives the medians and after/before ratios from that one pass.
#
# Usage: bench/compare.sh BEFORE AFTER
#   BEFORE, AFTER   a run_vorn program, or a build folder holding one
#
# Environment:
#   SIZES="1000 100000"  students over the four cohorts, one workbook per size
#   REPEAT=N        runs of each program per size (default: 11 up to 10,000 students, 5 up to
#                   100,000, 3 above)
#   THREADS=N       --threads of both programs (default: the programs' own)
#   FLOOR=build     a build folder whose bench/pipeline_bench gives the read floor
#                   (default: AFTER when it is a build folder; empty: no floor column)
#   SEED=7  YEAR=2019-20
#
# Workbooks are generated into bench/out/ (make_sample from AFTER's build folder, or ./build)
# and reused. Both programs' CSV and JSON outputs of the first run are compared byte for byte
# (a difference warns; the workbooks carry their creation time, the goldens compare those).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 2 ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi

program_of() {  # run_vorn or a build folder -> the program
  if [[ -d $1 ]]; then echo "$1/run_vorn"; else echo "$1"; fi
}
BEFORE=$(program_of "$1")
AFTER=$(program_of "$2")
for p in "$BEFORE" "$AFTER"; do
  [[ -x $p ]] || { echo "compare.sh: $p is not a program" >&2; exit 1; }
done
if [[ -d $2 ]]; then TOOLS=$2; else TOOLS=build; fi
FLOOR=${FLOOR-$([[ -d $2 ]] && echo "$2" || true)}

YEAR=${YEAR:-2019-20}
SEED=${SEED:-7}
SIZES=${SIZES:-"1000 100000"}
OUT=bench/out
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorn_compare.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=bench/bench_lib.sh
source bench/bench_lib.sh

# Wall time, user CPU time and peak memory of a run (bench_lib's run_one without kernel time).
run_measured() { run_one "$@" | awk '{ print $1, $2, $4 }'; }

echo "# $(date -u '+%Y-%m-%d %H:%M UTC')  before: $BEFORE  after: $AFTER  cores: $(nproc)" \
  " load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| students | measure | before | after | after/before |"
echo "|---:|---|---:|---:|---:|"
for n in $SIZES; do
  wb=$(workbook_for "$n")
  r=$(repeats_for "$n")
  : >"$WORK/before"; : >"$WORK/after"; : >"$WORK/floor"
  for ((i = 1; i <= r; ++i)); do
    run_measured "$BEFORE" "$wb" "$WORK/out_before" >>"$WORK/before"
    run_measured "$AFTER" "$wb" "$WORK/out_after" >>"$WORK/after"
    if [[ -n $FLOOR ]]; then
      "$FLOOR/bench/pipeline_bench" --floor-only --input "$wb" 2>/dev/null |
        awk '$1 == "step" && $2 == "total" { split($3, kv, "="); print kv[2] }' >>"$WORK/floor"
    fi
    if ((i == 1)); then compare_outputs "$WORK/out_before" "$WORK/out_after" "at $n students"; fi
  done
  for k in 1 2 3; do
    label=$(case $k in 1) echo "wall ms" ;; 2) echo "user CPU ms" ;; 3) echo "peak MiB" ;; esac)
    b=$(cut -d' ' -f$k "$WORK/before" | median)
    a=$(cut -d' ' -f$k "$WORK/after" | median)
    awk -v n="$n" -v l="$label" -v b="$b" -v a="$a" \
      'BEGIN { printf "| %d | %s | %.0f | %.0f | %.2f |\n", n, l, b, a, a / b }'
  done
  if [[ -s $WORK/floor ]]; then
    f=$(median <"$WORK/floor")
    b=$(cut -d' ' -f1 "$WORK/before" | median)
    a=$(cut -d' ' -f1 "$WORK/after" | median)
    awk -v n="$n" -v f="$f" -v b="$b" -v a="$a" \
      'BEGIN { printf "| %d | wall / read floor (%.0f ms) | %.2f | %.2f | |\n", n, f, b / f, a / f }'
  fi
done
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
