#!/usr/bin/env bash
# Sets up, builds and starts Reduz against the local stand-ins of the gate, the
# access service and the web application (behind the access service, so the
# window opens on the sign-in inside its browser): a demo bundle whose flavour
# names the stand-in hosts and trusts the stand-ins' certificate authority,
# run with its own HOME
# (build-demo/home). The stand-ins keep their certificate authority and their
# token-signing secret and record in build-demo/sekrety (mode 0700, files
# 0600), so a session signed in at one run is still good at the next. Without
# a display it runs under xvfb-run. Ending this command stops everything it
# started.
set -euo pipefail
cd "$(dirname "$0")/.."
ZRODLA="$PWD"
scripts/przygotuj.sh --pakiety

DEMO="$ZRODLA/build-demo"
STANDIN="$DEMO/standin"
mkdir -p "$STANDIN" "$DEMO/home"
rm -f "$STANDIN/gotowe.json"

python3 -B tests/standin/serwery.py --katalog "$STANDIN" --sekrety "$DEMO/sekrety" \
  > "$STANDIN/serwery.log" 2>&1 &
SERWERY=$!
trap 'kill "$SERWERY" 2>/dev/null || true; wait "$SERWERY" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -f "$STANDIN/gotowe.json" ] && break
  kill -0 "$SERWERY" 2>/dev/null || { cat "$STANDIN/serwery.log"; exit 1; }
  sleep 0.1
done
[ -f "$STANDIN/gotowe.json" ] || { echo "the stand-in servers did not start"; exit 1; }
PROXY=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["proxy"])' "$STANDIN/gotowe.json")
STER=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sterowanie"])' "$STANDIN/gotowe.json")
CA="$STANDIN/ca.pem"
python3 - "$STER" scripts/demo-scenariusz.json <<'PY'
import json, sys, urllib.request
body = open(sys.argv[2], "rb").read()
req = urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/scenariusz", data=body,
                             headers={"Content-Type": "application/json"}, method="POST")
urllib.request.urlopen(req, timeout=10).read()
PY

scripts/przygotuj.sh "$DEMO/bundle" -DREDUZ_TESTY=OFF \
  -DREDUZ_SMAK="$ZRODLA/scripts/demo-smak.json" -DREDUZ_DEMO_CA="$CA" -DREDUZ_HOST_ACCESS=access.reduz.test \
  -DREDUZ_WEB_HOST=okno.reduz.test

# The web engine trusts the authority through the NSS database of this HOME.
export HOME="$DEMO/home"
mkdir -p "$HOME/.pki/nssdb"
[ -f "$HOME/.pki/nssdb/cert9.db" ] || certutil -d "sql:$HOME/.pki/nssdb" -N --empty-password
certutil -d "sql:$HOME/.pki/nssdb" -D -n reduz-standin >/dev/null 2>&1 || true
certutil -d "sql:$HOME/.pki/nssdb" -A -t "C,," -n reduz-standin -i "$CA"

export https_proxy="http://127.0.0.1:$PROXY" HTTPS_PROXY="http://127.0.0.1:$PROXY"
unset no_proxy NO_PROXY http_proxy HTTP_PROXY
export SSL_CERT_FILE="$CA"          # the installer script's download trusts it too
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$DEMO/runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The web engine's sandbox cannot run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

APP="$DEMO/bundle/Reduz.app/Contents/MacOS/Reduz"
echo "Reduz runs with HOME=$HOME; the workshop lands in $HOME/Reduz/<fenk>."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x900x24" "$APP" "$@"
else
  "$APP" "$@"
fi
