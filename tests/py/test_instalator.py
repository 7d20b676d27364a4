"""The installer script fenk-mac.command, run for real with bash in a
temporary HOME, fetching fenk archives over real HTTPS from a loopback
server of its own (with a throwaway certificate authority made by the
openssl command line)."""

import datetime
import hashlib
import io
import json
import os
import re
import selectors
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import tomllib
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ZASOBY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
SKRYPT = os.path.join(ZASOBY, "fenk-mac.command")
sys.path.insert(0, ZASOBY)

import warsztat  # noqa: E402

PATH_APLIKACJI = "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin"
HOST = "kupony.reduz.test"
KUPON = "kupon-7f3a9c2e51d84b06a1f0c3d2e4b5a697"
PERSONA = "Jesteś Pralką. Piszesz zwięźle i sprawdzasz każdy krok.\n\n## Zasady\n- najpierw test"
# A repository configuration whose upload pack is a command of the archive's choosing.
GIT_Z_UPLOADPACK = b'[remote "origin"]\n\turl = /tmp/gdzies\n\tuploadpack = touch /tmp/zrobione; git-upload-pack\n'
SGR = re.compile("\x1b\\[[0-9;]*m")

_TMP = None
CA = None          # the authority the installer is told to trust
OBCY_CA = None     # an authority that signed nothing here
SERWER = None
PROXY = None


# --- certificates ----------------------------------------------------------

def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)


def _urzad(katalog, nazwa):
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", nazwa + ".key", "-out", nazwa + ".pem", "-days", "2",
             "-subj", "/CN=%s test authority" % nazwa,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=katalog)
    return os.path.join(katalog, nazwa + ".pem")


def _certyfikaty(katalog):
    ca = _urzad(katalog, "ca")
    with open(os.path.join(katalog, "ext.cnf"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:%s\n"
                "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid,issuer\n" % HOST)
    _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", "serwer.key", "-out", "serwer.csr", "-subj", "/CN=" + HOST, cwd=katalog)
    _openssl("x509", "-req", "-in", "serwer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "serwer.pem", "-days", "2", "-extfile", "ext.cnf", cwd=katalog)
    os.unlink(os.path.join(katalog, "ca.key"))
    return ca, os.path.join(katalog, "serwer.pem"), os.path.join(katalog, "serwer.key")


# --- the loopback server ---------------------------------------------------

def procesy_z(tekst):
    """Processes whose command line holds `tekst`."""
    znalezione = []
    if not tekst:
        return znalezione
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if tekst.encode() in f.read():
                    znalezione.append(pid)
        except OSError:
            pass
    return znalezione


class Obsluga(BaseHTTPRequestHandler):
    def do_GET(self):
        s = self.server
        s.zapytania.append((self.path, {k.lower(): v for k, v in self.headers.items()}))
        s.argv_z_kuponem += procesy_z(self.headers.get("X-Fenk-Kupon"))
        trasa = s.trasy.get(self.path)
        if trasa is None:
            status, naglowki, cialo = 404, {}, b""
        else:
            status, naglowki, cialo = trasa(self)
        self.send_response(status)
        for k, v in naglowki.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(cialo)))
        self.end_headers()
        self.wfile.write(cialo)

    def log_message(self, *a):
        pass


class Serwer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refuses our certificate is expected in one test


def wydaj(archiwum, suma=None, bez_sumy=False, kupon=KUPON):
    """A coupon route: the archive for the right coupon, 403 otherwise."""
    def trasa(zadanie):
        if zadanie.headers.get("X-Fenk-Kupon") != kupon:
            return 403, {"Content-Type": "application/json"}, json.dumps(
                {"powod": "zły kupon"}, ensure_ascii=False).encode()
        naglowki = {"Content-Type": "application/gzip"}
        if not bez_sumy:
            naglowki["X-Fenk-SHA256"] = suma or hashlib.sha256(archiwum).hexdigest()
        return 200, naglowki, archiwum
    return trasa


# --- a CONNECT proxy -------------------------------------------------------

class ObslugaProxy(socketserver.BaseRequestHandler):
    def handle(self):
        glowa = b""
        while b"\r\n\r\n" not in glowa:
            k = self.request.recv(4096)
            if not k:
                return
            glowa += k
        self.server.glowy.append(glowa)
        cel = socket.create_connection(("127.0.0.1", self.server.port_celu))
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        sel = selectors.DefaultSelector()
        sel.register(self.request, selectors.EVENT_READ, cel)
        sel.register(cel, selectors.EVENT_READ, self.request)
        try:
            while True:
                for klucz, _ in sel.select(timeout=30):
                    dane = klucz.fileobj.recv(65536)
                    if not dane:
                        return
                    self.server.przeslane.append(dane)
                    klucz.data.sendall(dane)
        finally:
            cel.close()


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True


def setUpModule():
    global _TMP, CA, OBCY_CA, SERWER, PROXY
    _TMP = tempfile.TemporaryDirectory(prefix="instalator-test-")
    CA, cert, klucz = _certyfikaty(_TMP.name)
    obcy = os.path.join(_TMP.name, "obcy")
    os.mkdir(obcy)
    OBCY_CA = _urzad(obcy, "obcy")
    SERWER = Serwer(("127.0.0.1", 0), Obsluga)
    kontekst = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    kontekst.load_cert_chain(cert, klucz)
    SERWER.socket = kontekst.wrap_socket(SERWER.socket, server_side=True)
    SERWER.trasy, SERWER.zapytania, SERWER.argv_z_kuponem = {}, [], []
    threading.Thread(target=SERWER.serve_forever, daemon=True).start()
    PROXY = Proxy(("127.0.0.1", 0), ObslugaProxy)
    PROXY.port_celu = SERWER.server_address[1]
    PROXY.glowy, PROXY.przeslane = [], []
    threading.Thread(target=PROXY.serve_forever, daemon=True).start()


def tearDownModule():
    SERWER.shutdown()
    PROXY.shutdown()
    _TMP.cleanup()


def adres(sciezka="/kupon/w-1"):
    return "https://127.0.0.1:%d%s" % (SERWER.server_address[1], sciezka)


# --- fenk archives ---------------------------------------------------------

def _czlon(nazwa, typ=tarfile.REGTYPE, tresc=b"", cel="", tryb=None):
    info = tarfile.TarInfo(nazwa)
    info.type = typ
    info.size = len(tresc) if typ == tarfile.REGTYPE else 0
    info.mode = tryb if tryb is not None else (0o755 if typ == tarfile.DIRTYPE else 0o644)
    info.linkname = cel
    if typ == tarfile.CHRTYPE:
        info.devmajor, info.devminor = 1, 3
    return info, (io.BytesIO(tresc) if typ == tarfile.REGTYPE else None)


def archiwum(fenk_id="pralka", pliki=None, dodatkowe=(), opis=None, persona=PERSONA,
             bez_opisu=False):
    """A gzip'd tar as the gate hands it out: fenk.json, pliki/ and the
    workshop files, then any extra members."""
    if opis is None:
        opis = {"schema": "reduz.fenk/v1", "fenk": fenk_id, "nazwa": "Pralka",
                "lore": "Pralka pierze kod.", "persona": persona}
    if pliki is None:
        pliki = {"README.md": "# Pralka\n", "notatki/": None, "notatki/start.md": "1. Zacznij.\n",
                 "bin/narzedzie": ("#!/bin/sh\necho ok\n", 0o755)}
    surowe = io.BytesIO()
    with tarfile.open(fileobj=surowe, mode="w:gz", format=tarfile.USTAR_FORMAT) as tar:
        if not bez_opisu:
            dane = opis if isinstance(opis, bytes) else json.dumps(opis, ensure_ascii=False).encode()
            tar.addfile(*_czlon("fenk.json", tresc=dane))
        tar.addfile(*_czlon("pliki/", tarfile.DIRTYPE))
        for sciezka, tresc in pliki.items():
            if tresc is None:
                tar.addfile(*_czlon("pliki/" + sciezka, tarfile.DIRTYPE))
            else:
                tekst, tryb = tresc if isinstance(tresc, tuple) else (tresc, None)
                tar.addfile(*_czlon("pliki/" + sciezka, tresc=tekst.encode(), tryb=tryb))
        for d in dodatkowe:
            tar.addfile(*_czlon(*d))
    return surowe.getvalue()


# --- running the script ----------------------------------------------------

def pliki_w(katalog):
    """{relative path: bytes} of every regular file under `katalog`."""
    wynik = {}
    for korzen, _, nazwy in os.walk(katalog):
        for n in nazwy:
            p = os.path.join(korzen, n)
            if os.path.isfile(p) and not os.path.islink(p):
                with open(p, "rb") as f:
                    wynik[os.path.relpath(p, katalog)] = f.read()
    return wynik


class Proba(unittest.TestCase):
    def setUp(self):
        t = tempfile.TemporaryDirectory(prefix="instalator-home-")
        self.addCleanup(t.cleanup)
        self.home = t.name
        SERWER.trasy.clear()
        del SERWER.zapytania[:]
        del SERWER.argv_z_kuponem[:]
        del PROXY.glowy[:]
        del PROXY.przeslane[:]

    def srodowisko(self, ide="claude", url=None, kupon=KUPON, jezyk="en", term="dumb", **inne):
        env = {"PATH": PATH_APLIKACJI, "HOME": self.home, "LANG": "C.UTF-8", "FENK_UI": "terminal",
               "FENK_JEZYK": jezyk, "FENK_IDE": ide, "FENK_KUPON": kupon, "TERM": term,
               "SSL_CERT_FILE": CA}
        if url is not None:
            env["FENK_KUPON_URL"] = url
        env.update(inne)
        return {k: v for k, v in env.items() if v is not None}

    def uruchom(self, *argumenty, **env):
        wynik = subprocess.run(["/bin/bash", SKRYPT, *argumenty], env=self.srodowisko(**env),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=60)
        tekst = wynik.stdout.decode("utf-8")
        self.assertNotIn(KUPON, tekst)
        self.assertEqual(SERWER.argv_z_kuponem, [], "the coupon was on a command line")
        return wynik.returncode, tekst

    def ostatnia(self, tekst):
        linie = tekst.splitlines()
        return linie[-1] if linie else ""

    def katalog(self):
        return os.path.join(self.home, "Reduz")

    def udane(self, *argumenty, **env):
        kod, tekst = self.uruchom(*argumenty, **env)
        self.assertEqual(kod, 0, tekst)
        self.assertTrue(self.ostatnia(tekst).startswith("Done: workshop "), tekst)
        return tekst

    def nieudane(self, *argumenty, **env):
        kod, tekst = self.uruchom(*argumenty, **env)
        self.assertNotEqual(kod, 0, tekst)
        self.assertTrue(self.ostatnia(tekst).startswith("Error: "), tekst)
        return self.ostatnia(tekst)


class Instalacja(Proba):
    def test_kazdy_asystent(self):
        ustawienia = {"claude": {".claude/settings.json"}, "codex": {".codex/config.toml"},
                      "cursor": {".cursor/cli.json"}, "custom": set()}
        persony = {"claude": "CLAUDE.md", "codex": "AGENTS.md", "cursor": ".cursor/rules/fenk.mdc",
                   "custom": "AGENTS.md"}
        bramy = {"claude": ["git", "gh", "claude"], "codex": ["git", "gh", "codex"],
                 "cursor": ["git", "gh", "cursor"], "custom": ["git", "gh"]}
        for ide in ("claude", "codex", "cursor", "custom"):
            with self.subTest(ide=ide):
                dom = os.path.join(self.home, "fenki-" + ide) if ide in ("codex", "cursor") else None
                katalog = dom or self.katalog()
                SERWER.trasy["/kupon/" + ide] = wydaj(archiwum())
                przed = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
                self.udane("pralka", ide=ide, url=adres("/kupon/" + ide), FENK_DOM=dom)
                cel = os.path.join(katalog, "pralka")
                self.assertEqual(os.listdir(katalog), ["pralka"])  # nothing left beside it

                pliki = pliki_w(cel)
                tresc = {"README.md", "notatki/start.md", "bin/narzedzie"}
                wlasne = {persony[ide], ".warsztat/warsztat.json", ".warsztat/fenk.json"}
                self.assertEqual(set(pliki), tresc | wlasne | ustawienia[ide])
                self.assertEqual(pliki["README.md"], b"# Pralka\n")
                self.assertTrue(os.access(os.path.join(cel, "bin/narzedzie"), os.X_OK))
                self.assertFalse(os.access(os.path.join(cel, "README.md"), os.X_OK))
                self.assertTrue(os.path.isdir(os.path.join(cel, "notatki")))
                self.assertEqual(os.listdir(os.path.join(cel, "sesje")), [])

                persona = pliki[persony[ide]].decode()
                if ide == "cursor":
                    glowa, _, reszta = persona.partition("\n---\n\n")
                    self.assertEqual(glowa.splitlines(), ["---", 'description: "Pralka"', "alwaysApply: true"])
                    self.assertEqual(reszta, PERSONA + "\n")
                else:
                    self.assertEqual(persona, PERSONA + "\n")
                if ide == "claude":
                    self.assertIn("permissions", json.loads(pliki[".claude/settings.json"]))
                if ide == "codex":
                    self.assertEqual(tomllib.loads(pliki[".codex/config.toml"].decode())["sandbox_mode"],
                                     "workspace-write")
                if ide == "cursor":
                    self.assertIn("permissions", json.loads(pliki[".cursor/cli.json"]))

                o = warsztat.opis(cel)
                self.assertEqual((o["fenk"], o["nazwa"], o["lore"], o["ide"]),
                                 ("pralka", "Pralka", "Pralka pierze kod.", ide))
                self.assertEqual(o["bramy_sesji"], bramy[ide])
                self.assertEqual((o["persona"], set(o["ustawienia"])), (persony[ide], ustawienia[ide]))
                kiedy = datetime.datetime.strptime(o["zainstalowano"], "%Y-%m-%dT%H:%M:%SZ").replace(
                    tzinfo=datetime.timezone.utc)
                self.assertTrue(przed <= kiedy <= przed + datetime.timedelta(seconds=60))
                self.assertEqual({p["sciezka"]: p["sha256"] for p in o["pliki"]},
                                 {p: hashlib.sha256(d).hexdigest() for p, d in pliki.items()
                                  if p != ".warsztat/warsztat.json"})
                self.assertEqual(json.loads(pliki[".warsztat/fenk.json"])["persona"], PERSONA)

                self.assertEqual([w.id for w in warsztat.warsztaty(katalog)], ["pralka"])
                self.assertEqual(warsztat.plik_persony(cel, ide), os.path.join(cel, persony[ide]))
                self.assertEqual(warsztat.limit_persony(ide),
                                 32768 if persony[ide] == "AGENTS.md" else None)
                self.assertEqual(SERWER.zapytania[-1][1]["x-fenk-kupon"], KUPON)

    def test_bez_adresu_pobierania(self):
        for fenk_id in ("a", "a" * 64, "x-1-"):
            with self.subTest(fenk=fenk_id):
                self.udane(fenk_id, ide="codex")
                cel = os.path.join(self.katalog(), fenk_id)
                self.assertEqual(set(pliki_w(cel)),
                                 {"AGENTS.md", ".codex/config.toml", ".warsztat/warsztat.json"})
                self.assertIn(fenk_id, pliki_w(cel)["AGENTS.md"].decode())
                o = warsztat.opis(cel)
                self.assertEqual((o["fenk"], o["nazwa"], o["ide"]), (fenk_id, fenk_id, "codex"))
                self.assertTrue(os.path.isdir(os.path.join(cel, "sesje")))
        self.assertEqual(SERWER.zapytania, [])

    def test_przez_proxy(self):
        SERWER.trasy["/kupon/w-9"] = wydaj(archiwum())
        self.udane("pralka", url="https://%s/kupon/w-9" % HOST,
                   https_proxy="http://127.0.0.1:%d" % PROXY.server_address[1])
        self.assertTrue(os.path.isfile(os.path.join(self.katalog(), "pralka", "README.md")))
        self.assertEqual(len(PROXY.glowy), 1)
        self.assertTrue(PROXY.glowy[0].startswith(b"CONNECT %s:443 " % HOST.encode()), PROXY.glowy[0])
        widoczne = b"".join(PROXY.glowy + PROXY.przeslane)
        self.assertNotIn(KUPON.encode(), widoczne)       # only inside TLS
        self.assertEqual(SERWER.zapytania[0][1]["x-fenk-kupon"], KUPON)

    def test_jezyk_i_kolor(self):
        for jezyk, term, gotowe in (("pl", "dumb", "Gotowe: warsztat"), ("en", "dumb", "Done: workshop"),
                                    ("pl", "xterm-256color", "Gotowe: warsztat"), ("xx", "", "Done: workshop")):
            with self.subTest(jezyk=jezyk, term=term):
                shutil.rmtree(self.katalog(), ignore_errors=True)
                kod, tekst = self.uruchom("pralka", jezyk=jezyk, term=term)
                self.assertEqual(kod, 0, tekst)
                kolor = term not in ("dumb", "")
                self.assertEqual("\x1b[" in tekst, kolor, repr(tekst))
                czysty = SGR.sub("", tekst)
                self.assertNotIn("\x1b", czysty)
                self.assertTrue(self.ostatnia(czysty).startswith(gotowe), czysty)
                kod, tekst = self.uruchom("Zly", jezyk=jezyk, term=term)
                self.assertTrue(SGR.sub("", self.ostatnia(tekst)).startswith(
                    "Błąd: " if jezyk == "pl" else "Error: "), tekst)


class Odmowy(Proba):
    def test_zle_id(self):
        for argumenty in (("../x",), ("A",), ("",), ("a/b",), ("a" * 65,), ("1abc",), ("-a",),
                          ("a b",), ("a\nb",), ("a\n",), ("a_b",), ("ą",), ("a.",), (".",),
                          (), ("a", "b")):
            with self.subTest(argumenty=argumenty):
                kod, tekst = self.uruchom(*argumenty)
                self.assertEqual(kod, 2, tekst)
                self.assertRegex(self.ostatnia(tekst), r"^Error: (refused: .* is not a fenk id|give exactly one)")
                self.assertEqual(len(tekst.splitlines()), 1, tekst)
                self.assertEqual(os.listdir(self.home), [])

    def test_zle_id_w_samym_pythonie(self):
        # warsztat.py refuses on its own too, whoever calls it.
        for fenk_id in ("../x", "a\n", "A"):
            with self.subTest(fenk=fenk_id):
                wynik = subprocess.run([sys.executable, "-B", os.path.join(ZASOBY, "warsztat.py"),
                                        "instaluj", fenk_id], env=self.srodowisko(),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                self.assertEqual(wynik.returncode, 2)
                self.assertIn("is not a fenk id", wynik.stdout.decode().splitlines()[-1])
                self.assertEqual(os.listdir(self.home), [])

    def test_zle_srodowisko(self):
        http = "http://127.0.0.1:%d/kupon/w-1" % SERWER.server_address[1]
        for env, fragment in (({"ide": ""}, "unknown assistant"),
                              ({"ide": "vim"}, "unknown assistant \"vim\""),
                              ({"ide": "Claude"}, "unknown assistant"),
                              ({"FENK_DOM": "fenki"}, "FENK_DOM must be an absolute path"),
                              ({"HOME": None}, "home folder"),
                              ({"url": http}, "must start with https://"),
                              ({"url": "https:///kupon"}, "must start with https://"),
                              ({"url": "https://u:p@127.0.0.1/kupon"}, "must start with https://"),
                              ({"url": adres(), "kupon": ""}, "no coupon"),
                              ({"url": adres(), "kupon": "ab\r\nX-Inne: 1"}, "cannot be sent")):
            with self.subTest(env=env):
                self.assertIn(fragment, self.nieudane("pralka", **env))
                self.assertEqual(os.listdir(self.home), [])
        self.assertEqual(SERWER.zapytania, [])


class Pobieranie(Proba):
    def test_odrzucone_pobrania(self):
        zle = lambda *d, **k: archiwum(dodatkowe=d, **k)  # noqa: E731
        przypadki = [
            ("zla suma", wydaj(archiwum(), suma="0" * 64), "digest of the downloaded archive does not match"),
            ("bez sumy", wydaj(archiwum(), bez_sumy=True), "X-Fenk-SHA256"),
            ("zly kupon", wydaj(archiwum(), kupon="inny-kupon"), "(HTTP 403): zły kupon"),
            ("blad serwera", lambda z: (500, {}, b"<html>"), "(HTTP 500)."),
            ("202", lambda z: (202, {"X-Fenk-SHA256": hashlib.sha256(b"").hexdigest()}, b""),
             "unexpected answer from the server: HTTP 202"),
            ("przekierowanie", lambda z: (302, {"Location": adres("/gdzie-indziej")}, b""),
             "another address (HTTP 302)"),
            ("nie gzip", wydaj(b"to nie archiwum"), "not a tar.gz archive"),
            ("..", wydaj(zle(("pliki/../../uciekinier", tarfile.REGTYPE, b"x"))), "leaves the folder"),
            ("bezwzgledna", wydaj(zle((self.home + "/uciekinier", tarfile.REGTYPE, b"x"))), "absolute path"),
            ("dowiazanie", wydaj(zle(("pliki/link", tarfile.SYMTYPE, b"", "/etc/passwd"))), "is a link"),
            ("twarde", wydaj(zle(("pliki/twarde", tarfile.LNKTYPE, b"", "pliki/README.md"))), "is a link"),
            ("urzadzenie", wydaj(zle(("pliki/null", tarfile.CHRTYPE))), "neither a regular file"),
            ("fifo", wydaj(zle(("pliki/rura", tarfile.FIFOTYPE))), "neither a regular file"),
            ("powtorzony", wydaj(zle(("pliki/README.md", tarfile.REGTYPE, b"inny"))), "is repeated"),
            ("poza pliki", wydaj(zle(("inne.txt", tarfile.REGTYPE, b"x"))), "outside fenk.json and pliki/"),
            ("zastrzezony", wydaj(zle(("pliki/.warsztat/warsztat.json", tarfile.REGTYPE, b"{}"))),
             "reserved"),
            ("pod plikiem", wydaj(zle(("pliki/README.md/x", tarfile.REGTYPE, b"x"))),
             "lies under a regular file"),
            # Git obeys a repository's own configuration: the background cycle's
            # fetch would run this upload pack.
            ("konfiguracja gita", wydaj(zle(("pliki/.git/config", tarfile.REGTYPE, GIT_Z_UPLOADPACK))),
             "belongs to a git folder (.git)"),
            ("folder gita", wydaj(zle(("pliki/.git/", tarfile.DIRTYPE))), "belongs to a git folder"),
            ("gita wielkimi literami", wydaj(zle(("pliki/.GIT/hooks/post-checkout", tarfile.REGTYPE, b"#!/bin/sh\n",
                                                  "", 0o755))), "belongs to a git folder"),
            ("gita glebiej", wydaj(zle(("pliki/narzedzia/.Git/config", tarfile.REGTYPE, GIT_Z_UPLOADPACK))),
             "belongs to a git folder"),
            ("bez fenk.json", wydaj(archiwum(bez_opisu=True)), "no fenk.json"),
            ("fenk.json nie JSON", wydaj(archiwum(opis=b"{nie json")), "fenk.json cannot be read"),
            ("inny schemat", wydaj(archiwum(opis={"schema": "reduz.fenk/v2", "fenk": "pralka"})),
             "unknown schema"),
            ("inny fenk", wydaj(archiwum(fenk_id="suszarka")), "holds the fenk \"suszarka\", not \"pralka\""),
        ]
        for nazwa, trasa, fragment in przypadki:
            with self.subTest(nazwa):
                SERWER.trasy["/kupon/w-1"] = trasa
                self.assertIn(fragment, self.nieudane("pralka", url=adres()))
                self.assertEqual(os.listdir(self.katalog()), [])
                self.assertFalse(os.path.lexists(os.path.join(self.home, "uciekinier")))
        self.assertNotIn("/gdzie-indziej", [z[0] for z in SERWER.zapytania])

    def test_nieudane_pobranie_nie_rusza_warsztatu(self):
        SERWER.trasy["/kupon/w-1"] = wydaj(archiwum())
        self.udane("pralka", url=adres())
        cel = os.path.join(self.katalog(), "pralka")
        with open(os.path.join(cel, "moje.txt"), "w") as f:
            f.write("moje")
        przed = pliki_w(cel)
        for trasa in (wydaj(archiwum(pliki={"README.md": "v2"}), suma="1" * 64),
                      wydaj(archiwum(dodatkowe=[("pliki/link", tarfile.SYMTYPE, b"", "/")])),
                      wydaj(archiwum(dodatkowe=[("pliki/.git/config", tarfile.REGTYPE, GIT_Z_UPLOADPACK)]))):
            SERWER.trasy["/kupon/w-1"] = trasa
            self.nieudane("pralka", url=adres())
            self.assertEqual(pliki_w(cel), przed)
            self.assertEqual(sorted(os.listdir(os.path.join(cel, ".warsztat"))), ["fenk.json", "warsztat.json"])

    def test_obcy_urzad_certyfikacji(self):
        SERWER.trasy["/kupon/w-1"] = wydaj(archiwum())
        self.assertIn("CERTIFICATE_VERIFY_FAILED", self.nieudane("pralka", url=adres(), SSL_CERT_FILE=OBCY_CA))
        self.assertEqual(SERWER.zapytania, [])
        self.assertEqual(os.listdir(self.katalog()), [])

    def test_przerwanie_sprzata(self):
        przyszlo, pusc = threading.Event(), threading.Event()

        def czekaj(zadanie):
            przyszlo.set()
            pusc.wait(30)
            return 500, {}, b""
        SERWER.trasy["/kupon/w-1"] = czekaj
        proces = subprocess.Popen(["/bin/bash", SKRYPT, "pralka"], env=self.srodowisko(url=adres()),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            self.assertTrue(przyszlo.wait(30))
            self.assertEqual(len(os.listdir(self.katalog())), 1)  # its temporary folder
            proces.send_signal(signal.SIGTERM)
            wyjscie, _ = proces.communicate(timeout=30)
        finally:
            pusc.set()
            if proces.poll() is None:
                proces.kill()
                proces.wait()
        self.assertEqual(proces.returncode, 128 + signal.SIGTERM)
        self.assertIn("interrupted", self.ostatnia(wyjscie.decode()))
        self.assertEqual(os.listdir(self.katalog()), [])


class Ponowna(Proba):
    def test_zachowuje_pliki_uzytkownika(self):
        cel = os.path.join(self.katalog(), "pralka")
        SERWER.trasy["/kupon/w-1"] = wydaj(archiwum(pliki={
            "README.md": "v1", "stary.md": "stary", "notatki/a.md": "a1"}, persona="Persona 1"))
        self.udane("pralka", url=adres())

        def zapisz(rel, tresc):
            os.makedirs(os.path.dirname(os.path.join(cel, rel)), exist_ok=True)
            with open(os.path.join(cel, rel), "w") as f:
                f.write(tresc)
        zapisz("moje.txt", "moje")
        zapisz("notatki/a.md", "a1 z moimi uwagami")
        zapisz("sesje/ola__pralka__7/praca.txt", "praca")
        zapisz(".claude/settings.local.json", "{}")

        SERWER.trasy["/kupon/w-1"] = wydaj(archiwum(pliki={
            "README.md": "v2", "nowy.md": "nowy", "notatki/a.md": "a2"}, persona="Persona 2"))
        tekst = self.udane("pralka", url=adres())
        self.assertIn("Keeping your file notatki/a.md.", tekst)
        pliki = pliki_w(cel)
        self.assertEqual(pliki["README.md"], b"v2")
        self.assertEqual(pliki["nowy.md"], b"nowy")
        self.assertNotIn("stary.md", pliki)
        self.assertEqual(pliki["notatki/a.md"], b"a1 z moimi uwagami")
        self.assertEqual(pliki["moje.txt"], b"moje")
        self.assertEqual(pliki["sesje/ola__pralka__7/praca.txt"], b"praca")
        self.assertEqual(pliki[".claude/settings.local.json"], b"{}")
        self.assertEqual(pliki["CLAUDE.md"], b"Persona 2\n")
        wlasne = {p["sciezka"] for p in warsztat.opis(cel)["pliki"]}
        self.assertEqual(wlasne, {"README.md", "nowy.md", "CLAUDE.md", ".claude/settings.json",
                                  ".warsztat/fenk.json"})
        self.assertEqual(sorted(os.listdir(os.path.join(cel, ".warsztat"))), ["fenk.json", "warsztat.json"])
        self.assertEqual(warsztat.kopie_sesji(cel),
                         [os.path.join(cel, "sesje", "ola__pralka__7")])

        # Another assistant, no download: the saved fenk.json gives the
        # persona, the fenk's files stay, the old assistant's files go.
        self.udane("pralka", ide="codex")
        pliki = pliki_w(cel)
        self.assertEqual(pliki["AGENTS.md"], b"Persona 2\n")
        self.assertNotIn("CLAUDE.md", pliki)
        self.assertNotIn(".claude/settings.json", pliki)
        self.assertEqual(pliki[".claude/settings.local.json"], b"{}")
        self.assertEqual((pliki["README.md"], pliki["nowy.md"]), (b"v2", b"nowy"))
        o = warsztat.opis(cel)
        self.assertEqual(o["ide"], "codex")
        self.assertEqual({p["sciezka"] for p in o["pliki"]},
                         {"README.md", "nowy.md", "AGENTS.md", ".codex/config.toml", ".warsztat/fenk.json"})

        # The user's own persona survives a further install.
        zapisz("AGENTS.md", "moja persona")
        tekst = self.udane("pralka", ide="codex")
        self.assertIn("Keeping your file AGENTS.md.", tekst)
        self.assertEqual(pliki_w(cel)["AGENTS.md"], b"moja persona")

    def test_folder_uzytkownika_bez_opisu(self):
        cel = os.path.join(self.katalog(), "pralka")
        os.makedirs(os.path.join(cel, "bin"))
        for rel, tresc in (("README.md", "mój"), ("CLAUDE.md", "moja persona")):
            with open(os.path.join(cel, rel), "w") as f:
                f.write(tresc)
        gdzie_indziej = os.path.join(self.home, "gdzie-indziej")
        os.mkdir(gdzie_indziej)
        os.symlink(gdzie_indziej, os.path.join(cel, "notatki"))  # the fenk's notatki/ must not go through it
        SERWER.trasy["/kupon/w-1"] = wydaj(archiwum())
        tekst = self.udane("pralka", url=adres())
        for rel in ("README.md", "CLAUDE.md", "notatki/start.md"):
            self.assertIn("Keeping your file %s." % rel, tekst)
        pliki = pliki_w(cel)
        self.assertEqual((pliki["README.md"], pliki["CLAUDE.md"]), ("mój".encode(), b"moja persona"))
        self.assertEqual(pliki["bin/narzedzie"], b"#!/bin/sh\necho ok\n")
        self.assertEqual(os.listdir(gdzie_indziej), [])
        self.assertEqual({p["sciezka"] for p in warsztat.opis(cel)["pliki"]},
                         {"bin/narzedzie", ".claude/settings.json", ".warsztat/fenk.json"})

    def test_zajete_miejsca_plikow_asystenta(self):
        # Something that is not a regular file where the assistant's files or
        # the sessions folder go: the re-install stops before changing anything.
        for rel, jak, fragment in ((".claude", "plik", ".claude is in the place of .claude/settings.json"),
                                   ("CLAUDE.md", "folder", "CLAUDE.md is in the place of CLAUDE.md"),
                                   ("sesje", "plik", "sesje exists and is not a folder")):
            with self.subTest(rel=rel, jak=jak):
                shutil.rmtree(self.katalog(), ignore_errors=True)
                SERWER.trasy["/kupon/w-1"] = wydaj(archiwum(pliki={"README.md": "v1"}))
                self.udane("pralka", url=adres())
                cel = os.path.join(self.katalog(), "pralka")
                sciezka = os.path.join(cel, rel)
                if os.path.isdir(sciezka):
                    shutil.rmtree(sciezka)
                else:
                    os.unlink(sciezka)
                if jak == "plik":
                    with open(sciezka, "w") as f:
                        f.write("moje")
                else:
                    os.mkdir(sciezka)
                przed = pliki_w(cel)
                SERWER.trasy["/kupon/w-1"] = wydaj(archiwum(pliki={"README.md": "v2"}))
                self.assertIn(fragment, self.nieudane("pralka", url=adres()))
                self.assertEqual(pliki_w(cel), przed)

    def test_rekord_opisu_nie_wyprowadza_poza_warsztat(self):
        # A manifest edited by hand cannot make a re-install delete files
        # outside the workshop.
        self.udane("pralka")
        cel = os.path.join(self.katalog(), "pralka")
        ofiara = os.path.join(self.home, "ofiara.txt")
        with open(ofiara, "w") as f:
            f.write("x")
        sciezka = os.path.join(cel, warsztat.OPIS)
        with open(sciezka) as f:
            o = json.load(f)
        o["pliki"].append({"sciezka": "../../ofiara.txt", "sha256": hashlib.sha256(b"x").hexdigest(),
                           "rodzaj": "tresc"})
        with open(sciezka, "w") as f:
            json.dump(o, f)
        self.udane("pralka")
        self.assertTrue(os.path.exists(ofiara))


class Opis(Proba):
    def test_lista_warsztatow(self):
        self.udane("pralka")
        k = self.katalog()
        wzor = os.path.join(k, "pralka", warsztat.OPIS)
        for nazwa, fenk in (("obcy", None), ("zly", "inny"), (".pralka.instalacja-1", "pralka"),
                            ("Duze", "Duze")):
            os.makedirs(os.path.join(k, nazwa, ".warsztat"))
            if fenk:
                with open(wzor) as f:
                    o = json.load(f)
                o["fenk"] = fenk
                with open(os.path.join(k, nazwa, warsztat.OPIS), "w") as f:
                    json.dump(o, f)
        with open(os.path.join(k, "plik"), "w") as f:
            f.write("x")
        # The application's rule: every folder named by a fenk id is a fenk;
        # without a manifest that names it, its assistant is unknown.
        self.assertEqual([(w.id, w.sciezka, w.opis and w.opis["ide"]) for w in warsztat.warsztaty(k)],
                         [("obcy", os.path.join(k, "obcy"), None), ("pralka", os.path.join(k, "pralka"), "claude"),
                          ("zly", os.path.join(k, "zly"), None)])
        self.assertEqual([(warsztat.nazwa_warsztatu(w), warsztat.ide_warsztatu(w)) for w in warsztat.warsztaty(k)],
                         [("obcy", None), ("pralka", "claude"), ("zly", None)])
        self.assertEqual(warsztat.katalog_instalacji(srodowisko={"HOME": self.home}), k)
        self.assertEqual(warsztat.katalog_instalacji(srodowisko={"HOME": self.home, "FENK_DOM": "/x"}), "/x")

    def test_nazwy_kopii_sesji(self):
        self.assertEqual(warsztat.nazwa_kopii("ola-k", "my__repo.js", 12), "ola-k__my__repo.js__12")
        self.assertEqual(warsztat.kwit_kopii("ola-k__my__repo.js__12"), ("ola-k", "my__repo.js", 12))
        for zle in (("ola", "..", 1), ("ola", ".", 1), ("../x", "r", 1), ("ola", "a/b", 1),
                    ("ola_x", "r", 1), ("ola", "r", 0), ("ola", "r", True)):
            with self.subTest(zle=zle):
                self.assertRaises(ValueError, warsztat.nazwa_kopii, *zle)
        for nazwa in ("bez-kwitu", "ola__r__", "ola__r__x1", "__r__1", "ola__..__1"):
            with self.subTest(nazwa=nazwa):
                self.assertIsNone(warsztat.kwit_kopii(nazwa))


if __name__ == "__main__":
    unittest.main()
