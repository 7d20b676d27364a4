"""The developer-tools selector's install request (resources/xcode-select
--install) against a PackageKit stand-in on a private session bus: what it
asks the installer for, when it counts the request as accepted, and the one
command it prints when there is no installer or the installer refuses."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

TU = os.path.dirname(os.path.abspath(__file__))
SELEKTOR = os.path.join(TU, "..", "..", "resources", "xcode-select")
ATRAPA = os.path.join(TU, "atrapa_packagekit.py")
PYTHON_SYSTEMU = "/usr/bin/python3"   # the one with the system's D-Bus and GLib bindings
DBUS_DAEMON = shutil.which("dbus-daemon") or "/usr/bin/dbus-daemon"

KONFIGURACJA_SZYNY = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _program(sciezka, tresc="exit 0"):
    with open(sciezka, "w") as f:
        f.write("#!/bin/sh\n" + tresc + "\n")
    os.chmod(sciezka, 0o755)


def _da_sie():
    if not (os.path.exists(DBUS_DAEMON) and shutil.which("gdbus", path="/usr/bin:/bin")):
        return False
    r = subprocess.run([PYTHON_SYSTEMU, "-c", "import dbus, dbus.mainloop.glib; from gi.repository import GLib"],
                       capture_output=True)
    return r.returncode == 0


@unittest.skipUnless(_da_sie(), "needs dbus-daemon, gdbus and the system Python's D-Bus bindings")
class TestInstalacja(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="selektor-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        self.zapis = os.path.join(self.tmp, "prosby.jsonl")
        # A package manager to name, python3; no compiler and no git.
        _program(os.path.join(self.bin, "apt-get"))
        _program(os.path.join(self.bin, "python3"))
        self.adres = self.szyna()

    def proces(self, argv):
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def zakoncz():
            p.kill()
            p.wait()
            p.stdout.close()
        self.addCleanup(zakoncz)
        return p

    def szyna(self):
        """A private session bus that activates nothing; its address."""
        konfiguracja = os.path.join(self.tmp, "szyna.conf")
        with open(konfiguracja, "w") as f:
            f.write(KONFIGURACJA_SZYNY % self.tmp)
        p = self.proces([DBUS_DAEMON, "--config-file=" + konfiguracja, "--nofork", "--print-address=1"])
        adres = p.stdout.readline().decode().strip()
        self.assertTrue(adres.startswith("unix:"), adres)
        return adres

    def atrapa(self, tryb, folder=None):
        p = self.proces([PYTHON_SYSTEMU, ATRAPA, self.adres, tryb, self.zapis] + ([folder] if folder else []))
        self.assertEqual(p.stdout.readline().decode().strip(), "gotowy")

    def selektor(self, *argumenty, **env):
        srodowisko = {"PATH": self.bin, "DBUS_SESSION_BUS_ADDRESS": self.adres, "XDG_RUNTIME_DIR": self.tmp}
        srodowisko.update(env)
        srodowisko = {k: v for k, v in srodowisko.items() if v is not None}
        r = subprocess.run(["/bin/bash", SELEKTOR, *argumenty], env=srodowisko, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        linie = [l.strip() for l in r.stdout.decode().splitlines() if l.strip()]
        return r.returncode, linie

    def prosby(self):
        try:
            with open(self.zapis) as f:
                return [json.loads(l) for l in f]
        except FileNotFoundError:
            return []

    def test_prosba_o_instalacje(self):
        wszystkie = ["build-essential", "git"]
        # (case, stand-in's mode or none, exit 0, the packages it was asked for,
        #  the first line of the output)
        przypadki = (
            ("installed at once", "ok", True, wszystkie, "the system's package installer installed"),
            ("asks its user: accepted, still pending", "czeka", True, wszystkie, "asked the system's package"),
            ("refused", "odmowa", False, wszystkie, "sudo apt-get install build-essential git"),
            ("no Modify interface", "bez_modify", False, [], "sudo apt-get install build-essential git"),
            ("no PackageKit on the bus", None, False, [], "sudo apt-get install build-essential git"),
        )
        for opis, tryb, zero, pakiety, pierwsza in przypadki:
            with self.subTest(opis):
                self.adres = self.szyna()
                if os.path.exists(self.zapis):
                    os.remove(self.zapis)
                if tryb:
                    self.atrapa(tryb)
                kod, linie = self.selektor("--install")
                self.assertEqual(kod == 0, zero, linie)
                self.assertTrue(linie[0].startswith(pierwsza), linie)
                self.assertEqual(self.prosby(), [[0, pakiety, "show-confirm-install,show-progress,show-warning"]]
                                 if pakiety else [])
                if tryb == "odmowa":
                    self.assertIn("the packages are not available", linie[1])

    def test_bez_szyny_sesji(self):
        # No bus is known: none is looked for or started, the command is printed.
        kod, linie = self.selektor("--install", DBUS_SESSION_BUS_ADDRESS=None)
        self.assertNotEqual(kod, 0)
        self.assertEqual(linie[0], "sudo apt-get install build-essential git")
        self.assertIn("session bus", linie[1])

    def test_narzedzia_pojawiaja_sie_po_instalacji(self):
        # The installer puts the tools in place: -p then finds them.
        self.atrapa("ok", self.bin)
        kod, linie = self.selektor("-p")
        self.assertEqual(kod, 2, linie)
        self.assertEqual(self.selektor("--install")[0], 0)
        kod, linie = self.selektor("-p")
        self.assertEqual((kod, linie), (0, [os.path.dirname(self.bin)]))
        # Nothing missing: no request, the words the application looks for.
        kod, linie = self.selektor("--install")
        self.assertNotEqual(kod, 0)
        self.assertIn("already installed", linie[0])
        self.assertEqual(len(self.prosby()), 1)


if __name__ == "__main__":
    unittest.main()
