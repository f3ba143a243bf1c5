#!/usr/bin/env bash
# Installs what is missing, builds, stages the application folder build/app (the executable
# beside DATA/) with a new blank database when it has none and the installed files it lacks,
# and starts Tarnix.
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
# What an installer puts beside the program (marker pictures, templates): each missing file is
# copied; a file already there may be the clinic's own and is never replaced.
INSTALL="$ROOT/resources/install"
if [ -d "$INSTALL" ]; then
    while IFS= read -r -d '' f; do
        rel="${f#"$INSTALL"/}"
        if [ ! -e "$APP/$rel" ]; then
            mkdir -p "$(dirname "$APP/$rel")"
            cp "$f" "$APP/$rel"
        fi
    done < <(find "$INSTALL" -type f -print0)
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: start Tarnix under a desktop or Xvfb (e.g. xvfb-run ./run.sh)." >&2
    exit 1
fi
exec "$APP/Tarnix"
