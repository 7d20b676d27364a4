#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (through sudo when not root),
# then configures and builds into the folder given as $1 (default: build).
# Extra arguments are passed to cmake's configure step. With --pakiety it only
# installs the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
shift || true

PAKIETY=(cmake ninja-build g++ pkg-config python3 openssl
  qt6-base-dev qt6-webengine-dev qt6-svg-dev qcoro-qt6-dev libarchive-dev libssl-dev libgl-dev libsqlite3-0
  xvfb xauth xdotool libnss3-tools dbus dbus-x11 fonts-dejavu-core
  libglib2.0-bin python3-dbus python3-gi clang libclang-rt-14-dev xdg-utils
  qt6-image-formats-plugins)
# The test setup names more (REDUZ_PAKIETY_TESTOW, from scripts/testy.sh).
read -r -a PAKIETY_TESTOW <<< "${REDUZ_PAKIETY_TESTOW:-}"
PAKIETY+=("${PAKIETY_TESTOW[@]}")

brakujace=()
for p in "${PAKIETY[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || brakujace+=("$p")
done
if [ "${#brakujace[@]}" -gt 0 ]; then
  echo "Installing: ${brakujace[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${brakujace[@]}"
fi

[ "$BUILD" = "--pakiety" ] && exit 0

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD" --parallel "$(nproc)"
