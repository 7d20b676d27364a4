#!/usr/bin/env python3
"""Session clean-up: finds the work copies that coding sessions left in the
workshops, sorts them into classes, deletes the old ones that hold no work of
their own, and rescues the work of the others.

    sprzatanie_sesji.py                       the plan (a dry run: looks, touches nothing)
    sprzatanie_sesji.py --opisy               the class descriptions
    sprzatanie_sesji.py --wykonaj --odcisk F  deletes the class A items of the plan F
    sprzatanie_sesji.py --ruch M --id I       a rescue move M for the item I

Answers are one JSON object on the standard output, of schema
"reduz.sprzatanie/v1" (the descriptions: "reduz.sprzatanie.opisy/v1");
progress goes to the error output as one JSON object per line
({"etap": text, "z": done, "n": total}).

Classes of a work copy (a git clone in a workshop's sessions folder, in
every folder of the install folder named by a fenk id, manifest or not):
  A  untouched for N_DNI days or more and holding no work of its own (no
     changed files, no stash, and every commit reachable from HEAD, a tag or
     any local ref is held by a remote branch that the remote still has), or
     its work was saved with "kopia_roboty" and has not changed since: may go;
  B  as old, but holding unpushed commits, changed files or stashes: rescue
     first.  A remote that cannot be asked within LIMIT_ZDALNEGO (and the
     run's LIMIT_ZDALNYCH) saves nothing, so its commits count as unpushed;
  C  younger: kept.
Files git ignores are not work (build outputs are ignored by design).
Git runs through wspolne.git: nothing of a copy's own git configuration runs.
The Codex session logs are only counted (class R of the stores "codex" and
"codex_archived"), never deleted.

Only one run changes or reads the stores at a time (a lock in the state
folder). Ids are opaque tokens made from the workshop and the folder's name.
"""

import datetime
import hashlib
import json
import os
import re
import shutil
import signal
import stat
import sys
import tempfile
import time

import warsztat
import wspolne

SCHEMAT = "reduz.sprzatanie/v1"
SCHEMAT_OPISOW = "reduz.sprzatanie.opisy/v1"
N_DNI = warsztat.DNI_STAREJ_KOPII
MAGAZYN_SESJI = "sesje"
MAGAZYNY_CODEX = (("codex", "sessions"), ("codex_archived", "archived_sessions"))
KLASA_CODEX = "R"
RUCHY = ("ratunek_push", "kopia_roboty")
PREFIKS_USUWANYCH = ".usuwane-"
_WZOR_ID = re.compile(r"s[0-9a-f]{24}", re.ASCII)
_WZOR_USUWANYCH = re.compile(re.escape(PREFIKS_USUWANYCH) + r"s[0-9a-f]{24}-[0-9a-f]{8}", re.ASCII)
LIMIT_ZDALNEGO = 30        # s to ask one remote which branches it has
LIMIT_ZDALNYCH = 240       # s for all such questions of one run

TEKSTY = {
    "a_nazwa": ("Do usunięcia", "May go"),
    "a_opis": ("stare kopie robocze sesji, w których nic nie przepadnie: każdy commit jest na zdalnym "
               "repozytorium, nie ma zmienionych plików ani schowków (albo ich praca jest już zapisana).",
               "old session work copies where nothing would be lost: every commit is on a remote, "
               "there are no changed files and no stashes (or their work has been saved)."),
    "b_nazwa": ("Najpierw ratunek", "Rescue first"),
    "b_opis": ("stare kopie robocze z pracą tylko na tym komputerze: niewypchnięte commity, zmienione "
               "pliki albo schowki. Sprzątanie ich nie usuwa; wypchnij je na gałąź ratunkową albo zapisz "
               "kopię pracy (pliki ignorowane przez git nie są zapisywane).",
               "old work copies holding work that exists only on this computer: unpushed commits, "
               "changed files or stashes. The clean-up does not delete them; push them to a rescue "
               "branch or save a copy of the work (files ignored by git are not saved)."),
    "c_nazwa": ("Zostają", "Kept"),
    "c_opis": ("kopie robocze używane w ostatnich dniach.", "work copies used in the last days."),

    "e_czekam": ("Czekam, aż skończy się inne sprzątanie…", "Waiting for another clean-up to end…"),
    "e_szukam": ("Szukam kopii roboczych sesji…", "Looking for the sessions' work copies…"),
    "e_badam": ("Sprawdzam kopie robocze", "Checking the work copies"),
    "e_codex": ("Liczę sesje Codeksa…", "Counting Codex's sessions…"),
    "e_kasuje": ("Usuwam stare kopie robocze", "Deleting old work copies"),
    "e_push": ("Wypycham commity na gałąź ratunkową…", "Pushing the commits to a rescue branch…"),
    "e_kopia": ("Zapisuję kopię pracy…", "Saving a copy of the work…"),

    "argumenty": ("nieznane argumenty; znam: --opisy, --wykonaj --odcisk F, --ruch M --id I.",
                  "unknown arguments; known: --opisy, --wykonaj --odcisk F, --ruch M --id I."),
    "zly_ruch": ("nieznany ruch „{ruch}”.", "unknown move \"{ruch}\"."),
    "zle_id": ("to nie jest identyfikator pozycji.", "that is not an item id."),
    "brak_domu": ("nie znam folderu domowego (HOME).", "the home folder (HOME) is unknown."),
    "zajete": ("inne sprzątanie właśnie trwa; spróbuj za chwilę.",
               "another clean-up is running; try again in a moment."),
    "stan": ("nie mogę użyć folderu stanu {sciezka}: {powod}", "cannot use the state folder {sciezka}: {powod}"),
    "brak_gita": ("nie ma programu git.", "git is not installed."),
    "odcisk": ("plan się zmienił od przeglądu; przejrzyj jeszcze raz, zanim posprzątasz.",
               "the plan has changed since the scan; scan again before cleaning up."),
    "brak_pozycji": ("nie ma już tej pozycji; przejrzyj jeszcze raz.", "that item is gone; scan again."),
    "ruch_niedozwolony": ("ten ruch nie jest dostępny dla tej pozycji.", "that move is not offered for this item."),
    "brak_zdalnego": ("kopia nie ma zdalnego repozytorium.", "the work copy has no remote."),
    "push": ("wypchnięcie się nie udało: {powod}", "the push failed: {powod}"),
    "kopia": ("nie udało się zapisać kopii: {powod}", "saving the copy failed: {powod}"),
    "nieoczekiwany": ("nieoczekiwany błąd: {powod}", "unexpected error: {powod}"),

    "nu_nie_git": ("to nie jest kopia robocza gita; zostawiam ją.", "not a git work copy; left alone."),
    "nu_gitdir": ("kopia ma .git, który nie jest folderem (drzewo robocze innego repozytorium?); zostawiam ją.",
                  "its .git is not a folder (a worktree of another repository?); left alone."),
    "nu_git": ("git nie umie jej odczytać: {powod}", "git cannot read it: {powod}"),
    "nu_odczyt": ("nie mogę odczytać wszystkich plików: {powod}", "cannot read all of its files: {powod}"),
    "nu_katalog": ("nie mogę odczytać folderu: {powod}", "cannot read the folder: {powod}"),
    "nu_usun": ("nie udało się usunąć wszystkiego ({powod}); resztę usunie następne sprzątanie.",
                "could not delete everything ({powod}); the next clean-up removes the rest."),

    "p_zmiana": ("zmieniła się od przeglądu", "changed since the scan"),
    "p_uzywana": ("jest w użyciu", "is in use"),
    "p_zniknela": ("zniknęła", "is gone"),
}


Blad = wspolne.Blad


class Przerwano(Exception):
    pass


PL = wspolne.polski()


def t(klucz, **argumenty):
    pl, en = TEKSTY[klucz]
    return (pl if PL else en).format(**argumenty)


def postep(klucz, z=None, n=None):
    linia = {"etap": t(klucz)}
    if z is not None and n is not None:
        linia["z"], linia["n"] = z, n
    try:
        wspolne.wypisz(linia, sys.stderr)
    except (OSError, ValueError):
        pass


# --- interruption ----------------------------------------------------------

_przerwij = False


def _sygnal(numer, ramka):
    global _przerwij
    _przerwij = True


def sprawdz_przerwanie():
    if _przerwij:
        raise Przerwano()


# --- git -------------------------------------------------------------------

_GIT = None


def _srodowisko_gita(kopia, dodatkowe=None):
    """What a git command in the work copy gets added to its environment
    (wspolne.git drops the variables that point git elsewhere)."""
    env = {
        "GIT_OPTIONAL_LOCKS": "0",    # looking never rewrites the index
        "GIT_TERMINAL_PROMPT": "0",   # no one is there to answer a prompt
        "LC_ALL": "C",
        "GIT_CEILING_DIRECTORIES": os.path.dirname(os.path.abspath(kopia)),
    }
    if "GIT_SSH_COMMAND" not in os.environ and "GIT_SSH" not in os.environ:
        env["GIT_SSH_COMMAND"] = "ssh -o BatchMode=yes"
    env.update(dodatkowe or {})
    return env


def _srodowisko_procesu():
    """This process's environment without the ssh password prompt."""
    return {k: v for k, v in os.environ.items() if k != "SSH_ASKPASS"}


class BladGita(Exception):
    pass


def _uruchom_gita(kopia, argumenty, limit=None, wejscie=None, env=None):
    """A git command in the work copy through wspolne.git, stopped when the
    run is interrupted; None when git cannot be started."""
    if _GIT is None:
        return None
    return wspolne.git(kopia, argumenty, limit, program=_GIT, env=env or _srodowisko_gita(kopia),
                       wejscie=wejscie, sprawdz=sprawdz_przerwanie, srodowisko=_srodowisko_procesu())


def git(kopia, *argumenty, wejscie=None, env=None, surowe=False):
    """Runs git in the work copy (`env`: what its environment gets added,
    default `_srodowisko_gita`); the standard output as text (bytes when
    `surowe`); BladGita with git's first error line on failure."""
    r = _uruchom_gita(kopia, argumenty, wejscie=wejscie, env=env)
    if r is None:
        raise BladGita(t("brak_gita"))
    if r.kod != 0:
        linie = [l for l in r.bledy.splitlines() if l.strip()]
        raise BladGita(linie[0].strip() if linie else "git %s: %d" % (argumenty[0], r.kod))
    return r.surowe if surowe else r.surowe.decode("utf-8", "surrogateescape")


def _git_tekst(kopia, *argumenty):
    """The trimmed standard output of a git command that may fail quietly
    (empty then)."""
    r = _uruchom_gita(kopia, argumenty)
    if r is None or r.kod != 0:
        return ""
    return r.wyjscie.strip()


# --- the stores ------------------------------------------------------------

def katalog_stanu():
    dom = os.environ.get("HOME", "")
    if not dom or not os.path.isabs(dom):
        raise Blad("brak_domu")
    return warsztat.katalog_sprzatania(dom)


def _id(warsztat_id, nazwa):
    h = hashlib.sha256(b"sesje\0" + os.fsencode(warsztat_id) + b"\0" + os.fsencode(nazwa))
    return "s" + h.hexdigest()[:24]


def _status(kopia):
    """The paths of `git status` (changed, staged, untracked), from its -z form."""
    surowe = git(kopia, "status", "--porcelain=v1", "-z", "--untracked-files=all",
                 "--ignore-submodules=none", surowe=True)
    czesci = surowe.split(b"\0")
    sciezki, i = [], 0
    while i < len(czesci):
        wpis = czesci[i]
        i += 1
        if len(wpis) < 4:
            continue
        sciezki.append(wpis[3:])
        if wpis[:1] in (b"R", b"C") or wpis[1:2] in (b"R", b"C"):
            i += 1   # the rename's source path follows
    return surowe, sciezki


# What the remotes answered in this run: the remote's address -> the names
# of its branches, or None when it could not be asked in time.
_galezie_zdalnych = {}
_koniec_zdalnych = None


def _galezie_zdalnego(kopia, nazwa):
    """The names of the branches the remote `nazwa` of the work copy has now
    (`git ls-remote --heads`), or None when that cannot be checked within
    LIMIT_ZDALNEGO and the run's LIMIT_ZDALNYCH.  Asked once per address in
    a run."""
    global _koniec_zdalnych
    adres = _git_tekst(kopia, "remote", "get-url", nazwa)
    if not adres:
        return None
    if adres in _galezie_zdalnych:
        return _galezie_zdalnych[adres]
    if _koniec_zdalnych is None:
        _koniec_zdalnych = time.monotonic() + LIMIT_ZDALNYCH
    zostalo = _koniec_zdalnych - time.monotonic()
    galezie = None
    if zostalo >= 1:
        r = _uruchom_gita(kopia, ["ls-remote", "--heads", nazwa], limit=min(LIMIT_ZDALNEGO, zostalo))
        if r is not None and r.kod == 0:
            galezie = set()
            for linia in r.surowe.decode("utf-8", "surrogateescape").splitlines():
                _, _, ref = linia.partition("\t")
                if ref.startswith("refs/heads/"):
                    galezie.add(ref[len("refs/heads/"):])
    _galezie_zdalnych[adres] = galezie
    return galezie


def _zapisujace(kopia, refy, zdalne):
    """The remote-tracking refs that hold saved work: those whose branch the
    remote still has.  A ref of a remote that cannot be asked, or of no
    remote of the copy, holds nothing saved."""
    galezie = {}
    wynik = []
    for linia in refy.splitlines():
        _, _, ref = linia.partition(" ")
        if not ref.startswith("refs/remotes/"):
            continue
        reszta = ref[len("refs/remotes/"):]
        nazwy = [z for z in zdalne if reszta.startswith(z + "/")]
        if not nazwy:
            continue
        zdalny = max(nazwy, key=len)
        galaz = reszta[len(zdalny) + 1:]
        if galaz == "HEAD":
            continue
        if zdalny not in galezie:
            galezie[zdalny] = _galezie_zdalnego(kopia, zdalny)
        if galezie[zdalny] is not None and galaz in galezie[zdalny]:
            wynik.append(ref)
    return sorted(wynik)


def _niezapisane(kopia, zapisujace):
    """How many commits hold work of the copy's own: those reachable from
    HEAD, a tag or any local ref (remote-tracking refs and the stash, counted
    apart, aside) that no ref of `zapisujace` holds."""
    return int(git(kopia, "rev-list", "--count", "--exclude=refs/stash", "--exclude=refs/remotes/*", "--all",
                   "--not", *zapisujace).strip() or 0)


def zbadaj(kopia):
    """What a work copy holds: a dict, or the reason it cannot be handled (str)."""
    try:
        st = os.lstat(kopia)
    except OSError as e:
        return t("nu_katalog", powod=e.strerror or str(e))
    if not stat.S_ISDIR(st.st_mode):
        return t("nu_nie_git")
    try:
        st_git = os.lstat(os.path.join(kopia, ".git"))
    except FileNotFoundError:
        return t("nu_nie_git")
    except OSError as e:
        return t("nu_katalog", powod=e.strerror or str(e))
    if not stat.S_ISDIR(st_git.st_mode):
        return t("nu_gitdir")

    bajty, najnowszy, blad = warsztat.przejdz_kopie(kopia, z_rozmiarem=True, krok=sprawdz_przerwanie)
    if blad:
        return t("nu_odczyt", powod=blad)
    try:
        szczyt = git(kopia, "rev-parse", "--show-toplevel").strip()
        if os.path.realpath(szczyt) != os.path.realpath(kopia):
            return t("nu_nie_git")
        galaz = _git_tekst(kopia, "symbolic-ref", "-q", "--short", "HEAD")
        glowa = _git_tekst(kopia, "rev-parse", "-q", "--verify", "HEAD^{commit}")
        refy = git(kopia, "for-each-ref", "--format=%(objectname) %(refname)")
        zdalne = [l for l in git(kopia, "remote").splitlines() if l.strip()]
        zapisujace = _zapisujace(kopia, refy, zdalne)
        niewypchniete = _niezapisane(kopia, zapisujace)
        stashe = [l for l in git(kopia, "stash", "list", "--format=%H").splitlines() if l.strip()]
        surowy_status, brudne = _status(kopia)
    except BladGita as e:
        return t("nu_git", powod=str(e))

    # The state the plan is bound to: refs, which of them hold saved work,
    # stashes, changed paths and what lies at each of them now.
    h = hashlib.sha256()
    for czesc in (glowa.encode(), os.fsencode(galaz), os.fsencode(refy), os.fsencode("\n".join(zapisujace)),
                  "\n".join(stashe).encode(), surowy_status):
        h.update(hashlib.sha256(czesc).digest())
    for rel in brudne:
        try:
            s = os.lstat(os.path.join(os.fsencode(kopia), rel))
            h.update(b"%d:%d:%d:%d;" % (s.st_mode, s.st_size, s.st_mtime_ns, s.st_ino))
        except OSError:
            h.update(b"-;")
    return {
        "sciezka": kopia,
        "bajty": bajty,
        "najnowszy": najnowszy,
        "galaz": galaz,
        "glowa": glowa,
        "niewypchniete": niewypchniete,
        "zapisujace": zapisujace,
        "stashe": stashe,
        "brudne": len(brudne),
        "zdalne": zdalne,
        "klucz": h.hexdigest(),
    }


def _zapisana(id_, klucz):
    """Whether the work of the item in this state was saved with kopia_roboty."""
    try:
        dane = wspolne.czytaj_json(os.path.join(katalog_stanu(), warsztat.KOPIE_SPRZATANIA, id_, "ostatnia.json"))
    except (OSError, ValueError, Blad):
        return False
    if not isinstance(dane, dict) or dane.get("klucz") != klucz:
        return False
    katalog = dane.get("katalog")
    return isinstance(katalog, str) and os.path.isfile(os.path.join(katalog, "praca.bundle"))


def klasyfikuj(b, teraz):
    wiek = warsztat.wiek_kopii(b["najnowszy"], teraz)
    praca = b["niewypchniete"] > 0 or b["brudne"] > 0 or len(b["stashe"]) > 0
    if wiek < N_DNI:
        klasa = "C"
    elif not praca or _zapisana(b["id"], b["klucz"]):
        klasa = "A"
    else:
        klasa = "B"
    ruchy = []
    if klasa == "B":
        if b["niewypchniete"] > 0 and b["zdalne"]:
            ruchy.append("ratunek_push")
        ruchy.append("kopia_roboty")
    return wiek, klasa, ruchy


def _kopie():
    """(workshop, work-copy folder, folder name) of every workshop's sessions."""
    wynik = []
    for w in warsztat.warsztaty(warsztat.katalog_warsztatow()):
        for kopia in warsztat.kopie_sesji(w.sciezka):
            wynik.append((w, kopia, os.path.basename(kopia)))
    return wynik


def _tytul(w, nazwa):
    kwit = warsztat.kwit_kopii(nazwa)
    if kwit:
        return "%s · %s/%s#%d" % (warsztat.nazwa_warsztatu(w), kwit[0], kwit[1], kwit[2])
    return "%s · %s" % (warsztat.nazwa_warsztatu(w), wspolne.czytelny(nazwa))


def przejrzyj(z_postepem=True):
    """The plan: items (with their examination), entries not handled, the
    Codex stores."""
    if z_postepem:
        postep("e_szukam")
    kopie = _kopie()
    teraz = time.time()
    pozycje, nie_umiem = [], []
    for i, (w, kopia, nazwa) in enumerate(kopie):
        sprawdz_przerwanie()
        if z_postepem:
            postep("e_badam", i, len(kopie))
        b = zbadaj(kopia)
        if isinstance(b, str):
            nie_umiem.append({"magazyn": MAGAZYN_SESJI, "sciezka": wspolne.czytelny(kopia), "powod": b})
            continue
        b["id"] = _id(w.id, nazwa)
        b["wiek"], b["klasa"], b["ruchy"] = klasyfikuj(b, teraz)
        b["tytul"] = _tytul(w, nazwa)
        b["warsztat"] = w.id
        pozycje.append(b)
    if z_postepem:
        postep("e_badam", len(kopie), len(kopie))
        postep("e_codex")
    codex = _magazyny_codex(nie_umiem)
    return pozycje, nie_umiem, codex


def _magazyny_codex(nie_umiem):
    """The Codex session stores: count and size of their files, only reported."""
    korzen = warsztat.katalog_codex(os.environ.get("HOME", ""))
    wynik = {}
    for nazwa, podkatalog in MAGAZYNY_CODEX:
        sciezka = os.path.join(korzen, podkatalog)
        try:
            if not stat.S_ISDIR(os.lstat(sciezka).st_mode):
                continue
        except OSError:
            continue
        n, bajty, blad = 0, 0, None
        for katalog, podkatalogi, pliki in os.walk(sciezka, onerror=lambda e: None):
            sprawdz_przerwanie()
            for p in pliki:
                try:
                    s = os.lstat(os.path.join(katalog, p))
                except OSError as e:
                    blad = blad or e.strerror
                    continue
                if stat.S_ISREG(s.st_mode):
                    n += 1
                    bajty += s.st_blocks * 512
        if blad:
            nie_umiem.append({"magazyn": nazwa, "sciezka": wspolne.czytelny(sciezka),
                              "powod": t("nu_odczyt", powod=blad)})
        wynik[nazwa] = {KLASA_CODEX: {"n": n, "bajty": bajty}}
    return wynik


def odcisk(pozycje):
    """The plan's fingerprint: the class A items and the state of each."""
    a = sorted([p["id"], p["klucz"]] for p in pozycje if p["klasa"] == "A")
    dane = json.dumps({"schema": SCHEMAT, "n_dni": N_DNI, "a": a}, sort_keys=True).encode("utf-8")
    return hashlib.sha256(dane).hexdigest()[:32]


def _desktop_dziala():
    """Whether the Claude desktop application runs under this user."""
    uid = os.getuid()
    try:
        pidy = [p for p in os.listdir("/proc") if p.isdigit()]
    except OSError:
        return False
    for pid in pidy:
        try:
            if os.stat("/proc/" + pid).st_uid != uid:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argumenty = f.read().split(b"\0")
        except OSError:
            continue
        program = os.path.basename(argumenty[0]).lower() if argumenty else b""
        if program == b"claude-desktop" or any(b"claude-desktop" in a.lower() for a in argumenty[1:]):
            return True
    return False


def _w_uzyciu(sciezka):
    """Whether a process of this user works in the folder (its working folder
    or an open file lies inside it)."""
    korzen = os.path.realpath(sciezka)
    uid, ja = os.getuid(), os.getpid()

    def wewnatrz(cel):
        return cel == korzen or cel.startswith(korzen + os.sep)

    try:
        pidy = [p for p in os.listdir("/proc") if p.isdigit() and int(p) != ja]
    except OSError:
        return False
    for pid in pidy:
        baza = "/proc/" + pid
        try:
            if os.stat(baza).st_uid != uid:
                continue
        except OSError:
            continue
        try:
            if wewnatrz(os.readlink(os.path.join(baza, "cwd"))):
                return True
        except OSError:
            pass
        try:
            for fd in os.listdir(os.path.join(baza, "fd")):
                try:
                    if wewnatrz(os.readlink(os.path.join(baza, "fd", fd))):
                        return True
                except OSError:
                    pass
        except OSError:
            pass
    return False


def _sumy(pozycje, codex):
    magazyny = {MAGAZYN_SESJI: {k: {"n": 0, "bajty": 0} for k in ("A", "B", "C")}}
    for p in pozycje:
        s = magazyny[MAGAZYN_SESJI][p["klasa"]]
        s["n"] += 1
        s["bajty"] += p["bajty"]
    magazyny.update(codex)
    return magazyny


def _pozycja(p):
    return {
        "id": p["id"],
        "magazyn": MAGAZYN_SESJI,
        "klasa": p["klasa"],
        "tytul": p["tytul"],
        "galaz": wspolne.czytelny(p["galaz"]),
        "niewypchniete_n": p["niewypchniete"],
        "brudne_pliki_n": p["brudne"],
        "stash_n": len(p["stashe"]),
        "wiek_d": p["wiek"],
        "bajty": p["bajty"],
        "ruchy": p["ruchy"],
        "warsztat": p["warsztat"],
    }


def raport(pozycje, nie_umiem, codex, desktop):
    return {
        "schema": SCHEMAT,
        "n_dni": N_DNI,
        "magazyny": _sumy(pozycje, codex),
        "pozycje": [_pozycja(p) for p in pozycje],
        "nie_umiem": nie_umiem,
        "desktop_dziala": desktop,
        "odcisk_planu": odcisk(pozycje),
    }


# --- the lock --------------------------------------------------------------

def _katalog_stanu_gotowy():
    katalog = katalog_stanu()
    try:
        os.makedirs(katalog, mode=0o700, exist_ok=True)
    except OSError as e:
        raise Blad("stan", sciezka=wspolne.czytelny(katalog), powod=e.strerror or str(e))
    return katalog


def zablokuj(czekaj=60.0):
    """Takes the run lock, held until the process ends. While another run
    holds it, waits (at most `czekaj` seconds), then gives up."""
    sciezka = os.path.join(_katalog_stanu_gotowy(), warsztat.BLOKADA_SPRZATANIA)
    powiedziano = False

    def spij(s):
        nonlocal powiedziano
        if not powiedziano:
            postep("e_czekam")
            powiedziano = True
        time.sleep(s)
        sprawdz_przerwanie()

    try:
        fd = wspolne.zablokuj(sciezka, czekaj, 0.2, spij)
    except OSError as e:
        raise Blad("stan", sciezka=wspolne.czytelny(sciezka), powod=e.strerror or str(e))
    if fd is None:
        raise Blad("zajete")
    return fd


# --- the clean-up ----------------------------------------------------------

def _usun_drzewo(sciezka):
    bledy = []
    shutil.rmtree(sciezka, onerror=lambda f, p, e: bledy.append(e[1]))
    return bledy


def _resztki():
    """Removes what an interrupted clean-up left half deleted."""
    for w in warsztat.warsztaty(warsztat.katalog_warsztatow()):
        katalog = warsztat.sesje(w.sciezka)
        try:
            wpisy = list(os.scandir(katalog))
        except OSError:
            continue
        for wpis in wpisy:
            if _WZOR_USUWANYCH.fullmatch(wpis.name) and wpis.is_dir(follow_symlinks=False):
                _usun_drzewo(wpis.path)


def wykonaj(odcisk_planu):
    zablokuj()
    _resztki()
    pozycje, nie_umiem, codex = przejrzyj()
    desktop = _desktop_dziala()
    if odcisk(pozycje) != odcisk_planu:
        raise Blad("odcisk")

    do_usuniecia = [p for p in pozycje if p["klasa"] == "A"]
    skasowane, pominiete = [], []
    przerwano = False
    try:
        for i, p in enumerate(do_usuniecia):
            sprawdz_przerwanie()
            postep("e_kasuje", i, len(do_usuniecia))
            powod = _zanim_usuniesz(p)
            if powod:
                pominiete.append({"id": p["id"], "powod": powod})
                continue
            # Out of the sessions' sight first (one rename), then away.
            cel = os.path.join(os.path.dirname(p["sciezka"]),
                               PREFIKS_USUWANYCH + p["id"] + "-" + os.urandom(4).hex())
            try:
                os.rename(p["sciezka"], cel)
            except OSError as e:
                pominiete.append({"id": p["id"], "powod": e.strerror or str(e)})
                continue
            skasowane.append(p["id"])
            bledy = _usun_drzewo(cel)
            if bledy:
                nie_umiem.append({"magazyn": MAGAZYN_SESJI, "sciezka": wspolne.czytelny(p["sciezka"]),
                                  "powod": t("nu_usun", powod=str(bledy[0]))})
        postep("e_kasuje", len(do_usuniecia), len(do_usuniecia))
    except Przerwano:
        przerwano = True
    usuniete = set(skasowane)
    wynik = raport([p for p in pozycje if p["id"] not in usuniete], nie_umiem, codex, desktop)
    wynik["wykonano"] = {"skasowane": skasowane, "pominiete": pominiete}
    if przerwano:
        wynik["przerwano"] = True
    return wynik


def _zanim_usuniesz(p):
    """Checks an item again right before its deletion: None when it is still
    in the state the plan saw, still class A, and no process works in it;
    else the reason to skip it."""
    if not os.path.lexists(p["sciezka"]):
        return t("p_zniknela")
    teraz = zbadaj(p["sciezka"])
    if isinstance(teraz, str):
        return teraz
    teraz["id"] = p["id"]
    _, klasa, _ = klasyfikuj(teraz, time.time())
    if klasa != "A" or teraz["klucz"] != p["klucz"]:
        return t("p_zmiana")
    if _w_uzyciu(p["sciezka"]):
        return t("p_uzywana")
    return None


# --- rescue moves ----------------------------------------------------------

def _zdalne_dla(kopia, b):
    if b["galaz"]:
        try:
            r = git(kopia, "config", "--get", "branch.%s.remote" % b["galaz"]).strip()
            if r in b["zdalne"]:
                return r
        except BladGita:
            pass
    return "origin" if "origin" in b["zdalne"] else sorted(b["zdalne"])[0]


def _znacznik():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d-%H%M%S")


# The folders of a saved copy's or a rescue push's branch names, one for each
# kind of local ref, so no two names can clash.
_NAZWY_KORZENI = (("refs/heads/", "galezie/"), ("refs/tags/", "tagi/"), ("refs/", "inne/"))


def _korzenie(kopia):
    """The local refs whose commits count as the copy's work, as (ref, the
    commit it names, its name in a saved copy or below a rescue branch):
    branches under "galezie/", tags under "tagi/", other refs (notes,
    backups) under "inne/".  Remote-tracking refs and the stash (saved
    apart) are left out, and so is a tag of something that is not a commit."""
    wynik = []
    for linia in git(kopia, "for-each-ref",
                     "--format=%(objectname) %(objecttype) %(*objectname) %(*objecttype) %(refname)").splitlines():
        czesci = linia.split(" ", 4)
        if len(czesci) != 5:
            continue
        sha, typ, sha_w, typ_w, ref = czesci
        if ref.startswith("refs/remotes/") or ref == "refs/stash":
            continue
        if typ != "commit":
            sha = sha_w if typ_w == "commit" else _git_tekst(kopia, "rev-parse", "-q", "--verify", ref + "^{commit}")
            if not sha:
                continue
        prefiks, folder = next((p, f) for p, f in _NAZWY_KORZENI if ref.startswith(p))
        wynik.append((ref, sha, folder + ref[len(prefiks):]))
    return wynik


def ratunek_push(p):
    """Pushes every local ref (and a detached HEAD) that holds commits no
    saving remote branch holds to a rescue branch of its own,
    "ratunek/<time>/<name>" (`_korzenie`; "odlaczona" for the HEAD), then
    fetches those branches back, so the commits count as saved."""
    kopia = p["sciezka"]
    if p["niewypchniete"] == 0:
        return {"wynik": "nic_do_zapisu"}
    if not p["zdalne"]:
        raise Blad("brak_zdalnego")
    postep("e_push")
    zdalne = _zdalne_dla(kopia, p)
    znacznik = _znacznik()
    refspecy, galezie = [], []
    try:
        korzenie = [(sha, nazwa) for _, sha, nazwa in _korzenie(kopia)]
        if p["glowa"] and not p["galaz"]:
            korzenie.append((p["glowa"], "odlaczona"))
        for sha, nazwa in korzenie:
            if int(git(kopia, "rev-list", "--count", sha, "--not", *p["zapisujace"]).strip() or 0) > 0:
                refspecy.append((sha, "ratunek/%s/%s" % (znacznik, nazwa)))
        if not refspecy:
            return {"wynik": "nic_do_zapisu"}
        git(kopia, "push", "--no-verify", "--porcelain", zdalne,
            *["%s:refs/heads/%s" % (sha, nazwa) for sha, nazwa in refspecy])
        # Make the rescue branches known to this copy, so the commits count
        # as pushed.
        git(kopia, "fetch", "--no-tags", "--no-recurse-submodules", "--no-write-fetch-head", zdalne,
            *["refs/heads/%s:refs/remotes/%s/%s" % (nazwa, zdalne, nazwa) for _, nazwa in refspecy])
        galezie = [nazwa for _, nazwa in refspecy]
    except BladGita as e:
        raise Blad("push", powod=str(e))
    return {"wynik": "ok", "zdalne": zdalne, "galezie": galezie}


def kopia_roboty(p):
    """Saves the work of a copy in the state folder: one git bundle with its
    branches, tags and other local refs, its HEAD, every stash and a commit
    of its changed and untracked files, leaving the work copy itself
    untouched."""
    kopia = p["sciezka"]
    if p["niewypchniete"] == 0 and p["brudne"] == 0 and not p["stashe"]:
        return {"wynik": "nic_do_zapisu"}
    postep("e_kopia")
    kopie = os.path.join(_katalog_stanu_gotowy(), warsztat.KOPIE_SPRZATANIA, p["id"])
    os.makedirs(kopie, mode=0o700, exist_ok=True)
    cel = tempfile.mkdtemp(prefix=".nowa-", dir=kopie)
    try:
        tymczasowe = os.path.join(cel, "repo.git")
        gitdir_kopii = os.path.join(os.path.abspath(kopia), ".git")
        git(cel, "init", "-q", "--bare", tymczasowe)
        with open(os.path.join(tymczasowe, "objects", "info", "alternates"), "w") as f:
            f.write(os.path.join(gitdir_kopii, "objects") + "\n")
        try:
            shutil.copyfile(os.path.join(gitdir_kopii, "info", "exclude"),
                            os.path.join(tymczasowe, "info", "exclude"))
        except OSError:
            pass
        env = _srodowisko_gita(kopia, {
            "GIT_DIR": tymczasowe, "GIT_WORK_TREE": os.path.abspath(kopia),
            "GIT_INDEX_FILE": os.path.join(cel, "indeks"),
            "GIT_AUTHOR_NAME": "Reduz", "GIT_AUTHOR_EMAIL": "reduz@localhost",
            "GIT_COMMITTER_NAME": "Reduz", "GIT_COMMITTER_EMAIL": "reduz@localhost",
        })
        # The copy's work as branches of the bundle; the remote-tracking refs
        # that hold saved work are its prerequisites.
        aktualizacje = ["update refs/heads/%s %s\n" % (nazwa, sha) for _, sha, nazwa in _korzenie(kopia)]
        if p["zapisujace"]:
            for linia in git(kopia, "for-each-ref", "--format=%(objectname) %(refname)",
                             *p["zapisujace"]).splitlines():
                sha, _, ref = linia.partition(" ")
                if ref in p["zapisujace"]:
                    aktualizacje.append("update %s %s\n" % (ref, sha))
        if p["glowa"]:
            aktualizacje.append("update refs/heads/kopia/HEAD %s\n" % p["glowa"])
        for i, sha in enumerate(p["stashe"]):
            aktualizacje.append("update refs/heads/kopia/stash-%d %s\n" % (i, sha))
        if p["brudne"] > 0:
            if p["glowa"]:
                git(kopia, "read-tree", p["glowa"], env=env)
            git(kopia, "add", "-A", env=env)
            drzewo = git(kopia, "write-tree", env=env).strip()
            rodzice = ["-p", p["glowa"]] if p["glowa"] else []
            robocza = git(kopia, "commit-tree", drzewo, *rodzice, "-m",
                          "Work copy as it was (changed and untracked files)", env=env).strip()
            aktualizacje.append("update refs/heads/kopia/robocza %s\n" % robocza)
        git(kopia, "update-ref", "--stdin", wejscie="".join(aktualizacje).encode("utf-8",
                                                                                    "surrogateescape"),
            env=env)
        pakiet = os.path.join(cel, "praca.bundle")
        git(kopia, "bundle", "create", "-q", pakiet, "--branches", "--not", "--remotes", env=env)
        # The bundle must be usable by the copy itself (its prerequisites are
        # the commits that are on a remote).
        git(kopia, "bundle", "verify", "-q", pakiet)
        shutil.rmtree(tymczasowe)
        try:
            os.unlink(os.path.join(cel, "indeks"))
        except OSError:
            pass
        zdalne = {}
        for z in p["zdalne"]:
            try:
                zdalne[z] = git(kopia, "remote", "get-url", z).strip()
            except BladGita:
                pass
        opis = {
            "id": p["id"], "tytul": p["tytul"], "sciezka": wspolne.czytelny(kopia),
            "galaz": wspolne.czytelny(p["galaz"]),
            "glowa": p["glowa"], "zdalne": zdalne, "zapisano": _znacznik(),
            "odtworzenie": "git clone <remote> odzysk && cd odzysk && "
                           "git fetch <this folder>/praca.bundle 'refs/heads/*:refs/heads/odzysk/*'",
        }
        with open(os.path.join(cel, "opis.json"), "w", encoding="utf-8") as f:
            json.dump(opis, f, ensure_ascii=False, indent=2)
        gotowy = os.path.join(kopie, _znacznik() + "-" + os.urandom(3).hex())
        os.rename(cel, gotowy)
        cel = None
    except (BladGita, OSError) as e:
        raise Blad("kopia", powod=str(e))
    finally:
        if cel is not None:
            shutil.rmtree(cel, ignore_errors=True)
    wspolne.zapisz_atomowo(os.path.join(kopie, "ostatnia.json"),
                           json.dumps({"klucz": p["klucz"], "katalog": gotowy}).encode("utf-8"))
    return {"wynik": "ok", "kopia": wspolne.czytelny(gotowy)}


def ruch(nazwa, id_):
    zablokuj()
    pozycje, _, _ = przejrzyj(z_postepem=False)
    p = next((p for p in pozycje if p["id"] == id_), None)
    if p is None:
        raise Blad("brak_pozycji")
    if nazwa not in p["ruchy"]:
        raise Blad("ruch_niedozwolony")
    wynik = ratunek_push(p) if nazwa == "ratunek_push" else kopia_roboty(p)
    wynik = dict({"id": id_, "ruch": nazwa}, **wynik)
    return {"schema": SCHEMAT, "wykonano": {"ruchy": [wynik]}}


def opisy():
    klasy = {}
    for k in ("A", "B", "C"):
        n_pl, n_en = TEKSTY[k.lower() + "_nazwa"]
        o_pl, o_en = TEKSTY[k.lower() + "_opis"]
        klasy[k] = {"nazwa": {"pl": n_pl, "en": n_en}, "opis": {"pl": o_pl, "en": o_en}}
    return {"schema": SCHEMAT_OPISOW, "n_dni": N_DNI, "klasy": klasy}


# --- entry -----------------------------------------------------------------

def _tryb(argv):
    if argv == []:
        return ("plan",)
    if argv == ["--opisy"]:
        return ("opisy",)
    if len(argv) == 3 and argv[0] == "--wykonaj" and argv[1] == "--odcisk":
        return ("wykonaj", argv[2])
    if len(argv) == 4 and argv[0] == "--ruch" and argv[2] == "--id":
        if argv[1] not in RUCHY:
            raise Blad("zly_ruch", ruch=argv[1][:40])
        if not _WZOR_ID.fullmatch(argv[3]):
            raise Blad("zle_id")
        return ("ruch", argv[1], argv[3])
    raise Blad("argumenty")


def main(argv):
    global _GIT
    signal.signal(signal.SIGTERM, _sygnal)
    signal.signal(signal.SIGINT, _sygnal)
    _GIT = shutil.which("git")
    ruch_w_toku = None
    if len(argv) == 4 and argv[0] == "--ruch":
        ruch_w_toku = {"ruch": argv[1] if argv[1] in RUCHY else ""}
        if _WZOR_ID.fullmatch(argv[3]):
            ruch_w_toku["id"] = argv[3]
    try:
        tryb = _tryb(argv)
        if tryb[0] == "opisy":
            wynik = opisy()
        elif tryb[0] == "plan":
            zablokuj()
            pozycje, nie_umiem, codex = przejrzyj()
            wynik = raport(pozycje, nie_umiem, codex, _desktop_dziala())
        elif tryb[0] == "wykonaj":
            wynik = wykonaj(tryb[1])
        else:
            wynik = ruch(tryb[1], tryb[2])
        kod = 0
    except Przerwano:
        wynik, kod = {"schema": SCHEMAT, "przerwano": True}, 128 + signal.SIGTERM
    except Blad as b:
        wynik, kod = {"schema": SCHEMAT, "blad": t(b.klucz, **b.argumenty)}, 1
    except Exception as e:   # the answer is still one JSON object
        wynik, kod = {"schema": SCHEMAT, "blad": t("nieoczekiwany", powod="%s: %s" % (type(e).__name__, e))}, 1
    if ruch_w_toku is not None and ("blad" in wynik or "przerwano" in wynik):
        wynik["wykonano"] = {"ruchy": [dict(ruch_w_toku, wynik="blad", powod=wynik.get("blad", ""))]}
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    wspolne.wypisz(wynik)
    return kod


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
