#!/usr/bin/env bash
# Installs what is missing, makes a Release build and starts HDR Brivane.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANE_TESTS=OFF -DBRIVANE_BENCH=ON
cmake --build "$BUILD" -j "$(nproc)"

PROGRAM="$BUILD/bin/HDR Brivane"
if [ ! -x "$PROGRAM" ]; then
  echo "run.sh: $PROGRAM was not built." >&2
  exit 2
fi
# Idle OpenMP threads sleep instead of spinning: the program runs beside
# other work and its pools start and stop often.
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-PASSIVE}"
# Pictures are large and short-lived: malloc asks for huge pages for its
# large blocks, which makes their first touch several times cheaper (a 24 MP
# raw development here: 1.6 s down to 0.9 s).
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
# The program works in its own folder: file arguments are made absolute first.
ARGS=()
for arg in "$@"; do
  if [ -e "$arg" ]; then
    ARGS+=("$(realpath -s -- "$arg")")
  else
    ARGS+=("$arg")
  fi
done
cd "$BUILD/bin"
exec "./HDR Brivane" ${ARGS[@]+"${ARGS[@]}"}
