#!/usr/bin/env python3
"""The background cycle: measures every installed workshop and leaves the
status file the application reads (the your-fenki page, the needs check).

    python3 bastion.py cykl [--dom INSTALL_FOLDER] [--stan STATUS_FILE]

Without --dom the install folder is the one warsztat.katalog_warsztatow()
gives (FENK_DOM, else the bundle's flavour folder, else "Reduz" in the home
folder); without --stan the status file is ".fenk/bastion/stan.json" in the
home folder.

For every workshop (every folder named by a fenk id, manifest or not) it
records the assistant it was prepared for, its session gates (each tool on
PATH and, where the tool has one, its sign-in), its working branch and how
many commits it is behind its main line after a bounded fetch, and the size
of its persona file against the limit; whatever it cannot measure gets a
reason under "nie_umiem" (a workshop without a readable manifest: its
assistant and persona). The needs the user must act on go to "potrzeby".
Git runs through wspolne.git: nothing of a workshop's own git configuration
runs.

The file is rewritten under the advisory lock "<status file>.lock" (flock),
the same lock the application's needs check takes, and atomically: a new file
of mode 0600 is written, flushed and renamed into place. Keys it does not
write itself ("odcisk_potrzeb" among them) are kept as they are. Every command
it runs has a time limit.

It prints one JSON object: {"stan": <path>, "fenki": <count>}, or
{"blad": <reason>} with exit status 1.
"""

import datetime
import json
import os
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import warsztat  # noqa: E402
import wspolne  # noqa: E402

LIMIT_ZAMKA = 30          # s to wait for the status file's lock
LIMIT_GIT = 20            # s for a local git command
LIMIT_FETCH = 60          # s for the fetch of a workshop's main line
LIMIT_LOGOWANIA = 20      # s for a tool's sign-in check

# The keys this script writes; every other key of the file is kept.
WLASNE_KLUCZE = ("reduz", "potrzeby", "zmierzono")

TEKSTY = {
    "nie_repo": ("warsztat nie jest repozytorium git", "the workshop is not a git repository"),
    "brak_gita": ("nie ma programu git", "git is not installed"),
    "git_blad": ("git nie odpowiedział: {powod}", "git did not answer: {powod}"),
    "odlaczona": ("HEAD nie wskazuje gałęzi (odłączona głowa)", "HEAD is not on a branch (detached)"),
    "brak_persony": ("nie ma pliku persony {plik}", "there is no persona file {plik}"),
    "zla_persona": ("ścieżka persony {plik} wychodzi poza warsztat", "the persona path {plik} leaves the workshop"),
    "persona_blad": ("nie mogę odczytać pliku persony {plik}: {powod}", "cannot read the persona file {plik}: {powod}"),
    "zainstaluj": ("Zainstaluj {program}: sesje go potrzebują.", "Install {program}: sessions need it."),
    "zaloguj": ("Zaloguj się w {program}: uruchom „{polecenie}” i potwierdź w przeglądarce.",
                "Sign in to {program}: run \"{polecenie}\" and confirm in the browser."),
    "zaloguj_claude": ("Zaloguj się w {program}: uruchom „{program}”, wpisz /login i potwierdź w przeglądarce.",
                       "Sign in to {program}: run \"{program}\", type /login and confirm in the browser."),
    "skroc": ("Skróć personę {fenk} ({plik}): Codex czyta tylko pierwsze {limit} kB.",
              "Shorten the persona of {fenk} ({plik}): Codex reads only the first {limit} kB."),
    "bez_opisu": ("warsztat nie ma czytelnego opisu ({plik}), więc jego asystent jest nieznany",
                  "the workshop has no readable manifest ({plik}), so its assistant is unknown"),
    "asystent": ("asystent warsztatu (nieznany)", "the workshop's assistant (unknown)"),
    "zamek": ("plik stanu jest zajęty przez inny proces", "the status file is locked by another process"),
    "zapis": ("nie mogę zapisać pliku stanu: {powod}", "cannot write the status file: {powod}"),
    "argumenty": ("użycie: bastion.py cykl [--dom FOLDER] [--stan PLIK]",
                  "usage: bastion.py cykl [--dom FOLDER] [--stan FILE]"),
}


PL = wspolne.polski()


def tekst(klucz, **argumenty):
    pl, en = TEKSTY[klucz]
    return (pl if PL else en).format(**argumenty)


# --- child processes -------------------------------------------------------

def _koniec(numer, ramka):
    # Raised while a command runs (wspolne.uruchom), this ends its group too.
    raise SystemExit(128 + numer)


# --- measurements ----------------------------------------------------------

# Added to the environment of every git command (wspolne.git drops the
# variables that point git elsewhere).
_SRODOWISKO_GITA = {
    "GIT_TERMINAL_PROMPT": "0",         # never wait for a password
    "GIT_ASKPASS": "/bin/false",
    "SSH_ASKPASS": "/bin/false",
    "GIT_SSH_COMMAND": "ssh -o BatchMode=yes -o ConnectTimeout=15",
    "LC_ALL": "C",
}


def _git(sciezka, *argumenty, limit=LIMIT_GIT):
    git = shutil.which("git")
    if git is None:
        return None
    return wspolne.git(sciezka, argumenty, limit, program=git, env=_SRODOWISKO_GITA)


def _pierwsza_linia(w):
    for linia in (w.bledy + "\n" + w.wyjscie).splitlines():
        if linia.strip():
            return linia.strip()[:200]
    return "kod %s" % w.kod


def galaz(sciezka):
    """({"galaz": …, "za_main": …}, reason or None)."""
    if shutil.which("git") is None:
        return {}, tekst("brak_gita")
    w = _git(sciezka, "rev-parse", "--show-toplevel")
    if w is None or w.po_czasie:
        return {}, tekst("git_blad", powod="rev-parse")
    if w.kod != 0 or os.path.realpath(w.wyjscie.strip()) != os.path.realpath(sciezka):
        return {}, tekst("nie_repo")
    w = _git(sciezka, "symbolic-ref", "--quiet", "--short", "HEAD")
    if w is None or w.po_czasie:
        return {}, tekst("git_blad", powod="symbolic-ref")
    if w.kod != 0 or not w.wyjscie.strip():
        return {}, tekst("odlaczona")
    nazwa = w.wyjscie.strip()
    wynik = {"galaz": nazwa}
    za = za_main(sciezka, nazwa)
    if za is not None:
        wynik["za_main"] = za
    return wynik, None


def _istnieje_ref(sciezka, ref):
    w = _git(sciezka, "rev-parse", "--verify", "--quiet", ref + "^{commit}")
    return w is not None and not w.po_czasie and w.kod == 0


def za_main(sciezka, nazwa):
    """How many commits HEAD is behind the main line, or None when that
    cannot be told (no main line, or the fetch of it failed)."""
    w = _git(sciezka, "remote")
    zdalne = w.wyjscie.split() if w is not None and not w.po_czasie and w.kod == 0 else []
    if "origin" in zdalne:
        f = _git(sciezka, "fetch", "--quiet", "--no-tags", "--no-recurse-submodules", "origin", limit=LIMIT_FETCH)
        if f is None or f.po_czasie or f.kod != 0:
            return None     # a count from an old fetch would be a guess
        kandydaci = []
        h = _git(sciezka, "symbolic-ref", "--quiet", "refs/remotes/origin/HEAD")
        if h is not None and not h.po_czasie and h.kod == 0 and h.wyjscie.strip():
            kandydaci.append(h.wyjscie.strip())
        kandydaci += ["refs/remotes/origin/main", "refs/remotes/origin/master"]
    else:
        kandydaci = ["refs/heads/main", "refs/heads/master"]
    for ref in kandydaci:
        if not _istnieje_ref(sciezka, ref):
            continue
        w = _git(sciezka, "rev-list", "--count", "HEAD.." + ref)
        if w is None or w.po_czasie or w.kod != 0:
            return None
        try:
            return int(w.wyjscie.strip())
        except ValueError:
            return None
    return None


def brama(nazwa, pamiec):
    """{"nazwa", "stan"} of one session gate; `pamiec` keeps each gate's
    finding for the whole cycle."""
    if nazwa in pamiec:
        return pamiec[nazwa]
    b = warsztat.BRAMY.get(nazwa)
    if b is None:
        wynik = {"nazwa": nazwa, "stan": "nieznana"}
    elif shutil.which(b.program) is None:
        wynik = {"nazwa": nazwa, "stan": "brak", "powod": "program"}
    elif b.logowanie is None:
        # Claude Code and the Codex CLI keep their sign-in in a file.
        jest, nieczytelny = warsztat.logowanie_asystenta(nazwa)
        if nieczytelny is not None:
            wynik = {"nazwa": nazwa, "stan": "nie_wiem"}
        elif jest is False:
            wynik = {"nazwa": nazwa, "stan": "brak", "powod": "logowanie"}
        else:
            wynik = {"nazwa": nazwa, "stan": "ok"}
    else:
        program = shutil.which(b.logowanie[0])
        w = wspolne.uruchom([program, *b.logowanie[1:]], LIMIT_LOGOWANIA) if program else None
        if w is None or w.po_czasie:
            wynik = {"nazwa": nazwa, "stan": "nie_wiem"}
        elif w.kod == 0:
            wynik = {"nazwa": nazwa, "stan": "ok"}
        else:
            wynik = {"nazwa": nazwa, "stan": "brak", "powod": "logowanie"}
    pamiec[nazwa] = wynik
    return wynik


def _wewnatrz(korzen, rel):
    if not isinstance(rel, str) or not rel or os.path.isabs(rel) or "\x00" in rel:
        return None
    sciezka = os.path.normpath(os.path.join(korzen, rel))
    if os.path.commonpath([os.path.normpath(korzen), sciezka]) != os.path.normpath(korzen):
        return None
    return sciezka


def persona(w):
    """({"bajty", "limit"} or None, reason or None)."""
    rel = w.opis["persona"]
    sciezka = _wewnatrz(w.sciezka, rel)
    if sciezka is None:
        return None, tekst("zla_persona", plik=rel)
    try:
        bajty = os.stat(sciezka).st_size
    except FileNotFoundError:
        return None, tekst("brak_persony", plik=rel)
    except OSError as e:
        return None, tekst("persona_blad", plik=rel, powod=e.strerror or str(e))
    limit = warsztat.limit_persony(w.opis["ide"]) or warsztat.LIMIT_CODEX
    return {"bajty": bajty, "limit": limit}, None


def zmierz(w, bramy_pamiec):
    """The element of "reduz" for one workshop, and its own needs.  A
    workshop without a readable manifest has no "harness" and no "persona"
    (both need its assistant, their reason goes to "nie_umiem"); its gates
    are those of every assistant, followed by its assistant's own as one that
    cannot be told."""
    o = w.opis
    wpis = {"fenk": w.id, "nazwa": warsztat.nazwa_warsztatu(w)}
    nie_umiem = {}
    potrzeby = []
    if o is not None:
        wpis["harness"] = o["ide"]
        bramy = o["bramy_sesji"]
    else:
        nieznany = tekst("bez_opisu", plik=warsztat.OPIS)
        nie_umiem["harness"] = nie_umiem["persona"] = nieznany
        bramy = warsztat.BRAMY_WSPOLNE

    wpis["bramy_sesji"] = [{"nazwa": b["nazwa"], "stan": b["stan"]}
                           for b in (brama(n, bramy_pamiec) for n in bramy)]
    if o is None:
        wpis["bramy_sesji"].append({"nazwa": tekst("asystent"), "stan": "nie_wiem"})

    g, powod = galaz(w.sciezka)
    wpis.update(g)
    if powod:
        nie_umiem["galaz"] = powod

    if o is None:
        wpis["nie_umiem"] = nie_umiem
        return wpis, potrzeby
    p, powod = persona(w)
    if p is not None:
        wpis["persona"] = p
        if o["ide"] in ("codex", "custom") and p["bajty"] > p["limit"]:
            potrzeby.append({"fenk": w.id, "klik": False,
                             "opis": tekst("skroc", fenk=o["nazwa"], plik=o["persona"], limit=p["limit"] // 1024)})
    else:
        nie_umiem["persona"] = powod

    if nie_umiem:
        wpis["nie_umiem"] = nie_umiem
    return wpis, potrzeby


def potrzeby_bram(pamiec):
    """The needs of the machine as a whole: each missing tool and each
    missing sign-in, once."""
    wynik = []
    for nazwa in sorted(pamiec):
        b = pamiec[nazwa]
        if b["stan"] != "brak":
            continue
        definicja = warsztat.BRAMY[nazwa]
        if b.get("powod") == "logowanie" and nazwa == "claude":
            wynik.append({"fenk": "", "klik": True, "opis": tekst("zaloguj_claude", program=definicja.program)})
        elif b.get("powod") == "logowanie":
            polecenie = (" ".join(definicja.logowanie[:-1] + ("login",)) if definicja.logowanie
                         else definicja.program + " login")
            wynik.append({"fenk": "", "klik": True,
                          "opis": tekst("zaloguj", program=definicja.program, polecenie=polecenie)})
        else:
            wynik.append({"fenk": "", "klik": False, "opis": tekst("zainstaluj", program=definicja.program)})
    return wynik


def cykl(dom):
    pamiec = {}
    reduz, potrzeby = [], []
    for w in warsztat.warsztaty(dom):
        wpis, wlasne = zmierz(w, pamiec)
        reduz.append(wpis)
        potrzeby += wlasne
    return {
        "reduz": reduz,
        "potrzeby": potrzeby_bram(pamiec) + potrzeby,
        "zmierzono": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    }


# --- the status file -------------------------------------------------------

class Zamek:
    """The advisory lock of a status file, shared with the application."""

    def __init__(self, plik_stanu, limit=LIMIT_ZAMKA):
        self.sciezka = plik_stanu + ".lock"
        self.limit = limit
        self.fd = None

    def __enter__(self):
        self.fd = wspolne.zablokuj(self.sciezka, self.limit)
        if self.fd is None:
            raise TimeoutError(tekst("zamek"))
        return self

    def __exit__(self, *_):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def _czytaj_stan(sciezka):
    """The status file as it is, or {} when it is missing or unusable."""
    try:
        dane = wspolne.czytaj_json(sciezka)
    except (OSError, ValueError):
        return {}
    return dane if isinstance(dane, dict) else {}


def zapisz_stan(sciezka, pomiar, limit_zamka=LIMIT_ZAMKA):
    """Merges the measurement into the status file under its lock: the keys
    of the measurement replace theirs, every other key stays."""
    os.makedirs(os.path.dirname(os.path.abspath(sciezka)), mode=0o700, exist_ok=True)
    with Zamek(sciezka, limit_zamka):
        stan = _czytaj_stan(sciezka)
        for klucz in WLASNE_KLUCZE:
            stan[klucz] = pomiar[klucz]
        tekst_stanu = json.dumps(stan, ensure_ascii=False, sort_keys=True, indent=2) + "\n"
        wspolne.zapisz_atomowo(sciezka, tekst_stanu.encode("utf-8"))


def _argumenty(argv):
    if not argv or argv[0] != "cykl":
        return None
    dom = stan = None
    reszta = argv[1:]
    while reszta:
        if len(reszta) < 2 or reszta[0] not in ("--dom", "--stan") or not reszta[1]:
            return None
        if reszta[0] == "--dom":
            dom = reszta[1]
        else:
            stan = reszta[1]
        reszta = reszta[2:]
    if dom is None:
        dom = warsztat.katalog_warsztatow()
    if stan is None:
        stan = warsztat.plik_stanu()
    return dom, stan


def main(argv):
    signal.signal(signal.SIGTERM, _koniec)
    signal.signal(signal.SIGINT, _koniec)
    a = _argumenty(argv)
    if a is None:
        wspolne.wypisz({"blad": tekst("argumenty")})
        return 2
    dom, stan = a
    pomiar = cykl(dom)
    try:
        zapisz_stan(stan, pomiar)
    except TimeoutError as e:
        wspolne.wypisz({"blad": str(e)})
        return 1
    except OSError as e:
        wspolne.wypisz({"blad": tekst("zapis", powod=e.strerror or str(e))})
        return 1
    wspolne.wypisz({"stan": stan, "fenki": len(pomiar["reduz"])})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
