#!/usr/bin/env bash
# Checks the Debian package with Debian's own tools: lintian (fails on any error and prints the
# warnings and infos that remain), appstreamcli validate on its AppStream metadata and
# desktop-file-validate on its menu entry. It also checks what these tools cannot see: the AppStream
# id, the .desktop file's name and the program's desktop file name agree, the changelog and the
# metadata's latest release name the package's version, the copyright file names the fonts'
# licence, and the manual page describes every command the program's usage lists.
# tests/package_test.sh runs it first; it needs lintian, appstream and desktop-file-utils
# (scripts/dev.sh package installs them).
#
#   tests/package_lint.sh [package.deb]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deb=${1:-$(ls "$root"/build-package/quor_*_amd64.deb 2>/dev/null | tail -1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package: run scripts/dev.sh package first" >&2
  exit 2
fi
for tool in lintian appstreamcli desktop-file-validate dpkg-parsechangelog; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: apt-get install -y --no-install-recommends lintian appstream" \
      "desktop-file-utils dpkg-dev (scripts/dev.sh package installs them)" >&2
    exit 2
  fi
done

stage=$(mktemp -d "${TMPDIR:-/tmp}/quor-lint.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "package lint FAILED: $*" >&2; exit 1; }
dpkg -x "$deb" "$stage"

# Errors fail; warnings and infos are shown so that a new one is noticed (README lists those
# that stay, and why).
echo "lintian $(basename "$deb"):"
status=0
lintian --fail-on error --display-level '>=info' --tag-display-limit 0 "$deb" >"$stage/lintian.txt" 2>&1 ||
  status=$?
grep -v 'running with root privileges is not recommended' "$stage/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian reports errors (exit code $status)"

metainfo=$(ls "$stage"/usr/share/metainfo/*.metainfo.xml)
[ "$(wc -w <<<"$metainfo")" -eq 1 ] || fail "expected one AppStream file: $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $(basename "$metainfo")"
desktop=$(ls "$stage"/usr/share/applications/*.desktop)
[ "$(wc -w <<<"$desktop")" -eq 1 ] || fail "expected one menu entry: $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $(basename "$desktop")"
echo "appstreamcli and desktop-file-validate accept $(basename "$metainfo") and $(basename "$desktop")"

id=$(basename "$metainfo" .metainfo.xml)
grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id, the file's name"
[ "$(basename "$desktop")" = "$id.desktop" ] || fail "menu entry $(basename "$desktop") is not $id.desktop"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream file does not launch $id.desktop"
grep -q "setDesktopFileName(\"$id\")" "$root/main.cpp" || fail "main.cpp does not name the menu entry $id"

version=$(dpkg-deb --field "$deb" Version)
zcat "$stage/usr/share/doc/quor/changelog.gz" >"$stage/changelog"
[ "$(dpkg-parsechangelog -l "$stage/changelog" -S Version)" = "$version" ] ||
  fail "packaging/changelog does not start with version $version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
[ "$release" = "$version" ] || fail "the AppStream file's latest release is $release, not $version"
grep -q '^License: OFL-1.1$' "$stage/usr/share/doc/quor/copyright" ||
  fail "the copyright file does not name the fonts' licence"

# Every command of the usage text ("  name ..." lines) has its own entry in the manual page.
usage=$("$stage/usr/bin/quor" --no-such-command 2>&1 || true)
entries=$(zcat "$stage/usr/share/man/man1/quor.1.gz" | sed -n '/^\.TP$/{n;s/^\.B[IR]\{0,1\} \([-a-z\\]*\).*/\1/p}' |
  sed 's/\\-/-/g')
for command in $(sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p' <<<"$usage"); do
  grep -qx -- "$command" <<<"$entries" || fail "the manual page does not describe the command $command"
done
echo "ids, versions, copyright and manual page agree with the package"
