#!/usr/bin/env bash
# Sets up, builds and runs every test (under Xvfb, since some need a display).
# With --sanitizery it then also builds the unit tests and the fuzz targets
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan, runs the
# tests there and fuzzes each target for a short time (scripts/sanitizery.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZERY=0
for a in "$@"; do
  case "$a" in
    --sanitizery) SANITIZERY=1 ;;
    *) echo "usage: scripts/testy.sh [--sanitizery]" >&2; exit 2 ;;
  esac
done
# The tests also validate desktop files and run a tray host and a notification server.
REDUZ_PAKIETY_TESTOW="desktop-file-utils trayer dunst" scripts/przygotuj.sh build -DREDUZ_HOST_ACCESS=access.reduz.test
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 900 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))")
if [ "$SANITIZERY" -eq 1 ]; then
  scripts/sanitizery.sh build-asan
fi
