#!/usr/bin/env bash
# Runs fuzz targets one after the other: run.sh BUILD_DIR SECONDS TARGET...
# Each grows a working corpus under BUILD_DIR/fuzz/corpus/TARGET from the seeds in fuzz/corpus/TARGET
# and writes any crashing input under BUILD_DIR/fuzz/findings/TARGET/. Fails at the first finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2
for t in "$@"; do
  work="$build/fuzz/corpus/$t"
  findings="$build/fuzz/findings/$t"
  mkdir -p "$work" "$findings"
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi
  echo "== fuzz_$t for ${seconds}s"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=120 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$work" "fuzz/corpus/$t"
done
