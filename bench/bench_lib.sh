# Shared by the side-by-side benchmark scripts (compare.sh, allocators.sh); sourced, not run.
# The caller sets WORK (a scratch folder), YEAR, SEED, OUT and TOOLS, and may set THREADS and
# REPEAT.

# Runs of each program per size: REPEAT, else 11 up to 10,000 students, 5 up to 100,000, 3 above.
repeats_for() {
  if [[ -n ${REPEAT:-} ]]; then echo "$REPEAT"
  elif (($1 <= 10000)); then echo 11
  elif (($1 <= 100000)); then echo 5
  else echo 3; fi
}

now_ns() { date +%s%N; }

# One run of COMMAND (split at spaces, so that it may start with `env X=1`) on WORKBOOK into
# OUT-FOLDER: prints "wall_ms user_ms kernel_ms peak_mib".
run_one() {  # command workbook out-folder
  rm -rf "$3"
  local t0 t1
  t0=$(now_ns)
  # shellcheck disable=SC2086  # the command is split at spaces on purpose
  /usr/bin/time -f "%U %S %M" -o "$WORK/time" $1 --non-interactive --unitid 999999 \
    --year "$YEAR" --input "$2" --output-folder "$3" ${THREADS:+--threads "$THREADS"} \
    >/dev/null 2>"$WORK/stderr" || { echo "$(basename "$0"): $1 failed on $2:" >&2; cat "$WORK/stderr" >&2; exit 1; }
  t1=$(now_ns)
  read -r user kernel maxrss < <(tail -n 1 "$WORK/time")
  awk -v w=$(((t1 - t0) / 1000)) -v u="$user" -v s="$kernel" -v m="$maxrss" \
    'BEGIN { printf "%.1f %.0f %.0f %.0f\n", w / 1000, u * 1000, s * 1000, m / 1024 }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The generated workbook of N students (made once into OUT, then reused).
workbook_for() {  # students
  local wb="$OUT/sample_${YEAR}_${1}_s${SEED}.xlsx"
  if [[ ! -s $wb ]]; then
    "$TOOLS/make_sample" --year "$YEAR" --out "$wb" --seed "$SEED" --students "$1" >/dev/null
  fi
  echo "$wb"
}

# Warns when a CSV or JSON output of FOLDER-A differs from FOLDER-B's.
compare_outputs() {  # folder-a folder-b what
  local f name
  for f in "$1"/*.csv "$1"/*.json; do
    name=$(basename "$f")
    cmp -s "$f" "$2/$name" || echo "warning: $name differs $3" >&2
  done
}
