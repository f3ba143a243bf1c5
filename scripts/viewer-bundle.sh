#!/usr/bin/env bash
# viewer-bundle.sh <Veltrim executable> <report font folder> <bundle folder>
#
# Collects the viewer with everything it needs to start on a computer that has none of our
# libraries: the executable, every shared library it and its plugins load (found with ldd), the
# Qt platform, image-format, input and print plugins, the GStreamer elements that play the clips,
# the GStreamer plugin scanner, the report fonts with a font configuration of their own, and the
# Qt translation. The C library and the graphics driver stack are left to the host: they must
# match its kernel and its graphics hardware. The CD export copies the folder as it stands.
#
# On a disc that does not let programs run, the launcher copies the program code into a temporary
# folder and leaves the rest on the disc, where it is read only as far as it is used. So what is
# data lies apart from the code: the fonts in fonts/, and the Unicode tables (ICU's data, which
# its library would otherwise carry as 30 MB of read-only code) in icu/, with a library in its
# place that holds only the tables' header and makes ICU read them from there. The code is on the
# disc once: a packed second copy to unpack would read fewer bytes off the disc on such a start,
# but takes as much room again as the libraries it saves reading.
set -euo pipefail

EXE="$1"
FONTS="$2"
OUT="$3"
ARCH_LIB=/usr/lib/x86_64-linux-gnu
QT_PLUGINS="$ARCH_LIB/qt6/plugins"
GST_PLUGINS="$ARCH_LIB/gstreamer-1.0"
GST_SCANNER="$ARCH_LIB/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner"
QT_TRANSLATIONS=/usr/share/qt6/translations

# Host libraries: the C library and the dynamic loader, and the graphics drivers' dispatch libraries.
HOST_LIBS='^(linux-vdso\.so|ld-linux|libc\.so|libm\.so|libdl\.so|libpthread\.so|librt\.so|libutil\.so|libresolv\.so|libanl\.so|libnsl\.so|libGL\.so|libGLX\.so|libGLX_|libEGL\.so|libEGL_|libOpenGL\.so|libGLdispatch\.so|libGLESv|libgbm\.so|libdrm\.so|libdrm_|libvulkan\.so)'

QT_PLUGIN_LIST=(
    platforms/libqxcb.so platforms/libqoffscreen.so platforms/libqminimal.so
    platforms/libqwayland-generic.so
    xcbglintegrations/libqxcb-glx-integration.so xcbglintegrations/libqxcb-egl-integration.so
    wayland-shell-integration wayland-decoration-client wayland-graphics-integration-client
    imageformats/libqjpeg.so imageformats/libqgif.so imageformats/libqico.so imageformats/libqsvg.so
    iconengines/libqsvgicon.so
    platforminputcontexts/libibusplatforminputcontextplugin.so
    platforminputcontexts/libcomposeplatforminputcontextplugin.so
    platforminputcontexts/libfcitx5platforminputcontextplugin.so
    printsupport/libcupsprintersupport.so
)
# playbin with decodebin, the AVI demuxer, JPEG decoding, the conversion to the frame format, the
# application sink, and sound through whichever audio system the host runs.
GST_PLUGIN_LIST=(
    coreelements typefindfunctions playback app avi jpeg videoconvertscale videoconvert videoscale
    audioconvert audioresample autodetect volume wavparse audioparsers rawparse alsa pulseaudio
)

rm -rf "$OUT.tmp"
mkdir -p "$OUT.tmp/lib" "$OUT.tmp/plugins" "$OUT.tmp/gstreamer-1.0" "$OUT.tmp/libexec" \
    "$OUT.tmp/fonts" "$OUT.tmp/translations" "$OUT.tmp/icu"
B="$OUT.tmp"

# Debug sections and symbols only a linker needs are of no use on a disc; every program and
# library is stripped of them once it is collected (see below).
cp "$EXE" "$B/Veltrim"
chmod 755 "$B/Veltrim"
elfs=("$B/Veltrim")

for p in "${QT_PLUGIN_LIST[@]}"; do
    src="$QT_PLUGINS/$p"
    if [ -d "$src" ]; then
        mkdir -p "$B/plugins/$p"
        for f in "$src"/*.so; do
            [ -e "$f" ] || continue
            cp -L "$f" "$B/plugins/$p/"
            elfs+=("$B/plugins/$p/$(basename "$f")")
        done
    elif [ -f "$src" ]; then
        mkdir -p "$B/plugins/$(dirname "$p")"
        cp -L "$src" "$B/plugins/$p"
        elfs+=("$B/plugins/$p")
    fi
done
for p in "${GST_PLUGIN_LIST[@]}"; do
    src="$GST_PLUGINS/libgst$p.so"
    if [ -f "$src" ]; then
        cp -L "$src" "$B/gstreamer-1.0/"
        elfs+=("$B/gstreamer-1.0/libgst$p.so")
    fi
done
if [ -f "$GST_SCANNER" ]; then
    cp -L "$GST_SCANNER" "$B/libexec/gst-plugin-scanner"
    chmod 755 "$B/libexec/gst-plugin-scanner"
    elfs+=("$B/libexec/gst-plugin-scanner")
fi

# Every library any of them loads, once, under its own name. ldd lists the whole closure.
missing=0
while read -r name path; do
    if [ "$path" = "not" ]; then
        echo "viewer-bundle: $name is not found on this system" >&2
        missing=1
        continue
    fi
    [[ "$name" =~ $HOST_LIBS ]] && continue
    [ -e "$B/lib/$name" ] || cp -L "$path" "$B/lib/$name"
done < <(for f in "${elfs[@]}"; do
             env -u LD_LIBRARY_PATH ldd "$f" | awk '$2 == "=>" { print $1, $3 }'
         done | sort -u)
[ "$missing" -eq 0 ] || exit 1

# ICU's tables as a data file of their own, read where they lie; the library ICU links against
# keeps only the tables' header, with no entries, so that ICU turns to the file (found through
# ICU_DATA, which the launcher sets).
icu_lib=$(find "$B/lib" -maxdepth 1 -name 'libicudata.so.*' | head -n 1)
if [ -n "$icu_lib" ]; then
    major=${icu_lib##*/libicudata.so.}
    major=${major%%.*}
    symbol="icudt${major}_dat"
    read -r addr size < <(nm -D -S --defined-only "$icu_lib" | awk -v s="$symbol" '$4 == s { print $1, $2 }')
    if [ -z "${addr:-}" ]; then
        echo "viewer-bundle: $symbol not found in $icu_lib" >&2
        exit 1
    fi
    # The symbol's file offset: its address within the loadable segment that holds it.
    offset=
    while read -r kind off va _ fsize _; do
        [ "$kind" = LOAD ] || continue
        if (( 16#$addr >= va && 16#$addr < va + fsize )); then
            offset=$(( 16#$addr - va + off ))
            break
        fi
    done < <(readelf -lW "$icu_lib")
    dat="$B/icu/icudt${major}l.dat"
    mkdir -p "$OUT.icu-all"
    dd if="$icu_lib" of="$OUT.icu-all/${dat##*/}" bs=65536 iflag=skip_bytes,count_bytes skip="$offset" \
        count=$((16#$size)) status=none
    header=$(od -An -tu2 -N2 "$OUT.icu-all/${dat##*/}" | tr -d ' ')
    if [ "$(od -An -tx1 -j2 -N2 "$OUT.icu-all/${dat##*/}" | tr -d ' ')" != "da27" ] || [ "$header" -lt 32 ]; then
        echo "viewer-bundle: $symbol is not ICU data" >&2
        exit 1
    fi
    # Qt asks ICU for collation, case mapping, normalisation, text boundaries and text codecs;
    # the screens and reports are Chinese, with English as the fallback. The locale data of every
    # other language (two thirds of the tables), the converters of other scripts and the
    # transliterators are never asked for. The root locale, the Chinese and English locales, the
    # Unicode properties, the normalisation and break rules with their dictionaries, and the
    # converters for GB18030, GBK, GB2312, Big5 and the Western single-byte sets stay.
    icupkg -l "$OUT.icu-all/${dat##*/}" | awk '
        {
            base = $0
            sub(/.*\//, "", base)
            if ($0 ~ /^translit\//) {
                print
            } else if (base ~ /\.cnv$/) {
                if (base !~ /^(gb18030|windows-936-2000|ibm-1386_P100-2001|ibm-1383_P110-1999|ibm-5478_P100-1995|windows-950-2000|ibm-1373_P100-2002|ibm-1375_P100-2008|ibm-5348_P100-1997|ibm-1252_P100-2000|ibm-912_P100-1995|ibm-913_P100-2000|ibm-914_P100-1995|ibm-915_P100-1995|ibm-920_P100-1995|ibm-923_P100-1998)\.cnv$/)
                    print
            } else if (base ~ /^[a-z][a-z][a-z]?(_[A-Za-z0-9]*)*\.res$/) {
                # zh_Hant_HK falls back on Cantonese for its number spelling.
                if (base !~ /^(en|zh|yue)[_.]/)
                    print
            }
        }' > "$OUT.icu-unused.txt"
    icupkg -r "$OUT.icu-unused.txt" "$OUT.icu-all/${dat##*/}" "$dat"
    rm -rf "$OUT.icu-all" "$OUT.icu-unused.txt"
    # The header as it stands, then a table of contents with no entry.
    {
        printf '__attribute__((aligned(16), visibility("default"))) const unsigned char %s[] = {\n' "$symbol"
        od -An -v -tu1 -N "$header" "$dat" | tr -s ' \n' ',,' | sed 's/^,//'
        printf '0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};\n'
    } > "$OUT.icu-stub.c"
    cc -shared -fPIC -O2 -Wl,-soname,"${icu_lib##*/}" -o "$icu_lib" "$OUT.icu-stub.c"
    rm -f "$OUT.icu-stub.c"
    elfs+=("$icu_lib")
fi

# Libraries that a library we carry links for a path the viewer never takes. The sound server's
# client library imports the sound-file library's reading and writing, which act on a file that
# only its command-line tools open; GStreamer's type finders ask GLib's content-type guessing only
# for what is neither sound nor video (they never report an audio/ or video/ type from it). Each
# gives way to a library of the same name holding exactly the functions imported from it, under
# their versions, that do nothing and return 0 (no file, no guess); the sound codecs behind the
# one and the mount and SELinux libraries behind the other stay off the disc with them. Any other
# program or library of the bundle that links one stops the build: it might take another path.
stub_library() {
    local soname=$1 users=$2 real="$B/lib/$1" f name symbols=() versions=()
    [ -e "$real" ] || return 0
    for f in "${elfs[@]}" "$B"/lib/*; do
        readelf -dW "$f" 2>/dev/null | awk '/\(NEEDED\)/ { print $NF }' | grep -qxF "[$soname]" || continue
        name=${f##*/}
        if [[ ! "$name" =~ ^($users)$ ]]; then
            echo "viewer-bundle: $name links $soname, which the bundle carries only as an empty stand-in" >&2
            exit 1
        fi
        symbols+=($(nm -D --undefined-only "$f" | awk '{ print $2 }'))
    done
    local defined
    defined=$(nm -D --defined-only "$real" | awk '{ print $2, $3 }')
    {
        echo "/* $soname: a stand-in whose functions do nothing */"
        for s in $(printf '%s\n' "${symbols[@]}" | sort -u); do
            local plain=${s%%@*} kind
            kind=$(awk -v n="$plain" '{ sub(/@.*/, "", $2) } $2 == n { print $1; exit }' <<< "$defined")
            [ -n "$kind" ] || continue
            if [ "$kind" != T ]; then
                echo "viewer-bundle: $plain of $soname is not a function" >&2
                exit 1
            fi
            echo "long $plain(void) { return 0; }"
            if [ "$s" != "$plain" ]; then
                versions+=("${s#*@} $plain")
            fi
        done
    } > "$OUT.stub.c"
    if ! grep -q '^long ' "$OUT.stub.c"; then
        echo "viewer-bundle: nothing of $soname is used; it should not be collected at all" >&2
        exit 1
    fi
    local link=(-Wl,-soname,"$soname")
    if [ ${#versions[@]} -gt 0 ]; then
        printf '%s\n' "${versions[@]}" | sort | awk '
            $1 != node { if (node != "") print "};"; node = $1; print node " { global:" }
            { print "  " $2 ";" }
            END { print "  local: *;"; print "};" }' > "$OUT.stub.map"
        link+=(-Wl,--version-script="$OUT.stub.map")
    fi
    cc -shared -fPIC -O2 "${link[@]}" -o "$real" "$OUT.stub.c"
    rm -f "$OUT.stub.c" "$OUT.stub.map"
}
stub_library libsndfile.so.1 'libpulsecommon-[0-9.]+\.so'
stub_library libgio-2.0.so.0 'libgsttypefindfunctions\.so'

# What no program, plugin or library of the bundle loads any more goes.
needed=$(for f in "${elfs[@]}"; do
             env -i LD_LIBRARY_PATH="$B/lib" ldd "$f" | awk '$2 == "=>" { print $3 }'
         done | sort -u)
for f in "$B"/lib/*; do
    grep -qxF "$f" <<< "$needed" || rm -f "$f"
done

# Debug sections and the symbols a linker needs, from every program, plugin and library; the
# dynamic symbols that loading resolves against stay.
find "$B" -type f \( -name '*.so' -o -name '*.so.*' -o -path "$B/Veltrim" -o -path "$B/libexec/*" \) -print0 |
    xargs -0 strip --strip-unneeded

# The report faces, which also serve the screens, with a font configuration of their own: the
# generic families and every name the programs ask for come to them first, so a computer with
# other fonts or none shows the same screens and reports. The computer's own fonts (through its
# configuration, when it has one) stand behind them for the characters they lack, a rare
# character of a name, say, which would otherwise print as an empty box. Wherever the folder lies
# (a disc mounted anywhere, a copy), its cache goes under one name, so that starts from other
# places do not each leave a cache of their own.
for f in "$FONTS"/*.otf; do
    [ -e "$f" ] && cp -L "$f" "$B/fonts/"
done
cat > "$B/fonts/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- The viewer's own fonts first; this computer's fonts only for what they lack. -->
<fontconfig>
  <dir prefix="relative">.</dir>
  <remap-dir prefix="relative" as-path="/veltrim/fonts">.</remap-dir>
  <cachedir prefix="xdg">veltrim/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <!-- After the computer's rules, and bound strongly, so that its preferences (another face for
       a language, say) do not come before the viewer's faces. -->
  <match target="pattern">
    <test name="family"><string>serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Tarnix Report Serif</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Tarnix Report Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>Tarnix Report Sans</string></edit>
  </match>
</fontconfig>
EOF
for qm in qtbase_zh_CN.qm; do
    [ -f "$QT_TRANSLATIONS/$qm" ] && cp -L "$QT_TRANSLATIONS/$qm" "$B/translations/"
done
# Qt looks for its plugins and translations beside the executable, never in the build machine's
# folders.
printf '[Paths]\nPrefix=.\nPlugins=plugins\nTranslations=translations\n' > "$B/qt.conf"

# Every file of the bundle is readable by anyone who reads the disc; programs keep their x bit.
chmod -R a+rX "$B"

# Proof: with nothing but the bundle on the library path, every library resolves.
for f in "${elfs[@]}"; do
    if env -i LD_LIBRARY_PATH="$B/lib" ldd "$f" | grep -q "not found"; then
        echo "viewer-bundle: unresolved libraries in $f" >&2
        env -i LD_LIBRARY_PATH="$B/lib" ldd "$f" | grep "not found" >&2
        exit 1
    fi
done

rm -rf "$OUT"
mv "$B" "$OUT"
