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
    (cd "$ASAN_BUILD" &&
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" \
            --repeat until-pass:2 "${args[@]}") || rc=1
fi
exit $rc
