#!/usr/bin/env bash
# Fails when a source file includes a header from a folder on a layer above its own, or from
# another folder on its own layer.
# Usage: check_layers.sh [SRC_DIR]   (default: src beside this script)
#
# The layers, top first. A folder may include any folder on a line below its own, never one on
# its own line or above: the stages (pre_processing, aggregator, post_processing) each stand on
# the checks and below, not on one another, and io and utils are independent. Files directly in
# SRC_DIR (the start programs) stand above every layer.
LAYERS=(
  "driver"
  "pre_processing aggregator post_processing"
  "validators"
  "constants"
  "io utils"
  "platform"
  "core"
)
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
cd "$src"
# One line per include of a folder's header: file:line:#include "folder/...".
grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' . |
  awk -v layers="$(printf '%s\n' "${LAYERS[@]}")" '
    BEGIN {
      n = split(layers, lines, "\n")
      for (i = 1; i <= n; i++) {
        m = split(lines[i], folders, " ")
        for (j = 1; j <= m; j++) rank[folders[j]] = i
      }
    }
    {
      split($0, parts, ":")
      file = substr(parts[1], 3)
      if (index(file, "/") == 0) next  # the start program
      own = substr(file, 1, index(file, "/") - 1)
      if (!(own in rank)) { print file ": folder \x27" own "\x27 has no layer"; bad = 1; next }
      target = $0
      sub(/^[^"]*"/, "", target)
      target = substr(target, 1, index(target, "/") - 1)
      if (!(target in rank)) next  # not one of ours
      if (rank[target] < rank[own]) {
        print file ":" parts[2] ": \x27" own "\x27 includes \x27" target "\x27, a layer above it"
        bad = 1
      } else if (rank[target] == rank[own] && target != own) {
        print file ":" parts[2] ": \x27" own "\x27 includes \x27" target "\x27, beside it on its layer"
        bad = 1
      }
    }
    END {
      if (bad) exit 1
      print "layers: every include looks down"
    }'
