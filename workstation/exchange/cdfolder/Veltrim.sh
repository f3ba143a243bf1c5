#!/bin/sh
# Starts the examination viewer of this folder (an exported folder, or the disc burnt from it):
#     sh Veltrim.sh
# The viewer and every library it needs lie in viewer/; only the C library and the graphics
# drivers come from this computer. When the disc is mounted without the right to run programs
# from it, or its files lost their x bits on the way, the program code is copied into a private
# temporary folder and started from there; what is only read (the fonts, the Unicode tables) stays
# on the disc and is read there as far as it is used. Only shell built-ins are used on the usual
# way; when there is a desktop, its own notification or dialog tool (when it has one) tells the
# user that the viewer is starting, or why it cannot.

title='HarvelCorvalen工作站光盘浏览'

case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
cd_dir=$(cd "$here" && pwd -P) || exit 1
bundle=$cd_dir/viewer

have() { command -v "$1" >/dev/null 2>&1; }
desktop() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

# A reason not to start, on the terminal and, for someone who double-clicked, on the desktop:
# the reason in English ($1), the message in Chinese ($2), and in English what to do ($3).
fail() {
    echo "Veltrim.sh: $1. $3" >&2
    [ -n "${private_cache:-}" ] && rm -rf "$private_cache"
    if desktop; then
        if have zenity; then
            zenity --error --title="$title" --text="$2"
        elif have kdialog; then
            kdialog --title "$title" --error "$2"
        elif have notify-send; then
            notify-send -u critical "$title" "$2"
        elif have xmessage; then
            # xmessage draws with a core X font that has no Chinese: the reason and what to do
            # in English.
            xmessage -center "Veltrim cannot start: $1. $3"
        fi >/dev/null 2>&1
    fi
    exit 1
}

# Reading the program off a disc takes a while before any window can show; say at once that it
# has begun. The notice closes by itself, or when the launcher ends.
notice=
starting() {
    desktop || return 0
    text='正在启动光盘浏览程序，请稍候……'
    if have notify-send; then
        notify-send -t 15000 "$title" "$text" >/dev/null 2>&1 &
    elif have zenity; then
        zenity --info --timeout=15 --title="$title" --text="$text" >/dev/null 2>&1 &
        notice=$!
    elif have kdialog; then
        kdialog --title "$title" --passivepopup "$text" 15 >/dev/null 2>&1 &
        notice=$!
    fi
}

if [ ! -f "$bundle/Veltrim" ]; then
    fail "the viewer is missing: $bundle/Veltrim" "光盘浏览程序不完整，找不到：$bundle/Veltrim

请使用完整的光盘，或在工作站上重新导出光盘资料。" \
        "Use a complete copy of the disc, or export the examinations to a disc again on the workstation."
fi

start() {
    # Nothing of this computer's Qt or GStreamer is mixed in: their plugins might belong to
    # other versions of the libraries. Fonts and ICU's tables are read from the bundle itself.
    LD_LIBRARY_PATH=$1/lib \
    QT_PLUGIN_PATH=$1/plugins \
    QT_QPA_PLATFORM_PLUGIN_PATH=$1/plugins/platforms \
    FONTCONFIG_FILE=$bundle/fonts/fonts.conf \
    ICU_DATA=$bundle/icu \
    GST_PLUGIN_SYSTEM_PATH_1_0=$1/gstreamer-1.0 \
    GST_PLUGIN_PATH_1_0= \
    GST_PLUGIN_SCANNER_1_0=$1/libexec/gst-plugin-scanner \
        "$1/Veltrim" "$cd_dir"
}

# The plug-in registry and the font cache of the bundle stay apart from this computer's own. The
# font cache has one name wherever the disc is mounted; earlier viewers kept one per start in
# veltrim-fontconfig, which nothing else uses.
cache=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
if [ -n "$cache" ]; then
    export XDG_CACHE_HOME="$cache"
    export GST_REGISTRY_1_0="$cache/veltrim/gstreamer-registry.bin"
    # Only when it is there: running rm at every start costs a process.
    if [ -e "$cache/veltrim-fontconfig" ] || [ -L "$cache/veltrim-fontconfig" ]; then
        rm -rf "$cache/veltrim-fontconfig" 2>/dev/null
    fi
else
    # No cache folder of the user's: the font cache goes into a private temporary folder, removed
    # at the end, rather than into this computer's own font cache (which the bundle's font
    # configuration also reads, and where an administrator's start would write).
    private_cache=$(mktemp -d "${TMPDIR:-/tmp}/veltrim-cache.XXXXXX" 2>/dev/null) &&
        export XDG_CACHE_HOME="$private_cache"
fi

starting

if [ -x "$bundle/Veltrim" ]; then
    start "$bundle"
    rc=$?
    [ -n "$notice" ] && kill "$notice" 2>/dev/null
    [ -n "${private_cache:-}" ] && rm -rf "$private_cache"
    exit $rc
fi

# The program code only: the data folders are left where they are, read on the disc as far as
# they are used.
copy_code() {
    mkdir "$1" || return 1
    for f in "$bundle"/*; do
        case ${f##*/} in
        fonts | icu) ;;
        *) cp -R "$f" "$1/" || return 1 ;;
        esac
    done
    chmod -R u+rwX "$1" || return 1
    chmod u+x "$1/Veltrim" "$1/libexec/"* 2>/dev/null
    [ -x "$1/Veltrim" ]
}

# Whether programs may run from a folder, tried with an empty file before anything is read off
# the disc for it.
runs_programs() {
    : > "$1/probe" && chmod u+x "$1/probe" && [ -x "$1/probe" ] && rm -f "$1/probe"
}

copy=
for base in "${XDG_RUNTIME_DIR:-}" "${TMPDIR:-}" /tmp /var/tmp "${HOME:-}"; do
    [ -n "$base" ] && [ -d "$base" ] && [ -w "$base" ] || continue
    copy=$(mktemp -d "$base/veltrim.XXXXXX" 2>/dev/null) || { copy=; continue; }
    runs_programs "$copy" 2>/dev/null && copy_code "$copy/viewer" 2>/dev/null && break
    # That folder does not let programs run either, or cannot hold them.
    rm -rf "$copy"
    copy=
done
if [ -z "$copy" ]; then
    [ -n "$notice" ] && kill "$notice" 2>/dev/null
    fail "the viewer cannot run from this disc and there is no temporary folder to copy it to" \
        "光盘浏览程序无法启动：这张光盘不允许直接运行程序，而本机也没有可以运行程序的临时文件夹。

请将光盘上的全部文件复制到本机硬盘上，再运行其中的 Veltrim.sh。" \
        "Copy all files of the disc into a folder on this computer's hard disk, then run Veltrim.sh in that folder."
fi
trap 'rm -rf "$copy" ${private_cache:+"$private_cache"}; [ -n "$notice" ] && kill "$notice" 2>/dev/null' EXIT HUP INT TERM
start "$copy/viewer"
