#!/usr/bin/env python3
"""What the resource scripts beside this module do alike: the language of
their texts, their errors and their one-line JSON answers, running a command
with a time limit, running git in a workshop, the advisory lock of a file,
writing a file atomically and reading a JSON file.

warsztat.py does not import it: the installer runs warsztat.py in isolated
mode with nothing beside it on the module path.  Importing this module does
nothing else; it uses Python's standard library only.
"""

import errno
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LIMIT_KONCA = 5           # s to collect the output of a command that was ended
LIMIT_TERM = 1            # s a command has after SIGTERM before its group is killed


# --- texts and answers ------------------------------------------------------

def polski(srodowisko=None):
    """The application's language rule: REDUZ_JEZYK when it is exactly "pl"
    or "en", else the first of the user's languages (the first set of
    LANGUAGE, LC_ALL, LC_MESSAGES and LANG, its first entry) begins with
    "pl"."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    jezyk = srodowisko.get("REDUZ_JEZYK", "")
    if jezyk in ("pl", "en"):
        return jezyk == "pl"
    for zmienna in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        wartosc = srodowisko.get(zmienna, "")
        if wartosc:
            return wartosc.split(":")[0].lower().startswith("pl")
    return False


class Blad(Exception):
    """A failure a script answers in words: the key of its text and the
    text's arguments."""

    def __init__(self, klucz, **argumenty):
        super().__init__(klucz)
        self.klucz, self.argumenty = klucz, argumenty


def czytelny(tekst):
    """A path or name as text that encodes as UTF-8 (undecodable bytes replaced)."""
    return os.fsencode(tekst).decode("utf-8", "replace")


def wypisz(obiekt, strumien=None):
    """Writes one JSON object as one UTF-8 line (standard output unless told
    otherwise), whatever the locale's encoding."""
    strumien = sys.stdout if strumien is None else strumien
    linia = json.dumps(obiekt, ensure_ascii=False) + "\n"
    bufor = getattr(strumien, "buffer", None)
    if bufor is None:
        strumien.write(linia)
    else:
        strumien.flush()
        bufor.write(linia.encode("utf-8"))
    strumien.flush()


# --- commands ---------------------------------------------------------------

class Wynik:
    """How a command ended: its status (None after its time ran out) and its
    output as bytes; `wyjscie` and `bledy` are that output as text."""

    def __init__(self, kod, surowe=b"", surowe_bledy=b"", po_czasie=False):
        self.kod, self.surowe, self.surowe_bledy, self.po_czasie = kod, surowe, surowe_bledy, po_czasie

    @property
    def wyjscie(self):
        return self.surowe.decode("utf-8", "replace")

    @property
    def bledy(self):
        return self.surowe_bledy.decode("utf-8", "replace")


def _zakoncz_grupe(p):
    """Ends the command's process group: SIGTERM, a moment for the command
    to go, then SIGKILL for whatever of the group is left."""
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except OSError:
        return
    try:
        p.wait(timeout=LIMIT_TERM)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except OSError:
        pass


def _zbierz(p):
    try:
        p.communicate(timeout=LIMIT_KONCA)
    except (subprocess.TimeoutExpired, OSError, ValueError):
        pass


KROK_SPRAWDZANIA = 0.2     # s between two calls of `sprawdz` while a command runs


def uruchom(argv, limit, cwd=None, env=None, wejscie=None, sprawdz=None):
    """Runs a command (never through a shell) with standard input from the
    null device (or the bytes `wejscie`), in a process group of its own, for
    at most `limit` seconds (None: no limit); then the whole group is ended.
    While it runs, `sprawdz` (when given) is called every KROK_SPRAWDZANIA
    seconds and may raise to stop it.  The group is ended too when anything
    (a signal's handler or `sprawdz` among them) interrupts the wait.  A
    Wynik, or None when the command cannot be started."""
    try:
        p = subprocess.Popen(argv, cwd=cwd, env=env,
                             stdin=subprocess.DEVNULL if wejscie is None else subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    except OSError:
        return None
    koniec = None if limit is None else time.monotonic() + limit
    try:
        while True:
            zostalo = None if koniec is None else max(0.0, koniec - time.monotonic())
            krok = zostalo if sprawdz is None else (
                KROK_SPRAWDZANIA if zostalo is None else min(zostalo, KROK_SPRAWDZANIA))
            try:
                wyjscie, bledy = p.communicate(input=wejscie, timeout=krok)
                break
            except subprocess.TimeoutExpired:
                wejscie = None   # already handed over; the retry must not send it again
                if koniec is not None and time.monotonic() >= koniec:
                    raise
                sprawdz()
    except subprocess.TimeoutExpired:
        _zakoncz_grupe(p)
        _zbierz(p)
        return Wynik(None, po_czasie=True)
    except BaseException:
        _zakoncz_grupe(p)
        _zbierz(p)
        raise
    return Wynik(p.returncode, wyjscie, bledy)


# --- git in a workshop --------------------------------------------------------
#
# A workshop's repositories and the sessions' work copies are folders that
# outside content reaches; git obeys a repository's own configuration, so
# every git command the scripts run there goes through `git` below: no hook
# and no file-system monitor runs (no measurement needs them), a fetch or
# ls-remote runs the plain upload pack and a push the plain receive pack
# whatever the repository names (a "-c remote.<name>.uploadpack=" override
# does not beat the repository's own value, the command-line option does),
# and the variables that would point git at another repository are dropped.
# The user's own configuration (ssh command, credential helper) stays.

# Variables that would point git at another repository than the one asked about.
ZMIENNE_GITA = ("GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_COMMON_DIR",
                "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE", "GIT_CEILING_DIRECTORIES",
                "GIT_DISCOVERY_ACROSS_FILESYSTEM")
# Before the subcommand: nothing of the repository's runs.
OPCJE_GITA = ("-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false")
# After the subcommand: the program run on the other side of the connection.
_PROGRAM_ZDALNY = {"fetch": "--upload-pack=git-upload-pack", "ls-remote": "--upload-pack=git-upload-pack",
                   "push": "--receive-pack=git-receive-pack"}


def argv_gita(program, katalog, argumenty):
    """The argument list of `git -C katalog <argumenty>` as `git` runs it."""
    argumenty = list(argumenty)
    if argumenty and argumenty[0] in _PROGRAM_ZDALNY:
        argumenty.insert(1, _PROGRAM_ZDALNY[argumenty[0]])
    return [program, *OPCJE_GITA, "-C", katalog, *argumenty]


def srodowisko_gita(dodatkowe=None, srodowisko=None):
    """The environment of a git command: this process's (or `srodowisko`)
    without ZMIENNE_GITA, then `dodatkowe` (a script's own GIT_DIR for a
    repository it made itself among them)."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    wynik = {k: v for k, v in srodowisko.items() if k not in ZMIENNE_GITA}
    wynik.update(dodatkowe or {})
    return wynik


def git(katalog, argumenty, limit, program=None, env=None, wejscie=None, sprawdz=None, srodowisko=None):
    """Runs git in the folder `katalog` as `uruchom` runs a command, with the
    options and environment above (`env`: variables added to it).  `program`
    is the git to run (default: git on the search path of `srodowisko`).
    A Wynik, or None when git cannot be started."""
    srodowisko = os.environ if srodowisko is None else srodowisko
    program = program or shutil.which("git", path=srodowisko.get("PATH", os.defpath))
    if program is None:
        return None
    return uruchom(argv_gita(program, katalog, argumenty), limit, env=srodowisko_gita(env, srodowisko),
                   wejscie=wejscie, sprawdz=sprawdz)


# --- files ------------------------------------------------------------------

def zablokuj(sciezka, limit, krok=0.1, spij=time.sleep):
    """Takes the exclusive advisory lock (flock) of the file `sciezka`, made
    with mode 0600 when missing and never opened through a link.  While
    another process holds it, tries again every `krok` seconds through
    `spij` for at most `limit` seconds.  The open descriptor (the lock lasts
    until it is closed), or None when the time ran out; OSError when the file
    cannot be opened or locked."""
    fd = os.open(sciezka, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600)
    try:
        koniec = time.monotonic() + limit
        while True:
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return fd
            except OSError as e:
                if e.errno not in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EINTR):
                    raise
            if time.monotonic() >= koniec:
                break
            spij(krok)
    except BaseException:
        os.close(fd)
        raise
    os.close(fd)
    return None


def zapisz_atomowo(sciezka, dane, tryb=0o600):
    """Writes the bytes as a new file of mode `tryb` beside the target,
    flushes it and renames it into place, then flushes the folder."""
    katalog = os.path.dirname(os.path.abspath(sciezka))
    fd, tymczasowy = tempfile.mkstemp(prefix="." + os.path.basename(sciezka) + ".", dir=katalog)
    try:
        os.fchmod(fd, tryb)
        with open(fd, "wb", closefd=True) as f:
            f.write(dane)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tymczasowy, sciezka)
    except BaseException:
        try:
            os.unlink(tymczasowy)
        except OSError:
            pass
        raise
    try:
        kfd = os.open(katalog, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(kfd)
        finally:
            os.close(kfd)
    except OSError:
        pass


def czytaj_json(sciezka, najwiecej=-1):
    """The JSON value in a file, its bytes read as UTF-8 whatever the locale
    (at most `najwiecej` of them when given).  OSError when the file cannot
    be read (FileNotFoundError when it is missing), ValueError when it is not
    UTF-8 JSON."""
    with open(sciezka, "rb") as f:
        return json.loads(f.read(najwiecej).decode("utf-8"))
