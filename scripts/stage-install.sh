#!/usr/bin/env bash
# stage-install.sh <install folder> <application folder>
# Puts what an installer ships (report templates, marker pictures, Word templates, manuals:
# every file under resources/install/, mirroring the application folder) into an application
# folder. Only missing files are copied: a file the clinic has changed is never overwritten.
set -euo pipefail
SRC="$1"
APP="$2"
[ -d "$SRC" ] || exit 0
( cd "$SRC" && find . -type f -print0 ) | while IFS= read -r -d '' rel; do
    rel="${rel#./}"
    if [ ! -e "$APP/$rel" ]; then
        mkdir -p "$(dirname "$APP/$rel")"
        cp -p "$SRC/$rel" "$APP/$rel"
    fi
done
