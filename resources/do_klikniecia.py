#!/usr/bin/env python3
"""What on this computer still waits for the user's own click.

    python3 -B do_klikniecia.py lista --bez-kart

For the installed workshops (see WARSZTAT.md; every folder named by a fenk
id, manifest or not) it looks at what their coding
sessions need and the user alone can give: the programs of the session
gates, the sign-ins of those tools (GitHub CLI, Claude, Codex), the git
identity that commits are made with, invitations to repositories the user
has yet to accept, and old sessions' work copies waiting for a clean-up.
It answers on standard output with one JSON object:

    {"pozycje": [{"id", "rodzaj", "co", "gdzie", "ile", "przyczyna", "kwit_tytul", "automat"}, ...],
     "nie_umiem": ["<what could not be measured>", ...]}

A line about old sessions begins with "stare sesje:". It only reads: it
opens no page, application or ticket ("--bez-kart"; the script never opens
any, so "kwit" is never given) and changes no file or setting. Every command it runs has a time limit and the
whole run stays well below the caller's 300 s. A wrong call or an
unexpected failure answers {"blad": "..."} with a non-zero exit status; a
run ended by SIGTERM or SIGINT still answers what it found, naming what it
did not get to.
"""

import json
import os
import re
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warsztat  # noqa: E402  (beside this script among the resources)
import wspolne  # noqa: E402

LIMIT_POLECENIA = 20.0      # seconds for one command
LIMIT_CALOSCI = 240.0       # seconds for the whole run (the caller allows 300)
STARE_PO_DNIACH = warsztat.DNI_STAREJ_KOPII   # a work copy untouched this long is old (the clean-up's limit too)

PREFIKS_SESJI = "stare sesje:"
RODZAJ_SESJI = "stare_sesje"

# Where a missing program comes from on Debian and its relatives.
SKAD_PROGRAM = {
    "git": ("Terminal: sudo apt-get install git", "Terminal: sudo apt-get install git"),
    "gh": ("Terminal: sudo apt-get install gh", "Terminal: sudo apt-get install gh"),
    "claude": ("Terminal: npm install -g @anthropic-ai/claude-code",
               "Terminal: npm install -g @anthropic-ai/claude-code"),
    "codex": ("Terminal: npm install -g @openai/codex", "Terminal: npm install -g @openai/codex"),
    "cursor": ("https://cursor.com/downloads", "https://cursor.com/downloads"),
}
NAZWA_PROGRAMU = {"git": "git", "gh": "GitHub CLI (gh)", "claude": "Claude Code", "codex": "Codex CLI",
                  "cursor": "Cursor"}

TEKSTY = {
    "kwit_tytul": ("Do kliknięcia: {co}", "To click: {co}"),
    "co_warsztaty": ("warsztaty", "workshops"),
    "warsztaty": ("Potrzebne w warsztatach: {lista}.", "Needed in the workshops: {lista}."),
    # missing program
    "program_co": ("Zainstaluj {nazwa}", "Install {nazwa}"),
    "program_przyczyna": ("Sesje korzystają z programu „{program}”, a nie ma go na tym komputerze. {warsztaty}",
                          "Sessions use the program \"{program}\", which this computer does not have. {warsztaty}"),
    "program_automat": ("Znika samo, gdy program „{program}” się znajdzie.",
                        "Goes away by itself once the program \"{program}\" is found."),
    # sign-ins
    "gh_co": ("Zaloguj się w GitHub CLI", "Sign in to the GitHub CLI"),
    "gh_gdzie": ("Terminal: gh auth login", "Terminal: gh auth login"),
    "gh_przyczyna": ("„gh auth status” nie potwierdza logowania; bez niego sesje nie czytają kwitów ani nie "
                     "wypychają pracy. {warsztaty}",
                     "\"gh auth status\" does not confirm a sign-in; without one sessions can neither read tickets "
                     "nor push their work. {warsztaty}"),
    "gh_automat": ("Znika samo, gdy „gh auth status” potwierdzi logowanie.",
                   "Goes away by itself once \"gh auth status\" confirms the sign-in."),
    "claude_co": ("Zaloguj się w Claude Code", "Sign in to Claude Code"),
    "claude_gdzie": ("Terminal: claude, potem /login", "Terminal: claude, then /login"),
    "claude_przyczyna": ("Claude Code nie ma tu zapisanego logowania, więc sesje się nie zaczną. {warsztaty}",
                         "Claude Code has no saved sign-in here, so sessions will not start. {warsztaty}"),
    "claude_automat": ("Znika samo, gdy Claude Code zapisze logowanie.",
                       "Goes away by itself once Claude Code has saved a sign-in."),
    "codex_co": ("Zaloguj się w Codex CLI", "Sign in to the Codex CLI"),
    "codex_gdzie": ("Terminal: codex login", "Terminal: codex login"),
    "codex_przyczyna": ("Codex CLI nie ma tu zapisanego logowania, więc sesje się nie zaczną. {warsztaty}",
                        "The Codex CLI has no saved sign-in here, so sessions will not start. {warsztaty}"),
    "codex_automat": ("Znika samo, gdy Codex CLI zapisze logowanie.",
                      "Goes away by itself once the Codex CLI has saved a sign-in."),
    # git identity
    "git_co": ("Podaj gitowi swoje imię i adres e-mail", "Give git your name and e-mail address"),
    "git_gdzie": ("Terminal: git config --global user.name \"…\" oraz git config --global user.email \"…\"",
                  "Terminal: git config --global user.name \"…\" and git config --global user.email \"…\""),
    "git_przyczyna": ("Git nie zna {brak}; bez tego sesje nie zapiszą pracy w commitach. {warsztaty}",
                      "Git does not know {brak}; without it sessions cannot commit their work. {warsztaty}"),
    "git_automat": ("Znika samo, gdy git pozna user.name i user.email.",
                    "Goes away by itself once git knows user.name and user.email."),
    # invitations
    "zapr_co": ("Przyjmij zaproszenie do repozytorium {repo}", "Accept the invitation to the repository {repo}"),
    "zapr_przyczyna": ("{kto} zaprasza Cię do {repo}; dopóki go nie przyjmiesz, sesje nie mają tam dostępu.",
                       "{kto} invites you to {repo}; until you accept, sessions have no access there."),
    "zapr_kto": ("Ktoś", "Someone"),
    "zapr_automat": ("Znika samo, gdy zaproszenie zostanie przyjęte albo wygaśnie.",
                     "Goes away by itself once the invitation is accepted or expires."),
    # old sessions
    "sesje_co": ("Posprzątaj stare sesje", "Clean up old sessions"),
    "sesje_gdzie": ("Reduz: Ustawienia → Sprzątanie sesji", "Reduz: Settings → Session clean-up"),
    "sesje_przyczyna": ("Kopie robocze sesji nieruszane od co najmniej {dni} dni: {n} ({gdzie}).",
                        "Sessions' work copies untouched for {dni} days or more: {n} ({gdzie})."),
    "sesje_automat": ("Znika samo, gdy stare kopie robocze znikną z folderów sesji.",
                      "Goes away by itself once the old work copies have left the sessions' folders."),
    # what could not be measured
    "nu_folder": ("folder warsztatów {sciezka} jest nieczytelny.", "the workshops' folder {sciezka} cannot be read."),
    "nu_czas": ("{co}: polecenie „{polecenie}” nie skończyło się w {s:g} s.",
                "{co}: the command \"{polecenie}\" did not end within {s:g} s."),
    "nu_start": ("{co}: nie mogę uruchomić „{polecenie}”.", "{co}: cannot run \"{polecenie}\"."),
    "nu_kod": ("{co}: „{polecenie}” zakończyło się kodem {kod}.", "{co}: \"{polecenie}\" ended with status {kod}."),
    "nu_budzet": ("{co}: zabrakło czasu na sprawdzenie.", "{co}: no time was left to check."),
    "nu_przerwano": ("{co}: sprawdzanie przerwano.", "{co}: the check was interrupted."),
    "nu_budzet_sesje": ("zabrakło czasu na sprawdzenie wieku kopii roboczych.",
                        "no time was left to check the work copies' age."),
    "nu_przerwano_sesje": ("sprawdzanie przerwano.", "the check was interrupted."),
    "nu_plik": ("{co}: nie mogę odczytać pliku {plik}.", "{co}: cannot read the file {plik}."),
    "nu_zapr": ("zaproszenia: odpowiedź „gh api” jest nieczytelna.",
                "invitations: the answer of \"gh api\" cannot be read."),
    "nu_brama": ("{co}: nie znam tej bramy sesji (warsztaty: {lista}).",
                 "{co}: an unknown session gate (workshops: {lista})."),
    "nu_opis": ("warsztat {id} nie ma czytelnego opisu ({plik}): nie wiem, jakiego asystenta potrzebuje.",
                "the workshop {id} has no readable manifest ({plik}): which assistant it needs is unknown."),
    "nu_sesje": ("nie mogę odczytać folderu sesji warsztatu {id}.", "cannot read the sessions' folder of the workshop {id}."),
    "nu_kopia": ("nie mogę ustalić wieku kopii {nazwa} w warsztacie {id}.",
                 "cannot tell the age of the copy {nazwa} in the workshop {id}."),
    "argumenty": ("użycie: do_klikniecia.py lista --bez-kart", "usage: do_klikniecia.py lista --bez-kart"),
    "nieoczekiwany": ("nieoczekiwany błąd: {powod}", "unexpected error: {powod}"),
}

_NAZWA_BRAMY = re.compile(r"[a-z0-9][a-z0-9-]{0,31}", re.ASCII)


class Przerwano(Exception):
    pass


def _przerwij(numer, ramka):
    raise Przerwano(numer)


class Pomiar:
    """One run: the answer being built, the clock and the commands."""

    def __init__(self, srodowisko, pl, zegar=time.monotonic):
        self.srodowisko = dict(srodowisko)
        self.pl = pl
        self.zegar = zegar
        self.koniec = zegar() + LIMIT_CALOSCI
        self.dom = warsztat.katalog_domowy(srodowisko)
        self.pozycje = []
        self.nie_umiem = []
        # The checks not yet done, named when the run is interrupted; until the
        # workshops are known, all of them.
        self.pozostale = [self.t("co_warsztaty")]

    def t(self, klucz, **argumenty):
        return TEKSTY[klucz][0 if self.pl else 1].format(**argumenty)

    def pozycja(self, id_, rodzaj, co, gdzie, ile, przyczyna, automat):
        # No ticket is opened here ("--bez-kart"): "kwit" stays out and
        # "kwit_tytul" is the title such a ticket would carry.
        self.pozycje.append({"id": id_, "rodzaj": rodzaj, "co": co, "gdzie": gdzie, "ile": ile,
                             "przyczyna": przyczyna, "kwit_tytul": self.t("kwit_tytul", co=co),
                             "automat": automat})

    def nie_wiem(self, tekst):
        self.nie_umiem.append(warsztat.krotko(tekst, 400))

    def warsztaty_tekst(self, ids):
        return self.t("warsztaty", lista=", ".join(ids))

    # -- commands

    def polecenie(self, co, argv, limit=None, git=False):
        """Runs a read-only command with its time limit, standard input from
        the null device, no prompts, in its own process group (ended whole
        on a time-out or an interruption), in the home folder; a git command
        (`git`) through wspolne.git. (status, standard output as bytes), or
        None after naming the failure in nie_umiem."""
        opis = " ".join([os.path.basename(argv[0])] + list(argv[1:]))
        limit = LIMIT_POLECENIA if limit is None else limit
        zostalo = self.koniec - self.zegar()
        if zostalo < 1:
            self.nie_wiem(self.t("nu_budzet", co=co))
            return None
        limit = min(limit, zostalo)
        dodatkowe = {"GH_PROMPT_DISABLED": "1", "GH_NO_UPDATE_NOTIFIER": "1", "GIT_TERMINAL_PROMPT": "0",
                     "NO_COLOR": "1", "LC_ALL": "C"}
        katalog = self.dom if os.path.isdir(self.dom) else "/"
        if git:
            wynik = wspolne.git(katalog, argv[1:], limit, program=argv[0], env=dodatkowe,
                                srodowisko=self.srodowisko)
        else:
            env = dict(self.srodowisko)
            env.update(dodatkowe)
            wynik = wspolne.uruchom(argv, limit, cwd=katalog, env=env)
        if wynik is None:
            self.nie_wiem(self.t("nu_start", co=co, polecenie=opis))
            return None
        if wynik.po_czasie:
            self.nie_wiem(self.t("nu_czas", co=co, polecenie=opis, s=limit))
            return None
        return wynik.kod, wynik.surowe

    def program(self, nazwa):
        return shutil.which(nazwa, path=self.srodowisko.get("PATH", os.defpath))

    # -- the checks

    def sprawdz_program(self, brama, ids):
        """True when the gate's program is there; otherwise an item."""
        b = warsztat.BRAMY[brama]
        if self.program(b.program):
            return True
        nazwa = NAZWA_PROGRAMU.get(brama, brama)
        self.pozycja("program:" + brama, "program", self.t("program_co", nazwa=nazwa),
                     SKAD_PROGRAM.get(brama, ("", ""))[0 if self.pl else 1], "5 min",
                     self.t("program_przyczyna", program=b.program, warsztaty=self.warsztaty_tekst(ids)),
                     self.t("program_automat", program=b.program))
        return False

    def sprawdz_gh(self, ids):
        argv = list(warsztat.BRAMY["gh"].logowanie or ("gh", "auth", "status"))
        argv[0] = self.program(argv[0]) or argv[0]
        wynik = self.polecenie("gh", argv)
        if wynik is None:
            return
        if wynik[0] != 0:
            self.pozycja("logowanie:gh", "logowanie", self.t("gh_co"), self.t("gh_gdzie"), "2 min",
                         self.t("gh_przyczyna", warsztaty=self.warsztaty_tekst(ids)), self.t("gh_automat"))
            return
        self.sprawdz_zaproszenia(argv[0])

    def sprawdz_zaproszenia(self, gh):
        """Invitations to repositories waiting for the user (read only: a GET)."""
        argv = [gh, "api", "--method", "GET", "user/repository_invitations"]
        wynik = self.polecenie("zaproszenia", argv)
        if wynik is None:
            return
        kod, wyjscie = wynik
        if kod != 0:
            self.nie_wiem(self.t("nu_kod", co="zaproszenia", polecenie="gh api user/repository_invitations",
                                 kod=kod))
            return
        try:
            dane = json.loads(wyjscie.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            dane = None
        if not isinstance(dane, list):
            self.nie_wiem(self.t("nu_zapr"))
            return
        for z in dane:
            if not isinstance(z, dict):
                continue
            numer = z.get("id")
            repo = z.get("repository")
            pelna = repo.get("full_name") if isinstance(repo, dict) else None
            if (isinstance(numer, bool) or not isinstance(numer, int) or numer < 0
                    or not warsztat.poprawne_repo(pelna)):
                continue
            zapraszajacy = z.get("inviter")
            kto = zapraszajacy.get("login") if isinstance(zapraszajacy, dict) else None
            kto = warsztat.krotko(kto, 60) if isinstance(kto, str) and kto else self.t("zapr_kto")
            self.pozycja("zaproszenie:%d" % numer, "zaproszenie", self.t("zapr_co", repo=pelna),
                         "https://github.com/%s/invitations" % pelna, "1 min",
                         self.t("zapr_przyczyna", kto=kto, repo=pelna), self.t("zapr_automat"))

    def sprawdz_logowanie(self, ide, ids):
        """The saved sign-in of Claude Code or the Codex CLI (warsztat.logowanie_asystenta);
        a file that cannot be read is named, its contents never shown."""
        jest, nieczytelny = warsztat.logowanie_asystenta(ide, self.dom, self.srodowisko)
        if nieczytelny is not None:
            self.nie_wiem(self.t("nu_plik", co=ide, plik=nieczytelny))
            return
        if jest is False:
            self.pozycja("logowanie:" + ide, "logowanie", self.t(ide + "_co"), self.t(ide + "_gdzie"), "2 min",
                         self.t(ide + "_przyczyna", warsztaty=self.warsztaty_tekst(ids)), self.t(ide + "_automat"))

    def sprawdz_claude(self, ids):
        self.sprawdz_logowanie("claude", ids)

    def sprawdz_codex(self, ids):
        self.sprawdz_logowanie("codex", ids)

    def sprawdz_git(self, ids):
        git = self.program("git")
        braki = []
        for klucz in ("user.name", "user.email"):
            wynik = self.polecenie("git", [git, "config", "--get", klucz], git=True)
            if wynik is None:
                return
            kod, wyjscie = wynik
            if kod == 1 or (kod == 0 and not wyjscie.strip()):
                braki.append(klucz)
            elif kod != 0:
                self.nie_wiem(self.t("nu_kod", co="git", polecenie="git config --get " + klucz, kod=kod))
                return
        if braki:
            self.pozycja("git:tozsamosc", "tozsamosc", self.t("git_co"), self.t("git_gdzie"), "1 min",
                         self.t("git_przyczyna", brak=" i ".join(braki) if self.pl else " and ".join(braki),
                                warsztaty=self.warsztaty_tekst(ids)),
                         self.t("git_automat"))

    def sprawdz_sesje(self, warsztaty, teraz):
        """Work copies untouched for STARE_PO_DNIACH days or more."""
        stare = {}
        for w in warsztaty:
            katalog = warsztat.sesje(w.sciezka)
            try:
                with os.scandir(katalog):
                    pass
            except FileNotFoundError:
                continue
            except OSError:
                self.nie_wiem(PREFIKS_SESJI + " " + self.t("nu_sesje", id=w.id))
                continue
            for kopia in warsztat.kopie_sesji(w.sciezka):
                try:
                    najnowszy = _ostatnia_zmiana(kopia, self.koniec, self.zegar)
                except _BrakCzasu:
                    self.nie_wiem(PREFIKS_SESJI + " " + self.t("nu_budzet_sesje"))
                    return
                if najnowszy is None:
                    self.nie_wiem(PREFIKS_SESJI + " " + self.t("nu_kopia", nazwa=os.path.basename(kopia), id=w.id))
                    continue
                if warsztat.wiek_kopii(najnowszy, teraz) >= STARE_PO_DNIACH:
                    stare[w.id] = stare.get(w.id, 0) + 1
        if stare:
            n = sum(stare.values())
            gdzie = ", ".join("%s: %d" % (i, k) for i, k in sorted(stare.items()))
            self.pozycja(RODZAJ_SESJI, RODZAJ_SESJI, self.t("sesje_co"), self.t("sesje_gdzie"), "5 min",
                         self.t("sesje_przyczyna", dni=STARE_PO_DNIACH, n=n, gdzie=gdzie), self.t("sesje_automat"))

    def odpowiedz(self):
        return {"pozycje": self.pozycje, "nie_umiem": self.nie_umiem}


class _BrakCzasu(Exception):
    pass


def _ostatnia_zmiana(kopia, koniec, zegar):
    """The newest modification time in a work copy by the clean-up's age
    rule (warsztat.przejdz_kopie). None when some part of the tree cannot be
    read; _BrakCzasu when the run's time is up."""
    def krok():
        if zegar() > koniec:
            raise _BrakCzasu()

    _, najnowszy, blad = warsztat.przejdz_kopie(kopia, krok=krok)
    return None if blad else najnowszy


def zmierz(p, teraz=None):
    """Fills `p` with the items and unmeasured lines for the installed workshops."""
    teraz = time.time() if teraz is None else teraz
    katalog = warsztat.katalog_warsztatow(p.dom, p.srodowisko)
    try:
        os.listdir(katalog)
    except FileNotFoundError:
        p.pozostale = []
        return          # nothing installed, nothing to click
    except OSError:
        p.nie_wiem(p.t("nu_folder", sciezka=katalog))
        p.pozostale = []
        return
    warsztaty = warsztat.warsztaty(katalog)
    if not warsztaty:
        p.pozostale = []
        return

    # Each gate once, with the workshops that need it; a workshop without a
    # readable manifest needs the gates of every assistant, and its own
    # assistant's cannot be told.
    bramy = {}
    for w in warsztaty:
        if w.opis is None:
            p.nie_wiem(p.t("nu_opis", id=w.id, plik=warsztat.OPIS))
            nazwy = list(warsztat.BRAMY_WSPOLNE)
        else:
            nazwy = w.opis.get("bramy_sesji") or list(warsztat.ASYSTENCI[w.opis["ide"]].bramy)
        for nazwa in nazwy:
            bramy.setdefault(nazwa, []).append(w.id)

    kolejnosc = [b for b in ("git", "gh", "claude", "codex", "cursor") if b in bramy]
    kolejnosc += sorted(b for b in bramy if b not in kolejnosc)
    p.pozostale = [b for b in kolejnosc if b in warsztat.BRAMY] + [RODZAJ_SESJI]
    for brama in kolejnosc:
        ids = bramy[brama]
        if brama not in warsztat.BRAMY:
            nazwa = brama if _NAZWA_BRAMY.fullmatch(brama) else "?"
            p.nie_wiem(p.t("nu_brama", co=nazwa, lista=", ".join(ids)))
            continue
        if p.sprawdz_program(brama, ids):
            if brama == "git":
                p.sprawdz_git(ids)
            elif brama == "gh":
                p.sprawdz_gh(ids)
            elif brama == "claude":
                p.sprawdz_claude(ids)
            elif brama == "codex":
                p.sprawdz_codex(ids)
        p.pozostale.remove(brama)

    p.sprawdz_sesje(warsztaty, teraz)
    p.pozostale.remove(RODZAJ_SESJI)


def main(argv, srodowisko=None):
    srodowisko = os.environ if srodowisko is None else srodowisko
    pl = wspolne.polski(srodowisko)
    p = Pomiar(srodowisko, pl)
    if argv[:1] != ["lista"] or any(a != "--bez-kart" for a in argv[1:]):
        wspolne.wypisz({"blad": p.t("argumenty")})
        return 2
    stare = {s: signal.signal(s, _przerwij) for s in (signal.SIGTERM, signal.SIGINT)}
    try:
        zmierz(p)
    except Przerwano as e:
        for co in p.pozostale:
            if co == RODZAJ_SESJI:
                p.nie_wiem(PREFIKS_SESJI + " " + p.t("nu_przerwano_sesje"))
            else:
                p.nie_wiem(p.t("nu_przerwano", co=co))
        wspolne.wypisz(p.odpowiedz())
        return 128 + int(e.args[0])
    except Exception as e:  # noqa: BLE001  (any failure is answered, never as a list)
        wspolne.wypisz({"blad": p.t("nieoczekiwany", powod=warsztat.krotko("%s: %s" % (type(e).__name__, e)))})
        return 1
    finally:
        for s, h in stare.items():
            signal.signal(s, h)
    wspolne.wypisz(p.odpowiedz())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
