#!/usr/bin/env python3
"""Local stand-ins of the gate, the access service, the download host and the
web application, for tests and the demo.

    python3 -B tests/standin/serwery.py --katalog DIR [--stdin-stop] [--sekrety DIR2]

Makes a throwaway certificate authority (DIR/ca.pem), starts an HTTP CONNECT
proxy and a control API, both on 127.0.0.1 with ports of the system's choice,
writes DIR/gotowe.json and prints the same JSON as one line on stdout.  Stops
on SIGTERM or SIGINT, on POST /zatrzymaj, or when stdin closes (--stdin-stop).
With --sekrety (the demo) the authority, the token-signing secret and the
record of issued tokens are kept in DIR2 across runs instead (see sekrety.py).
See README.md for what the stand-ins do and how tests script them.
"""

import argparse
import base64
import hashlib
import html
import json
import os
import re
import secrets
import signal
import ssl
import sys
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, unquote, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import adresy  # noqa: E402
import archiwum  # noqa: E402
import certyfikaty  # noqa: E402
import okno  # noqa: E402
import pobieranie  # noqa: E402
import scenariusz as sc  # noqa: E402
import sekrety  # noqa: E402
import tokeny  # noqa: E402
from scenariusz import ACCESS, BRAMA, HOSTY, OKNO, POBIERANIE  # noqa: E402

CIASTECZKO = "CF_Authorization"
NAGLOWEK_TOKENU = "cf-access-token"
AUD_APLIKACJI = "reduz.test"
AUD_DOSTEPU = ACCESS
ZYCIE_KODU = 60
MAKS_CIALA = 1 << 20
MAKS_DZIENNIKA = 5000
TAJNE_NAGLOWKI = {"cookie", NAGLOWEK_TOKENU, "x-fenk-kupon", "authorization",
                  "proxy-authorization"}
# The kept record of tokens in the secrets folder, and how long past its
# expiry a token stays in it.
PLIK_TOKENOW = "tokeny.json"
ZAPIS_PO_WYGASNIECIU = 86400


def teraz():
    return time.time()


def czas_rfc3339(t):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t))


def _json_bajty(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def _json_cialo(cialo):
    try:
        return json.loads(cialo.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None


def bezpieczny_powrot(tekst):
    """A return address after sign-in: a path on the same host, nothing else."""
    if (isinstance(tekst, str) and tekst.startswith("/") and not tekst.startswith("//")
            and "\\" not in tekst and not any(ord(c) < 0x21 for c in tekst)):
        return tekst
    return "/"


def adres_logowania(host, powrot):
    return "https://%s/cdn-cgi/access/login/%s?redirect_url=%s" % (
        ACCESS, host, quote(powrot, safe=""))


def _calkowita(v):
    return isinstance(v, int) and not isinstance(v, bool)


class Stan:
    """Everything the stand-ins remember; one lock guards it all.

    With `trwale` (a secrets folder) the token issuer's secret and its record
    of issued and revoked tokens come from there and go back there at every
    change, so tokens of an earlier run stay what they were."""

    def __init__(self, stop, trwale=None):
        self.blokada = threading.Lock()
        self.stop = stop
        self.trwale = trwale
        self.wystawca = tokeny.Wystawca()
        self._seq = 0
        self.tokeny = {}
        self.odwolane = set()
        self.odwolane_do = 0
        self._nr = 0
        self.adresy = adresy.Adresy()
        self._zeruj()
        if trwale is not None:
            self._wczytaj_tokeny()
            self._utrwal()

    def _wczytaj_tokeny(self):
        zapis = sekrety.czytaj_json(self.trwale, PLIK_TOKENOW)
        if zapis is None:
            return
        try:
            sekret = bytes.fromhex(zapis["sekret"])
            seq, odwolane_do = zapis["seq"], zapis["odwolane_do"]
            odwolane, wpisy = zapis["odwolane"], zapis["tokeny"]
        except (KeyError, TypeError, ValueError):
            return
        if (len(sekret) < 32 or not _calkowita(seq) or not _calkowita(odwolane_do)
                or not isinstance(odwolane, list) or not isinstance(wpisy, dict)):
            return
        granica = teraz() - ZAPIS_PO_WYGASNIECIU
        wydane = {}
        for jti, w in wpisy.items():
            if not (isinstance(w, dict) and _calkowita(w.get("seq")) and w["seq"] <= seq
                    and isinstance(w.get("aud"), str) and isinstance(w.get("email"), str)
                    and (w.get("sid") is None or isinstance(w.get("sid"), str))
                    and sc._liczba(w.get("exp"))):
                return
            if w["exp"] >= granica:
                wydane[jti] = {k: w.get(k) for k in ("seq", "aud", "email", "sid", "exp")}
        self.wystawca = tokeny.Wystawca(sekret)
        self._seq = seq
        self.odwolane_do = min(odwolane_do, seq)
        self.tokeny = wydane
        self.odwolane = {j for j in odwolane if isinstance(j, str) and j in wydane}

    def _utrwal(self):
        """Writes the issuer's state to the secrets folder; called under the lock."""
        if self.trwale is None:
            return
        sekrety.zapisz_json(self.trwale, PLIK_TOKENOW, {
            "sekret": self.wystawca.sekret.hex(), "seq": self._seq,
            "odwolane_do": self.odwolane_do, "odwolane": sorted(self.odwolane),
            "tokeny": self.tokeny})

    def _zeruj(self):
        self.scenariusz = sc.domyslny()
        self.dziennik = []
        self.kody = {}
        self.wjazdy = {}
        self.adresy.zeruj()
        self.odwolane_do = self._seq

    def reset(self):
        with self.blokada:
            self._zeruj()
            self._utrwal()

    # Scenario

    def scal(self, zmiany):
        with self.blokada:
            self.scenariusz = sc.scal(self.scenariusz, zmiany)
            return json.loads(json.dumps(self.scenariusz))

    def scen(self):
        with self.blokada:
            return json.loads(json.dumps(self.scenariusz))

    # Tokens

    def wystaw(self, aud, email, zycie=None, exp=None, sid=None):
        with self.blokada:
            self._seq += 1
            jti = "%d-%s" % (self._seq, secrets.token_hex(6))
            iat = int(teraz())
            if exp is None:
                exp = iat + int(round(zycie))
            roszczenia = {
                "sub": "u-" + hashlib.sha256(email.encode("utf-8")).hexdigest()[:16],
                "email": email, "iat": iat, "exp": exp, "aud": aud, "jti": jti,
            }
            if sid:
                roszczenia["sid"] = sid
            self.tokeny[jti] = {"seq": self._seq, "aud": aud, "email": email, "sid": sid,
                                "exp": exp}
            self._utrwal()
            return self.wystawca.podpisz(roszczenia), roszczenia

    def ocen(self, token, aud):
        """(state, claims): state is one of brak, pusty, zly, zly_podpis,
        nieznany, obcy, odwolany, wygasly, wazny."""
        if token is None:
            return "brak", None
        if token == "":
            return "pusty", None
        roszczenia, powod = self.wystawca.odczytaj(token)
        if powod:
            return powod, None
        jti = roszczenia.get("jti")
        with self.blokada:
            zapis = self.tokeny.get(jti) if isinstance(jti, str) else None
            if zapis is None:
                return "nieznany", roszczenia
            if roszczenia.get("aud") != aud:
                return "obcy", roszczenia
            if zapis["seq"] <= self.odwolane_do or jti in self.odwolane:
                return "odwolany", roszczenia
        exp = roszczenia.get("exp")
        if not sc._liczba(exp) or exp <= teraz():
            return "wygasly", roszczenia
        return "wazny", roszczenia

    def odwolaj(self, polecenie):
        """Revokes tokens; returns how many were affected."""
        with self.blokada:
            if polecenie.get("wszystkie") is True:
                n = sum(1 for z in self.tokeny.values() if z["seq"] > self.odwolane_do)
                self.odwolane_do = self._seq
                self._utrwal()
                return n
            cele = set()
            if isinstance(polecenie.get("token"), str):
                roszczenia, _ = self.wystawca.odczytaj(polecenie["token"])
                if roszczenia and isinstance(roszczenia.get("jti"), str):
                    cele.add(roszczenia["jti"])
            if isinstance(polecenie.get("jti"), str):
                cele.add(polecenie["jti"])
            if isinstance(polecenie.get("email"), str):
                cele |= {j for j, z in self.tokeny.items() if z["email"] == polecenie["email"]}
            if polecenie.get("sesje") is True:
                cele |= {j for j, z in self.tokeny.items() if z["aud"] == AUD_DOSTEPU}
            # Ending an access session ends the gate tokens issued under it.
            sesje = {j for j in cele if self.tokeny.get(j, {}).get("aud") == AUD_DOSTEPU}
            cele |= {j for j, z in self.tokeny.items() if z["sid"] and z["sid"] in sesje}
            cele = {j for j in cele if j in self.tokeny}
            nowe = {j for j in cele if j not in self.odwolane
                    and self.tokeny[j]["seq"] > self.odwolane_do}
            self.odwolane |= cele
            if nowe:
                self._utrwal()
            return len(nowe)

    def wyloguj(self, roszczenia):
        """Ends the gate token and the access session it came from."""
        cel = {"jti": roszczenia.get("jti")}
        self.odwolaj(cel)
        if isinstance(roszczenia.get("sid"), str):
            self.odwolaj({"jti": roszczenia["sid"]})

    # One-time codes of the sign-in redirect

    def kod_dla(self, host, token):
        kod = secrets.token_urlsafe(24)
        with self.blokada:
            granica = teraz()
            for k in [k for k, z in self.kody.items() if z["wygasa"] < granica]:
                del self.kody[k]
            self.kody[kod] = {"host": host, "token": token, "wygasa": teraz() + ZYCIE_KODU}
        return kod

    def wez_kod(self, kod, host):
        with self.blokada:
            zapis = self.kody.pop(kod, None) if isinstance(kod, str) else None
        if zapis is None or zapis["host"] != host or zapis["wygasa"] < teraz():
            return None
        return zapis["token"]

    # Request log

    def zapisz(self, wpis):
        with self.blokada:
            self._nr += 1
            wpis["n"] = self._nr
            self.dziennik.append(wpis)
            if len(self.dziennik) > MAKS_DZIENNIKA:
                del self.dziennik[:len(self.dziennik) - MAKS_DZIENNIKA]

    def czytaj_dziennik(self, od=0, host=None):
        with self.blokada:
            wpisy = [w for w in self.dziennik
                     if w["n"] >= od and (host is None or w.get("host") == host)]
            return json.loads(json.dumps({"zapytania": wpisy, "nastepny": self._nr + 1}))

    def wyczysc_dziennik(self):
        with self.blokada:
            self.dziennik = []

    # Rules

    def dopasuj_regule(self, z):
        with self.blokada:
            reguly = self.scenariusz["reguly"]
            for i, r in enumerate(reguly):
                if "host" in r and r["host"] != z.host:
                    continue
                if "metoda" in r and r["metoda"].upper() != z.metoda:
                    continue
                if "rodzaj" in r and r["rodzaj"] != z.rodzaj:
                    continue
                if "sciezka" in r:
                    wzor = r["sciezka"]
                    if wzor.endswith("*"):
                        if not z.sciezka.startswith(wzor[:-1]):
                            continue
                    elif z.sciezka != wzor:
                        continue
                if r.get("tylko_z_sesja") and z.stan_tokenu != "wazny":
                    continue
                if r.get("przekieruj") == "logowanie" and z.host == ACCESS:
                    continue
                kopia = dict(r)
                if "ile" in r:
                    if r["ile"] <= 1:
                        del reguly[i]
                    else:
                        r["ile"] -= 1
                kopia["_nr"] = i
                return kopia
        return None

    # Access requests and coupons

    def nowy_wjazd(self, fenk, email):
        ident = "w" + secrets.token_hex(8)
        with self.blokada:
            self.wjazdy[ident] = {"id": ident, "fenk": fenk, "email": email, "odbiory": 0,
                                  "kupon": None, "kupon_wygasa": None}
        return ident

    def odbior(self, ident, email):
        """(status, JSON object) of one pick-up poll."""
        with self.blokada:
            w = self.wjazdy.get(ident)
            if w is None:
                return 404, {"powod": "nie znam tego wjazdu"}
            if w["email"] != email:
                return 403, {"powod": "ten wjazd należy do kogoś innego"}
            w["odbiory"] += 1
            o = self.scenariusz["odbior"]
            adres = "https://%s/kupon/%s" % (BRAMA, quote(ident, safe=""))
            if w["kupon"] is None:
                if w["odbiory"] <= o["oczekiwania"]:
                    return 202, {"id": ident, "stan": "w_przygotowaniu"}
                if o["odmowa"] is not None:
                    odp = {"powod": o["odmowa"]["powod"]} if "powod" in o["odmowa"] else {}
                    return o["odmowa"].get("status", 403), odp
                w["kupon"] = secrets.token_urlsafe(24)
                w["kupon_wygasa"] = teraz() + self.scenariusz["zycie_kuponu"]
            odp = {"kupon": w["kupon"]}
            if o["kupon_url"]:
                odp["kupon_url"] = adres
            return 200, odp

    def kupon(self, ident, kupon):
        """(fenk entry, archive options) or (None, reason)."""
        with self.blokada:
            w = self.wjazdy.get(ident)
            if not kupon:
                return None, "brak kuponu"
            if w is None or w["kupon"] is None or not secrets.compare_digest(
                    w["kupon"].encode(), kupon.encode("utf-8", "replace")):
                return None, "zły kupon"
            if w["kupon_wygasa"] <= teraz():
                return None, "kupon wygasł"
            fenk = w["fenk"]
            opcje = self.scenariusz["archiwa"].get(fenk["fenk"], self.scenariusz["archiwum"])
            return dict(fenk), json.loads(json.dumps(opcje))

    def lista_wjazdow(self):
        with self.blokada:
            return json.loads(json.dumps(list(self.wjazdy.values())))


class Zapytanie:
    """One request as the stand-ins see it (fields are set by the handler)."""


def strona(tytul, tresc, jezyk="pl", styl=""):
    return ("<!doctype html>\n<html lang=\"%s\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>%s</title>%s</head>\n<body>\n%s\n</body></html>\n" % (
                jezyk, html.escape(tytul), "<style>%s</style>" % styl if styl else "",
                tresc)).encode("utf-8")


def jezyk_przegladarki(naglowek):
    """The page language from an Accept-Language header, "pl" or "en": of
    the two, the one with the higher weight (the earlier among equals); "en"
    when the header names neither."""
    najlepszy, waga = "en", 0.0
    for czesc in (naglowek or "").split(","):
        tag, _, parametry = czesc.strip().partition(";")
        jezyk = tag.strip().lower().split("-")[0]
        if jezyk not in ("pl", "en"):
            continue
        q = 1.0
        for p in parametry.split(";"):
            nazwa, _, wartosc = p.strip().partition("=")
            if nazwa.strip().lower() == "q":
                try:
                    q = float(wartosc)
                except ValueError:
                    q = 0.0
        if not 0.0 < q <= 1.0:
            continue
        if q > waga:
            najlepszy, waga = jezyk, q
    return najlepszy


# The sign-in host's pages in both languages.
TEKSTY_LOGOWANIA = {
    "pl": {"tytul": "Logowanie", "naglowek": "Zaloguj się",
           "wstep": "Podaj swój adres e-mail, aby przejść do %s.",
           "etykieta": "Adres e-mail", "przycisk": "Zaloguj", "blad": "Podaj adres e-mail.",
           "odmowa": "Nie możesz się zalogować", "odmowa_tytul": "Odmowa",
           "stopka": "Usługa dostępu Reduz (zastępcza)"},
    "en": {"tytul": "Sign in", "naglowek": "Sign in",
           "wstep": "Enter your e-mail address to continue to %s.",
           "etykieta": "E-mail address", "przycisk": "Sign in", "blad": "Enter an e-mail address.",
           "odmowa": "You cannot sign in", "odmowa_tytul": "Refused",
           "stopka": "Reduz access service (stand-in)"},
}

STYL_LOGOWANIA = (
    ":root{color-scheme:light dark}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:#f2f3f5;color:#1d1f23;"
    "font:15px/1.45 system-ui,-apple-system,'Segoe UI',Roboto,'Noto Sans',sans-serif}"
    "main{box-sizing:border-box;width:min(380px,calc(100% - 32px));padding:32px 28px;"
    "background:#fff;border-radius:14px;"
    "box-shadow:0 1px 2px rgba(0,0,0,.06),0 10px 30px rgba(0,0,0,.08)}"
    "h1{margin:0 0 6px;font-size:22px;font-weight:650}"
    "p{margin:0 0 22px;color:#5b616b}"
    "label{display:block;margin-bottom:6px;font-weight:600;font-size:13px}"
    "input[type=email]{box-sizing:border-box;width:100%;padding:10px 12px;font:inherit;"
    "color:inherit;background:transparent;border:1px solid #c9cdd3;border-radius:8px}"
    "input[type=email]:focus{outline:2px solid #f38020;outline-offset:1px;border-color:#f38020}"
    "button{width:100%;margin-top:18px;padding:10px 12px;font:inherit;font-weight:600;"
    "color:#fff;background:#f38020;border:0;border-radius:8px;cursor:pointer}"
    "button:hover{background:#e06f10}"
    "#blad{margin:0 0 16px;padding:8px 12px;color:#a11;background:#fdecec;border-radius:8px}"
    "footer{margin-top:22px;font-size:12px;color:#8a9099;text-align:center}"
    "@media (prefers-color-scheme:dark){body{background:#17181b;color:#e8e9eb}"
    "main{background:#222429}p{color:#a5abb4}input[type=email]{border-color:#454a52}"
    "#blad{color:#ffb4b4;background:#3a2323}}")


class Odpowiedziano(Exception):
    pass


class HttpsObsluga(BaseHTTPRequestHandler):
    """Requests that arrived through a tunnel of the proxy, after TLS."""

    protocol_version = "HTTP/1.1"
    timeout = 30
    server_version = "standin"

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.obsluz()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_GET

    # Answers

    def odpowiedz(self, status, cialo=b"", typ="text/plain; charset=utf-8", naglowki=()):
        z = self.z
        z.wpis["status"] = status
        self.server.stan.zapisz(z.wpis)
        z.zapisany = True
        self.send_response(status)
        self.send_header("Content-Type", typ)
        self.send_header("Content-Length", str(len(cialo)))
        self.send_header("Cache-Control", "no-store")
        for nazwa, wartosc in naglowki:
            self.send_header(nazwa, wartosc)
        self.end_headers()
        if z.metoda != "HEAD":
            self.wfile.write(cialo)
        raise Odpowiedziano()

    def json(self, status, obj, naglowki=()):
        self.odpowiedz(status, _json_bajty(obj), "application/json", naglowki)

    def html(self, status, tytul, tresc, naglowki=()):
        self.odpowiedz(status, strona(tytul, tresc), "text/html; charset=utf-8", naglowki)

    def przekieruj(self, adres, naglowki=(), status=302):
        self.odpowiedz(status, b"", "text/plain; charset=utf-8",
                       [("Location", adres), *naglowki])

    def nie_ma(self):
        if self.z.rodzaj == "api":
            self.json(404, {"powod": "nie ma takiej ścieżki"})
        self.html(404, "Nie ma", "<h1>Nie ma takiej strony</h1>")

    def zerwij(self):
        z = self.z
        z.wpis["zerwane"] = True
        self.server.stan.zapisz(z.wpis)
        z.zapisany = True
        self.close_connection = True
        raise Odpowiedziano()

    # Reading the request

    def _cialo(self):
        if "Transfer-Encoding" in self.headers:
            self.close_connection = True
            self.odpowiedz(411, b"send a Content-Length")
        dlugosc = self.headers.get("Content-Length")
        if dlugosc is None:
            return b""
        try:
            n = int(dlugosc)
        except ValueError:
            n = -1
        if n < 0 or n > MAKS_CIALA:
            self.close_connection = True
            self.odpowiedz(413 if n > MAKS_CIALA else 400, b"bad Content-Length")
        return self.rfile.read(n)

    def _ciasteczka(self):
        wynik = {}
        for naglowek in self.headers.get_all("Cookie") or []:
            for para in naglowek.split(";"):
                nazwa, rowne, wartosc = para.strip().partition("=")
                if rowne and nazwa and nazwa not in wynik:
                    wynik[nazwa] = wartosc.strip().strip('"')
        return wynik

    def _naglowki_do_dziennika(self):
        wynik = {}
        for nazwa, wartosc in self.headers.items():
            n = nazwa.lower()
            if n in TAJNE_NAGLOWKI:
                wartosc = "***" if wartosc else ""
            wynik[n] = wartosc if n not in wynik else wynik[n] + ", " + wartosc
        return wynik

    def obsluz(self):
        stan = self.server.stan
        z = self.z = Zapytanie()
        z.zapisany = False
        z.metoda = self.command
        url = urlsplit(self.path)
        z.sciezka = url.path or "/"
        z.zapytanie = parse_qs(url.query)
        host = (self.headers.get("Host") or self.server.host_tunelu).lower()
        if host.endswith(":443"):
            host = host[:-4]
        z.host = host
        z.ciasteczka = self._ciasteczka()
        naglowek = self.headers.get(NAGLOWEK_TOKENU)
        akceptuje = (self.headers.get("Accept") or "").lower()
        z.rodzaj = "api" if (naglowek is not None or (
            "application/json" in akceptuje and "text/html" not in akceptuje)) else "www"
        if naglowek:
            z.token, zrodlo = naglowek, "naglowek"
        elif CIASTECZKO in z.ciasteczka and host != ACCESS:
            z.token, zrodlo = z.ciasteczka[CIASTECZKO], "ciasteczko"
        else:
            z.token, zrodlo = naglowek, ("naglowek" if naglowek is not None else None)
        z.stan_tokenu, z.roszczenia = stan.ocen(z.token, AUD_APLIKACJI)
        z.wpis = {
            "czas": round(teraz(), 3), "metoda": z.metoda, "host": host,
            "tunel": self.server.host_tunelu, "sciezka": z.sciezka,
            "zapytanie": self._zapytanie_do_dziennika(url.query),
            "rodzaj": z.rodzaj, "naglowki": self._naglowki_do_dziennika(),
            "ciasteczka": sorted(z.ciasteczka), NAGLOWEK_TOKENU: naglowek is not None,
            "token_z": zrodlo, "stan_tokenu": z.stan_tokenu,
            "jti": (z.roszczenia or {}).get("jti"),
        }
        try:
            if host not in HOSTY:
                self.close_connection = True
                self.odpowiedz(421, b"not a stand-in host")
            z.cialo = self._cialo()
            if z.cialo and len(z.cialo) <= 4096:
                z.wpis["cialo"] = z.cialo.decode("utf-8", "replace")
            self._regula()
            if host == ACCESS:
                self._dostep()
            self._chroniony()
        except Odpowiedziano:
            pass
        except Exception:
            traceback.print_exc(file=sys.stderr)
            if not z.zapisany:
                try:
                    self.close_connection = True
                    self.odpowiedz(500, b"stand-in failure")
                except Odpowiedziano:
                    pass
        finally:
            if not z.zapisany:
                z.wpis["status"] = None
                stan.zapisz(z.wpis)

    @staticmethod
    def _zapytanie_do_dziennika(zapytanie):
        pary = parse_qs(zapytanie, keep_blank_values=True)
        return {k: ("***" if k == "kod" else v[0] if len(v) == 1 else v) for k, v in pary.items()}

    # Scripted answers

    def _regula(self):
        z = self.z
        r = self.server.stan.dopasuj_regule(z)
        if r is None:
            return
        z.wpis["regula"] = r["_nr"]
        if r.get("opoznienie"):
            self.server.stan.stop.wait(min(r["opoznienie"], sc.MAKS_OPOZNIENIA))
        if r.get("zerwij"):
            self.zerwij()
        if not any(k in r for k in ("status", "cialo", "cialo_json", "cialo_b64", "przekieruj")):
            return
        naglowki = list(r.get("naglowki", {}).items())
        if "przekieruj" in r:
            adres = r["przekieruj"]
            if adres == "logowanie":
                adres = adres_logowania(z.host, self.path if self.path.startswith("/") else "/")
            naglowki.append(("Location", adres))
        status = r.get("status", 302 if "przekieruj" in r else 200)
        if "cialo_json" in r:
            cialo, typ = _json_bajty(r["cialo_json"]), "application/json"
        elif "cialo_b64" in r:
            cialo, typ = base64.b64decode(r["cialo_b64"]), "application/octet-stream"
        else:
            cialo, typ = r.get("cialo", "").encode("utf-8"), "text/plain; charset=utf-8"
        self.odpowiedz(status, cialo, r.get("typ", typ), naglowki)

    # Hosts behind the access service

    def _chroniony(self):
        z = self.z
        scen = self.server.stan.scen()
        chroniony = z.host in scen["chronione"]
        if chroniony:
            if z.sciezka == "/cdn-cgi/access/authorized":
                self._autoryzowano()
            if z.sciezka == "/cdn-cgi/access/logout":
                self._wyloguj()
        if z.host == BRAMA and z.sciezka.startswith("/kupon/"):
            self._kupon(z.sciezka[len("/kupon/"):])
        if chroniony and z.stan_tokenu != "wazny":
            self._odmowa(scen)
        if z.host == BRAMA:
            self._brama(scen)
        if z.host == POBIERANIE:
            pobieranie.obsluz(self, scen)
            raise Odpowiedziano()
        if z.host == OKNO:
            okno.obsluz(self, scen)
        self.nie_ma()

    def _odmowa(self, scen):
        z = self.z
        tryb = scen["odmowa_api"] if z.rodzaj == "api" else scen["odmowa_www"]
        if tryb == "logowanie":
            self.przekieruj(adres_logowania(z.host, bezpieczny_powrot(self.path)))
        status = int(tryb)
        if z.rodzaj == "api":
            self.json(status, {"powod": "brak ważnej sesji dostępu"})
        self.html(status, "Brak dostępu", "<h1>Brak dostępu</h1>")

    def _ciasteczko_aplikacji(self, token, exp):
        czesci = ["%s=%s" % (CIASTECZKO, token), "Path=/", "Secure", "HttpOnly", "SameSite=Lax"]
        zostalo = int(exp - teraz())
        if zostalo > 0:
            czesci.insert(2, "Max-Age=%d" % zostalo)
        return ("Set-Cookie", "; ".join(czesci))

    def _autoryzowano(self):
        z = self.z
        kod = (z.zapytanie.get("kod") or [None])[0]
        token = self.server.stan.wez_kod(kod, z.host)
        if token is None:
            self.html(403, "Brak dostępu", "<h1>Ten odnośnik logowania jest nieważny</h1>")
        roszczenia, _ = self.server.stan.wystawca.odczytaj(token)
        powrot = bezpieczny_powrot((z.zapytanie.get("redirect_url") or ["/"])[0])
        self.przekieruj("https://%s%s" % (z.host, powrot),
                        [self._ciasteczko_aplikacji(token, roszczenia["exp"])])

    def _wyloguj(self):
        z = self.z
        for token in (self.headers.get(NAGLOWEK_TOKENU), z.ciasteczka.get(CIASTECZKO)):
            if token:
                roszczenia, _ = self.server.stan.wystawca.odczytaj(token)
                if roszczenia:
                    self.server.stan.wyloguj(roszczenia)
        czysc = ("Set-Cookie", "%s=; Path=/; Max-Age=0; Secure; HttpOnly; SameSite=Lax"
                 % CIASTECZKO)
        self.html(200, "Wylogowano",
                  "<h1 id=\"wylogowano\">Wylogowano</h1><p>Sesja dostępu została zakończona.</p>",
                  [czysc])

    # The gate

    def _brama(self, scen):
        z = self.z
        email = (z.roszczenia or {}).get("email") if z.stan_tokenu == "wazny" else None
        if not isinstance(email, str):
            email = scen["email"]
        if z.sciezka == "/moje-fenki":
            if z.metoda not in ("GET", "HEAD"):
                self.json(405, {"powod": "tylko GET"})
            self._lista(scen, email)
        if z.sciezka == "/wjazd":
            if z.metoda != "POST":
                self.json(405, {"powod": "tylko POST"})
            self._wjazd(scen, email)
        m = re.fullmatch(r"/wjazd/([^/]+)/odbior", z.sciezka)
        if m:
            if z.metoda != "POST":
                self.json(405, {"powod": "tylko POST"})
            self.json(*self.server.stan.odbior(unquote(m.group(1)), email))
        adresy.obsluz(self, scen, email, _json_cialo, unquote)

    def _lista(self, scen, email):
        z = self.z
        if z.rodzaj == "api":
            odp = {"email": email, "reduz": scen["fenki"]}
            if scen["stan_na"] == "teraz":
                odp["stan_na"] = czas_rfc3339(teraz())
            elif scen["stan_na"] is not None:
                odp["stan_na"] = scen["stan_na"]
            self.json(200, odp)
        wiersze = []
        for f in scen["fenki"]:
            if isinstance(f, dict):
                wiersze.append("<li data-fenk=\"%s\">%s</li>" % (
                    html.escape(str(f.get("fenk", ""))), html.escape(str(f.get("nazwa", "")))))
        self.html(200, "Twoje fenki",
                  "<h1>Twoje fenki</h1>\n<p id=\"email\">%s</p>\n<ul id=\"fenki\">%s</ul>" % (
                      html.escape(email), "".join(wiersze)))

    def _wjazd(self, scen, email):
        z = self.z
        try:
            prosba = json.loads(z.cialo.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            prosba = None
        if not isinstance(prosba, dict) or not isinstance(prosba.get("fenk"), str):
            self.json(400, {"powod": "oczekuję obiektu JSON z kluczem fenk"})
        fenk = next((f for f in scen["fenki"]
                     if isinstance(f, dict) and f.get("fenk") == prosba["fenk"]), None)
        if fenk is None or not isinstance(fenk.get("fenk"), str):
            self.json(404, {"powod": "nie masz takiego fenka"})
        self.json(202, {"id": self.server.stan.nowy_wjazd(dict(fenk), email)})

    def _kupon(self, ident):
        z = self.z
        if z.metoda not in ("GET", "HEAD"):
            self.json(405, {"powod": "tylko GET"})
        fenk, opcje = self.server.stan.kupon(unquote(ident), self.headers.get("X-Fenk-Kupon"))
        if fenk is None:
            self.json(403, {"powod": opcje})
        cialo = archiwum.zbuduj(fenk, opcje)
        suma = hashlib.sha256(cialo).hexdigest()
        naglowki = []
        tryb = opcje.get("suma", "dobra")
        if tryb == "dobra":
            naglowki.append(("X-Fenk-SHA256", suma))
        elif tryb == "zla":
            naglowki.append(("X-Fenk-SHA256", hashlib.sha256(cialo + b"!").hexdigest()))
        self.odpowiedz(200, cialo, "application/gzip", naglowki)

    # The access service's sign-in host

    def _dostep(self):
        z = self.z
        stan = self.server.stan
        scen = stan.scen()
        m = re.fullmatch(r"/cdn-cgi/access/login/([^/]+)", z.sciezka)
        if not m or m.group(1) not in scen["chronione"]:
            self.html(404, "Nie ma", "<h1>Nie ma takiej strony</h1>")
        cel = m.group(1)
        if z.metoda == "POST":
            formularz = parse_qs(z.cialo.decode("utf-8", "replace"))
            powrot = bezpieczny_powrot((formularz.get("redirect_url") or ["/"])[0])
            if not scen["logowanie"]:
                t = self._teksty_logowania()
                self.odpowiedz(403, strona(
                    t["odmowa_tytul"],
                    "<main>\n<h1 id=\"odmowa\">%s</h1>\n</main>" % html.escape(t["odmowa"]),
                    self._jezyk(), STYL_LOGOWANIA), "text/html; charset=utf-8")
            email = (formularz.get("email") or [""])[0].strip()
            if not re.fullmatch(r"[^@\s]+@[^@\s]+", email):
                self._formularz(cel, powrot, email, self._teksty_logowania()["blad"])
            token_sesji, sesja = stan.wystaw(AUD_DOSTEPU, email, scen["zycie_sesji"])
            ciastko = ("Set-Cookie", "%s=%s; Path=/; Max-Age=%d; Secure; HttpOnly; SameSite=Lax"
                       % (CIASTECZKO, token_sesji, max(int(scen["zycie_sesji"]), 1)))
            self._do_celu(scen, cel, powrot, email, sesja["jti"], [ciastko])
        if z.metoda not in ("GET", "HEAD"):
            self.html(405, "Nie", "<h1>Tylko GET i POST</h1>")
        powrot = bezpieczny_powrot((z.zapytanie.get("redirect_url") or ["/"])[0])
        stan_sesji, sesja = stan.ocen(z.ciasteczka.get(CIASTECZKO), AUD_DOSTEPU)
        z.wpis["stan_sesji"] = stan_sesji
        if stan_sesji == "wazny" and scen["odswiezanie"]:
            self._do_celu(scen, cel, powrot, sesja["email"], sesja["jti"], [])
        self._formularz(cel, powrot, scen["email"], "")

    def _do_celu(self, scen, cel, powrot, email, sid, naglowki):
        token, _ = self.server.stan.wystaw(AUD_APLIKACJI, email, scen["zycie_tokenu"], sid=sid)
        kod = self.server.stan.kod_dla(cel, token)
        self.przekieruj("https://%s/cdn-cgi/access/authorized?kod=%s&redirect_url=%s" % (
            cel, kod, quote(powrot, safe="")), naglowki)

    def _jezyk(self):
        return jezyk_przegladarki(self.headers.get("Accept-Language"))

    def _teksty_logowania(self):
        return TEKSTY_LOGOWANIA[self._jezyk()]

    def _formularz(self, cel, powrot, email, blad):
        e = html.escape
        t = self._teksty_logowania()
        tresc = (
            "<main>\n<h1>%s</h1>\n" % e(t["naglowek"])
            + "<p>%s</p>\n" % e(t["wstep"] % cel)
            + ("<p id=\"blad\">%s</p>\n" % e(blad) if blad else "")
            + "<form id=\"logowanie\" method=\"post\" action=\"/cdn-cgi/access/login/%s\">\n" % e(cel)
            + "<input type=\"hidden\" id=\"redirect_url\" name=\"redirect_url\" value=\"%s\">\n"
            % e(powrot)
            + "<label for=\"email\">%s</label>\n" % e(t["etykieta"])
            + "<input type=\"email\" id=\"email\" name=\"email\" value=\"%s\" autocomplete=\"email\">\n"
            % e(email)
            + "<button type=\"submit\" id=\"zaloguj\">%s</button>\n</form>\n" % e(t["przycisk"])
            + "<footer>%s</footer>\n</main>" % e(t["stopka"]))
        self.odpowiedz(200, strona(t["tytul"], tresc, self._jezyk(), STYL_LOGOWANIA),
                       "text/html; charset=utf-8")


class SerwerTunelu:
    """What a tunnelled handler needs of its 'server'."""

    def __init__(self, stan, host_tunelu):
        self.stan = stan
        self.host_tunelu = host_tunelu


class ProxyObsluga(BaseHTTPRequestHandler):
    """The CONNECT proxy: tunnels to the stand-in hosts only, port 443 only."""

    protocol_version = "HTTP/1.1"
    timeout = 30
    server_version = "standin-proxy"

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):
        pass

    def _odmow(self, status, tekst):
        cialo = tekst.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(cialo)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(cialo)
        self.close_connection = True

    def _zapisz(self, cel, wynik, **dalej):
        self.server.stan.zapisz({"czas": round(teraz(), 3), "rodzaj": "proxy",
                                 "metoda": self.command, "cel": cel, "wynik": wynik, **dalej})

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        host = host.lower()
        if host not in HOSTY or port != "443":
            self._zapisz(self.path, "odmowa")
            self._odmow(403, "this proxy reaches only the stand-in hosts on port 443")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.close_connection = True
        try:
            tls = self.server.kontekst.wrap_socket(self.connection, server_side=True,
                                                   do_handshake_on_connect=False)
        except (OSError, ValueError) as e:
            self._zapisz(self.path, "blad_tls", powod=str(e))
            return
        try:
            tls.settimeout(10)
            tls.do_handshake()
        except (OSError, ssl.SSLError) as e:
            self._zapisz(self.path, "blad_tls", powod=str(e))
            tls.close()
            return
        try:
            HttpsObsluga(tls, self.client_address, SerwerTunelu(self.server.stan, host))
        except (OSError, ssl.SSLError):
            pass
        finally:
            tls.close()

    def _nie_connect(self):
        self._zapisz(self.path, "odmowa")
        self._odmow(405, "this proxy only tunnels with CONNECT")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = _nie_connect


class SterowanieObsluga(BaseHTTPRequestHandler):
    """The control API for tests (plain HTTP on loopback)."""

    protocol_version = "HTTP/1.0"
    timeout = 30
    server_version = "standin-sterowanie"

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):
        pass

    def _odpowiedz(self, status, obj):
        cialo = _json_bajty(obj)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(cialo)))
        self.end_headers()
        self.wfile.write(cialo)

    def _host_ok(self):
        port = self.server.server_address[1]
        return self.headers.get("Host") in ("127.0.0.1:%d" % port, "localhost:%d" % port)

    def _cialo(self):
        try:
            n = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            n = -1
        if n < 0 or n > MAKS_CIALA:
            raise sc.BladScenariusza("bad Content-Length")
        if n == 0:
            return {}
        # A JSON content type keeps a web page from posting here with a plain form.
        if not (self.headers.get("Content-Type") or "").startswith("application/json"):
            raise sc.BladScenariusza("send Content-Type: application/json")
        surowe = self.rfile.read(n)
        try:
            return json.loads(surowe.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            raise sc.BladScenariusza("the body is not JSON: %s" % e)

    def do_GET(self):
        if not self._host_ok():
            return self._odpowiedz(403, {"blad": "wrong Host"})
        stan = self.server.stan
        url = urlsplit(self.path)
        q = parse_qs(url.query)
        if url.path == "/stan":
            return self._odpowiedz(200, {"gotowe": True, "hosty": list(HOSTY),
                                         "proxy": self.server.porty["proxy"]})
        if url.path == "/scenariusz":
            return self._odpowiedz(200, stan.scen())
        if url.path == "/dziennik":
            try:
                od = int((q.get("od") or ["0"])[0])
            except ValueError:
                return self._odpowiedz(400, {"blad": "od must be an integer"})
            return self._odpowiedz(200, stan.czytaj_dziennik(od, (q.get("host") or [None])[0]))
        if url.path == "/wjazdy":
            return self._odpowiedz(200, {"wjazdy": stan.lista_wjazdow()})
        if url.path == "/adresy":
            return self._odpowiedz(200, {"adresy": stan.adresy.lista()})
        return self._odpowiedz(404, {"blad": "no such control path"})

    def do_POST(self):
        if not self._host_ok():
            return self._odpowiedz(403, {"blad": "wrong Host"})
        stan = self.server.stan
        try:
            cialo = self._cialo()
            if self.path == "/scenariusz":
                return self._odpowiedz(200, stan.scal(cialo))
            if self.path == "/reset":
                stan.reset()
                if cialo:
                    stan.scal(cialo)
                return self._odpowiedz(200, {"ok": True})
            if self.path == "/dziennik/wyczysc":
                stan.wyczysc_dziennik()
                return self._odpowiedz(200, {"ok": True})
            if self.path == "/token":
                return self._odpowiedz(200, self._token(cialo))
            if self.path == "/odwolaj":
                if not isinstance(cialo, dict):
                    raise sc.BladScenariusza("expected an object")
                return self._odpowiedz(200, {"odwolane": stan.odwolaj(cialo)})
            if self.path == "/zatrzymaj":
                self._odpowiedz(200, {"ok": True})
                stan.stop.set()
                return None
        except sc.BladScenariusza as e:
            return self._odpowiedz(400, {"blad": str(e)})
        return self._odpowiedz(404, {"blad": "no such control path"})

    def _token(self, cialo):
        stan = self.server.stan
        if not isinstance(cialo, dict) or set(cialo) - {"email", "zycie", "exp", "zly_podpis"}:
            raise sc.BladScenariusza("token takes email, zycie, exp, zly_podpis")
        scen = stan.scen()
        email = cialo.get("email", scen["email"])
        if not isinstance(email, str):
            raise sc.BladScenariusza("email must be a string")
        zycie = cialo.get("zycie", scen["zycie_tokenu"])
        exp = cialo.get("exp")
        if not sc._liczba(zycie) or (exp is not None and not sc._liczba(exp)):
            raise sc.BladScenariusza("zycie and exp must be numbers")
        token, roszczenia = stan.wystaw(AUD_APLIKACJI, email, zycie, exp=exp)
        if cialo.get("zly_podpis"):
            glowa, tresc, podpis = token.split(".")
            token = glowa + "." + tresc + "." + tokeny.b64u(
                bytes(b ^ 0x55 for b in tokeny.b64u_odczytaj(podpis)))
        return {"token": token, "jti": roszczenia["jti"], "exp": roszczenia["exp"],
                "iat": roszczenia["iat"], "email": email}


class Serwer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--katalog", required=True, help="folder for ca.pem and gotowe.json")
    parser.add_argument("--stdin-stop", action="store_true", help="stop when stdin closes")
    parser.add_argument("--sekrety", help="folder that keeps the authority and the token "
                        "issuer's secret and record across runs (the demo's; tests leave it out)")
    args = parser.parse_args(argv)
    trwale = sekrety.otworz(args.sekrety) if args.sekrety else None

    katalog = os.path.abspath(args.katalog)
    os.makedirs(katalog, exist_ok=True)
    gotowe = os.path.join(katalog, "gotowe.json")
    if os.path.exists(gotowe):
        os.remove(gotowe)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    ca, cert, klucz = certyfikaty.zrob(katalog, list(HOSTY), trwale)
    try:
        kontekst = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        kontekst.minimum_version = ssl.TLSVersion.TLSv1_2
        kontekst.load_cert_chain(cert, klucz)
        kontekst.set_alpn_protocols(["http/1.1"])
    finally:
        certyfikaty.sprzatnij(klucz)

    stan = Stan(stop, trwale)
    proxy = Serwer(("127.0.0.1", 0), ProxyObsluga)
    proxy.stan, proxy.kontekst = stan, kontekst
    sterowanie = Serwer(("127.0.0.1", 0), SterowanieObsluga)
    sterowanie.stan = stan
    porty = {"proxy": proxy.server_address[1], "sterowanie": sterowanie.server_address[1]}
    sterowanie.porty = porty

    watki = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2},
                              daemon=True) for s in (proxy, sterowanie)]
    for w in watki:
        w.start()

    if args.stdin_stop:
        def czekaj_na_koniec_wejscia():
            # A raw read: a buffered one would hold the stdin lock at exit.
            while os.read(sys.stdin.fileno(), 4096):
                pass
            stop.set()
        threading.Thread(target=czekaj_na_koniec_wejscia, daemon=True).start()

    opis = {"proxy": porty["proxy"], "sterowanie": porty["sterowanie"], "ca": ca}
    tymczasowy = gotowe + ".tmp"
    with open(tymczasowy, "w", encoding="utf-8") as f:
        json.dump(opis, f)
    os.replace(tymczasowy, gotowe)
    sys.stdout.write(json.dumps(opis) + "\n")
    sys.stdout.flush()

    while not stop.wait(0.5):
        pass

    for s in (proxy, sterowanie):
        s.shutdown()
        s.server_close()
    try:
        os.remove(gotowe)
    except FileNotFoundError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
