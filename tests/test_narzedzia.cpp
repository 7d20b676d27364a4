// The developer-tools check against fake tools (tiny scripts put into the tool
// table), the installer's tools stage driven by it, and our own
// developer-tools selector.
#include <Model.h>
#include <Napisy.h>
#include <Narzedzia.h>
#include <Silnik.h>
#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>
#include <platforma/Proces.h>
#include <pomoc/Pomoc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <cerrno>
#include <csignal>

using platforma::Narzedzie;
namespace N = platforma::Narzedzia;

namespace {

// Fake tools: every one notes its name in the run log, then does its part.
const QMap<QString, QByteArray>& fakes()
{
    static const QMap<QString, QByteArray> f{
        {QStringLiteral("ok"), "echo /Library/Developer/CommandLineTools\nexit 0\n"},
        {QStringLiteral("blad"), "echo 'xcrun: error: invalid active developer path'\necho second line\nexit 2\n"},
        // The first non-empty line, trimmed of spaces and tabs, mentions the licence.
        {QStringLiteral("licencja"),
         "printf '\\n  \\n\\t You have not agreed to the Xcode License agreements. \\t\\nrun sudo xcodebuild -license\\n'\nexit 69\n"},
        {QStringLiteral("pusto"), "printf '\\n \\r\\n\\t\\n'\nexit 1\n"},
        {QStringLiteral("nieUtf8"), "printf '\\377\\376 broken\\n'\nexit 3\n"},
        // Hangs with a helper of its own in the background; records the helper's pid.
        {QStringLiteral("wisi"), "sleep 1000 &\necho $! > \"$0.pid\"\nwait\n"},
        {QStringLiteral("juz"), "echo 'xcode-select: error: command line tools are ALREADY INSTALLED, use Software Update'\nexit 1\n"},
        {QStringLiteral("nieRuszyl"), "echo\necho '  boom: no installer here  '\necho more\nexit 1\n"},
    };
    return f;
}

bool zyje(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno != ESRCH;
    // A zombie left to a parent that does not reap is not running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const int nawias = s.lastIndexOf(')');
    return nawias < 0 || nawias + 2 >= s.size() || s.at(nawias + 2) != 'Z';
}

} // namespace

class TestNarzedzia : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString dziennik;   // the fakes' run log

    // Writes the fake `rodzaj` as the tool `narzedzie` (its own file name) and
    // puts it into the table; "brak" puts in a path where no program is.
    QString ustawFake(Narzedzie narzedzie, const QString& rodzaj)
    {
        const QString nazwa = N::nazwa(narzedzie);
        const QString folder = tmp.path() + u'/' + rodzaj;
        const QString sciezka = folder + u'/' + nazwa;
        if (rodzaj == u"brak") {
            N::ustaw(narzedzie, sciezka);
            return sciezka;
        }
        QByteArray skrypt = "#!/bin/sh\necho " + nazwa.toUtf8() + " >> '" + dziennik.toUtf8() + "'\n";
        skrypt += fakes().value(rodzaj);
        if (!pomoc::zapisz(sciezka, skrypt))
            qFatal("cannot write a fake tool");
        QFile::setPermissions(sciezka, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        N::ustaw(narzedzie, sciezka);
        return sciezka;
    }

    QStringList uruchomione() { return pomoc::liniePliku(dziennik); }

signals:
    // Ends the pauses a row's wait loop is held in.
    void koniecPauz();

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dziennik = tmp.path() + QStringLiteral("/uruchomione.log");
    }

    void init()
    {
        QFile::remove(dziennik);
        N::przywroc();
        Narzedzia::ustawUspijDlaTestow({});
    }

    void cleanupTestCase()
    {
        N::przywroc();
        platforma::Pakiet::ustawGlowny({});
    }

    // ---- The tool table

    void tabela()
    {
        QCOMPARE(N::sciezka(Narzedzie::git), QStringLiteral("/usr/bin/git"));
        QCOMPARE(N::sciezka(Narzedzie::python3), QStringLiteral("/usr/bin/python3"));
        N::ustaw(Narzedzie::git, QStringLiteral("/tmp/fake/git"));
        QCOMPARE(N::sciezka(Narzedzie::git), QStringLiteral("/tmp/fake/git"));
        N::ustaw(Narzedzie::git, {});
        QCOMPARE(N::sciezka(Narzedzie::git), QStringLiteral("/usr/bin/git"));
        // Our own selector lives in the bundle's resources.
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        QCOMPARE(N::sciezka(Narzedzie::xcodeSelect), pomoc::pakiet() + QStringLiteral("/Contents/Resources/xcode-select"));
        QVERIFY(QFileInfo(N::sciezka(Narzedzie::xcodeSelect)).isExecutable());
        platforma::Pakiet::ustawGlowny({});
    }

    // ---- The probes

    void zmierz_data()
    {
        QTest::addColumn<QString>("xcode");
        QTest::addColumn<QString>("git");
        QTest::addColumn<QString>("python");
        QTest::addColumn<QString>("powod");        // empty: the tools work
        QTest::addColumn<bool>("licencja");
        QTest::addColumn<QStringList>("uruchomione");

        const QString xs = QStringLiteral("xcode-select"), g = QStringLiteral("git"), p = QStringLiteral("python3");
        QTest::newRow("all present") << "ok" << "ok" << "ok" << "" << false << QStringList{xs, g, p};
        QTest::newRow("first fails, the rest not run")
            << "blad" << "ok" << "ok" << "xcode-select: xcrun: error: invalid active developer path" << false
            << QStringList{xs};
        QTest::newRow("licence not accepted")
            << "ok" << "licencja" << "ok"
            << "git: You have not agreed to the Xcode License agreements." << true << QStringList{xs, g};
        QTest::newRow("third fails") << "ok" << "ok" << "blad"
                                     << "python3: xcrun: error: invalid active developer path" << false
                                     << QStringList{xs, g, p};
        QTest::newRow("missing tool") << "brak" << "ok" << "ok" << "xcode-select: kod -1" << false << QStringList{};
        QTest::newRow("only line breaks and spaces") << "ok" << "pusto" << "ok" << "git: kod 1" << false
                                                     << QStringList{xs, g};
        QTest::newRow("output not UTF-8") << "nieUtf8" << "ok" << "ok" << "xcode-select: kod 3" << false
                                          << QStringList{xs};
    }

    void zmierz()
    {
        QFETCH(QString, xcode);
        QFETCH(QString, git);
        QFETCH(QString, python);
        QFETCH(QString, powod);
        QFETCH(bool, licencja);
        QFETCH(QStringList, uruchomione);
        ustawFake(Narzedzie::xcodeSelect, xcode);
        ustawFake(Narzedzie::git, git);
        ustawFake(Narzedzie::python3, python);

        const std::optional<Narzedzia::Pomiar> wynik = Narzedzia::zmierzNarzedzia();
        if (powod.isEmpty()) {
            QVERIFY(!wynik);
        } else {
            QVERIFY(wynik);
            QCOMPARE(wynik->powod, powod);
            QCOMPARE(wynik->licencja, licencja);
        }
        QCOMPARE(this->uruchomione(), uruchomione);
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // A probe that hangs is ended with its whole process group at the limit,
    // counts as failed, and gives the count of child processes back.
    void wiszacaProba()
    {
        const QString wisi = ustawFake(Narzedzie::xcodeSelect, QStringLiteral("wisi"));
        ustawFake(Narzedzie::git, QStringLiteral("ok"));
        ustawFake(Narzedzie::python3, QStringLiteral("ok"));
        QFile::remove(wisi + QStringLiteral(".pid"));

        QElapsedTimer t;
        t.start();
        QFutureWatcher<std::optional<Narzedzia::Pomiar>> w;
        w.setFuture(QtConcurrent::run([] { return Narzedzia::zmierzNarzedzia(std::chrono::milliseconds(1500)); }));
        QTRY_COMPARE(Silnik::Trwajace::ile(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w.isFinished(), 20000);
        const std::optional<Narzedzia::Pomiar> wynik = w.result();
        QVERIFY(t.elapsed() >= 1400);
        QVERIFY(t.elapsed() < 12000);
        QVERIFY(wynik);
        QVERIFY2(wynik->powod.startsWith(QStringLiteral("xcode-select: kod ")), qPrintable(wynik->powod));
        QVERIFY(wynik->powod != QStringLiteral("xcode-select: kod 0"));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        QCOMPARE(uruchomione(), QStringList{QStringLiteral("xcode-select")});

        QFile pidPlik(wisi + QStringLiteral(".pid"));
        QVERIFY(pidPlik.open(QIODevice::ReadOnly));
        const qint64 pomocnik = pidPlik.readAll().trimmed().toLongLong();
        QVERIFY(pomocnik > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!zyje(pomocnik), 5000);
    }

    // ---- The tools stage of the installer

    void sprawdz_data()
    {
        QTest::addColumn<QString>("git");
        QTest::addColumn<bool>("dzialaja");
        QTest::addColumn<QString>("powod");
        QTest::addColumn<bool>("licencja");
        QTest::newRow("tools work") << "ok" << true << "" << false;
        QTest::newRow("licence") << "licencja" << false
                                 << "git: You have not agreed to the Xcode License agreements." << true;
        QTest::newRow("git missing") << "brak" << false << "git: kod -1" << false;
    }

    void sprawdz()
    {
        QFETCH(QString, git);
        QFETCH(bool, dzialaja);
        QFETCH(QString, powod);
        QFETCH(bool, licencja);
        ustawFake(Narzedzie::xcodeSelect, QStringLiteral("ok"));
        ustawFake(Narzedzie::git, git);
        ustawFake(Narzedzie::python3, QStringLiteral("ok"));

        Model m;
        m.ustawEtap(Etap::lista());
        m.ustawNarzedziaPowod(QStringLiteral("old reason"));
        m.ustawNarzedziaLicencja(!licencja);
        m.ustawNarzedziaKomunikat(QStringLiteral("old message"));
        Narzedzia::sprawdzNarzedzia(m);
        QCOMPARE(m.etap(), Etap::narzedzia());
        QCOMPARE(m.krok(), Krok::narzedzia);
        QTRY_VERIFY(!(m.etap() == Etap::narzedzia()));
        QCOMPARE(m.etap(), dzialaja ? Etap::logowanie() : Etap::brakNarzedzi());
        QCOMPARE(m.narzedziaPowod(), powod);
        QCOMPARE(m.narzedziaLicencja(), licencja);
        // The message is emptied only when the tools work.
        QCOMPARE(m.narzedziaKomunikat(), dzialaja ? QString() : QStringLiteral("old message"));
    }

    void zainstaluj_data()
    {
        QTest::addColumn<QString>("instalacja");
        QTest::addColumn<QString>("komunikat");
        QTest::addColumn<bool>("czeka");
        QTest::newRow("installer window opens") << "ok" << L(Narzedzia::kluczOknoOtwarte) << true;
        QTest::newRow("already installed") << "juz" << L(Narzedzia::kluczJuzZainstalowane) << false;
        QTest::newRow("did not start")
            << "nieRuszyl" << L(Narzedzia::kluczInstalatorNieRuszyl) + QStringLiteral("boom: no installer here") << false;
        QTest::newRow("cannot launch") << "brak" << L(Narzedzia::kluczInstalatorNieRuszyl) + QStringLiteral("kod -1")
                                       << false;
    }

    void zainstaluj()
    {
        QFETCH(QString, instalacja);
        QFETCH(QString, komunikat);
        QFETCH(bool, czeka);
        ustawFake(Narzedzie::xcodeSelect, instalacja);
        // The wait loop, when it starts, never gets past its first pause while the row runs.
        int pauzy = 0;
        Narzedzia::ustawUspijDlaTestow([this, &pauzy](std::chrono::milliseconds) -> QCoro::Task<void> {
            ++pauzy;
            co_await qCoro(this, &TestNarzedzia::koniecPauz);
            --pauzy;
        });

        auto m = std::make_unique<Model>();
        m->ustawEtap(Etap::brakNarzedzi());
        Narzedzia::zainstalujNarzedzia(*m);
        QCOMPARE(m->narzedziaKomunikat(), L(Narzedzia::kluczProszeOInstalacje));
        QTRY_COMPARE(m->narzedziaKomunikat(), komunikat);
        QCOMPARE(m->czekamNaNarzedzia, czeka);
        QCOMPARE(m->etap(), Etap::brakNarzedzi());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        if (instalacja != u"brak")
            QCOMPARE(uruchomione(), QStringList{QStringLiteral("xcode-select")});
        // Then it goes on, finds its model gone and ends, leaving nothing behind.
        m.reset();
        emit koniecPauz();
        QTRY_COMPARE(pauzy, 0);
    }

    // The tools arrive after 20 minutes: the loop takes the installer on to
    // sign-in within one round of that. Pressing install again while it runs
    // starts no second loop.
    void czekanieAzNarzedziaPrzyjda()
    {
        // The selector fails on its first 120 runs.
        const QString licznik = tmp.path() + QStringLiteral("/licznik");
        QFile::remove(licznik);
        const QString sciezka = tmp.path() + QStringLiteral("/przyjda/xcode-select");
        QVERIFY(pomoc::zapisz(sciezka, "#!/bin/sh\necho x >> '" + licznik.toUtf8()
                                           + "'\nn=$(wc -l < '" + licznik.toUtf8()
                                           + "')\nif [ \"$n\" -le 120 ]; then echo 'not yet'; exit 2; fi\necho /usr\n"));
        QFile::setPermissions(sciezka, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        N::ustaw(Narzedzie::xcodeSelect, sciezka);
        ustawFake(Narzedzie::git, QStringLiteral("ok"));
        ustawFake(Narzedzie::python3, QStringLiteral("ok"));

        QList<std::chrono::milliseconds> pauzy;
        Narzedzia::ustawUspijDlaTestow([&pauzy](std::chrono::milliseconds ile) -> QCoro::Task<void> {
            pauzy << ile;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        });

        Model m;
        m.ustawEtap(Etap::brakNarzedzi());
        Narzedzia::czekajNaNarzedzia(m);
        Narzedzia::czekajNaNarzedzia(m);
        QVERIFY(m.czekamNaNarzedzia);
        QTRY_VERIFY_WITH_TIMEOUT(!m.czekamNaNarzedzia, 60000);
        QCOMPARE(m.etap(), Etap::logowanie());
        QCOMPARE(pauzy.size(), 121);
        for (const auto& p : pauzy)
            QCOMPARE(p, std::chrono::milliseconds(Narzedzia::odstepCzekania));
        QCOMPARE(m.narzedziaPowod(), QString());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // Tools that never arrive: 240 checks, then the loop ends, in the tools stage.
    void czekanieNajwyzej240Razy()
    {
        ustawFake(Narzedzie::xcodeSelect, QStringLiteral("licencja"));
        int pauzy = 0;
        Narzedzia::ustawUspijDlaTestow([&pauzy](std::chrono::milliseconds) -> QCoro::Task<void> {
            ++pauzy;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        });
        Model m;
        m.ustawEtap(Etap::brakNarzedzi());
        Narzedzia::czekajNaNarzedzia(m);
        QTRY_VERIFY_WITH_TIMEOUT(!m.czekamNaNarzedzia, 60000);
        QCOMPARE(pauzy, 240);
        QCOMPARE(uruchomione().size(), 240);
        QCOMPARE(m.etap(), Etap::brakNarzedzi());
        QVERIFY(m.narzedziaLicencja());
        // A new loop may start once the old one has ended.
        Narzedzia::czekajNaNarzedzia(m);
        QVERIFY(m.czekamNaNarzedzia);
        QTRY_VERIFY_WITH_TIMEOUT(!m.czekamNaNarzedzia, 60000);
        QCOMPARE(pauzy, 480);
    }

    // The user starts over during the wait: the loop ends at its next round
    // without probing again.
    void czekanieKonczySiePoZmianieEtapu()
    {
        ustawFake(Narzedzie::xcodeSelect, QStringLiteral("blad"));
        Model m;
        int pauzy = 0;
        Narzedzia::ustawUspijDlaTestow([&](std::chrono::milliseconds) -> QCoro::Task<void> {
            if (++pauzy == 3)
                m.ustawEtap(Etap::logowanie());
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        });
        m.ustawEtap(Etap::brakNarzedzi());
        Narzedzia::czekajNaNarzedzia(m);
        QTRY_VERIFY_WITH_TIMEOUT(!m.czekamNaNarzedzia, 20000);
        QCOMPARE(pauzy, 3);
        QCOMPARE(uruchomione().size(), 2);
        QCOMPARE(m.etap(), Etap::logowanie());
    }

    // ---- Our developer-tools selector

    void selektor_data()
    {
        QTest::addColumn<QStringList>("obecne");   // programs on the search path
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<QStringList>("wyjscie");   // pieces the output must hold
        QTest::addColumn<QStringList>("bez");       // pieces it must not hold

        const QStringList wszystkie{QStringLiteral("cc"), QStringLiteral("git"), QStringLiteral("python3")};
        QTest::newRow("-p, all present") << wszystkie << "-p" << true << QStringList{} << QStringList{"error"};
        QTest::newRow("-p, git missing") << QStringList{"cc", "python3"} << "-p" << false
                                         << QStringList{"git"} << QStringList{"compiler", "python3"};
        QTest::newRow("-p, clang is a compiler") << QStringList{"clang", "git", "python3"} << "-p" << true
                                                 << QStringList{} << QStringList{"error"};
        QTest::newRow("-p, no compiler") << QStringList{"git", "python3"} << "-p" << false
                                         << QStringList{"C compiler"} << QStringList{};
        QTest::newRow("--install, nothing to do") << wszystkie << "--install" << false
                                                  << QStringList{"already installed"} << QStringList{};
        QTest::newRow("--install, says what to install")
            << QStringList{"cc"} << "--install" << false << QStringList{"git", "python3", "install"}
            << QStringList{"already installed", "compiler"};
    }

    void selektor()
    {
        QFETCH(QStringList, obecne);
        QFETCH(QString, argument);
        QFETCH(bool, zero);
        QFETCH(QStringList, wyjscie);
        QFETCH(QStringList, bez);
        QTemporaryDir bin;
        for (const QString& p : obecne) {
            const QString s = bin.path() + u'/' + p;
            QVERIFY(pomoc::zapisz(s, "#!/bin/sh\nexit 0\n"));
            QFile::setPermissions(s, QFile::ReadOwner | QFile::ExeOwner);
        }
        platforma::Proces::Ustawienia u;
        u.program = pomoc::pakiet() + QStringLiteral("/Contents/Resources/xcode-select");
        u.argumenty = {argument};
        u.srodowisko = QStringList{QStringLiteral("PATH=") + bin.path()};
        u.polacz = true;
        u.limit = 20;
        QString blad;
        const auto w = platforma::Proces::wykonaj(u, &blad);
        QVERIFY2(w, qPrintable(blad));
        const QString tekst = QString::fromUtf8(w->wyjscie);
        QCOMPARE(w->kod == 0, zero);
        for (const QString& s : wyjscie)
            QVERIFY2(tekst.contains(s), qPrintable(tekst));
        for (const QString& s : bez)
            QVERIFY2(!tekst.contains(s), qPrintable(tekst));
        if (zero && argument == u"-p")
            QCOMPARE(tekst.trimmed(), QFileInfo(bin.path()).path());
    }

    // The real check on this machine, through the bundle's selector.
    void prawdziweNarzedzia()
    {
        for (const char* p : {"/usr/bin/git", "/usr/bin/python3", "/usr/bin/cc"})
            if (!QFileInfo(QString::fromLatin1(p)).isExecutable())
                QSKIP("this machine has no developer tools");
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        const auto wynik = Narzedzia::zmierzNarzedzia();
        platforma::Pakiet::ustawGlowny({});
        QVERIFY2(!wynik, wynik ? qPrintable(wynik->powod) : "");
    }
};

QTEST_MAIN(TestNarzedzia)
#include "test_narzedzia.moc"
