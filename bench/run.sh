#!/usr/bin/env bash
# Times whole runs against the read floor on generated workbooks; `make bench` builds first.
#
# Environment:
#   BUILD=build        build folder holding make_sample, pipeline_bench and run_vorn
#   SIZES="2000 100000"  students over the four cohorts, one workbook per size
#   BENCH_LARGE=1      also the 1,000,000-student workbook (takes minutes and about 1 GB of disk)
#   REPEAT=N           runs per measurement (default: 7 up to 10,000 students, 3 above); the
#                      run with the median wall time is reported
#   SEED=7  YEAR=2019-20
#   THREADS=N          --threads of the full runs (default: the program's own, one per core)
#
#   REGENERATE=1       generate the workbooks again even when bench/out/ holds them
#
# Workbooks are generated once into bench/out/ and then reused.
# Every raw result is kept in bench/out/runs/; the summary also goes to bench/out/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
YEAR=${YEAR:-2019-20}
SEED=${SEED:-7}
SIZES=${SIZES:-"2000 100000"}
if [[ ${BENCH_LARGE:-0} == 1 ]]; then SIZES="$SIZES 1000000"; fi
OUT=bench/out
RUNS=$OUT/runs
LOG=$OUT/runs.log

for exe in make_sample pipeline_bench run_vorn; do
  if [[ ! -x $BUILD/$exe && ! -x $BUILD/bench/$exe ]]; then
    echo "run.sh: $exe not built in $BUILD (run 'make bench')" >&2
    exit 1
  fi
done
BENCH=$BUILD/bench/pipeline_bench
mkdir -p "$RUNS"
: >"$LOG"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

workbook_of() { echo "$OUT/sample_${YEAR}_${1}_s${SEED}.xlsx"; }

repeats_for() {
  if [[ -n ${REPEAT:-} ]]; then echo "$REPEAT"
  elif (($1 <= 10000)); then echo 7
  else echo 3; fi
}

# The real program end to end, in the harness's line format: wall time from the clock around
# it, CPU time and peak memory from /usr/bin/time.
run_cli() {  # workbook result-file
  local dir; dir=$(mktemp -d "${TMPDIR:-/tmp}/vorn_bench.XXXXXX")
  local t0 t1 rc=0
  t0=$(now_ms)
  /usr/bin/time -f "%U %S %M" -o "$dir/time" \
    "$BUILD/run_vorn" --non-interactive --unitid 999999 --year "$YEAR" --input "$1" \
    --output-folder "$dir/out" ${THREADS:+--threads "$THREADS"} >/dev/null 2>>"$LOG" || rc=$?
  t1=$(now_ms)
  # The last line: a failed command puts "Command exited with non-zero status" first.
  read -r user sys maxrss < <(tail -n 1 "$dir/time")
  awk -v w=$((t1 - t0)) -v u="$user" -v s="$sys" -v m="$maxrss" -v rc="$rc" 'BEGIN {
    printf "step total wall_ms=%.1f cpu_ms=%.1f sys_ms=%.1f rss_mb=0 minflt=0\n", w, (u + s) * 1000, s * 1000
    printf "status=%d\npeak_rss_mb=%.1f\n", rc, m / 1024 }' >"$2"
  rm -rf "$dir"
}

field() {  # file step key  -> value of key=... on the step's line
  awk -v step="$2" -v key="$3" '$1 == "step" && $2 == step {
    for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == key) print kv[2] } }' "$1"
}
peak() { awk -F= '$1 == "peak_rss_mb" { print $2 }' "$1"; }

# The run of `kind` with the median total wall time.
median_run() {  # size kind
  local f
  for f in "$RUNS/$1_$2_"*.txt; do echo "$(field "$f" total wall_ms) $f"; done |
    sort -n | awk '{ a[NR] = $2 } END { print a[int((NR + 1) / 2)] }'
}

echo "# $(date -u '+%Y-%m-%d %H:%M UTC')  commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')" \
  "  load average at start: $(loadavg)  cores: $(nproc)" | tee "$OUT/summary.txt"

for n in $SIZES; do
  wb=$(workbook_of "$n")
  if [[ ! -s $wb || ${REGENERATE:-0} == 1 ]]; then
    t0=$(now_ms)
    "$BUILD/make_sample" --year "$YEAR" --out "$wb" --seed "$SEED" --students "$n"
    echo "generated $wb in $(($(now_ms) - t0)) ms" >&2
  fi
done

for n in $SIZES; do
  wb=$(workbook_of "$n")
  r=$(repeats_for "$n")
  rm -f "$RUNS/${n}_"*.txt
  echo "measuring $n students ($r runs each; $(du -h "$wb" | cut -f1) workbook)..." >&2
  # Interleaved, so that a change in the machine's load touches the three alike.
  for ((i = 1; i <= r; ++i)); do
    "$BENCH" --floor-only --input "$wb" >"$RUNS/${n}_floor_$i.txt" 2>>"$LOG"
    "$BENCH" --input "$wb" --year "$YEAR" ${THREADS:+--threads "$THREADS"} \
      >"$RUNS/${n}_full_$i.txt" 2>>"$LOG" || true
    run_cli "$wb" "$RUNS/${n}_cli_$i.txt"
  done
done

{
  echo
  echo "## Whole run against the read floor (median of the runs; times in ms, memory in MiB)"
  echo
  echo "| students | floor | steps | steps/floor | run_vorn | run_vorn/floor | run_vorn CPU (sys) | floor peak | steps peak | run_vorn peak |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for n in $SIZES; do
    fl=$(median_run "$n" floor); fu=$(median_run "$n" full); cl=$(median_run "$n" cli)
    for f in "$fu" "$cl"; do
      if ! grep -q '^status=0$' "$f"; then echo "run_vorn failed on $n students: see $f, $LOG" >&2; fi
    done
    awk -v n="$n" -v fw="$(field "$fl" total wall_ms)" -v uw="$(field "$fu" total wall_ms)" \
      -v cw="$(field "$cl" total wall_ms)" -v cc="$(field "$cl" total cpu_ms)" \
      -v cs="$(field "$cl" total sys_ms)" -v fp="$(peak "$fl")" -v up="$(peak "$fu")" \
      -v cp="$(peak "$cl")" 'BEGIN {
      printf "| %d | %.0f | %.0f | %.2f | %.0f | %.2f | %.0f (%.0f) | %.0f | %.0f | %.0f |\n",
        n, fw, uw, uw / fw, cw, cw / fw, cc, cs, fp, up, cp }'
  done
  for n in $SIZES; do
    fl=$(median_run "$n" floor); fu=$(median_run "$n" full)
    fw=$(field "$fl" total wall_ms)
    echo
    echo "### $n students: steps of the median run (floor $fw ms)"
    echo
    echo "| step | wall ms | CPU ms | of which sys | wall/floor | RSS after, MiB | minor faults |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    awk -v fw="$fw" '$1 == "step" {
      for (i = 3; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "| %s | %.1f | %.1f | %.1f | %.3f | %.0f | %d |\n", $2, v["wall_ms"], v["cpu_ms"],
        v["sys_ms"], v["wall_ms"] / fw, v["rss_mb"], v["minflt"] }' "$fu"
  done
  echo
  echo "load average at end: $(loadavg)"
} | tee -a "$OUT/summary.txt"
