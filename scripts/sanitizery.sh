#!/usr/bin/env bash
# Builds the unit tests and the fuzz targets with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own ($1, default
# build-asan), runs the unit tests (the Python modules run in the normal build
# only), then fuzzes every target at once for a fixed time. Any finding fails
# the run: a sanitizer report ends its program (UBSan does not recover), a
# fuzz target's crash, leak or failed property ends the target.
#
# clang is used when present (the fuzz targets need its libFuzzer); with g++
# the fuzz targets only run their seeds, as the unit tests do.
#
#   REDUZ_FUZZ_SEKUNDY   seconds each fuzz target runs (default 25)
#   REDUZ_JOBY           parallel build jobs (default: the number of cores)
#
# What a fuzz target found is kept in <build>/fuzz/<target>/ (the input that
# failed is crash-*, leak-*, oom-* or timeout-*): run the target with that file
# as its only argument to see it again.
set -euo pipefail
cd "$(dirname "$0")/.."
ZRODLA="$PWD"
BUILD="${1:-build-asan}"
SEKUNDY="${REDUZ_FUZZ_SEKUNDY:-25}"
JOBY="$(( $(nproc) > 8 ? 8 : $(nproc) ))"

KOMPILATOR=()
if command -v clang++ >/dev/null 2>&1; then
  KOMPILATOR=(-DCMAKE_CXX_COMPILER=clang++)
fi
# The tests sign in on the stand-in access service, as in scripts/testy.sh.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREDUZ_SANITIZERY=ON \
  -DREDUZ_HOST_ACCESS=access.reduz.test "${KOMPILATOR[@]}"
cmake --build "$BUILD" --parallel "${REDUZ_JOBY:-$(nproc)}"
BUILD="$(cd "$BUILD" && pwd)"

# Every report ends the program with a failing status, and is also written
# to a file in $RAPORTY, so that a finding in a child process whose status a
# test does not look at still fails the run.
RAPORTY="$BUILD/raporty-sanitizerow"
rm -rf "$RAPORTY"
mkdir -p "$RAPORTY"
# Leaks are looked for. The suppressions name third-party libraries only;
# what our code allocates and loses is still reported.
cat >"$BUILD/lsan.supp" <<'KONIEC'
# Chromium, inside Qt's web engine, keeps objects to the end of the process.
leak:libQt6WebEngineCore.so
# fontconfig's configuration, read once for Qt's font database.
leak:libfontconfig.so
# A coroutine still waiting in one of QCoro's awaiters (a timer, a signal, a
# reply) when the program ends: a loop asleep at exit, not memory lost on
# the way. Its frame is reachable from the awaiter only.
leak:libQCoro6Core.so
KONIEC
# new_delete_type_mismatch=0: Chromium frees some of its own objects with a
# size other than the one it allocated, and the check cannot be narrowed to
# one library.
OPCJE_ASAN="detect_leaks=1:new_delete_type_mismatch=0:detect_stack_use_after_return=1:check_initialization_order=1:exitcode=86"
OPCJE_UBSAN="halt_on_error=1:print_stacktrace=1:exitcode=87"
export LSAN_OPTIONS="suppressions=$BUILD/lsan.supp:print_suppressions=0"
# Qt's offscreen platform would load the GL driver through GLX for the web
# engine; no test draws with GL there, and the driver leaks at start-up and is
# unloaded before the leak check, where it can no longer be named.
export QT_QPA_OFFSCREEN_NO_GLX=1

# The tests that draw on an X display (the xcb platform, for themselves, through
# the web-engine tests' set-up or for the processes they start, or an X server
# of their own) need that GL driver; they run without the leak check for that
# reason, and with every other one.
NA_EKRANIE="$(grep -lE '"xcb"|WlasnyEkran|przygotujSilnikWeb|uruchomZPrzegladarka' tests/test_*.cpp \
  | xargs -r -n1 basename | sed 's/\.cpp$//' | paste -sd'|' -)"

status=0
testy() {   # <extra ASan options> <ctest arguments...>
  local dodatkowe="$1"
  shift
  (cd "$BUILD" && \
    ASAN_OPTIONS="$OPCJE_ASAN$dodatkowe:log_path=$RAPORTY/asan" UBSAN_OPTIONS="$OPCJE_UBSAN:log_path=$RAPORTY/ubsan" \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 900 -j "$JOBY" "$@") || status=1
}
if [ -n "$NA_EKRANIE" ]; then
  testy "" -E "^py_|^($NA_EKRANIE)\$"
  testy ":detect_leaks=0" -R "^($NA_EKRANIE)\$"
else
  testy "" -E '^py_'
fi
if compgen -G "$RAPORTY/*" >/dev/null; then
  echo "Sanitizer reports:"
  for r in "$RAPORTY"/*; do
    echo "== $r"
    head -n 80 "$r"
  done
  status=1
fi
[ "$status" -eq 0 ] || exit "$status"

# The fuzzing proper, for libFuzzer builds.
if [ "${#KOMPILATOR[@]}" -eq 0 ]; then
  echo "No clang: the fuzz targets ran their seeds only."
  exit 0
fi
CELE=("$BUILD"/tests/fuzz/fuzz_*)
# Reports go to each target's own log here.
export ASAN_OPTIONS="$OPCJE_ASAN"
export UBSAN_OPTIONS="$OPCJE_UBSAN"
WYNIKI="$BUILD/fuzz"
rm -rf "$WYNIKI"
echo "Fuzzing ${#CELE[@]} targets for ${SEKUNDY} s each"
declare -A PROCESY
for cel in "${CELE[@]}"; do
  nazwa="$(basename "$cel")"
  nazwa="${nazwa#fuzz_}"
  mkdir -p "$WYNIKI/$nazwa/korpus"
  # New inputs go to the run's own corpus; the seed folder is only read.
  QT_QPA_PLATFORM=offscreen "$cel" -max_total_time="$SEKUNDY" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$WYNIKI/$nazwa/" \
    "$WYNIKI/$nazwa/korpus" "$ZRODLA/tests/fuzz/seeds/$nazwa" >"$WYNIKI/$nazwa/dziennik.txt" 2>&1 &
  PROCESY[$nazwa]=$!
done
NIEUDANE=()
for nazwa in "${!PROCESY[@]}"; do
  if wait "${PROCESY[$nazwa]}"; then
    echo "fuzz $nazwa: $(grep -E '^stat::number_of_executed_units' "$WYNIKI/$nazwa/dziennik.txt" | awk '{print $2}') inputs, no finding"
  else
    NIEUDANE+=("$nazwa")
    echo "fuzz $nazwa: FINDING"
    grep -v -E '^#[0-9]+' "$WYNIKI/$nazwa/dziennik.txt" | tail -n 60
  fi
done
if [ "${#NIEUDANE[@]}" -gt 0 ]; then
  echo "Fuzz findings in: ${NIEUDANE[*]} (inputs kept in $WYNIKI/<target>/)"
  exit 1
fi
