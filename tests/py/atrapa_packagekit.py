#!/usr/bin/python3
"""A stand-in for PackageKit's session interface on a session bus, for the
developer-tools selector's tests (run it with /usr/bin/python3: it needs the
system's D-Bus and GLib bindings).

    atrapa_packagekit.py ADDRESS MODE RECORD [FOLDER]

It owns org.freedesktop.PackageKit on the bus at ADDRESS and exports
/org/freedesktop/PackageKit. Each call of
org.freedesktop.PackageKit.Modify.InstallPackageNames(u, as, s) is appended
to the file RECORD as one JSON line [xid, packages, interaction]; then, by
MODE:
    ok           answers at once; with FOLDER, first "installs" each package
                 as an executable of that name there ("build-essential" as cc)
    odmowa       answers with the error org.freedesktop.PackageKit.Modify.Failed
    czeka        never answers (the installer asks its user)
    bez_modify   exports another interface only (no Modify)
It prints "gotowy" on its standard output once the name is its own, and runs
until it is ended.
"""

import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAZWA = "org.freedesktop.PackageKit"
OBIEKT = "/org/freedesktop/PackageKit"
MODIFY = "org.freedesktop.PackageKit.Modify"
PROGRAMY = {"build-essential": "cc"}


class Modify(dbus.service.Object):
    def __init__(self, polaczenie, tryb, zapis, folder):
        super().__init__(polaczenie, OBIEKT)
        self.tryb, self.zapis, self.folder = tryb, zapis, folder
        self.wstrzymane = []

    @dbus.service.method(MODIFY, in_signature="uass", out_signature="", async_callbacks=("gotowe", "blad"))
    def InstallPackageNames(self, xid, pakiety, interakcja, gotowe, blad):
        with open(self.zapis, "a") as f:
            f.write(json.dumps([int(xid), [str(p) for p in pakiety], str(interakcja)]) + "\n")
        if self.tryb == "ok":
            for p in pakiety if self.folder else ():
                sciezka = os.path.join(self.folder, PROGRAMY.get(str(p), str(p)))
                with open(sciezka, "w") as f:
                    f.write("#!/bin/sh\necho %s\nexit 0\n" % p)
                os.chmod(sciezka, 0o755)
            gotowe()
        elif self.tryb == "odmowa":
            blad(dbus.exceptions.DBusException("the packages are not available: %s" % ", ".join(pakiety),
                                               name=MODIFY + ".Failed"))
        else:
            self.wstrzymane.append(gotowe)


class Inny(dbus.service.Object):
    @dbus.service.method("org.freedesktop.PackageKit.Query", in_signature="s", out_signature="b")
    def IsInstalled(self, nazwa):
        return False


def main(argv):
    adres, tryb, zapis = argv[:3]
    folder = argv[3] if len(argv) > 3 else None
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    polaczenie = dbus.bus.BusConnection(adres)
    if tryb == "bez_modify":
        obiekt = Inny(polaczenie, OBIEKT)
    else:
        obiekt = Modify(polaczenie, tryb, zapis, folder)
    nazwa = dbus.service.BusName(NAZWA, polaczenie, do_not_queue=True)
    print("gotowy", flush=True)
    try:
        GLib.MainLoop().run()
    finally:
        del nazwa, obiekt


if __name__ == "__main__":
    main(sys.argv[1:])
