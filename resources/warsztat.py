#!/usr/bin/env python3
"""A fenk's workshop on disk, as every resource script sees it.

The first half of this module describes the layout (WARSZTAT.md beside it
says the same in prose): where the workshops lie, the manifest that marks a
folder as a workshop installed by us, each coding assistant's files, the
session gates, the folder of the sessions' work copies and their age, and
the folders of the application's state, of the Claude desktop application
and of Codex.  The resource scripts import it; importing it does nothing
else.

The second half is the installer, run by fenk-mac.command as
`python3 warsztat.py instaluj <fenk id>` with the environment described
in WARSZTAT.md.  It uses Python's standard library only.
"""

import datetime
import hashlib
import hmac
import http.client
import json
import os
import plistlib
import re
import shutil
import signal
import ssl
import stat
import sys
import tarfile
import tempfile
import urllib.error
import urllib.parse
import urllib.request
import zlib
from dataclasses import dataclass
from typing import NamedTuple, Optional

# ---------------------------------------------------------------------------
# The layout

SCHEMAT = "reduz.warsztat/v1"        # the manifest's schema: the layout's version
SCHEMAT_FENKA = "reduz.fenk/v1"      # fenk.json inside the fenk archive
KATALOG_DOMYSLNY = "Reduz"           # the install folder under the home folder
KATALOG_WLASNY = ".warsztat"         # the installer's own folder in a workshop
OPIS = ".warsztat/warsztat.json"     # the manifest
FENK_JSON = ".warsztat/fenk.json"    # fenk.json as it came in the archive
SESJE = "sesje"                      # the sessions' work copies, one folder each
LIMIT_CODEX = 32 * 1024              # Codex reads at most this much of AGENTS.md
DNI_STAREJ_KOPII = 14                # a work copy untouched this many days is old

KATALOG_STANU = ".fenk"              # the application's state folder under the home folder
PLIK_STANU = "bastion/stan.json"     # the status file, in the state folder
SPRZATANIE = "sprzatanie"            # the session clean-up's folder, in the state folder
BLOKADA_SPRZATANIA = "blokada"       # its run lock
KOPIE_SPRZATANIA = "kopie"           # its saved copies of sessions' work
KATALOG_CLAUDE = ".config/Claude"    # the Claude desktop application's folder under the home folder
PREFIKS_PRESETU = "fenk-"            # the desktop application's session presets that are ours
KATALOG_CODEX = ".codex"             # Codex's folder under the home folder, unless CODEX_HOME

_WZOR_ID = re.compile(r"[a-z][a-z0-9-]{0,63}", re.ASCII)
_WZOR_WLASCICIEL = re.compile(r"[A-Za-z0-9](?:[A-Za-z0-9-]{0,38})", re.ASCII)
_WZOR_REPO = re.compile(r"[A-Za-z0-9._-]{1,100}", re.ASCII)
_STERUJACE = re.compile("[\x00-\x1f\x7f-\x9f]")


@dataclass(frozen=True)
class Asystent:
    ide: str                  # the id, as FENK_IDE gives it
    nazwa: str                # the name shown to the user
    persona: str              # the instruction file, relative to the workshop
    ustawienia: tuple         # settings files in the workshop, relative to it
    uzytkownika: tuple        # the assistant's own settings, relative to the home folder
    limit_persony: Optional[int]  # bytes of the persona the assistant reads; None: no known limit
    bramy: tuple              # the session gates of a workshop for this assistant


ASYSTENCI = {
    "claude": Asystent("claude", "Claude", "CLAUDE.md", (".claude/settings.json",),
                       (".claude/settings.json",), None, ("git", "gh", "claude")),
    "codex": Asystent("codex", "Codex", "AGENTS.md", (".codex/config.toml",),
                      (".codex/config.toml",), LIMIT_CODEX, ("git", "gh", "codex")),
    "cursor": Asystent("cursor", "Cursor", ".cursor/rules/fenk.mdc", (".cursor/cli.json",),
                       (".cursor/cli-config.json",), None, ("git", "gh", "cursor")),
    "custom": Asystent("custom", "AGENTS.md", "AGENTS.md", (), (), LIMIT_CODEX, ("git", "gh")),
}
IDE = tuple(ASYSTENCI)
# The session gates of a workshop whatever its assistant: what a workshop
# without a readable manifest is measured for.
BRAMY_WSPOLNE = tuple(b for b in ASYSTENCI["custom"].bramy if all(b in a.bramy for a in ASYSTENCI.values()))


class Brama(NamedTuple):
    program: str                   # the program that must be on PATH
    logowanie: Optional[tuple]     # a command that ends with 0 only when signed in


BRAMY = {
    "git": Brama("git", None),
    "gh": Brama("gh", ("gh", "auth", "status")),
    "claude": Brama("claude", None),
    "codex": Brama("codex", None),
    "cursor": Brama("cursor", None),
}


class Warsztat(NamedTuple):
    id: str
    sciezka: str
    opis: dict


def poprawne_id(tekst):
    """A plain fenk id: a lower-case letter, then up to 63 lower-case letters,
    digits and hyphens."""
    return isinstance(tekst, str) and _WZOR_ID.fullmatch(tekst) is not None


def krotko(tekst, n=80):
    """The text in one line (control characters replaced) and at most `n`
    characters long (then ending with "…")."""
    tekst = _STERUJACE.sub(" ", str(tekst))
    return tekst if len(tekst) <= n else tekst[:n] + "…"


def asystent(ide):
    return ASYSTENCI.get(ide) if isinstance(ide, str) else None


def katalog_domowy(srodowisko=None):
    """The home folder: $HOME when it is set and not empty, else the user's."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    return srodowisko.get("HOME") or os.path.expanduser("~")


def katalog_instalacji(dom=None, srodowisko=None, smak=None):
    """The folder of installed fenki: FENK_DOM when it is set and not empty,
    else the flavour's install folder `smak` (see `katalog_smaku`), else
    "Reduz", in the home folder (`dom`, else $HOME)."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    wlasny = srodowisko.get("FENK_DOM", "")
    if wlasny:
        return wlasny
    if dom is None:
        dom = katalog_domowy(srodowisko)
    return os.path.join(dom, smak or KATALOG_DOMYSLNY)


def katalog_smaku(zasoby=None):
    """The flavour's install folder, relative to the home folder, from the
    bundle's Info.plist ("REDUZSmak" -> "katalog_domowy") beside the bundle's
    Resources folder `zasoby` (default: the folder of this module); None for
    a build without a flavour, or with a folder that is not a plain relative
    path."""
    zasoby = zasoby or os.path.dirname(os.path.abspath(__file__))
    try:
        with open(os.path.join(zasoby, os.pardir, "Info.plist"), "rb") as f:
            info = plistlib.load(f)
    except (OSError, ValueError, plistlib.InvalidFileException):
        return None
    smak = info.get("REDUZSmak") if isinstance(info, dict) else None
    katalog = smak.get("katalog_domowy") if isinstance(smak, dict) else None
    if not isinstance(katalog, str) or not katalog or katalog.startswith("/"):
        return None
    if any(c in ("", ".", "..") for c in katalog.strip("/").split("/")):
        return None
    return katalog.strip("/")


def katalog_warsztatow(dom=None, srodowisko=None, zasoby=None):
    """The install folder the resource scripts look in, the installer's own
    (it gets FENK_DOM in a flavoured build): FENK_DOM when it is set, else the
    install folder of the flavour of the bundle they lie in (`katalog_smaku`),
    else "Reduz", in the home folder."""
    return katalog_instalacji(dom, srodowisko, smak=katalog_smaku(zasoby))


def katalog_stanu(dom=None, srodowisko=None):
    """The application's state folder: ".fenk" in the home folder."""
    return os.path.join(katalog_domowy(srodowisko) if dom is None else dom, KATALOG_STANU)


def plik_stanu(dom=None, srodowisko=None):
    """The background cycle's status file; its lock is this path + ".lock"."""
    return os.path.join(katalog_stanu(dom, srodowisko), PLIK_STANU)


def katalog_sprzatania(dom=None, srodowisko=None):
    """The session clean-up's folder: its run lock `BLOKADA_SPRZATANIA` and
    its saved copies of work under `KOPIE_SPRZATANIA`."""
    return os.path.join(katalog_stanu(dom, srodowisko), SPRZATANIE)


def katalog_claude(dom=None, srodowisko=None):
    """The Claude desktop application's folder (its session presets lie there)."""
    return os.path.join(katalog_domowy(srodowisko) if dom is None else dom, KATALOG_CLAUDE)


def katalog_codex(dom=None, srodowisko=None):
    """Codex's own folder: CODEX_HOME when it is an absolute path, else
    ".codex" in the home folder.  It holds config.toml (the user's settings,
    the trusted projects among them), auth.json (the sign-in) and the
    session logs in sessions/ and archived_sessions/."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    wlasny = srodowisko.get("CODEX_HOME", "")
    if wlasny and os.path.isabs(wlasny):
        return os.path.normpath(wlasny)
    return os.path.join(katalog_domowy(srodowisko) if dom is None else dom, KATALOG_CODEX)


def _obiekt_z_pliku(sciezka, najwiecej=4 * 1024 * 1024):
    """The JSON object in a file ({} for another JSON value); None when there
    is no file; OSError or ValueError when it cannot be read."""
    try:
        with open(sciezka, "rb") as f:
            dane = json.loads(f.read(najwiecej).decode("utf-8"))
    except FileNotFoundError:
        return None
    return dane if isinstance(dane, dict) else {}


def logowanie_asystenta(ide, dom=None, srodowisko=None):
    """Whether the command-line tool of the assistant `ide` ("claude" or
    "codex") has a sign-in saved on this computer: (True or False, None), or
    (None, the file that cannot be read); (None, None) for another assistant.
    Claude Code: ANTHROPIC_API_KEY, else "claudeAiOauth" in .credentials.json
    of CLAUDE_CONFIG_DIR (default ~/.claude), else "primaryApiKey" in
    ~/.claude.json. Codex: "OPENAI_API_KEY" or "tokens" in auth.json of its
    folder (`katalog_codex`). Only reads; the contents are never shown."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    dom = katalog_domowy(srodowisko) if dom is None else dom
    if ide == "claude":
        if srodowisko.get("ANTHROPIC_API_KEY"):
            return True, None
        katalog = srodowisko.get("CLAUDE_CONFIG_DIR") or os.path.join(dom, ".claude")
        pliki = ((os.path.join(katalog, ".credentials.json"),
                  lambda d: isinstance(d.get("claudeAiOauth"), dict) and bool(d["claudeAiOauth"])),
                 (os.path.join(dom, ".claude.json"),
                  lambda d: isinstance(d.get("primaryApiKey"), str) and bool(d["primaryApiKey"])))
    elif ide == "codex":
        pliki = ((os.path.join(katalog_codex(dom, srodowisko), "auth.json"),
                  lambda d: (isinstance(d.get("OPENAI_API_KEY"), str) and bool(d["OPENAI_API_KEY"]))
                  or (isinstance(d.get("tokens"), dict) and bool(d["tokens"]))),)
    else:
        return None, None
    for sciezka, zalogowany in pliki:
        try:
            dane = _obiekt_z_pliku(sciezka)
        except (OSError, ValueError):
            return None, sciezka
        if dane is not None and zalogowany(dane):
            return True, None
    return False, None


def plik_persony(warsztat, ide):
    return os.path.join(warsztat, ASYSTENCI[ide].persona)


def pliki_ustawien(warsztat, ide):
    return [os.path.join(warsztat, p) for p in ASYSTENCI[ide].ustawienia]


def ustawienia_uzytkownika(ide, dom=None):
    dom = os.path.expanduser("~") if dom is None else dom
    return [os.path.join(dom, p) for p in ASYSTENCI[ide].uzytkownika]


def limit_persony(ide):
    a = asystent(ide)
    return a.limit_persony if a else None


def sesje(warsztat):
    """The folder of the sessions' work copies."""
    return os.path.join(warsztat, SESJE)


def kopie_sesji(warsztat):
    """The sessions' work copies of a workshop: the folders in its sessions
    folder (links are not followed), sorted by name."""
    katalog = sesje(warsztat)
    try:
        wpisy = list(os.scandir(katalog))
    except OSError:
        return []
    return sorted(os.path.join(katalog, w.name) for w in wpisy
                  if not w.name.startswith(".") and w.is_dir(follow_symlinks=False))


def przejdz_kopie(kopia, z_rozmiarem=False, krok=None):
    """(bytes on disk, newest modification time, the first read error or
    None) of a session's work copy.  The age rule: the copy's own folder and
    every entry of its tree outside .git count (links are looked at, never
    followed); inside .git only HEAD and logs/HEAD do, for commits and
    checkouts show there, fetches and pushes do not.  The bytes are counted
    only `z_rozmiarem`, each inode once, .git's too.  `krok` is called before
    each folder is read (it may raise to stop the walk); the walk stops at
    the first error."""
    def blad(sciezka, e):
        return "%s: %s" % (os.fsencode(sciezka).decode("utf-8", "replace"), e.strerror or e)

    bajty = 0
    try:
        najnowszy = os.lstat(kopia).st_mtime
    except OSError as e:
        return bajty, 0.0, blad(kopia, e)
    widziane = set()
    stos = [(kopia, False)]
    while stos:
        if krok is not None:
            krok()
        katalog, w_gicie = stos.pop()
        try:
            wpisy = list(os.scandir(katalog))
        except OSError as e:
            return bajty, najnowszy, blad(katalog, e)
        for w in wpisy:
            gitowy = w_gicie or (katalog == kopia and w.name == ".git")
            if gitowy and not z_rozmiarem:
                continue
            try:
                st = w.stat(follow_symlinks=False)
            except OSError as e:
                return bajty, najnowszy, blad(w.path, e)
            if z_rozmiarem and (st.st_dev, st.st_ino) not in widziane:
                widziane.add((st.st_dev, st.st_ino))
                bajty += st.st_blocks * 512
            if not gitowy:
                najnowszy = max(najnowszy, st.st_mtime)
            if stat.S_ISDIR(st.st_mode):
                stos.append((w.path, gitowy))
    for rel in ("HEAD", os.path.join("logs", "HEAD")):
        try:
            najnowszy = max(najnowszy, os.lstat(os.path.join(kopia, ".git", rel)).st_mtime)
        except OSError:
            pass
    return bajty, najnowszy, None


def wiek_kopii(najnowszy, teraz):
    """Whole days since the newest change of a work copy (never below 0)."""
    return max(0, int((teraz - najnowszy) // 86400))


def poprawne_repo(pelna):
    """A repository's full name "<owner>/<name>" as GitHub spells it."""
    if not isinstance(pelna, str) or "/" not in pelna:
        return False
    wlasciciel, repo = pelna.split("/", 1)
    return _poprawny_wlasciciel(wlasciciel) and _poprawna_nazwa_repo(repo)


def _poprawny_wlasciciel(wlasciciel):
    return isinstance(wlasciciel, str) and _WZOR_WLASCICIEL.fullmatch(wlasciciel) is not None


def _poprawna_nazwa_repo(repo):
    return isinstance(repo, str) and _WZOR_REPO.fullmatch(repo) is not None and repo not in (".", "..")


def nazwa_kopii(wlasciciel, repo, numer):
    """The folder name of the work copy of a session on a ticket:
    "<owner>__<repo>__<number>".  Owners hold no "_" and numbers only digits,
    so `kwit_kopii` reads the name back.  ValueError for a part that is not a
    repository owner, name or ticket number."""
    if not _poprawny_wlasciciel(wlasciciel):
        raise ValueError("not a repository owner: %r" % (wlasciciel,))
    if not _poprawna_nazwa_repo(repo):
        raise ValueError("not a repository name: %r" % (repo,))
    if isinstance(numer, bool) or not isinstance(numer, int) or numer < 1:
        raise ValueError("not a ticket number: %r" % (numer,))
    return "%s__%s__%d" % (wlasciciel, repo, numer)


def kwit_kopii(nazwa):
    """(owner, repo, number) of a work-copy folder name, or None for a name
    that `nazwa_kopii` did not make (a session without a ticket)."""
    if not isinstance(nazwa, str) or "__" not in nazwa:
        return None
    wlasciciel, reszta = nazwa.split("__", 1)
    repo, _, numer = reszta.rpartition("__")
    if not repo or not numer.isascii() or not numer.isdigit():
        return None
    try:
        if nazwa_kopii(wlasciciel, repo, int(numer)) != nazwa:
            return None
    except ValueError:
        return None
    return wlasciciel, repo, int(numer)


def _bezpieczna_sciezka(rel):
    """A relative path in a workshop: no absolute path, no "..", no empty or
    "." parts."""
    if not isinstance(rel, str) or not rel or rel.startswith("/") or "\x00" in rel:
        return False
    return all(c not in ("", ".", "..") for c in rel.split("/"))


def opis(warsztat):
    """The manifest of a workshop, checked, or None when the folder is not a
    workshop of ours.  Values of the wrong type count as missing; the fields
    "schema", "fenk" and "ide" are required."""
    try:
        with open(os.path.join(warsztat, OPIS), "rb") as f:
            dane = json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError):
        return None
    if not isinstance(dane, dict) or dane.get("schema") != SCHEMAT:
        return None
    fenk, ide = dane.get("fenk"), dane.get("ide")
    if not poprawne_id(fenk) or ide not in ASYSTENCI:
        return None

    def tekst(klucz, domyslny):
        v = dane.get(klucz)
        return v if isinstance(v, str) and v else domyslny

    def teksty(klucz):
        v = dane.get(klucz)
        return list(v) if isinstance(v, list) and all(isinstance(x, str) for x in v) else []

    pliki = []
    surowe = dane.get("pliki")
    if isinstance(surowe, list):
        for p in surowe:
            if (isinstance(p, dict) and _bezpieczna_sciezka(p.get("sciezka"))
                    and isinstance(p.get("sha256"), str) and isinstance(p.get("rodzaj"), str)):
                pliki.append({"sciezka": p["sciezka"], "sha256": p["sha256"], "rodzaj": p["rodzaj"]})
    wynik = {
        "schema": SCHEMAT,
        "fenk": fenk,
        "nazwa": tekst("nazwa", fenk),
        "ide": ide,
        "zainstalowano": tekst("zainstalowano", ""),
        "persona": tekst("persona", ASYSTENCI[ide].persona),
        "ustawienia": teksty("ustawienia") if "ustawienia" in dane else list(ASYSTENCI[ide].ustawienia),
        "bramy_sesji": teksty("bramy_sesji"),
        "pliki": pliki,
    }
    if isinstance(dane.get("lore"), str):
        wynik["lore"] = dane["lore"]
    return wynik


def warsztaty(katalog):
    """The workshops installed in an install folder (see `katalog_instalacji`),
    by the application's rule: every sub-folder (or link to one) named by a
    fenk id, sorted by id, manifest or not.  `opis` is the checked manifest
    when it reads and names that same id, else None: a workshop copied by
    hand or made by an older installer, whose assistant is unknown; it is
    measured for what does not need the manifest (git, sessions, sign-ins),
    never skipped."""
    try:
        nazwy = sorted(os.listdir(katalog))
    except OSError:
        return []
    wynik = []
    for nazwa in nazwy:
        sciezka = os.path.join(katalog, nazwa)
        if not poprawne_id(nazwa) or not os.path.isdir(sciezka):
            continue
        o = opis(sciezka)
        wynik.append(Warsztat(nazwa, sciezka, o if o is not None and o["fenk"] == nazwa else None))
    return wynik


def nazwa_warsztatu(w):
    """The name of a workshop to show: its manifest's, else its id."""
    return w.opis["nazwa"] if w.opis is not None else w.id


def ide_warsztatu(w):
    """The assistant a workshop was prepared for, or None when it is unknown
    (no readable manifest)."""
    return w.opis["ide"] if w.opis is not None else None


# ---------------------------------------------------------------------------
# The installer

TEKSTY = {
    "start": ("Instaluję fenka {id} dla: {ide}.", "Installing the fenk {id} for {ide}."),
    "pobieram": ("Pobieram zawartość fenka…", "Downloading the fenk's content…"),
    "pobrano": ("Pobrano {kb} kB, suma SHA-256 się zgadza.",
                "Downloaded {kb} kB, the SHA-256 digest matches."),
    "archiwum_ok": ("Archiwum w porządku: fenk „{nazwa}”, plików: {n}.",
                    "The archive is sound: the fenk \"{nazwa}\", {n} files."),
    "bez_adresu": ("Bez adresu pobierania: przygotowuję warsztat bez plików fenka.",
                   "No download address: preparing the workshop without the fenk's files."),
    "z_zapisanego": ("Bez adresu pobierania: przygotowuję warsztat z zapisanego opisu fenka.",
                     "No download address: preparing the workshop from the fenk's saved description."),
    "istnieje": ("Warsztat już jest: wymieniam tylko pliki instalatora, Twoje zostają.",
                 "The workshop exists: replacing only the installer's files, yours stay."),
    "obcy_folder": ("Folder {sciezka} nie był warsztatem instalatora: żaden jego plik nie zostanie zmieniony.",
                    "The folder {sciezka} was not the installer's workshop: none of its files will be changed."),
    "asystent": ("Przygotowuję pliki asystenta {nazwa}…", "Preparing the files of {nazwa}…"),
    "zostawiam": ("Zostawiam Twój plik {plik}.", "Keeping your file {plik}."),
    "pomijam": ("Pomijam plik fenka {plik}: to miejsce pliku asystenta.",
                "Skipping the fenk's file {plik}: that place is the assistant's file."),
    "usuwam": ("Usuwam stary plik instalatora {plik}.", "Removing the installer's old file {plik}."),
    "gotowe": ("Gotowe: warsztat {sciezka}", "Done: workshop {sciezka}"),

    "blad": ("Błąd: {tekst}", "Error: {tekst}"),
    "argumenty": ("podaj dokładnie jeden identyfikator fenka.", "give exactly one fenk id."),
    "zle_id": ("odmawiam: „{id}” nie jest identyfikatorem fenka (mała litera, potem do 63 małych liter, cyfr i „-”).",
               "refused: \"{id}\" is not a fenk id (a lower-case letter, then up to 63 lower-case letters, digits and \"-\")."),
    "zle_ide": ("nieznany asystent „{ide}” (FENK_IDE); znam: claude, codex, cursor, custom.",
                "unknown assistant \"{ide}\" (FENK_IDE); known: claude, codex, cursor, custom."),
    "zly_dom": ("FENK_DOM musi być ścieżką bezwzględną, a jest „{dom}”.",
                "FENK_DOM must be an absolute path, not \"{dom}\"."),
    "brak_domu": ("nie znam folderu domowego (HOME).", "the home folder (HOME) is unknown."),
    "zly_adres": ("adres pobierania (FENK_KUPON_URL) musi zaczynać się od https:// i mieć nazwę hosta.",
                  "the download address (FENK_KUPON_URL) must start with https:// and name a host."),
    "brak_kuponu": ("brak kuponu (FENK_KUPON) do adresu pobierania.",
                    "there is no coupon (FENK_KUPON) for the download address."),
    "zly_kupon": ("kupon zawiera znaki, których nie da się wysłać.",
                  "the coupon holds characters that cannot be sent."),
    "odmowa": ("serwer odmówił wydania fenka (HTTP {kod}){powod}",
               "the server refused to hand out the fenk (HTTP {kod}){powod}"),
    "przekierowanie": ("serwer odesłał mnie pod inny adres (HTTP {kod}); kupon wysyłam tylko pod adres od bramy.",
                       "the server sent me to another address (HTTP {kod}); the coupon goes only to the address from the gate."),
    "status": ("nieoczekiwana odpowiedź serwera: HTTP {kod}.", "unexpected answer from the server: HTTP {kod}."),
    "siec": ("nie mogę pobrać fenka: {powod}", "cannot download the fenk: {powod}"),
    "brak_sumy": ("serwer nie podał sumy SHA-256 archiwum (X-Fenk-SHA256).",
                  "the server gave no SHA-256 digest of the archive (X-Fenk-SHA256)."),
    "zla_suma": ("suma SHA-256 pobranego archiwum się nie zgadza; odrzucam je.",
                 "the SHA-256 digest of the downloaded archive does not match; rejected."),
    "zle_archiwum": ("pobrany plik nie jest archiwum tar.gz: {powod}",
                     "the downloaded file is not a tar.gz archive: {powod}"),
    "zly_czlon": ("odrzucam archiwum: element „{nazwa}” {powod}.",
                  "archive rejected: the member \"{nazwa}\" {powod}."),
    "c_bezwzgledna": ("ma ścieżkę bezwzględną", "has an absolute path"),
    "c_wyjscie": ("wychodzi poza folder („..”)", "leaves the folder (\"..\")"),
    "c_pusta": ("ma pustą nazwę", "has an empty name"),
    "c_dowiazanie": ("jest dowiązaniem", "is a link"),
    "c_specjalny": ("nie jest zwykłym plikiem ani folderem", "is neither a regular file nor a folder"),
    "c_powtorzony": ("powtarza się", "is repeated"),
    "c_obcy": ("leży poza fenk.json i pliki/", "lies outside fenk.json and pliki/"),
    "c_zastrzezony": ("zajmuje miejsce zastrzeżone dla warsztatu", "takes a place reserved for the workshop"),
    "c_git": ("należy do folderu gita (.git)", "belongs to a git folder (.git)"),
    "c_kolizja": ("leży pod zwykłym plikiem archiwum", "lies under a regular file of the archive"),
    "brak_fenk_json": ("w archiwum nie ma pliku fenk.json.", "the archive holds no fenk.json."),
    "zly_fenk_json": ("plik fenk.json jest nieczytelny: {powod}", "fenk.json cannot be read: {powod}"),
    "zly_schemat": ("fenk.json ma nieznany schemat (oczekuję reduz.fenk/v1).",
                    "fenk.json has an unknown schema (expected reduz.fenk/v1)."),
    "inny_fenk": ("archiwum zawiera fenka „{inny}”, a nie „{id}”.",
                  "the archive holds the fenk \"{inny}\", not \"{id}\"."),
    "zajete": ("{przez} zajmuje miejsce pliku {plik}; przenieś to i zainstaluj jeszcze raz.",
               "{przez} is in the place of {plik}; move it away and install again."),
    "nie_folder": ("{sciezka} istnieje i nie jest folderem.", "{sciezka} exists and is not a folder."),
    "zapis": ("nie mogę zapisać warsztatu: {powod}", "cannot write the workshop: {powod}"),
    "wyscig": ("warsztat {sciezka} powstał w trakcie instalacji; uruchom ją jeszcze raz.",
               "the workshop {sciezka} appeared during the installation; run it again."),
    "przerwano": ("instalację przerwano.", "the installation was interrupted."),
    "nieoczekiwany": ("nieoczekiwany błąd instalatora: {powod}", "unexpected installer error: {powod}"),
}

PERSONA_DOMYSLNA = (
    "# {nazwa}\n\n"
    "Jesteś asystentem warsztatu fenka {id}. Sesje pracują w kopiach roboczych w folderze sesje/.\n\n"
    "You are the assistant of the workshop of the fenk {id}. Sessions work in the work copies in the folder sesje/.\n"
)

class Blad(Exception):
    def __init__(self, klucz, status=1, **argumenty):
        super().__init__(klucz)
        self.klucz, self.status, self.argumenty = klucz, status, argumenty


class Wyjscie:
    """Progress lines: one write per line, control characters replaced, the
    coupon never shown, colour only for a terminal that takes it."""

    KOLORY = {"ok": "\x1b[1;32m", "uwaga": "\x1b[33m", "blad": "\x1b[1;31m", "krok": "\x1b[36m"}

    def __init__(self, pl, kolor, tajne=""):
        self.pl, self.kolor, self.tajne = pl, kolor, tajne

    def tekst(self, klucz, **argumenty):
        wzor = TEKSTY[klucz][0 if self.pl else 1]
        return wzor.format(**argumenty)

    def linia(self, tekst, rodzaj=""):
        if self.tajne and len(self.tajne) >= 4:
            tekst = tekst.replace(self.tajne, "***")
        tekst = _STERUJACE.sub(" ", tekst)
        if len(tekst) > 1000:
            tekst = tekst[:1000] + "…"
        if self.kolor and rodzaj in self.KOLORY:
            tekst = self.KOLORY[rodzaj] + tekst + "\x1b[0m"
        dane = (tekst + "\n").encode("utf-8", "replace")
        while dane:
            n = os.write(1, dane)
            dane = dane[n:]

    def powiedz(self, klucz, rodzaj="", **argumenty):
        self.linia(self.tekst(klucz, **argumenty), rodzaj)


def _sha256_pliku(sciezka):
    h = hashlib.sha256()
    with open(sciezka, "rb", buffering=0) as f:
        for kawalek in iter(lambda: f.read(1 << 16), b""):
            h.update(kawalek)
    return h.hexdigest()


def _zapisz_nowy(sciezka, dane, tryb=0o644):
    os.makedirs(os.path.dirname(sciezka), mode=0o755, exist_ok=True)
    fd = os.open(sciezka, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, tryb)
    with open(fd, "wb") as f:
        f.write(dane)


# --- the download ----------------------------------------------------------

class _BezPrzekierowan(urllib.request.HTTPRedirectHandler):
    """A redirect is answered as the error it is: the coupon header would
    otherwise follow it to the new address."""

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None


def _powod_odmowy(blad_http):
    try:
        tresc = blad_http.read(1 << 16)
        dane = json.loads(tresc.decode("utf-8"))
    except Exception:
        return ""
    finally:
        blad_http.close()
    powod = dane.get("powod") if isinstance(dane, dict) else None
    return powod if isinstance(powod, str) else ""


def pobierz(adres, kupon, cel, w):
    """Fetches the archive from `adres` into the file `cel`, sending the
    coupon in the X-Fenk-Kupon header only, and checks it against the
    server's X-Fenk-SHA256."""
    kontekst = ssl.create_default_context()
    otwieracz = urllib.request.build_opener(_BezPrzekierowan(),
                                            urllib.request.HTTPSHandler(context=kontekst))
    zadanie = urllib.request.Request(adres, method="GET", headers={
        "X-Fenk-Kupon": kupon, "Accept": "application/gzip", "User-Agent": "fenk-mac.command"})
    w.powiedz("pobieram", "krok")
    try:
        odpowiedz = otwieracz.open(zadanie, timeout=60)
    except urllib.error.HTTPError as e:
        if 300 <= e.code < 400:
            e.close()
            raise Blad("przekierowanie", kod=e.code)
        powod = _powod_odmowy(e)
        raise Blad("odmowa", kod=e.code, powod=(": " + powod) if powod else ".")
    except urllib.error.URLError as e:
        raise Blad("siec", powod=str(e.reason) or type(e).__name__)
    except (OSError, http.client.HTTPException, ValueError) as e:
        raise Blad("siec", powod=str(e) or type(e).__name__)

    h = hashlib.sha256()
    rozmiar = 0
    with odpowiedz:
        if odpowiedz.status != 200:
            raise Blad("status", kod=odpowiedz.status)
        suma = (odpowiedz.headers.get("X-Fenk-SHA256") or "").strip().lower()
        if not re.fullmatch(r"[0-9a-f]{64}", suma):
            raise Blad("brak_sumy")
        try:
            with open(cel, "xb") as f:
                for kawalek in iter(lambda: odpowiedz.read(1 << 16), b""):
                    h.update(kawalek)
                    rozmiar += len(kawalek)
                    f.write(kawalek)
        except (OSError, http.client.HTTPException) as e:
            raise Blad("siec", powod=str(e) or type(e).__name__)
    if not hmac.compare_digest(h.hexdigest(), suma):
        raise Blad("zla_suma")
    w.powiedz("pobrano", kb="%.1f" % (rozmiar / 1024))


# --- the archive -----------------------------------------------------------

ZASTRZEZONE = (KATALOG_WLASNY, SESJE)
# Git obeys a repository's own configuration (hooks, the upload pack, the
# file-system monitor), and the background cycle runs git in every workshop:
# no member may bring one in, at any depth, in any letter case.
FOLDER_GITA = ".git"


def _czesci_czlonu(czlon):
    """The parts of a member's path, or the key of the reason it is refused."""
    if czlon.issym() or czlon.islnk():
        return "c_dowiazanie"
    if not (czlon.isreg() or czlon.isdir()):
        return "c_specjalny"
    nazwa = czlon.name
    if nazwa.startswith("/"):
        return "c_bezwzgledna"
    czesci = [c for c in nazwa.split("/") if c not in ("", ".")]
    if ".." in czesci:
        return "c_wyjscie"
    if not czesci:
        return "c_pusta"
    return czesci


def rozpakuj(archiwum, fenk_id, cel, w):
    """Checks the whole archive, then unpacks the files under pliki/ into the
    folder `cel`.  Returns (fenk.json's bytes, its object, the files as
    {relative path: sha256}, the folders as a list of relative paths)."""
    try:
        tar = tarfile.open(archiwum, mode="r:gz")
        czlony = tar.getmembers()
    except (tarfile.TarError, EOFError, OSError, zlib.error) as e:
        raise Blad("zle_archiwum", powod=str(e) or type(e).__name__)
    with tar:
        opis_czlon = None
        pliki, katalogi, widziane = {}, [], set()
        for c in czlony:
            czesci = _czesci_czlonu(c)
            if isinstance(czesci, str):
                raise Blad("zly_czlon", nazwa=krotko(c.name), powod=w.tekst(czesci))
            klucz = "/".join(czesci)
            if klucz in widziane:
                raise Blad("zly_czlon", nazwa=krotko(c.name), powod=w.tekst("c_powtorzony"))
            widziane.add(klucz)
            if czesci == ["fenk.json"] and c.isreg():
                opis_czlon = c
            elif czesci == ["pliki"] and c.isdir():
                pass
            elif czesci[0] == "pliki" and len(czesci) > 1:
                if czesci[1] in ZASTRZEZONE:
                    raise Blad("zly_czlon", nazwa=krotko(c.name), powod=w.tekst("c_zastrzezony"))
                if any(c_.lower() == FOLDER_GITA for c_ in czesci[1:]):
                    raise Blad("zly_czlon", nazwa=krotko(c.name), powod=w.tekst("c_git"))
                rel = "/".join(czesci[1:])
                if c.isreg():
                    pliki[rel] = c
                else:
                    katalogi.append(rel)
            else:
                raise Blad("zly_czlon", nazwa=krotko(c.name), powod=w.tekst("c_obcy"))
        for rel in list(pliki) + katalogi:
            czesci = rel.split("/")
            for i in range(1, len(czesci)):
                if "/".join(czesci[:i]) in pliki:
                    raise Blad("zly_czlon", nazwa=krotko("pliki/" + rel), powod=w.tekst("c_kolizja"))
        if opis_czlon is None:
            raise Blad("brak_fenk_json")

        try:
            surowy = tar.extractfile(opis_czlon).read()
            fenk = json.loads(surowy.decode("utf-8"))
        except (ValueError, tarfile.TarError, OSError, EOFError, zlib.error) as e:
            raise Blad("zly_fenk_json", powod=krotko(str(e) or type(e).__name__, 200))
        if not isinstance(fenk, dict):
            raise Blad("zly_fenk_json", powod="JSON")
        if fenk.get("schema") != SCHEMAT_FENKA:
            raise Blad("zly_schemat")
        if fenk.get("fenk") != fenk_id:
            inny = fenk.get("fenk")
            raise Blad("inny_fenk", id=fenk_id, inny=krotko(inny if isinstance(inny, str) else repr(inny)))

        os.mkdir(cel, 0o755)
        for rel in katalogi:
            os.makedirs(os.path.join(cel, rel), mode=0o755, exist_ok=True)
        sumy = {}
        try:
            for rel, c in pliki.items():
                sciezka = os.path.join(cel, rel)
                os.makedirs(os.path.dirname(sciezka), mode=0o755, exist_ok=True)
                h = hashlib.sha256()
                zrodlo = tar.extractfile(c)
                fd = os.open(sciezka, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW,
                             0o755 if c.mode & 0o111 else 0o644)
                with open(fd, "wb") as f:
                    for kawalek in iter(lambda: zrodlo.read(1 << 16), b""):
                        h.update(kawalek)
                        f.write(kawalek)
                sumy[rel] = h.hexdigest()
        except (tarfile.TarError, EOFError, zlib.error) as e:
            raise Blad("zle_archiwum", powod=str(e) or type(e).__name__)
    return surowy, fenk, sumy, katalogi


# --- the assistant's files -------------------------------------------------

def pliki_asystenta(ide, fenk_id, nazwa, persona):
    """{relative path: (bytes, kind)} of the files the installer writes for
    the assistant."""
    if persona and not persona.endswith("\n"):
        persona += "\n"
    a = ASYSTENCI[ide]
    if ide == "cursor":
        glowa = "---\ndescription: %s\nalwaysApply: true\n---\n\n" % json.dumps(nazwa, ensure_ascii=False)
        persona = glowa + persona
    pliki = {a.persona: (persona.encode("utf-8"), "persona")}
    if ide == "claude":
        ustawienia = {
            "$schema": "https://json.schemastore.org/claude-code-settings.json",
            "permissions": {"allow": ["Bash(git status:*)", "Bash(git diff:*)",
                                      "Bash(git log:*)", "Bash(gh issue view:*)"]},
        }
        pliki[".claude/settings.json"] = (
            (json.dumps(ustawienia, indent=2) + "\n").encode("utf-8"), "ustawienia")
    elif ide == "codex":
        pliki[".codex/config.toml"] = ((
            "# The workshop of the fenk %s, prepared by the installer.\n"
            "# Codex reads this file once the workshop is a trusted project.\n"
            "sandbox_mode = \"workspace-write\"\n"
            "approval_policy = \"on-request\"\n" % fenk_id).encode("utf-8"), "ustawienia")
    elif ide == "cursor":
        pliki[".cursor/cli.json"] = (
            (json.dumps({"permissions": {"allow": [], "deny": []}}, indent=2) + "\n").encode("utf-8"),
            "ustawienia")
    return pliki


def ustawienia_instalatora(ide, fenk_id):
    """{relative path: bytes} of the assistant's settings files as the
    installer writes them into the workshop of `fenk_id` (none for an
    assistant without workshop settings)."""
    return {rel: dane for rel, (dane, rodzaj) in pliki_asystenta(ide, fenk_id, fenk_id, "").items()
            if rodzaj == "ustawienia"}


def _opis_fenka(fenk_id, fenk):
    """(name, lore or None, persona) from a fenk.json object, each value of
    the wrong type counting as missing."""
    nazwa = fenk.get("nazwa") if isinstance(fenk.get("nazwa"), str) and fenk.get("nazwa") else fenk_id
    lore = fenk.get("lore") if isinstance(fenk.get("lore"), str) else None
    persona = fenk.get("persona")
    if not isinstance(persona, str) or not persona.strip():
        persona = PERSONA_DOMYSLNA.format(nazwa=nazwa, id=fenk_id)
    return nazwa, lore, persona


def _zapisany_fenk(warsztat, fenk_id):
    try:
        with open(os.path.join(warsztat, FENK_JSON), "rb") as f:
            surowy = f.read()
        fenk = json.loads(surowy.decode("utf-8"))
    except (OSError, ValueError):
        return None, None
    if not isinstance(fenk, dict) or fenk.get("schema") != SCHEMAT_FENKA or fenk.get("fenk") != fenk_id:
        return None, None
    return surowy, fenk


# --- placing files ---------------------------------------------------------

class Uklad:
    """Puts files into a workshop folder without touching the user's: a path
    is written only when nothing is there, or when what is there is the
    installer's file as it left it (its digest is in the old manifest), or is
    already the new file.  Parent folders are never followed through links."""

    def __init__(self, korzen, stare, w):
        self.korzen, self.stare, self.w = korzen, stare, w
        self.umieszczone = {}   # relative path -> (sha256, kind)

    def _rodzice(self, rel):
        sciezka = self.korzen
        for czesc in rel.split("/")[:-1]:
            sciezka = os.path.join(sciezka, czesc)
            try:
                st = os.lstat(sciezka)
            except FileNotFoundError:
                os.mkdir(sciezka, 0o755)
                continue
            if not stat.S_ISDIR(st.st_mode):
                return False
        return True

    def _czyje(self, rel, sha):
        """"wolne", "nasze" or "uzytkownika" for what lies at rel now."""
        sciezka = os.path.join(self.korzen, rel)
        try:
            st = os.lstat(sciezka)
        except FileNotFoundError:
            return "wolne"
        if not stat.S_ISREG(st.st_mode):
            return "uzytkownika"
        obecna = _sha256_pliku(sciezka)
        if obecna == sha or (rel in self.stare and self.stare[rel] == obecna):
            return "nasze"
        return "uzytkownika"

    def plik(self, rel, zrodlo, sha, rodzaj):
        """Moves the file `zrodlo` to rel; False when the place is taken."""
        if rel in self.umieszczone or any(
                "/".join(rel.split("/")[:i]) in self.umieszczone for i in range(1, rel.count("/") + 1)):
            self.w.powiedz("pomijam", "uwaga", plik=rel)
            return False
        if not self._rodzice(rel) or self._czyje(rel, sha) == "uzytkownika":
            self.w.powiedz("zostawiam", "uwaga", plik=rel)
            return False
        os.replace(zrodlo, os.path.join(self.korzen, rel))
        self.umieszczone[rel] = (sha, rodzaj)
        return True

    def katalog(self, rel):
        if not self._rodzice(rel + "/x"):
            return
        sciezka = os.path.join(self.korzen, rel)
        try:
            os.mkdir(sciezka, 0o755)
        except FileExistsError:
            pass

    def usun_stare(self, zostaja):
        """Removes the old manifest's files that this install no longer
        places, when they are still as the installer left them."""
        for rel, sha in sorted(self.stare.items()):
            if rel in self.umieszczone or rel in zostaja or not _bezpieczna_sciezka(rel):
                continue
            czesci = rel.split("/")
            sciezka, dobre = self.korzen, True
            for czesc in czesci[:-1]:
                sciezka = os.path.join(sciezka, czesc)
                try:
                    dobre = dobre and stat.S_ISDIR(os.lstat(sciezka).st_mode)
                except OSError:
                    dobre = False
            if not dobre:
                continue
            sciezka = os.path.join(self.korzen, rel)
            try:
                if not stat.S_ISREG(os.lstat(sciezka).st_mode) or _sha256_pliku(sciezka) != sha:
                    continue
                os.unlink(sciezka)
            except OSError:
                continue
            if not rel.startswith(KATALOG_WLASNY + "/"):
                self.w.powiedz("usuwam", plik=rel)
            for i in range(len(czesci) - 1, 0, -1):
                try:
                    os.rmdir(os.path.join(self.korzen, *czesci[:i]))
                except OSError:
                    break


def _przeszkoda(korzen, rel):
    """The relative path of what keeps a regular file from lying at rel: a
    parent that is not a folder (links are not followed), or a folder at rel
    itself; None when nothing does."""
    czesci = rel.split("/")
    for i in range(1, len(czesci) + 1):
        sciezka = os.path.join(korzen, *czesci[:i])
        try:
            st = os.lstat(sciezka)
        except FileNotFoundError:
            return None
        ostatnia = i == len(czesci)
        if not ostatnia and not stat.S_ISDIR(st.st_mode):
            return "/".join(czesci[:i])
        if ostatnia and os.path.isdir(sciezka):
            return rel
    return None


# --- the whole installation ------------------------------------------------

def _teraz():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _sprawdz_adres(adres):
    try:
        czesci = urllib.parse.urlsplit(adres)
        host = czesci.hostname
        czesci.port  # a malformed port raises here
    except ValueError:
        raise Blad("zly_adres")
    if czesci.scheme.lower() != "https" or not host or czesci.username is not None:
        raise Blad("zly_adres")
    if _STERUJACE.search(adres) or " " in adres:
        raise Blad("zly_adres")


def _katalog(sciezka):
    """Makes sure `sciezka` is a folder (made when missing)."""
    try:
        os.makedirs(sciezka, mode=0o755, exist_ok=True)
    except FileExistsError:
        raise Blad("nie_folder", sciezka=sciezka)
    if not os.path.isdir(sciezka):
        raise Blad("nie_folder", sciezka=sciezka)


def instaluj(fenk_id, srodowisko, w):
    if not poprawne_id(fenk_id):
        raise Blad("zle_id", status=2, id=krotko(fenk_id))
    ide = srodowisko.get("FENK_IDE", "")
    a = asystent(ide)
    if a is None:
        raise Blad("zle_ide", ide=krotko(ide))
    dom_fenkow = srodowisko.get("FENK_DOM", "")
    if dom_fenkow and not os.path.isabs(dom_fenkow):
        raise Blad("zly_dom", dom=krotko(dom_fenkow, 200))
    if not dom_fenkow and not srodowisko.get("HOME"):
        raise Blad("brak_domu")
    katalog = os.path.normpath(katalog_instalacji(srodowisko=srodowisko))
    adres = srodowisko.get("FENK_KUPON_URL", "")
    kupon = srodowisko.get("FENK_KUPON", "")
    if adres:
        _sprawdz_adres(adres)
        if not kupon:
            raise Blad("brak_kuponu")
        if any(ord(z) < 0x21 or ord(z) > 0x7e for z in kupon):
            raise Blad("zly_kupon")

    w.powiedz("start", "krok", id=fenk_id, ide=a.nazwa)
    _katalog(katalog)
    warsztat = os.path.join(katalog, fenk_id)
    istnieje = os.path.lexists(warsztat)
    if istnieje and not os.path.isdir(warsztat):
        raise Blad("nie_folder", sciezka=warsztat)

    stary = opis(warsztat) if istnieje else None
    if stary is not None and stary["fenk"] != fenk_id:
        stary = None
    if istnieje:
        if stary is None and os.listdir(warsztat):
            w.powiedz("obcy_folder", "uwaga", sciezka=warsztat)
        else:
            w.powiedz("istnieje")
        wlasny = os.path.join(warsztat, KATALOG_WLASNY)
        if os.path.islink(wlasny) or (os.path.lexists(wlasny) and not os.path.isdir(wlasny)):
            raise Blad("nie_folder", sciezka=wlasny)
        nowy_wlasny = not os.path.lexists(wlasny)
        _katalog(wlasny)
        tymczasowy = tempfile.mkdtemp(prefix=".instalacja-", dir=wlasny)
    else:
        wlasny, nowy_wlasny = None, False
        tymczasowy = tempfile.mkdtemp(prefix="." + fenk_id + ".instalacja-", dir=katalog)
    try:
        return _instaluj_w(fenk_id, a, adres, kupon, warsztat, istnieje, stary, tymczasowy, w)
    finally:
        shutil.rmtree(tymczasowy, ignore_errors=True)
        if nowy_wlasny:
            try:
                os.rmdir(wlasny)  # only when a failed run left it empty
            except OSError:
                pass


def _instaluj_w(fenk_id, a, adres, kupon, warsztat, istnieje, stary, tymczasowy, w):
    stare = {p["sciezka"]: p["sha256"] for p in stary["pliki"]} if stary else {}
    tresc, katalogi, surowy_fenk, fenk = {}, [], None, None
    zostaja = {}   # files of an earlier download kept as they are: path -> sha256
    staging_tresci = os.path.join(tymczasowy, "tresc")
    if adres:
        archiwum = os.path.join(tymczasowy, "archiwum.tar.gz")
        pobierz(adres, kupon, archiwum, w)
        surowy_fenk, fenk, tresc, katalogi = rozpakuj(archiwum, fenk_id, staging_tresci, w)
        os.unlink(archiwum)
        nazwa, lore, persona = _opis_fenka(fenk_id, fenk)
        w.powiedz("archiwum_ok", "ok", nazwa=nazwa, n=len(tresc))
    else:
        # Without a download the fenk's files of an earlier one stay as they
        # are, and the persona comes from its saved fenk.json.
        if stary is not None:
            surowy_fenk, fenk = _zapisany_fenk(warsztat, fenk_id)
            for p in stary["pliki"]:
                sciezka = os.path.join(warsztat, p["sciezka"])
                if (p["rodzaj"] == "tresc" and os.path.isfile(sciezka) and not os.path.islink(sciezka)
                        and _sha256_pliku(sciezka) == p["sha256"]):
                    zostaja[p["sciezka"]] = p["sha256"]
        if fenk is not None:
            w.powiedz("z_zapisanego")
            nazwa, lore, persona = _opis_fenka(fenk_id, fenk)
        else:
            w.powiedz("bez_adresu")
            nazwa = stary["nazwa"] if stary else fenk_id
            lore = stary.get("lore") if stary else None
            persona = PERSONA_DOMYSLNA.format(nazwa=nazwa, id=fenk_id)

    w.powiedz("asystent", "krok", nazwa=a.nazwa)
    staging = os.path.join(tymczasowy, "nowe")
    wlasne = pliki_asystenta(a.ide, fenk_id, nazwa, persona)
    if surowy_fenk is not None:
        wlasne[FENK_JSON] = (surowy_fenk, "fenk")
    for rel, (dane, _) in wlasne.items():
        _zapisz_nowy(os.path.join(staging, rel), dane)

    if istnieje:
        korzen = warsztat
        # The assistant's files and the sessions folder must find their
        # places free of anything but a regular file (which stays when it is
        # the user's); check them all before anything moves.
        for rel in wlasne:
            przeszkoda = _przeszkoda(korzen, rel)
            if przeszkoda:
                raise Blad("zajete", plik=rel, przez=przeszkoda)
        sesje_ = os.path.join(korzen, SESJE)
        if os.path.lexists(sesje_) and not os.path.isdir(sesje_):
            raise Blad("nie_folder", sciezka=sesje_)
    else:
        korzen = os.path.join(tymczasowy, "warsztat")
        os.mkdir(korzen, 0o755)
        os.mkdir(os.path.join(korzen, KATALOG_WLASNY), 0o755)
    uklad = Uklad(korzen, stare, w)
    for rel, (dane, rodzaj) in wlasne.items():
        uklad.plik(rel, os.path.join(staging, rel), hashlib.sha256(dane).hexdigest(), rodzaj)
    for rel in katalogi:
        uklad.katalog(rel)
    for rel, sha in tresc.items():
        uklad.plik(rel, os.path.join(staging_tresci, rel), sha, "tresc")
    if istnieje:
        uklad.usun_stare(zostaja)
    _katalog(os.path.join(korzen, SESJE))  # a link to a folder is the user's choice and stays

    pliki = [{"sciezka": rel, "sha256": sha, "rodzaj": rodzaj}
             for rel, (sha, rodzaj) in uklad.umieszczone.items()]
    pliki += [{"sciezka": rel, "sha256": sha, "rodzaj": "tresc"} for rel, sha in zostaja.items()]
    manifest = {
        "schema": SCHEMAT,
        "fenk": fenk_id,
        "nazwa": nazwa,
        "ide": a.ide,
        "zainstalowano": _teraz(),
        "persona": a.persona,
        "ustawienia": list(a.ustawienia),
        "bramy_sesji": list(a.bramy),
        "pliki": sorted(pliki, key=lambda p: p["sciezka"]),
    }
    if lore is not None:
        manifest["lore"] = lore
    nowy_opis = os.path.join(tymczasowy, "warsztat.json")
    _zapisz_nowy(nowy_opis, (json.dumps(manifest, ensure_ascii=False, indent=2) + "\n").encode("utf-8"))
    os.replace(nowy_opis, os.path.join(korzen, OPIS))

    if not istnieje:
        if os.path.lexists(warsztat):
            raise Blad("wyscig", sciezka=warsztat)
        try:
            os.rename(korzen, warsztat)
        except OSError:
            raise Blad("wyscig", sciezka=warsztat)
    w.powiedz("gotowe", "ok", sciezka=warsztat)
    return 0


def _przerwij(numer, ramka):
    raise Blad("przerwano", status=128 + numer)


def main(argv):
    srodowisko = os.environ
    termin = srodowisko.get("TERM", "")
    w = Wyjscie(srodowisko.get("FENK_JEZYK") == "pl", bool(termin) and termin != "dumb",
                srodowisko.get("FENK_KUPON", ""))
    signal.signal(signal.SIGTERM, _przerwij)
    signal.signal(signal.SIGINT, _przerwij)
    try:
        if len(argv) != 2 or argv[0] != "instaluj":
            raise Blad("argumenty", status=2)
        return instaluj(argv[1], srodowisko, w)
    except Blad as b:
        w.linia(w.tekst("blad", tekst=w.tekst(b.klucz, **b.argumenty)), "blad")
        return b.status
    except OSError as e:
        w.linia(w.tekst("blad", tekst=w.tekst("zapis", powod=str(e))), "blad")
        return 1
    except Exception as e:
        w.linia(w.tekst("blad", tekst=w.tekst("nieoczekiwany", powod="%s: %s" % (type(e).__name__, e))), "blad")
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
