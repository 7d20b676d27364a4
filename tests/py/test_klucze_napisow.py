"""Every text key the application's code looks up is in both text tables: a
missing one would show the user its bare key. Counted keys (LN) need at least
one plural form in each table; the Polish table also needs the forms its
plural rule picks (one, few, many) wherever the English one has counted forms."""

import glob
import json
import os
import re
import unittest

ZRODLA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WZOR = re.compile(r'\b(LN?)\((?:QStringLiteral\()?"([a-z0-9_.]+)"')


def tabela(jezyk):
    with open(os.path.join(ZRODLA, "main", "tresci", "napisy.%s.json" % jezyk), encoding="utf-8") as f:
        return json.load(f)


def klucze_kodu():
    wynik = set()
    for plik in glob.glob(os.path.join(ZRODLA, "main", "*.cpp")) + glob.glob(os.path.join(ZRODLA, "main", "*.h")):
        with open(plik, encoding="utf-8") as f:
            for rodzaj, klucz in WZOR.findall(f.read()):
                wynik.add((rodzaj, klucz, os.path.basename(plik)))
    return wynik


class TestKluczeNapisow(unittest.TestCase):
    def test_kazdy_klucz_w_obu_tabelach(self):
        tabele = {j: tabela(j) for j in ("en", "pl")}
        brak = []
        for rodzaj, klucz, plik in sorted(klucze_kodu()):
            for jezyk, t in tabele.items():
                if rodzaj == "LN":
                    formy = {k[len(klucz) + 1:] for k in t if k.startswith(klucz + ".")}
                    potrzebne = {"one", "other"} if jezyk == "en" else {"one", "few", "many"}
                    if not potrzebne <= formy:
                        brak.append("%s: %s (%s), counted forms %s" % (jezyk, klucz, plik, sorted(formy)))
                elif klucz not in t:
                    brak.append("%s: %s (%s)" % (jezyk, klucz, plik))
        self.assertEqual(brak, [])

    def test_wzor_znajduje_klucze(self):
        # The search itself works: the code looks up hundreds of keys.
        self.assertGreater(len(klucze_kodu()), 100)


if __name__ == "__main__":
    unittest.main()
