# Sourced by the benchmark scripts: finds the build (making it when there is none), builds the
# targets given, sets `scratch` to the folder given as the script's first argument or to a
# temporary one removed on exit, and gives the timing helpers below.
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

now() { date +%s%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Runs the window on the data folder $1 `runs` times and appends each time from start to the
# painted project list, in ms, to $scratch/window.ms. The program leaves as soon as the rows are
# painted, so its whole run, library loading included, is that time. Environment assignments
# given after the folder (QUOR_DATABASE=...) apply to the window.
time_window() {
  local data=$1 start
  shift
  for _ in $(seq "$runs"); do
    start=$(now)
    env "$@" QT_QPA_PLATFORM=offscreen "$build_dir/bench/window_start" "$data" >/dev/null 2>&1
    ms $(( $(now) - start )) >>"$scratch/window.ms"
    echo >>"$scratch/window.ms"
  done
}
