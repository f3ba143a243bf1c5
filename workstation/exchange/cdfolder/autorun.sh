#!/bin/sh
# Run by the desktop, after it asks, when the disc is inserted.
case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
exec /bin/sh "$here/Veltrim.sh" "$@"
