"""The IDE-fix script napraw_ide.py, run as a child process on a temporary
HOME with workshops prepared for Codex, Claude and Cursor."""

import json
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import tomllib
import unittest

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
SKRYPT = os.path.join(ZASOBY, "napraw_ide.py")
PATH_APLIKACJI = "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin"
STANY = {"OK", "BRAK", "NIE UMIEM"}


def _czytaj(sciezka, tryb="r"):
    with open(sciezka, tryb) as f:
        return f.read()


def _zapisz(sciezka, tresc):
    os.makedirs(os.path.dirname(sciezka), exist_ok=True)
    with open(sciezka, "w") as f:
        f.write(tresc)


class Dom(unittest.TestCase):
    """A temporary HOME with three workshops, one without a manifest and a
    folder that is not one."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="napraw-ide-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.dom = os.path.join(self.tmp, "dom")
        self.reduz = os.path.join(self.dom, "Reduz")
        self.srodowisko = {"HOME": self.dom, "PATH": PATH_APLIKACJI, "REDUZ_JEZYK": "en",
                           "PYTHONDONTWRITEBYTECODE": "1"}
        self.codex = self.warsztat("kodeks", "codex", {"AGENTS.md": "# persona\n"})
        self.claude = self.warsztat("klaud", "claude", {
            "CLAUDE.md": "# persona\n",
            ".claude/settings.json": json.dumps({"permissions": {"allow": ["Bash(git status:*)"]},
                                                  "model": "mine"}, indent=2)})
        self.cursor = self.warsztat("kursor", "cursor", {".cursor/rules/fenk.mdc": "x\n"})
        # A workshop copied by hand (no manifest), and a folder whose name is no fenk id.
        os.makedirs(os.path.join(self.reduz, "cudzy"))
        os.makedirs(os.path.join(self.reduz, "Obcy"))
        self.konfig = os.path.join(self.dom, ".codex", "config.toml")

    def warsztat(self, fenk, ide, pliki):
        sciezka = os.path.join(self.reduz, fenk)
        _zapisz(os.path.join(sciezka, ".warsztat", "warsztat.json"),
                json.dumps({"schema": "reduz.warsztat/v1", "fenk": fenk, "nazwa": fenk.title(), "ide": ide}))
        for rel, tresc in pliki.items():
            _zapisz(os.path.join(sciezka, rel), tresc)
        return sciezka

    def uruchom(self, *argumenty):
        r = subprocess.run([sys.executable, "-B", SKRYPT, *argumenty], env=self.srodowisko,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return r.returncode, json.loads(r.stdout.decode("utf-8"))

    def zmierz(self):
        kod, r = self.uruchom("zastosuj")
        self.assertEqual(kod, 0, r)
        return r, {w["nazwa"]: w for w in r["warsztaty"]}

    def popraw(self, plik, tresci):
        return self.uruchom("popraw", "--plik", plik, "--fragmenty-json",
                            json.dumps([{"plik": plik, "tresc": t} for t in tresci]))


class TestPomiar(Dom):

    def test_pomiar_warsztatow(self):
        r, w = self.zmierz()
        self.assertEqual(sorted(w), ["Klaud", "Kodeks", "Kursor", "cudzy"])
        self.assertIsInstance(r["toolkit_jest"], bool)
        # The missing workshop settings of Codex were created as the installer makes them.
        self.assertEqual(r["naniesione"], ["Kodeks: .codex/config.toml"])
        self.assertIn("sandbox_mode", tomllib.loads(_czytaj(os.path.join(self.codex, ".codex", "config.toml"))))
        self.assertEqual(r["nie_umiem_zapis"], [])
        self.assertEqual(r["pominiete"], ["Obcy: not a fenk workshop"])
        # Its assistant unknown: neither side can be checked, and nothing is created in it.
        self.assertEqual(w["cudzy"]["sciezka"], os.path.join(self.reduz, "cudzy"))
        for blok in ("codex", "claude"):
            self.assertEqual(list(w["cudzy"][blok]), ["nie_umiem"])
            self.assertIn("manifest", w["cudzy"][blok]["nie_umiem"])
        self.assertEqual(os.listdir(os.path.join(self.reduz, "cudzy")), [])
        for nazwa, blok in (("Kodeks", "claude"), ("Klaud", "codex"), ("Kursor", "codex"), ("Kursor", "claude")):
            self.assertIsInstance(w[nazwa][blok]["nie_dotyczy"], str, (nazwa, blok))
        for nazwa, blok in (("Kodeks", "codex"), ("Klaud", "claude")):
            for p in w[nazwa][blok]["pozycje"]:
                self.assertIn(p["stan"], STANY)
                self.assertIsInstance(p["co"], str)
        # Codex does not trust the workshop yet: one fragment for the user's config.
        kodeks = w["Kodeks"]["codex"]
        self.assertEqual([f["plik"] for f in kodeks["wklej"]], [self.konfig])
        self.assertIn("BRAK", [p["stan"] for p in kodeks["pozycje"]])
        # Claude's workshop settings lack some of the sessions' permissions.
        klaud = w["Klaud"]["claude"]
        self.assertEqual([f["plik"] for f in klaud["wklej"]], [os.path.join(self.claude, ".claude", "settings.json")])
        self.assertNotIn("Bash(git status:*)", json.loads(klaud["wklej"][0]["tresc"])["permissions"]["allow"])
        self.assertFalse(os.path.exists(self.konfig), "the measurement never writes the user's settings")

    def test_folder_smaku_z_info_plist(self):
        # The script inside a flavoured bundle whose workshops live in "Warsztaty".
        zasoby = os.path.join(self.tmp, "Smak.app", "Contents", "Resources")
        os.makedirs(zasoby)
        for plik in ("napraw_ide.py", "warsztat.py", "wspolne.py"):
            shutil.copy(os.path.join(ZASOBY, plik), zasoby)
        with open(os.path.join(zasoby, os.pardir, "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleIdentifier": "pl.test", "REDUZSmak": {"katalog_domowy": "Warsztaty"}}, f)
        self.reduz = os.path.join(self.dom, "Warsztaty")
        smak = self.warsztat("smak", "claude", {"CLAUDE.md": "# persona\n", ".claude/settings.json": "{}"})
        skrypt = os.path.join(zasoby, "napraw_ide.py")

        def uruchom(skrypt, *argumenty):
            r = subprocess.run([sys.executable, "-B", skrypt, *argumenty], env=self.srodowisko,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            return json.loads(r.stdout.decode("utf-8"))

        r = uruchom(skrypt, "zastosuj")
        self.assertEqual([w["nazwa"] for w in r["warsztaty"]], ["Smak"])
        plik = os.path.join(smak, ".claude", "settings.json")
        fragmenty = json.dumps(r["warsztaty"][0]["claude"]["wklej"])
        # Its settings are on the allow-list of the bundle's script only.
        self.assertEqual(list(uruchom(SKRYPT, "popraw", "--plik", plik, "--fragmenty-json", fragmenty)), ["blad"])
        self.assertTrue(uruchom(skrypt, "popraw", "--plik", plik, "--fragmenty-json", fragmenty)["zmienione"])

    def test_nieczytelny_konfig_codeksa(self):
        _zapisz(self.konfig, "this is = = not toml\n")
        _, w = self.zmierz()
        self.assertIsInstance(w["Kodeks"]["codex"]["nie_umiem"], str)
        self.assertNotIn("pozycje", w["Kodeks"]["codex"])


class TestPoprawa(Dom):

    def fragment_zaufania(self):
        _, w = self.zmierz()
        return w["Kodeks"]["codex"]["wklej"][0]["tresc"]

    def test_dodaje_brakujacy_fragment_raz(self):
        tresc = self.fragment_zaufania()
        _zapisz(self.konfig, 'model = "o3"\n\n[projects."/elsewhere"]\ntrust_level = "trusted"\n')
        przed = _czytaj(self.konfig)
        kod, r = self.popraw(self.konfig, [tresc])
        self.assertEqual(kod, 0, r)
        self.assertEqual(len(r["zmienione"]), 1)
        self.assertEqual(_czytaj(r["kopia"]), przed)
        dok = tomllib.loads(_czytaj(self.konfig))
        self.assertEqual(dok["model"], "o3")
        self.assertEqual(dok["projects"]["/elsewhere"], {"trust_level": "trusted"})
        self.assertEqual(dok["projects"][os.path.realpath(self.codex)], {"trust_level": "trusted"})
        # A second time there is nothing missing: nothing changes, no backup.
        po = _czytaj(self.konfig)
        kod, r = self.popraw(self.konfig, [tresc])
        self.assertEqual((kod, r), (0, {"zmienione": []}))
        self.assertEqual(_czytaj(self.konfig), po)
        # And the measurement now finds the workshop trusted.
        _, w = self.zmierz()
        self.assertNotIn("wklej", w["Kodeks"]["codex"])

    def test_tworzy_brakujacy_plik_ustawien(self):
        kod, r = self.popraw(self.konfig, [self.fragment_zaufania()])
        self.assertEqual(kod, 0, r)
        self.assertNotIn("kopia", r)
        self.assertEqual(os.stat(self.konfig).st_mode & 0o777, 0o600)
        self.assertIn(os.path.realpath(self.codex), tomllib.loads(_czytaj(self.konfig))["projects"])

    def test_wartosc_uzytkownika_zostaje(self):
        tresc = self.fragment_zaufania()
        _zapisz(self.konfig, '[projects.%s]\ntrust_level = "untrusted"\n' % json.dumps(os.path.realpath(self.codex)))
        przed = _czytaj(self.konfig)
        kod, r = self.popraw(self.konfig, [tresc])
        self.assertEqual(r, {"zmienione": []})
        self.assertEqual(_czytaj(self.konfig), przed)

    def test_json_dopisuje_tylko_brakujace(self):
        plik = os.path.join(self.claude, ".claude", "settings.json")
        _, w = self.zmierz()
        tresc = w["Klaud"]["claude"]["wklej"][0]["tresc"]
        kod, r = self.popraw(plik, [tresc])
        self.assertEqual(kod, 0, r)
        dok = json.loads(_czytaj(plik))
        self.assertEqual(dok["model"], "mine")
        self.assertEqual(dok["permissions"]["allow"][0], "Bash(git status:*)")
        self.assertEqual(len(dok["permissions"]["allow"]), len(set(dok["permissions"]["allow"])))
        self.assertEqual(len(r["zmienione"]), len(dok["permissions"]["allow"]) - 1)
        self.assertEqual(self.popraw(plik, [tresc]), (0, {"zmienione": []}))

    def test_odmowy(self):
        tresc = self.fragment_zaufania()
        bashrc = os.path.join(self.dom, ".bashrc")
        _zapisz(bashrc, "# mine\n")
        persona = os.path.join(self.codex, "AGENTS.md")
        przypadki = [
            ("outside the allow-list", bashrc, [tresc]),
            ("a workshop file that is not settings", persona, [tresc]),
            ("a relative path", ".codex/config.toml", [tresc]),
            ("a path leaving a workshop", os.path.join(self.codex, "..", "..", ".bashrc"), [tresc]),
            ("a fragment that is not TOML", self.konfig, ["[[[ not toml"]),
            ("an empty fragment", self.konfig, [""]),
        ]
        for nazwa, plik, tresci in przypadki:
            with self.subTest(nazwa):
                kod, r = self.popraw(plik, tresci)
                self.assertNotEqual(kod, 0)
                self.assertEqual(list(r), ["blad"])
                self.assertIsInstance(r["blad"], str)
        self.assertEqual(_czytaj(bashrc), "# mine\n")
        self.assertEqual(_czytaj(persona), "# persona\n")
        self.assertFalse(os.path.exists(self.konfig))
        # A fragment for another file than the one named.
        kod, r = self.uruchom("popraw", "--plik", self.konfig, "--fragmenty-json",
                              json.dumps([{"plik": bashrc, "tresc": tresc}]))
        self.assertEqual(list(r), ["blad"])

    def test_nie_przez_dowiazanie(self):
        tresc = self.fragment_zaufania()
        gdzie_indziej = os.path.join(self.tmp, "gdzie-indziej")
        _zapisz(os.path.join(gdzie_indziej, "config.toml"), 'model = "x"\n')
        # The folder on the way is a link.
        os.symlink(gdzie_indziej, os.path.join(self.dom, ".codex"))
        kod, r = self.popraw(self.konfig, [tresc])
        self.assertEqual(list(r), ["blad"])
        # The file itself is a link.
        os.unlink(os.path.join(self.dom, ".codex"))
        os.makedirs(os.path.join(self.dom, ".codex"))
        os.symlink(os.path.join(gdzie_indziej, "config.toml"), self.konfig)
        kod, r = self.popraw(self.konfig, [tresc])
        self.assertEqual(list(r), ["blad"])
        self.assertEqual(_czytaj(os.path.join(gdzie_indziej, "config.toml")), 'model = "x"\n')
        self.assertEqual(os.listdir(gdzie_indziej), ["config.toml"])
        # The measurement offers no fragment it could not apply.
        _, w = self.zmierz()
        self.assertNotIn("wklej", w["Kodeks"]["codex"])

    def test_plik_nie_do_odczytania_zostaje(self):
        _zapisz(self.konfig, "broken = = toml\n")
        kod, r = self.popraw(self.konfig, ['[projects."/x"]\ntrust_level = "trusted"\n'])
        self.assertEqual(list(r), ["blad"])
        self.assertEqual(_czytaj(self.konfig), "broken = = toml\n")


if __name__ == "__main__":
    unittest.main()
