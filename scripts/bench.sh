#!/usr/bin/env bash
# Builds every benchmark (each bench_* target) in release mode in a build
# folder of its own, $1 (default: build-bench), and runs them one after the
# other, printing each figure line of a benchmark as "<benchmark>: <line>" on
# standard output; their notes on standard error pass through as they are.
# The benchmarks print their figures and never judge the timing; this script
# ends with status 1 when the build fails or a benchmark did not end with
# status 0, and says which. ZADANIA sets the build's parallel jobs (default 4).
# Without a display the benchmarks run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
ZADANIA="${ZADANIA:-4}"

# What the build says goes to standard error, so the figures stand alone.
scripts/przygotuj.sh --pakiety >&2
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2

# Every bench_* target the build knows, without the helpers CMake adds to each.
mapfile -t CELE < <(cmake --build "$BUILD" --target help \
  | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p' \
  | grep -Ev '_autogen(_timestamp_deps)?$' | sort -u)
if [ "${#CELE[@]}" -eq 0 ]; then
  echo "no bench_* target in $BUILD" >&2
  exit 1
fi
cmake --build "$BUILD" --parallel "$ZADANIA" --target "${CELE[@]}" >&2

EKRAN=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  EKRAN=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi

nieudane=()
for cel in "${CELE[@]}"; do
  program="$(find "$BUILD" -type f -name "$cel" -perm -u+x -print -quit)"
  if [ -z "$program" ]; then
    echo "$cel: not built" >&2
    nieudane+=("$cel")
    continue
  fi
  set +e
  "${EKRAN[@]}" "$program" | sed -u "s/^/$cel: /"
  kod="${PIPESTATUS[0]}"
  set -e
  if [ "$kod" -ne 0 ]; then
    echo "$cel: ended with status $kod" >&2
    nieudane+=("$cel")
  fi
done

if [ "${#nieudane[@]}" -gt 0 ]; then
  echo "benchmarks that did not end with status 0: ${nieudane[*]}" >&2
  exit 1
fi
