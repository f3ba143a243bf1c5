#!/usr/bin/env bash
# Configures and builds the sanitizer build folder (Debug at -O1 keeps it quick) and exports the
# sanitizer options for what runs after it. Sourced by test.sh after setup.sh.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ASAN_BUILD="${ASAN_BUILD_DIR:-$ROOT/build-asan}"
# Line tables are enough for the sanitizers' reports (function, file and line of every frame) and
# keep this build folder a fraction of the size full debug information makes it.
SAN_FLAGS="-O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
# Leaks are reported for our code only: the suppressions name system libraries alone.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_odr_violation=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/scripts/ubsan.supp"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNIX_BENCHMARKS=OFF \
    -DTARNIX_SHARED_AREAS=ON \
    -DCMAKE_CXX_FLAGS="$SAN_FLAGS" -DCMAKE_CXX_FLAGS_DEBUG="" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$ASAN_BUILD" --parallel "$(nproc)"
