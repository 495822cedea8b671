#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/dev.sh run    install what is missing, build, start the application
#   scripts/dev.sh test   install what is missing, build, run every test
#   scripts/dev.sh build  install what is missing and build only
#   scripts/dev.sh package  install what is missing and make build-package/quor_<version>_amd64.deb
#                           (tests/package_test.sh checks it)
#   scripts/dev.sh check  install what is missing and check the formatting of the C++ files
#   scripts/dev.sh asan   install what is missing, build the tests (core, layout engine, window)
#                         with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and
#                         run them
# Every step checks first and does nothing when it is already done, so a second run is fast.
set -euo pipefail

mode=${1:-run}
shift || true
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUOR_BUILD_DIR:-$root/build}

APT_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-image-formats-plugins qt6-svg-dev
  qt6-translations-l10n qt6-multimedia-dev libqt6test6 libqt6concurrent6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libsqlite3-dev sqlite3 nlohmann-json3-dev libcairo2-dev libpango1.0-dev fontconfig
  libgtest-dev libgmock-dev libpoppler-qt6-dev poppler-utils qpdf xvfb xauth imagemagick dpkg-dev
  libqrencode-dev zbar-tools libxlsxwriter-dev python3-openpyxl libreoffice-calc libpq-dev libssl-dev postgresql
  # `quor serve`: the HTTP library (with TLS through GnuTLS), the openssl program that makes the
  # TLS test's certificate, and a headless browser with its driver for the field page's tests.
  libmicrohttpd-dev openssl chromium chromium-driver python3-selenium
  # bench/field_bench.sh: the static server that serves its ceiling.
  nginx
  locales clang-format fonts-symbola
  # The accessibility walk (tests/ui/accessibility_walk.sh): the accessibility bus, a private
  # session bus, and the walker's Python bindings.
  at-spi2-core dbus-daemon dbus-bin python3-gi python3-pyatspi
)
# Only the package build needs these: tests/package_test.sh checks the package with them.
PACKAGE_APT_PACKAGES=(lintian appstream desktop-file-utils)
FONT_PACKAGE=@expo-google-fonts/noto-sans-sc@0.4.3

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=() wanted=("${APT_PACKAGES[@]}")
  if [ "$mode" = package ]; then wanted+=("${PACKAGE_APT_PACKAGES[@]}"); fi
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # npm fetches the fonts; a machine may already have it from another source than Debian.
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

install_fonts() {
  local reg=$root/fonts/NotoSansSC-Regular.ttf bold=$root/fonts/NotoSansSC-Bold.ttf
  [ -s "$reg" ] && [ -s "$bold" ] && return 0
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/quor
  mkdir -p "$cache"
  local tgz
  tgz=$(ls "$cache"/expo-google-fonts-noto-sans-sc-0.4.3.tgz 2>/dev/null || true)
  if [ -z "$tgz" ]; then
    echo "Fetching the Noto Sans SC fonts ($FONT_PACKAGE)"
    (cd "$cache" && npm pack --silent "$FONT_PACKAGE" >/dev/null)
    tgz=$cache/expo-google-fonts-noto-sans-sc-0.4.3.tgz
  fi
  local tmp
  tmp=$(mktemp -d)
  tar -xzf "$tgz" -C "$tmp" package/400Regular/NotoSansSC_400Regular.ttf \
    package/700Bold/NotoSansSC_700Bold.ttf package/LICENSE_FONT
  cp "$tmp/package/400Regular/NotoSansSC_400Regular.ttf" "$reg"
  cp "$tmp/package/700Bold/NotoSansSC_700Bold.ttf" "$bold"
  cp "$tmp/package/LICENSE_FONT" "$root/fonts/OFL.txt"
  rm -rf "$tmp"
}

# Users run German and Chinese systems, whose C library writes a decimal comma; the tests run
# under these locales (and the window tests under en_US, whose absence would make the C library
# ignore the others) and fail when one is missing, so a fresh machine gets them here.
LOCALES=(de_DE zh_CN en_US)

install_locales() {
  local l
  for l in "${LOCALES[@]}"; do
    if ! locale -a 2>/dev/null | grep -qix "$l.utf-\?8"; then
      echo "Generating the locale $l.UTF-8"
      as_root localedef -i "$l" -c -f UTF-8 -A /usr/share/locale/locale.alias "$l.UTF-8"
    fi
  done
}

build() {
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  # The presets are in CMakePresets.json; CI builds with warnings as errors.
  local preset=dev
  if [ -n "${CI:-}" ]; then preset=ci; fi
  (cd "$root" && cmake --preset "$preset" -B "$build_dir" >/dev/null)
  cmake --build "$build_dir" --parallel "$(nproc)"
}

install_packages
install_locales
install_fonts
if [ "$mode" = check ]; then
  exec "$root/scripts/check_format.sh"
fi
if [ "$mode" = package ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  (cd "$root" && cmake --preset package >/dev/null && cmake --build --preset package --parallel "$(nproc)")
  (cd "$root/build-package" && cpack -G DEB)
  exit 0
fi
if [ "$mode" = asan ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  cd "$root"
  cmake --preset asan >/dev/null
  cmake --build --preset asan --parallel "$(nproc)"
  exec ctest --preset asan --parallel "$(nproc)" "$@"
fi
build

case "$mode" in
  run)
    exec "$build_dir/quor" "$@"
    ;;
  test)
    cd "$build_dir"
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
    ;;
  build)
    ;;
  *)
    echo "usage: scripts/dev.sh run|test|build|package|check|asan" >&2
    exit 2
    ;;
esac
