#!/usr/bin/env python3
"""The IDE fix: checks the settings that Codex and Claude need in every local
workshop, applies by itself what is safe (a missing settings file of the
workshop is created as the installer makes it), and proposes text fragments
for the rest.  A workshop without a readable manifest (its assistant is
unknown) is listed with both sides answered as "nie_umiem".

    napraw_ide.py zastosuj
        the measurement: one JSON object on the standard output
        {"toolkit_jest", "warsztaty": [...], "naniesione", "nie_umiem_zapis", "pominiete"}
    napraw_ide.py popraw --plik F --fragmenty-json A
        adds the fragments of A (a JSON array of {"plik": F, "tresc": text})
        that F is missing; answers {"zmienione": [...], "kopia": backup} or
        {"blad": text}

"popraw" changes only the assistants' settings files of the workshops and the
assistants' own settings in the home folder, never through a link, only adds
what is missing (a TOML key, a JSON key or list entry), checks that the result
still reads and holds everything it held before, and keeps a backup of the
file beside it.
"""

import datetime
import errno
import json
import os
import re
import shutil
import stat
import sys
import tomllib

import warsztat
import wspolne

WSPOLNE_BRAMY = warsztat.BRAMY_WSPOLNE

TEKSTY = {
    "nie_dotyczy": ("warsztat jest przygotowany dla asystenta {ide}", "the workshop is prepared for {ide}"),
    "persona": ("plik instrukcji {plik}", "the instruction file {plik}"),
    "persona_ok": ("jest ({n} B)", "present ({n} B)"),
    "persona_brak": ("nie ma go", "it is missing"),
    "persona_brak_s": ("zainstaluj fenka ponownie", "install the fenk again"),
    "persona_duza": ("ma {n} B, a Codex czyta tylko pierwsze {limit} B", "it has {n} B, but Codex reads only the first {limit} B"),
    "persona_duza_s": ("skróć plik albo przenieś część do innych plików", "shorten it or move parts into other files"),
    "ustawienia": ("ustawienia warsztatu {plik}", "the workshop settings {plik}"),
    "ustawienia_ok": ("są i dają się odczytać", "present and readable"),
    "ustawienia_nowe": ("nie było ich; założone tak, jak robi to instalator", "they were missing; created as the installer makes them"),
    "ustawienia_brak": ("nie ma ich, a nie udało się ich założyć", "they are missing and could not be created"),
    "ustawienia_brak_s": ("zainstaluj fenka ponownie", "install the fenk again"),
    "ustawienia_zle": ("nie dają się odczytać: {powod}", "they cannot be read: {powod}"),
    "ustawienia_zle_s": ("popraw plik ręcznie", "fix the file by hand"),
    "zaufanie": ("zaufany projekt w {plik}", "trusted project in {plik}"),
    "zaufanie_ok": ("Codex ufa temu warsztatowi", "Codex trusts this workshop"),
    "zaufanie_brak": ("Codex nie ufa temu warsztatowi, więc pomija jego .codex/config.toml",
                      "Codex does not trust this workshop, so it ignores its .codex/config.toml"),
    "zaufanie_brak_s": ("dodaj wpis zaufanego projektu (poprawka niżej)", "add the trusted-project entry (fix below)"),
    "zaufanie_inne": ("wpis tego warsztatu ma trust_level = {wartosc}", "this workshop's entry has trust_level = {wartosc}"),
    "zaufanie_inne_s": ("to Twoje ustawienie; zmień je ręcznie na \"trusted\", jeśli chcesz", "that is your setting; change it to \"trusted\" by hand if you want"),
    "recznie_s": ("dodaj ręcznie do {plik}: {tresc}", "add by hand to {plik}: {tresc}"),
    "uprawnienia": ("uprawnienia w {plik}", "permissions in {plik}"),
    "uprawnienia_ok": ("są wszystkie, których potrzebują sesje", "all that the sessions need are there"),
    "uprawnienia_brak": ("brakuje: {lista}", "missing: {lista}"),
    "uprawnienia_brak_s": ("dodaj je do permissions.allow", "add them to permissions.allow"),
    "wlasne": ("Twoje ustawienia {plik}", "your settings {plik}"),
    "wlasne_brak": ("nie ma ich; obowiązują domyślne", "there are none; the defaults apply"),
    "nie_czytam": ("nie mogę odczytać {plik}: {powod}", "cannot read {plik}: {powod}"),
    "obcy": ("{nazwa}: to nie jest warsztat fenka", "{nazwa}: not a fenk workshop"),
    "bez_opisu": ("nie mogę tego sprawdzić: warsztat nie ma czytelnego opisu ({plik}), więc nie wiem, "
                  "dla jakiego asystenta go przygotowano",
                  "cannot check this: the workshop has no readable manifest ({plik}), so the assistant it was "
                  "prepared for is unknown"),
    "zalozono": ("{nazwa}: {plik}", "{nazwa}: {plik}"),
    "nie_zalozono": ("{nazwa}: {plik} ({powod})", "{nazwa}: {plik} ({powod})"),

    "argumenty": ("użycie: napraw_ide.py zastosuj | popraw --plik F --fragmenty-json A",
                  "usage: napraw_ide.py zastosuj | popraw --plik F --fragmenty-json A"),
    "brak_domu": ("nie znam folderu domowego (HOME).", "the home folder (HOME) is unknown."),
    "poza_lista": ("nie poprawiam {plik}: to nie jest plik ustawień asystenta w warsztacie ani w Twoich ustawieniach.",
                   "not changing {plik}: it is not an assistant's settings file in a workshop or in your settings."),
    "dowiazanie": ("nie poprawiam {plik}: prowadzi do niego dowiązanie ({czesc}).",
                   "not changing {plik}: the way to it goes through a link ({czesc})."),
    "nie_plik": ("nie poprawiam {plik}: to nie jest zwykły plik.", "not changing {plik}: it is not a regular file."),
    "zle_fragmenty": ("fragmenty muszą być tablicą JSON obiektów z „plik” równym {plik} i niepustą „tresc”.",
                      "the fragments must be a JSON array of objects whose \"plik\" is {plik} and \"tresc\" is not empty."),
    "zly_fragment": ("fragment nie jest poprawnym {format}: {powod}", "a fragment is not valid {format}: {powod}"),
    "zly_plik": ("{plik} nie jest poprawnym {format} ({powod}); popraw go ręcznie.",
                 "{plik} is not valid {format} ({powod}); fix it by hand."),
    "konflikt": ("nie da się dopisać {co} do {plik} bez zmiany istniejących wierszy; dopisz to ręcznie.",
                 "cannot add {co} to {plik} without changing its existing lines; add it by hand."),
    "zapis": ("nie udało się zapisać {plik}: {powod}", "could not write {plik}: {powod}"),
    "nieoczekiwany": ("nieoczekiwany błąd: {powod}", "unexpected error: {powod}"),
}


Blad = wspolne.Blad

PL = wspolne.polski()


def t(klucz, **argumenty):
    pl, en = TEKSTY[klucz]
    return (pl if PL else en).format(**argumenty)


def _dom():
    dom = os.environ.get("HOME", "")
    if not dom or not os.path.isabs(dom):
        raise Blad("brak_domu")
    return os.path.normpath(dom)


def _codex_dom():
    """Codex's own folder (warsztat.katalog_codex); the home folder must be
    known only when CODEX_HOME does not name it."""
    wlasny = warsztat.katalog_codex(dom="")
    return wlasny if os.path.isabs(wlasny) else warsztat.katalog_codex(_dom())


# --- files, never through a link --------------------------------------------

class Dowiazanie(Exception):
    def __init__(self, czesc):
        super().__init__(czesc)
        self.czesc = czesc


def _katalog(baza, czesci, tworz, tryb=0o755):
    """A descriptor of the folder baza/czesci…, opened one part at a time
    without following a link (missing parts are made when `tworz`). None
    when a part is missing and not made; Dowiazanie when one is a link or
    not a folder."""
    fd = os.open(baza, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        for czesc in czesci:
            try:
                nowy = os.open(czesc, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=fd)
            except FileNotFoundError:
                if not tworz:
                    os.close(fd)
                    return None
                os.mkdir(czesc, tryb, dir_fd=fd)
                nowy = os.open(czesc, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=fd)
            except OSError as e:
                if e.errno in (errno.ELOOP, errno.ENOTDIR):
                    raise Dowiazanie(czesc)
                raise
            os.close(fd)
            fd = nowy
        return fd
    except BaseException:
        try:
            os.close(fd)
        except OSError:
            pass
        raise


def _utworz(baza, rel, dane, tryb=0o644):
    """Creates baza/rel only when nothing lies there, never through a link."""
    czesci = rel.split("/")
    fd = _katalog(baza, czesci[:-1], True)
    try:
        plik = os.open(czesci[-1], os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                       tryb, dir_fd=fd)
        with open(plik, "wb") as f:
            f.write(dane)
    finally:
        os.close(fd)


def _lacze_po_drodze(baza, rel):
    """The first part of baza/rel that is a link, or None."""
    sciezka = baza
    for czesc in rel.split("/"):
        sciezka = os.path.join(sciezka, czesc)
        try:
            if stat.S_ISLNK(os.lstat(sciezka).st_mode):
                return czesc
        except OSError:
            return None
    return None


# --- the measurement ---------------------------------------------------------

def _pozycja(co, stan, opis="", sugestia=""):
    return {"co": co, "stan": stan, "opis": opis, "sugestia": sugestia}


def _toml_tekst(s):
    wynik = ['"']
    for z in s:
        if z == '"':
            wynik.append('\\"')
        elif z == "\\":
            wynik.append("\\\\")
        elif ord(z) < 0x20 or ord(z) == 0x7f:
            wynik.append("\\u%04x" % ord(z))
        else:
            wynik.append(z)
    wynik.append('"')
    return "".join(wynik)


def _toml_klucz(k):
    return k if re.fullmatch(r"[A-Za-z0-9_-]+", k) else _toml_tekst(k)


def _fragment_zaufania(sciezka_warsztatu):
    return "[projects.%s]\ntrust_level = \"trusted\"\n" % _toml_tekst(sciezka_warsztatu)


def _persona(w, ide, pozycje):
    rel = w.opis["persona"]
    co = t("persona", plik=rel)
    try:
        n = os.stat(os.path.join(w.sciezka, rel)).st_size
    except OSError:
        pozycje.append(_pozycja(co, "BRAK", t("persona_brak"), t("persona_brak_s")))
        return
    limit = warsztat.limit_persony(ide)
    if limit is not None and n > limit:
        pozycje.append(_pozycja(co, "BRAK", t("persona_duza", n=n, limit=limit), t("persona_duza_s")))
    else:
        pozycje.append(_pozycja(co, "OK", t("persona_ok", n=n)))


def _ustawienia_warsztatu(w, ide, czytaj, pozycje, zapis):
    """The workshop's settings file of the assistant, created when missing.
    Returns what it read (None when it could not)."""
    wynik = None
    for rel, dane in warsztat.ustawienia_instalatora(ide, w.id).items():
        co = t("ustawienia", plik=rel)
        sciezka = os.path.join(w.sciezka, rel)
        if not os.path.lexists(sciezka):
            try:
                _utworz(w.sciezka, rel, dane)
                zapis["naniesione"].append(t("zalozono", nazwa=w.opis["nazwa"], plik=rel))
                pozycje.append(_pozycja(co, "OK", t("ustawienia_nowe")))
                wynik = czytaj(dane)
            except (OSError, Dowiazanie) as e:
                powod = e.strerror if isinstance(e, OSError) else t("dowiazanie", plik=rel, czesc=e.czesc)
                zapis["nie_umiem_zapis"].append(t("nie_zalozono", nazwa=w.opis["nazwa"], plik=rel, powod=powod))
                pozycje.append(_pozycja(co, "BRAK", t("ustawienia_brak"), t("ustawienia_brak_s")))
            continue
        try:
            with open(sciezka, "rb") as f:
                wynik = czytaj(f.read())
            pozycje.append(_pozycja(co, "OK", t("ustawienia_ok")))
        except (OSError, ValueError) as e:
            pozycje.append(_pozycja(co, "NIE UMIEM", t("ustawienia_zle", powod=_powod(e)), t("ustawienia_zle_s")))
    return wynik


def _powod(e):
    if isinstance(e, OSError):
        return e.strerror or str(e)
    return str(e).splitlines()[0] if str(e) else type(e).__name__


def _czytaj_toml(dane):
    return tomllib.loads(dane.decode("utf-8"))


def _czytaj_json(dane):
    obiekt = json.loads(dane.decode("utf-8"))
    if not isinstance(obiekt, dict):
        raise ValueError("not a JSON object")
    return obiekt


def blok_codex(w, zapis):
    if w.opis["ide"] != "codex":
        return {"nie_dotyczy": t("nie_dotyczy", ide=warsztat.ASYSTENCI[w.opis["ide"]].nazwa)}
    pozycje, wklej = [], []
    plik = os.path.join(_codex_dom(), "config.toml")
    try:
        with open(plik, "rb") as f:
            uzytkownika = _czytaj_toml(f.read())
    except FileNotFoundError:
        uzytkownika = {}
    except (OSError, ValueError) as e:
        return {"nie_umiem": t("nie_czytam", plik=wspolne.czytelny(plik), powod=_powod(e))}
    _persona(w, "codex", pozycje)
    _ustawienia_warsztatu(w, "codex", _czytaj_toml, pozycje, zapis)

    klucz = os.path.realpath(w.sciezka)
    co = t("zaufanie", plik=wspolne.czytelny(plik))
    projekty = uzytkownika.get("projects")
    wpis = projekty.get(klucz) if isinstance(projekty, dict) else None
    poziom = wpis.get("trust_level") if isinstance(wpis, dict) else None
    if poziom == "trusted":
        pozycje.append(_pozycja(co, "OK", t("zaufanie_ok")))
    elif poziom is not None or (projekty is not None and not isinstance(projekty, dict)) \
            or (wpis is not None and not isinstance(wpis, dict)):
        pozycje.append(_pozycja(co, "BRAK", t("zaufanie_inne", wartosc=json.dumps(poziom, ensure_ascii=False)),
                                t("zaufanie_inne_s")))
    else:
        tresc = _fragment_zaufania(klucz)
        baza, rel = _baza_pliku(plik)
        if _lacze_po_drodze(baza, rel):
            pozycje.append(_pozycja(co, "BRAK", t("zaufanie_brak"),
                                    t("recznie_s", plik=wspolne.czytelny(plik), tresc=tresc.replace("\n", " "))))
        else:
            pozycje.append(_pozycja(co, "BRAK", t("zaufanie_brak"), t("zaufanie_brak_s")))
            wklej.append({"plik": plik, "tresc": tresc})
    blok = {"pozycje": pozycje}
    if wklej:
        blok["wklej"] = wklej
    return blok


def blok_claude(w, zapis):
    if w.opis["ide"] != "claude":
        return {"nie_dotyczy": t("nie_dotyczy", ide=warsztat.ASYSTENCI[w.opis["ide"]].nazwa)}
    pozycje, wklej = [], []
    _persona(w, "claude", pozycje)
    ustawienia = _ustawienia_warsztatu(w, "claude", _czytaj_json, pozycje, zapis)
    if ustawienia is not None:
        rel = ".claude/settings.json"
        wzor = _czytaj_json(warsztat.ustawienia_instalatora("claude", w.id)[rel])
        potrzebne = wzor["permissions"]["allow"]
        uprawnienia = ustawienia.get("permissions")
        jest = uprawnienia.get("allow") if isinstance(uprawnienia, dict) else None
        jest = jest if isinstance(jest, list) else []
        brakuje = [u for u in potrzebne if u not in jest]
        co = t("uprawnienia", plik=rel)
        if not brakuje:
            pozycje.append(_pozycja(co, "OK", t("uprawnienia_ok")))
        else:
            pozycje.append(_pozycja(co, "BRAK", t("uprawnienia_brak", lista=", ".join(brakuje)),
                                    t("uprawnienia_brak_s")))
            if not _lacze_po_drodze(w.sciezka, rel):
                wklej.append({"plik": os.path.join(w.sciezka, rel),
                              "tresc": json.dumps({"permissions": {"allow": brakuje}}, indent=2)})
    plik = warsztat.ustawienia_uzytkownika("claude", _dom())[0]
    co = t("wlasne", plik=wspolne.czytelny(plik))
    try:
        with open(plik, "rb") as f:
            _czytaj_json(f.read())
        pozycje.append(_pozycja(co, "OK", t("ustawienia_ok")))
    except FileNotFoundError:
        pozycje.append(_pozycja(co, "OK", t("wlasne_brak")))
    except (OSError, ValueError) as e:
        pozycje.append(_pozycja(co, "NIE UMIEM", t("ustawienia_zle", powod=_powod(e)), t("ustawienia_zle_s")))
    blok = {"pozycje": pozycje}
    if wklej:
        blok["wklej"] = wklej
    return blok


def zastosuj():
    katalog = warsztat.katalog_warsztatow()
    zapis = {"naniesione": [], "nie_umiem_zapis": []}
    pominiete = []
    warsztaty = warsztat.warsztaty(katalog)
    nasze = {w.id for w in warsztaty}
    try:
        nazwy = sorted(os.listdir(katalog))
    except OSError:
        nazwy = []
    for nazwa in nazwy:
        if not nazwa.startswith(".") and nazwa not in nasze and os.path.isdir(os.path.join(katalog, nazwa)):
            pominiete.append(t("obcy", nazwa=wspolne.czytelny(nazwa)))
    wynik = []
    for w in warsztaty:
        if w.opis is None:
            # Which assistant's settings it needs is unknown: neither side can be checked.
            nieznany = {"nie_umiem": t("bez_opisu", plik=warsztat.OPIS)}
            wynik.append({"sciezka": wspolne.czytelny(w.sciezka), "nazwa": w.id,
                          "codex": dict(nieznany), "claude": dict(nieznany)})
            continue
        wynik.append({
            "sciezka": wspolne.czytelny(w.sciezka),
            "nazwa": w.opis["nazwa"],
            "ide": w.opis["ide"],
            "codex": blok_codex(w, zapis),
            "claude": blok_claude(w, zapis),
        })
    return {
        "toolkit_jest": all(shutil.which(b) for b in WSPOLNE_BRAMY),
        "warsztaty": wynik,
        "naniesione": zapis["naniesione"],
        "nie_umiem_zapis": zapis["nie_umiem_zapis"],
        "pominiete": pominiete,
    }


# --- the fix -------------------------------------------------------------------

def _baza_pliku(plik):
    """(base folder, path below it) of a settings file: the workshop for a
    workshop's file, Codex's folder for Codex's own, else the home folder."""
    for w in warsztat.warsztaty(warsztat.katalog_warsztatow()):
        korzen = os.path.normpath(w.sciezka)
        if plik.startswith(korzen + "/"):
            return korzen, plik[len(korzen) + 1:]
    codex = _codex_dom()
    if plik == os.path.join(codex, "config.toml") and os.environ.get("CODEX_HOME"):
        return codex, "config.toml"
    dom = _dom()
    return dom, plik[len(dom) + 1:]


def dozwolone():
    """The files the fix may change."""
    wynik = set()
    for w in warsztat.warsztaty(warsztat.katalog_warsztatow()):
        if w.opis is None:
            continue    # nothing is proposed for it
        for a in warsztat.ASYSTENCI.values():
            for rel in a.ustawienia:
                wynik.add(os.path.normpath(os.path.join(w.sciezka, rel)))
    dom = _dom()
    for ide in warsztat.ASYSTENCI:
        for p in warsztat.ustawienia_uzytkownika(ide, dom):
            wynik.add(os.path.normpath(p))
    wynik.add(os.path.join(_codex_dom(), "config.toml"))
    return wynik


def _liscie(slownik, sciezka=()):
    for k, v in slownik.items():
        if isinstance(v, dict) and v:
            yield from _liscie(v, sciezka + (k,))
        else:
            yield sciezka + (k,), v


def _jest(dok, sciezka):
    """True when the key path is there, False when it is missing, None when
    a part on the way is not a table."""
    for k in sciezka[:-1]:
        if k not in dok:
            return False
        dok = dok[k]
        if not isinstance(dok, dict):
            return None
    return sciezka[-1] in dok


def _toml_wartosc(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float) and v == v and v not in (float("inf"), float("-inf")):
        return repr(v)
    if isinstance(v, str):
        return _toml_tekst(v)
    if isinstance(v, list):
        return "[" + ", ".join(_toml_wartosc(x) for x in v) + "]"
    raise ValueError("unsupported value")


def _nazwa_klucza(sciezka):
    return ".".join(_toml_klucz(k) for k in sciezka)


def popraw_toml(stare, fragmenty, plik):
    try:
        tekst = stare.decode("utf-8")
        dok = tomllib.loads(tekst)
    except (UnicodeDecodeError, tomllib.TOMLDecodeError) as e:
        raise Blad("zly_plik", plik=plik, format="TOML", powod=_powod(e))
    nowe = []
    for f in fragmenty:
        try:
            frag = tomllib.loads(f)
        except tomllib.TOMLDecodeError as e:
            raise Blad("zly_fragment", format="TOML", powod=_powod(e))
        for sciezka, v in _liscie(frag):
            jest = _jest(dok, sciezka)
            if jest is None:
                raise Blad("konflikt", co=_nazwa_klucza(sciezka), plik=plik)
            if not jest and sciezka not in [s for s, _ in nowe]:
                nowe.append((sciezka, v))
    if not nowe:
        return None, []
    # Keys of the top level go before the first table; each table's keys go
    # under a header of their own at the end.
    korzen = [s for s in nowe if len(s[0]) == 1]
    tabele = {}
    for sciezka, v in nowe:
        if len(sciezka) > 1:
            tabele.setdefault(sciezka[:-1], []).append((sciezka[-1], v))
    try:
        przod = "".join("%s = %s\n" % (_toml_klucz(s[0]), _toml_wartosc(v)) for s, v in korzen)
        tyl = "".join("\n[%s]\n" % _nazwa_klucza(t_) + "".join(
            "%s = %s\n" % (_toml_klucz(k), _toml_wartosc(v)) for k, v in klucze) for t_, klucze in tabele.items())
    except ValueError:
        raise Blad("konflikt", co=", ".join(_nazwa_klucza(s) for s, _ in nowe), plik=plik)
    if tekst and not tekst.endswith("\n"):
        tekst += "\n"
    wynik = przod + (("\n" if przod and tekst else "") + tekst) + tyl
    # The result must read, hold everything the file held, and the new keys.
    try:
        po = tomllib.loads(wynik)
    except tomllib.TOMLDecodeError:
        po = None
    oczekiwane = set(_klucze_plasko(dok)) | {(s, json.dumps(v, sort_keys=True)) for s, v in nowe}
    if po is None or set(_klucze_plasko(po)) != oczekiwane:
        raise Blad("konflikt", co=", ".join(_nazwa_klucza(s) for s, _ in nowe), plik=plik)
    return wynik.encode("utf-8"), [_nazwa_klucza(s) for s, _ in nowe]


def _klucze_plasko(dok):
    return [(s, json.dumps(v, sort_keys=True, default=str)) for s, v in _liscie(dok)]


def _scal_json(cel, zrodlo, sciezka, zmiany):
    for k, v in zrodlo.items():
        tu = sciezka + (k,)
        if k not in cel:
            cel[k] = v
            zmiany.append(".".join(tu))
        elif isinstance(cel[k], dict) and isinstance(v, dict):
            _scal_json(cel[k], v, tu, zmiany)
        elif isinstance(cel[k], list) and isinstance(v, list):
            for x in v:
                if x not in cel[k]:
                    cel[k].append(x)
                    zmiany.append("%s: %s" % (".".join(tu), json.dumps(x, ensure_ascii=False)))
        # any other value already there is the user's: left as it is


def popraw_json(stare, fragmenty, plik):
    try:
        dok = json.loads(stare.decode("utf-8")) if stare.strip() else {}
    except (UnicodeDecodeError, ValueError) as e:
        raise Blad("zly_plik", plik=plik, format="JSON", powod=_powod(e))
    if not isinstance(dok, dict):
        raise Blad("zly_plik", plik=plik, format="JSON", powod="not an object")
    zmiany = []
    for f in fragmenty:
        try:
            frag = json.loads(f)
        except ValueError as e:
            raise Blad("zly_fragment", format="JSON", powod=_powod(e))
        if not isinstance(frag, dict):
            raise Blad("zly_fragment", format="JSON", powod="not an object")
        _scal_json(dok, frag, (), zmiany)
    if not zmiany:
        return None, []
    return (json.dumps(dok, indent=2, ensure_ascii=False) + "\n").encode("utf-8"), zmiany


def popraw(plik, fragmenty_json):
    if not isinstance(plik, str) or not os.path.isabs(plik) or "\x00" in plik:
        raise Blad("poza_lista", plik=wspolne.czytelny(str(plik)))
    plik = os.path.normpath(plik)
    pokaz = wspolne.czytelny(plik)
    if plik not in dozwolone():
        raise Blad("poza_lista", plik=pokaz)
    try:
        fragmenty = json.loads(fragmenty_json)
    except ValueError:
        fragmenty = None
    if not isinstance(fragmenty, list) or not fragmenty or not all(
            isinstance(f, dict) and isinstance(f.get("plik"), str) and os.path.normpath(f["plik"]) == plik
            and isinstance(f.get("tresc"), str) and f["tresc"] for f in fragmenty):
        raise Blad("zle_fragmenty", plik=pokaz)
    teksty = [f["tresc"] for f in fragmenty]

    baza, rel = _baza_pliku(plik)
    czesci = rel.split("/")
    domowy = baza == _dom() or baza == _codex_dom()
    if not domowy and os.path.islink(baza):
        raise Blad("dowiazanie", plik=pokaz, czesc=wspolne.czytelny(baza))
    try:
        fd = _katalog(baza, czesci[:-1], True, 0o700 if domowy else 0o755)
    except Dowiazanie as d:
        raise Blad("dowiazanie", plik=pokaz, czesc=wspolne.czytelny(d.czesc))
    except OSError as e:
        raise Blad("zapis", plik=pokaz, powod=e.strerror or str(e))
    nazwa = czesci[-1]
    try:
        try:
            wej = os.open(nazwa, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=fd)
        except FileNotFoundError:
            wej = None
        except OSError as e:
            if e.errno == errno.ELOOP:
                raise Blad("dowiazanie", plik=pokaz, czesc=wspolne.czytelny(nazwa))
            raise Blad("zapis", plik=pokaz, powod=e.strerror or str(e))
        tryb = 0o600 if domowy else 0o644
        if wej is None:
            stare = b""
        else:
            with open(wej, "rb") as f:
                st = os.fstat(f.fileno())
                if not stat.S_ISREG(st.st_mode):
                    raise Blad("nie_plik", plik=pokaz)
                stare = f.read()
                tryb = stat.S_IMODE(st.st_mode)
        if nazwa.endswith(".toml"):
            nowe, zmienione = popraw_toml(stare, teksty, pokaz)
        else:
            nowe, zmienione = popraw_json(stare, teksty, pokaz)
        if nowe is None:
            return {"zmienione": []}
        znacznik = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
        kopia = None
        try:
            if wej is not None:
                kopia = "%s.reduz-kopia-%s" % (nazwa, znacznik)
                n = 1
                while True:
                    try:
                        k = os.open(kopia, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                                    0o600, dir_fd=fd)
                        break
                    except FileExistsError:
                        n += 1
                        kopia = "%s.reduz-kopia-%s-%d" % (nazwa, znacznik, n)
                with open(k, "wb") as f:
                    f.write(stare)
                    f.flush()
                    os.fsync(f.fileno())
            tymczasowy = ".%s.reduz-nowy-%s" % (nazwa, os.urandom(4).hex())
            n_fd = os.open(tymczasowy, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                           tryb, dir_fd=fd)
            try:
                with open(n_fd, "wb") as f:
                    os.fchmod(f.fileno(), tryb)
                    f.write(nowe)
                    f.flush()
                    os.fsync(f.fileno())
                os.replace(tymczasowy, nazwa, src_dir_fd=fd, dst_dir_fd=fd)
            except BaseException:
                try:
                    os.unlink(tymczasowy, dir_fd=fd)
                except OSError:
                    pass
                raise
        except OSError as e:
            raise Blad("zapis", plik=pokaz, powod=e.strerror or str(e))
        wynik = {"zmienione": zmienione}
        if kopia is not None:
            wynik["kopia"] = wspolne.czytelny(os.path.join(os.path.dirname(plik), kopia))
        return wynik
    finally:
        os.close(fd)


def main(argv):
    try:
        if argv == ["zastosuj"]:
            wynik, kod = zastosuj(), 0
        elif len(argv) == 5 and argv[0] == "popraw" and argv[1] == "--plik" and argv[3] == "--fragmenty-json":
            wynik, kod = popraw(argv[2], argv[4]), 0
        else:
            raise Blad("argumenty")
    except Blad as b:
        wynik, kod = {"blad": t(b.klucz, **b.argumenty)}, 1
    except Exception as e:   # the answer is still one JSON object, and a failure is always "blad"
        wynik, kod = {"blad": t("nieoczekiwany", powod="%s: %s" % (type(e).__name__, e))}, 1
    wspolne.wypisz(wynik)
    return kod


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
