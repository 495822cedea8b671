#!/usr/bin/env bash
# Checks the Debian package first with tests/package_lint.sh (lintian without errors,
# appstreamcli validate, desktop-file-validate), then unpacks it into a staging root (dpkg -x) and
# runs the program from there: it must find its assets under <root>/usr/share/quor, import a survey,
# list it and write a report whose fonts are embedded. With --install it also installs the package
# for real (apt-get, root) and runs /usr/bin/quor, then removes it again.
# The package is a separate Release build (scripts/dev.sh package), so ctest does not run this.
#
#   tests/package_test.sh [--install] [package.deb]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
install=no
if [ "${1:-}" = --install ]; then install=yes; shift; fi
deb=${1:-$(ls "$root"/build-package/quor_*_amd64.deb 2>/dev/null | tail -1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package: run scripts/dev.sh package first" >&2
  exit 2
fi
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
"$root/tests/package_lint.sh" "$deb"

# The survey generator comes from the development build, or from the package build without one.
build_dir=${QUOR_BUILD_DIR:-$root/build}
[ -f "$build_dir/CMakeCache.txt" ] || build_dir=$root/build-package
cmake --build "$build_dir" --target generate_export >/dev/null

stage=$(mktemp -d "${TMPDIR:-/tmp}/quor-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
export QT_QPA_PLATFORM=offscreen

fail() { echo "package test FAILED: $*" >&2; exit 1; }

dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg -x "$deb" "$stage/root"
for f in usr/bin/quor usr/share/quor/fonts/NotoSansSC-Regular.ttf usr/share/quor/fonts/NotoSansSC-Bold.ttf \
  usr/share/quor/fonts/OFL.txt usr/share/quor/images/defaultPic.png usr/share/quor/images/Logo_default_white.png \
  usr/share/applications/example.quor.quor.desktop usr/share/metainfo/example.quor.quor.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/quor.svg usr/share/man/man1/quor.1.gz usr/share/doc/quor/copyright \
  usr/share/doc/quor/changelog.gz; do
  [ -e "$stage/root/$f" ] || fail "$f is not in the package"
done
grep -q '^Exec=quor$' "$stage/root/usr/share/applications/example.quor.quor.desktop" ||
  fail "menu entry does not start quor"

"$build_dir/bench/generate_export" "$stage/export" --leaks 3 --project-id PKG >/dev/null

# Runs one installed program through import, list and report on a fresh data folder.
exercise() {
  local quor=$1 data=$2
  "$quor" --data-dir "$data" import "$stage/export" --lang en >/dev/null 2>&1 || fail "$quor import"
  "$quor" --data-dir "$data" list | grep -q '^PKG' || fail "$quor list does not show the import"
  sqlite3 "$data/quor/quor.db" \
    "INSERT INTO customer VALUES ('PKG', '1', '1', 'Acme', 'Dock 4', '', '', '', '', '');
     INSERT OR REPLACE INTO service_company VALUES ('0', '1', '1', 'Air Audit', 'Quay 2', '', '', '', '', '', '', '', '');"
  "$quor" --data-dir "$data" report PKG --out "$data/report.pdf" --lang zh >/dev/null 2>&1 || fail "$quor report"
  pdftotext "$data/report.pdf" - | grep -q '泄漏报告' || fail "report text"
  pdffonts "$data/report.pdf" | grep -q 'NotoSansSC.*yes yes' || fail "fonts not embedded as subsets"
}

exercise "$stage/root/usr/bin/quor" "$stage/data"
echo "staging root: quor imports, lists and writes a report from $(basename "$deb")"

if [ "$install" = yes ]; then
  apt-get install -y -q "$deb" >/dev/null
  exercise /usr/bin/quor "$stage/data-installed"
  apt-get remove -y -q quor >/dev/null
  echo "installed with apt-get: /usr/bin/quor imports, lists and writes a report; removed again"
fi
