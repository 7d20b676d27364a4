// The global hot key: the X11 rules over plain values, the real grab on an X
// server of the test's own with keys pressed by xdotool (lock keys on, other
// combinations, a held key), and the portal form against a small fake
// GlobalShortcuts service on a private bus.
#include "pomoc/WlasnyEkran.h"

#include <Skrot.h>
#include <platforma/KlawiszGlobalny.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace platforma;
namespace R = platforma::KlawiszX11Reguly;

using Kroki = QList<QStringList>;
// Each inner list is one argument list for pomoc::xdotool, and a scenario runs its lists in the
// order given.
Q_DECLARE_METATYPE(Kroki)
using Zdarzenia = QList<QList<int>>;
Q_DECLARE_METATYPE(Zdarzenia)

namespace {

// Handed to the helper in main and checked in initTestCase; when that check fails, QTest runs none
// of the test slots, so no key is pressed without the test's own server.
pomoc::WlasnyEkran* ekran = nullptr;

// The fake portal: answers CreateSession and BindShortcuts through request
// objects as the real one does, writes what it was asked to bind, then sends
// one activation of another id and one of the bound id.
const char* falszywyPortal = R"PY(
import sys, json
import dbus, dbus.service, dbus.bus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
zapis = sys.argv[2]
GS = 'org.freedesktop.portal.GlobalShortcuts'
BASE = '/org/freedesktop/portal/desktop'

class Zadanie(dbus.service.Object):
    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, kod, wyniki):
        pass

class Portal(dbus.service.Object):
    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='ss', out_signature='v')
    def Get(self, iface, nazwa):
        if iface != GS:
            raise dbus.exceptions.DBusException('no such interface')
        return dbus.UInt32(1)

    def zadanie(self, nadawca, token):
        return '%s/request/%s/%s' % (BASE, nadawca[1:].replace('.', '_'), token)

    @dbus.service.method(GS, in_signature='a{sv}', out_signature='o', sender_keyword='nadawca')
    def CreateSession(self, opcje, nadawca=None):
        sciezka = self.zadanie(nadawca, str(opcje['handle_token']))
        sesja = '%s/session/%s/%s' % (BASE, nadawca[1:].replace('.', '_'), str(opcje['session_handle_token']))
        z = Zadanie(bus, sciezka)
        GLib.idle_add(lambda: z.Response(dbus.UInt32(0), {'session_handle': dbus.String(sesja)}) and False)
        return dbus.ObjectPath(sciezka)

    @dbus.service.method(GS, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='nadawca')
    def BindShortcuts(self, sesja, skroty, okno, opcje, nadawca=None):
        with open(zapis, 'w') as f:
            json.dump({'sesja': str(sesja), 'skroty': [[str(i), str(o.get('preferred_trigger', ''))] for i, o in skroty]}, f)
        sciezka = self.zadanie(nadawca, str(opcje['handle_token']))
        z = Zadanie(bus, sciezka)
        def potem():
            z.Response(dbus.UInt32(0), {})
            self.Activated(sesja, 'cos-innego', dbus.UInt64(1), {})
            self.Activated(sesja, skroty[0][0], dbus.UInt64(2), {})
            return False
        GLib.idle_add(potem)
        return dbus.ObjectPath(sciezka)

    @dbus.service.signal(GS, signature='osta{sv}')
    def Activated(self, sesja, id, czas, opcje):
        pass

Portal(bus, BASE)
nazwa = dbus.service.BusName('org.freedesktop.portal.Desktop', bus)
print('gotowy', flush=True)
GLib.MainLoop().run()
)PY";

} // namespace

// The slots share one X11 grab and one press counter. The tests that press real keys rely on the
// action registered in initTestCase and set the counter back to 0 before they press.
// kodyIModyfikatory and stan work on plain values and touch neither, while portal makes its own
// KlawiszPortal on its own bus connection.
class TestSkrot : public QObject {
    Q_OBJECT

    std::unique_ptr<KlawiszX11> klawisz;
    int wywolania = 0;

private slots:
    // The instance is set with ustawDlaTestow before Skrot::zarejestruj is called, so the
    // registration meets the grab on the test's server.
    void initTestCase()
    {
        QVERIFY2(ekran && ekran->dziala(), "no X server of the test's own (Xvfb)");
        klawisz = KlawiszX11::naTymEkranie();
        QVERIFY(klawisz);
        // The shared pointer only lends the object: its deleter does nothing because the
        // unique_ptr klawisz stays the owner. An ordinary deleter would destroy the object a
        // second time.
        KlawiszGlobalny::ustawDlaTestow(std::shared_ptr<KlawiszGlobalny>(klawisz.get(), [](auto*) {}));
        Skrot::zarejestruj([this] { ++wywolania; });
    }

    void cleanupTestCase()
    {
        // The lent pointer is taken back before its owner is reset; in the other order the global
        // would for a moment point at a destroyed object.
        KlawiszGlobalny::ustawDlaTestow(nullptr);
        klawisz.reset();
    }

    void kodyIModyfikatory()
    {
        // Two keysyms per key code from code 8: z on 9 and 12, Super_L on 10.
        const QList<uint32_t> mapa{0, 0, 'z', 'Z', 0xffeb, 0, 0xff7f, 0, 'z', 0};
        // Index i of the flat map belongs to code 8 + i / 2, so 'z' at indexes 2 and 8 gives codes
        // 9 and 12. Every code carrying the keysym is wanted, not just the first.
        QCOMPARE(R::kodyKlawisza(mapa, 2, 8, 'z'), (QList<uint8_t>{9, 12}));
        QCOMPARE(R::kodyKlawisza(mapa, 2, 8, 0xffeb), (QList<uint8_t>{10}));
        // With a width of 0 no index can be turned into a code, so the answer is an empty list and
        // not a division by zero.
        QCOMPARE(R::kodyKlawisza(mapa, 0, 8, 'z'), QList<uint8_t>());
        // Modifier mapping with two codes per modifier: code 10 in Mod3
        // (index 5), not the fixed Mod4; code 11 in Mod2.
        QList<uint8_t> mm(16, 0);
        // The mapping is flat with two slots per modifier: slot 11 is 11 / 2 = modifier 5, and
        // slot 8 below is modifier 4.
        mm[5 * 2 + 1] = 10;
        mm[4 * 2] = 11;
        QCOMPARE(R::bitModyfikatora(mm, 2, {10}), std::optional<uint16_t>(1 << 5));
        QCOMPARE(R::bitModyfikatora(mm, 2, {11}), std::optional<uint16_t>(1 << 4));
        QCOMPARE(R::bitModyfikatora(mm, 2, {42}), std::optional<uint16_t>());
        // Zero fills the unused slots of the mapping, so searching for code 0 must find nothing
        // although the list is full of zeros.
        QCOMPARE(R::bitModyfikatora(mm, 2, {0}), std::optional<uint16_t>());
        // An X key grab matches the exact modifier state, so each mix of the lock keys needs a
        // grab of its own. With a NumLock bit there are four mixes; when the bit is 0, as in the
        // next check, two remain and none is repeated.
        QCOMPARE(R::wariantyBlokad(1 << 4), (QList<uint16_t>{0, R::lock, 1 << 4, R::lock | (1 << 4)}));
        QCOMPARE(R::wariantyBlokad(0), (QList<uint16_t>{0, R::lock}));
    }

    // One press per hold; only the exact combination besides the locks. A
    // release and a press at the same time are the server's key repeat.
    void stan_data()
    {
        QTest::addColumn<Zdarzenia>("zdarzenia");   // {+1 press / -1 release, key code, state, time}
        QTest::addColumn<QList<bool>>("akcje");
        // The bit 1 << 6 stands for the modifier that the row "without Super" leaves out.
        const int z = 52, k = R::control | R::mod1 | (1 << 6);
        QTest::newRow("a press") << Zdarzenia{{1, z, k, 10}} << QList<bool>{true};
        // The releases at 500 and 533 share their time with the next press, so the hold goes on
        // and those presses give false. Six events hold three presses, hence three results.
        QTest::newRow("the key repeat: one action")
            << Zdarzenia{{1, z, k, 10}, {-1, z, k, 500}, {1, z, k, 500}, {-1, z, k, 533}, {1, z, k, 533},
                         {-1, z, k, 900}}
            << QList<bool>{true, false, false};
        QTest::newRow("released, then pressed again")
            << Zdarzenia{{1, z, k, 10}, {-1, z, k, 100}, {1, z, k, 300}} << QList<bool>{true, true};
        // Here the repeat comes as bare presses, so the hold has to be remembered from press to
        // press; the release at 90 ends it and the press at 200 counts again.
        QTest::newRow("presses without releases between")
            << Zdarzenia{{1, z, k, 10}, {1, z, k, 40}, {1, z, k, 70}, {-1, z, k, 90}, {1, z, k, 200}}
            << QList<bool>{true, false, false, true};
        // The bit 0x10 is the NumLock bit given to Stan in blokady, and 0x12 is that bit together
        // with CapsLock.
        QTest::newRow("with CapsLock and NumLock")
            << Zdarzenia{{1, z, k | R::lock, 1}, {-1, z, 0, 2}, {1, z, k | 0x10, 3}, {-1, z, 0, 4},
                         {1, z, k | 0x12, 5}}
            << QList<bool>{true, true, true};
        QTest::newRow("with Shift too") << Zdarzenia{{1, z, k | R::shift, 1}} << QList<bool>{false};
        QTest::newRow("without Super") << Zdarzenia{{1, z, R::control | R::mod1, 1}} << QList<bool>{false};
        QTest::newRow("another key with the combination") << Zdarzenia{{1, 53, k, 1}} << QList<bool>{false};
        // In an X event 0x100 is the first pointer button. The state field carries such bits
        // beside the modifiers, so they must be masked out before the comparison.
        QTest::newRow("a pointer button held does not count")
            << Zdarzenia{{1, z, k | 0x100, 1}} << QList<bool>{true};
        QTest::newRow("another key's release does not end the hold")
            << Zdarzenia{{1, z, k, 1}, {-1, 53, k, 2}, {1, z, k, 3}} << QList<bool>{true, false};
    }

    void stan()
    {
        QFETCH(Zdarzenia, zdarzenia);
        QFETCH(QList<bool>, akcje);
        // A new Stan for every row keeps a hold left open by one row from swallowing the first
        // press of the next.
        R::Stan s{.kodZ = 52, .kombinacja = uint16_t(R::control | R::mod1 | (1 << 6)),
                  .blokady = uint16_t(R::lock | 0x10)};
        QList<bool> wynik;
        for (const QList<int>& e : zdarzenia) {
            // A release yields no result and its state entry is not read, which is why akcje has
            // one value per press.
            if (e[0] < 0)
                s.puszczenie(uint8_t(e[1]), uint32_t(e[3]));
            else
                wynik << s.nacisniecie(uint8_t(e[1]), uint16_t(e[2]), uint32_t(e[3]));
        }
        QCOMPARE(wynik, akcje);
    }

    // Each scenario ends with one plain press: when the count is the
    // scenario's own plus that one, everything before it was delivered.
    void prawdziwyKlawisz_data()
    {
        QTest::addColumn<Kroki>("kroki");
        QTest::addColumn<int>("oczekiwane");
        const QStringList kombinacja{"key", "ctrl+alt+super+z"};
        QTest::newRow("the combination") << Kroki{kombinacja} << 1;
        // The lock key is pressed again at the end to switch the lock off, since the rows share
        // one server and the next must start with plain state.
        QTest::newRow("with NumLock on")
            << Kroki{{"key", "Num_Lock"}, kombinacja, {"key", "Num_Lock"}} << 1;
        QTest::newRow("with CapsLock on")
            << Kroki{{"key", "Caps_Lock"}, kombinacja, {"key", "Caps_Lock"}} << 1;
        QTest::newRow("with both locks on")
            << Kroki{{"key", "Caps_Lock", "Num_Lock"}, kombinacja, {"key", "Caps_Lock", "Num_Lock"}} << 1;
        QTest::newRow("without Super") << Kroki{{"key", "ctrl+alt+z"}} << 0;
        QTest::newRow("with Shift too") << Kroki{{"key", "ctrl+alt+super+shift+z"}} << 0;
        // Holding for 1.5 seconds gives the server time to start repeating the key; the count must
        // still be 1.
        QTest::newRow("held for a while")
            << Kroki{{"keydown", "ctrl+alt+super+z"}, {"sleep", "1.5"}, {"keyup", "ctrl+alt+super+z"}} << 1;
        QTest::newRow("two presses") << Kroki{kombinacja, kombinacja} << 2;
    }

    // The closing press turns "nothing happened" into something that can be waited for: a row
    // expecting 0 waits for a count of 1 instead of for a fixed time.
    void prawdziwyKlawisz()
    {
        QFETCH(Kroki, kroki);
        QFETCH(int, oczekiwane);
        wywolania = 0;
        for (const QStringList& k : kroki)
            QVERIFY2(pomoc::xdotool(k), qPrintable(k.join(' ')));
        QVERIFY(pomoc::xdotool({"key", "ctrl+alt+super+z"}));
        QTRY_COMPARE_WITH_TIMEOUT(wywolania, oczekiwane + 1, 20000);
        // The wait above ends as soon as the count fits, so pending events are handled once more
        // and the count is compared again to catch a surplus call.
        QCoreApplication::processEvents();
        QCOMPARE(wywolania, oczekiwane + 1);
    }

    // A later registration replaces the action; the grab is not doubled.
    void nowaAkcjaZastepujeDawna()
    {
        int druga = 0;
        wywolania = 0;
        Skrot::zarejestruj([&druga] { ++druga; });
        QVERIFY(pomoc::xdotool({"key", "ctrl+alt+super+z"}));
        QTRY_COMPARE_WITH_TIMEOUT(druga, 1, 20000);
        QCOMPARE(wywolania, 0);
        // Puts the counting action back: later tests count in wywolania, and druga, which the
        // replaced action refers to, ends with this function.
        Skrot::zarejestruj([this] { ++wywolania; });
    }

    // Another layout moves Z to another key: the grab follows it.
    void poZmianieUkladu()
    {
        const uint8_t dawny = klawisz->kod();
        // Code 0 would mean that no key was found, and the comparisons with dawny below would then
        // prove nothing.
        QVERIFY(dawny != 0);
        QCOMPARE(QProcess::execute("setxkbmap", {"-layout", "fr"}), 0);
        // The layout change reaches the program as an event, so the new code is waited for.
        // Pressing earlier could still hit the old grab.
        QTRY_VERIFY_WITH_TIMEOUT(klawisz->kod() != dawny, 20000);
        wywolania = 0;
        QVERIFY(pomoc::xdotool({"key", "ctrl+alt+super+z"}));
        QTRY_COMPARE_WITH_TIMEOUT(wywolania, 1, 20000);
        // The layout is put back and the old code awaited, because the server is shared with the
        // other tests.
        QCOMPARE(QProcess::execute("setxkbmap", {"-layout", "us"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(klawisz->kod(), dawny, 20000);
        wywolania = 0;
        QVERIFY(pomoc::xdotool({"key", "ctrl+alt+super+z"}));
        QTRY_COMPARE_WITH_TIMEOUT(wywolania, 1, 20000);
    }

    // The order of the start matters: the bus first, whose address the fake portal needs, then the
    // portal, then the client's connection.
    void portal()
    {
        QTemporaryDir tmp;
        QProcess szyna;
        // With --print-address=1 the daemon writes its address to standard output, where the line
        // is read below.
        szyna.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(szyna.waitForStarted());
        QVERIFY(szyna.waitForReadyRead(10000));
        const QString adres = QString::fromUtf8(szyna.readLine()).trimmed();
        QVERIFY(!adres.isEmpty());

        const QString zapis = tmp.path() + "/powiazane.json";
        QProcess falszywy;
        falszywy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        falszywy.start("/usr/bin/python3", {"-B", "-c", falszywyPortal, adres, zapis});
        // The first output is the word the script prints after it has taken the service name, so
        // readiness is not guessed from elapsed time.
        QVERIFY(falszywy.waitForReadyRead(20000));
        {
            // The block ends the client and its connection object before disconnectFromBus, since
            // Qt closes a named connection only when no object refers to it any more.
            QDBusConnection polaczenie = QDBusConnection::connectToBus(adres, "prywatna");
            QVERIFY(polaczenie.isConnected());
            QTRY_VERIFY(polaczenie.interface()->isServiceRegistered(KlawiszPortal::usluga));
            QVERIFY(KlawiszPortal::dostepny(polaczenie));
            QVERIFY(!KlawiszPortal::dostepny(QDBusConnection::connectToBus(QString("unix:path=/nonexistent"), "nic")));

            KlawiszPortal k(polaczenie);
            // Both spies exist before zarejestruj, so a signal sent during the registration is
            // recorded too.
            QSignalSpy wcisniecia(&k, &KlawiszGlobalny::wcisniety);
            QSignalSpy zwiazany(&k, &KlawiszPortal::zwiazany);
            QVERIFY(k.zarejestruj());
            // The fake sends two activations, and the one with the id cos-innego must not count.
            // Its answer to the binding goes out before both, so zwiazany has been emitted by
            // then.
            QTRY_COMPARE_WITH_TIMEOUT(wcisniecia.size(), 1, 20000);
            QCOMPARE(zwiazany.size(), 1);
            QCOMPARE(zwiazany.at(0).at(0).toBool(), true);
            QVERIFY(k.sesja().startsWith("/org/freedesktop/portal/desktop/session/"));
            QFile f(zapis);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray tresc = f.readAll();
            // The text matches the default spacing of Python's json.dump, with a space after the
            // comma.
            QVERIFY2(tresc.contains("[\"zrzut-ekranu\", \"CTRL+ALT+LOGO+z\"]"), tresc.constData());
            QVERIFY(tresc.contains(k.sesja().toUtf8()));
        }
        QDBusConnection::disconnectFromBus("prywatna");
        QDBusConnection::disconnectFromBus("nic");
        // The portal is stopped before the bus it is connected to, and each process is waited for
        // so that its QProcess is not destroyed while it runs.
        falszywy.kill();
        falszywy.waitForFinished();
        szyna.kill();
        szyna.waitForFinished();
    }
};

// The start goes through a helper and not QTEST_MAIN, because a Qt application picks its X server
// when it is constructed and the test's own server must be there first.
int main(int argc, char** argv)
{
    return pomoc::naWlasnymEkranie<TestSkrot>(argc, argv, ekran);
}

#include "test_skrot.moc"
