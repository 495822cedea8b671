# Sourced by the benchmark scripts: finds the build (making it when there is none), builds the
# targets given, and sets `scratch` to the folder given as the script's first argument or to a
# temporary one removed on exit.
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh" <target>... -- "$@"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUOR_BUILD_DIR:-$root/build}
bench_targets=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  bench_targets+=("$1")
  shift
done
shift || true
if [ ! -f "$build_dir/build.ninja" ]; then
  QUOR_BUILD_DIR=$build_dir "$root/scripts/dev.sh" build
fi
cmake --build "$build_dir" --target "${bench_targets[@]}" --parallel 2 >/dev/null
scratch=${1:-}
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/quor-bench.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
fi
