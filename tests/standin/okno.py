"""The web application (okno.reduz.test): a few pages of the service's web
application for the embedded browser, and the brand contract they link.

Scenario key `okno` (default {"nav": <a contract "okno.nav/v1">}):

- `nav`: what `GET /brosk/nav.json` answers: an object (as JSON), a string (as
  given, for malformed documents), null for 404.

Pages (HTML, every one of them linking the contract the same way):

| path | is |
|---|---|
| `/brosk/czlek` | the entry page: its head links an alternate JSON document of another origin first (`https://brama.reduz.test/brosk/nav.json`, to be skipped), then `/brosk/nav.json`; the links below and a sub-frame `/brosk/ramka` |
| `/brosk/strona` | another page of the application (`id="strona"`) |
| `/brosk/odjazd` | leaves for `https://example.com/odjazd` by script 2 s after loading |
| `/brosk/fenk-skryptem` | sends the own-scheme link by script once loaded |
| `/brosk/okienko` | opens `https://example.com/okienko` with `window.open` 0.5 s after loading, unasked |
| `/brosk/ramka` | the sub-frame: an outside link `id="obcy-w-ramce"` |
| `/brosk/403`, `/brosk/401` | answer 403 and 401 |

The entry page's links, by id: `tutaj` (`/brosk/strona`), `obcy`
(`https://example.com/swiat`: never fetched, the proxy refuses the host),
`nowe` (`/brosk/strona` with `target="_blank"`), `fenk`
(`x-fenk://sesja?fenk=pralka&kwit=reduz/pralka%2312`, a session link of a real form), `odjazd`, `fenk-skryptem`,
`okienko`, `zakazane` (403), `nieautoryzowane` (401).

Other statuses come from the scenario's `reguly`; `chronione` may put the host
behind the access service. Anything else on this host is 404.
"""

import copy
import html
import json

NAV = "/brosk/nav.json"
OBCY = "https://example.com/swiat"
LINK_FENKA = "x-fenk://sesja?fenk=pralka&kwit=reduz/pralka%2312"
LINK_FENKA_SKRYPTEM = "x-fenk://sesja?fenk=pralka&kwit=reduz/pralka%2313"

DOMYSLNY_NAV = {
    "schema": "okno.nav/v1",
    "lore": {
        "wybrane": "pralka",
        "visual_tokens_missing": False,
        "akcent": "#1F6FEB",
        "papier": "#F4F8FF",
        "sigil": "🧺",
        "rod": {
            "rod_pl_lp_mian": "pralka", "rod_pl_lp_dop": "pralki",
            "rod_pl_lm_mian": "pralki", "rod_pl_lm_dop": "pralek",
            "rod_en_sg": "washer", "rod_en_pl": "washers",
        },
    },
}

DOMYSLNY = {"nav": DOMYSLNY_NAV}


def domyslny():
    return copy.deepcopy(DOMYSLNY)


def sprawdz(v, blad):
    """Raises `blad` (an exception class) unless `v` is a valid `okno` value;
    returns it with the defaults filled in."""
    if not isinstance(v, dict) or set(v) - set(DOMYSLNY):
        raise blad("okno must be an object with nav")
    if "nav" in v and v["nav"] is not None and not isinstance(v["nav"], (dict, str)):
        raise blad("okno.nav must be an object, a string or null")
    return {**domyslny(), **v}


def _glowa(tytul):
    return (
        "<!doctype html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\">"
        "<title>%s</title>\n"
        "<link rel=\"alternate\" type=\"application/json\" href=\"https://brama.reduz.test%s\">\n"
        "<link rel=\"stylesheet alternate\" type=\"text/plain\" href=\"/brosk/nie-to.json\">\n"
        "<link rel=\"alternate\" type=\"application/json\" href=\"%s\">\n"
        "<style>body{font:15px sans-serif;margin:24px}a{display:block;margin:6px 0}"
        "iframe{width:360px;height:80px;border:1px solid #999}</style>\n"
        "</head>" % (html.escape(tytul), NAV, NAV))


def _strona(tytul, tresc, skrypt=""):
    s = _glowa(tytul) + "<body>\n" + tresc
    if skrypt:
        s += "\n<script>\n" + skrypt + "\n</script>"
    return (s + "\n</body></html>\n").encode("utf-8")


def _wejscie():
    linki = [
        ("tutaj", "/brosk/strona", "", "Strona aplikacji"),
        ("obcy", OBCY, "", "Świat zewnętrzny"),
        ("nowe", "/brosk/strona", " target=\"_blank\"", "Strona w nowym oknie"),
        ("fenk", LINK_FENKA, "", "Sesja pralki"),
        ("odjazd", "/brosk/odjazd", "", "Odjazd skryptem"),
        ("fenk-skryptem", "/brosk/fenk-skryptem", "", "Link fenka skryptem"),
        ("okienko", "/brosk/okienko", "", "Okienko skryptem"),
        ("zakazane", "/brosk/403", "", "Zakazane (403)"),
        ("nieautoryzowane", "/brosk/401", "", "Bez autoryzacji (401)"),
    ]
    tresc = "<h1 id=\"czlek\">Okno</h1>\n" + "\n".join(
        "<a id=\"%s\" href=\"%s\"%s>%s</a>" % (i, html.escape(h), cel, html.escape(t))
        for i, h, cel, t in linki)
    tresc += "\n<iframe id=\"ramka\" src=\"/brosk/ramka\"></iframe>"
    return _strona("Okno", tresc)


def obsluz(h, scen):
    """Serves a request on the web application's host; every answer ends the
    request (the handler's answer methods raise once they have answered)."""
    z = h.z
    if z.metoda not in ("GET", "HEAD"):
        h.json(405, {"powod": "tylko GET"})
    opcje = scen["okno"]
    typ = "text/html; charset=utf-8"
    sciezka = z.sciezka
    if sciezka == NAV:
        nav = opcje["nav"]
        if nav is None:
            h.json(404, {"powod": "brak kontraktu"})
        cialo = nav.encode("utf-8") if isinstance(nav, str) else json.dumps(
            nav, ensure_ascii=False).encode("utf-8")
        h.odpowiedz(200, cialo, "application/json")
    if sciezka == "/brosk/czlek":
        h.odpowiedz(200, _wejscie(), typ)
    if sciezka == "/brosk/strona":
        h.odpowiedz(200, _strona("Strona", "<h1 id=\"strona\">Strona</h1>"
                                 "<a id=\"powrot\" href=\"/brosk/czlek\">Wróć</a>"), typ)
    if sciezka == "/brosk/odjazd":
        h.odpowiedz(200, _strona("Odjazd", "<h1 id=\"odjazd\">Za chwilę odjazd</h1>",
                                 "setTimeout(function(){location.href='https://example.com/odjazd';},2000);"),
                    typ)
    if sciezka == "/brosk/fenk-skryptem":
        h.odpowiedz(200, _strona("Fenk", "<h1 id=\"fenk-skryptem\">Link fenka</h1>",
                                 "location.href=%s;" % json.dumps(LINK_FENKA_SKRYPTEM)), typ)
    if sciezka == "/brosk/okienko":
        h.odpowiedz(200, _strona("Okienko", "<h1 id=\"okienko\">Okienko</h1>",
                                 "addEventListener('load',function(){setTimeout(function(){"
                                 "window.open('https://example.com/okienko');},500);});"), typ)
    if sciezka == "/brosk/ramka":
        h.odpowiedz(200, ("<!doctype html><html><body style=\"margin:4px\">"
                          "<a id=\"obcy-w-ramce\" href=\"%s\">Świat z ramki</a></body></html>\n"
                          % OBCY).encode("utf-8"), typ)
    if sciezka in ("/brosk/403", "/brosk/401"):
        status = int(sciezka[-3:])
        h.odpowiedz(status, _strona("Odmowa", "<h1 id=\"odmowa\">Odmowa %d</h1>" % status), typ)
    h.nie_ma()
