#!/usr/bin/env bash
# The manual page describes every command the usage text lists, and renders without warnings.
# Needs no package: the source's page against the built program.
set -euo pipefail
quor=$1
page=$2
usage=$("$quor" --no-such-command 2>&1 || true)
entries=$(sed -n '/^\.TP$/{n;s/^\.B[IR]\{0,1\} \([-a-z\\]*\).*/\1/p}' "$page" | sed 's/\\-/-/g')
status=0
for command in $(sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p' <<<"$usage"); do
  if ! grep -qx -- "$command" <<<"$entries"; then
    echo "the manual page does not describe the command $command" >&2
    status=1
  fi
done
# Where man is installed (a minimal system has none), the page renders without a warning.
warnings=""
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
fi
if [ -n "$warnings" ]; then
  echo "man warns: $warnings" >&2
  status=1
fi
exit $status
