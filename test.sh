#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test; then runs them again in an optimised build without sanitizers, where
# the optimiser's own behaviour shows. Prints the wall time of each phase at
# the end, whether the run passed or not.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=$(nproc)
PHASES=()
START=$SECONDS

report() {
  local status=$?
  echo
  echo "test.sh: wall time of each phase (${JOBS} jobs)"
  local line
  for line in "${PHASES[@]}"; do echo "  $line"; done
  printf '  %-18s %5d s\n' "total" $((SECONDS - START))
  [ "$status" -eq 0 ] || echo "test.sh: failed (exit code $status)"
}
trap report EXIT

# phase NAME COMMAND...: runs the command and records its wall time.
phase() {
  local name=$1
  shift
  local phase_start=$SECONDS
  local rc=0
  "$@" || rc=$?
  PHASES+=("$(printf '%-18s %5d s' "$name" $((SECONDS - phase_start)))")
  return $rc
}

phase "install" ./scripts/install-deps.sh

BUILD=build/asan
phase "asan build" bash -c "cmake -S . -B '$BUILD' -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIVANE_SANITIZE=ON -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=OFF && cmake --build '$BUILD' -j '$JOBS'"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

phase "asan tests" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# The optimised build also compiles the benchmarks (never runs them), so
# the build that run.sh makes cannot break unnoticed.
RELEASE=build/release-tests
phase "optimised build" bash -c "cmake -S . -B '$RELEASE' -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DBRIVANE_SANITIZE=OFF -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=ON && \
  cmake --build '$RELEASE' -j '$JOBS'"
phase "optimised tests" ctest --test-dir "$RELEASE" --output-on-failure -j "$JOBS"
