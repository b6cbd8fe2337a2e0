#!/usr/bin/env bash
# run_vorn under several allocators side by side on the same generated workbooks: the variants
# run in turn (a, b, c, a, b, c, ...) so that a change in the machine's load touches all alike,
# and the table gives the medians of wall time, CPU time and peak memory, with each variant's
# ratio to the first one, from that one pass.
#
# Usage: bench/allocators.sh [NAME=COMMAND ...]
#   NAME=COMMAND    a variant: the command (split at spaces) that runs a run_vorn program; the
#                   first variant is the one the ratios compare with
#   without arguments the variants are built from this tree (build-<allocator>/ beside ./build,
#   so that the compiler cache serves their compilations from its builds; the programs and the
#   sample generator only) and are:
#     restart   run_vorn as it ships: the start program sets the C library's allocator up through
#               GLIBC_TUNABLES (huge pages, freed memory kept) and starts the program in its place
#     jemalloc  run_vorn_program with jemalloc linked in (-DVORN_ALLOCATOR=jemalloc), no restart
#     mimalloc  run_vorn_program with mimalloc linked in (-DVORN_ALLOCATOR=mimalloc), no restart
#   For instance, mimalloc with huge pages as well:
#     bench/allocators.sh restart=build-libc/run_vorn \
#       "mimalloc-large=env MIMALLOC_LARGE_OS_PAGES=1 build-mimalloc/run_vorn_program"
#
# Environment:
#   SIZES="1000 100000 1000000"  students over the four cohorts, one workbook per size
#   REPEAT=N        runs of each variant per size (default: 11 up to 10,000 students, 5 up to
#                   100,000, 3 above)
#   THREADS=N       --threads of all variants (default: the programs' own)
#   TOOLS=build     a build folder whose make_sample writes the workbooks (default: the first
#                   variant's build folder when built here, else ./build)
#   SEED=7  YEAR=2019-20
#
# Workbooks are generated into bench/out/ and reused. The CSV and JSON outputs of every variant's
# first run are compared with the first variant's byte for byte (a difference warns).
set -euo pipefail
cd "$(dirname "$0")/.."

NAMES=()
COMMANDS=()
if [[ $# -eq 0 ]]; then
  for a in libc jemalloc mimalloc; do
    cmake -S . -B "build-$a" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=ON \
      -DVORN_ALLOCATOR="$a" -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF >/dev/null
    cmake --build "build-$a" --target run_vorn make_sample >/dev/null
  done
  NAMES=(restart jemalloc mimalloc)
  COMMANDS=(build-libc/run_vorn build-jemalloc/run_vorn_program build-mimalloc/run_vorn_program)
  TOOLS=${TOOLS:-build-libc}
else
  for v in "$@"; do
    [[ $v == *=* ]] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
    NAMES+=("${v%%=*}")
    COMMANDS+=("${v#*=}")
  done
  TOOLS=${TOOLS:-build}
fi

YEAR=${YEAR:-2019-20}
SEED=${SEED:-7}
SIZES=${SIZES:-"1000 100000 1000000"}
OUT=bench/out
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorn_allocators.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=bench/bench_lib.sh
source bench/bench_lib.sh

# Wall time, CPU time (user and kernel) and peak memory of a run.
run_measured() { run_one "$@" | awk '{ print $1, $2 + $3, $4 }'; }

echo "# $(date -u '+%Y-%m-%d %H:%M UTC')  cores: $(nproc)  load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!NAMES[@]}"; do echo "#   ${NAMES[$i]}: ${COMMANDS[$i]}"; done
echo
header="| students | measure |"
rule="|---:|---|"
for i in "${!NAMES[@]}"; do header+=" ${NAMES[$i]} |"; rule+="---:|"; done
for ((i = 1; i < ${#NAMES[@]}; ++i)); do header+=" ${NAMES[$i]}/${NAMES[0]} |"; rule+="---:|"; done
echo "$header"
echo "$rule"
for n in $SIZES; do
  wb=$(workbook_for "$n")
  r=$(repeats_for "$n")
  for i in "${!NAMES[@]}"; do : >"$WORK/times_$i"; done
  for ((k = 1; k <= r; ++k)); do
    for i in "${!NAMES[@]}"; do
      run_measured "${COMMANDS[$i]}" "$wb" "$WORK/out_$i" >>"$WORK/times_$i"
    done
    if ((k == 1)); then
      for ((i = 1; i < ${#NAMES[@]}; ++i)); do
        compare_outputs "$WORK/out_0" "$WORK/out_$i" \
          "between ${NAMES[0]} and ${NAMES[$i]} at $n students"
      done
    fi
  done
  for m in 1 2 3; do
    label=$(case $m in 1) echo "wall ms" ;; 2) echo "CPU ms" ;; 3) echo "peak MiB" ;; esac)
    values=()
    for i in "${!NAMES[@]}"; do values+=("$(cut -d' ' -f$m "$WORK/times_$i" | median)"); done
    awk -v n="$n" -v l="$label" -v v="${values[*]}" 'BEGIN {
      k = split(v, a, " "); line = sprintf("| %d | %s |", n, l)
      for (i = 1; i <= k; ++i) line = line sprintf(" %.0f |", a[i])
      for (i = 2; i <= k; ++i) line = line sprintf(" %.2f |", a[i] / a[1])
      print line }'
  done
done
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
