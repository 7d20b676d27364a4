#!/usr/bin/env python3
"""The link script: opens the application's own session links as coding
sessions, lists the places where sessions can open (the targets) and keeps
the chosen one.

    x_fenk.py --aplikacja-strumien <link>   open a link; progress lines, then the answer
    x_fenk.py --aplikacja <link>            open a link; the answer only
    x_fenk.py --lista-cele                  the targets, one JSON array
    x_fenk.py --ustaw-cel <id>              choose a target

The answer is one JSON object on the last line of the standard output:
{"wynik", "kod", "powod", "fenk"}, all strings.  "odpalono" (with the fenk)
and "ustawiono" exit 0; "odmowa" ("zly_url": not a session link;
"nieznany_warsztat": no workshop folder for the fenk; "niewybieralny": a
target not listed or not selectable) and "blad" exit 1; arguments of any
other form answer "blad"/"zle_argumenty" and exit 2.

In streaming mode every progress object is one flushed line:
{"postep": "kwit", "kwit": …} first, before anything on the machine
changes, then {"postep": "otwieram"} (with "powod": "cli_wylogowane" and
"rada" when the target's command-line tool is signed out).

A session link: x-fenk://sesja?fenk=<id>&kwit=<owner>/<repo>%23<n> (the
application rewrites its flavour's scheme to "x-fenk"), host "sesja" in any
case, no path but "/", no user, no fragment, exactly the items "fenk" and
"kwit", each once.

Targets: "claude-desktop" (a handler of claude:// links whose program
exists), "claude-terminal" and "codex-terminal" (the tool found and
answering --version in time, and a terminal emulator present).  The choice
is kept in the state folder; without a stored choice that is still
selectable, the first selectable target is the chosen one.

Every command runs with a time limit in a process group of its own; the
opener of the desktop target runs in a session of its own and is waited for
at most LIMIT_OTWARCIA seconds (without a desktop environment it waits for
the handler it starts): still running then, the link counts as handed over.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import urllib.parse

import warsztat
import wspolne

SCHEMAT_LINKU = "x-fenk"
PLIK_CELU = "cel_sesji.json"
LIMIT_WERSJI = 10          # s for a tool's --version
LIMIT_ZAPYTANIA = 10       # s for xdg-mime
LIMIT_OTWARCIA = 10        # s the opener is waited for
ZLE_ARGUMENTY = 2

_WZOR_FENKA = re.compile(r"[a-z][a-z0-9-]{0,63}", re.ASCII)
_WZOR_KWITU = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,99}/[A-Za-z0-9][A-Za-z0-9._-]{0,99}#[0-9]{1,8}", re.ASCII)

TEKSTY = {
    "zle_argumenty": ("Nieznane argumenty: {argumenty}.", "Unknown arguments: {argumenty}."),
    "zly_url": ("To nie jest link sesji.", "This is not a session link."),
    "nieznany_warsztat": ("Na tym komputerze nie ma warsztatu {fenk}.", "There is no workshop {fenk} on this computer."),
    "niewybieralny": ("Sesje nie mogą się otwierać w „{cel}”.", "Sessions cannot open in “{cel}”."),
    "brak_celu": ("Nie ma gdzie otworzyć sesji: zainstaluj aplikację Claude albo narzędzie claude lub codex "
                  "i emulator terminala.",
                  "There is nowhere to open a session: install the Claude application, or the claude or codex "
                  "tool and a terminal emulator."),
    "brak_otwieracza": ("Nie znalazłem xdg-open.", "I did not find xdg-open."),
    "otwarcie": ("Otwieranie sesji nie powiodło się: {powod}", "Opening the session failed: {powod}"),
    "terminal": ("Nie mogę uruchomić emulatora terminala: {powod}", "I cannot start the terminal emulator: {powod}"),
    "zapis": ("Nie mogę zapisać wyboru: {powod}", "I cannot save the choice: {powod}"),
    "nieoczekiwany": ("Nieoczekiwany błąd: {powod}", "Unexpected error: {powod}"),
    "prompt_kwitu": ("Zajmij się kwitem {kwit}: przeczytaj zgłoszenie nr {numer} w repozytorium {repo} "
                     "i zrób, o co prosi.",
                     "Take ticket {kwit}: read issue #{numer} in the repository {repo} and do what it asks."),
    "opis_claude_desktop": ("Aplikacja Claude", "The Claude application"),
    "opis_claude_terminal": ("Claude Code w terminalu", "Claude Code in a terminal"),
    "opis_codex_terminal": ("Codex w terminalu", "Codex in a terminal"),
    "brak_obslugi": ("Żadna aplikacja nie otwiera linków claude://.", "No application opens claude:// links."),
    "brak_programu": ("Program obsługi linków claude:// nie istnieje: {program}.",
                      "The program for claude:// links does not exist: {program}."),
    "brak_xdg_mime": ("Nie znalazłem xdg-mime.", "I did not find xdg-mime."),
    "brak_narzedzia": ("Nie znalazłem narzędzia {narzedzie}.", "I did not find the {narzedzie} tool."),
    "narzedzie_milczy": ("Narzędzie {narzedzie} nie podało wersji.", "The {narzedzie} tool did not give its version."),
    "brak_terminala": ("Nie znalazłem emulatora terminala (x-terminal-emulator).",
                       "I did not find a terminal emulator (x-terminal-emulator)."),
    "rada_claude": ("Narzędzie claude nie jest zalogowane: zaloguj się poleceniem /login w otwartej sesji.",
                    "The claude tool is signed out: sign in with /login in the session that opens."),
    "rada_codex": ("Narzędzie codex nie jest zalogowane: zaloguj się w otwartej sesji.",
                   "The codex tool is signed out: sign in in the session that opens."),
}

PL = wspolne.polski()


def t(klucz, **argumenty):
    pl, en = TEKSTY[klucz]
    return (pl if PL else en).format(**argumenty)


class Odmowa(Exception):
    """A refusal: the answer's "kod", its words and the fenk."""

    def __init__(self, kod, powod, fenk=""):
        super().__init__(kod)
        self.kod, self.powod, self.fenk = kod, powod, fenk


class Niepowodzenie(Exception):
    """A failure on the way: the answer's "kod" and its words."""

    def __init__(self, kod, powod):
        super().__init__(kod)
        self.kod, self.powod = kod, powod


def odpowiedz(wynik, kod="", powod="", fenk=""):
    return {"wynik": wynik, "kod": kod, "powod": powod, "fenk": fenk}


def postep(obiekt):
    """One progress line, flushed at once."""
    wspolne.wypisz(obiekt)


# --- session links ----------------------------------------------------------

def parsuj(link, dom):
    """The order (fenk, ticket) of a session link; Odmowa for any link that
    breaks the form, the first failing check deciding, in the application's
    order: scheme, action, items, fenk (given, valid, with a workshop),
    ticket (given, valid)."""
    zly = Odmowa("zly_url", t("zly_url"))
    if not isinstance(link, str):
        raise zly
    try:
        czesci = urllib.parse.urlsplit(link, allow_fragments=True)
    except ValueError:
        raise zly from None
    if czesci.scheme.lower() != SCHEMAT_LINKU:
        raise zly
    autorytet = link.split(":", 1)[1]
    if not autorytet.startswith("//"):
        raise zly
    try:
        host = czesci.hostname
        czesci.port
    except ValueError:
        raise zly from None
    if ("@" in czesci.netloc or "#" in link or (host or "").lower() != "sesja"
            or czesci.path not in ("", "/")):
        raise zly
    wartosci = {}
    for element in czesci.query.split("&") if czesci.query else ():
        nazwa, _, wartosc = element.partition("=")
        try:
            nazwa = urllib.parse.unquote(nazwa, errors="strict")
            wartosc = urllib.parse.unquote(wartosc, errors="strict")
        except UnicodeDecodeError:
            raise zly from None
        if nazwa not in ("fenk", "kwit") or nazwa in wartosci:
            raise zly
        wartosci[nazwa] = wartosc
    fenk = wartosci.get("fenk", "")
    if not fenk or not _WZOR_FENKA.fullmatch(fenk):
        raise zly
    if not os.path.isdir(os.path.join(dom, fenk)):
        raise Odmowa("nieznany_warsztat", t("nieznany_warsztat", fenk=fenk), fenk)
    kwit = wartosci.get("kwit", "")
    if not kwit or not _WZOR_KWITU.fullmatch(kwit):
        raise zly
    return fenk, kwit


def prompt_kwitu(kwit):
    kawalki = [k for k in kwit.split("#", 1) if k]
    repo = kawalki[0] if kawalki else kwit
    numer = kawalki[1] if len(kawalki) > 1 else ""
    return t("prompt_kwitu", kwit=kwit, numer=numer, repo=repo)


def koduj(tekst):
    """Percent-encoding of one query value: all but A-Z a-z 0-9 - . _ ~."""
    return urllib.parse.quote(tekst.encode("utf-8"), safe="-._~")


def url_sesji(prompt, katalog):
    return "claude://code/new?q=" + koduj(prompt) + "&folder=" + koduj(katalog)


# --- targets ------------------------------------------------------------------

def katalogi_programow(srodowisko=None):
    """Where tools are looked for: the search path, then the user's usual
    places (the application's runner has a fixed search path without them)."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    dom = warsztat.katalog_domowy(srodowisko)
    wynik = [k for k in srodowisko.get("PATH", "").split(os.pathsep) if k]
    for k in (os.path.join(dom, ".local", "bin"), os.path.join(dom, "bin"), os.path.join(dom, ".claude", "local"),
              os.path.join(dom, ".npm-global", "bin"), os.path.join(dom, ".bun", "bin"), "/usr/local/bin",
              "/usr/bin", "/bin"):
        if k not in wynik:
            wynik.append(k)
    return wynik


def znajdz(program):
    """The full path of a program (an absolute path is checked as given), or None."""
    if os.path.isabs(program):
        return program if os.path.isfile(program) and os.access(program, os.X_OK) else None
    if "/" in program:
        return None
    for k in katalogi_programow():
        sciezka = os.path.join(k, program)
        if os.path.isfile(sciezka) and os.access(sciezka, os.X_OK):
            return sciezka
    return None


def katalogi_aplikacji():
    dom = warsztat.katalog_domowy()
    dane = os.environ.get("XDG_DATA_HOME") or os.path.join(dom, ".local", "share")
    reszta = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    return [os.path.join(k, "applications") for k in [dane] + [k for k in reszta.split(":") if k]]


def program_pliku_desktop(nazwa):
    """The program of a desktop file's Exec line (its first word), or None."""
    if not nazwa.endswith(".desktop") or "/" in nazwa or nazwa.startswith("."):
        return None
    for k in katalogi_aplikacji():
        try:
            with open(os.path.join(k, nazwa), "rb") as f:
                tekst = f.read(1 << 20).decode("utf-8", "replace")
        except OSError:
            continue
        sekcja = None
        for linia in tekst.splitlines():
            linia = linia.strip()
            if linia.startswith("["):
                sekcja = linia
            elif sekcja == "[Desktop Entry]" and linia.startswith("Exec="):
                try:
                    slowa = shlex.split(linia[5:])
                except ValueError:
                    return None
                return slowa[0] if slowa else None
        return None
    return None


def cel_desktop():
    cel = {"cel": "claude-desktop", "opis": t("opis_claude_desktop"), "dostepny": False, "powod": "",
           "dowiedziony": False, "wybrany": False, "ide": "claude"}
    xdg_mime = znajdz("xdg-mime")
    if xdg_mime is None:
        cel["powod"] = t("brak_xdg_mime")
        return cel
    w = wspolne.uruchom([xdg_mime, "query", "default", "x-scheme-handler/claude"], LIMIT_ZAPYTANIA)
    cel["dowiedziony"] = w is not None and w.kod is not None
    nazwa = w.wyjscie.strip() if w is not None and w.kod == 0 else ""
    if not nazwa:
        cel["powod"] = t("brak_obslugi")
        return cel
    program = program_pliku_desktop(nazwa)
    if program is None or znajdz(program) is None:
        cel["powod"] = t("brak_programu", program=wspolne.czytelny(program or nazwa))
        return cel
    cel["dostepny"] = True
    return cel


def cel_terminal(id_, narzedzie, opis):
    cel = {"cel": id_, "opis": t(opis), "dostepny": False, "powod": "", "dowiedziony": False,
           "wybrany": False, "ide": narzedzie}
    program = znajdz(narzedzie)
    if program is None:
        cel["powod"] = t("brak_narzedzia", narzedzie=narzedzie)
        return cel
    w = wspolne.uruchom([program, "--version"], LIMIT_WERSJI)
    cel["dowiedziony"] = w is not None and w.kod is not None
    if w is None or w.kod != 0 or not w.wyjscie.strip():
        cel["powod"] = t("narzedzie_milczy", narzedzie=narzedzie)
        return cel
    if znajdz("x-terminal-emulator") is None:
        cel["powod"] = t("brak_terminala")
        return cel
    cel["dostepny"] = True
    return cel


def wybieralny(cel):
    return cel["dostepny"] is True and cel["dowiedziony"] is True


def plik_celu():
    return os.path.join(warsztat.katalog_stanu(), PLIK_CELU)


def zapisany_cel():
    try:
        dane = wspolne.czytaj_json(plik_celu(), 4096)
    except (OSError, ValueError):
        return None
    cel = dane.get("cel") if isinstance(dane, dict) else None
    return cel if isinstance(cel, str) else None


def cele():
    """The targets, in order, with at most one chosen: the stored choice when
    it is selectable, else the first selectable target."""
    lista = [cel_desktop(), cel_terminal("claude-terminal", "claude", "opis_claude_terminal"),
             cel_terminal("codex-terminal", "codex", "opis_codex_terminal")]
    zapisany = zapisany_cel()
    wybrany = next((c for c in lista if c["cel"] == zapisany and wybieralny(c)), None)
    if wybrany is None:
        wybrany = next((c for c in lista if wybieralny(c)), None)
    if wybrany is not None:
        wybrany["wybrany"] = True
    return lista


def ustaw_cel(id_):
    cel = next((c for c in cele() if c["cel"] == id_), None)
    if cel is None or not wybieralny(cel):
        raise Odmowa("niewybieralny", t("niewybieralny", cel=wspolne.czytelny(id_)))
    katalog = warsztat.katalog_stanu()
    try:
        os.makedirs(katalog, mode=0o700, exist_ok=True)
        wspolne.zapisz_atomowo(plik_celu(), json.dumps({"cel": id_}).encode("utf-8"))
    except OSError as e:
        raise Niepowodzenie("zapis", t("zapis", powod=wspolne.czytelny(str(e)))) from None
    return odpowiedz("ustawiono")


# --- opening ------------------------------------------------------------------

def wylogowany(narzedzie):
    """Whether a tool plainly has no sign-in: no key in the environment and no
    credentials file where it keeps them."""
    dom = warsztat.katalog_domowy()
    if narzedzie == "claude":
        if os.environ.get("ANTHROPIC_API_KEY"):
            return False
        return not os.path.isfile(os.path.join(dom, ".claude", ".credentials.json"))
    if os.environ.get("OPENAI_API_KEY"):
        return False
    return not os.path.isfile(os.path.join(warsztat.katalog_codex(), "auth.json"))


def otworz_desktop(link):
    """Hands the session link to xdg-open in a session of its own and waits
    for it at most LIMIT_OTWARCIA seconds; its output goes to a file, so a
    handler that outlives us holds none of our pipes."""
    xdg_open = znajdz("xdg-open")
    if xdg_open is None:
        raise Niepowodzenie("brak_otwieracza", t("brak_otwieracza"))
    with tempfile.TemporaryFile() as wyjscie:
        try:
            p = subprocess.Popen([xdg_open, link], stdin=subprocess.DEVNULL, stdout=wyjscie,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        except OSError as e:
            raise Niepowodzenie("otwarcie", t("otwarcie", powod=wspolne.czytelny(str(e)))) from None
        try:
            kod = p.wait(timeout=LIMIT_OTWARCIA)
        except subprocess.TimeoutExpired:
            return   # handed over: the opener waits for its handler
        if kod != 0:
            wyjscie.seek(0)
            tekst = wyjscie.read(1 << 16).decode("utf-8", "replace").strip()
            raise Niepowodzenie("otwarcie", t("otwarcie", powod=tekst or "kod %d" % kod))


def otworz_terminal(narzedzie, katalog, prompt):
    """Runs the tool with the prompt in a terminal emulator in the workshop,
    detached from us."""
    terminal = znajdz("x-terminal-emulator")
    program = znajdz(narzedzie)
    if terminal is None or program is None:
        raise Niepowodzenie("brak_celu", t("brak_celu"))
    try:
        subprocess.Popen([terminal, "-e", program, prompt], cwd=katalog, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    except OSError as e:
        raise Niepowodzenie("otwarcie", t("terminal", powod=wspolne.czytelny(str(e)))) from None


def aplikacja(link, strumien):
    dom = warsztat.katalog_warsztatow()
    fenk, kwit = parsuj(link, dom)
    if strumien:
        postep({"postep": "kwit", "kwit": kwit})
    wybrany = next((c for c in cele() if c["wybrany"]), None)
    if wybrany is None:
        raise Niepowodzenie("brak_celu", t("brak_celu"))
    katalog = os.path.join(dom, fenk)
    prompt = prompt_kwitu(kwit)
    if wybrany["cel"] == "claude-desktop":
        if strumien:
            postep({"postep": "otwieram"})
        otworz_desktop(url_sesji(prompt, katalog))
    else:
        narzedzie = wybrany["ide"]
        if strumien:
            if wylogowany(narzedzie):
                postep({"postep": "otwieram", "powod": "cli_wylogowane", "rada": t("rada_" + narzedzie)})
            else:
                postep({"postep": "otwieram"})
        otworz_terminal(narzedzie, katalog, prompt)
    return odpowiedz("odpalono", fenk=fenk)


# --- the command line -----------------------------------------------------------

def main(argv):
    try:
        if len(argv) == 2 and argv[0] in ("--aplikacja-strumien", "--aplikacja"):
            wynik = aplikacja(argv[1], argv[0] == "--aplikacja-strumien")
        elif len(argv) == 1 and argv[0] == "--lista-cele":
            wspolne.wypisz(cele())
            return 0
        elif len(argv) == 2 and argv[0] == "--ustaw-cel":
            wynik = ustaw_cel(argv[1])
        else:
            opis = " ".join(wspolne.czytelny(a) for a in argv) or "—"
            wspolne.wypisz(odpowiedz("blad", "zle_argumenty", t("zle_argumenty", argumenty=opis)))
            return ZLE_ARGUMENTY
    except Odmowa as o:
        wynik = odpowiedz("odmowa", o.kod, o.powod, o.fenk)
    except Niepowodzenie as n:
        wynik = odpowiedz("blad", n.kod, n.powod)
    except Exception as e:   # the answer is still one JSON object, on the last line
        wynik = odpowiedz("blad", "nieoczekiwany", t("nieoczekiwany", powod="%s: %s" % (type(e).__name__, e)))
    wspolne.wypisz(wynik)
    return 0 if wynik["wynik"] in ("odpalono", "ustawiono") else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
