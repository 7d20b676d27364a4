// The installer's developer-tools stage with our own selector, end to end:
// with a PackageKit stand-in on a private session bus the request is
// accepted, the stand-in puts the tools in place and the wait loop moves on to
// sign-in; with no installer on the bus the stage shows the one command the
// selector printed.
#include <Model.h>
#include <Napisy.h>
#include <Narzedzia.h>
#include <Silnik.h>
#include <platforma/Narzedzia.h>
#include <pomoc/Pomoc.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTimer>

using platforma::Narzedzie;
namespace N = platforma::Narzedzia;

namespace {

const QByteArray konfiguracjaSzyny =
    "<busconfig><type>session</type><listen>unix:dir=@</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
    "<allow own=\"*\"/></policy></busconfig>\n";

// Makes an executable that does nothing and succeeds: a two-line shell script, then the owner's
// execute bit, without which a search through PATH would pass it over.
bool program(const QString& sciezka)
{
    if (!pomoc::zapisz(sciezka, "#!/bin/sh\nexit 0\n"))
        return false;
    return QFile::setPermissions(sciezka, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestInstalacjaNarzedzi : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString bin;
    QString zapis;
    QByteArray staryPath, staraSzyna;
    QProcess szyna, atrapa;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // A skip in initTestCase() skips the whole class, so no row starts without the two
        // programs.
        if (!QFileInfo(QStringLiteral("/usr/bin/dbus-daemon")).isExecutable()
            || !QFileInfo(QStringLiteral("/usr/bin/gdbus")).isExecutable())
            QSKIP("needs dbus-daemon and gdbus");
        staryPath = qgetenv("PATH");
        staraSzyna = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void init()
    {
        // The machine as the user has it: a package manager to name and
        // python3; no compiler and no git yet.
        bin = tmp.path() + QStringLiteral("/bin-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        zapis = bin + QStringLiteral(".prosby");
        QVERIFY(program(bin + QStringLiteral("/apt-get")));
        QVERIFY(program(bin + QStringLiteral("/python3")));
        N::ustaw(Narzedzie::xcodeSelect, pomoc::pakiet() + QStringLiteral("/Contents/Resources/xcode-select"));
        N::ustaw(Narzedzie::git, bin + QStringLiteral("/git"));
        N::ustaw(Narzedzie::python3, bin + QStringLiteral("/python3"));

        const QString konfiguracja = bin + QStringLiteral(".szyna.conf");
        // The constant is copied first because replace() changes its object in place; its one '@'
        // becomes the folder for the socket.
        QVERIFY(pomoc::zapisz(konfiguracja, QByteArray(konfiguracjaSzyny).replace('@', tmp.path().toUtf8())));
        // --nofork keeps the daemon as our own child, so cleanup() can kill it; the address comes
        // on standard output, where readLine() picks it up.
        szyna.start(QStringLiteral("/usr/bin/dbus-daemon"),
                    {QStringLiteral("--config-file=") + konfiguracja, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY(szyna.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(szyna.canReadLine(), 20000);
        const QByteArray adres = szyna.readLine().trimmed();
        QVERIFY(adres.startsWith("unix:"));
        qputenv("PATH", bin.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", adres);
    }

    // Runs after a failed row too, so an early return from a check still restores everything. In
    // the row without an installer atrapa was never started, and kill() then does nothing.
    void cleanup()
    {
        N::przywroc();
        Narzedzia::ustawUspijDlaTestow({});
        qputenv("PATH", staryPath);
        if (staraSzyna.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", staraSzyna);
        for (QProcess* p : {&atrapa, &szyna}) {
            p->kill();
            p->waitForFinished(10000);
        }
    }

    void zainstaluj_data()
    {
        QTest::addColumn<bool>("instalator");
        QTest::addColumn<QString>("komunikat");
        QTest::addColumn<bool>("doLogowania");
        QTest::newRow("package installer on the session bus") << true << L(Narzedzia::kluczOknoOtwarte) << true;
        // The command names apt-get because init() put a program of that name into bin, the only
        // folder on PATH.
        QTest::newRow("no package installer")
            << false << L(Narzedzia::kluczInstalatorNieRuszyl) + QStringLiteral("sudo apt-get install build-essential git")
            << false;
    }

    void zainstaluj()
    {
        QFETCH(bool, instalator);
        QFETCH(QString, komunikat);
        QFETCH(bool, doLogowania);
        if (instalator) {
            // The system's Python has the D-Bus bindings the stand-in needs.
            atrapa.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(REDUZ_ZRODLA "/tests/py/atrapa_packagekit.py"),
                          qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("ok"), zapis, bin});
            QVERIFY(atrapa.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(atrapa.canReadLine(), 30000);
            QCOMPARE(atrapa.readLine().trimmed(), QByteArray("gotowy"));
        }

        Model m;
        // The wait loop's pauses pass at once; each notes the message shown then.
        QStringList wPauzach;
        // The hook holds references to m and wPauzach, which end with this method; cleanup()
        // replaces it before the next row.
        Narzedzia::ustawUspijDlaTestow([&](std::chrono::milliseconds) -> QCoro::Task<void> {
            wPauzach << m.narzedziaKomunikat();
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        });
        Narzedzia::przyjmijPomiarNarzedzi(m, Narzedzia::zmierzNarzedzia());
        QCOMPARE(m.etap(), Etap::brakNarzedzi());
        QVERIFY2(m.narzedziaPowod().startsWith(QStringLiteral("xcode-select: ")), qPrintable(m.narzedziaPowod()));

        // The outcome is not there when this call returns; the two waits below turn the event loop
        // until it is.
        Narzedzia::zainstalujNarzedzia(m);
        QTRY_VERIFY_WITH_TIMEOUT(m.narzedziaKomunikat() != L(Narzedzia::kluczProszeOInstalacje), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!m.czekamNaNarzedzia, 60000);
        QCOMPARE(m.etap(), doLogowania ? Etap::logowanie() : Etap::brakNarzedzi());
        if (!doLogowania) {
            QCOMPARE(m.narzedziaKomunikat(), komunikat);
            // An empty list shows that the wait loop never paused when no installer took the
            // request.
            QCOMPARE(wPauzach, QStringList());
        } else {
            // The loop found the tools at its first check, which clears the message.
            QCOMPARE(wPauzach, QStringList{komunikat});
            QCOMPARE(m.narzedziaKomunikat(), QString());
            QCOMPARE(m.narzedziaPowod(), QString());
            QFile f(zapis);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The whole file is compared, so a second recorded request would fail the row as well.
            QCOMPARE(f.readAll().trimmed(),
                     QByteArray("[0, [\"build-essential\", \"git\"], \"show-confirm-install,show-progress,show-warning\"]"));
        }
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }
};

QTEST_MAIN(TestInstalacjaNarzedzi)
#include "test_instalacja_narzedzi.moc"
