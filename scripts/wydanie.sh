#!/usr/bin/env bash
# Makes a release: builds the bundle (or takes a built one), signs it with the
# developer's key, countersigns it as the release authority, zips it as the
# update archive and writes the matching wersja.json.
#
#   scripts/wydanie.sh --klucz-podpisu DEV.key --klucz-wydania AUTHORITY.key \
#       [--wersja 1.2.0 --numer 57] [--minimalna 50] [--smak flavour.json] \
#       [--build DIR] [--z-pakietu Reduz.app] [--wyjscie DIR]
#
# The keys are Ed25519 private keys in PEM files (openssl genpkey -algorithm
# ed25519) kept outside the repository; a key file that git would track is
# refused. The build fixes the authority's public key into its assessment tool,
# so the bundle accepts only updates countersigned by the same authority.
# With --z-pakietu the given built bundle is released as it is (its version and
# build number are read from its property list; its assessment tool must
# already carry the authority's public key).
#
# A bundle that carries the demo certificate authority (Resources/demo-ca.pem,
# which a build folder reused from a demo build may still hold) is refused: a
# release trusts no authority but the system's. The released copy is closed to
# others (no item writable by group or others, whatever the umask of the
# build), as the signature check requires.
#
# Output (default: wydanie/ in the current folder): Reduz-<version>-<build>.zip
# and wersja.json {"wersja", "numer", "minimalna", "plik", "sha256"}.
set -euo pipefail

ZRODLA="$(cd "$(dirname "$0")/.." && pwd)"
KLUCZ_PODPISU=""
KLUCZ_WYDANIA=""
WERSJA=""
NUMER=""
MINIMALNA=0
SMAK=""
BUILD="$ZRODLA/build-wydanie"
PAKIET=""
WYJSCIE="$PWD/wydanie"

blad() {
  echo "wydanie: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --klucz-podpisu) KLUCZ_PODPISU="$2"; shift 2 ;;
    --klucz-wydania) KLUCZ_WYDANIA="$2"; shift 2 ;;
    --wersja) WERSJA="$2"; shift 2 ;;
    --numer) NUMER="$2"; shift 2 ;;
    --minimalna) MINIMALNA="$2"; shift 2 ;;
    --smak) SMAK="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --z-pakietu) PAKIET="$2"; shift 2 ;;
    --wyjscie) WYJSCIE="$2"; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) blad "unknown argument: $1" ;;
  esac
done

[ -n "$KLUCZ_PODPISU" ] || blad "--klucz-podpisu is required"
[ -n "$KLUCZ_WYDANIA" ] || blad "--klucz-wydania is required"
[[ "$MINIMALNA" =~ ^[0-9]+$ ]] || blad "--minimalna must be a whole number"

# A private key never goes where git would pick it up.
for klucz in "$KLUCZ_PODPISU" "$KLUCZ_WYDANIA"; do
  [ -f "$klucz" ] || blad "no such key file: $klucz"
  pelna="$(realpath "$klucz")"
  case "$pelna" in
    "$ZRODLA"/*)
      if ! git -C "$ZRODLA" check-ignore -q "$pelna" 2>/dev/null; then
        blad "refusing a key inside the repository that git would track: $klucz"
      fi ;;
  esac
  openssl pkey -in "$klucz" -noout 2>/dev/null || blad "not a private key: $klucz"
done

PRACA="$(mktemp -d "${TMPDIR:-/tmp}/reduz-wydanie-XXXXXX")"
trap 'rm -rf "$PRACA"' EXIT

if [ -z "$PAKIET" ]; then
  [[ "$NUMER" =~ ^[0-9]+$ ]] || blad "--numer (a whole number) is required to build"
  [ -n "$WERSJA" ] || blad "--wersja is required to build"
  openssl pkey -in "$KLUCZ_WYDANIA" -pubout -out "$PRACA/wydanie.pub.pem"
  mkdir -p "$BUILD"
  cp "$PRACA/wydanie.pub.pem" "$BUILD/klucz-wydania.pub.pem"
  ARGS=(-DCMAKE_BUILD_TYPE=Release -DREDUZ_TESTY=OFF -DREDUZ_WERSJA="$WERSJA" -DREDUZ_BUILD="$NUMER"
        -DREDUZ_KLUCZ_WYDANIA="$BUILD/klucz-wydania.pub.pem" -DREDUZ_DEMO_CA=
        -DREDUZ_HOST_ACCESS=reduz.cloudflareaccess.com)
  if [ -n "$SMAK" ]; then
    ARGS+=(-DREDUZ_SMAK="$(realpath "$SMAK")")
  else
    ARGS+=(-DREDUZ_SMAK=)
  fi
  cmake -S "$ZRODLA" -B "$BUILD" -G Ninja "${ARGS[@]}"
  cmake --build "$BUILD" --parallel "$(nproc)"
  PAKIET="$BUILD/Reduz.app"
fi
[ -d "$PAKIET/Contents/MacOS" ] || blad "not a bundle: $PAKIET"
if [ -e "$PAKIET/Contents/Resources/demo-ca.pem" ] || [ -L "$PAKIET/Contents/Resources/demo-ca.pem" ]; then
  blad "the bundle carries the demo certificate authority (Contents/Resources/demo-ca.pem): build the release with an empty REDUZ_DEMO_CA: $PAKIET"
fi

# The bundle's version and build number, from its own property list.
read -r WERSJA NUMER < <(python3 -B - "$PAKIET/Contents/Info.plist" <<'EOF'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    d = plistlib.load(f)
w, n = d.get("CFBundleShortVersionString"), d.get("CFBundleVersion")
if not isinstance(w, str) or not isinstance(n, str) or not n.isdigit() or " " in w:
    sys.exit("the property list lacks a version or a decimal build number")
print(w, n)
EOF
)
[ -n "${NUMER:-}" ] || blad "cannot read the version and build number of $PAKIET"

# Sign and countersign a copy, with the bundle's own tools.
NARZEDZIA="$PAKIET/Contents/MacOS"
mkdir -p "$PRACA/pakiet"
cp -a "$PAKIET" "$PRACA/pakiet/Reduz.app"
CEL="$PRACA/pakiet/Reduz.app"
find "$CEL" ! -type l -perm /022 -exec chmod go-w {} +
"$NARZEDZIA/codesign" --force --sign "$KLUCZ_PODPISU" "$CEL"
"$NARZEDZIA/codesign" --notarize "$KLUCZ_WYDANIA" "$CEL"
"$NARZEDZIA/codesign" --verify --strict --deep "$CEL"
OCENA="$("$NARZEDZIA/spctl" --assess --type execute -vv "$CEL" 2>&1)" \
  || blad "the assessment rejects the release (does this build carry the authority's key?): $OCENA"
grep -q '^source=Notarized Developer ID$' <<<"$OCENA" || blad "the assessment does not name a notarised release"

mkdir -p "$WYJSCIE"
PLIK="Reduz-$WERSJA-$NUMER.zip"
"$NARZEDZIA/ditto" -c -k --keepParent "$CEL" "$WYJSCIE/$PLIK"
SHA="$(openssl dgst -sha256 -r "$WYJSCIE/$PLIK" | cut -d' ' -f1)"
python3 -B - "$WERSJA" "$NUMER" "$MINIMALNA" "$PLIK" "$SHA" > "$WYJSCIE/wersja.json.tmp" <<'EOF'
import json, sys
w, n, m, p, s = sys.argv[1:]
print(json.dumps({"wersja": w, "numer": int(n), "minimalna": int(m), "plik": p, "sha256": s},
                 ensure_ascii=False, indent=2))
EOF
mv "$WYJSCIE/wersja.json.tmp" "$WYJSCIE/wersja.json"
echo "$WYJSCIE/$PLIK"
echo "$WYJSCIE/wersja.json"
