#!/bin/sh
# Starts the examination viewer of this folder (an exported folder, or the disc burnt from it):
#     sh Veltrim.sh
# The viewer and every library it needs lie in viewer/; only the C library and the graphics
# drivers come from this computer. When the disc is mounted without the right to run programs
# from it, or its files lost their x bits on the way, the viewer is copied into a private
# temporary folder and started from there. Only shell built-ins are used on the usual way.

case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
cd_dir=$(cd "$here" && pwd -P) || exit 1
bundle=$cd_dir/viewer
if [ ! -f "$bundle/Veltrim" ]; then
    echo "Veltrim.sh: the viewer is missing: $bundle/Veltrim" >&2
    exit 1
fi

start() {
    # Nothing of this computer's Qt or GStreamer is mixed in: their plugins might belong to
    # other versions of the libraries.
    LD_LIBRARY_PATH=$1/lib \
    QT_PLUGIN_PATH=$1/plugins \
    QT_QPA_PLATFORM_PLUGIN_PATH=$1/plugins/platforms \
    FONTCONFIG_FILE=$1/fonts/fonts.conf \
    GST_PLUGIN_SYSTEM_PATH_1_0=$1/gstreamer-1.0 \
    GST_PLUGIN_PATH_1_0= \
    GST_PLUGIN_SCANNER_1_0=$1/libexec/gst-plugin-scanner \
        "$1/Veltrim" "$cd_dir"
}

# The plug-in registry and the font cache of the bundle stay apart from this computer's own.
cache=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
if [ -n "$cache" ]; then
    export XDG_CACHE_HOME="$cache"
    export GST_REGISTRY_1_0="$cache/veltrim/gstreamer-registry.bin"
fi

if [ -x "$bundle/Veltrim" ]; then
    start "$bundle"
    exit $?
fi

copy=
for base in "${XDG_RUNTIME_DIR:-}" "${TMPDIR:-}" /tmp /var/tmp "${HOME:-}"; do
    [ -n "$base" ] && [ -d "$base" ] && [ -w "$base" ] || continue
    copy=$(mktemp -d "$base/veltrim.XXXXXX" 2>/dev/null) || { copy=; continue; }
    if cp -R "$bundle" "$copy/viewer" 2>/dev/null && chmod -R u+rwX "$copy/viewer" &&
        chmod u+x "$copy/viewer/Veltrim" "$copy/viewer/libexec/"* 2>/dev/null &&
        [ -x "$copy/viewer/Veltrim" ]; then
        break
    fi
    # That folder cannot hold it, or does not let programs run either.
    rm -rf "$copy"
    copy=
done
if [ -z "$copy" ]; then
    echo "Veltrim.sh: the viewer cannot run from this disc and there is no temporary folder to copy it to" >&2
    exit 1
fi
trap 'rm -rf "$copy"' EXIT HUP INT TERM
start "$copy/viewer"
