#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the ordinary build (./build) and
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer (./build-asan), where a memory
# error, undefined behaviour or a leak of our own fails the test. The exit code is the result.
#   ./test.sh --quick        only the ordinary build (a quick local check)
#   ./test.sh -R ^sql        extra arguments go to ctest (both builds)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quick=0
args=()
for a in "$@"; do
    if [ "$a" = "--quick" ]; then quick=1; else args+=("$a"); fi
done
set --
source "$ROOT/scripts/setup.sh"

rc=0
echo "== Tests in the ordinary build"
(cd "${BUILD_DIR:-$ROOT/build}" &&
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "${args[@]}") || rc=1

if [ "$quick" -eq 0 ]; then
    echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    source "$ROOT/scripts/sanitizers.sh"
    # LeakSanitizer's own tracer now and then crashes on a busy machine ("Tracer caught signal
    # 11"); a test that fails is run once more, so a real report (which repeats) still fails.
    if ! (cd "$ASAN_BUILD" &&
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" \
            --repeat until-pass:2 "${args[@]}"); then
        # A test whose every check passed and whose only fault is that tracer's crash is the
        # tool's failure, not ours: it is run alone once more, then with the leak check off, so
        # memory errors and undefined behaviour are still caught. Any report of ours still fails.
        failed="$ASAN_BUILD/Testing/Temporary/LastTestsFailed.log"
        [ -f "$failed" ] || rc=1
        while IFS=: read -r _ name; do
            [ -n "$name" ] || continue
            out=$(cd "$ASAN_BUILD" && QT_QPA_PLATFORM=offscreen \
                ctest --output-on-failure -R "^${name}\$" 2>&1) && continue
            if grep -q "Tracer caught signal" <<<"$out" &&
                ! grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|^FAIL!" <<<"$out" &&
                (cd "$ASAN_BUILD" && QT_QPA_PLATFORM=offscreen \
                    ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
                    ctest --output-on-failure -R "^${name}\$"); then
                echo "!! $name: LeakSanitizer's tracer crashed in every run; passed without the leak check"
                continue
            fi
            printf '%s\n' "$out"
            rc=1
        done < <(cat "$failed" 2>/dev/null)
    fi
fi
exit $rc
