"""The scriptable behaviour of the stand-ins: defaults and a strict check of
what the control API is given (a typo must fail loudly, not be ignored)."""

import copy

import adresy
import okno
from archiwum import TYPY as TYPY_CZLONOW

BRAMA = "brama.reduz.test"
ACCESS = "access.reduz.test"
POBIERANIE = "pobieranie.reduz.test"
OKNO = "okno.reduz.test"
HOSTY = (BRAMA, ACCESS, POBIERANIE, OKNO)

ODMOWY = ("401", "403", "logowanie")

DOMYSLNY = {
    "email": "ala@reduz.test",
    "fenki": [
        {"fenk": "pralka", "nazwa": "Pralka", "sigil": "🧺", "lore": "reduz"},
        {"fenk": "suszarka", "nazwa": "Suszarka"},
    ],
    "stan_na": "teraz",
    "zycie_tokenu": 3600,
    "zycie_sesji": 86400,
    "odswiezanie": True,
    "logowanie": True,
    "odmowa_api": "403",
    "odmowa_www": "logowanie",
    "chronione": [BRAMA, POBIERANIE],
    "odbior": {"oczekiwania": 0, "odmowa": None, "kupon_url": True},
    "zycie_kuponu": 600,
    "archiwum": {},
    "archiwa": {},
    "reguly": [],
    "pobieranie": {"katalog": None, "wersja": None},
    "okno": okno.domyslny(),
    "adres_operatora": adresy.domyslny(),
}


class BladScenariusza(ValueError):
    pass


def _liczba(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def _calkowita(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _wymagaj(warunek, tekst):
    if not warunek:
        raise BladScenariusza(tekst)


def _slownik_napisow(v):
    return isinstance(v, dict) and all(isinstance(k, str) and isinstance(w, str)
                                       for k, w in v.items())


def _sprawdz_archiwum(a, gdzie):
    _wymagaj(isinstance(a, dict), gdzie + " must be an object")
    dozwolone = {"persona", "pliki", "dodatkowe", "fenk_json", "suma"}
    _wymagaj(not set(a) - dozwolone, "%s: unknown keys %s" % (gdzie, sorted(set(a) - dozwolone)))
    if "persona" in a:
        _wymagaj(isinstance(a["persona"], str), gdzie + ".persona must be a string")
    if "pliki" in a:
        p = a["pliki"]
        _wymagaj(isinstance(p, dict) and all(
            isinstance(k, str) and k.strip("/") and (w is None or isinstance(w, str))
            for k, w in p.items()), gdzie + ".pliki must map paths to text or null")
    if "dodatkowe" in a:
        _wymagaj(isinstance(a["dodatkowe"], list), gdzie + ".dodatkowe must be a list")
        for c in a["dodatkowe"]:
            _wymagaj(isinstance(c, dict) and isinstance(c.get("nazwa"), str) and c["nazwa"],
                     gdzie + ".dodatkowe entries need a non-empty 'nazwa'")
            _wymagaj(not set(c) - {"nazwa", "typ", "tresc", "cel", "tryb"},
                     gdzie + ".dodatkowe: unknown keys")
            _wymagaj(c.get("typ", "plik") in TYPY_CZLONOW,
                     gdzie + ".dodatkowe typ must be one of %s" % sorted(TYPY_CZLONOW))
            _wymagaj(isinstance(c.get("tresc", ""), str) and isinstance(c.get("cel", ""), str),
                     gdzie + ".dodatkowe tresc/cel must be strings")
            _wymagaj(_calkowita(c.get("tryb", 0)), gdzie + ".dodatkowe tryb must be an integer")
    if "fenk_json" in a:
        _wymagaj(isinstance(a["fenk_json"], (dict, str)), gdzie + ".fenk_json must be an object or text")
    if "suma" in a:
        _wymagaj(a["suma"] in ("dobra", "zla", "brak"), gdzie + ".suma must be dobra, zla or brak")


KLUCZE_WARUNKU = {"host", "metoda", "sciezka", "rodzaj", "ile", "tylko_z_sesja"}
KLUCZE_ODPOWIEDZI = {"status", "cialo", "cialo_json", "cialo_b64", "typ", "naglowki",
                     "przekieruj", "opoznienie", "zerwij"}
MAKS_OPOZNIENIA = 30


def _sprawdz_regule(r, i):
    gdzie = "reguly[%d]" % i
    _wymagaj(isinstance(r, dict), gdzie + " must be an object")
    obce = set(r) - KLUCZE_WARUNKU - KLUCZE_ODPOWIEDZI
    _wymagaj(not obce, "%s: unknown keys %s" % (gdzie, sorted(obce)))
    for k in ("host", "metoda", "sciezka", "cialo", "cialo_b64", "typ", "przekieruj"):
        if k in r:
            _wymagaj(isinstance(r[k], str), "%s.%s must be a string" % (gdzie, k))
    if "host" in r:
        _wymagaj(r["host"] in HOSTY, "%s.host must be one of %s" % (gdzie, list(HOSTY)))
    if "rodzaj" in r:
        _wymagaj(r["rodzaj"] in ("api", "www"), gdzie + ".rodzaj must be api or www")
    if "ile" in r:
        _wymagaj(_calkowita(r["ile"]) and r["ile"] >= 1, gdzie + ".ile must be an integer >= 1")
    for k in ("tylko_z_sesja", "zerwij"):
        if k in r:
            _wymagaj(isinstance(r[k], bool), "%s.%s must be true or false" % (gdzie, k))
    if "status" in r:
        _wymagaj(_calkowita(r["status"]) and 100 <= r["status"] <= 599,
                 gdzie + ".status must be an HTTP status")
    if "naglowki" in r:
        _wymagaj(_slownik_napisow(r["naglowki"]), gdzie + ".naglowki must map names to text")
    if "opoznienie" in r:
        _wymagaj(_liczba(r["opoznienie"]) and 0 <= r["opoznienie"] <= MAKS_OPOZNIENIA,
                 "%s.opoznienie must be 0..%d seconds" % (gdzie, MAKS_OPOZNIENIA))
    _wymagaj(sum(k in r for k in ("cialo", "cialo_json", "cialo_b64")) <= 1,
             gdzie + ": at most one of cialo, cialo_json, cialo_b64")
    if "przekieruj" in r:
        p = r["przekieruj"]
        _wymagaj(p == "logowanie" or p.startswith("https://") or p.startswith("/"),
                 gdzie + ".przekieruj must be 'logowanie', an https:// address or a path")


def scal(obecny, zmiany):
    """Returns the scenario `obecny` with the top-level keys of `zmiany`
    applied; raises BladScenariusza when anything is off."""
    _wymagaj(isinstance(zmiany, dict), "the scenario must be a JSON object")
    obce = set(zmiany) - set(DOMYSLNY)
    _wymagaj(not obce, "unknown scenario keys %s" % sorted(obce))
    nowy = copy.deepcopy(obecny)
    for k, v in zmiany.items():
        if k == "email":
            _wymagaj(isinstance(v, str) and v, "email must be a non-empty string")
        elif k == "fenki":
            _wymagaj(isinstance(v, list), "fenki must be a list (its entries are served as given)")
        elif k == "stan_na":
            _wymagaj(v is None or isinstance(v, str), "stan_na must be a string, 'teraz' or null")
        elif k in ("zycie_tokenu", "zycie_sesji", "zycie_kuponu"):
            _wymagaj(_liczba(v), k + " must be a number of seconds")
        elif k in ("odswiezanie", "logowanie"):
            _wymagaj(isinstance(v, bool), k + " must be true or false")
        elif k in ("odmowa_api", "odmowa_www"):
            _wymagaj(v in ODMOWY, "%s must be one of %s" % (k, list(ODMOWY)))
        elif k == "chronione":
            _wymagaj(isinstance(v, list) and all(h in HOSTY and h != ACCESS for h in v),
                     "chronione must list stand-in hosts other than " + ACCESS)
        elif k == "odbior":
            _wymagaj(isinstance(v, dict), "odbior must be an object")
            _wymagaj(not set(v) - set(DOMYSLNY["odbior"]), "odbior: unknown keys")
            if "oczekiwania" in v:
                _wymagaj(_calkowita(v["oczekiwania"]) and v["oczekiwania"] >= 0,
                         "odbior.oczekiwania must be an integer >= 0")
            if v.get("odmowa") is not None:
                o = v["odmowa"]
                _wymagaj(isinstance(o, dict) and not set(o) - {"status", "powod"},
                         "odbior.odmowa must be null or {status, powod}")
                _wymagaj(_calkowita(o.get("status", 403)) and 100 <= o.get("status", 403) <= 599,
                         "odbior.odmowa.status must be an HTTP status")
                _wymagaj(isinstance(o.get("powod", ""), str), "odbior.odmowa.powod must be a string")
            if "kupon_url" in v:
                _wymagaj(isinstance(v["kupon_url"], bool), "odbior.kupon_url must be true or false")
            v = {**DOMYSLNY["odbior"], **v}
        elif k == "archiwum":
            _sprawdz_archiwum(v, "archiwum")
        elif k == "archiwa":
            _wymagaj(isinstance(v, dict), "archiwa must map fenk ids to archive options")
            for fenk, a in v.items():
                _sprawdz_archiwum(a, "archiwa[%s]" % fenk)
        elif k == "pobieranie":
            _wymagaj(isinstance(v, dict) and not set(v) - set(DOMYSLNY["pobieranie"]),
                     "pobieranie must be an object with katalog and wersja")
            if v.get("katalog") is not None:
                _wymagaj(isinstance(v["katalog"], str) and v["katalog"].startswith("/"),
                         "pobieranie.katalog must be an absolute folder or null")
            _wymagaj(v.get("wersja") is None or isinstance(v["wersja"], (dict, str)),
                     "pobieranie.wersja must be an object, a string or null")
            v = {**DOMYSLNY["pobieranie"], **v}
        elif k == "okno":
            v = okno.sprawdz(v, BladScenariusza)
        elif k == "adres_operatora":
            v = adresy.sprawdz(v, BladScenariusza)
        elif k == "reguly":
            _wymagaj(isinstance(v, list), "reguly must be a list")
            for i, r in enumerate(v):
                _sprawdz_regule(r, i)
        nowy[k] = copy.deepcopy(v)
    return nowy


def domyslny():
    return copy.deepcopy(DOMYSLNY)
