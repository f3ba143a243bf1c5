#!/usr/bin/env bash
# Installs what is missing, builds, stages the application folder build/app (the executable
# beside DATA/) with a new blank database when it has none and the installer's files it lacks
# (starter report templates and the like, never over a file changed there), and starts Tarnix.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build}"
APP="$BUILD/app"
mkdir -p "$APP/DATA"
if [ ! -f "$APP/DATA/DATA.qvd" ]; then
    echo "Installing a new database in $APP/DATA (user admin, password admin)"
    "$BUILD/tools/tarnixdb" blank "$APP/DATA/DATA.qvd"
fi
# What the installer ships (report templates and the like), where the folder lacks it.
"$ROOT/scripts/stage-install.sh" "$ROOT/resources/install" "$APP"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: start Tarnix under a desktop or Xvfb (e.g. xvfb-run ./run.sh)." >&2
    exit 1
fi
exec "$APP/Tarnix"
