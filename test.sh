#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test; then runs them again in an optimised build without sanitizers, where
# the optimiser's own behaviour shows.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD=build/asan
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIVANE_SANITIZE=ON -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# The optimised build also compiles the benchmarks (never runs them), so
# the build that run.sh makes cannot break unnoticed.
RELEASE=build/release-tests
cmake -S . -B "$RELEASE" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DBRIVANE_SANITIZE=OFF -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=ON
cmake --build "$RELEASE" -j "$JOBS"
ctest --test-dir "$RELEASE" --output-on-failure -j "$JOBS"
