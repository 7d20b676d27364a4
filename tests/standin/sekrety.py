"""What the demo's stand-ins keep from one run to the next.

A session the application stored (its cookies, the gate token) stays good only
while the stand-ins accept it: the same certificate authority, the same
token-signing secret and the same record of issued and revoked tokens.  The
README's run command keeps these in one folder of its own (mode 0700, each
file 0600), so its user does not sign in again at every run.  Tests never do
this: each of their runs makes throwaway secrets.

The folder is our own, but what lies in it is still read strictly: a file
that is missing, a link, of another shape or unreadable counts as absent, and
the stand-ins then start afresh and overwrite it.
"""

import json
import os
import stat
import tempfile


class BladSekretow(Exception):
    pass


def otworz(katalog):
    """Makes the folder (0700) or checks the one there: a real folder of ours,
    closed to everybody else.  Returns its absolute path."""
    katalog = os.path.abspath(katalog)
    os.makedirs(katalog, mode=0o700, exist_ok=True)
    st = os.lstat(katalog)
    if not stat.S_ISDIR(st.st_mode):
        raise BladSekretow("%s is not a folder" % katalog)
    if st.st_uid != os.getuid():
        raise BladSekretow("%s belongs to another user" % katalog)
    if stat.S_IMODE(st.st_mode) != 0o700:
        os.chmod(katalog, 0o700)
    return katalog


def czytaj(katalog, nazwa, limit=1 << 20):
    """The bytes of a regular file of ours in the folder, or None."""
    try:
        fd = os.open(os.path.join(katalog, nazwa), os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode) or st.st_uid != os.getuid() or st.st_size > limit:
            return None
        with os.fdopen(fd, "rb") as f:
            fd = None
            return f.read(limit + 1)[:limit]
    except OSError:
        return None
    finally:
        if fd is not None:
            os.close(fd)


def zapisz(katalog, nazwa, dane):
    """Writes the file whole (a reader sees the old or the new bytes), mode 0600."""
    fd, tymczasowy = tempfile.mkstemp(prefix="." + nazwa + ".", dir=katalog)
    try:
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "wb") as f:
            f.write(dane)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tymczasowy, os.path.join(katalog, nazwa))
    except BaseException:
        try:
            os.remove(tymczasowy)
        except OSError:
            pass
        raise


def czytaj_json(katalog, nazwa):
    """A JSON object from the folder, or None."""
    dane = czytaj(katalog, nazwa)
    if dane is None:
        return None
    try:
        obiekt = json.loads(dane.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return obiekt if isinstance(obiekt, dict) else None


def zapisz_json(katalog, nazwa, obiekt):
    zapisz(katalog, nazwa, json.dumps(obiekt, ensure_ascii=False, sort_keys=True).encode("utf-8"))
