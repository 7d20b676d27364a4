// The self-updater: its rules, the tool runner and the relaunch, the bundle's
// own platform tools (archive, code signing, assessment, open), and whole
// updates on temporary folders against the stand-in download host, with
// throwaway keys.
#include <Aktualizacje.h>
#include <Aktualizator.h>
#include <Napisy.h>
#include <Siec.h>
#include <Silnik.h>
#include <platforma/Drzewo.h>
#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Standin.h>
#include <pomoc/Wydania.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Aktualizator::Wynik;
using platforma::Narzedzie;
namespace Narzedzia = platforma::Narzedzia;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace Aktualizator {
char* toString(const Wynik& w)
{
    return QTest::toString(w.jestGotowe() ? "gotowe(" + *w.pakiet() + ")" : "odmowa(" + *w.komunikat() + ")");
}
} // namespace Aktualizator

namespace {

template <typename T>
T czekaj(QCoro::Task<T> zadanie, int ms = 180000)
{
    std::optional<T> wynik;
    auto odbierz = [&]() -> QCoro::Task<> { wynik.emplace(co_await std::move(zadanie)); };
    auto t = odbierz();
    QDeadlineTimer termin(ms);
    while (!wynik && !termin.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!wynik)
        qFatal("the task did not finish in time");
    return std::move(*wynik);
}

const QByteArray smak = R"({"id":"test","lore":"Test","host_wjazdu":"brama.reduz.test",)"
                        R"("host_pobierania":"pobieranie.reduz.test","katalog_domowy":"Reduz",)"
                        R"("katalog_stanu":".fenk","schemat_linku":"x-fenk"})";

QByteArray czytaj(const QString& sciezka)
{
    QFile f(sciezka);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool wykonywalny(const QString& sciezka, const QByteArray& tresc)
{
    return pomoc::zapisz(sciezka, tresc) && QFile::setPermissions(sciezka, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                               | QFileDevice::ExeOwner);
}

QStringList nazwyW(const QString& folder, const QString& wzor = {})
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .filter(wzor);
}

// Evidence that passes every check.
DowodAplikacji dobryDowod()
{
    DowodAplikacji d;
    d.codesignKod = 0;
    d.spctlKod = 0;
    d.spctlWyjscie = "/x/Reduz.app: accepted\nsource=Notarized Developer ID\n";
    d.teamNowy = d.teamBiezacy = QStringLiteral("ABCDE12345");
    d.idNowy = d.idBiezacy = QStringLiteral("pl.reduz.Reduz");
    d.numerNowy = QStringLiteral("57");
    d.numerOczekiwany = QStringLiteral("57");
    return d;
}

// The child mode of this executable: runs one update from a description file,
// so that a test can stop it at any step.
int dziecko(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QJsonObject c = QJsonDocument::fromJson(czytaj(QString::fromLocal8Bit(argv[2]))).object();
    platforma::Pakiet::ustawGlowny(c.value("pakiet").toString());
    const QJsonObject n = c.value("narzedzia").toObject();
    Narzedzia::ustaw(Narzedzie::ditto, n.value("ditto").toString());
    Narzedzia::ustaw(Narzedzie::codesign, n.value("codesign").toString());
    Narzedzia::ustaw(Narzedzie::spctl, n.value("spctl").toString());
    Siec::dodajZaufane(QSslCertificate::fromPath(c.value("ca").toString()));
    const QJsonObject o = c.value("opis").toObject();
    const OpisWersji opis{"5.7", o.value("numer").toInteger(), 0, o.value("plik").toString(), o.value("sha256").toString()};
    const Wynik w = czekaj(Aktualizator::zaktualizuj(opis, c.value("token").toString(), c.value("pakiet").toString()));
    return w.jestGotowe() ? 0 : 1;
}

} // namespace

class TestAktualizator : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString root, dom, tymczasowe, programy, biezaca, serwer;
    QString kluczA, kluczB, obcyAutorytet, autorytet;
    std::unique_ptr<pomoc::Standin> standin;
    QString token;
    QSet<QString> zbudowane;

    QString zamkniecie() const
    {
        return L(QStringLiteral("sesjazt.download_the_new_version_by"), QStringLiteral("https://pobieranie.reduz.test/"));
    }

    // A fresh running bundle (build 56), signed with key A unless told otherwise.
    bool przygotujBiezacy(bool podpisany = true)
    {
        QProcess::execute("chattr", {"-i", programy});
        QFile::setPermissions(programy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(programy).removeRecursively();
        pomoc::Pakiet p;
        p.smakJson = smak;
        if (!pomoc::zrobPakiet(biezaca, p))
            return false;
        return !podpisany || pomoc::podpisz(biezaca, kluczA);
    }

    // Builds the archive of one release variant into the server folder.
    bool zbuduj(const QString& wariant)
    {
        if (zbudowane.contains(wariant))
            return true;
        const QString folder = root + "/wydania/" + wariant;
        QDir(folder).removeRecursively();
        const QString nazwa = wariant == u"inna_nazwa" ? "Inny.app" : "Reduz.app";
        const QString pakiet = folder + u'/' + nazwa;
        pomoc::Pakiet p;
        p.smakJson = smak;
        p.numer = QStringLiteral("57");
        p.pliki.insert("Contents/Resources/nowe.txt", "w 57\n");
        if (wariant == u"inny_id")
            p.id = "pl.reduz.Inny";
        if (wariant == u"numer_58")
            p.numer = QStringLiteral("58");
        if (wariant == u"numer_liczba")
            p.numer = 57;
        // Team B's bundle whose executable name carries a line claiming
        // team A (the running bundle's), signed by the helper's own hand since
        // the signing tool refuses such a name.
        const bool udajeZespol = wariant == u"zespol_w_nazwie";
        if (udajeZespol)
            p.nazwaWykonywalnego = "Reduz\nTeamIdentifier=" + pomoc::zespol(kluczA);
        if (!pomoc::zrobPakiet(pakiet, p))
            return false;
        if (udajeZespol && !pomoc::podpiszWprost(pakiet, kluczB))
            return false;
        const QString klucz = wariant == u"inny_zespol" ? kluczB : kluczA;
        if (!udajeZespol && wariant != u"niepodpisany" && !pomoc::podpisz(pakiet, klucz))
            return false;
        const QString notariusz = wariant == u"obcy_autorytet" ? obcyAutorytet : autorytet;
        if (!udajeZespol && wariant != u"niepodpisany" && wariant != u"bez_notaryzacji"
            && !pomoc::notaryzuj(pakiet, notariusz))
            return false;
        if (wariant == u"zmieniony" && !pomoc::zapisz(pakiet + "/Contents/Resources/nowe.txt", "podmienione\n"))
            return false;
        const QString zip = serwer + u'/' + wariant + ".zip";
        if (!pomoc::spakuj(pakiet, zip))
            return false;
        if (wariant == u"ucieczka") {
            // The good bundle plus one entry that climbs out of the unpack folder.
            if (!pomoc::python("import zipfile,sys\n"
                               "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                               "    z.writestr('../../ucieczka.txt', 'x')\n",
                               {zip}))
                return false;
        }
        if (wariant == u"link_zamiast") {
            // "Reduz.app" is a link to a valid bundle of another name.
            QFile::remove(zip);
            const QString prawdziwy = folder + "/Prawdziwy.app";
            if (!QDir().rename(pakiet, prawdziwy) || !QFile::link("Prawdziwy.app", pakiet))
                return false;
            if (pomoc::narzedzie("ditto", {"-c", "-k", folder, zip}) != 0)
                return false;
        }
        zbudowane << wariant;
        return true;
    }

    OpisWersji opisDla(const QString& wariant)
    {
        return OpisWersji{"5.7", 57, 0, wariant + ".zip",
                          Aktualizator::sha256(serwer + u'/' + wariant + ".zip").value_or(QString())};
    }

    QJsonObject scenariusz(QJsonArray reguly = {})
    {
        return {{"pobieranie", QJsonObject{{"katalog", serwer}}}, {"reguly", reguly}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        root = tmp.path();
        dom = root + "/dom";
        tymczasowe = root + "/tmp";
        programy = root + "/Programy";
        biezaca = programy + "/Reduz.app";
        serwer = root + "/serwer";
        for (const QString& f : {dom, tymczasowe, programy, serwer})
            QVERIFY(QDir().mkpath(f));
        qputenv("HOME", dom.toUtf8());
        qputenv("TMPDIR", tymczasowe.toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        kluczA = pomoc::nowyKlucz(root + "/klucze/a.key");
        kluczB = pomoc::nowyKlucz(root + "/klucze/b.key");
        obcyAutorytet = pomoc::nowyKlucz(root + "/klucze/obcy.key");
        QVERIFY(!kluczA.isEmpty() && !kluczB.isEmpty() && !obcyAutorytet.isEmpty());
        autorytet = pomoc::kluczWydania();
        QVERIFY(przygotujBiezacy());
        // The main bundle is the running test bundle from the start, so the
        // flavour (and with it the download host) is read from it.
        platforma::Pakiet::ustawGlowny(biezaca);
        QCOMPARE(Aktualizacje::adres(), QUrl("https://pobieranie.reduz.test/wersja.json"));
        pomoc::ustawNarzedzia();

    }

    void cleanupTestCase()
    {
        QProcess::execute("chattr", {"-i", programy});
        standin.reset();
        Narzedzia::przywroc();
        platforma::Pakiet::ustawGlowny({});
    }

    // ---- Rules

    void bezpiecznaNazwa_data()
    {
        QTest::addColumn<QString>("plik");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("zwykła") << "Reduz-57.zip" << true;
        QTest::newRow("ze spacją") << "Reduz 57.zip" << true;
        QTest::newRow("pusta") << "" << false;
        QTest::newRow("samo .zip") << ".zip" << false;
        QTest::newRow("ZIP wielkimi") << "Reduz-57.ZIP" << false;
        QTest::newRow("inne rozszerzenie") << "Reduz-57.tar.gz" << false;
        QTest::newRow("ukośnik") << "a/Reduz.zip" << false;
        QTest::newRow("ukośnik wsteczny") << "a\\Reduz.zip" << false;
        QTest::newRow("wyjście w górę") << "../Reduz.zip" << false;
        QTest::newRow("kropka z przodu") << ".Reduz.zip" << false;
        QTest::newRow("zip w środku") << "Reduz.zip.exe" << false;
    }
    void bezpiecznaNazwa()
    {
        QFETCH(QString, plik);
        QFETCH(bool, wynik);
        QCOMPARE(Aktualizator::bezpiecznaNazwa(plik), wynik);
    }

    void skrotZgodny_data()
    {
        QTest::addColumn<QString>("oczekiwany");
        QTest::addColumn<QString>("rzeczywisty");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("równe") << "ab12" << "ab12" << true;
        QTest::newRow("obliczony wielkimi") << "ab12" << "AB12" << true;
        QTest::newRow("oczekiwany wielkimi") << "AB12" << "ab12" << false;
        QTest::newRow("pusty oczekiwany") << "" << "" << false;
        QTest::newRow("pusty oczekiwany, obliczony jest") << "" << "ab12" << false;
        QTest::newRow("różne") << "ab12" << "ab13" << false;
        QTest::newRow("prefiks") << "ab" << "ab12" << false;
    }
    void skrotZgodny()
    {
        QFETCH(QString, oczekiwany);
        QFETCH(QString, rzeczywisty);
        QFETCH(bool, wynik);
        QCOMPARE(Aktualizator::skrotZgodny(oczekiwany, rzeczywisty), wynik);
    }

    void sha256()
    {
        const QString pusty = root + "/pusty", abc = root + "/abc";
        QVERIFY(pomoc::zapisz(pusty, {}));
        QVERIFY(pomoc::zapisz(abc, "abc"));
        QCOMPARE(Aktualizator::sha256(pusty),
                 std::optional<QString>("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(Aktualizator::sha256(abc),
                 std::optional<QString>("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(Aktualizator::sha256(root + "/nie-ma"), std::optional<QString>());
        QCOMPARE(Aktualizator::sha256(root), std::optional<QString>());

        // A fifo in a file's place (say an executable of a copy in Downloads)
        // is no file: none at once, not a wait for a writer that never comes.
        const QString fifo = root + "/fifo";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        auto skrot = QtConcurrent::run([&] { return Aktualizator::sha256(fifo); });
        QDeadlineTimer termin(5000);
        while (!skrot.isFinished() && !termin.hasExpired())
            QTest::qWait(20);
        const bool wrocil = skrot.isFinished();
        if (!wrocil) {
            // Let the blocked open go before failing.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        skrot.waitForFinished();
        QFile::remove(fifo);
        QVERIFY2(wrocil, "sha256 waited on a fifo");
        QCOMPARE(skrot.result(), std::optional<QString>());
    }

    void odmowa_data()
    {
        QTest::addColumn<QString>("pole");
        QTest::addColumn<QString>("klucz");   // empty: passes
        QTest::newRow("wszystko dobrze") << "" << "";
        QTest::newRow("codesign 1") << "codesignKod" << "sesjazt.the_signature_of_the_downloaded";
        QTest::newRow("codesign -1") << "codesignKod-1" << "sesjazt.the_signature_of_the_downloaded";
        QTest::newRow("spctl 3") << "spctlKod" << "sesjazt.the_downloaded_app_is_not";
        QTest::newRow("spctl inne źródło") << "spctlWyjscie" << "sesjazt.the_downloaded_app_is_not";
        QTest::newRow("bez zespołu bieżącego") << "teamBiezacy" << "sesjazt.i_cannot_read_the_team";
        QTest::newRow("bez zespołu nowego") << "teamNowy" << "sesjazt.the_downloaded_app_comes_from";
        QTest::newRow("inny zespół") << "teamNowyInny" << "sesjazt.the_downloaded_app_comes_from";
        QTest::newRow("zespół innej wielkości liter") << "teamNowyMale" << "sesjazt.the_downloaded_app_comes_from";
        QTest::newRow("bez id nowego") << "idNowy" << "sesjazt.the_downloaded_app_has_a";
        QTest::newRow("bez id bieżącego") << "idBiezacy" << "sesjazt.the_downloaded_app_has_a";
        QTest::newRow("inny id") << "idNowyInny" << "sesjazt.the_downloaded_app_has_a";
        QTest::newRow("bez numeru") << "numerNowy" << "sesjazt.the_downloaded_app_is_not_2";
        QTest::newRow("inny numer") << "numerNowy58" << "sesjazt.the_downloaded_app_is_not_2";
        QTest::newRow("numer z plusem") << "numerNowyPlus" << "sesjazt.the_downloaded_app_is_not_2";
        QTest::newRow("podpis i zespół złe: pierwszy wygrywa") << "codesignIteam"
                                                               << "sesjazt.the_signature_of_the_downloaded";
    }
    void odmowa()
    {
        QFETCH(QString, pole);
        QFETCH(QString, klucz);
        DowodAplikacji d = dobryDowod();
        if (pole == u"codesignKod")
            d.codesignKod = 1;
        else if (pole == u"codesignKod-1")
            d.codesignKod = -1;
        else if (pole == u"spctlKod")
            d.spctlKod = 3;
        else if (pole == u"spctlWyjscie")
            d.spctlWyjscie = "accepted\nsource=Developer ID\n";
        else if (pole == u"teamBiezacy")
            d.teamBiezacy.reset();
        else if (pole == u"teamNowy")
            d.teamNowy.reset();
        else if (pole == u"teamNowyInny")
            d.teamNowy = "ZZZZZ99999";
        else if (pole == u"teamNowyMale")
            d.teamNowy = "abcde12345";
        else if (pole == u"idNowy")
            d.idNowy.reset();
        else if (pole == u"idBiezacy")
            d.idBiezacy.reset();
        else if (pole == u"idNowyInny")
            d.idNowy = "pl.reduz.Inny";
        else if (pole == u"numerNowy")
            d.numerNowy.reset();
        else if (pole == u"numerNowy58")
            d.numerNowy = "58";
        else if (pole == u"numerNowyPlus")
            d.numerNowy = "+57";
        else if (pole == u"codesignIteam") {
            d.codesignKod = 1;
            d.teamNowy = "ZZZ";
        }
        const auto w = Aktualizator::odmowa(d);
        if (klucz.isEmpty())
            QCOMPARE(w, std::optional<QString>());
        else
            QCOMPARE(w, std::optional<QString>(L(klucz)));
    }

    void team_data()
    {
        QTest::addColumn<QString>("wyjscie");
        QTest::addColumn<std::optional<QString>>("wynik");
        const std::optional<QString> nic;
        QTest::newRow("zwykłe") << "Identifier=pl.reduz.Reduz\nTeamIdentifier=ABCDE12345\n"
                                << std::optional<QString>("ABCDE12345");
        QTest::newRow("spacje i tabulatory") << "TeamIdentifier= \tABCDE12345  \t\n" << std::optional<QString>("ABCDE12345");
        QTest::newRow("not set") << "TeamIdentifier=not set\n" << nic;
        QTest::newRow("pusty") << "TeamIdentifier=\n" << nic;
        QTest::newRow("same spacje") << "TeamIdentifier=   \n" << nic;
        QTest::newRow("dwa wiersze: pierwszy") << "TeamIdentifier=PIERWSZY\nTeamIdentifier=DRUGI\n"
                                               << std::optional<QString>("PIERWSZY");
        QTest::newRow("pierwszy not set, drugi jest") << "TeamIdentifier=not set\nTeamIdentifier=DRUGI\n" << nic;
        QTest::newRow("brak") << "Identifier=x\nFormat=app bundle\n" << nic;
        QTest::newRow("wielkość liter") << "teamidentifier=ABC\n" << nic;
        QTest::newRow("wcięty") << " TeamIdentifier=ABC\n" << nic;
        QTest::newRow("CR") << "Identifier=x\rTeamIdentifier=ABC\r" << std::optional<QString>("ABC");
        QTest::newRow("CR LF") << "Identifier=x\r\nTeamIdentifier=ABC\r\n" << std::optional<QString>("ABC");
        QTest::newRow("separator wierszy") << QString::fromUtf8("x\u2028TeamIdentifier=ABC\u2029y")
                                           << std::optional<QString>("ABC");
        QTest::newRow("bez końca wiersza") << "TeamIdentifier=ABC" << std::optional<QString>("ABC");
        QTest::newRow("pusty tekst") << "" << nic;
    }
    void team()
    {
        QFETCH(QString, wyjscie);
        QFETCH(std::optional<QString>, wynik);
        QCOMPARE(Aktualizator::team(wyjscie), wynik);
    }

    void argumentyRestartu_data()
    {
        QTest::addColumn<bool>("wTle");
        QTest::addColumn<QString>("polecenie");
        QTest::newRow("na wierzchu") << false << "sleep 1; exec \"$0/Contents/MacOS/open\" -n \"$0\"";
        QTest::newRow("w tle") << true << "sleep 1; exec \"$0/Contents/MacOS/open\" -n -g \"$0\" --args --start-w-tle";
    }
    void argumentyRestartu()
    {
        QFETCH(bool, wTle);
        QFETCH(QString, polecenie);
        // The open tool in its default place in the bundle: the opened bundle's own.
        Narzedzia::ustaw(Narzedzie::open, {});
        const QString pakiet = "/Users/a b/Apps \"x\" $HOME/Reduz.app";
        QCOMPARE(Aktualizator::argumentyRestartu(pakiet, wTle), QStringList({"-c", polecenie, pakiet}));
        pomoc::ustawNarzedzia();
    }

    void restartPrzezPowloke_data()
    {
        QTest::addColumn<bool>("wTle");
        QTest::addColumn<QStringList>("argumenty");
        QTest::newRow("na wierzchu") << false << QStringList{"-n", "PAKIET"};
        QTest::newRow("w tle") << true << QStringList{"-n", "-g", "PAKIET", "--args", "--start-w-tle"};
    }
    void restartPrzezPowloke()
    {
        QFETCH(bool, wTle);
        QFETCH(QStringList, argumenty);
        // A recording open tool whose path needs quoting, and a bundle path
        // with spaces, quotes and a dollar sign: each stays one argument.
        const QString folder = root + "/restart 'o' \"q\"";
        const QString zapis = folder + "/zapis";
        QFile::remove(zapis);
        const QString open = folder + "/open's tool";
        QVERIFY(wykonywalny(open, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZAPIS.tmp\"\n"
                                  "mv \"$ZAPIS.tmp\" \"$ZAPIS\"\n"));
        Narzedzia::ustaw(Narzedzie::open, open);
        qputenv("ZAPIS", zapis.toUtf8());
        const QString pakiet = folder + "/Apps \"x\" $HOME `id`/Reduz.app";
        QVERIFY(Aktualizator::uruchomPonownie(pakiet, wTle, "/bin/sh"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(zapis), 15000);
        QCOMPARE(QString::fromUtf8(czytaj(zapis)).split(u'\n', Qt::SkipEmptyParts),
                 argumenty.replaceInStrings("PAKIET", pakiet));
        qunsetenv("ZAPIS");
        pomoc::ustawNarzedzia();
    }

    void restartBezPowloki()
    {
        QVERIFY(!Aktualizator::uruchomPonownie(biezaca, false, root + "/nie-ma-takiej-powloki"));
    }

    // ---- The tool runner

    void uruchom_data()
    {
        QTest::addColumn<QByteArray>("skrypt");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("wyjscie");
        QTest::newRow("wyjście i błędy razem") << QByteArray("#!/bin/sh\necho raz\necho dwa >&2\necho trzy\n") << 0
                                               << "raz\ndwa\ntrzy\n";
        QTest::newRow("kod wyjścia") << QByteArray("#!/bin/sh\necho nie\nexit 3\n") << 3 << "nie\n";
        QTest::newRow("nie UTF-8") << QByteArray("#!/bin/sh\nprintf 'a\\377b'\n") << 0 << "";
        QTest::newRow("argumenty bez powłoki") << QByteArray("#!/bin/sh\nprintf '%s|' \"$@\"\n") << 0
                                               << "a b|$HOME|;ls|";
    }
    void uruchom()
    {
        QFETCH(QByteArray, skrypt);
        QFETCH(int, kod);
        QFETCH(QString, wyjscie);
        const QString n = root + "/narzedzie-" + QString::number(qHash(skrypt));
        QVERIFY(wykonywalny(n, skrypt));
        const auto w = Aktualizator::uruchom(n, {"a b", "$HOME", ";ls"});
        QCOMPARE(w.kod, kod);
        QCOMPARE(w.wyjscie, wyjscie);
    }

    void uruchomBrakNarzedzia()
    {
        const auto w = Aktualizator::uruchom(root + "/nie-ma", {});
        QCOMPARE(w.kod, -1);
        QVERIFY(!w.wyjscie.isEmpty());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void uruchomLiczyIKonczyNaLimicie()
    {
        // A hung tool is ended at the limit, counts as failed and gives the
        // count of child processes in flight back.
        const QString n = root + "/wisi";
        QVERIFY(wykonywalny(n, "#!/bin/sh\necho start\nsleep 60 &\nwait\n"));
        Aktualizator::ustawLimitNarzedzia(1);
        QElapsedTimer zegar;
        zegar.start();
        auto przyszla = QtConcurrent::run([&] { return Aktualizator::uruchom(n, {}); });
        QTRY_COMPARE_WITH_TIMEOUT(Silnik::Trwajace::ile(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(przyszla.isFinished(), 20000);
        Aktualizator::ustawLimitNarzedzia(0);
        const auto w = przyszla.result();
        QVERIFY(w.kod != 0);
        QCOMPARE(w.wyjscie, QString("start\n"));
        QVERIFY2(zegar.elapsed() < 15000, "the limit did not end the tool");
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // ---- The archive tool

    void ditto_data()
    {
        QTest::addColumn<QString>("kod");      // Python filling the ZipFile z
        QTest::addColumn<bool>("udane");
        QTest::addColumn<QString>("nieMa");    // must not exist afterwards (relative to the test root), or empty
        const QString naglowek;
        QTest::newRow("pliki, tryby i linki") << "plik(z, 'A.app/Contents/MacOS/A', 'x', 0o755)\n"
                                                 "link(z, 'A.app/Contents/Obecna', 'MacOS')\n"
                                                 "link(z, 'A.app/Contents/MacOS/B', '../Obecna/A')\n"
                                              << true << "";
        QTest::newRow("dwie kropki") << "plik(z, 'A.app/../../uciekl1', 'x')\n" << false << "uciekl1";
        QTest::newRow("ścieżka bezwzględna") << "plik(z, ROOT + '/uciekl2', 'x')\n" << false << "uciekl2";
        QTest::newRow("link poza folder") << "link(z, 'A.app/l', '../../..')\n" << false << "";
        QTest::newRow("link bezwzględny") << "link(z, 'A.app/l', '/etc')\n" << false << "";
        QTest::newRow("zapis przez link") << "link(z, 'l', ROOT)\nplik(z, 'l/uciekl3', 'x')\n" << false << "uciekl3";
        QTest::newRow("zapis przez link w środku") << "link(z, 'l', '.')\nplik(z, 'l/x', 'x')\n" << false << "";
        QTest::newRow("łańcuch linków") << "link(z, 'x/y/up', '../..')\nlink(z, 'z', 'x/y/up/..')\n" << false << "";
        QTest::newRow("nie zip") << "RAW" << false << "";
    }
    void ditto()
    {
        QFETCH(QString, kod);
        QFETCH(bool, udane);
        QFETCH(QString, nieMa);
        const QString zip = root + "/ditto/" + QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_') + ".zip";
        const QString cel = root + "/ditto/wypak-" + QString::number(qHash(kod));
        QDir().mkpath(root + "/ditto");
        if (kod == u"RAW")
            QVERIFY(pomoc::zapisz(zip, "to nie jest archiwum"));
        else
            QVERIFY(pomoc::python("import zipfile, stat, sys\nROOT = sys.argv[2]\n"
                                  "def link(z, n, c):\n"
                                  "    i = zipfile.ZipInfo(n); i.create_system = 3\n"
                                  "    i.external_attr = (stat.S_IFLNK | 0o777) << 16; z.writestr(i, c)\n"
                                  "def plik(z, n, d, m=0o644):\n"
                                  "    i = zipfile.ZipInfo(n); i.create_system = 3\n"
                                  "    i.external_attr = (stat.S_IFREG | m) << 16; z.writestr(i, d)\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      + [&] {
                                            QString k;
                                            for (const QString& l : kod.split(u'\n', Qt::SkipEmptyParts))
                                                k += "    " + l + "\n";
                                            return k;
                                        }(),
                                  {zip, root}));
        QString wyjscie;
        const int w = pomoc::narzedzie("ditto", {"-x", "-k", zip, cel}, &wyjscie);
        QCOMPARE(w == 0, udane);
        if (!nieMa.isEmpty()) {
            QVERIFY(!QFileInfo::exists(root + u'/' + nieMa));
            QVERIFY(!QFileInfo::exists(root + "/ditto/" + nieMa));
        }
        if (udane) {
            const QFileInfo a(cel + "/A.app/Contents/MacOS/A");
            QVERIFY(a.isFile() && a.isExecutable());
            QCOMPARE(QFile::symLinkTarget(cel + "/A.app/Contents/Obecna"), cel + "/A.app/Contents/MacOS");
            QVERIFY(QFileInfo(cel + "/A.app/Contents/MacOS/B").isSymLink());
        }
    }

    void dittoTryby_data()
    {
        QTest::addColumn<QString>("rodzaj");   // "plik" or "folder"
        QTest::addColumn<int>("wArchiwum");
        QTest::addColumn<int>("naDysku");
        QTest::newRow("plik 0644") << "plik" << 0644 << 0644;
        QTest::newRow("plik 0600") << "plik" << 0600 << 0600;
        QTest::newRow("plik 0666") << "plik" << 0666 << 0644;
        QTest::newRow("plik 0664") << "plik" << 0664 << 0644;
        QTest::newRow("wykonywalny 0755") << "plik" << 0755 << 0755;
        QTest::newRow("wykonywalny 0777") << "plik" << 0777 << 0755;
        QTest::newRow("wykonywalny 0775") << "plik" << 0775 << 0755;
        QTest::newRow("wykonywalny dla grupy 0670") << "plik" << 0670 << 0650;
        QTest::newRow("setuid 04755") << "plik" << 04755 << 0755;
        QTest::newRow("setgid 02777") << "plik" << 02777 << 0755;
        QTest::newRow("folder 0755") << "folder" << 0755 << 0755;
        QTest::newRow("folder 0777") << "folder" << 0777 << 0755;
        QTest::newRow("folder 0700") << "folder" << 0700 << 0700;
        QTest::newRow("folder sticky 01777") << "folder" << 01777 << 0755;
    }
    void dittoTryby()
    {
        // Whatever modes an archive carries, nothing unpacks writable by
        // group or others, set-id or sticky.
        QFETCH(QString, rodzaj);
        QFETCH(int, wArchiwum);
        QFETCH(int, naDysku);
        const QString nazwa = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_');
        const QString zip = root + "/ditto-tryby/" + nazwa + ".zip";
        const QString cel = root + "/ditto-tryby/wypak-" + nazwa;
        QDir().mkpath(root + "/ditto-tryby");
        QVERIFY(pomoc::python("import zipfile, stat, sys\n"
                              "m = int(sys.argv[3])\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                              "    if sys.argv[2] == 'folder':\n"
                              "        i = zipfile.ZipInfo('A.app/X/'); i.create_system = 3\n"
                              "        i.external_attr = ((stat.S_IFDIR | m) << 16) | 0x10; z.writestr(i, '')\n"
                              "    else:\n"
                              "        i = zipfile.ZipInfo('A.app/X'); i.create_system = 3\n"
                              "        i.external_attr = (stat.S_IFREG | m) << 16; z.writestr(i, 'x')\n",
                              {zip, rodzaj, QString::number(wArchiwum)}));
        QCOMPARE(pomoc::narzedzie("ditto", {"-x", "-k", zip, cel}), 0);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(cel + "/A.app/X").constData(), &st), 0);
        QCOMPARE(rodzaj == u"folder" ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode), true);
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(naDysku, 8));
    }

    void dittoTamIZPowrotem()
    {
        // Packing and unpacking keeps every file, mode and link: the signature holds.
        const QString a = root + "/tam/A/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(a, {}));
        QFile::setPermissions(a + "/Contents/Resources/tresci/napis.txt", QFileDevice::ReadOwner);
        QVERIFY(pomoc::podpisz(a, kluczA));
        QVERIFY(pomoc::spakuj(a, root + "/tam/a.zip"));
        QCOMPARE(pomoc::narzedzie("ditto", {"-x", "-k", root + "/tam/a.zip", root + "/tam/wypak"}), 0);
        QCOMPARE(pomoc::migawka(root + "/tam/wypak/Reduz.app"), pomoc::migawka(a));
        QCOMPARE(pomoc::narzedzie("codesign", {"--verify", "--strict", "--deep", root + "/tam/wypak/Reduz.app"}), 0);
    }

    // ---- The code-signing tool

    void codesignWeryfikacja_data()
    {
        QTest::addColumn<QString>("zmiana");
        QTest::addColumn<bool>("wazny");
        QTest::newRow("bez zmian") << "" << true;
        QTest::newRow("zmieniony plik") << "plik" << false;
        QTest::newRow("dodany plik") << "dodany" << false;
        QTest::newRow("dodany ukryty plik") << "ukryty" << false;
        QTest::newRow("usunięty plik") << "usuniety" << false;
        QTest::newRow("zmieniony tryb") << "tryb" << false;
        QTest::newRow("zmieniony cel linku") << "link" << false;
        QTest::newRow("link w miejsce pliku") << "link_za_plik" << false;
        QTest::newRow("zmieniony Info.plist") << "plist" << false;
        QTest::newRow("plik w folderze podpisu") << "w_podpisie" << false;
        QTest::newRow("zmieniony manifest") << "manifest" << false;
        QTest::newRow("bez podpisu") << "bez_podpisu" << false;
        QTest::newRow("nie podpisany wcale") << "niepodpisany" << false;
        // The bundle itself: its root and its signature folder.
        QTest::newRow("korzeń 0777") << "korzen_777" << false;
        QTest::newRow("korzeń zapisywalny dla grupy") << "korzen_775" << false;
        QTest::newRow("_CodeSignature 0777") << "podpis_777" << false;
        QTest::newRow("_CodeSignature jako link") << "podpis_link" << false;
        QTest::newRow("plik podpisu zapisywalny dla innych") << "plik_podpisu_666" << false;
        QTest::newRow("pakiet jako link") << "pakiet_link" << false;
        // Signed by the helper's own hand, which refuses nothing: the first
        // row shows that such a signature is valid, the others what the
        // checks refuse in it.
        QTest::newRow("podpisany wprost") << "wprost" << true;
        QTest::newRow("plik zapisywalny dla innych") << "wprost_plik_666" << false;
        QTest::newRow("folder zapisywalny dla grupy") << "wprost_folder_775" << false;
        QTest::newRow("nowy wiersz w nazwie wykonywalnego") << "wprost_wykonywalny_LF" << false;
        QTest::newRow("CR w nazwie wykonywalnego") << "wprost_wykonywalny_CR" << false;
        QTest::newRow("U+2029 w nazwie wykonywalnego") << "wprost_wykonywalny_2029" << false;
        QTest::newRow("U+2028 w identyfikatorze") << "wprost_id_2028" << false;
        QTest::newRow("U+0085 w identyfikatorze") << "wprost_id_0085" << false;
        QTest::newRow("tabulator w identyfikatorze") << "wprost_id_TAB" << false;
    }
    void codesignWeryfikacja()
    {
        QFETCH(QString, zmiana);
        QFETCH(bool, wazny);
        const QString p = root + "/cs/" + QString::number(qHash(zmiana)) + "/Reduz.app";
        QDir(p).removeRecursively();
        pomoc::Pakiet opis;
        if (zmiana == u"wprost_wykonywalny_LF")
            opis.nazwaWykonywalnego = "Reduz\nTeamIdentifier=" + pomoc::zespol(kluczA);
        else if (zmiana == u"wprost_wykonywalny_CR")
            opis.nazwaWykonywalnego = "Reduz\rTeamIdentifier=" + pomoc::zespol(kluczA);
        else if (zmiana == u"wprost_wykonywalny_2029")
            opis.nazwaWykonywalnego = QString::fromUtf8("Reduz\u2029TeamIdentifier=") + pomoc::zespol(kluczA);
        else if (zmiana == u"wprost_id_2028")
            opis.id = QString::fromUtf8("pl.reduz.Reduz\u2028TeamIdentifier=") + pomoc::zespol(kluczA);
        else if (zmiana == u"wprost_id_0085")
            opis.id = QString::fromUtf8("pl.reduz.Reduz\u0085TeamIdentifier=") + pomoc::zespol(kluczA);
        else if (zmiana == u"wprost_id_TAB")
            opis.id = "pl.reduz.Reduz\tx";
        QVERIFY(pomoc::zrobPakiet(p, opis));
        if (zmiana == u"wprost_plik_666")
            QVERIFY(QFile::setPermissions(p + "/Contents/Resources/tresci/napis.txt",
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteOther));
        else if (zmiana == u"wprost_folder_775")
            QCOMPARE(::chmod(QFile::encodeName(p + "/Contents/Resources").constData(), 0775), 0);
        if (zmiana.startsWith(u"wprost"))
            QVERIFY(pomoc::podpiszWprost(p, kluczA));
        else if (zmiana != u"niepodpisany")
            QVERIFY(pomoc::podpisz(p, kluczA));
        const QString sig = p + "/Contents/_CodeSignature";
        QString sprawdzany = p;
        if (zmiana == u"plik")
            QVERIFY(pomoc::zapisz(p + "/Contents/MacOS/Reduz", "#!/bin/sh\necho inne\n"));
        else if (zmiana == u"dodany")
            QVERIFY(pomoc::zapisz(p + "/Contents/Resources/nowy", ""));
        else if (zmiana == u"ukryty")
            QVERIFY(pomoc::zapisz(p + "/.ukryty", ""));
        else if (zmiana == u"usuniety")
            QVERIFY(QFile::remove(p + "/Contents/Resources/tresci/napis.txt"));
        else if (zmiana == u"tryb")
            QVERIFY(QFile::setPermissions(p + "/Contents/MacOS/Reduz", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        else if (zmiana == u"link")
            QVERIFY(QFile::remove(p + "/Contents/Resources/obecna") && QFile::link("..", p + "/Contents/Resources/obecna"));
        else if (zmiana == u"link_za_plik")
            QVERIFY(QFile::remove(p + "/Contents/Resources/tresci/napis.txt")
                    && QFile::link("/etc/hostname", p + "/Contents/Resources/tresci/napis.txt"));
        else if (zmiana == u"plist")
            QVERIFY(pomoc::zapisz(p + "/Contents/Info.plist", czytaj(p + "/Contents/Info.plist").replace("56", "57")));
        else if (zmiana == u"w_podpisie")
            QVERIFY(pomoc::zapisz(sig + "/Dodatek", "x"));
        else if (zmiana == u"manifest")
            QVERIFY(pomoc::zapisz(sig + "/CodeResources", czytaj(sig + "/CodeResources").replace("tresci", "tresck")));
        else if (zmiana == u"bez_podpisu")
            QVERIFY(QFile::remove(sig + "/CodeSignature"));
        else if (zmiana == u"korzen_777")
            QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0777), 0);
        else if (zmiana == u"korzen_775")
            QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0775), 0);
        else if (zmiana == u"podpis_777")
            QCOMPARE(::chmod(QFile::encodeName(sig).constData(), 0777), 0);
        else if (zmiana == u"podpis_link") {
            // The signature folder moved out of the bundle, a link in its place.
            const QString poza = root + "/cs/" + QString::number(qHash(zmiana)) + "/podpis-poza";
            QDir(poza).removeRecursively();
            QVERIFY(QDir().rename(sig, poza) && QFile::link(poza, sig));
        } else if (zmiana == u"plik_podpisu_666")
            QCOMPARE(::chmod(QFile::encodeName(sig + "/CodeSignature").constData(), 0666), 0);
        else if (zmiana == u"pakiet_link") {
            sprawdzany = root + "/cs/" + QString::number(qHash(zmiana)) + "/Link.app";
            QFile::remove(sprawdzany);
            QVERIFY(QFile::link(p, sprawdzany));
        }
        QCOMPARE(pomoc::narzedzie("codesign", {"--verify", "--strict", "--deep", sprawdzany}) == 0, wazny);
    }

    void codesignNiePodpisuje_data()
    {
        QTest::addColumn<QString>("zmiana");
        QTest::addColumn<bool>("podpisany");
        QTest::newRow("zwykły") << "" << true;
        QTest::newRow("nowy wiersz w nazwie wykonywalnego") << "wykonywalny_LF" << false;
        QTest::newRow("U+2028 w nazwie wykonywalnego") << "wykonywalny_2028" << false;
        QTest::newRow("U+0085 w identyfikatorze") << "id_0085" << false;
        QTest::newRow("znak sterujący w identyfikatorze") << "id_ESC" << false;
        QTest::newRow("plik zapisywalny dla innych") << "plik_666" << false;
        QTest::newRow("korzeń 0777") << "korzen_777" << false;
        QTest::newRow("_CodeSignature jako link") << "podpis_link" << false;
    }
    void codesignNiePodpisuje()
    {
        // What could never verify is never signed, and the bundle keeps no
        // signature of it.
        QFETCH(QString, zmiana);
        QFETCH(bool, podpisany);
        const QString folder = root + "/cs-odmowa/" + QString::number(qHash(zmiana));
        const QString p = folder + "/Reduz.app";
        QDir(folder).removeRecursively();
        pomoc::Pakiet opis;
        if (zmiana == u"wykonywalny_LF")
            opis.nazwaWykonywalnego = "Reduz\nTeamIdentifier=X";
        else if (zmiana == u"wykonywalny_2028")
            opis.nazwaWykonywalnego = QString::fromUtf8("Reduz\u2028TeamIdentifier=X");
        else if (zmiana == u"id_0085")
            opis.id = QString::fromUtf8("pl.reduz.Reduz\u0085TeamIdentifier=X");
        else if (zmiana == u"id_ESC")
            opis.id = "pl.reduz.\x1b[2JReduz";
        QVERIFY(pomoc::zrobPakiet(p, opis));
        const QString poza = folder + "/poza";
        if (zmiana == u"plik_666")
            QCOMPARE(::chmod(QFile::encodeName(p + "/Contents/MacOS/Reduz").constData(), 0777), 0);
        else if (zmiana == u"korzen_777")
            QCOMPARE(::chmod(QFile::encodeName(p).constData(), 0777), 0);
        else if (zmiana == u"podpis_link")
            QVERIFY(QDir().mkpath(poza) && QFile::link(poza, p + "/Contents/_CodeSignature"));
        QString wyjscie;
        const int kod = pomoc::narzedzie("codesign", {"--force", "--sign", kluczA, p}, &wyjscie);
        QVERIFY2((kod == 0) == podpisany, qPrintable(wyjscie));
        QCOMPARE(QFileInfo::exists(p + "/Contents/_CodeSignature/CodeSignature"), podpisany);
        QCOMPARE(nazwyW(poza), QStringList());
        if (podpisany) {
            // The signature's own folder and files are closed to others.
            QCOMPARE(QFileInfo(p + "/Contents/_CodeSignature").permissions() & 0x0022, QFileDevice::Permissions());
            QCOMPARE(pomoc::narzedzie("codesign", {"--verify", "--strict", "--deep", p}), 0);
        }
    }

    void codesignOpisBezPodzialow_data()
    {
        QTest::addColumn<QString>("nazwa");        // CFBundleExecutable
        QTest::addColumn<QString>("id");           // CFBundleIdentifier
        QTest::addColumn<QString>("folder");       // the folder that holds the bundle
        const QString nasz = QStringLiteral("TeamIdentifier=ZESPOL_A");
        QTest::newRow("nowy wiersz w nazwie wykonywalnego") << "Reduz\n" + nasz << "pl.reduz.Reduz" << "a";
        QTest::newRow("CR w nazwie wykonywalnego") << "Reduz\r" + nasz << "pl.reduz.Reduz" << "b";
        QTest::newRow("U+2028 w nazwie wykonywalnego") << QString::fromUtf8("Reduz\u2028") + nasz << "pl.reduz.Reduz"
                                                     << "c";
        QTest::newRow("U+0085 w nazwie wykonywalnego") << QString::fromUtf8("Reduz\u0085") + nasz << "pl.reduz.Reduz"
                                                     << "d";
        QTest::newRow("nowy wiersz w identyfikatorze") << "Reduz" << "pl.reduz.Reduz\n" + nasz << "e";
        QTest::newRow("nowy wiersz w ścieżce pakietu") << "Reduz" << "pl.reduz.Reduz" << "f\n" + nasz;
    }
    void codesignOpisBezPodzialow()
    {
        // A bundle of team B whose names carry a line claiming team A: the
        // description names team B first, and no line of it is team A's.
        QFETCH(QString, nazwa);
        QFETCH(QString, id);
        QFETCH(QString, folder);
        const QString zespolA = pomoc::zespol(kluczA), zespolB = pomoc::zespol(kluczB);
        QVERIFY(!zespolA.isEmpty() && zespolA != zespolB);
        nazwa.replace("ZESPOL_A", zespolA);
        id.replace("ZESPOL_A", zespolA);
        folder.replace("ZESPOL_A", zespolA);
        const QString p = root + "/cs-opis/" + folder + "/Reduz.app";
        QDir(root + "/cs-opis/" + folder).removeRecursively();
        QVERIFY(pomoc::zrobPakiet(p, {.id = id, .nazwaWykonywalnego = nazwa}));
        QVERIFY(pomoc::podpiszWprost(p, kluczB));
        // Every line that names a team, at any character that breaks a line.
        auto linieZespolu = [](const QString& w) {
            static const QRegularExpression podzial(QString::fromUtf8("[\n\r\v\f\u0085\u2028\u2029]"));
            return w.split(podzial).filter(QRegularExpression("^TeamIdentifier="));
        };
        QString w;
        QCOMPARE(pomoc::narzedzie("codesign", {"-dv", "--verbose=4", p}, &w), 0);
        QVERIFY2(w.startsWith("TeamIdentifier=" + zespolB + "\n"), qPrintable(w));
        QCOMPARE(linieZespolu(w), QStringList{"TeamIdentifier=" + zespolB});
        QCOMPARE(Aktualizator::team(w), std::optional<QString>(zespolB));
        QCOMPARE(Aktualizator::teamPakietu(p), std::optional<QString>(zespolB));
        // Unsigned, its description fails, and names no team either.
        QVERIFY(QDir(p + "/Contents/_CodeSignature").removeRecursively());
        QVERIFY(pomoc::narzedzie("codesign", {"-dv", "--verbose=4", p}, &w) != 0);
        QCOMPARE(linieZespolu(w), QStringList());
        QCOMPARE(Aktualizator::teamPakietu(p), std::optional<QString>());
    }

    void codesignOpisIZespol()
    {
        const QString a1 = root + "/zespol/a1/Reduz.app", a2 = root + "/zespol/a2/Reduz.app",
                      b = root + "/zespol/b/Reduz.app", n = root + "/zespol/n/Reduz.app";
        for (const QString& p : {a1, a2, b, n})
            QVERIFY(pomoc::zrobPakiet(p, {}));
        QVERIFY(pomoc::podpisz(a1, kluczA) && pomoc::podpisz(a2, kluczA) && pomoc::podpisz(b, kluczB));
        QString w1, w2, wb, wn;
        QCOMPARE(pomoc::narzedzie("codesign", {"-dv", "--verbose=4", a1}, &w1), 0);
        QCOMPARE(pomoc::narzedzie("codesign", {"-dv", "--verbose=4", a2}, &w2), 0);
        QCOMPARE(pomoc::narzedzie("codesign", {"-dv", "--verbose=4", b}, &wb), 0);
        QVERIFY(pomoc::narzedzie("codesign", {"-dv", "--verbose=4", n}, &wn) != 0);
        QVERIFY(w1.contains("\nIdentifier=pl.reduz.Reduz\n"));
        const auto t1 = Aktualizator::team(w1), t2 = Aktualizator::team(w2), tb = Aktualizator::team(wb);
        QVERIFY(t1 && t2 && tb);
        QCOMPARE(*t1, *t2);      // the team is the signing key's
        QVERIFY(*t1 != *tb);
        QCOMPARE(Aktualizator::team(wn), std::optional<QString>());
        QCOMPARE(Aktualizator::teamPakietu(a1), t1);
        QCOMPARE(Aktualizator::teamPakietu(n), std::optional<QString>());
        // Signing again needs --force.
        QVERIFY(pomoc::narzedzie("codesign", {"--sign", kluczB, a1}) != 0);
        QCOMPARE(Aktualizator::teamPakietu(a1), t1);
    }

    // ---- The assessment tool

    void spctl_data()
    {
        QTest::addColumn<QString>("stan");
        QTest::addColumn<bool>("przyjety");
        QTest::newRow("notaryzowany") << "notaryzowany" << true;
        QTest::newRow("tylko podpisany") << "podpisany" << false;
        QTest::newRow("obcy autorytet") << "obcy" << false;
        QTest::newRow("zmieniony po notaryzacji") << "zmieniony" << false;
        QTest::newRow("podpisany ponownie po notaryzacji") << "ponownie" << false;
        QTest::newRow("kontrasygnata innego pakietu") << "przeniesiona" << false;
        QTest::newRow("niepodpisany") << "niepodpisany" << false;
    }
    void spctl()
    {
        QFETCH(QString, stan);
        QFETCH(bool, przyjety);
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        const QString p = root + "/spctl/" + stan + "/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(p, {}));
        if (stan != u"niepodpisany")
            QVERIFY(pomoc::podpisz(p, kluczA));
        if (stan == u"notaryzowany" || stan == u"zmieniony" || stan == u"ponownie")
            QVERIFY(pomoc::notaryzuj(p, autorytet));
        if (stan == u"obcy")
            QVERIFY(pomoc::notaryzuj(p, obcyAutorytet));
        if (stan == u"zmieniony")
            QVERIFY(pomoc::zapisz(p + "/Contents/Resources/tresci/napis.txt", "inny\n"));
        if (stan == u"ponownie")
            QVERIFY(pomoc::podpisz(p, kluczA));
        if (stan == u"przeniesiona") {
            const QString inny = root + "/spctl/inny/Reduz.app";
            QVERIFY(pomoc::zrobPakiet(inny, {.id = "pl.reduz.Inny"}));
            QVERIFY(pomoc::podpisz(inny, kluczA) && pomoc::notaryzuj(inny, autorytet));
            QVERIFY(QFile::copy(inny + "/Contents/_CodeSignature/CodeNotarization",
                                p + "/Contents/_CodeSignature/CodeNotarization"));
        }
        for (const QStringList& a : {QStringList{"-a", "-t", "exec", "-vv", p},
                                     QStringList{"--assess", "--type", "execute", "-vv", p}}) {
            QString w;
            const int kod = pomoc::narzedzie("spctl", a, &w);
            QCOMPARE(kod == 0, przyjety);
            QCOMPARE(w.contains("source=Notarized Developer ID"), przyjety);
        }
    }

    // ---- The open tool

    void open()
    {
        const QString p = root + "/otworz/Moja.app";
        const QString zapis = root + "/otworz/zapis";
        pomoc::Pakiet opis;
        opis.wykonywalny = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + zapis.toUtf8()
            + ".tmp\"\nmv \"" + zapis.toUtf8() + ".tmp\" \"" + zapis.toUtf8() + "\"\n";
        QVERIFY(pomoc::zrobPakiet(p, opis));
        QCOMPARE(pomoc::narzedzie("open", {"-n", "-g", p, "--args", "--start-w-tle", "a b"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(zapis), 10000);
        QCOMPARE(QString::fromUtf8(czytaj(zapis)), QString("--start-w-tle\na b\n"));
        QVERIFY(QFile::remove(zapis));
        QCOMPARE(pomoc::narzedzie("open", {"-n", p}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(zapis), 10000);
        QCOMPARE(czytaj(zapis), QByteArray());
        // A bundle without its executable fails.
        QVERIFY(QFile::remove(p + "/Contents/MacOS/Reduz"));
        QVERIFY(pomoc::narzedzie("open", {"-n", p}) != 0);
    }

    // ---- Whole updates against the stand-in download host

    void aktualizacja_data()
    {
        QTest::addColumn<QString>("wariant");
        QTest::addColumn<QString>("specjalny");
        QTest::addColumn<QString>("klucz");   // empty: the update goes through

        QTest::newRow("udana") << "dobry" << "" << "";
        QTest::newRow("zła nazwa") << "dobry" << "nazwa" << "sesjazt.the_version_description_has_no";
        QTest::newRow("folder tylko do odczytu") << "dobry" << "tylko_do_odczytu" << "sesjazt.no_write_access_to";
        QTest::newRow("302 do logowania") << "dobry" << "302" << "sesjazt.the_download_needs_a_signin";
        QTest::newRow("bez tokenu") << "dobry" << "bez_tokenu" << "sesjazt.the_download_needs_a_signin";
        QTest::newRow("401") << "dobry" << "401" << "sesjazt.the_download_needs_a_signin";
        QTest::newRow("200 z innego hosta") << "dobry" << "inny_host" << "sesjazt.the_download_needs_a_signin";
        QTest::newRow("brak pliku: 404") << "dobry" << "404" << "sesjazt.the_download_needs_a_signin";
        QTest::newRow("zerwane pobieranie") << "dobry" << "zerwij" << "sesjazt.the_download_failed";
        QTest::newRow("zły skrót") << "dobry" << "zly_skrot" << "sesjazt.the_downloaded_file_does_not";
        QTest::newRow("brak skrótu") << "dobry" << "bez_skrotu" << "sesjazt.the_downloaded_file_does_not";
        QTest::newRow("ucieczka z folderu") << "ucieczka" << "" << "sesjazt.i_cannot_unpack_the_download";
        QTest::newRow("pakiet innej nazwy") << "inna_nazwa" << "" << "sesjazt.the_archive_does_not_contain";
        QTest::newRow("link w miejscu pakietu") << "link_zamiast" << "" << "sesjazt.the_archive_does_not_contain";
        QTest::newRow("niepodpisany") << "niepodpisany" << "" << "sesjazt.the_signature_of_the_downloaded";
        QTest::newRow("zmieniony po podpisie") << "zmieniony" << "" << "sesjazt.the_signature_of_the_downloaded";
        QTest::newRow("bez kontrasygnaty") << "bez_notaryzacji" << "" << "sesjazt.the_downloaded_app_is_not";
        QTest::newRow("obcy autorytet") << "obcy_autorytet" << "" << "sesjazt.the_downloaded_app_is_not";
        QTest::newRow("bieżący niepodpisany") << "dobry" << "biezacy_niepodpisany" << "sesjazt.i_cannot_read_the_team";
        QTest::newRow("inny zespół") << "inny_zespol" << "" << "sesjazt.the_downloaded_app_comes_from";
        // Even with the verification and the assessment fooled, a line break
        // in the executable name does not make another team's bundle ours.
        QTest::newRow("inny zespół udający nasz w nazwie wykonywalnego")
            << "zespol_w_nazwie" << "oszukana_weryfikacja" << "sesjazt.the_downloaded_app_comes_from";
        QTest::newRow("inny identyfikator") << "inny_id" << "" << "sesjazt.the_downloaded_app_has_a";
        QTest::newRow("inny numer") << "numer_58" << "" << "sesjazt.the_downloaded_app_is_not_2";
        QTest::newRow("numer liczbą w plist") << "numer_liczba" << "" << "sesjazt.the_downloaded_app_is_not_2";
    }
    void aktualizacja()
    {
        QFETCH(QString, wariant);
        QFETCH(QString, specjalny);
        QFETCH(QString, klucz);
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        if (!standin) {
            standin = std::make_unique<pomoc::Standin>(root + "/standin");
            QVERIFY2(standin->start(), qPrintable(standin->blad()));
        }
        QVERIFY(przygotujBiezacy(specjalny != u"biezacy_niepodpisany"));
        QVERIFY(zbuduj(wariant));
        const auto przed = pomoc::migawka(biezaca);
        QVERIFY(!przed.isEmpty());

        OpisWersji opis = opisDla(wariant);
        std::optional<QString> t = token;
        QJsonArray reguly;
        const QJsonObject naArchiwum{{"host", "pobieranie.reduz.test"}, {"sciezka", "/" + opis.plik}};
        auto z = [&](QJsonObject r) {
            for (auto it = naArchiwum.begin(); it != naArchiwum.end(); ++it)
                r.insert(it.key(), it.value());
            return r;
        };
        if (specjalny == u"nazwa")
            opis.plik = "Reduz-57.ZIP";
        else if (specjalny == u"302")
            reguly << z({{"przekieruj", "logowanie"}});
        else if (specjalny == u"401")
            reguly << z({{"status", 401}, {"cialo", "nie"}});
        else if (specjalny == u"404")
            opis.plik = "nie-ma.zip";
        else if (specjalny == u"zerwij")
            reguly << z({{"zerwij", true}});
        else if (specjalny == u"bez_tokenu")
            t.reset();
        else if (specjalny == u"zly_skrot")
            opis.sha256 = QString(64, u'0');
        else if (specjalny == u"bez_skrotu")
            opis.sha256.clear();
        else if (specjalny == u"inny_host")
            reguly << QJsonObject{{"host", "okno.reduz.test"},
                                  {"sciezka", "/" + opis.plik},
                                  {"cialo_b64", QString::fromLatin1(czytaj(serwer + u'/' + opis.plik).toBase64())}};
        QVERIFY(standin->reset(scenariusz(reguly)));
        // A reset revokes every token issued before it.
        token = standin->token();
        if (t)
            t = token;
        const int od = standin->nastepnyWpis();

        if (specjalny == u"oszukana_weryfikacja") {
            // A verification that passes whatever it is given, an assessment
            // that accepts everything; the signature description is the real one.
            const QString codesign = root + "/oszukane/codesign", spctl = root + "/oszukane/spctl";
            QVERIFY(wykonywalny(codesign, "#!/bin/sh\n[ \"$1\" = --verify ] && exit 0\nexec '"
                                              + pomoc::sciezkaNarzedzia("codesign").toUtf8() + "' \"$@\"\n"));
            QVERIFY(wykonywalny(spctl, "#!/bin/sh\necho accepted\necho 'source=Notarized Developer ID'\n"));
            Narzedzia::ustaw(Narzedzie::codesign, codesign);
            Narzedzia::ustaw(Narzedzie::spctl, spctl);
        }
        if (specjalny == u"tylko_do_odczytu") {
            if (::geteuid() == 0)
                QVERIFY(QProcess::execute("chattr", {"+i", programy}) == 0);
            else
                QVERIFY(QFile::setPermissions(programy, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }

        const Wynik w = specjalny == u"inny_host"
            ? czekaj(Aktualizator::zaktualizujZ(opis, t, biezaca, QUrl("https://okno.reduz.test/"),
                                                QUrl("https://pobieranie.reduz.test/wersja.json")))
            : czekaj(Aktualizator::zaktualizuj(opis, t, biezaca));

        QProcess::execute("chattr", {"-i", programy});
        QFile::setPermissions(programy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        pomoc::ustawNarzedzia();

        // Never a work folder left behind, nor anything beside the bundle.
        QCOMPARE(nazwyW(tymczasowe, Aktualizator::prefiksFolderuRoboczego), QStringList());
        QCOMPARE(nazwyW(programy), QStringList{"Reduz.app"});
        QVERIFY(!QFileInfo::exists(tymczasowe + "/ucieczka.txt"));
        QVERIFY(!QFileInfo::exists(root + "/ucieczka.txt"));
        QCOMPARE(Silnik::Trwajace::ile(), 0);

        if (klucz.isEmpty()) {
            QCOMPARE(w, Wynik::gotowe(biezaca));
            QCOMPARE(pomoc::migawka(biezaca), pomoc::migawka(root + "/wydania/dobry/Reduz.app"));
            // The old bundle went to the Trash.
            QCOMPARE(nazwyW(dom + "/.local/share/Trash/files", Aktualizator::prefiksKopiiZapasowej).size(), 1);
            return;
        }
        const QString m = specjalny == u"tylko_do_odczytu" ? L(klucz, programy) : L(klucz);
        const QString koniec = specjalny == u"inny_host"
            ? L(QStringLiteral("sesjazt.download_the_new_version_by"), QStringLiteral("https://okno.reduz.test/"))
            : zamkniecie();
        QCOMPARE(w, Wynik::odmowa(m + u' ' + koniec));
        QCOMPARE(pomoc::migawka(biezaca), przed);
        const QJsonArray log = standin->dziennik(od);
        for (const QJsonValue& v : log) {
            const QJsonObject e = v.toObject();
            // Nothing is fetched for a refused name, and no redirect is followed.
            QVERIFY2(specjalny != u"nazwa" || e.value("rodzaj").toString() == u"proxy", "the download was tried");
            QVERIFY(e.value("host").toString() != u"access.reduz.test");
        }
    }

    void wydanieSkryptem()
    {
        // The release script's archive and description, served by the download
        // host, update a running copy signed with the same key.
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        if (!standin) {
            standin = std::make_unique<pomoc::Standin>(root + "/standin");
            QVERIFY2(standin->start(), qPrintable(standin->blad()));
        }
        const QString wyd = root + "/wydanie-skryptem";
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("/bin/bash", {pomoc::zrodla() + "/scripts/wydanie.sh", "--klucz-podpisu", kluczA, "--klucz-wydania",
                              autorytet, "--z-pakietu", pomoc::pakiet(), "--minimalna", "1", "--wyjscie", wyd});
        QVERIFY(p.waitForFinished(300000));
        QCOMPARE(p.exitCode(), 0);
        const auto opis = Aktualizacje::parsuj(czytaj(wyd + "/wersja.json"));
        QVERIFY(opis);
        const QString numerPakietu = platforma::Pakiet::infoPakietu(pomoc::pakiet())
                                         ->value("CFBundleVersion").toString();
        QCOMPARE(QString::number(opis->numer), numerPakietu);
        QCOMPARE(opis->minimalna, qint64(1));
        QCOMPARE(Aktualizator::sha256(wyd + u'/' + opis->plik), std::optional<QString>(opis->sha256));

        QVERIFY(przygotujBiezacy());
        const auto zespol = Aktualizator::teamPakietu(biezaca);
        QVERIFY(zespol);
        QVERIFY(standin->reset({{"pobieranie", QJsonObject{{"katalog", wyd}}}}));
        token = standin->token();
        const Wynik w = czekaj(Aktualizator::zaktualizuj(*opis, token, biezaca));
        QCOMPARE(w, Wynik::gotowe(biezaca));
        QCOMPARE(pomoc::narzedzie("codesign", {"--verify", "--strict", "--deep", biezaca}), 0);
        QCOMPARE(Aktualizator::teamPakietu(biezaca), zespol);
        QVERIFY(QFileInfo(biezaca + "/Contents/MacOS/spctl").isExecutable());
    }

    void wydanieZPakietu_data()
    {
        QTest::addColumn<QString>("zmiana");
        QTest::addColumn<bool>("wydane");
        QTest::newRow("certyfikat demo w zasobach") << "demo_ca" << false;
        QTest::newRow("link w miejscu certyfikatu demo") << "demo_ca_link" << false;
        QTest::newRow("pliki zapisywalne dla grupy z budowania") << "zapis_grupy" << true;
    }
    void wydanieZPakietu()
    {
        // The release script takes a built bundle as the build left it.
        QFETCH(QString, zmiana);
        QFETCH(bool, wydane);
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        const QString folder = root + "/wydanie-z/" + zmiana;
        const QString pakiet = folder + "/Reduz.app", wyd = folder + "/wyjscie";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(QProcess::execute("cp", {"-a", pomoc::pakiet(), pakiet}), 0);
        const QString ca = pakiet + "/Contents/Resources/demo-ca.pem";
        QFile::remove(ca);
        if (zmiana == u"demo_ca")
            QVERIFY(pomoc::zapisz(ca, "-----BEGIN CERTIFICATE-----\n"));
        else if (zmiana == u"demo_ca_link")
            QVERIFY(QFile::link("/nie-ma/ca.pem", ca));
        else if (zmiana == u"zapis_grupy")
            QCOMPARE(QProcess::execute("chmod", {"-R", "g+w", pakiet}), 0);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("/bin/bash", {pomoc::zrodla() + "/scripts/wydanie.sh", "--klucz-podpisu", kluczA, "--klucz-wydania",
                              autorytet, "--z-pakietu", pakiet, "--wyjscie", wyd});
        QVERIFY(p.waitForFinished(300000));
        const QString wyjscie = QString::fromUtf8(p.readAll());
        QVERIFY2((p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) == wydane, qPrintable(wyjscie));
        if (!wydane) {
            QVERIFY2(wyjscie.contains("demo-ca.pem"), qPrintable(wyjscie));
            QVERIFY(!QFileInfo::exists(wyd + "/wersja.json"));
            return;
        }
        // What it released unpacks to a bundle that verifies.
        const auto opis = Aktualizacje::parsuj(czytaj(wyd + "/wersja.json"));
        QVERIFY(opis);
        QCOMPARE(pomoc::narzedzie("ditto", {"-x", "-k", wyd + u'/' + opis->plik, folder + "/wypak"}), 0);
        QCOMPARE(pomoc::narzedzie("codesign", {"--verify", "--strict", "--deep", folder + "/wypak/Reduz.app"}), 0);
        QDir(folder).removeRecursively();
    }

    void przerwanaAktualizacja_data()
    {
        QTest::addColumn<QString>("etap");
        QTest::newRow("pobieranie") << "pobieranie";
        QTest::newRow("rozpakowanie") << "ditto";
        QTest::newRow("weryfikacja podpisu") << "codesign";
        QTest::newRow("ocena") << "spctl";
    }
    void przerwanaAktualizacja()
    {
        // The update stopped dead at each step leaves the running bundle as it was.
        QFETCH(QString, etap);
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        if (!standin) {
            standin = std::make_unique<pomoc::Standin>(root + "/standin");
            QVERIFY2(standin->start(), qPrintable(standin->blad()));
        }
        QVERIFY(przygotujBiezacy());
        QVERIFY(zbuduj("dobry"));
        const auto przed = pomoc::migawka(biezaca);
        const OpisWersji opis = opisDla("dobry");

        const QString znacznik = root + "/przerwa-" + etap;
        QFile::remove(znacznik);
        QJsonObject narzedzia{{"ditto", pomoc::sciezkaNarzedzia("ditto")},
                              {"codesign", pomoc::sciezkaNarzedzia("codesign")},
                              {"spctl", pomoc::sciezkaNarzedzia("spctl")}};
        QJsonArray reguly;
        if (etap == u"pobieranie") {
            reguly << QJsonObject{{"host", "pobieranie.reduz.test"}, {"sciezka", "/dobry.zip"}, {"opoznienie", 30}};
        } else {
            // The tool stops in the middle of its work; its pid tells where it hangs.
            const QString falszywe = root + "/falszywe-" + etap;
            QVERIFY(wykonywalny(falszywe, "#!/bin/sh\necho $$ > \"" + znacznik.toUtf8() + ".tmp\"\nmv \""
                                              + znacznik.toUtf8() + ".tmp\" \"" + znacznik.toUtf8()
                                              + "\"\nexec sleep 120\n"));
            narzedzia.insert(etap, falszywe);
        }
        QVERIFY(standin->reset(scenariusz(reguly)));
        token = standin->token();
        const QString opisDziecka = root + "/dziecko-" + etap + ".json";
        QVERIFY(pomoc::zapisz(opisDziecka,
                              QJsonDocument(QJsonObject{{"pakiet", biezaca},
                                                        {"token", token},
                                                        {"ca", standin->ca()},
                                                        {"narzedzia", narzedzia},
                                                        {"opis", QJsonObject{{"numer", opis.numer},
                                                                             {"plik", opis.plik},
                                                                             {"sha256", opis.sha256}}}})
                                  .toJson()));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {"--dziecko", opisDziecka});
        QVERIFY(p.waitForStarted());
        if (etap == u"pobieranie") {
            // The download's file is made just before the request goes out.
            auto trwa = [&] {
                for (const QString& n : nazwyW(tymczasowe, Aktualizator::prefiksFolderuRoboczego))
                    if (QFileInfo::exists(tymczasowe + u'/' + n + "/.pobieranie"))
                        return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(trwa(), 60000);
            QTest::qWait(500);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(znacznik), 60000);
        }
        QCOMPARE(p.state(), QProcess::Running);
        // The work folder is the user's alone.
        const QStringList robocze = nazwyW(tymczasowe, Aktualizator::prefiksFolderuRoboczego);
        QCOMPARE(robocze.size(), 1);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(tymczasowe + u'/' + robocze.first()).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QStringLiteral("700"));
        p.kill();
        QVERIFY(p.waitForFinished(10000));
        if (QFile::exists(znacznik)) {
            const pid_t pid = czytaj(znacznik).trimmed().toInt();
            if (pid > 0)
                ::kill(pid, SIGKILL);
        }
        QCOMPARE(pomoc::migawka(biezaca), przed);
        QCOMPARE(nazwyW(programy, ".Reduz-"), QStringList());
        // What a killed update leaves in the temporary folder goes with it.
        for (const QString& n : nazwyW(tymczasowe, Aktualizator::prefiksFolderuRoboczego))
            QDir(tymczasowe + u'/' + n).removeRecursively();
    }

    void staryZostajeGdyNieDostajeNazwyZapasu()
    {
        // The exchange went through but the old bundle cannot be renamed to
        // its backup name: it stays beside the new one under its passing
        // name, and the update reports the new bundle in place.
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        if (!standin) {
            standin = std::make_unique<pomoc::Standin>(root + "/standin");
            QVERIFY2(standin->start(), qPrintable(standin->blad()));
        }
        {
            // Only where the file system exchanges two paths in one step.
            const QString a = programy + "/.proba-a", b = programy + "/.proba-b";
            QVERIFY(pomoc::zapisz(a, "a") && pomoc::zapisz(b, "b"));
            const bool wymiana = ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                                             QFile::encodeName(b).constData(), RENAME_EXCHANGE)
                == 0;
            QFile::remove(a);
            QFile::remove(b);
            if (!wymiana)
                QSKIP("this file system cannot exchange two paths");
        }
        QVERIFY(przygotujBiezacy());
        QVERIFY(zbuduj("dobry"));
        const auto przed = pomoc::migawka(biezaca);
        QVERIFY(standin->reset(scenariusz()));
        token = standin->token();
        const QString kosz = dom + "/.local/share/Trash/files";
        const qsizetype wKoszu = nazwyW(kosz, Aktualizator::prefiksKopiiZapasowej).size();
        platforma::Drzewo::ustawAwarie([](const QString&, const QString& do_) {
            return QFileInfo(do_).fileName().startsWith(Aktualizator::prefiksKopiiZapasowej) ? EIO : 0;
        });
        const Wynik w = czekaj(Aktualizator::zaktualizuj(opisDla("dobry"), token, biezaca));
        platforma::Drzewo::ustawAwarie({});
        QCOMPARE(w, Wynik::gotowe(biezaca));
        QCOMPARE(pomoc::migawka(biezaca), pomoc::migawka(root + "/wydania/dobry/Reduz.app"));
        QStringList obok = nazwyW(programy);
        obok.removeAll("Reduz.app");
        QCOMPARE(obok.size(), 1);
        QVERIFY2(obok.first().startsWith(u'.') && obok.first().endsWith(".app"), qPrintable(obok.first()));
        QCOMPARE(pomoc::migawka(programy + u'/' + obok.first()), przed);
        QCOMPARE(nazwyW(kosz, Aktualizator::prefiksKopiiZapasowej).size(), wKoszu);
        QCOMPARE(nazwyW(tymczasowe, Aktualizator::prefiksFolderuRoboczego), QStringList());
        QVERIFY(platforma::Drzewo::usun(programy + u'/' + obok.first()));
    }

    void pobieranieNieZatrzymujeWatkuGui()
    {
        // The download's file is opened and written by another thread: a fifo
        // in the file's place, whose reader comes only once the GUI thread has
        // run again, holds neither the start nor the GUI thread. The body is
        // larger than the bytes that may wait for the writer, so the reading
        // also stops and starts again.
        if (!standin) {
            standin = std::make_unique<pomoc::Standin>(root + "/standin");
            QVERIFY2(standin->start(), qPrintable(standin->blad()));
        }
        QByteArray tresc(12 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < tresc.size(); ++i)
            tresc[i] = char((i * 7) ^ (i >> 11));
        QVERIFY(pomoc::zapisz(serwer + "/fifo.bin", tresc));
        QVERIFY(standin->reset(scenariusz()));
        token = standin->token();
        const QString fifo = tymczasowe + "/pobieranie.fifo";
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        std::atomic<bool> guiBiegnie{false};
        bool poTerminie = false;
        QByteArray odczytane;
        // A blocked GUI thread fails the test after a long wait instead of hanging it.
        std::thread czytelnik([&] {
            QDeadlineTimer termin(60000);
            while (!guiBiegnie && !termin.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            poTerminie = !guiBiegnie;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            char bufor[1 << 16];
            for (;;) {
                const ssize_t n = ::read(fd, bufor, sizeof bufor);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                odczytane.append(bufor, n);
            }
            ::close(fd);
        });
        QCoro::Task<Aktualizator::Pobranie> zadanie =
            Aktualizator::pobierzPlik(QUrl("https://pobieranie.reduz.test/fifo.bin"), token, fifo);
        QTimer::singleShot(0, [&] { guiBiegnie = true; });
        const auto w = czekaj(std::move(zadanie));
        czytelnik.join();
        QFile::remove(fifo);
        QFile::remove(serwer + "/fifo.bin");
        QVERIFY2(!poTerminie, "the GUI thread waited for the download's file");
        QVERIFY(!w.nieudane);
        QCOMPARE(w.status, std::optional<int>(200));
        QCOMPARE(odczytane.size(), tresc.size());
        QVERIFY(odczytane == tresc);
    }

    void pobieranieStrumieniowe()
    {
        // 256 MB reach the disk while resident memory grows by less than 32 MB.
        if (!standin) {
            standin = std::make_unique<pomoc::Standin>(root + "/standin");
            QVERIFY2(standin->start(), qPrintable(standin->blad()));
        }
        const QString duzy = serwer + "/duzy.bin";
        {
            QFile f(duzy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray kawalek(1 << 20, Qt::Uninitialized);
            for (int i = 0; i < kawalek.size(); ++i)
                kawalek[i] = char((i * 131) ^ (i >> 8));
            for (int i = 0; i < 256; ++i)
                QCOMPARE(f.write(kawalek), qint64(kawalek.size()));
        }
        QVERIFY(standin->reset(scenariusz()));
        token = standin->token();
        auto rss = [] {
            QFile f("/proc/self/status");
            f.open(QIODevice::ReadOnly);
            for (const QByteArray& l : f.readAll().split('\n'))
                if (l.startsWith("VmRSS:"))
                    return l.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
            return 0LL;
        };
        const qint64 przed = rss();
        qint64 szczyt = przed;
        QTimer pomiar;
        QObject::connect(&pomiar, &QTimer::timeout, [&] { szczyt = std::max(szczyt, rss()); });
        pomiar.start(20);
        const QString cel = tymczasowe + "/duzy.bin";
        const auto w = czekaj(Aktualizator::pobierzPlik(QUrl("https://pobieranie.reduz.test/duzy.bin"), token, cel));
        pomiar.stop();
        szczyt = std::max(szczyt, rss());
        QVERIFY(!w.nieudane);
        QCOMPARE(w.status, std::optional<int>(200));
        QCOMPARE(QFileInfo(cel).size(), qint64(256) << 20);
        QCOMPARE(Aktualizator::sha256(cel), Aktualizator::sha256(duzy));
        qInfo("resident memory grew by %lld MB during the download", (szczyt - przed) >> 20);
#ifndef REDUZ_SANITIZERY   // the sanitizer holds freed memory back, so the figure says nothing there
        QVERIFY2(szczyt - przed < (qint64(32) << 20),
                 qPrintable(QStringLiteral("resident memory grew by %1 MB").arg((szczyt - przed) >> 20)));
#endif
        QFile::remove(cel);
        QFile::remove(duzy);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--dziecko") == 0)
        return dziecko(argc, argv);
    QCoreApplication app(argc, argv);
    TestAktualizator t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_aktualizator.moc"
