#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of the build; exits non-zero on a
# finding. Needs a configured build (scripts/dev.sh build). About ten minutes on two cores.
#   scripts/tidy.sh [file ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUOR_BUILD_DIR:-$root/build}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 -c 'import json,sys; print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1])) if "_autogen" not in e["file"]})))' "$build_dir/compile_commands.json")
fi
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet
