#!/usr/bin/env python3
"""Writes the bundle's Info.plist (XML property list).

The flavour record, when given, is a JSON file whose value becomes the
"REDUZSmak" entry as it stands (an object becomes a dict, a string a string and
so on), so that malformed records can be built on purpose too.
"""
import argparse
import json
import os
import sys
from xml.sax.saxutils import escape


def wartosc(v, wciecie):
    pad = "\t" * wciecie
    if isinstance(v, bool):
        return f"{pad}<{'true' if v else 'false'}/>\n"
    if isinstance(v, int):
        return f"{pad}<integer>{v}</integer>\n"
    if isinstance(v, float):
        return f"{pad}<real>{v!r}</real>\n"
    if isinstance(v, str):
        return f"{pad}<string>{escape(v)}</string>\n"
    if isinstance(v, list):
        return f"{pad}<array>\n" + "".join(wartosc(x, wciecie + 1) for x in v) + f"{pad}</array>\n"
    if isinstance(v, dict):
        out = f"{pad}<dict>\n"
        for k, x in v.items():
            out += f"{pad}\t<key>{escape(str(k))}</key>\n" + wartosc(x, wciecie + 1)
        return out + f"{pad}</dict>\n"
    if v is None:
        return f"{pad}<string></string>\n"
    raise TypeError(type(v))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--id", required=True)
    p.add_argument("--wersja", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--smak", help="JSON file with the flavour record")
    p.add_argument("--web-host")
    p.add_argument("--wyjscie", required=True)
    a = p.parse_args()

    slownik = {
        "CFBundleExecutable": "Reduz",
        "CFBundleIdentifier": a.id,
        "CFBundleName": "Reduz",
        "CFBundlePackageType": "APPL",
        "CFBundleShortVersionString": a.wersja,
        "CFBundleVersion": a.build,
    }
    schemat = "x-fenk"
    if a.smak:
        with open(a.smak, encoding="utf-8") as f:
            slownik["REDUZSmak"] = json.load(f)
        rekord = slownik["REDUZSmak"]
        if isinstance(rekord, dict) and isinstance(rekord.get("schemat_linku"), str):
            schemat = rekord["schemat_linku"]
    # The link scheme the application opens: the flavour's, "x-fenk" without one.
    slownik["CFBundleURLTypes"] = [{
        "CFBundleURLName": a.id,
        "CFBundleURLSchemes": [schemat.lower()],
    }]
    if a.web_host:
        slownik["RURAVIveDuvo"] = a.web_host

    tekst = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
             '<plist version="1.0">\n' + wartosc(slownik, 0) + "</plist>\n")
    os.makedirs(os.path.dirname(os.path.abspath(a.wyjscie)), exist_ok=True)
    tmp = a.wyjscie + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(tekst)
    os.replace(tmp, a.wyjscie)
    return 0


if __name__ == "__main__":
    sys.exit(main())
