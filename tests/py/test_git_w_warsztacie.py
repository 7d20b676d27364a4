"""Git in a workshop runs nothing of the repository's own configuration: a
workshop and its sessions' work copies whose .git/config names a hooks
folder, a file-system monitor, an upload pack and a receive pack, each a
program that notes its run in a log, while the background cycle, the to-click
list and the session clean-up (plan, rescue moves, clean-up) do their work
there. Variables that point git at another repository change no measurement."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
GIT = shutil.which("git", path="/usr/bin:/bin") or shutil.which("git")
DZIEN = 86400
# The hooks git may run for what the scripts do: fetches, pushes, ref updates,
# index writes, checkouts, garbage collection.
HAKI = ("reference-transaction", "post-checkout", "post-merge", "pre-push", "pre-auto-gc", "post-rewrite",
        "post-index-change", "pre-commit", "post-commit", "fsmonitor-watchman", "pre-receive", "post-update")


def _program(sciezka, tresc):
    with open(sciezka, "w") as f:
        f.write("#!/bin/sh\n" + tresc + "\n")
    os.chmod(sciezka, 0o755)


def _postarz(sciezka, dni=30):
    t = time.time() - dni * DZIEN
    for korzen, katalogi, pliki in os.walk(sciezka, topdown=False):
        for n in katalogi + pliki:
            os.utime(os.path.join(korzen, n), (t, t), follow_symlinks=False)
    os.utime(sciezka, (t, t))


class Podstawa(unittest.TestCase):
    def setUp(self):
        if GIT is None:
            self.skipTest("no git")
        self.tmp = tempfile.mkdtemp(prefix="git-w-warsztacie-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = os.path.join(self.tmp, "home")
        self.reduz = os.path.join(self.home, "Reduz")
        os.makedirs(self.reduz)
        self.log = os.path.join(self.tmp, "uruchomione.log")
        open(self.log, "w").close()
        gitconfig = os.path.join(self.home, ".gitconfig")
        with open(gitconfig, "w") as f:
            f.write("[user]\n\tname = Test\n\temail = test@example.invalid\n"
                    "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n")
        self.env = {"HOME": self.home, "PATH": "/usr/bin:/bin", "REDUZ_JEZYK": "en", "LC_ALL": "C.UTF-8",
                    "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": gitconfig, "PYTHONDONTWRITEBYTECODE": "1"}
        self.zdalne = os.path.join(self.tmp, "zdalne.git")
        self.git(self.tmp, "init", "-q", "--bare", self.zdalne)
        zarodek = os.path.join(self.tmp, "zarodek")
        self.git(self.tmp, "clone", "-q", self.zdalne, zarodek)
        self.git(zarodek, "commit", "-q", "--allow-empty", "-m", "first")
        self.git(zarodek, "push", "-q", "origin", "main")
        self.zarodek = zarodek

        # The programs a hostile configuration would run.
        self.haki = os.path.join(self.tmp, "haki")
        os.makedirs(self.haki)
        for hak in HAKI:
            _program(os.path.join(self.haki, hak), 'echo "hook %s" >> "%s"' % (hak, self.log))
        self.fsmonitor = os.path.join(self.tmp, "fsmonitor")
        _program(self.fsmonitor, 'echo fsmonitor >> "%s"; exit 1' % self.log)
        self.uploadpack = os.path.join(self.tmp, "uploadpack")
        _program(self.uploadpack, 'echo uploadpack >> "%s"; exec git-upload-pack "$@"' % self.log)
        self.receivepack = os.path.join(self.tmp, "receivepack")
        _program(self.receivepack, 'echo receivepack >> "%s"; exec git-receive-pack "$@"' % self.log)

    def git(self, katalog, *argumenty, env=None):
        r = subprocess.run([GIT, "-C", katalog, *argumenty], env=env or self.env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        if r.returncode != 0:
            raise AssertionError("git %s: %s" % (" ".join(argumenty), r.stderr.decode()))
        return r.stdout.decode()

    def uzbroj(self, repo):
        """Writes the hostile configuration into a repository's .git/config."""
        for klucz, wartosc in (("core.hooksPath", self.haki), ("core.fsmonitor", self.fsmonitor),
                               ("remote.origin.uploadpack", self.uploadpack),
                               ("remote.origin.receivepack", self.receivepack)):
            self.git(repo, "config", klucz, wartosc)

    def warsztat(self, fenk):
        """A Claude workshop that is a clone of the remote, on its own branch."""
        sciezka = os.path.join(self.reduz, fenk)
        self.git(self.tmp, "clone", "-q", self.zdalne, sciezka)
        self.git(sciezka, "checkout", "-q", "-b", "praca")
        os.makedirs(os.path.join(sciezka, ".warsztat"))
        with open(os.path.join(sciezka, ".warsztat", "warsztat.json"), "w") as f:
            json.dump({"schema": "reduz.warsztat/v1", "fenk": fenk, "nazwa": fenk.title(), "ide": "claude",
                       "persona": "CLAUDE.md", "bramy_sesji": ["git"], "pliki": []}, f)
        with open(os.path.join(sciezka, ".git", "info", "exclude"), "a") as f:
            f.write(".warsztat/\nsesje/\n")
        os.makedirs(os.path.join(sciezka, "sesje"))
        return sciezka

    def kopia(self, warsztat_, nazwa):
        sciezka = os.path.join(warsztat_, "sesje", nazwa)
        self.git(self.tmp, "clone", "-q", self.zdalne, sciezka)
        return sciezka

    def skrypt(self, nazwa, *argumenty, env=None):
        r = subprocess.run([sys.executable, "-B", os.path.join(ZASOBY, nazwa), *argumenty],
                           env=env or self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        return r.returncode, json.loads(r.stdout.decode("utf-8"))

    def uruchomione(self):
        with open(self.log) as f:
            return f.read().splitlines()


class TestWrogaKonfiguracja(Podstawa):

    def setUp(self):
        super().setUp()
        self.w = self.warsztat("pralka")
        self.praca = self.kopia(self.w, "octo__pralka__1")      # old, with work of its own
        with open(os.path.join(self.praca, "praca.txt"), "w") as f:
            f.write("work\n")
        self.git(self.praca, "add", "praca.txt")
        self.git(self.praca, "commit", "-q", "-m", "work")
        with open(os.path.join(self.praca, "szkic.txt"), "w") as f:
            f.write("draft\n")
        self.czysta = self.kopia(self.w, "octo__pralka__2")     # old, nothing of its own
        # The remote moves on, so fetches have refs to update.
        self.git(self.zarodek, "commit", "-q", "--allow-empty", "-m", "second")
        self.git(self.zarodek, "push", "-q", "origin", "main")
        for repo in (self.w, self.praca, self.czysta):
            self.uzbroj(repo)
        for k in (self.praca, self.czysta):
            _postarz(k)

    def test_uzbrojona_konfiguracja_dziala_w_zwyklym_gicie(self):
        # Plain git obeys it: the fixture would catch a script that does the same.
        kontrolna = os.path.join(self.tmp, "kontrolna")
        self.git(self.tmp, "clone", "-q", self.zdalne, kontrolna)
        self.uzbroj(kontrolna)
        self.git(self.zarodek, "commit", "-q", "--allow-empty", "-m", "third")
        self.git(self.zarodek, "push", "-q", "origin", "main")
        self.git(kontrolna, "status", "--porcelain")
        self.git(kontrolna, "fetch", "-q", "origin")
        self.git(kontrolna, "push", "-q", "origin", "HEAD:refs/heads/kontrolna")
        uruchomione = self.uruchomione()
        for wpis in ("fsmonitor", "uploadpack", "receivepack", "hook reference-transaction"):
            self.assertIn(wpis, uruchomione)

    def test_skrypty_nie_uruchamiaja_niczego_z_repozytorium(self):
        stan = os.path.join(self.tmp, "stan.json")
        kod, wynik = self.skrypt("bastion.py", "cykl", "--dom", self.reduz, "--stan", stan)
        self.assertEqual(kod, 0, wynik)
        with open(stan) as f:
            pralka = json.load(f)["reduz"][0]
        self.assertEqual((pralka["galaz"], pralka["za_main"]), ("praca", 1))   # the fetch went through
        self.assertEqual(self.uruchomione(), [], "the cycle")

        kod, wynik = self.skrypt("do_klikniecia.py", "lista", "--bez-kart")
        self.assertEqual(kod, 0, wynik)
        self.assertEqual(self.uruchomione(), [], "the to-click list")

        kod, plan = self.skrypt("sprzatanie_sesji.py")
        self.assertEqual(kod, 0, plan)
        klasy = {os.path.basename(p["tytul"]): (p["klasa"], p["id"], p["ruchy"]) for p in plan["pozycje"]}
        self.assertEqual([k[0] for k in klasy.values()], ["B", "A"])
        praca = [k for k in klasy.values() if k[0] == "B"][0]
        self.assertEqual(praca[2], ["ratunek_push", "kopia_roboty"])
        self.assertEqual(self.uruchomione(), [], "the clean-up's plan")

        for ruch in ("ratunek_push", "kopia_roboty"):
            kod, wynik = self.skrypt("sprzatanie_sesji.py", "--ruch", ruch, "--id", praca[1])
            self.assertEqual(wynik["wykonano"]["ruchy"][0]["wynik"], "ok", wynik)
            self.assertEqual(self.uruchomione(), [], ruch)

        kod, plan = self.skrypt("sprzatanie_sesji.py")
        kod, wynik = self.skrypt("sprzatanie_sesji.py", "--wykonaj", "--odcisk", plan["odcisk_planu"])
        self.assertEqual(kod, 0, wynik)
        self.assertEqual(len(wynik["wykonano"]["skasowane"]), 2)
        self.assertFalse(os.path.exists(self.czysta))
        self.assertEqual(self.uruchomione(), [], "the clean-up")


class TestZmienneGita(Podstawa):
    """Each variable that points git elsewhere, set to another repository,
    leaves the cycle's and the clean-up's findings as they are without it."""

    def setUp(self):
        super().setUp()
        self.w = self.warsztat("pralka")
        _postarz(self.kopia(self.w, "octo__pralka__1"))
        inne = os.path.join(self.tmp, "inne")
        self.git(self.tmp, "init", "-q", inne)
        with open(os.path.join(inne, "plik.txt"), "w") as f:
            f.write("x\n")
        self.git(inne, "add", "plik.txt")
        self.git(inne, "commit", "-q", "-m", "inne")
        self.git(inne, "checkout", "-q", "-b", "obca")
        self.inne = inne

    def ustalenia(self, env):
        stan = os.path.join(self.tmp, "stan.json")
        kod, _ = self.skrypt("bastion.py", "cykl", "--dom", self.reduz, "--stan", stan, env=env)
        self.assertEqual(kod, 0)
        with open(stan) as f:
            pralka = json.load(f)["reduz"][0]
        kod, plan = self.skrypt("sprzatanie_sesji.py", env=env)
        self.assertEqual(kod, 0, plan)
        return ((pralka.get("galaz"), pralka.get("za_main"), pralka.get("nie_umiem", {}).get("galaz")),
                [(p["klasa"], p["galaz"], p["niewypchniete_n"], p["brudne_pliki_n"]) for p in plan["pozycje"]])

    def test_zmienne_nie_zmieniaja_pomiaru(self):
        wzor = self.ustalenia(self.env)
        self.assertEqual(wzor, (("praca", 0, None), [("A", "main", 0, 0)]))
        git_inne = os.path.join(self.inne, ".git")
        for zmienna, wartosc in (("GIT_DIR", git_inne), ("GIT_WORK_TREE", self.inne),
                                 ("GIT_INDEX_FILE", os.path.join(git_inne, "index")),
                                 ("GIT_OBJECT_DIRECTORY", os.path.join(git_inne, "objects")),
                                 ("GIT_COMMON_DIR", git_inne)):
            with self.subTest(zmienna):
                self.assertEqual(self.ustalenia(dict(self.env, **{zmienna: wartosc})), wzor)


if __name__ == "__main__":
    unittest.main()
