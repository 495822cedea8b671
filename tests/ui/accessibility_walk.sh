#!/usr/bin/env bash
# Walks the window's screens as a screen reader sees them (accessibility_walk.py):
#   accessibility_walk.sh <quor_accessibility_screens> <l10n/app_texts.def>
# The bridge needs a real display and a session bus with the accessibility bus on it, so the test
# brings its own: a private X server and a private D-Bus session, whatever the caller runs with.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "$1" != --inside ]; then
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TZ=UTC LANG=en_US.UTF-8 LANGUAGE= LC_ALL=
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  export XDG_RUNTIME_DIR=$runtime
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$here/accessibility_walk.sh" --inside "$@"
  exit
fi
shift
# Asking the session bus for the accessibility bus starts it (at-spi-bus-launcher, which starts
# the registry); asked here, a machine without it fails with its own message.
for attempt in $(seq 50); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null; then
    break
  fi
  if [ "$attempt" = 50 ]; then
    echo "no accessibility bus on the session bus (at-spi2-core)" >&2
    exit 1
  fi
  sleep 0.1
done
/usr/bin/python3 "$here/accessibility_walk.py" "$@"
