#!/usr/bin/env python3
"""Keeps the Claude desktop application's session presets in line with the
installed workshops.

    python3 presety_claude.py zastosuj

The presets file is "ccd-session-presets.json" in the application's support
folder ("~/.config/Claude" on Linux). Its accounts ("byAccount") each hold a
list of presets; a preset opens a session in a folder
({"kind": "local", "cwd": …}). This script owns the presets whose id begins
with "fenk-": for every account there is one for each workshop prepared for
Claude ("fenk-<fenk id>", named after the fenk, opening in its workshop), and
none for a workshop that is gone. Every other preset, and every other key of
a preset of ours (settings, last use), stays as it is.

It writes only when the content changes (every write makes the application
look at the file again), atomically, keeping the file's mode; it does nothing
when the file is missing, unreadable or not what it expects.

The install folder is FENK_DOM when set, else the flavour's install folder
named in the bundle's property list ("REDUZSmak" → "katalog_domowy"), else
"Reduz", in the home folder.

It prints one JSON object: {"plik": <path>, "zmieniono": true|false} and,
when it did nothing, "powod".
"""

import copy
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import warsztat  # noqa: E402
import wspolne  # noqa: E402

NAZWA_PLIKU = "ccd-session-presets.json"
PREFIKS = warsztat.PREFIKS_PRESETU


def plik_presetow(home=None):
    return os.path.join(warsztat.katalog_claude(home or None), NAZWA_PLIKU)


def katalog_instalacji():
    return warsztat.katalog_warsztatow()


def nasz(preset):
    return isinstance(preset, dict) and isinstance(preset.get("id"), str) and preset["id"].startswith(PREFIKS)


def docelowe(warsztaty):
    """{preset id: (name, workshop path)} for the workshops prepared for Claude
    (a workshop whose assistant is unknown gets none)."""
    return {PREFIKS + w.id: (w.opis["nazwa"], w.sciezka) for w in warsztaty
            if warsztat.ide_warsztatu(w) == "claude"}


def uzgodnij(presety, cele):
    """The new list of one account: its own presets as they are, ours kept
    in place and corrected, ours for workshops that are gone left out, the
    missing ones appended in id order."""
    wynik, widziane = [], set()
    for p in presety:
        if not nasz(p):
            wynik.append(p)
            continue
        if p["id"] not in cele or p["id"] in widziane:
            continue
        widziane.add(p["id"])
        nazwa, sciezka = cele[p["id"]]
        nowy = dict(p)
        nowy["name"] = nazwa
        cel = dict(p["target"]) if isinstance(p.get("target"), dict) else {}
        cel["kind"] = "local"
        cel["cwd"] = sciezka
        nowy["target"] = cel
        wynik.append(nowy)
    for pid in sorted(cele):
        if pid not in widziane:
            nazwa, sciezka = cele[pid]
            wynik.append({"id": pid, "name": nazwa, "target": {"kind": "local", "cwd": sciezka}})
    return wynik


def zastosuj_do(dane, cele):
    """The whole file with every account brought in line; None when the
    file's shape is not the one expected (nothing is then written)."""
    if not isinstance(dane, dict) or not isinstance(dane.get("byAccount"), dict):
        return None
    nowe = copy.deepcopy(dane)
    for konto, wpis in nowe["byAccount"].items():
        if not isinstance(wpis, dict):
            continue
        presety = wpis.get("presets", [])
        if not isinstance(presety, list):
            continue
        wpis["presets"] = uzgodnij(presety, cele)
    return nowe


def zastosuj(sciezka=None, katalog=None):
    """(changed, reason when nothing was done)."""
    sciezka = sciezka or plik_presetow()
    # The target of a link is what the application reads; the link stays.
    sciezka = os.path.realpath(sciezka)
    try:
        with open(sciezka, "rb") as f:
            surowe = f.read()
            st = os.fstat(f.fileno())
        dane = json.loads(surowe.decode("utf-8"))
    except FileNotFoundError:
        return False, "brak pliku"
    except (OSError, ValueError) as e:
        return False, "nieczytelny: %s" % (getattr(e, "strerror", None) or e)
    nowe = zastosuj_do(dane, docelowe(warsztat.warsztaty(katalog or katalog_instalacji())))
    if nowe is None:
        return False, "nieznany układ pliku"
    if nowe == dane:
        return False, None
    tekst = json.dumps(nowe, ensure_ascii=False, indent=2) + "\n"
    wspolne.zapisz_atomowo(sciezka, tekst.encode("utf-8"), st.st_mode & 0o7777)
    return True, None


def main(argv):
    if argv != ["zastosuj"]:
        wspolne.wypisz({"blad": "użycie: presety_claude.py zastosuj"})
        return 2
    sciezka = plik_presetow()
    try:
        zmieniono, powod = zastosuj(sciezka)
    except OSError as e:
        wspolne.wypisz({"plik": sciezka, "blad": e.strerror or str(e)})
        return 1
    wynik = {"plik": sciezka, "zmieniono": zmieniono}
    if powod:
        wynik["powod"] = powod
    wspolne.wypisz(wynik)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
