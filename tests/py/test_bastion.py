"""The background-cycle script bastion.py, run for real on a temporary HOME
with a few installed workshops: a git workshop behind its main line, a tool
that is missing, a tool that is not signed in, an oversized persona file."""

import fcntl
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
SKRYPT = os.path.join(ZASOBY, "bastion.py")
sys.path.insert(0, ZASOBY)

import bastion  # noqa: E402
import warsztat  # noqa: E402
import wspolne  # noqa: E402

GIT = shutil.which("git")


def _git(katalog, *argumenty):
    subprocess.run([GIT, "-C", katalog, "-c", "user.name=T", "-c", "user.email=t@example.invalid",
                    "-c", "init.defaultBranch=main", *argumenty],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   timeout=60)


def warsztat_w(dom, fenk, ide, nazwa=None, persona=b"", bramy=None):
    sciezka = os.path.join(dom, fenk)
    os.makedirs(os.path.join(sciezka, warsztat.KATALOG_WLASNY))
    a = warsztat.ASYSTENCI[ide]
    opis = {"schema": warsztat.SCHEMAT, "fenk": fenk, "nazwa": nazwa or fenk, "ide": ide,
            "persona": a.persona, "ustawienia": list(a.ustawienia),
            "bramy_sesji": list(a.bramy if bramy is None else bramy), "pliki": []}
    with open(os.path.join(sciezka, warsztat.OPIS), "w") as f:
        json.dump(opis, f)
    if persona is not None:
        plik = os.path.join(sciezka, a.persona)
        os.makedirs(os.path.dirname(plik), exist_ok=True)
        with open(plik, "wb") as f:
            f.write(persona)
    return sciezka


def program(katalog, nazwa, tresc):
    sciezka = os.path.join(katalog, nazwa)
    with open(sciezka, "w") as f:
        f.write("#!/bin/sh\n" + tresc + "\n")
    os.chmod(sciezka, 0o755)


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="bastion-")
        self.home = os.path.join(self.tmp, "home")
        self.dom = os.path.join(self.home, "Reduz")
        self.stan = os.path.join(self.home, ".fenk", "bastion", "stan.json")
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.dom)
        os.makedirs(self.bin)
        os.symlink(GIT, os.path.join(self.bin, "git"))
        # GitHub CLI present but not signed in; no "claude" and no "codex" on PATH.
        program(self.bin, "gh", 'if [ "$1 $2" = "auth status" ]; then echo "not logged in" >&2; exit 1; fi; exit 0')

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def srodowisko(self, **dodatkowe):
        s = {"HOME": self.home, "PATH": self.bin, "REDUZ_JEZYK": "en", "LC_ALL": "C.UTF-8"}
        s.update(dodatkowe)
        return s

    def cykl(self, *argumenty, **srodowisko):
        return subprocess.run([sys.executable, "-B", SKRYPT, *argumenty], env=self.srodowisko(**srodowisko),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)

    def czytaj(self):
        with open(self.stan, "rb") as f:
            return json.loads(f.read().decode("utf-8"))


class TestCykl(Fixture):
    def setUp(self):
        super().setUp()
        # "alfa": a Claude workshop, a git clone on the branch "praca", two
        # commits behind origin's main once fetched.
        pochodzenie = os.path.join(self.tmp, "pochodzenie")
        os.makedirs(pochodzenie)
        _git(pochodzenie, "init", "-q")
        _git(pochodzenie, "commit", "-q", "--allow-empty", "-m", "start")
        alfa = os.path.join(self.dom, "alfa")
        _git(self.tmp, "clone", "-q", pochodzenie, alfa)
        _git(alfa, "checkout", "-q", "-b", "praca")
        _git(pochodzenie, "commit", "-q", "--allow-empty", "-m", "1")
        _git(pochodzenie, "commit", "-q", "--allow-empty", "-m", "2")
        # the manifest on top of the clone
        os.makedirs(os.path.join(alfa, warsztat.KATALOG_WLASNY))
        with open(os.path.join(alfa, warsztat.OPIS), "w") as f:
            json.dump({"schema": warsztat.SCHEMAT, "fenk": "alfa", "nazwa": "Alfa", "ide": "claude",
                       "persona": "CLAUDE.md", "bramy_sesji": ["git", "gh", "claude"], "pliki": []}, f)
        with open(os.path.join(alfa, "CLAUDE.md"), "wb") as f:
            f.write(b"x" * 1000)
        # "beta": Codex, not a git repository, persona over the limit.
        warsztat_w(self.dom, "beta", "codex", nazwa="Beta", persona=b"y" * 40960, bramy=["git"])
        # "gamma": Claude, its persona file missing, a gate nobody knows.
        warsztat_w(self.dom, "gamma", "claude", persona=None, bramy=["teleport"])
        # "obcy": copied by hand, no manifest: a fenk all the same, its assistant unknown
        obcy = os.path.join(self.dom, "obcy")
        os.makedirs(obcy)
        _git(obcy, "init", "-q")
        _git(obcy, "commit", "-q", "--allow-empty", "-m", "start")
        # not fenki: a name that is no fenk id, a hidden folder, a file
        for nazwa in ("Obcy", ".ukryty"):
            os.makedirs(os.path.join(self.dom, nazwa))
        with open(os.path.join(self.dom, "plik"), "w") as f:
            f.write("x")

    def test_pomiary_kazdego_warsztatu(self):
        w = self.cykl("cykl", "--dom", self.dom, "--stan", self.stan)
        self.assertEqual(w.returncode, 0, w.stdout + w.stderr)
        self.assertEqual(json.loads(w.stdout), {"stan": self.stan, "fenki": 4})
        stan = self.czytaj()
        reduz = {e["fenk"]: e for e in stan["reduz"]}
        self.assertEqual(sorted(reduz), ["alfa", "beta", "gamma", "obcy"])

        alfa = reduz["alfa"]
        self.assertEqual(alfa["harness"], "claude")
        self.assertEqual(alfa["nazwa"], "Alfa")
        self.assertEqual(alfa["galaz"], "praca")
        self.assertEqual(alfa["za_main"], 2)
        self.assertEqual(alfa["bramy_sesji"], [{"nazwa": "git", "stan": "ok"}, {"nazwa": "gh", "stan": "brak"},
                                               {"nazwa": "claude", "stan": "brak"}])
        self.assertEqual(alfa["persona"], {"bajty": 1000, "limit": warsztat.LIMIT_CODEX})
        self.assertNotIn("nie_umiem", alfa)

        beta = reduz["beta"]
        self.assertEqual(beta["harness"], "codex")
        self.assertNotIn("galaz", beta)
        self.assertIn("git", beta["nie_umiem"]["galaz"])
        self.assertEqual(beta["persona"], {"bajty": 40960, "limit": warsztat.LIMIT_CODEX})

        gamma = reduz["gamma"]
        self.assertEqual(gamma["bramy_sesji"], [{"nazwa": "teleport", "stan": "nieznana"}])
        self.assertNotIn("persona", gamma)
        self.assertIn("CLAUDE.md", gamma["nie_umiem"]["persona"])

        # Measured for what needs no manifest; the rows that do name the reason.
        obcy = reduz["obcy"]
        self.assertEqual(obcy["nazwa"], "obcy")
        self.assertNotIn("harness", obcy)
        self.assertNotIn("persona", obcy)
        self.assertEqual(sorted(obcy["nie_umiem"]), ["harness", "persona"])
        self.assertIn("manifest", obcy["nie_umiem"]["harness"])
        self.assertEqual((obcy["galaz"], obcy["za_main"]), ("main", 0))
        self.assertEqual(obcy["bramy_sesji"][:2], [{"nazwa": "git", "stan": "ok"}, {"nazwa": "gh", "stan": "brak"}])
        self.assertEqual([b["stan"] for b in obcy["bramy_sesji"][2:]], ["nie_wiem"])

        potrzeby = stan["potrzeby"]
        self.assertIn({"fenk": "", "klik": False, "opis": "Install claude: sessions need it."}, potrzeby)
        self.assertIn({"fenk": "", "klik": True,
                       "opis": "Sign in to gh: run \"gh auth login\" and confirm in the browser."}, potrzeby)
        persony = [p for p in potrzeby if p["fenk"] == "beta"]
        self.assertEqual(len(persony), 1)
        self.assertIn("AGENTS.md", persony[0]["opis"])
        self.assertEqual(len(potrzeby), 3, potrzeby)   # one need per tool, not one per workshop
        self.assertRegex(stan["zmierzono"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

    def test_zostawia_obce_klucze_i_odcisk_oraz_prawa_0600(self):
        os.makedirs(os.path.dirname(self.stan))
        with open(self.stan, "w") as f:
            json.dump({"odcisk_potrzeb": "0123456789abcdef", "inny_klucz": {"a": [1, 2]},
                       "reduz": [{"fenk": "stary"}], "potrzeby": []}, f)
        os.chmod(self.stan, 0o644)
        w = self.cykl("cykl", "--dom", self.dom, "--stan", self.stan)
        self.assertEqual(w.returncode, 0, w.stdout + w.stderr)
        stan = self.czytaj()
        self.assertEqual(stan["odcisk_potrzeb"], "0123456789abcdef")
        self.assertEqual(stan["inny_klucz"], {"a": [1, 2]})
        self.assertNotIn("stary", [e["fenk"] for e in stan["reduz"]])
        self.assertEqual(stat.S_IMODE(os.stat(self.stan).st_mode), 0o600)
        # nothing but the file and its lock is left in the folder
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.stan))), ["stan.json", "stan.json.lock"])

    def test_bez_argumentow_domy_z_home(self):
        w = self.cykl("cykl")
        self.assertEqual(w.returncode, 0, w.stdout + w.stderr)
        self.assertEqual(json.loads(w.stdout)["stan"], self.stan)
        self.assertEqual(len(self.czytaj()["reduz"]), 4)

    def test_niepewny_fetch_nie_zgaduje(self):
        # The remote is gone: no count from an old fetch.
        shutil.rmtree(os.path.join(self.tmp, "pochodzenie"))
        w = self.cykl("cykl", "--dom", self.dom, "--stan", self.stan)
        self.assertEqual(w.returncode, 0, w.stdout + w.stderr)
        alfa = [e for e in self.czytaj()["reduz"] if e["fenk"] == "alfa"][0]
        self.assertEqual(alfa["galaz"], "praca")
        self.assertNotIn("za_main", alfa)


class TestLogowanieAsystentow(Fixture):
    """Claude Code and the Codex CLI on PATH: their gates are their saved sign-ins."""

    def setUp(self):
        super().setUp()
        for nazwa in ("claude", "codex"):
            program(self.bin, nazwa, "exit 99")   # never run: the sign-in is read from its file
        warsztat_w(self.dom, "klaud", "claude", bramy=["claude"])
        warsztat_w(self.dom, "kodeks", "codex", bramy=["codex"])

    def bramy(self):
        w = self.cykl("cykl", "--dom", self.dom, "--stan", self.stan)
        self.assertEqual(w.returncode, 0, w.stdout + w.stderr)
        stan = self.czytaj()
        return {b["nazwa"]: b["stan"] for e in stan["reduz"] for b in e["bramy_sesji"]}, stan["potrzeby"]

    def zapisz(self, rel, tresc):
        sciezka = os.path.join(self.home, rel)
        os.makedirs(os.path.dirname(sciezka), exist_ok=True)
        with open(sciezka, "w") as f:
            f.write(tresc)

    def test_logowanie_z_plikow(self):
        bramy, potrzeby = self.bramy()
        self.assertEqual(bramy, {"claude": "brak", "codex": "brak"})
        self.assertEqual(sorted((p["fenk"], p["klik"], p["opis"]) for p in potrzeby), [
            ("", True, "Sign in to claude: run \"claude\", type /login and confirm in the browser."),
            ("", True, "Sign in to codex: run \"codex login\" and confirm in the browser.")])

        self.zapisz(".claude/.credentials.json", json.dumps({"claudeAiOauth": {"accessToken": "t"}}))
        self.zapisz(".codex/auth.json", "{nie json")
        bramy, potrzeby = self.bramy()
        self.assertEqual(bramy, {"claude": "ok", "codex": "nie_wiem"})
        self.assertEqual(potrzeby, [])

        self.zapisz(".codex/auth.json", json.dumps({"OPENAI_API_KEY": "k"}))
        self.assertEqual(self.bramy(), ({"claude": "ok", "codex": "ok"}, []))


class TestZlyStart(Fixture):
    def test_zle_argumenty(self):
        for argumenty in ([], ["inne"], ["cykl", "--dom"], ["cykl", "--cos", "x"], ["cykl", "--stan", ""]):
            with self.subTest(argumenty=argumenty):
                w = self.cykl(*argumenty)
                self.assertEqual(w.returncode, 2)
                self.assertIn("blad", json.loads(w.stdout))
        self.assertFalse(os.path.exists(self.stan))

    def test_pusty_folder_instalacji(self):
        w = self.cykl("cykl", "--dom", os.path.join(self.tmp, "nie-ma"), "--stan", self.stan)
        self.assertEqual(w.returncode, 0, w.stdout + w.stderr)
        self.assertEqual(self.czytaj()["reduz"], [])
        self.assertEqual(self.czytaj()["potrzeby"], [])


class TestZapis(Fixture):
    """The rewrite of the status file, called in this process."""

    def test_zajety_zamek_niczego_nie_zapisuje(self):
        os.makedirs(os.path.dirname(self.stan))
        with open(self.stan, "w") as f:
            f.write('{"odcisk_potrzeb": "x"}')
        przed = os.stat(self.stan)
        fd = os.open(self.stan + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            with self.assertRaises(TimeoutError):
                bastion.zapisz_stan(self.stan, {"reduz": [], "potrzeby": [], "zmierzono": "t"}, limit_zamka=0)
        finally:
            os.close(fd)
        po = os.stat(self.stan)
        self.assertEqual((przed.st_ino, przed.st_mtime_ns), (po.st_ino, po.st_mtime_ns))
        # released: the next rewrite goes through
        bastion.zapisz_stan(self.stan, {"reduz": [], "potrzeby": [], "zmierzono": "t"}, limit_zamka=0)
        self.assertEqual(self.czytaj(), {"odcisk_potrzeb": "x", "reduz": [], "potrzeby": [], "zmierzono": "t"})

    def test_nowy_plik_ma_0600_przy_kazdej_umasce(self):
        os.makedirs(os.path.dirname(self.stan))
        stara = os.umask(0)
        try:
            wspolne.zapisz_atomowo(self.stan, b"{}")
        finally:
            os.umask(stara)
        self.assertEqual(stat.S_IMODE(os.stat(self.stan).st_mode), 0o600)

    def test_zepsuty_plik_zastapiony(self):
        os.makedirs(os.path.dirname(self.stan))
        with open(self.stan, "w") as f:
            f.write("[nie obiekt")
        bastion.zapisz_stan(self.stan, {"reduz": [], "potrzeby": [], "zmierzono": "t"})
        self.assertEqual(self.czytaj(), {"reduz": [], "potrzeby": [], "zmierzono": "t"})


class TestPolecenia(unittest.TestCase):
    def test_limit_konczy_cala_grupe(self):
        for opis, skrypt in (("plain", 'sleep 30 & echo $! > "$0"; wait'),
                             # the child goes on SIGTERM, its child ignores it
                             ("ignores SIGTERM", '(trap "" TERM; exec sleep 30) & echo $! > "$0"; wait')):
            with self.subTest(opis), tempfile.TemporaryDirectory() as tmp:
                znacznik = os.path.join(tmp, "wnuk.pid")
                poczatek = time.monotonic()
                w = wspolne.uruchom(["/bin/sh", "-c", skrypt, znacznik], 0.5)
                self.assertLess(time.monotonic() - poczatek, 10)
                self.assertTrue(w.po_czasie)
                with open(znacznik) as f:
                    wnuk = int(f.read())
                # the grandchild went with its group
                for _ in range(100):
                    try:
                        os.kill(wnuk, 0)
                    except ProcessLookupError:
                        break
                    with open("/proc/%d/stat" % wnuk) as f:
                        if f.read().split(") ")[-1].startswith("Z"):
                            break
                    time.sleep(0.05)
                else:
                    os.kill(wnuk, 9)
                    self.fail("the grandchild is still running")

    def test_brak_programu(self):
        self.assertIsNone(wspolne.uruchom(["/nie/ma/takiego"], 5))

    def test_jezyk(self):
        for srodowisko, pl in (({"REDUZ_JEZYK": "pl"}, True), ({"REDUZ_JEZYK": "en", "LANG": "pl_PL"}, False),
                               ({"LANGUAGE": "pl:en"}, True), ({"LANG": "de_DE.UTF-8"}, False), ({}, False)):
            with self.subTest(srodowisko=srodowisko):
                self.assertEqual(wspolne.polski(srodowisko), pl)


if __name__ == "__main__":
    unittest.main()
