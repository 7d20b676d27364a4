"""The session clean-up script sprzatanie_sesji.py, run as a child process on
a temporary HOME with a workshop whose sessions folder holds real git work
copies of every class, cloned from a bare remote made by the test."""

import fcntl
import hashlib
import json
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
SKRYPT = os.path.join(ZASOBY, "sprzatanie_sesji.py")
PATH_APLIKACJI = "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin"
DZIEN = 86400


def _czytaj(sciezka):
    with open(sciezka) as f:
        return f.read()


def _utime_drzewa(sciezka, kiedy):
    for katalog, podkatalogi, pliki in os.walk(sciezka):
        for n in podkatalogi + pliki:
            os.utime(os.path.join(katalog, n), (kiedy, kiedy), follow_symlinks=False)
    os.utime(sciezka, (kiedy, kiedy))


class Warsztat:
    """A temporary HOME with one workshop, a bare remote and a seed clone."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="sprzatanie-")
        self.dom = os.path.join(self.tmp, "dom")
        os.makedirs(self.dom)
        self.srodowisko = {
            "HOME": self.dom,
            "PATH": PATH_APLIKACJI,
            "PYTHONDONTWRITEBYTECODE": "1",
            "REDUZ_JEZYK": "en",
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_CONFIG_GLOBAL": os.path.join(self.dom, ".gitconfig"),
        }
        with open(self.srodowisko["GIT_CONFIG_GLOBAL"], "w") as f:
            f.write("[user]\n\tname = Test\n\temail = test@example.invalid\n"
                    "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n")
        self.warsztat = os.path.join(self.dom, "Reduz", "pralka")
        os.makedirs(os.path.join(self.warsztat, ".warsztat"))
        with open(os.path.join(self.warsztat, ".warsztat", "warsztat.json"), "w") as f:
            json.dump({"schema": "reduz.warsztat/v1", "fenk": "pralka", "nazwa": "Pralka", "ide": "claude"}, f)
        self.sesje = os.path.join(self.warsztat, "sesje")
        os.makedirs(self.sesje)
        self.zdalne = os.path.join(self.tmp, "zdalne.git")
        self.git(self.tmp, "init", "-q", "--bare", self.zdalne)
        zarodek = os.path.join(self.tmp, "zarodek")
        self.git(self.tmp, "clone", "-q", self.zdalne, zarodek)
        self.zapisz(zarodek, "README.md", "hello\n")
        self.git(zarodek, "add", "README.md")
        self.git(zarodek, "commit", "-q", "-m", "first")
        self.git(zarodek, "push", "-q", "origin", "main")

    def usun(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def git(self, cwd, *argumenty):
        env = dict(self.srodowisko)
        r = subprocess.run(["git", *argumenty], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if r.returncode != 0:
            raise AssertionError("git %s: %s" % (" ".join(argumenty), r.stderr.decode()))
        return r.stdout.decode()

    @staticmethod
    def zapisz(katalog, rel, tresc):
        sciezka = os.path.join(katalog, rel)
        os.makedirs(os.path.dirname(sciezka), exist_ok=True)
        with open(sciezka, "w") as f:
            f.write(tresc)

    def kopia(self, nazwa):
        """A fresh clone in the sessions folder."""
        sciezka = os.path.join(self.sesje, nazwa)
        self.git(self.sesje, "clone", "-q", self.zdalne, nazwa)
        return sciezka

    def postarz(self, sciezka, dni=30):
        _utime_drzewa(sciezka, time.time() - dni * DZIEN)

    def uruchom(self, *argumenty, czekaj=True):
        p = subprocess.Popen([sys.executable, "-B", SKRYPT, *argumenty], env=self.srodowisko,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not czekaj:
            return p
        wyjscie, bledy = p.communicate(timeout=300)
        return p.returncode, json.loads(wyjscie.decode("utf-8")), bledy.decode("utf-8")


class TestKlasy(unittest.TestCase):
    """One workshop holding a work copy of every kind; the dry run, the
    clean-up and the rescue moves on it."""

    def setUp(self):
        self.w = w = Warsztat()
        self.addCleanup(w.usun)
        self.a = w.kopia("octo__pralka__1")
        self.commit = w.kopia("octo__pralka__2")
        w.zapisz(self.commit, "praca.txt", "unpushed work\n")
        w.git(self.commit, "add", "praca.txt")
        w.git(self.commit, "commit", "-q", "-m", "local only")
        self.brudna = w.kopia("octo__pralka__3")
        w.zapisz(self.brudna, "README.md", "changed\n")
        w.zapisz(self.brudna, "nowy/plik.txt", "untracked\n")
        self.stash = w.kopia("bez-kwitu")
        w.zapisz(self.stash, "README.md", "stashed change\n")
        w.git(self.stash, "stash", "-q")
        self.mloda = w.kopia("octo__pralka__5")
        self.obca = os.path.join(w.sesje, "nie-git")
        os.makedirs(self.obca)
        w.zapisz(self.obca, "notatki.txt", "x\n")
        for k in (self.a, self.commit, self.brudna, self.stash, self.obca):
            w.postarz(k)
        codex = os.path.join(w.dom, ".codex", "sessions", "2024", "01")
        w.zapisz(codex, "rollout-1.jsonl", "{}\n" * 100)
        w.zapisz(codex, "rollout-2.jsonl", "{}\n")
        w.zapisz(os.path.join(w.dom, ".codex", "archived_sessions"), "rollout-0.jsonl", "{}\n")

    def plan(self):
        kod, r, bledy = self.w.uruchom()
        self.assertEqual(kod, 0, r)
        self.assertEqual(r["schema"], "reduz.sprzatanie/v1")
        return r, {p["tytul"].split(" · ")[1]: p for p in r["pozycje"]}, bledy

    def test_plan_klasyfikuje_kopie(self):
        r, poz, bledy = self.plan()
        klasy = {t: p["klasa"] for t, p in poz.items()}
        self.assertEqual(klasy, {"octo/pralka#1": "A", "octo/pralka#2": "B", "octo/pralka#3": "B",
                                 "bez-kwitu": "B", "octo/pralka#5": "C"})
        self.assertEqual(poz["octo/pralka#2"]["niewypchniete_n"], 1)
        self.assertEqual(poz["octo/pralka#2"]["ruchy"], ["ratunek_push", "kopia_roboty"])
        self.assertEqual(poz["octo/pralka#3"]["brudne_pliki_n"], 2)
        self.assertEqual(poz["octo/pralka#3"]["ruchy"], ["kopia_roboty"])
        self.assertEqual(poz["bez-kwitu"]["stash_n"], 1)
        self.assertEqual(poz["octo/pralka#1"]["ruchy"], [])
        self.assertGreaterEqual(poz["octo/pralka#1"]["wiek_d"], 29)
        self.assertEqual(poz["octo/pralka#5"]["wiek_d"], 0)
        self.assertEqual(poz["octo/pralka#1"]["galaz"], "main")
        # Ids are opaque tokens, unique, and never carry a path.
        ids = [p["id"] for p in r["pozycje"]]
        self.assertEqual(len(set(ids)), len(ids))
        for i in ids:
            self.assertRegex(i, r"^[a-z0-9]+$")
            self.assertNotIn("pralka", i)
        sesje = r["magazyny"]["sesje"]
        self.assertEqual((sesje["A"]["n"], sesje["B"]["n"], sesje["C"]["n"]), (1, 3, 1))
        self.assertGreater(sesje["A"]["bajty"], 0)
        self.assertEqual(r["magazyny"]["codex"]["R"]["n"], 2)
        self.assertEqual(r["magazyny"]["codex_archived"]["R"]["n"], 1)
        self.assertEqual([(e["magazyn"], e["sciezka"]) for e in r["nie_umiem"]], [("sesje", self.obca)])
        self.assertRegex(r["odcisk_planu"], r"^[0-9a-f]{32}$")
        self.assertIs(r["desktop_dziala"], False)
        self.assertEqual(r["n_dni"], 14)
        # Progress: JSON lines with a stage, some with counts.
        linie = [json.loads(l) for l in bledy.splitlines() if l.strip()]
        self.assertTrue(all(isinstance(l["etap"], str) and l["etap"] for l in linie))
        self.assertIn({"etap": linie[-2]["etap"], "z": 6, "n": 6}, linie)
        # The dry run changed nothing: the same plan again.
        r2, _, _ = self.plan()
        self.assertEqual(r2["odcisk_planu"], r["odcisk_planu"])
        self.assertTrue(os.path.isdir(self.a))

    def test_wykonaj_z_nieaktualnym_odciskiem_nic_nie_usuwa(self):
        r, poz, _ = self.plan()
        for odcisk in ("0" * 32, ""):
            kod, wynik, _ = self.w.uruchom("--wykonaj", "--odcisk", odcisk)
            self.assertNotEqual(kod, 0)
            self.assertIn("blad", wynik)
            self.assertTrue(os.path.isdir(self.a))
        # A class A copy that changed after the scan: the plan no longer holds.
        Warsztat.zapisz(self.a, "po-przegladzie.txt", "new\n")
        kod, wynik, _ = self.w.uruchom("--wykonaj", "--odcisk", r["odcisk_planu"])
        self.assertIsInstance(wynik.get("blad"), str)
        self.assertNotIn("wykonano", wynik)
        self.assertTrue(os.path.isfile(os.path.join(self.a, "po-przegladzie.txt")))

    def test_wykonaj_usuwa_tylko_klase_a(self):
        r, poz, bledy = self.plan()
        kod, wynik, bledy = self.w.uruchom("--wykonaj", "--odcisk", r["odcisk_planu"])
        self.assertEqual(kod, 0, wynik)
        self.assertEqual(wynik["wykonano"], {"skasowane": [poz["octo/pralka#1"]["id"]], "pominiete": []})
        self.assertFalse(os.path.lexists(self.a))
        for k in (self.commit, self.brudna, self.stash, self.mloda, self.obca):
            self.assertTrue(os.path.isdir(k), k)
        self.assertEqual(sorted(os.listdir(self.w.sesje)),
                         ["bez-kwitu", "nie-git", "octo__pralka__2", "octo__pralka__3", "octo__pralka__5"])
        self.assertEqual(wynik["magazyny"]["sesje"]["A"], {"n": 0, "bajty": 0})
        self.assertNotIn(poz["octo/pralka#1"]["id"], [p["id"] for p in wynik["pozycje"]])
        self.assertTrue(any(json.loads(l).get("z") is not None for l in bledy.splitlines()))

    def test_wykonaj_pomija_kopie_w_uzyciu(self):
        r, poz, _ = self.plan()
        proces = subprocess.Popen(["sleep", "60"], cwd=self.a)
        self.addCleanup(proces.wait)
        self.addCleanup(proces.kill)
        kod, wynik, _ = self.w.uruchom("--wykonaj", "--odcisk", r["odcisk_planu"])
        self.assertEqual(wynik["wykonano"]["skasowane"], [])
        self.assertEqual([p["id"] for p in wynik["wykonano"]["pominiete"]], [poz["octo/pralka#1"]["id"]])
        self.assertTrue(os.path.isdir(self.a))

    def test_ratunek_push_wypycha_commity_na_galaz_ratunkowa(self):
        _, poz, _ = self.plan()
        p = poz["octo/pralka#2"]
        sha = self.w.git(self.commit, "rev-parse", "HEAD").strip()
        kod, wynik, _ = self.w.uruchom("--ruch", "ratunek_push", "--id", p["id"])
        self.assertEqual(kod, 0, wynik)
        ruch = wynik["wykonano"]["ruchy"][0]
        self.assertEqual(ruch["wynik"], "ok")
        galezie = self.w.git(self.w.zdalne, "for-each-ref", "--format=%(objectname) %(refname)",
                             "refs/heads/ratunek").split("\n")
        self.assertEqual([g.split()[0] for g in galezie if g], [sha])
        self.assertEqual(self.w.git(self.w.zdalne, "rev-parse", "main").strip(),
                         self.w.git(self.a, "rev-parse", "origin/main").strip(), "main untouched")
        # The commit is on the remote now: nothing unpushed, so the copy may go.
        _, poz, _ = self.plan()
        self.assertEqual(poz["octo/pralka#2"]["niewypchniete_n"], 0)
        self.assertEqual(poz["octo/pralka#2"]["klasa"], "A")
        # Nothing left to push.
        kod, wynik, _ = self.w.uruchom("--ruch", "ratunek_push", "--id", p["id"])
        self.assertEqual(wynik["wykonano"]["ruchy"][0]["wynik"], "blad")  # no longer offered

    def test_kopia_roboty_zapisuje_commity_schowki_i_pliki(self):
        k = self.w.kopia("octo__pralka__9")
        self.w.zapisz(k, "lokalny.txt", "committed here\n")
        self.w.git(k, "add", "lokalny.txt")
        self.w.git(k, "commit", "-q", "-m", "local")
        sha = self.w.git(k, "rev-parse", "HEAD").strip()
        self.w.zapisz(k, "README.md", "in the stash\n")
        self.w.git(k, "stash", "-q")
        stash = self.w.git(k, "rev-parse", "refs/stash").strip()
        self.w.zapisz(k, "README.md", "changed, not committed\n")
        self.w.zapisz(k, "szkic/nowy.txt", "untracked draft\n")
        self.w.postarz(k)
        przed = {n: _czytaj(os.path.join(k, n)) for n in ("README.md", "szkic/nowy.txt")}
        _, poz, _ = self.plan()
        p = poz["octo/pralka#9"]
        self.assertEqual((p["klasa"], p["niewypchniete_n"], p["stash_n"], p["brudne_pliki_n"]), ("B", 1, 1, 2))

        kod, wynik, _ = self.w.uruchom("--ruch", "kopia_roboty", "--id", p["id"])
        self.assertEqual(kod, 0, wynik)
        ruch = wynik["wykonano"]["ruchy"][0]
        self.assertEqual(ruch["wynik"], "ok")
        katalog = ruch["kopia"]
        self.assertTrue(katalog.startswith(os.path.join(self.w.dom, ".fenk") + os.sep), katalog)
        # The work copy itself is as it was.
        self.assertEqual({n: _czytaj(os.path.join(k, n)) for n in przed}, przed)
        self.assertEqual(self.w.git(k, "rev-parse", "refs/stash").strip(), stash)

        # The bundle restores everything into a fresh clone of the remote.
        odzysk = os.path.join(self.w.tmp, "odzysk")
        self.w.git(self.w.tmp, "clone", "-q", self.w.zdalne, odzysk)
        self.w.git(odzysk, "fetch", "-q", os.path.join(katalog, "praca.bundle"),
                   "refs/heads/*:refs/heads/odzysk/*")
        refy = self.w.git(odzysk, "for-each-ref", "--format=%(objectname) %(refname)", "refs/heads/odzysk")
        self.assertIn(sha, refy)
        self.assertIn(stash, refy)
        robocza = "refs/heads/odzysk/kopia/robocza"
        self.assertEqual(self.w.git(odzysk, "show", robocza + ":README.md"), przed["README.md"])
        self.assertEqual(self.w.git(odzysk, "show", robocza + ":szkic/nowy.txt"), przed["szkic/nowy.txt"])
        self.assertEqual(self.w.git(odzysk, "show", "%s:README.md" % stash), "in the stash\n")

        # Saved and unchanged since: the copy may go now; a change brings it back to B.
        _, poz, _ = self.plan()
        self.assertEqual(poz["octo/pralka#9"]["klasa"], "A")
        self.w.zapisz(k, "szkic/nowy.txt", "more work\n")
        self.w.postarz(k)
        _, poz, _ = self.plan()
        self.assertEqual(poz["octo/pralka#9"]["klasa"], "B")

    def test_ruch_odmawia_zlej_pozycji(self):
        _, poz, _ = self.plan()
        przypadki = [
            ("kopia_roboty", "s" + "0" * 24),           # no such item
            ("kopia_roboty", self.brudna),              # a path is not an id
            ("ratunek_push", poz["octo/pralka#3"]["id"]),  # not offered: nothing unpushed
            ("kopia_roboty", poz["octo/pralka#1"]["id"]),  # class A offers no move
        ]
        for ruch, id_ in przypadki:
            with self.subTest(ruch=ruch, id=id_):
                kod, wynik, _ = self.w.uruchom("--ruch", ruch, "--id", id_)
                self.assertNotEqual(kod, 0)
                self.assertIsInstance(wynik["blad"], str)
                self.assertEqual(wynik["wykonano"]["ruchy"][0]["wynik"], "blad")
        self.assertEqual(os.listdir(self.w.sesje).__len__(), 6)


class TestUtraconaPraca(unittest.TestCase):
    """What counts as work that a deletion would lose: commits reachable from
    HEAD, a tag or any local ref that no remote branch still on the remote
    holds; files git ignores are not work. One old copy per case, each
    cloned from the bare remote."""

    def tag_tylko(self, w, k):
        w.git(k, "checkout", "-q", "-b", "chwilowa")
        self.praca(w, k)
        w.git(k, "tag", "-a", "-m", "wydanie", "v1")
        w.git(k, "checkout", "-q", "main")
        w.git(k, "branch", "-q", "-D", "chwilowa")

    def odlaczona(self, w, k):
        w.git(k, "checkout", "-q", "--detach")
        self.praca(w, k)

    def galaz_zniknela(self, w, k):
        # Pushed, then deleted on the remote (merged elsewhere); the copy
        # still has its remote-tracking ref.
        w.git(k, "checkout", "-q", "-b", "funkcja")
        self.praca(w, k)
        w.git(k, "push", "-q", "-u", "origin", "funkcja")
        w.git(w.zdalne, "branch", "-q", "-D", "funkcja")

    def notatka(self, w, k):
        w.git(k, "notes", "add", "-m", "tylko tu")

    def zdalne_nieosiagalne(self, w, k):
        w.git(k, "remote", "set-url", "origin", os.path.join(w.tmp, "nie-ma.git"))

    def tag_wypchnietego(self, w, k):
        w.git(k, "tag", "v0")

    def ignorowane(self, w, k):
        w.zapisz(k, ".gitignore", "build/\n")
        w.git(k, "add", ".gitignore")
        w.git(k, "commit", "-q", "-m", "ignore build outputs")
        w.git(k, "push", "-q", "origin", "main")
        w.zapisz(k, "build/wynik.o", "binary\n")

    def galaz_wypchnieta(self, w, k):
        w.git(k, "checkout", "-q", "-b", "gotowa")
        self.praca(w, k)
        w.git(k, "push", "-q", "-u", "origin", "gotowa")

    @staticmethod
    def praca(w, k):
        w.zapisz(k, "praca.txt", "work\n")
        w.git(k, "add", "praca.txt")
        w.git(k, "commit", "-q", "-m", "work")

    # (case, its set-up, class, commits counted as unpushed, can be pushed)
    PRZYPADKI = (
        ("commit reachable only from a tag", tag_tylko, "B", 1, True),
        ("commit on a detached HEAD", odlaczona, "B", 1, True),
        ("remote-tracking ref whose remote branch is gone", galaz_zniknela, "B", 1, True),
        ("a note, a local ref of its own", notatka, "B", 1, True),
        ("remote that cannot be asked", zdalne_nieosiagalne, "B", 1, False),
        ("tag of a pushed commit", tag_wypchnietego, "A", 0, False),
        ("only ignored files besides pushed work", ignorowane, "A", 0, False),
        ("branch still on the remote", galaz_wypchnieta, "A", 0, False),
    )

    def setUp(self):
        self.w = w = Warsztat()
        self.addCleanup(w.usun)
        self.kopie = {}
        for i, (opis, przygotuj, *_) in enumerate(self.PRZYPADKI, 1):
            k = w.kopia("octo__pralka__%d" % i)
            przygotuj(self, w, k)
            w.postarz(k)
            self.kopie[opis] = ("octo/pralka#%d" % i, k)

    def plan(self):
        kod, r, _ = self.w.uruchom()
        self.assertEqual(kod, 0, r)
        return {p["tytul"].split(" · ")[1]: p for p in r["pozycje"]}

    def test_klasy_i_ratunek(self):
        poz = self.plan()
        for opis, _, klasa, n, wypchnij in self.PRZYPADKI:
            with self.subTest(opis):
                tytul, k = self.kopie[opis]
                p = poz[tytul]
                self.assertEqual((p["klasa"], p["niewypchniete_n"], p["brudne_pliki_n"], p["stash_n"]),
                                 (klasa, n, 0, 0))
                if klasa == "B":
                    self.assertIn("kopia_roboty", p["ruchy"])
                if not wypchnij:
                    continue
                # The rescue push saves it: a rescue branch on the remote, then class A.
                kod, wynik, _ = self.w.uruchom("--ruch", "ratunek_push", "--id", p["id"])
                self.assertEqual(wynik["wykonano"]["ruchy"][0]["wynik"], "ok", wynik)
                self.assertEqual(self.plan()[tytul]["klasa"], "A")

    def test_kopia_roboty_zapisuje_kazda_prace(self):
        poz = self.plan()
        for opis, _, klasa, n, _ in self.PRZYPADKI:
            if klasa != "B":
                continue
            with self.subTest(opis):
                tytul, k = self.kopie[opis]
                kod, wynik, _ = self.w.uruchom("--ruch", "kopia_roboty", "--id", poz[tytul]["id"])
                ruch = wynik["wykonano"]["ruchy"][0]
                self.assertEqual(ruch["wynik"], "ok", wynik)
                # Every commit that counted as work is in the bundle.
                praca = self.w.git(k, "rev-list", "--exclude=refs/stash", "--exclude=refs/remotes/*", "--all",
                                   "--not", "refs/remotes/origin/main").split()
                self.assertEqual(len(praca), n if opis != "remote that cannot be asked" else 0)
                odzysk = os.path.join(self.w.tmp, "odzysk-%s" % poz[tytul]["id"])
                self.w.git(self.w.tmp, "clone", "-q", self.w.zdalne, odzysk)
                self.w.git(odzysk, "fetch", "-q", os.path.join(ruch["kopia"], "praca.bundle"),
                           "refs/heads/*:refs/heads/odzysk/*")
                for sha in praca:
                    self.w.git(odzysk, "cat-file", "-e", sha + "^{commit}")
                self.assertEqual(self.plan()[tytul]["klasa"], "A")


class TestInne(unittest.TestCase):

    def setUp(self):
        self.w = Warsztat()
        self.addCleanup(self.w.usun)

    def test_opisy(self):
        kod, r, _ = self.w.uruchom("--opisy")
        self.assertEqual(kod, 0)
        self.assertEqual(r["schema"], "reduz.sprzatanie.opisy/v1")
        self.assertEqual(r["n_dni"], 14)
        self.assertEqual(sorted(r["klasy"]), ["A", "B", "C"])
        for k in r["klasy"].values():
            for pole in ("nazwa", "opis"):
                self.assertEqual(sorted(k[pole]), ["en", "pl"])

    def test_zle_argumenty(self):
        for argumenty in (["--wykonaj"], ["--ruch", "push", "--id", "s" + "0" * 24], ["--cos"],
                          ["--id", "x", "--ruch", "kopia_roboty"]):
            with self.subTest(argumenty=argumenty):
                kod, r, _ = self.w.uruchom(*argumenty)
                self.assertNotEqual(kod, 0)
                self.assertEqual(r["schema"], "reduz.sprzatanie/v1")
                self.assertIsInstance(r["blad"], str)

    def test_jeden_przebieg_naraz(self):
        katalog = os.path.join(self.w.dom, ".fenk", "sprzatanie")
        os.makedirs(katalog)
        fd = os.open(os.path.join(katalog, "blokada"), os.O_RDWR | os.O_CREAT, 0o600)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        p = self.w.uruchom(czekaj=False)
        pierwsza = json.loads(p.stderr.readline().decode("utf-8"))
        self.assertIn("etap", pierwsza)
        self.assertIsNone(p.poll(), "the run must wait while another one holds the lock")
        fcntl.flock(fd, fcntl.LOCK_UN)
        wyjscie, _ = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(json.loads(wyjscie)["pozycje"], [])

    def test_folder_smaku_z_info_plist(self):
        # The script inside a flavoured bundle whose workshops live in "Warsztaty".
        zasoby = os.path.join(self.w.tmp, "Smak.app", "Contents", "Resources")
        os.makedirs(zasoby)
        for plik in ("sprzatanie_sesji.py", "warsztat.py", "wspolne.py"):
            shutil.copy(os.path.join(ZASOBY, plik), zasoby)
        with open(os.path.join(zasoby, os.pardir, "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleIdentifier": "pl.test", "REDUZSmak": {"katalog_domowy": "Warsztaty"}}, f)
        os.rename(os.path.join(self.w.dom, "Reduz"), os.path.join(self.w.dom, "Warsztaty"))
        self.w.sesje = os.path.join(self.w.dom, "Warsztaty", "pralka", "sesje")
        self.w.kopia("octo__pralka__1")
        r = subprocess.run([sys.executable, "-B", os.path.join(zasoby, "sprzatanie_sesji.py")],
                           env=self.w.srodowisko, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        self.assertEqual([p["tytul"] for p in json.loads(r.stdout)["pozycje"]], ["Pralka · octo/pralka#1"])
        # The same script outside the bundle looks in ~/Reduz and finds nothing.
        self.assertEqual(self.w.uruchom()[1]["pozycje"], [])

    def test_warsztat_bez_opisu(self):
        # Copied by hand, no manifest: its sessions are looked at all the same.
        os.remove(os.path.join(self.w.warsztat, ".warsztat", "warsztat.json"))
        os.rename(self.w.warsztat, os.path.join(self.w.dom, "Reduz", "obcy"))
        self.w.sesje = os.path.join(self.w.dom, "Reduz", "obcy", "sesje")
        self.w.postarz(self.w.kopia("octo__pralka__1"))
        kod, r, _ = self.w.uruchom()
        self.assertEqual(kod, 0, r)
        self.assertEqual([(p["tytul"], p["klasa"], p["warsztat"]) for p in r["pozycje"]],
                         [("obcy · octo/pralka#1", "A", "obcy")])

    def test_bez_warsztatow_pusty_plan(self):
        shutil.rmtree(os.path.join(self.w.dom, "Reduz"))
        kod, r, _ = self.w.uruchom()
        self.assertEqual(kod, 0)
        self.assertEqual(r["pozycje"], [])
        self.assertEqual(r["magazyny"]["sesje"]["A"], {"n": 0, "bajty": 0})
        self.assertNotIn("codex", r["magazyny"])


if __name__ == "__main__":
    unittest.main()
