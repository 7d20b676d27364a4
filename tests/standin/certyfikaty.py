"""Throwaway certificate authority and server certificate for one run.

Everything is made with the `openssl` command line in a private temporary
folder.  The authority's key is destroyed as soon as the server certificate
is signed, so nothing but this run can ever issue a certificate under it.

The demo keeps the authority, the server certificate and its key in its
secrets folder (`sekrety`) instead, and takes them up again while they still
name the same hosts and hold for at least another day: the web engine's trust
and the bundle built to trust the authority then stay as they are.
"""

import os
import secrets
import shutil
import subprocess
import tempfile

import sekrety

_CA_CNF = """\
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca

[dn]
CN = {cn}
O = Reduz stand-in

[v3_ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
"""

_REQ_CNF = """\
[req]
distinguished_name = dn
prompt = no

[dn]
CN = {cn}
O = Reduz stand-in
"""

_EXT_CNF = """\
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = {san}
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid,issuer
"""

DNI_WAZNOSCI = "7"
# A kept certificate is taken up again only while it holds for this long.
ZAPAS_WAZNOSCI = 86400


def _openssl(args, cwd):
    wynik = subprocess.run(
        ["openssl", *args], cwd=cwd, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if wynik.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (
            args[0], wynik.stderr.decode("utf-8", "replace").strip()))


def _zapisz(sciezka, tresc):
    with open(sciezka, "w", encoding="utf-8") as f:
        f.write(tresc)


def _zapisz_bajty(sciezka, dane):
    """Writes the file unless it already holds these bytes (its time stays)."""
    try:
        with open(sciezka, "rb") as f:
            if f.read() == dane:
                return
    except OSError:
        pass
    with open(sciezka, "wb") as f:
        f.write(dane)


def _zachowane(trwale, hosty, roboczy):
    """The kept certificates, written into `roboczy`, when they are still
    good for these hosts; else False."""
    if sekrety.czytaj_json(trwale, "hosty.json") != {"hosty": list(hosty)}:
        return False
    for nazwa in ("ca.pem", "serwer.pem", "serwer.key"):
        dane = sekrety.czytaj(trwale, nazwa)
        if not dane:
            return False
        with open(os.path.join(roboczy, nazwa), "wb") as f:
            f.write(dane)
    try:
        _openssl(["x509", "-checkend", str(ZAPAS_WAZNOSCI), "-noout", "-in", "ca.pem"], roboczy)
        _openssl(["x509", "-checkend", str(ZAPAS_WAZNOSCI), "-noout", "-in", "serwer.pem"], roboczy)
        _openssl(["verify", "-CAfile", "ca.pem", "serwer.pem"], roboczy)
    except (RuntimeError, subprocess.TimeoutExpired):
        return False
    return True


def _zachowaj(trwale, hosty, roboczy):
    for nazwa in ("ca.pem", "serwer.pem", "serwer.key"):
        with open(os.path.join(roboczy, nazwa), "rb") as f:
            sekrety.zapisz(trwale, nazwa, f.read())
    sekrety.zapisz_json(trwale, "hosty.json", {"hosty": list(hosty)})


def zrob(katalog, hosty, trwale=None):
    """Makes `ca.pem` and `serwer.pem` in `katalog`, or with `trwale` (a
    folder opened by `sekrety.otworz`) takes up the ones kept there.

    Returns (path of ca.pem, path of serwer.pem, path of the server key).  The
    server key lies in a private temporary folder; the caller loads it and
    then calls `sprzatnij(klucz)`.
    """
    if shutil.which("openssl") is None:
        raise RuntimeError("the openssl command line is missing (apt-get install -y openssl)")
    roboczy = tempfile.mkdtemp(prefix="standin-ca-")
    os.chmod(roboczy, 0o700)
    try:
        if trwale is not None and _zachowane(trwale, hosty, roboczy):
            return _wydaj(katalog, roboczy)
        znacznik = secrets.token_hex(4)
        _zapisz(os.path.join(roboczy, "ca.cnf"),
                _CA_CNF.format(cn="Reduz stand-in CA " + znacznik))
        _zapisz(os.path.join(roboczy, "req.cnf"), _REQ_CNF.format(cn=hosty[0]))
        _zapisz(os.path.join(roboczy, "ext.cnf"),
                _EXT_CNF.format(san=",".join("DNS:" + h for h in hosty)))
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl(["req", "-x509", "-config", "ca.cnf", *ec,
                  "-keyout", "ca.key", "-out", "ca.pem", "-days", DNI_WAZNOSCI,
                  "-sha256", "-set_serial", "0x" + secrets.token_hex(12)], roboczy)
        _openssl(["req", "-new", "-config", "req.cnf", *ec,
                  "-keyout", "serwer.key", "-out", "serwer.csr"], roboczy)
        _openssl(["x509", "-req", "-in", "serwer.csr", "-CA", "ca.pem",
                  "-CAkey", "ca.key", "-set_serial", "0x" + secrets.token_hex(12),
                  "-days", DNI_WAZNOSCI, "-sha256", "-extfile", "ext.cnf",
                  "-out", "serwer.pem"], roboczy)
        os.remove(os.path.join(roboczy, "ca.key"))
        if trwale is not None:
            _zachowaj(trwale, hosty, roboczy)
        return _wydaj(katalog, roboczy)
    except BaseException:
        shutil.rmtree(roboczy, ignore_errors=True)
        raise


def _wydaj(katalog, roboczy):
    ca = os.path.join(katalog, "ca.pem")
    cert = os.path.join(katalog, "serwer.pem")
    for nazwa, cel in (("ca.pem", ca), ("serwer.pem", cert)):
        with open(os.path.join(roboczy, nazwa), "rb") as f:
            _zapisz_bajty(cel, f.read())
    return ca, cert, os.path.join(roboczy, "serwer.key")


def sprzatnij(klucz):
    """Removes the private folder that holds the server key."""
    shutil.rmtree(os.path.dirname(klucz), ignore_errors=True)
