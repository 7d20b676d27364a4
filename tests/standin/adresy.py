"""The gate's operator addresses: a user registers, for a fenk they operate,
an e-mail address; the gate mails it a 6-digit code (here: only counted as
mailed and shown on the control API) and takes the code back, counting the
attempts. Scenario key `adres_operatora`."""

import copy
import re
import secrets
import threading
import time

DOMYSLNY = {
    # null: every signed-in user operates every fenk offered; else
    # {fenk id: [e-mails]} (a fenk missing there has no operators).
    "operatorzy": None,
    # polls answered "nowe" before the end
    "oczekiwania": 0,
    # the state after those polls: "czeka-na-kod" (the code is awaited) or any
    # other state, with "powod"
    "koniec": "czeka-na-kod",
    "powod": "",
    # attempts at the code
    "proby": 3,
    # seconds a code stays valid; 0: already expired
    "zycie_kodu": 600,
}

OCZEKUJE = "czeka-na-kod"
POTWIERDZONY = "potwierdzony"


def domyslny():
    return copy.deepcopy(DOMYSLNY)


def _calkowita(v):
    return isinstance(v, int) and not isinstance(v, bool)


def sprawdz(v, blad):
    """The checked key (defaults filled in); raises `blad` when anything is off."""
    def wymagaj(warunek, tekst):
        if not warunek:
            raise blad("adres_operatora: " + tekst)
    wymagaj(isinstance(v, dict), "must be an object")
    obce = set(v) - set(DOMYSLNY)
    wymagaj(not obce, "unknown keys %s" % sorted(obce))
    if v.get("operatorzy") is not None:
        o = v["operatorzy"]
        wymagaj(isinstance(o, dict) and all(
            isinstance(f, str) and isinstance(e, list) and all(isinstance(x, str) for x in e)
            for f, e in o.items()), "operatorzy must be null or map fenk ids to lists of e-mails")
    if "oczekiwania" in v:
        wymagaj(_calkowita(v["oczekiwania"]) and v["oczekiwania"] >= 0, "oczekiwania must be an integer >= 0")
    if "koniec" in v:
        wymagaj(isinstance(v["koniec"], str) and v["koniec"] and v["koniec"] != "nowe",
                "koniec must be a non-empty string other than 'nowe'")
    if "powod" in v:
        wymagaj(isinstance(v["powod"], str), "powod must be a string")
    if "proby" in v:
        wymagaj(_calkowita(v["proby"]) and v["proby"] >= 1, "proby must be an integer >= 1")
    if "zycie_kodu" in v:
        wymagaj(isinstance(v["zycie_kodu"], (int, float)) and not isinstance(v["zycie_kodu"], bool)
                and v["zycie_kodu"] >= 0, "zycie_kodu must be a number of seconds >= 0")
    return {**DOMYSLNY, **copy.deepcopy(v)}


class Adresy:
    """The requests, keyed by id; one lock of its own."""

    def __init__(self):
        self.blokada = threading.Lock()
        self.prosby = {}

    def zeruj(self):
        with self.blokada:
            self.prosby = {}

    def zloz(self, ustawienia, fenk, adres, email):
        """A new request: its id; the code counts as mailed."""
        ident = "a" + secrets.token_hex(8)
        with self.blokada:
            self.prosby[ident] = {
                "id": ident, "fenk": fenk, "adres": adres, "email": email,
                "kod": "%06d" % secrets.randbelow(1000000),
                "wyslane": 1,
                "pozostalo": ustawienia["proby"],
                "wygasa": time.time() + ustawienia["zycie_kodu"],
                "odpytania": 0,
                "oczekiwania": ustawienia["oczekiwania"],
                "koniec": ustawienia["koniec"],
                "powod": ustawienia["powod"],
                "stan": "nowe",
            }
        return ident

    def _prosba(self, ident, email):
        """(request, None), or (None, (status, JSON object)) when there is no
        such request or it is someone else's; under the lock."""
        p = self.prosby.get(ident)
        if p is None:
            return None, (404, {"blad": "nie znam tej prośby"})
        if p["email"] != email:
            return None, (403, {"blad": "ta prośba należy do kogoś innego"})
        return p, None

    def odpytaj(self, ident, email):
        """(status, JSON object) of one poll."""
        with self.blokada:
            p, odmowa = self._prosba(ident, email)
            if odmowa:
                return odmowa
            p["odpytania"] += 1
            if p["stan"] == "nowe" and p["odpytania"] > p["oczekiwania"]:
                p["stan"] = p["koniec"]
            powod = p["powod"] if p["stan"] not in ("nowe", OCZEKUJE, POTWIERDZONY) else ""
            return 200, {"stan": p["stan"], "powod": powod}

    def potwierdz(self, ident, email, kod):
        """(status, JSON object) of one confirmation; every request with a
        code is an attempt."""
        with self.blokada:
            p, odmowa = self._prosba(ident, email)
            if odmowa:
                return odmowa
            if kod is None:
                return 400, {"blad": "oczekuję obiektu JSON z kluczem kod"}
            if p["koniec"] != OCZEKUJE or p["stan"] == POTWIERDZONY:
                return 409, {"blad": "nie czekam na kod"}
            if p["wygasa"] <= time.time() or p["pozostalo"] <= 0:
                return 410, {"blad": "kod wygasł" if p["pozostalo"] > 0 else "wyczerpano próby"}
            if secrets.compare_digest(p["kod"].encode(), kod.encode("utf-8", "replace")):
                p["stan"] = POTWIERDZONY
                return 200, {"stan": POTWIERDZONY}
            p["pozostalo"] -= 1
            return 403, {"blad": "zły kod", "pozostalo": p["pozostalo"]}

    def lista(self):
        with self.blokada:
            return [{k: p[k] for k in ("id", "fenk", "adres", "email", "kod", "wyslane", "pozostalo",
                                       "wygasa", "odpytania", "stan")}
                    for p in self.prosby.values()]


SCIEZKA_PROSBY = re.compile(r"/adres-operatora/([^/]+)")
SCIEZKA_POTWIERDZENIA = re.compile(r"/adres-operatora/([^/]+)/potwierdz")


def obsluz(h, scen, email, cialo_json, unquote):
    """Answers the operator API on the gate through the handler `h` (its
    `json` raises once answered); returns when the path is not one of these."""
    z = h.z
    adresy = h.server.stan.adresy
    ustawienia = scen["adres_operatora"]
    if z.sciezka == "/adres-operatora":
        if z.metoda != "POST":
            h.json(405, {"blad": "tylko POST"})
        prosba = cialo_json(z.cialo)
        if (not isinstance(prosba, dict) or not isinstance(prosba.get("fenk"), str)
                or not isinstance(prosba.get("adres"), str)):
            h.json(400, {"blad": "oczekuję obiektu JSON z kluczami fenk i adres"})
        if "@" not in prosba["adres"]:
            h.json(400, {"blad": "to nie jest adres e-mail"})
        fenk = prosba["fenk"]
        if not any(isinstance(f, dict) and f.get("fenk") == fenk for f in scen["fenki"]):
            h.json(404, {"blad": "nie masz takiego fenka"})
        operatorzy = ustawienia["operatorzy"]
        if operatorzy is not None and email not in operatorzy.get(fenk, []):
            h.json(403, {"blad": "nie jesteś operatorem tego fenka"})
        h.json(202, {"id": adresy.zloz(ustawienia, fenk, prosba["adres"], email)})
    m = SCIEZKA_POTWIERDZENIA.fullmatch(z.sciezka)
    if m:
        if z.metoda != "POST":
            h.json(405, {"blad": "tylko POST"})
        prosba = cialo_json(z.cialo)
        kod = prosba.get("kod") if isinstance(prosba, dict) else None
        h.json(*adresy.potwierdz(unquote(m.group(1)), email, kod if isinstance(kod, str) else None))
    m = SCIEZKA_PROSBY.fullmatch(z.sciezka)
    if m:
        if z.metoda not in ("GET", "HEAD"):
            h.json(405, {"blad": "tylko GET"})
        h.json(*adresy.odpytaj(unquote(m.group(1)), email))
