"""The to-click script do_klikniecia.py, run for real on a temporary HOME
with workshops on disk and fake tools (gh, git, claude, codex) on PATH that
log how they were called."""

import contextlib
import hashlib
import io
import json
import os
import plistlib
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
SKRYPT = os.path.join(ZASOBY, "do_klikniecia.py")
sys.path.insert(0, ZASOBY)

import warsztat  # noqa: E402
import do_klikniecia  # noqa: E402

DZIEN = 86400
POLA = ("id", "rodzaj", "co", "gdzie", "ile", "przyczyna", "kwit_tytul", "automat")
TAJNE = "sekret-9d1c7a3e"

GH = r"""#!/bin/sh
echo "gh $*" >> "$FAKE_LOG"
if [ "$1 $2" = "auth status" ]; then
    if [ -f "$FAKE_DIR/gh_wisi" ]; then
        /bin/sleep 60 &
        echo $! > "$FAKE_DIR/gh_dziecko"
        : > "$FAKE_DIR/gh_start"
        wait
    fi
    exit $(/bin/cat "$FAKE_DIR/gh_auth" 2>/dev/null || echo 0)
fi
if [ "$1" = api ]; then
    /bin/cat "$FAKE_DIR/gh_api" 2>/dev/null || echo '[]'
    exit 0
fi
exit 64
"""

GIT = r"""#!/bin/sh
# git's own options before the subcommand (the folder, configuration values) are not logged.
while [ "$1" = -c ] || [ "$1" = -C ]; do shift 2; done
echo "git $*" >> "$FAKE_LOG"
if [ "$1" = config ] && [ "$2" = --get ]; then
    if [ -f "$FAKE_DIR/git_$3" ]; then /bin/cat "$FAKE_DIR/git_$3"; exit 0; fi
    exit 1
fi
exit 64
"""

# Sign-ins of these two are read from their files; running them is a fault.
INNY = r"""#!/bin/sh
echo "$(/usr/bin/basename "$0") $*" >> "$FAKE_LOG"
exit 0
"""


def _zapisz(sciezka, tresc, tryb=0o644):
    os.makedirs(os.path.dirname(sciezka), exist_ok=True)
    with open(sciezka, "w", encoding="utf-8") as f:
        f.write(tresc)
    os.chmod(sciezka, tryb)


def _postarz(sciezka, dni):
    """Sets the modification time of a tree `dni` days back (links untouched)."""
    t = time.time() - dni * DZIEN
    for korzen, katalogi, pliki in os.walk(sciezka, topdown=False):
        for n in pliki + katalogi:
            os.utime(os.path.join(korzen, n), (t, t), follow_symlinks=False)
    os.utime(sciezka, (t, t))


def _obraz(katalog):
    """Every entry under a folder: type, mode, size, modification time and content digest."""
    wynik = {}
    for korzen, katalogi, pliki in os.walk(katalog):
        for n in katalogi + pliki:
            p = os.path.join(korzen, n)
            st = os.lstat(p)
            skrot = None
            if stat.S_ISREG(st.st_mode):
                with open(p, "rb") as f:
                    skrot = hashlib.sha256(f.read()).hexdigest()
            wynik[os.path.relpath(p, katalog)] = (st.st_mode, st.st_size, st.st_mtime_ns, skrot)
    return wynik


class Podstawa(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name
        self.dom = os.path.join(self.tmp, "dom")
        self.bin = os.path.join(self.tmp, "bin")
        self.ster = os.path.join(self.tmp, "ster")
        self.log = os.path.join(self.tmp, "log")
        for k in (self.dom, self.bin, self.ster):
            os.makedirs(k)
        _zapisz(self.log, "")
        self.narzedzia("gh", "git", "claude", "codex")
        # Everything fine unless a test says otherwise.
        _zapisz(os.path.join(self.ster, "git_user.name"), "Ala Kowalska\n")
        _zapisz(os.path.join(self.ster, "git_user.email"), "ala@example.com\n")
        _zapisz(os.path.join(self.dom, ".claude", ".credentials.json"),
                json.dumps({"claudeAiOauth": {"accessToken": TAJNE}}))
        _zapisz(os.path.join(self.dom, ".codex", "auth.json"), json.dumps({"tokens": {"id_token": TAJNE}}))

    def tearDown(self):
        # A hung fake tool's "sleep 60" is ended by the script (its group);
        # should a test fail before that, it ends by itself.
        self._tmp.cleanup()

    def narzedzia(self, *nazwy):
        for n in nazwy:
            _zapisz(os.path.join(self.bin, n), {"gh": GH, "git": GIT}.get(n, INNY), 0o755)

    def usun_narzedzie(self, nazwa):
        os.remove(os.path.join(self.bin, nazwa))

    def ustaw(self, nazwa, tresc):
        _zapisz(os.path.join(self.ster, nazwa), tresc)

    def warsztat(self, id_, ide, bramy=None):
        w = os.path.join(self.dom, "Reduz", id_)
        opis = {"schema": warsztat.SCHEMAT, "fenk": id_, "nazwa": id_.title(), "ide": ide,
                "bramy_sesji": list(warsztat.ASYSTENCI[ide].bramy) if bramy is None else bramy}
        _zapisz(os.path.join(w, warsztat.OPIS), json.dumps(opis))
        return w

    def kopia(self, w, nazwa, dni, fetch_dni=None, head_dni=None):
        """A session's work copy with a file, a nested file and a .git folder,
        everything `dni` days old; what a fetch touches `fetch_dni` days old,
        git's HEAD and its log `head_dni`."""
        k = os.path.join(warsztat.sesje(w), nazwa)
        _zapisz(os.path.join(k, "README.md"), "x")
        _zapisz(os.path.join(k, "src", "glebiej", "a.py"), "y")
        _zapisz(os.path.join(k, ".git", "HEAD"), "ref: refs/heads/main\n")
        _zapisz(os.path.join(k, ".git", "logs", "HEAD"), "")
        _zapisz(os.path.join(k, ".git", "FETCH_HEAD"), "")
        _zapisz(os.path.join(k, ".git", "objects", "ab", "cdef"), "")
        _postarz(k, dni)
        if fetch_dni is not None:
            _postarz(os.path.join(k, ".git", "objects"), fetch_dni)
            _postarz(os.path.join(k, ".git", "FETCH_HEAD"), fetch_dni)
        if head_dni is not None:
            _postarz(os.path.join(k, ".git", "HEAD"), head_dni)
            _postarz(os.path.join(k, ".git", "logs", "HEAD"), head_dni)
        return k

    def srodowisko(self, **dodatkowe):
        env = {"HOME": self.dom, "PATH": self.bin, "FAKE_LOG": self.log, "FAKE_DIR": self.ster,
               "REDUZ_JEZYK": "pl"}
        env.update(dodatkowe)
        return env

    def uruchom(self, *argv, timeout=60, **dodatkowe):
        argv = argv or ("lista", "--bez-kart")
        r = subprocess.run([sys.executable, "-B", SKRYPT, *argv], env=self.srodowisko(**dodatkowe),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        odpowiedz = json.loads(r.stdout.decode("utf-8"))
        return r.returncode, odpowiedz

    def wywolania(self):
        with open(self.log, encoding="utf-8") as f:
            return [l for l in f.read().splitlines() if l]

    def sprawdz_ksztalt(self, odp):
        """The answer as the application's reader takes it: two lists, items
        with string fields, no "blad"."""
        self.assertEqual(set(odp), {"pozycje", "nie_umiem"})
        self.assertTrue(all(isinstance(l, str) for l in odp["nie_umiem"]))
        for p in odp["pozycje"]:
            for pole in POLA:
                self.assertIsInstance(p.get(pole), str, (pole, p))
            for pole in ("id", "rodzaj", "co", "gdzie", "przyczyna"):
                self.assertTrue(p[pole], (pole, p))
            self.assertNotIn("kwit", p)     # no ticket is opened
        ids = [p["id"] for p in odp["pozycje"]]
        self.assertEqual(len(ids), len(set(ids)))

    def pozycje(self, odp):
        return {p["id"]: p for p in odp["pozycje"]}


class TestDoKlikniecia(Podstawa):

    def test_nic_nie_zainstalowano(self):
        for opis, dodatkowe in (("no install folder", {}),
                                ("FENK_DOM elsewhere", {"FENK_DOM": os.path.join(self.tmp, "nie-ma")})):
            with self.subTest(opis):
                if dodatkowe:
                    self.warsztat("alfa", "claude")     # under ~/Reduz, which FENK_DOM replaces
                kod, odp = self.uruchom(**dodatkowe)
                self.assertEqual(kod, 0)
                self.assertEqual(odp, {"pozycje": [], "nie_umiem": []})
                self.assertEqual(self.wywolania(), [])

    def test_wszystko_gotowe_tylko_czyta(self):
        self.warsztat("alfa", "claude")
        self.warsztat("beta", "codex")
        self.kopia(self.warsztat("gamma", "custom"), "o__r__1", dni=1)
        przed = _obraz(self.dom)
        kod, odp = self.uruchom()
        self.assertEqual(kod, 0)
        self.assertEqual(odp, {"pozycje": [], "nie_umiem": []})
        self.assertEqual(_obraz(self.dom), przed)
        # Each tool once, with read-only commands only; claude and codex are
        # never run (their sign-ins are read from their files).
        self.assertEqual(sorted(self.wywolania()), sorted([
            "gh auth status", "gh api --method GET user/repository_invitations",
            "git config --get user.name", "git config --get user.email"]))

    def test_czego_brakuje(self):
        w = self.warsztat("alfa", "claude")
        self.warsztat("beta", "codex")
        self.warsztat("gamma", "custom", bramy=["git"])
        os.remove(os.path.join(self.ster, "git_user.email"))
        self.ustaw("gh_auth", "1")
        os.remove(os.path.join(self.dom, ".claude", ".credentials.json"))
        _zapisz(os.path.join(self.dom, ".codex", "auth.json"), json.dumps({"OPENAI_API_KEY": None}))
        przed = _obraz(self.dom)
        kod, odp = self.uruchom()
        self.assertEqual(kod, 0)
        self.sprawdz_ksztalt(odp)
        self.assertEqual(odp["nie_umiem"], [])
        p = self.pozycje(odp)
        self.assertEqual(sorted(p), ["git:tozsamosc", "logowanie:claude", "logowanie:codex", "logowanie:gh"])
        self.assertEqual({i: x["rodzaj"] for i, x in p.items()},
                         {"git:tozsamosc": "tozsamosc", "logowanie:claude": "logowanie",
                          "logowanie:codex": "logowanie", "logowanie:gh": "logowanie"})
        self.assertIn("gh auth login", p["logowanie:gh"]["gdzie"])
        self.assertIn("codex login", p["logowanie:codex"]["gdzie"])
        self.assertIn("user.email", p["git:tozsamosc"]["przyczyna"])
        self.assertNotIn("user.name", p["git:tozsamosc"]["przyczyna"])
        # Which workshops need it.
        self.assertIn("alfa, beta, gamma", p["git:tozsamosc"]["przyczyna"])
        self.assertIn("alfa, beta", p["logowanie:gh"]["przyczyna"])
        self.assertNotIn("gamma", p["logowanie:gh"]["przyczyna"])
        self.assertIn("alfa", p["logowanie:claude"]["przyczyna"])
        self.assertNotIn("beta", p["logowanie:claude"]["przyczyna"])
        # Not signed in to gh: no invitations asked for.
        self.assertNotIn("gh api --method GET user/repository_invitations", self.wywolania())
        self.assertEqual(_obraz(self.dom), przed)
        self.assertTrue(os.path.isdir(w))

    def test_sposoby_logowania(self):
        """The saved sign-ins that count, and a file that cannot be read."""
        self.warsztat("alfa", "claude")
        claude = os.path.join(self.dom, ".claude", ".credentials.json")
        konfig = os.path.join(self.dom, ".claude.json")
        przypadki = (
            ("credentials", lambda: None, {}, None),
            ("no credentials", lambda: os.remove(claude), {}, "pozycja"),
            ("empty oauth", lambda: _zapisz(claude, '{"claudeAiOauth": {}}'), {}, "pozycja"),
            ("API key in the environment", lambda: os.remove(claude), {"ANTHROPIC_API_KEY": TAJNE}, None),
            ("API key in ~/.claude.json",
             lambda: (os.remove(claude), _zapisz(konfig, json.dumps({"primaryApiKey": TAJNE}))), {}, None),
            ("CLAUDE_CONFIG_DIR", lambda: os.rename(os.path.dirname(claude), os.path.join(self.tmp, "cc")),
             {"CLAUDE_CONFIG_DIR": os.path.join(self.tmp, "cc")}, None),
            ("unreadable credentials", lambda: _zapisz(claude, "{nie json"), {}, "linia"),
        )
        for opis, przygotuj, dodatkowe, oczekiwane in przypadki:
            with self.subTest(opis):
                _zapisz(claude, json.dumps({"claudeAiOauth": {"accessToken": TAJNE}}))
                with contextlib.suppress(FileNotFoundError):
                    os.remove(konfig)
                przygotuj()
                kod, odp = self.uruchom(**dodatkowe)
                self.assertEqual(kod, 0)
                self.sprawdz_ksztalt(odp)
                self.assertEqual("logowanie:claude" in self.pozycje(odp), oczekiwane == "pozycja")
                linie = [l for l in odp["nie_umiem"] if l.startswith("claude:")]
                self.assertEqual(len(linie), 1 if oczekiwane == "linia" else 0, odp["nie_umiem"])
                self.assertNotIn(TAJNE, json.dumps(odp))
                with contextlib.suppress(FileNotFoundError):
                    os.rename(os.path.join(self.tmp, "cc"), os.path.dirname(claude))

    def test_brak_programu(self):
        self.warsztat("alfa", "claude")
        self.usun_narzedzie("gh")
        self.usun_narzedzie("claude")
        kod, odp = self.uruchom()
        p = self.pozycje(odp)
        self.sprawdz_ksztalt(odp)
        self.assertEqual(sorted(p), ["program:claude", "program:gh"])
        self.assertEqual(p["program:gh"]["rodzaj"], "program")
        self.assertIn("apt-get install gh", p["program:gh"]["gdzie"])
        self.assertFalse(any(w.startswith("gh ") for w in self.wywolania()))

    def test_zaproszenia(self):
        self.warsztat("alfa", "claude")
        for opis, api, ids, linii in (
            ("two valid among malformed", json.dumps([
                {"id": 11, "repository": {"full_name": "fenki/pralka"}, "inviter": {"login": "operator"}},
                {"id": 12, "repository": {"full_name": "fenki/suszarka"}},
                {"id": "13", "repository": {"full_name": "fenki/x"}},
                {"id": 14, "repository": {"full_name": "../../etc"}},
                {"id": True, "repository": {"full_name": "fenki/y"}},
                {"id": 15}, "nie obiekt"]), ["zaproszenie:11", "zaproszenie:12"], 0),
            ("none", "[]", [], 0),
            ("not JSON", "<html>", [], 1),
            ("not a list", '{"message": "Bad credentials"}', [], 1),
        ):
            with self.subTest(opis):
                self.ustaw("gh_api", api)
                kod, odp = self.uruchom()
                self.sprawdz_ksztalt(odp)
                self.assertEqual(sorted(self.pozycje(odp)), ids)
                self.assertEqual(len([l for l in odp["nie_umiem"] if l.startswith("zaproszenia:")]), linii)
        self.ustaw("gh_api", json.dumps([{"id": 11, "repository": {"full_name": "fenki/pralka"},
                                          "inviter": {"login": "operator"}}]))
        _, odp = self.uruchom()
        z = self.pozycje(odp)["zaproszenie:11"]
        self.assertEqual(z["rodzaj"], "zaproszenie")
        self.assertEqual(z["gdzie"], "https://github.com/fenki/pralka/invitations")
        self.assertIn("operator", z["przyczyna"])

    def test_stare_sesje(self):
        w = self.warsztat("alfa", "claude")
        self.kopia(w, "o__r__1", dni=20)
        self.kopia(w, "o__r__2", dni=20, fetch_dni=0)   # a fetch: still old
        self.kopia(w, "o__r__5", dni=20, head_dni=1)    # a commit or checkout: fresh
        self.kopia(w, "bez-kwitu", dni=15)
        swieza = self.kopia(w, "o__r__3", dni=20)
        _zapisz(os.path.join(swieza, "src", "glebiej", "nowy.py"), "z")   # one fresh file deep inside
        self.kopia(w, "o__r__4", dni=3)
        # A file just removed from the top of the copy: its folder changed, so fresh (the clean-up's rule).
        os.remove(os.path.join(self.kopia(w, "o__r__6", dni=20), "README.md"))
        os.symlink(self.kopia(self.warsztat("beta", "claude"), "o__r__9", dni=30),
                   os.path.join(warsztat.sesje(w), "dowiazanie"))
        kod, odp = self.uruchom()
        self.sprawdz_ksztalt(odp)
        self.assertEqual(odp["nie_umiem"], [])
        s = self.pozycje(odp)["stare_sesje"]
        self.assertEqual(s["rodzaj"], "stare_sesje")
        self.assertIn("4 (alfa: 3, beta: 1)", s["przyczyna"])
        self.assertIn("14", s["przyczyna"])

    def test_folder_smaku_z_info_plist(self):
        # The script inside a flavoured bundle whose workshops live in "Warsztaty".
        zasoby = os.path.join(self.tmp, "Smak.app", "Contents", "Resources")
        os.makedirs(zasoby)
        for plik in ("do_klikniecia.py", "warsztat.py", "wspolne.py"):
            shutil.copy(os.path.join(ZASOBY, plik), zasoby)
        with open(os.path.join(zasoby, os.pardir, "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleIdentifier": "pl.test", "REDUZSmak": {"katalog_domowy": "Warsztaty"}}, f)
        w = os.path.join(self.dom, "Warsztaty", "alfa")
        _zapisz(os.path.join(w, warsztat.OPIS), json.dumps(
            {"schema": warsztat.SCHEMAT, "fenk": "alfa", "nazwa": "Alfa", "ide": "claude", "bramy_sesji": ["git"]}))
        self.kopia(w, "o__r__1", dni=20)
        r = subprocess.run([sys.executable, "-B", os.path.join(zasoby, "do_klikniecia.py"), "lista", "--bez-kart"],
                           env=self.srodowisko(), stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        odp = json.loads(r.stdout.decode("utf-8"))
        self.sprawdz_ksztalt(odp)
        self.assertIn("alfa: 1", self.pozycje(odp)["stare_sesje"]["przyczyna"])
        # The same script outside the bundle looks in ~/Reduz and finds nothing.
        self.assertEqual(self.uruchom()[1], {"pozycje": [], "nie_umiem": []})

    def test_warsztat_bez_opisu(self):
        """A workshop copied by hand: its sessions and the gates of every
        assistant are measured, and what needs its assistant is named."""
        w = os.path.join(self.dom, "Reduz", "obcy")
        self.kopia(w, "o__r__1", dni=20)
        os.makedirs(os.path.join(self.dom, "Reduz", "Nie-id"))
        self.ustaw("gh_auth", "1")
        kod, odp = self.uruchom(REDUZ_JEZYK="en")
        self.assertEqual(kod, 0)
        self.sprawdz_ksztalt(odp)
        p = self.pozycje(odp)
        self.assertEqual(sorted(p), ["logowanie:gh", "stare_sesje"])
        self.assertIn("obcy", p["logowanie:gh"]["przyczyna"])
        self.assertIn("obcy: 1", p["stare_sesje"]["przyczyna"])
        self.assertEqual(len(odp["nie_umiem"]), 1, odp["nie_umiem"])
        self.assertIn("obcy", odp["nie_umiem"][0])
        self.assertIn("manifest", odp["nie_umiem"][0])
        self.assertIn("git config --get user.name", self.wywolania())

    def test_sesje_nie_do_zmierzenia(self):
        w = self.warsztat("alfa", "claude")
        _zapisz(warsztat.sesje(w), "not a folder")
        for jezyk in ("pl", "en"):
            with self.subTest(jezyk):
                kod, odp = self.uruchom(REDUZ_JEZYK=jezyk)
                self.sprawdz_ksztalt(odp)
                self.assertNotIn("stare_sesje", self.pozycje(odp))
                linie = [l for l in odp["nie_umiem"] if l.startswith("stare sesje:")]
                self.assertEqual(len(linie), 1, odp["nie_umiem"])
                self.assertIn("alfa", linie[0])

    def test_jezyk(self):
        self.warsztat("alfa", "claude")
        self.ustaw("gh_auth", "1")
        teksty = {}
        for opis, env in (("pl", {"REDUZ_JEZYK": "pl"}), ("en", {"REDUZ_JEZYK": "en"}),
                          ("LANG pl", {"REDUZ_JEZYK": "", "LANG": "pl_PL.UTF-8"}),
                          ("other REDUZ_JEZYK ignored", {"REDUZ_JEZYK": "EN", "LANG": "pl_PL.UTF-8"}),
                          ("nothing", {"REDUZ_JEZYK": ""})):
            with self.subTest(opis):
                _, odp = self.uruchom(**env)
                teksty[opis] = self.pozycje(odp)["logowanie:gh"]["co"]
        self.assertNotEqual(teksty["pl"], teksty["en"])
        self.assertEqual(teksty["LANG pl"], teksty["pl"])
        self.assertEqual(teksty["other REDUZ_JEZYK ignored"], teksty["pl"])
        self.assertEqual(teksty["nothing"], teksty["en"])

    def test_nieznana_brama(self):
        self.warsztat("alfa", "claude", bramy=["git", "teleport", "x y\n"])
        _, odp = self.uruchom()
        self.sprawdz_ksztalt(odp)
        self.assertEqual(self.pozycje(odp), {})
        self.assertEqual(len(odp["nie_umiem"]), 2)
        self.assertTrue(odp["nie_umiem"][0].startswith("teleport:") or odp["nie_umiem"][1].startswith("teleport:"))
        self.assertFalse(any("\n" in l for l in odp["nie_umiem"]))

    def test_prawdziwy_git(self):
        """git's own answer for a missing and a present identity."""
        if not os.path.exists("/usr/bin/git"):
            self.skipTest("no git")
        self.warsztat("alfa", "custom", bramy=["git"])
        self.usun_narzedzie("git")
        os.symlink("/usr/bin/git", os.path.join(self.bin, "git"))
        env = {"GIT_CONFIG_NOSYSTEM": "1"}
        _, odp = self.uruchom(**env)
        self.assertEqual(sorted(self.pozycje(odp)), ["git:tozsamosc"])
        _zapisz(os.path.join(self.dom, ".gitconfig"), "[user]\n\tname = Ala\n\temail = ala@example.com\n")
        _, odp = self.uruchom(**env)
        self.assertEqual(odp, {"pozycje": [], "nie_umiem": []})

    def test_zle_wywolanie(self):
        for argv in (("inne",), ("lista", "--otworz"), ("--bez-kart",)):
            with self.subTest(argv):
                kod, odp = self.uruchom(*argv)
                self.assertEqual(kod, 2)
                self.assertEqual(list(odp), ["blad"])
                self.assertIsInstance(odp["blad"], str)

    def test_sigterm_nazywa_co_zostalo(self):
        """Ended by the caller's time limit, it still answers what it found
        and names what it did not get to; the hung tool's group ends too."""
        self.warsztat("alfa", "claude")
        os.remove(os.path.join(self.ster, "git_user.email"))   # an item found before the hang
        self.ustaw("gh_wisi", "")
        proces = subprocess.Popen([sys.executable, "-B", SKRYPT, "lista", "--bez-kart"], env=self.srodowisko(),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            znacznik = os.path.join(self.ster, "gh_start")
            koniec = time.monotonic() + 15
            while not os.path.exists(znacznik) and time.monotonic() < koniec:
                time.sleep(0.02)
            self.assertTrue(os.path.exists(znacznik))
            proces.send_signal(signal.SIGTERM)
            wyjscie, _ = proces.communicate(timeout=15)
        finally:
            if proces.poll() is None:
                proces.kill()
                proces.communicate()
        self.assertEqual(proces.returncode, 128 + signal.SIGTERM)
        odp = json.loads(wyjscie.decode("utf-8"))
        self.sprawdz_ksztalt(odp)
        self.assertEqual(sorted(self.pozycje(odp)), ["git:tozsamosc"])
        linie = odp["nie_umiem"]
        self.assertTrue(any(l.startswith("gh:") for l in linie), linie)
        self.assertTrue(any(l.startswith("claude:") for l in linie), linie)
        self.assertTrue(any(l.startswith("stare sesje:") for l in linie), linie)
        self._czeka_na_koniec_dziecka()

    def _czeka_na_koniec_dziecka(self):
        with open(os.path.join(self.ster, "gh_dziecko")) as f:
            pid = int(f.read())
        koniec = time.monotonic() + 10
        while time.monotonic() < koniec:
            try:
                with open("/proc/%d/stat" % pid) as f:
                    if f.read().split(")")[-1].split()[0] == "Z":
                        return
            except FileNotFoundError:
                return
            time.sleep(0.02)
        self.fail("the hung tool's child is still running")


class TestLimityCzasu(Podstawa):
    """The time limits, run in this process with short limits."""

    def uruchom_tu(self, **dodatkowe):
        wyjscie = io.StringIO()
        with contextlib.redirect_stdout(wyjscie):
            kod = do_klikniecia.main(["lista", "--bez-kart"], self.srodowisko(**dodatkowe))
        return kod, json.loads(wyjscie.getvalue())

    def test_polecenie_ponad_limit(self):
        self.warsztat("alfa", "claude")
        self.ustaw("gh_wisi", "")
        start = time.monotonic()
        with mock.patch.object(do_klikniecia, "LIMIT_POLECENIA", 0.5):
            kod, odp = self.uruchom_tu()
        self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(kod, 0)
        self.sprawdz_ksztalt(odp)
        self.assertNotIn("logowanie:gh", self.pozycje(odp))   # not measured is not "signed out"
        linie = [l for l in odp["nie_umiem"] if l.startswith("gh:")]
        self.assertEqual(len(linie), 1, odp["nie_umiem"])
        self.assertIn("auth status", linie[0])
        TestDoKlikniecia._czeka_na_koniec_dziecka(self)

    def test_koniec_czasu_calosci(self):
        self.warsztat("alfa", "claude")
        self.kopia(self.warsztat("beta", "claude"), "o__r__1", dni=30)
        with mock.patch.object(do_klikniecia, "LIMIT_CALOSCI", 0):
            kod, odp = self.uruchom_tu()
        self.assertEqual(kod, 0)
        self.sprawdz_ksztalt(odp)
        self.assertEqual(self.wywolania(), [])
        self.assertNotIn("stare_sesje", self.pozycje(odp))
        for prefiks in ("git:", "gh:", "stare sesje:"):
            self.assertTrue(any(l.startswith(prefiks) for l in odp["nie_umiem"]), (prefiks, odp["nie_umiem"]))


if __name__ == "__main__":
    unittest.main()
