"""The local stand-in servers, over real HTTPS through their own proxy."""

import base64
import hashlib
import io
import json
import os
import re
import signal
import socket
import sys
import tarfile
import tempfile
import time
import unittest
from urllib.parse import parse_qs, quote, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin"))

from klient import Standin  # noqa: E402

BRAMA = "https://brama.reduz.test/"
LOGOWANIE = "https://access.reduz.test/cdn-cgi/access/login/brama.reduz.test"
S = None
_TMP = None


def setUpModule():
    global S, _TMP
    _TMP = tempfile.TemporaryDirectory(prefix="standin-test-")
    S = Standin(_TMP.name)
    S.start()


def tearDownModule():
    S.stop()
    _TMP.cleanup()


def roszczenia(token):
    tresc = token.split(".")[1]
    return json.loads(base64.urlsafe_b64decode(tresc + "=" * (-len(tresc) % 4)))


def b64u(dane):
    return base64.urlsafe_b64encode(dane).rstrip(b"=").decode()


def api(metoda, sciezka, token, cialo=None, **kw):
    naglowki = {"Accept": "application/json", "cf-access-token": token}
    dane = None
    if cialo is not None:
        naglowki["Content-Type"] = "application/json"
        dane = json.dumps(cialo).encode()
    return S.https(metoda, BRAMA + sciezka, naglowki, dane, **kw)


def ciasteczko(sloik, host):
    for c in sloik:
        if c.name == "CF_Authorization" and c.domain == host:
            return c
    return None


def zaloguj(sloik, email=None, s=None):
    """Walks the browser's road: gate page, sign-in form, back to the gate."""
    S_ = s or S
    strona = S_.https("GET", BRAMA + "moje-fenki", {"Accept": "text/html"}, ciasteczka=sloik)
    if strona.host != "access.reduz.test":
        return strona
    tekst = strona.cialo.decode()
    akcja = re.search(r'<form id="logowanie" method="post" action="([^"]+)"', tekst).group(1)
    powrot = re.search(r'id="redirect_url" name="redirect_url" value="([^"]*)"', tekst).group(1)
    if email is None:
        email = re.search(r'id="email" name="email" value="([^"]*)"', tekst).group(1)
    dane = ("email=%s&redirect_url=%s" % (quote(email), quote(powrot))).encode()
    return S_.https("POST", "https://access.reduz.test" + akcja,
                    {"Content-Type": "application/x-www-form-urlencoded"}, dane, ciasteczka=sloik)


class Proba(unittest.TestCase):
    def setUp(self):
        S.steruj("/reset", {})


class Logowanie(Proba):
    def test_logowanie_ustawia_ciasteczko_bramy(self):
        sloik = S.sloik()
        wejscie = S.https("GET", BRAMA + "moje-fenki", {"Accept": "text/html"},
                          ciasteczka=sloik, przekierowania=False)
        self.assertEqual(wejscie.status, 302)
        self.assertEqual(wejscie.naglowki["Location"],
                         LOGOWANIE + "?redirect_url=%2Fmoje-fenki")

        koniec = zaloguj(sloik, "ola@reduz.test")
        self.assertEqual((koniec.status, koniec.adres), (200, BRAMA + "moje-fenki"))
        self.assertIn('<li data-fenk="pralka">Pralka</li>', koniec.cialo.decode())
        c = ciasteczko(sloik, "brama.reduz.test")
        self.assertIsNotNone(c, [(x.name, x.domain) for x in sloik])
        self.assertTrue(c.secure)
        glowa = json.loads(base64.urlsafe_b64decode(c.value.split(".")[0] + "=="))
        self.assertEqual(glowa["alg"], "HS256")
        r = roszczenia(c.value)
        self.assertEqual(r["email"], "ola@reduz.test")
        self.assertTrue(all(isinstance(r[k], int) for k in ("exp", "iat")))
        self.assertIsInstance(r["sub"], str)
        self.assertEqual(r["exp"] - r["iat"], 3600)

        lista = api("GET", "moje-fenki", c.value)
        self.assertEqual(lista.status, 200)
        self.assertEqual(lista.json()["email"], "ola@reduz.test")

    def test_sesja_dostepu_nie_jest_tokenem_bramy(self):
        sloik = S.sloik()
        zaloguj(sloik)
        sesja = ciasteczko(sloik, "access.reduz.test")
        self.assertIsNotNone(sesja)
        self.assertEqual(api("GET", "moje-fenki", sesja.value).status, 403)

    def test_zycie_tokenu_z_scenariusza(self):
        S.steruj("/scenariusz", {"zycie_tokenu": 300})
        sloik = S.sloik()
        zaloguj(sloik)
        c = ciasteczko(sloik, "brama.reduz.test")
        r = roszczenia(c.value)
        self.assertEqual(r["exp"] - r["iat"], 300)
        self.assertLessEqual(c.expires - r["iat"], 300)

    def test_ciche_odswiezenie(self):
        for odswiezanie, host_konca in ((True, "brama.reduz.test"), (False, "access.reduz.test")):
            with self.subTest(odswiezanie=odswiezanie):
                S.steruj("/reset", {"odswiezanie": odswiezanie})
                sloik = S.sloik()
                zaloguj(sloik)
                stary = ciasteczko(sloik, "brama.reduz.test").value
                S.steruj("/odwolaj", {"token": stary})
                self.assertEqual(api("GET", "moje-fenki", stary).status, 403)

                strona = S.https("GET", BRAMA + "moje-fenki", {"Accept": "text/html"},
                                 ciasteczka=sloik)
                self.assertEqual((strona.status, strona.host), (200, host_konca))
                nowy = ciasteczko(sloik, "brama.reduz.test").value
                if odswiezanie:
                    self.assertNotEqual(nowy, stary)
                    self.assertEqual(api("GET", "moje-fenki", nowy).status, 200)
                else:
                    self.assertIn('id="zaloguj"', strona.cialo.decode())

    def test_wylogowanie_konczy_token_i_sesje(self):
        sloik = S.sloik()
        zaloguj(sloik)
        token = ciasteczko(sloik, "brama.reduz.test").value
        strona = S.https("GET", BRAMA + "cdn-cgi/access/logout", ciasteczka=sloik)
        self.assertEqual((strona.status, strona.host), (200, "brama.reduz.test"))
        self.assertIn('id="wylogowano"', strona.cialo.decode())
        self.assertIsNone(ciasteczko(sloik, "brama.reduz.test"))
        self.assertEqual(api("GET", "moje-fenki", token).status, 403)
        # The access session ended too: the next visit asks for the e-mail again.
        ponownie = S.https("GET", BRAMA + "moje-fenki", {"Accept": "text/html"}, ciasteczka=sloik)
        self.assertEqual(ponownie.host, "access.reduz.test")
        self.assertIn('id="zaloguj"', ponownie.cialo.decode())

    def test_powrot_po_logowaniu_zostaje_na_bramie(self):
        for powrot, oczekiwany in (("/moje-fenki", "/moje-fenki"),
                                   ("https://example.com/", "/"),
                                   ("//example.com/x", "/")):
            with self.subTest(powrot=powrot):
                dane = ("email=ala%%40reduz.test&redirect_url=%s" % quote(powrot, safe="")).encode()
                odp = S.https("POST", LOGOWANIE, {"Content-Type": "application/x-www-form-urlencoded"},
                              dane, ciasteczka=S.sloik(), przekierowania=False)
                self.assertEqual(odp.status, 302)
                dalej = urlsplit(odp.naglowki["Location"])
                self.assertEqual((dalej.hostname, dalej.path),
                                 ("brama.reduz.test", "/cdn-cgi/access/authorized"))
                self.assertEqual(parse_qs(dalej.query)["redirect_url"], [oczekiwany])

    def test_kod_logowania_dziala_raz(self):
        odp = S.https("POST", LOGOWANIE, {"Content-Type": "application/x-www-form-urlencoded"},
                      b"email=ala%40reduz.test&redirect_url=%2F", przekierowania=False)
        adres = odp.naglowki["Location"]
        self.assertEqual(S.https("GET", adres, przekierowania=False).status, 302)
        self.assertEqual(S.https("GET", adres, przekierowania=False).status, 403)

    def test_formularz_odmawia(self):
        S.steruj("/scenariusz", {"logowanie": False})
        odp = zaloguj(S.sloik())
        self.assertEqual((odp.status, odp.host), (403, "access.reduz.test"))

    def test_strona_logowania_w_jezyku_przegladarki(self):
        # (Accept-Language, the page's language, a word of its button)
        for naglowek, jezyk, przycisk in (
                ("pl-PL,pl;q=0.9,en;q=0.8", "pl", "Zaloguj"),
                ("en-US,en;q=0.9", "en", "Sign in"),
                ("de-DE,de;q=0.9,pl;q=0.5", "pl", "Zaloguj"),
                ("en;q=0.4, pl;q=0.6", "pl", "Zaloguj"),
                ("pl;q=0, en", "en", "Sign in"),
                ("de-DE", "en", "Sign in"),
                (None, "en", "Sign in")):
            with self.subTest(naglowek=naglowek):
                naglowki = {"Accept": "text/html"}
                if naglowek is not None:
                    naglowki["Accept-Language"] = naglowek
                strona = S.https("GET", BRAMA + "moje-fenki", naglowki, ciasteczka=S.sloik())
                self.assertEqual((strona.status, strona.host), (200, "access.reduz.test"))
                tekst = strona.cialo.decode()
                self.assertIn('<html lang="%s">' % jezyk, tekst)
                self.assertRegex(tekst, r'<button type="submit" id="zaloguj">%s</button>' % przycisk)
                self.assertIn("<style>", tekst)  # it looks like a sign-in page
                # What a browser and the tests fill in stays where it was.
                for znacznik in ('<form id="logowanie" method="post"', 'id="redirect_url"',
                                 'id="email" name="email" value="ala@reduz.test"'):
                    self.assertIn(znacznik, tekst)
                # An address that is not one is refused in the same language.
                odp = S.https("POST", LOGOWANIE, {"Content-Type": "application/x-www-form-urlencoded",
                                                  **naglowki}, b"email=nie&redirect_url=%2F")
                self.assertIn('<html lang="%s">' % jezyk, odp.cialo.decode())
                self.assertIn('id="blad"', odp.cialo.decode())


class Lista(Proba):
    def test_lista_z_waznym_tokenem(self):
        fenki = [{"fenk": "a", "nazwa": "Ą", "sigil": "*", "lore": "x"}, {"fenk": "b", "nazwa": "B"}]
        S.steruj("/scenariusz", {"fenki": fenki})
        t = S.token(email="ewa@reduz.test")
        odp = api("GET", "moje-fenki", t["token"])
        self.assertEqual(odp.status, 200)
        self.assertEqual(odp.naglowki.get_content_type(), "application/json")
        j = odp.json()
        self.assertEqual((j["reduz"], j["email"]), (fenki, "ewa@reduz.test"))
        self.assertRegex(j["stan_na"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

    def test_stan_na(self):
        for stan_na in ("2026-01-02T10:05:00+01:00", None):
            with self.subTest(stan_na=stan_na):
                S.steruj("/scenariusz", {"stan_na": stan_na})
                j = api("GET", "moje-fenki", S.token()["token"]).json()
                self.assertEqual(j.get("stan_na"), stan_na)

    def test_odmowy_tokenu(self):
        wazny = S.token()["token"]
        glowa, tresc, _ = wazny.split(".")
        bez_podpisu = b64u(b'{"alg":"none","typ":"JWT"}') + "." + tresc + "."
        odwolany = S.token()["token"]
        S.steruj("/odwolaj", {"token": odwolany})
        przypadki = [
            ("wygasly", S.token(zycie=-5)["token"]),
            ("odwolany", odwolany),
            ("zly_podpis", S.token(zly_podpis=True)["token"]),
            ("zly_podpis", bez_podpisu),
            ("zly_podpis", glowa + "." + b64u(json.dumps(dict(
                roszczenia(wazny), exp=4102444800)).encode()) + "." + wazny.split(".")[2]),
            ("pusty", ""),
            ("zly", "to-nie-jest-token"),
        ]
        for stan_tokenu, token in przypadki:
            with self.subTest(stan_tokenu=stan_tokenu, token=token[:24]):
                od = S.steruj("/dziennik")["nastepny"]
                self.assertEqual(api("GET", "moje-fenki", token).status, 403)
                wpis = S.dziennik(od=od)[-1]
                self.assertEqual(wpis["stan_tokenu"], stan_tokenu)
        self.assertEqual(api("GET", "moje-fenki", wazny).status, 200)

    def test_rodzaj_odmowy_api(self):
        for tryb, status in (("401", 401), ("403", 403), ("logowanie", 302)):
            with self.subTest(tryb=tryb):
                S.steruj("/scenariusz", {"odmowa_api": tryb})
                odp = api("GET", "moje-fenki", "", przekierowania=False)
                self.assertEqual(odp.status, status)
                if status == 302:
                    self.assertEqual(odp.naglowki["Location"],
                                     LOGOWANIE + "?redirect_url=%2Fmoje-fenki")
                    dalej = api("GET", "moje-fenki", "")
                    self.assertEqual((dalej.status, dalej.host), (200, "access.reduz.test"))

    def test_nastepne_n_zapytan_odmowa(self):
        token = S.token()["token"]
        S.steruj("/scenariusz", {"reguly": [
            {"rodzaj": "api", "sciezka": "/moje-fenki", "ile": 2, "status": 403}]})
        statusy = [api("GET", "moje-fenki", token).status for _ in range(3)]
        self.assertEqual(statusy, [403, 403, 200])

    def test_przekierowanie_do_logowania_z_waznym_tokenem(self):
        token = S.token()["token"]
        S.steruj("/scenariusz", {"reguly": [{"rodzaj": "api", "przekieruj": "logowanie"}]})
        odp = api("GET", "moje-fenki", token, przekierowania=False)
        self.assertEqual(odp.status, 302)
        self.assertTrue(odp.naglowki["Location"].startswith(LOGOWANIE + "?redirect_url="))
        koniec = api("GET", "moje-fenki", token)
        self.assertEqual((koniec.status, koniec.host), (200, "access.reduz.test"))
        # A browser request is not an API request: the rule leaves it alone.
        strona = S.https("GET", BRAMA + "cdn-cgi/access/logout")
        self.assertEqual(strona.host, "brama.reduz.test")

    def test_zle_cialo_i_zerwanie(self):
        token = S.token()["token"]
        S.steruj("/scenariusz", {"reguly": [
            {"sciezka": "/moje-fenki", "ile": 1, "status": 200, "cialo": "[1,", "typ": "application/json"},
            {"sciezka": "/moje-fenki", "ile": 1, "tylko_z_sesja": True, "zerwij": True}]})
        self.assertEqual(api("GET", "moje-fenki", token).cialo, b"[1,")
        self.assertEqual(api("GET", "moje-fenki", "").status, 403)
        with self.assertRaises(OSError):
            api("GET", "moje-fenki", token)
        self.assertEqual(api("GET", "moje-fenki", token).status, 200)

    def test_opoznienie(self):
        S.steruj("/scenariusz", {"reguly": [{"sciezka": "/moje-fenki", "opoznienie": 0.3}]})
        poczatek = time.monotonic()
        odp = api("GET", "moje-fenki", S.token()["token"])
        self.assertEqual(odp.status, 200)
        self.assertGreaterEqual(time.monotonic() - poczatek, 0.3)

    def test_zle_scenariusze(self):
        for zly in ({"fenkii": []}, {"odmowa_api": "500"}, {"reguly": [{"status": "403"}]},
                    {"reguly": [{"sciezka": "/x", "ile": 0}]}, {"odbior": {"czekaj": 1}},
                    {"archiwum": {"suma": "moze"}}, {"chronione": ["example.com"]}):
            with self.subTest(zly=zly):
                with self.assertRaisesRegex(RuntimeError, "400"):
                    S.steruj("/scenariusz", zly)


class Wjazd(Proba):
    def test_wjazd_do_kuponu(self):
        S.steruj("/scenariusz", {"odbior": {"oczekiwania": 2}})
        token = S.token()["token"]
        wjazd = api("POST", "wjazd", token, {"fenk": "suszarka"})
        self.assertEqual(wjazd.status, 202)
        ident = wjazd.json()["id"]
        statusy = [api("POST", "wjazd/%s/odbior" % ident, token).status for _ in range(3)]
        self.assertEqual(statusy, [202, 202, 200])
        odbior = api("POST", "wjazd/%s/odbior" % ident, token).json()
        self.assertTrue(odbior["kupon"])
        self.assertEqual(odbior["kupon_url"], BRAMA + "kupon/" + ident)

    def test_odmowy_wjazdu(self):
        token = S.token()["token"]
        for cialo, tok, status in (({"fenk": "nieznany"}, token, 404),
                                   ({"inne": "x"}, token, 400),
                                   ({"fenk": "pralka"}, "", 403)):
            with self.subTest(cialo=cialo, token=bool(tok)):
                self.assertEqual(api("POST", "wjazd", tok, cialo).status, status)

    def test_odbior_odmowa(self):
        token = S.token()["token"]
        for odbior, status, tresc in (
                ({"odmowa": {"status": 409, "powod": "brak miejsc"}}, 409, {"powod": "brak miejsc"}),
                ({"odmowa": {}}, 403, {}),
                ({"kupon_url": False}, 200, None)):
            with self.subTest(odbior=odbior):
                S.steruj("/scenariusz", {"odbior": odbior})
                ident = api("POST", "wjazd", token, {"fenk": "pralka"}).json()["id"]
                odp = api("POST", "wjazd/%s/odbior" % ident, token)
                self.assertEqual(odp.status, status)
                if tresc is None:
                    self.assertEqual(list(odp.json()), ["kupon"])
                else:
                    self.assertEqual(odp.json(), tresc)

    def test_odbior_cudzego_wjazdu(self):
        ident = api("POST", "wjazd", S.token()["token"], {"fenk": "pralka"}).json()["id"]
        obcy = S.token(email="obcy@reduz.test")["token"]
        self.assertEqual(api("POST", "wjazd/%s/odbior" % ident, obcy).status, 403)
        self.assertEqual(api("POST", "wjazd/nieznany/odbior", obcy).status, 404)

    def _kupon(self, fenk="pralka"):
        token = S.token()["token"]
        ident = api("POST", "wjazd", token, {"fenk": fenk}).json()["id"]
        return api("POST", "wjazd/%s/odbior" % ident, token).json()

    def test_pobranie_kuponu(self):
        k = self._kupon()
        odp = S.https("GET", k["kupon_url"], {"X-Fenk-Kupon": k["kupon"]})
        self.assertEqual(odp.status, 200)
        self.assertEqual(odp.naglowki.get_content_type(), "application/gzip")
        self.assertEqual(odp.naglowki["X-Fenk-SHA256"], hashlib.sha256(odp.cialo).hexdigest())
        with tarfile.open(fileobj=io.BytesIO(odp.cialo), mode="r:gz") as tar:
            czlony = tar.getmembers()
            self.assertEqual(czlony[0].name, "fenk.json")
            for c in czlony:
                self.assertTrue(c.isfile() or c.isdir(), c.name)
                self.assertFalse(c.name.startswith("/") or ".." in c.name.split("/"), c.name)
                self.assertTrue(c.name == "fenk.json" or c.name.startswith("pliki"), c.name)
            opis = json.load(tar.extractfile("fenk.json"))
        self.assertEqual(opis["schema"], "reduz.fenk/v1")
        self.assertEqual((opis["fenk"], opis["nazwa"], opis["lore"]), ("pralka", "Pralka", "reduz"))
        self.assertIsInstance(opis["persona"], str)
        self.assertIn("pliki/README.md", [c.name for c in czlony])

    def test_zly_kupon(self):
        k = self._kupon()
        inny = self._kupon("suszarka")
        for naglowki in ({"X-Fenk-Kupon": "zly"}, {}, {"X-Fenk-Kupon": inny["kupon"]}):
            with self.subTest(naglowki=naglowki):
                odp = S.https("GET", k["kupon_url"], naglowki)
                self.assertEqual(odp.status, 403)
                self.assertIsInstance(odp.json()["powod"], str)
        S.steruj("/scenariusz", {"zycie_kuponu": 0})
        wygasly = self._kupon()
        odp = S.https("GET", wygasly["kupon_url"], {"X-Fenk-Kupon": wygasly["kupon"]})
        self.assertEqual((odp.status, odp.json()), (403, {"powod": "kupon wygasł"}))

    def test_archiwum_na_zyczenie(self):
        S.steruj("/scenariusz", {"archiwa": {"pralka": {
            "suma": "zla", "fenk_json": {"fenk": "inny", "lore": None},
            "pliki": {"a/b.txt": "b"},
            "dodatkowe": [{"nazwa": "../poza"}, {"nazwa": "pliki/l", "typ": "dowiazanie",
                                                   "cel": "/etc"}]}}})
        k = self._kupon()
        odp = S.https("GET", k["kupon_url"], {"X-Fenk-Kupon": k["kupon"]})
        self.assertNotEqual(odp.naglowki["X-Fenk-SHA256"], hashlib.sha256(odp.cialo).hexdigest())
        with tarfile.open(fileobj=io.BytesIO(odp.cialo), mode="r:gz") as tar:
            self.assertEqual([c.name for c in tar.getmembers()],
                             ["fenk.json", "pliki", "pliki/a", "pliki/a/b.txt", "../poza", "pliki/l"])
            self.assertTrue(tar.getmember("pliki/l").issym())
            opis = json.load(tar.extractfile("fenk.json"))
        self.assertEqual(opis["fenk"], "inny")
        self.assertNotIn("lore", opis)
        inny = self._kupon("suszarka")
        odp = S.https("GET", inny["kupon_url"], {"X-Fenk-Kupon": inny["kupon"]})
        self.assertEqual(odp.naglowki["X-Fenk-SHA256"], hashlib.sha256(odp.cialo).hexdigest())


OKNO = "https://okno.reduz.test"


class Okno(Proba):
    def strona(self, sciezka):
        return S.https("GET", OKNO + sciezka, {"Accept": "text/html"})

    def test_strony(self):
        # path, status, what the body holds
        for sciezka, status, zawiera in (
                ("/brosk/czlek", 200, ['id="obcy" href="https://example.com/swiat"',
                                       'id="nowe" href="/brosk/strona" target="_blank"',
                                       'href="x-fenk://sesja?fenk=pralka&amp;kwit=reduz/pralka%2312"',
                                       '<iframe id="ramka" src="/brosk/ramka">']),
                ("/brosk/strona", 200, ['id="strona"']),
                ("/brosk/odjazd", 200, ["https://example.com/odjazd", "2000"]),
                ("/brosk/fenk-skryptem", 200, ['location.href="x-fenk://sesja?fenk=pralka&kwit=reduz/pralka%2313"']),
                ("/brosk/okienko", 200, ["window.open('https://example.com/okienko')"]),
                ("/brosk/ramka", 200, ['id="obcy-w-ramce" href="https://example.com/swiat"']),
                ("/brosk/403", 403, ["Odmowa 403"]),
                ("/brosk/401", 401, ["Odmowa 401"]),
                ("/brosk/nie-ma", 404, [])):
            with self.subTest(sciezka=sciezka):
                odp = self.strona(sciezka)
                self.assertEqual(odp.status, status)
                tekst = odp.cialo.decode()
                for z in zawiera:
                    self.assertIn(z, tekst)

    def test_kontrakt_obcego_pochodzenia_przed_wlasnym(self):
        tekst = self.strona("/brosk/czlek").cialo.decode()
        linki = re.findall(r'<link rel="alternate" type="application/json" href="([^"]+)">', tekst)
        self.assertEqual(linki, ["https://brama.reduz.test/brosk/nav.json", "/brosk/nav.json"])

    def test_kontrakt(self):
        # scenario value of nav, status, body
        inny = {"schema": "inny/v1"}
        for nav, status, cialo in ((None, 404, None), (inny, 200, inny), ("[1,", 200, b"[1,")):
            with self.subTest(nav=nav):
                S.steruj("/scenariusz", {"okno": {"nav": nav}})
                odp = S.https("GET", OKNO + "/brosk/nav.json", {"Accept": "application/json"})
                self.assertEqual(odp.status, status)
                if isinstance(cialo, dict):
                    self.assertEqual(odp.json(), cialo)
                elif cialo is not None:
                    self.assertEqual(odp.cialo, cialo)
        S.steruj("/reset", {})
        d = S.https("GET", OKNO + "/brosk/nav.json", {"Accept": "application/json"}).json()
        self.assertEqual(d["schema"], "okno.nav/v1")
        self.assertEqual(set(d["lore"]), {"wybrane", "visual_tokens_missing", "akcent", "papier", "sigil", "rod"})
        self.assertEqual(len(d["lore"]["rod"]), 6)

    def test_reguly_i_dostep(self):
        S.steruj("/scenariusz", {"reguly": [{"host": "okno.reduz.test", "sciezka": "/brosk/strona",
                                             "ile": 1, "status": 503}]})
        self.assertEqual(self.strona("/brosk/strona").status, 503)
        self.assertEqual(self.strona("/brosk/strona").status, 200)
        S.steruj("/scenariusz", {"chronione": ["okno.reduz.test"]})
        odp = S.https("GET", OKNO + "/brosk/czlek", {"Accept": "text/html"}, przekierowania=False)
        self.assertEqual(odp.status, 302)
        self.assertTrue(odp.naglowki["Location"].startswith(
            "https://access.reduz.test/cdn-cgi/access/login/okno.reduz.test"))
        sloik = S.sloik()
        strona = S.https("GET", OKNO + "/brosk/czlek", {"Accept": "text/html"}, ciasteczka=sloik)
        self.assertEqual(strona.host, "access.reduz.test")

    def test_zle_scenariusze(self):
        for zly in ({"okno": []}, {"okno": {"nav": 3}}, {"okno": {"kontrakt": {}}}):
            with self.subTest(zly=zly):
                with self.assertRaisesRegex(RuntimeError, "400"):
                    S.steruj("/scenariusz", zly)


class Proxy(Proba):
    def _surowe(self, zapytanie):
        with socket.create_connection(("127.0.0.1", S.proxy), timeout=10) as gniazdo:
            gniazdo.sendall(zapytanie)
            return gniazdo.recv(4096).split(b"\r\n")[0]

    def test_tylko_hosty_zastepcze(self):
        for zapytanie, status in (
                (b"CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n", b"403"),
                (b"CONNECT brama.reduz.test:80 HTTP/1.1\r\nHost: brama.reduz.test\r\n\r\n", b"403"),
                (b"GET http://brama.reduz.test/ HTTP/1.1\r\nHost: brama.reduz.test\r\n\r\n", b"405"),
                (b"CONNECT BRAMA.reduz.test:443 HTTP/1.1\r\nHost: x\r\n\r\n", b"200")):
            with self.subTest(zapytanie=zapytanie[:40]):
                self.assertEqual(self._surowe(zapytanie).split(b" ")[1], status)
        odmowy = [w["cel"] for w in S.dziennik() if w.get("wynik") == "odmowa"]
        self.assertEqual(odmowy, ["example.com:443", "brama.reduz.test:80",
                                  "http://brama.reduz.test/"])

    def test_nasluch_tylko_na_petli(self):
        for port in (S.proxy, S.sterowanie):
            with self.subTest(port=port):
                with socket.socket() as s:
                    with self.assertRaises(OSError):
                        s.bind(("127.0.0.1", port))

    def test_dziennik_mowi_ktore_hosty_dostaly_token(self):
        token = S.token()["token"]
        api("GET", "moje-fenki", token)
        S.https("GET", LOGOWANIE + "?redirect_url=%2F", {"Accept": "text/html"})
        wpisy = [w for w in S.dziennik() if w.get("rodzaj") != "proxy"]
        self.assertEqual([(w["host"], w["cf-access-token"], w["stan_tokenu"]) for w in wpisy],
                         [("brama.reduz.test", True, "wazny"), ("access.reduz.test", False, "brak")])
        self.assertEqual(wpisy[0]["naglowki"]["accept"], "application/json")
        self.assertNotIn(token, json.dumps(wpisy))


class Sekrety(unittest.TestCase):
    """The demo keeps its authority and the token issuer's state across runs;
    tests, by default, make throwaway ones at every run."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="standin-sekrety-")
        self.addCleanup(self._tmp.cleanup)
        self.katalog = os.path.join(self._tmp.name, "standin")
        self.sekrety = os.path.join(self._tmp.name, "sekrety")

    def uruchom(self, sekrety=True):
        s = Standin(self.katalog, sekrety=self.sekrety if sekrety else None)
        s.start()
        self.addCleanup(s.stop)
        return s

    def bajty(self, nazwa):
        with open(os.path.join(self.katalog, nazwa), "rb") as f:
            return f.read()

    def test_sesja_przetrwa_ponowne_uruchomienie(self):
        s = self.uruchom()
        sloik = s.sloik()
        zaloguj(sloik, "ola@reduz.test", s=s)
        token = ciasteczko(sloik, "brama.reduz.test").value
        wylogowany = s.token(email="ewa@reduz.test")["token"]
        s.steruj("/odwolaj", {"token": wylogowany})
        ca = self.bajty("ca.pem")
        s.stop()

        s = self.uruchom()
        self.assertEqual(self.bajty("ca.pem"), ca)   # the web engine's trust still holds
        naglowki = {"Accept": "application/json"}
        odp = s.https("GET", BRAMA + "moje-fenki", dict(naglowki, **{"cf-access-token": token}))
        self.assertEqual((odp.status, odp.json()["email"]), (200, "ola@reduz.test"))
        odp = s.https("GET", BRAMA + "moje-fenki", dict(naglowki, **{"cf-access-token": wylogowany}))
        self.assertEqual(odp.status, 403)
        # The access session of the earlier run still refreshes the gate token silently.
        s.steruj("/odwolaj", {"token": token})
        strona = s.https("GET", BRAMA + "moje-fenki", {"Accept": "text/html"}, ciasteczka=sloik)
        self.assertEqual((strona.status, strona.host), (200, "brama.reduz.test"))
        self.assertNotEqual(ciasteczko(sloik, "brama.reduz.test").value, token)

        # Only we can read what is kept, and no key lies beside the public certificates.
        self.assertEqual(os.stat(self.sekrety).st_mode & 0o777, 0o700)
        nazwy = sorted(os.listdir(self.sekrety))
        self.assertEqual(nazwy, ["ca.pem", "hosty.json", "serwer.key", "serwer.pem", "tokeny.json"])
        for n in nazwy:
            self.assertEqual(os.stat(os.path.join(self.sekrety, n)).st_mode & 0o777, 0o600, n)
        self.assertFalse([n for n in os.listdir(self.katalog) if n.endswith(".key")])

    def test_bez_sekretow_kazde_uruchomienie_od_nowa(self):
        s = self.uruchom(sekrety=False)
        token = s.token()["token"]
        ca = self.bajty("ca.pem")
        s.stop()
        s = self.uruchom(sekrety=False)
        self.assertNotEqual(self.bajty("ca.pem"), ca)
        odp = s.https("GET", BRAMA + "moje-fenki", {"Accept": "application/json", "cf-access-token": token})
        self.assertEqual(odp.status, 403)
        self.assertFalse(os.path.exists(self.sekrety))

    def test_zepsute_sekrety_zaczynaja_od_nowa(self):
        # (file, what is written in its place)
        for nazwa, tresc in (("tokeny.json", b"{"), ("tokeny.json", b'{"sekret": "00"}'),
                             ("tokeny.json", b"[]"), ("serwer.pem", b"nie certyfikat"),
                             ("hosty.json", b'{"hosty": ["inny.test"]}')):
            with self.subTest(nazwa=nazwa, tresc=tresc):
                s = self.uruchom()
                token = s.token()["token"]
                ca = self.bajty("ca.pem")
                s.stop()
                with open(os.path.join(self.sekrety, nazwa), "wb") as f:
                    f.write(tresc)
                s = self.uruchom()
                odp = s.https("GET", BRAMA + "moje-fenki",
                              {"Accept": "application/json", "cf-access-token": token})
                # A broken record of tokens forgets them; broken certificates are made anew.
                if nazwa == "tokeny.json":
                    self.assertEqual(odp.status, 403)
                else:
                    self.assertNotEqual(self.bajty("ca.pem"), ca)
                    self.assertEqual(odp.status, 200)
                self.assertEqual(s.token()["email"], "ala@reduz.test")
                s.stop()


class AdresOperatora(Proba):
    """The operator address: submit, polls, the code and its attempts."""

    def _zloz(self, token, fenk="pralka", adres="ola@firma.test"):
        return api("POST", "adres-operatora", token, {"fenk": fenk, "adres": adres})

    def _kod(self, ident):
        return next(a for a in S.steruj("/adresy")["adresy"] if a["id"] == ident)

    def test_cala_droga(self):
        S.steruj("/scenariusz", {"adres_operatora": {"oczekiwania": 2}})
        token = S.token()["token"]
        odp = self._zloz(token)
        self.assertEqual(odp.status, 202)
        ident = odp.json()["id"]
        wpis = self._kod(ident)
        self.assertRegex(wpis["kod"], r"^[0-9]{6}$")
        self.assertEqual((wpis["wyslane"], wpis["pozostalo"], wpis["adres"]), (1, 3, "ola@firma.test"))
        self.assertGreater(wpis["wygasa"], time.time())
        stany = [api("GET", "adres-operatora/" + ident, token).json() for _ in range(3)]
        self.assertEqual(stany, [{"stan": "nowe", "powod": ""}] * 2 + [{"stan": "czeka-na-kod", "powod": ""}])
        zly = "000000" if wpis["kod"] != "000000" else "111111"
        odp = api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kod": zly})
        self.assertEqual((odp.status, odp.json()["pozostalo"]), (403, 2))
        self.assertIsInstance(odp.json()["blad"], str)
        odp = api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kod": wpis["kod"]})
        self.assertEqual(odp.status, 200)
        self.assertEqual(api("GET", "adres-operatora/" + ident, token).json()["stan"], "potwierdzony")
        odp = api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kod": wpis["kod"]})
        self.assertEqual(odp.status, 409)
        self.assertEqual(self._kod(ident)["stan"], "potwierdzony")

    def test_odmowy_zlozenia(self):
        token = S.token()["token"]
        operatorzy = {"operatorzy": {"pralka": ["ala@reduz.test"], "suszarka": ["kto@reduz.test"]}}
        for scen, cialo, status in (
                ({}, {"fenk": "pralka", "adres": "bez-malpy"}, 400),
                ({}, {"fenk": "pralka"}, 400),
                ({}, {"fenk": 1, "adres": "a@b"}, 400),
                ({}, "nie obiekt", 400),
                ({}, {"fenk": "nieznany", "adres": "a@b"}, 404),
                (operatorzy, {"fenk": "suszarka", "adres": "a@b"}, 403),
                (operatorzy, {"fenk": "pralka", "adres": "a@b"}, 202),
                ({"operatorzy": {}}, {"fenk": "pralka", "adres": "a@b"}, 403)):
            with self.subTest(scen=scen, cialo=cialo):
                S.steruj("/scenariusz", {"adres_operatora": scen})
                odp = api("POST", "adres-operatora", token, cialo)
                self.assertEqual(odp.status, status)
                self.assertIsInstance(odp.json()["id" if status == 202 else "blad"], str)

    def test_cudza_i_nieznana_prosba(self):
        ident = self._zloz(S.token()["token"]).json()["id"]
        obcy = S.token(email="obcy@reduz.test")["token"]
        for sciezka, cialo in (("adres-operatora/%s", None), ("adres-operatora/%s/potwierdz", {"kod": "123456"})):
            with self.subTest(sciezka=sciezka):
                metoda = "GET" if cialo is None else "POST"
                self.assertEqual(api(metoda, sciezka % ident, obcy, cialo).status, 403)
                self.assertEqual(api(metoda, sciezka % "a-nieznany", obcy, cialo).status, 404)
        self.assertEqual(self._kod(ident)["pozostalo"], 3)
        self.assertEqual(self._kod(ident)["odpytania"], 0)

    def test_koniec_z_powodem(self):
        S.steruj("/scenariusz", {"adres_operatora": {"koniec": "nie-umiem", "powod": "brak skrzynki"}})
        token = S.token()["token"]
        ident = self._zloz(token).json()["id"]
        self.assertEqual(api("GET", "adres-operatora/" + ident, token).json(),
                         {"stan": "nie-umiem", "powod": "brak skrzynki"})
        odp = api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kod": self._kod(ident)["kod"]})
        self.assertEqual(odp.status, 409)

    def test_proby_i_wygasniecie(self):
        token = S.token()["token"]
        for scen, zle, status in (
                ({"proby": 2}, 2, 410),          # the attempts are used up: even the right code is refused
                ({"zycie_kodu": 0}, 0, 410),     # already expired
                ({"proby": 2}, 1, 200)):
            with self.subTest(scen=scen, zle=zle):
                S.steruj("/scenariusz", {"adres_operatora": scen})
                ident = self._zloz(token).json()["id"]
                kod = self._kod(ident)["kod"]
                zly = "000000" if kod != "000000" else "111111"
                pozostalo = [api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kod": zly}).json()
                             .get("pozostalo") for _ in range(zle)]
                self.assertEqual(pozostalo, list(range(scen.get("proby", 3) - 1, scen.get("proby", 3) - 1 - zle, -1)))
                self.assertEqual(api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kod": kod}).status,
                                 status)
        S.steruj("/scenariusz", {"adres_operatora": {}})
        ident = self._zloz(token).json()["id"]
        self.assertEqual(api("POST", "adres-operatora/%s/potwierdz" % ident, token, {"kd": "1"}).status, 400)
        self.assertEqual(self._kod(ident)["pozostalo"], 3)  # a bad body is no attempt

    def test_id_w_sciezce_zakodowane(self):
        token = S.token()["token"]
        self.assertEqual(api("GET", "adres-operatora/a%2F..", token).status, 404)
        self.assertEqual(api("GET", "adres-operatora/a/b", token).status, 404)

    def test_bez_tokenu_odmowa_dostepu(self):
        odp = api("POST", "adres-operatora", "", {"fenk": "pralka", "adres": "a@b"})
        self.assertEqual(odp.status, 403)
        self.assertEqual(S.steruj("/adresy")["adresy"], [])

    def test_zle_scenariusze(self):
        for zle in ({"x": 1}, {"oczekiwania": -1}, {"oczekiwania": True}, {"koniec": "nowe"}, {"koniec": ""},
                    {"powod": 1}, {"proby": 0}, {"zycie_kodu": -1}, {"zycie_kodu": "1"},
                    {"operatorzy": ["ala"]}, {"operatorzy": {"pralka": "ala"}}, []):
            with self.subTest(zle=zle):
                with self.assertRaises(RuntimeError):
                    S.steruj("/scenariusz", {"adres_operatora": zle})
        self.assertEqual(S.steruj("/scenariusz", {"adres_operatora": {"proby": 5}})["adres_operatora"]["proby"], 5)
        S.steruj("/reset", {})
        self.assertEqual(S.steruj("/scenariusz")["adres_operatora"]["proby"], 3)


class Zatrzymanie(unittest.TestCase):
    def test_zatrzymanie(self):
        for sposob in ("stdin", "sigterm", "sterowanie"):
            with self.subTest(sposob=sposob), tempfile.TemporaryDirectory() as katalog:
                s = Standin(katalog)
                s.start()
                with open(os.path.join(katalog, "gotowe.json")) as f:
                    self.assertEqual(json.load(f), s.opis)
                self.assertEqual(s.opis["ca"], os.path.join(katalog, "ca.pem"))
                self.assertFalse([n for n in os.listdir(katalog) if n.endswith(".key")])
                if sposob == "sigterm":
                    s.proces.send_signal(signal.SIGTERM)
                elif sposob == "sterowanie":
                    s.steruj("/zatrzymaj", {})
                if sposob != "stdin":
                    self.assertEqual(s.proces.wait(10), 0)
                self.assertEqual(s.stop(), 0)
                self.assertFalse(os.path.exists(os.path.join(katalog, "gotowe.json")))


if __name__ == "__main__":
    unittest.main()
