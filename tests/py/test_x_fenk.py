"""The link script x_fenk.py, run for real on a temporary HOME with fake
tools first on its PATH (xdg-mime, xdg-open, claude, codex,
x-terminal-emulator), each recording its call, its folder and whether the
script had already printed its ticket line when the call came."""

import json
import os
import plistlib
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
SKRYPT = os.path.join(ZASOBY, "x_fenk.py")

ATRAPA = r"""#!/usr/bin/python3
import json, os, sys
nazwa = os.path.basename(sys.argv[0])
klucz = nazwa.upper().replace("-", "_")
wyjscie = os.environ.get("ATRAPA_WYJSCIE", "")
try:
    with open(wyjscie, "rb") as f:
        widziane = f.read().decode("utf-8", "replace")
except OSError:
    widziane = ""
with open(os.environ["ATRAPA_LOG"], "a") as f:
    f.write(json.dumps({"program": nazwa, "argv": sys.argv[1:], "cwd": os.getcwd(),
                        "po_kwicie": '"postep": "kwit"' in widziane}) + "\n")
sys.stdout.write(os.environ.get("ATRAPA_%s_WYJSCIE" % klucz, ""))
sys.exit(int(os.environ.get("ATRAPA_%s_KOD" % klucz, "0")))
"""

LINK = "x-fenk://sesja?fenk=alfa&kwit=own/repo%2342"
KLUCZE = {"cel": str, "opis": str, "dostepny": bool, "powod": str, "dowiedziony": bool, "wybrany": bool, "ide": str}


class TestXFenk(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="x-fenk-")
        self.home = os.path.join(self.tmp, "home")
        self.bin = os.path.join(self.tmp, "bin")
        self.log = os.path.join(self.tmp, "wywolania.log")
        self.dom = os.path.join(self.home, "Reduz")
        os.makedirs(os.path.join(self.dom, "alfa"))
        os.makedirs(self.bin)
        self.aplikacje = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(self.aplikacje)
        self.atrapa("xdg-mime", "xdg-open", "handler")
        self.srodowisko = {"HOME": self.home, "PATH": self.bin + ":/usr/bin:/bin", "ATRAPA_LOG": self.log,
                           "XDG_DATA_DIRS": os.path.join(self.tmp, "dane"), "REDUZ_JEZYK": "en"}

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def atrapa(self, *nazwy):
        for n in nazwy:
            p = os.path.join(self.bin, n)
            with open(p, "w") as f:
                f.write(ATRAPA)
            os.chmod(p, 0o755)

    def z_obsluga_claude(self):
        """A desktop file for claude:// links whose program exists."""
        with open(os.path.join(self.aplikacje, "claude-test.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=C\nExec=%s %%u\n" % os.path.join(self.bin, "handler"))
        self.srodowisko["ATRAPA_XDG_MIME_WYJSCIE"] = "claude-test.desktop\n"

    def z_terminalem(self, *narzedzia):
        self.atrapa("x-terminal-emulator", *narzedzia)
        for n in narzedzia:
            self.srodowisko["ATRAPA_%s_WYJSCIE" % n.upper()] = "%s 1.0\n" % n

    def uruchom(self, *argumenty, skrypt=SKRYPT, **dodatkowe):
        wyjscie = os.path.join(self.tmp, "wyjscie.txt")
        s = dict(self.srodowisko, ATRAPA_WYJSCIE=wyjscie, **dodatkowe)
        with open(wyjscie, "wb") as f:
            w = subprocess.run([sys.executable, "-B", skrypt, *argumenty], env=s, stdin=subprocess.DEVNULL,
                               stdout=f, stderr=subprocess.PIPE, timeout=60)
        with open(wyjscie, "rb") as f:
            linie = [json.loads(l) for l in f.read().decode("utf-8").splitlines() if l.strip()]
        return w.returncode, linie, w.stderr.decode("utf-8", "replace")

    def wywolania(self):
        try:
            with open(self.log) as f:
                return [json.loads(l) for l in f if l.strip()]
        except FileNotFoundError:
            return []

    def czekaj_na(self, program):
        """The calls of a program started detached: they may come after the script's end."""
        koniec = time.monotonic() + 30
        while time.monotonic() < koniec:
            w = [x for x in self.wywolania() if x["program"] == program]
            if w:
                return w
            time.sleep(0.05)
        return []

    def sprawdz_odpowiedz(self, o):
        self.assertEqual(set(o), {"wynik", "kod", "powod", "fenk"})
        for v in o.values():
            self.assertIsInstance(v, str)

    # --- the command line

    def test_zle_argumenty(self):
        for argumenty in ([], ["--x"], ["--aplikacja"], ["--aplikacja-strumien"], ["--aplikacja", LINK, "x"],
                          ["--lista-cele", "x"], ["--ustaw-cel"], ["--ustaw-cel", "a", "b"], ["lista-cele"],
                          ["--ustaw-cel=claude-desktop"]):
            with self.subTest(argumenty=argumenty):
                kod, linie, bledy = self.uruchom(*argumenty)
                self.assertEqual(kod, 2, bledy)
                self.sprawdz_odpowiedz(linie[-1])
                self.assertEqual((linie[-1]["wynik"], linie[-1]["kod"]), ("blad", "zle_argumenty"))
                self.assertEqual(self.wywolania(), [])

    # --- links

    def test_odmowy_linkow(self):
        przypadki = [
            ("https://sesja?fenk=alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk:sesja?fenk=alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://inne?fenk=alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja/x?fenk=alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://@sesja?fenk=alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa&kwit=own/repo#42", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa&kwit=own/repo%2342#", "zly_url", ""),
            ("x-fenk://sesja?kwit=own/repo%2342&x=1", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa&fenk=alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja?kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja?fenk=Alfa&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa%0A&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa%FF&kwit=own/repo%2342", "zly_url", ""),
            ("x-fenk://sesja?fenk=beta&kwit=own/repo%2342", "nieznany_warsztat", "beta"),
            ("x-fenk://sesja?fenk=beta&kwit=zly", "nieznany_warsztat", "beta"),
            ("x-fenk://sesja?fenk=alfa", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa&kwit=own/repo%23123456789", "zly_url", ""),
            ("x-fenk://sesja?fenk=alfa&kwit=own/repo%2342%0A", "zly_url", ""),
        ]
        self.z_obsluga_claude()
        for tryb in ("--aplikacja", "--aplikacja-strumien"):
            for link, kod_odmowy, fenk in przypadki:
                with self.subTest(tryb=tryb, link=link):
                    kod, linie, bledy = self.uruchom(tryb, link)
                    self.assertEqual(kod, 1, bledy)
                    self.assertEqual(len(linie), 1)
                    self.sprawdz_odpowiedz(linie[-1])
                    self.assertEqual((linie[-1]["wynik"], linie[-1]["kod"], linie[-1]["fenk"]),
                                     ("odmowa", kod_odmowy, fenk))
                    self.assertTrue(linie[-1]["powod"])
                    self.assertEqual(self.wywolania(), [])

    def test_strumien_do_aplikacji_claude(self):
        self.z_obsluga_claude()
        for link in (LINK, "x-fenk://SESJA/?kwit=own/repo%2342&fenk=alfa"):
            with self.subTest(link=link):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                kod, linie, bledy = self.uruchom("--aplikacja-strumien", link)
                self.assertEqual(kod, 0, bledy)
                self.assertEqual(linie[0], {"postep": "kwit", "kwit": "own/repo#42"})
                self.assertEqual(linie[1], {"postep": "otwieram"})
                self.assertEqual(linie[-1], {"wynik": "odpalono", "kod": "", "powod": "", "fenk": "alfa"})
                w = self.wywolania()
                self.assertTrue(w)
                self.assertTrue(all(x["po_kwicie"] for x in w), w)
                otwarcia = [x for x in w if x["program"] == "xdg-open"]
                self.assertEqual(len(otwarcia), 1)
                [sesja] = otwarcia[0]["argv"]
                self.assertTrue(sesja.startswith("claude://code/new?q="), sesja)
                zapytanie = urllib.parse.parse_qs(urllib.parse.urlsplit(sesja).query)
                self.assertEqual(zapytanie["folder"], [os.path.join(self.dom, "alfa")])
                self.assertIn("own/repo#42", zapytanie["q"][0])
                self.assertNotIn(" ", sesja)
                self.assertNotIn("/", sesja[len("claude://code/new?"):])

    def test_tryb_zwykly_bez_postepu(self):
        self.z_obsluga_claude()
        kod, linie, bledy = self.uruchom("--aplikacja", LINK)
        self.assertEqual(kod, 0, bledy)
        self.assertEqual(linie, [{"wynik": "odpalono", "kod": "", "powod": "", "fenk": "alfa"}])

    def test_otwieracz_zawodzi(self):
        self.z_obsluga_claude()
        kod, linie, bledy = self.uruchom("--aplikacja-strumien", LINK, ATRAPA_XDG_OPEN_KOD="4",
                                         ATRAPA_XDG_OPEN_WYJSCIE="no method available\n")
        self.assertEqual(kod, 1, bledy)
        self.assertEqual(linie[0]["postep"], "kwit")
        self.assertEqual((linie[-1]["wynik"], linie[-1]["kod"]), ("blad", "otwarcie"))
        self.assertIn("no method available", linie[-1]["powod"])

    def test_terminal_wylogowany_i_zalogowany(self):
        self.z_terminalem("claude")
        for zalogowany in (False, True):
            with self.subTest(zalogowany=zalogowany):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                dodatkowe = {"ANTHROPIC_API_KEY": "k"} if zalogowany else {}
                kod, linie, bledy = self.uruchom("--aplikacja-strumien", LINK, **dodatkowe)
                self.assertEqual(kod, 0, bledy)
                self.assertEqual(linie[0]["postep"], "kwit")
                otwieram = linie[1]
                self.assertEqual(otwieram["postep"], "otwieram")
                if zalogowany:
                    self.assertEqual(otwieram, {"postep": "otwieram"})
                else:
                    self.assertEqual(otwieram["powod"], "cli_wylogowane")
                    self.assertIsInstance(otwieram["rada"], str)
                    self.assertTrue(otwieram["rada"])
                self.assertEqual(linie[-1]["wynik"], "odpalono")
                [terminal] = self.czekaj_na("x-terminal-emulator")
                self.assertEqual(terminal["argv"][:2], ["-e", os.path.join(self.bin, "claude")])
                self.assertIn("own/repo#42", terminal["argv"][2])
                self.assertEqual(os.path.realpath(terminal["cwd"]), os.path.realpath(os.path.join(self.dom, "alfa")))

    def test_bez_celu(self):
        kod, linie, bledy = self.uruchom("--aplikacja-strumien", LINK)
        self.assertEqual(kod, 1, bledy)
        self.assertEqual(linie[0]["postep"], "kwit")
        self.assertEqual((linie[-1]["wynik"], linie[-1]["kod"]), ("blad", "brak_celu"))

    def test_narzedzie_w_katalogu_uzytkownika(self):
        # The runner's fixed PATH lacks ~/.local/bin: the tool is found there too.
        lokalne = os.path.join(self.home, ".local", "bin")
        os.makedirs(lokalne)
        self.atrapa("x-terminal-emulator")
        with open(os.path.join(lokalne, "codex"), "w") as f:
            f.write(ATRAPA)
        os.chmod(os.path.join(lokalne, "codex"), 0o755)
        self.srodowisko["ATRAPA_CODEX_WYJSCIE"] = "codex 0.1\n"
        kod, linie, bledy = self.uruchom("--lista-cele")
        self.assertEqual(kod, 0, bledy)
        cele = {c["cel"]: c for c in linie[-1]}
        self.assertTrue(cele["codex-terminal"]["dostepny"])
        self.assertTrue(cele["codex-terminal"]["wybrany"])

    # --- targets

    def test_lista_celi(self):
        przypadki = [
            # (handler, terminal tools, stored choice, expected available, expected chosen)
            (False, (), None, set(), None),
            (True, (), None, {"claude-desktop"}, "claude-desktop"),
            (True, ("claude", "codex"), None, {"claude-desktop", "claude-terminal", "codex-terminal"},
             "claude-desktop"),
            (True, ("claude", "codex"), "codex-terminal", {"claude-desktop", "claude-terminal", "codex-terminal"},
             "codex-terminal"),
            (True, ("claude",), "codex-terminal", {"claude-desktop", "claude-terminal"}, "claude-desktop"),
            (False, ("codex",), "nieznany", {"codex-terminal"}, "codex-terminal"),
        ]
        for obsluga, narzedzia, zapisany, dostepne, wybrany in przypadki:
            with self.subTest(obsluga=obsluga, narzedzia=narzedzia, zapisany=zapisany):
                self.tearDown()
                self.setUp()
                if obsluga:
                    self.z_obsluga_claude()
                if narzedzia:
                    self.z_terminalem(*narzedzia)
                if zapisany:
                    os.makedirs(os.path.join(self.home, ".fenk"))
                    with open(os.path.join(self.home, ".fenk", "cel_sesji.json"), "w") as f:
                        json.dump({"cel": zapisany}, f)
                kod, linie, bledy = self.uruchom("--lista-cele")
                self.assertEqual(kod, 0, bledy)
                self.assertEqual(len(linie), 1)
                lista = linie[0]
                self.assertEqual([c["cel"] for c in lista], ["claude-desktop", "claude-terminal", "codex-terminal"])
                for c in lista:
                    self.assertEqual(set(c), set(KLUCZE))
                    for k, typ in KLUCZE.items():
                        self.assertIsInstance(c[k], typ, k)
                    if not c["dostepny"]:
                        self.assertTrue(c["powod"])
                self.assertEqual({c["cel"] for c in lista if c["dostepny"] and c["dowiedziony"]}, dostepne)
                self.assertEqual([c["cel"] for c in lista if c["wybrany"]], [wybrany] if wybrany else [])
                self.assertEqual({c["cel"]: c["ide"] for c in lista},
                                 {"claude-desktop": "claude", "claude-terminal": "claude", "codex-terminal": "codex"})

    def test_obsluga_bez_programu(self):
        with open(os.path.join(self.aplikacje, "claude-test.desktop"), "w") as f:
            f.write("[Desktop Entry]\nExec=%s %%u\n" % os.path.join(self.tmp, "nie_ma"))
        kod, linie, _ = self.uruchom("--lista-cele", ATRAPA_XDG_MIME_WYJSCIE="claude-test.desktop\n")
        desktop = linie[0][0]
        self.assertFalse(desktop["dostepny"])
        self.assertFalse(desktop["wybrany"])

    def test_ustaw_cel(self):
        self.z_obsluga_claude()
        self.z_terminalem("claude")
        kod, linie, bledy = self.uruchom("--ustaw-cel", "claude-terminal")
        self.assertEqual(kod, 0, bledy)
        self.assertEqual(linie[-1]["wynik"], "ustawiono")
        plik = os.path.join(self.home, ".fenk", "cel_sesji.json")
        self.assertEqual(stat.S_IMODE(os.stat(plik).st_mode), 0o600)
        with open(plik) as f:
            self.assertEqual(json.load(f), {"cel": "claude-terminal"})
        _, linie, _ = self.uruchom("--lista-cele")
        self.assertEqual([c["cel"] for c in linie[0] if c["wybrany"]], ["claude-terminal"])
        for cel in ("codex-terminal", "nieznany", ""):
            with self.subTest(cel=cel):
                kod, linie, _ = self.uruchom("--ustaw-cel", cel)
                self.assertEqual(kod, 1)
                self.sprawdz_odpowiedz(linie[-1])
                self.assertEqual((linie[-1]["wynik"], linie[-1]["kod"]), ("odmowa", "niewybieralny"))
                with open(plik) as f:
                    self.assertEqual(json.load(f), {"cel": "claude-terminal"})

    # --- folders

    def test_folder_fenkow(self):
        self.z_obsluga_claude()
        inny = os.path.join(self.tmp, "inny")
        os.makedirs(os.path.join(inny, "beta"))
        kod, linie, _ = self.uruchom("--aplikacja", "x-fenk://sesja?fenk=beta&kwit=o/r%231", FENK_DOM=inny)
        self.assertEqual(linie[-1]["wynik"], "odpalono")
        kod, linie, _ = self.uruchom("--aplikacja", LINK, FENK_DOM=inny)
        self.assertEqual((linie[-1]["kod"], linie[-1]["fenk"]), ("nieznany_warsztat", "alfa"))
        kod, linie, _ = self.uruchom("--aplikacja", LINK, FENK_DOM="")
        self.assertEqual(linie[-1]["wynik"], "odpalono")

    def test_folder_smaku(self):
        self.z_obsluga_claude()
        zasoby = os.path.join(self.tmp, "Smak.app", "Contents", "Resources")
        os.makedirs(zasoby)
        for plik in ("x_fenk.py", "wspolne.py", "warsztat.py"):
            shutil.copy(os.path.join(ZASOBY, plik), zasoby)
        with open(os.path.join(zasoby, "..", "Info.plist"), "wb") as f:
            plistlib.dump({"REDUZSmak": {"katalog_domowy": "Smakowe"}}, f)
        os.makedirs(os.path.join(self.home, "Smakowe", "gamma"))
        skrypt = os.path.join(zasoby, "x_fenk.py")
        kod, linie, bledy = self.uruchom("--aplikacja", "x-fenk://sesja?fenk=gamma&kwit=o/r%231", skrypt=skrypt)
        self.assertEqual(linie[-1]["wynik"], "odpalono", bledy)
        kod, linie, _ = self.uruchom("--aplikacja", LINK, skrypt=skrypt)
        self.assertEqual((linie[-1]["kod"], linie[-1]["fenk"]), ("nieznany_warsztat", "alfa"))
        [otwarcie] = [x for x in self.wywolania() if x["program"] == "xdg-open"]
        folder = urllib.parse.parse_qs(urllib.parse.urlsplit(otwarcie["argv"][0]).query)["folder"]
        self.assertEqual(folder, [os.path.join(self.home, "Smakowe", "gamma")])

    def test_jezyk(self):
        for jezyk, fragment in (("pl", "nie ma"), ("en", "no workshop")):
            with self.subTest(jezyk=jezyk):
                _, linie, _ = self.uruchom("--aplikacja", "x-fenk://sesja?fenk=beta&kwit=o/r%231",
                                           REDUZ_JEZYK=jezyk)
                self.assertIn(fragment, linie[-1]["powod"].lower())


if __name__ == "__main__":
    unittest.main()
