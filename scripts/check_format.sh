#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it with .clang-format.
# The version is pinned to the one Debian 12 installs: another major version formats some
# constructs differently, and CI must judge every machine's work the same way.
#   scripts/check_format.sh        list the files that drift and show the first lines of each diff
#   scripts/check_format.sh --fix  reformat them in place
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

want=14
tool=${CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "check_format: $tool is not installed (Debian: apt-get install clang-format)" >&2
  exit 1
fi
version=$("$tool" --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')
if [ "$version" != "$want" ]; then
  echo "check_format: $tool is version ${version:-unknown}; the tree is formatted with version $want" >&2
  exit 1
fi

fix=false
[ "${1:-}" = --fix ] && fix=true

drift=()
while IFS= read -r -d '' file; do
  if ! "$tool" --style=file "$file" | cmp -s - "$file"; then
    drift+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ ${#drift[@]} -eq 0 ]; then
  echo "check_format: every tracked C++ file is formatted"
  exit 0
fi
if $fix; then
  "$tool" --style=file -i "${drift[@]}"
  echo "check_format: reformatted ${#drift[@]} file(s): ${drift[*]}"
  exit 0
fi
echo "check_format: ${#drift[@]} file(s) differ from clang-format's output (scripts/check_format.sh --fix):" >&2
for file in "${drift[@]}"; do
  echo "--- $file" >&2
  diff -u "$file" <("$tool" --style=file "$file") | sed -n '3,14p' >&2 || true
done
exit 1
