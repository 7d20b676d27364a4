"""Starting the stand-ins from Python tests and talking to them.

    with Standin(tmp) as s:
        s.steruj("/scenariusz", {"fenki": [...]})
        odp = s.https("GET", "https://brama.reduz.test/moje-fenki",
                      {"Accept": "application/json", "cf-access-token": token})
"""

import http.cookiejar
import json
import os
import ssl
import subprocess
import sys
import threading
import urllib.error
import urllib.request

SERWERY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "serwery.py")


class Odpowiedz:
    def __init__(self, status, naglowki, cialo, adres):
        self.status = status
        self.naglowki = naglowki
        self.cialo = cialo
        self.adres = adres

    def json(self):
        return json.loads(self.cialo.decode("utf-8"))

    @property
    def host(self):
        return urllib.request.urlparse(self.adres).hostname


class _BezPrzekierowan(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class Standin:
    """Runs serwery.py as a child process for as long as the object is open."""

    def __init__(self, katalog, limit=30, sekrety=None):
        self.katalog = katalog
        self.limit = limit
        self.sekrety = sekrety   # the folder kept across runs (as the demo does), or None
        self.proces = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        argumenty = [sys.executable, "-B", SERWERY, "--katalog", self.katalog, "--stdin-stop"]
        if self.sekrety is not None:
            argumenty += ["--sekrety", self.sekrety]
        self.proces = subprocess.Popen(argumenty, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        linia = []
        czytnik = threading.Thread(target=lambda: linia.append(self.proces.stdout.readline()),
                                   daemon=True)
        czytnik.start()
        czytnik.join(self.limit)
        if not linia or not linia[0]:
            self.stop()
            raise RuntimeError("the stand-ins did not start")
        self.opis = json.loads(linia[0])
        self.proxy = self.opis["proxy"]
        self.sterowanie = self.opis["sterowanie"]
        self.ca = self.opis["ca"]
        self.kontekst = ssl.create_default_context(cafile=self.ca)

    def stop(self):
        """Closes stdin and waits; returns the exit status."""
        if self.proces is None:
            return None
        proces, self.proces = self.proces, None
        try:
            proces.stdin.close()
        except OSError:
            pass
        try:
            return proces.wait(self.limit)
        except subprocess.TimeoutExpired:
            proces.kill()
            proces.wait(self.limit)
            raise
        finally:
            proces.stdout.close()

    # Control API

    def steruj(self, sciezka, cialo=None):
        """POST (with a JSON body) or GET (without one) to the control API."""
        adres = "http://127.0.0.1:%d%s" % (self.sterowanie, sciezka)
        if cialo is None:
            zapytanie = urllib.request.Request(adres)
        else:
            zapytanie = urllib.request.Request(
                adres, data=json.dumps(cialo).encode("utf-8"), method="POST",
                headers={"Content-Type": "application/json"})
        otwieracz = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with otwieracz.open(zapytanie, timeout=self.limit) as o:
                return json.loads(o.read())
        except urllib.error.HTTPError as e:
            raise RuntimeError("control %s: %s %s" % (sciezka, e.code, e.read().decode()))

    def token(self, **kwargs):
        return self.steruj("/token", kwargs)

    def dziennik(self, host=None, od=0):
        q = "?od=%d" % od + ("&host=" + host if host else "")
        return self.steruj("/dziennik" + q)["zapytania"]

    # HTTPS through the proxy

    def otwieracz(self, ciasteczka=None, przekierowania=True):
        czesci = [urllib.request.ProxyHandler({"https": "http://127.0.0.1:%d" % self.proxy}),
                  urllib.request.HTTPSHandler(context=self.kontekst)]
        if ciasteczka is not None:
            czesci.append(urllib.request.HTTPCookieProcessor(ciasteczka))
        if not przekierowania:
            czesci.append(_BezPrzekierowan())
        return urllib.request.build_opener(*czesci)

    def https(self, metoda, adres, naglowki=None, cialo=None, ciasteczka=None,
              przekierowania=True):
        zapytanie = urllib.request.Request(adres, data=cialo, method=metoda,
                                           headers=naglowki or {})
        try:
            with self.otwieracz(ciasteczka, przekierowania).open(zapytanie, timeout=self.limit) as o:
                return Odpowiedz(o.status, o.headers, o.read(), o.geturl())
        except urllib.error.HTTPError as e:
            with e:
                return Odpowiedz(e.code, e.headers, e.read(), e.geturl())

    @staticmethod
    def sloik():
        return http.cookiejar.CookieJar()
