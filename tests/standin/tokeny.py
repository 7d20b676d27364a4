"""JSON web tokens signed with HS256 under a secret made fresh for each run
(the demo keeps its secret across runs: see sekrety.py)."""

import base64
import binascii
import hashlib
import hmac
import json
import os


def b64u(dane):
    return base64.urlsafe_b64encode(dane).rstrip(b"=").decode("ascii")


def b64u_odczytaj(tekst):
    """Decodes base64url without padding; raises ValueError on anything else."""
    if not isinstance(tekst, str) or any(c not in _ALFABET for c in tekst):
        raise ValueError("not base64url")
    try:
        return base64.urlsafe_b64decode(tekst + "=" * (-len(tekst) % 4))
    except (binascii.Error, ValueError) as e:
        raise ValueError("not base64url") from e


_ALFABET = frozenset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")


class Wystawca:
    """Signs and checks tokens.  The secret leaves the process only into the
    demo's secrets folder."""

    def __init__(self, sekret=None):
        self._sekret = sekret if sekret is not None else os.urandom(32)

    @property
    def sekret(self):
        return self._sekret

    def _podpis(self, wejscie):
        return hmac.new(self._sekret, wejscie.encode("ascii"), hashlib.sha256).digest()

    def podpisz(self, roszczenia):
        naglowek = b64u(json.dumps({"alg": "HS256", "typ": "JWT"},
                                   separators=(",", ":")).encode())
        tresc = b64u(json.dumps(roszczenia, separators=(",", ":"),
                                ensure_ascii=False).encode("utf-8"))
        wejscie = naglowek + "." + tresc
        return wejscie + "." + b64u(self._podpis(wejscie))

    def odczytaj(self, token):
        """Returns (claims, None) for a well-formed token with a good signature,
        else (None, reason) with reason "zly" (malformed) or "zly_podpis"."""
        if not isinstance(token, str):
            return None, "zly"
        czesci = token.split(".")
        if len(czesci) != 3:
            return None, "zly"
        try:
            naglowek = json.loads(b64u_odczytaj(czesci[0]))
            roszczenia = json.loads(b64u_odczytaj(czesci[1]))
            podpis = b64u_odczytaj(czesci[2])
        except (ValueError, UnicodeDecodeError):
            return None, "zly"
        if not isinstance(naglowek, dict) or not isinstance(roszczenia, dict):
            return None, "zly"
        if naglowek.get("alg") != "HS256":
            return None, "zly_podpis"
        if not hmac.compare_digest(podpis, self._podpis(czesci[0] + "." + czesci[1])):
            return None, "zly_podpis"
        return roszczenia, None
