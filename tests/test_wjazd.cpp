// The access request and the installer run: the request and its pick-up
// polls with a fake gate and a fake clock, the run with small fixture
// scripts, and the whole road against the stand-in gate with the bundle's
// installer script in a home folder of the test's own.
#include "pomoc/Atrapy.h"
#include "pomoc/Czekaj.h"
#include "pomoc/Pomoc.h"
#include "pomoc/Standin.h"

#include <Model.h>
#include <Napisy.h>
#include <Silnik.h>
#include <Smak.h>
#include <ZT.h>
#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QCoro/QCoroSignal>
#include <sys/stat.h>

using R = Etap::Rodzaj;
using Brama::Odpowiedz;
using pomoc::Zasuwa;

Q_DECLARE_METATYPE(QList<Brama::Odpowiedz>)

namespace {

const QString G = QStringLiteral("brama.reduz.test");
const QString A = QStringLiteral("access.reduz.test");


Odpowiedz odp(int kod, QByteArray dane = {}, std::optional<QString> host = G)
{
    return Odpowiedz{std::move(dane), kod, std::move(host)};
}

const Fenk pralka{QStringLiteral("pralka"), QStringLiteral("Pralka"), QStringLiteral("🧺"), QStringLiteral("reduz")};

const QByteArray kupon = R"({"kupon":"K-1","kupon_url":"https://brama.reduz.test/kupon/w1"})";

// A fixture installer that prints its arguments and the FENK_ part of its environment.
const QByteArray skryptEcho = "#!/bin/bash\n"
                              "printf 'arg=%s\\n' \"$@\"\n"
                              "env | grep -E '^(FENK_|PATH=|TERM=)' | sort\n";
} // namespace

class TestWjazd : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::unique_ptr<pomoc::Standin> s;
    QString pakiet;        // the flavoured copy of the built bundle (the real installer)
    QString atrapa;        // a bundle whose installer is a fixture script
    std::function<bool()> przyOdswiezeniu;
    int odswiezenia = 0;

    void skrypt(const QByteArray& tresc)
    {
        const QString plik = atrapa + "/Contents/Resources/fenk-mac.command";
        QFile::remove(plik);
        if (!tresc.isEmpty())
            QVERIFY(pomoc::zapisz(plik, tresc));
    }

    // A model on the fixture bundle with a fake gate and clock.
    void przygotuj(Model& m, pomoc::AtrapaBramy& a, pomoc::Zegar& z)
    {
        platforma::Pakiet::ustawGlowny(atrapa);
        m.ustawTransport(a.transport());
        m.ustawZegar(z.zegar());
        m.ustawDom(tmp.path() + "/dom");
        m.ustawEtap(Etap::lista());
    }

    static bool koniec(const Model& m)
    {
        return (m.etap().rodzaj == R::gotowe || m.etap().rodzaj == R::blad) && !m.wjazdTrwa() && !m.instalacjaTrwa();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        qputenv("HOME", (tmp.path() + "/dom").toUtf8());
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/dom/.config").toUtf8());
        QVERIFY(QDir().mkpath(tmp.path() + "/dom"));
        pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/pakiet", pomoc::smakStandin());
        QVERIFY(!pakiet.isEmpty());
        QVERIFY(QFile::exists(pakiet + "/Contents/Resources/fenk-mac.command"));
        platforma::Pakiet::ustawGlowny(pakiet);
        QCOMPARE(BRAMKA(), QUrl("https://brama.reduz.test/"));
        QVERIFY(Smak::biezacy());
        atrapa = tmp.path() + "/atrapa/Reduz.app";
        QVERIFY(QDir().mkpath(atrapa + "/Contents/Resources"));
        s = std::make_unique<pomoc::Standin>(tmp.path() + "/standin");
        QVERIFY2(s->start(), qPrintable(s->blad()));
        // The installer script fetches over HTTPS too: it trusts the stand-ins' authority.
        qputenv("SSL_CERT_FILE", s->ca().toUtf8());
        ZT::ustawDlaTestow({[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                            [this]() -> QCoro::Task<bool> {
                                ++odswiezenia;
                                co_return przyOdswiezeniu ? przyOdswiezeniu() : false;
                            }});
    }

    void cleanupTestCase()
    {
        s.reset();
        platforma::Pakiet::ustawGlowny({});
    }

    void init()
    {
        przyOdswiezeniu = {};
        odswiezenia = 0;
        platforma::Narzedzia::przywroc();
        qunsetenv("FENK_KUPON_URL");
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void cleanup()
    {
        // Nothing a test started is left counted.
        QTRY_COMPARE(Silnik::Trwajace::ile(), 0);
    }

    // ---- The access request with a fake gate

    void kuponOdRazu()
    {
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(skryptEcho);
        a.odpowiedzi = {odp(202, R"({"id":"w1"})"), odp(200, kupon)};
        m.ustawIdeInstalatora("codex");
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::gotowe("Pralka"));
        QCOMPARE(m.krok(), Krok::gotowe);
        QCOMPARE(m.wybrany(), std::optional<Fenk>(pralka));
        QCOMPARE(m.status(), L("reduz.preparing_your_access_this_takes"));
        // The first poll goes out at once: no wait at all.
        QCOMPARE(z.sny, 0);
        QCOMPARE(a.zapytania.size(), 2);
        QCOMPARE(a.zapytania[0].sciezka, "wjazd");
        QCOMPARE(a.zapytania[0].metoda, "POST");
        QCOMPARE(a.zapytania[0].cialo, std::optional<Brama::Cialo>(Brama::Cialo{{"fenk", "pralka"}}));
        QCOMPARE(a.zapytania[1].sciezka, "wjazd/w1/odbior");
        QCOMPARE(a.zapytania[1].metoda, "POST");
        QVERIFY(!a.zapytania[1].cialo);
        // What the installer was given.
        const QStringList linie = m.log().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(linie.at(0), "arg=pralka");
        QVERIFY(linie.contains("FENK_KUPON=K-1"));
        QVERIFY(linie.contains("FENK_KUPON_URL=https://brama.reduz.test/kupon/w1"));
        QVERIFY(linie.contains("FENK_IDE=codex"));
        QVERIFY(linie.contains("FENK_UI=terminal"));
        QVERIFY(linie.contains(QString("FENK_JEZYK=") + (PL() ? "pl" : "en")));
        QVERIFY(linie.contains("FENK_DOM=" + tmp.path() + "/dom/Reduz"));
        QVERIFY(linie.contains("PATH=/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin"));
        QVERIFY(linie.contains("TERM=dumb"));
    }

    void bezAdresuKuponu()
    {
        // An inherited coupon address never reaches the script when the gate gave none.
        qputenv("FENK_KUPON_URL", "https://stary.example/kupon/0");
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(skryptEcho);
        a.odpowiedzi = {odp(202, R"({"id":"w1"})"), odp(200, R"({"kupon":"K-2","kupon_url":5})")};
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::gotowe("Pralka"));
        QVERIFY(m.log().contains("FENK_KUPON=K-2"));
        QVERIFY(!m.log().contains("FENK_KUPON_URL"));
    }

    void odpytywanie_data()
    {
        QTest::addColumn<int>("oczekiwania");  // 202 answers before the coupon; 60: never
        QTest::addColumn<int>("zapytan");      // polls sent
        QTest::addColumn<int>("snow");
        QTest::addColumn<bool>("zKuponem");
        QTest::newRow("jedno 202") << 1 << 2 << 1 << true;
        QTest::newRow("59 razy 202") << 59 << 60 << 59 << true;
        QTest::newRow("60 razy 202") << 60 << 60 << 60 << false;
    }

    void odpytywanie()
    {
        QFETCH(int, oczekiwania);
        QFETCH(int, zapytan);
        QFETCH(int, snow);
        QFETCH(bool, zKuponem);
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(skryptEcho);
        a.odpowiedzi << odp(202, R"({"id":"w7"})");
        for (int i = 0; i < oczekiwania; ++i)
            a.odpowiedzi << odp(202, R"({"id":"w7","stan":"w_przygotowaniu"})");
        a.odpowiedzi << odp(200, kupon);
        const QDateTime start = z.teraz;
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(a.zapytania.size(), 1 + zapytan);
        QCOMPARE(z.sny, snow);
        // Four seconds after each 202, the failure too.
        QCOMPARE(z.teraz, start.addSecs(4 * snow));
        QCOMPARE(m.etap(), zKuponem ? Etap::gotowe("Pralka") : Etap::blad(L("reduz.the_server_did_not_answer")));
        QCOMPARE(m.krok(), zKuponem ? Krok::gotowe : Krok::instalacja);
    }

    void niepowodzenia_data()
    {
        QTest::addColumn<QList<Odpowiedz>>("odpowiedzi");  // running out: a transport failure
        QTest::addColumn<QString>("komunikat");
        QTest::addColumn<int>("zapytan");
        using Q = QList<Odpowiedz>;
        const Odpowiedz w = odp(202, R"({"id":"w9"})");
        QTest::newRow("wjazd: sieć") << Q{} << L("reduz.i_cannot_reach_the_gate", "brak odpowiedzi") << 1;
        QTest::newRow("wjazd: 500") << Q{odp(500)} << L("reduz.the_gate_refused_send_this", 500) << 1;
        QTest::newRow("wjazd: 403 bez odnowienia") << Q{odp(403)} << L("reduz.the_gate_refused_send_this", 403) << 1;
        QTest::newRow("wjazd: 200 z logowania") << Q{odp(200, "<html>", A)} << L("reduz.the_gate_refused_send_this", 401) << 1;
        QTest::newRow("wjazd: 200 zamiast 202") << Q{odp(200, R"({"id":"w9"})")} << L("reduz.the_gate_refused_send_this", 200) << 1;
        QTest::newRow("wjazd: 202 nie JSON") << Q{odp(202, "ok")}
                                            << L("reduz.i_cannot_reach_the_gate", QJsonParseError{0, QJsonParseError::IllegalValue}.errorString())
                                            << 1;
        QTest::newRow("wjazd: id liczbą") << Q{odp(202, R"({"id":5})")} << L("reduz.the_gate_refused_send_this", 202) << 1;
        QTest::newRow("wjazd: bez id") << Q{odp(202, R"({})")} << L("reduz.the_gate_refused_send_this", 202) << 1;
        QTest::newRow("wjazd: tablica") << Q{odp(202, R"(["w9"])")} << L("reduz.the_gate_refused_send_this", 202) << 1;
        QTest::newRow("wjazd: id ..") << Q{odp(202, R"({"id":".."})")} << L("reduz.the_gate_refused_send_this", 202) << 1;
        QTest::newRow("wjazd: id puste") << Q{odp(202, R"({"id":""})")} << L("reduz.the_gate_refused_send_this", 202) << 1;
        QTest::newRow("odbiór: sieć") << Q{w} << L("reduz.i_cannot_reach_the_gate", "brak odpowiedzi") << 2;
        QTest::newRow("odbiór: 200 nie JSON") << Q{w, odp(200, "kupon")}
                                             << L("reduz.i_cannot_reach_the_gate", QJsonParseError{0, QJsonParseError::IllegalValue}.errorString())
                                             << 2;
        QTest::newRow("odbiór: pusty kupon z powodem") << Q{w, odp(200, R"({"kupon":"","powod":"Za późno"})")}
                                                      << L("reduz.the_server_could_not_prepare", 200, "w9", "\nZa późno") << 2;
        QTest::newRow("odbiór: kupon liczbą") << Q{w, odp(200, R"({"kupon":7})")}
                                             << L("reduz.the_server_could_not_prepare", 200, "w9", "") << 2;
        QTest::newRow("odbiór: tablica") << Q{w, odp(200, R"([{"kupon":"K"}])")}
                                        << L("reduz.the_server_could_not_prepare", 200, "w9", "") << 2;
        QTest::newRow("odbiór: 410 z powodem") << Q{w, odp(410, R"({"powod":"Dostęp wygasł"})")}
                                              << L("reduz.the_server_could_not_prepare", 410, "w9", "\nDostęp wygasł") << 2;
        QTest::newRow("odbiór: 410 powód liczbą") << Q{w, odp(410, R"({"powod":3})")}
                                                 << L("reduz.the_server_could_not_prepare", 410, "w9", "") << 2;
        QTest::newRow("odbiór: 500 nie JSON") << Q{w, odp(500, "<html>")}
                                             << L("reduz.the_server_could_not_prepare", 500, "w9", "") << 2;
        QTest::newRow("odbiór: 403 bez odnowienia") << Q{w, odp(403, R"({"powod":"brak sesji"})")}
                                                   << L("reduz.the_server_could_not_prepare", 403, "w9", "\nbrak sesji") << 2;
        QTest::newRow("odbiór: 200 z logowania") << Q{w, odp(200, R"({"kupon":"K"})", A)}
                                                << L("reduz.the_server_could_not_prepare", 401, "w9", "") << 2;
    }

    void niepowodzenia()
    {
        QFETCH(QList<Odpowiedz>, odpowiedzi);
        QFETCH(QString, komunikat);
        QFETCH(int, zapytan);
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(skryptEcho);
        a.odpowiedzi = odpowiedzi;
        m.token = "T";
        // What an earlier installation wrote is not shown under this failure.
        m.ustawLog("poprzednia instalacja\n");
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::blad(komunikat));
        QCOMPARE(m.krok(), Krok::instalacja);
        QCOMPARE(a.zapytania.size(), zapytan);
        QCOMPARE(m.log(), "");
    }

    void ponowienieOdbioru()
    {
        // Each poll has the lapse rule on its own: a refreshed session repeats that poll.
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(skryptEcho);
        a.odpowiedzi = {odp(202, R"({"id":"w1"})"), odp(403), odp(202, "{}"), odp(401), odp(200, kupon)};
        przyOdswiezeniu = [] { return true; };
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::gotowe("Pralka"));
        QCOMPARE(odswiezenia, 2);
        QCOMPARE(z.sny, 1);
        QCOMPARE(a.zapytania.size(), 5);
        for (int i = 1; i < 5; ++i)
            QCOMPARE(a.zapytania[i].sciezka, "wjazd/w1/odbior");
    }

    void przerwanyCzas()
    {
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        z.poSnie = [](int) { return false; };
        m.ustawZegar(z.zegar());
        a.odpowiedzi = {odp(202, R"({"id":"w1"})"), odp(202)};
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::blad(L("reduz.i_cannot_reach_the_gate", L("reduz.the_wait_was_cancelled"))));
    }

    void idZBramyJednymSegmentem()
    {
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        a.odpowiedzi = {odp(202, "{\"id\":\"../a/b?c#d\"}"), odp(410)};
        m.startWjazdu(pralka);
        QTRY_VERIFY(koniec(m));
        QCOMPARE(a.zapytania.at(1).sciezka, "wjazd/..%2Fa%2Fb%3Fc%23d/odbior");
        // The message names the id as it came.
        QCOMPARE(m.etap(), Etap::blad(L("reduz.the_server_could_not_prepare", 410, "../a/b?c#d", "")));
    }

    void zleIdFenka_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("ukośnik i kropki") << "../etc";
        QTest::newRow("wielkie litery") << "Pralka";
        QTest::newRow("spacja") << "pra lka";
        QTest::newRow("znak nowej linii") << "pralka\n";
        QTest::newRow("pusty") << "";
    }

    void zleIdFenka()
    {
        QFETCH(QString, id);
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        const Fenk f{id, "Obcy", {}, {}};
        m.ustawLog("poprzednia instalacja\n");
        m.startWjazdu(f);
        QCOMPARE(m.log(), "");
        QCOMPARE(m.etap(), Etap::blad(L("reduz.this_fenk_has_an_invalid", id)));
        QCOMPARE(m.krok(), Krok::instalacja);
        QCOMPARE(m.wybrany(), std::optional<Fenk>(f));
        QVERIFY(a.zapytania.isEmpty());
        QVERIFY(!m.wjazdTrwa());
    }

    void jedenWjazdNaRaz()
    {
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        Zasuwa zasuwa;
        int wyslane = 0;
        m.ustawTransport([&](Brama::Zapytanie) -> QCoro::Task<Odpowiedz> {
            ++wyslane;
            co_await qCoro(&zasuwa, &Zasuwa::otworz);
            co_return odp(500);
        });
        m.startWjazdu(pralka);
        QVERIFY(m.wjazdTrwa());
        const Fenk drugi{"suszarka", "Suszarka", {}, {}};
        m.startWjazdu(drugi);
        QCOMPARE(wyslane, 1);
        QCOMPARE(m.wybrany(), std::optional<Fenk>(pralka));
        QCOMPARE(m.etap(), Etap::wjazd("Pralka"));
        emit zasuwa.otworz();
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::blad(L("reduz.the_gate_refused_send_this", 500)));
        // Once it ended, a new request goes.
        m.startWjazdu(drugi);
        QCOMPARE(wyslane, 2);
        emit zasuwa.otworz();
        QTRY_VERIFY(koniec(m));
    }

    // ---- The installer run with fixture scripts

    void jednaInstalacjaNaRaz()
    {
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        const QString fifo = tmp.path() + "/zasuwa-1";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        qputenv("ZASUWA_TESTU", QFile::encodeName(fifo));
        skrypt("#!/bin/bash\necho czekam\ncat \"$ZASUWA_TESTU\" >/dev/null\necho koniec\n");
        a.odpowiedzi = {odp(202, R"({"id":"w1"})"), odp(200, kupon)};
        m.startWjazdu(pralka);
        QTRY_COMPARE(m.log(), "czekam\n");
        QVERIFY(m.instalacjaTrwa());
        QVERIFY(!m.wjazdTrwa());
        QCOMPARE(m.etap(), Etap::instalacja("Pralka"));
        QCOMPARE(Silnik::Trwajace::ile(), 1);
        // Neither a new request nor a second run starts while the script runs.
        const Fenk drugi{"suszarka", "Suszarka", {}, {}};
        m.startWjazdu(drugi);
        m.zainstaluj(drugi, "K", "");
        QCOMPARE(a.zapytania.size(), 2);
        QCOMPARE(m.wybrany(), std::optional<Fenk>(pralka));
        QCOMPARE(m.etap(), Etap::instalacja("Pralka"));
        QCOMPARE(Silnik::Trwajace::ile(), 1);
        QFile f(fifo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::gotowe("Pralka"));
        QCOMPARE(m.log(), "czekam\nkoniec\n");
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        qunsetenv("ZASUWA_TESTU");
    }

    void wyjscieSkryptu()
    {
        // A letter split between two chunks, colour codes, and a last line
        // written just before the end.
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        const QString fifo = tmp.path() + "/zasuwa-2";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        qputenv("ZASUWA_TESTU", QFile::encodeName(fifo));
        skrypt("#!/bin/bash\n"
               "printf 'Pobieram\\n\\xc5'\n"
               "cat \"$ZASUWA_TESTU\" >/dev/null\n"
               "printf '\\x82\\xc4\\x85cz\\xc4\\x99 \\e[1;32mOK\\e[0m\\n' >&2\n"
               "head -c 300000 /dev/zero | tr '\\0' 'x'; echo\n"
               "echo 'Błąd: brak miejsca na dysku'\n"
               "exit 3\n");
        // What the window was last told of the log when the end came.
        QString ogloszony, przyKoncu;
        connect(&m, &Model::logZmieniony, this, [&] { ogloszony = m.log(); });
        connect(&m, &Model::etapZmieniony, this, [&] { przyKoncu = ogloszony; });
        m.zainstaluj(pralka, "K", "");
        QTRY_COMPARE(m.log(), "Pobieram\n");
        QFile f(fifo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), Etap::blad(L("reduz.the_installer_stopped_code_send", 3)));
        // The last output, written just before the end, was announced before it.
        QCOMPARE(przyKoncu, m.log());
        QVERIFY(m.log().startsWith("Pobieram\nłączę OK\nxxx"));
        QVERIFY(m.log().endsWith("x\nBłąd: brak miejsca na dysku\n"));
        QCOMPARE(m.log().size(), QString("Pobieram\nłączę OK\n").size() + 300000 + 1 + QString("Błąd: brak miejsca na dysku\n").size());
        QCOMPARE(m.biezacaLinia(), "Błąd: brak miejsca na dysku");
        qunsetenv("ZASUWA_TESTU");
    }

    void kodySkryptu_data()
    {
        QTest::addColumn<QByteArray>("tresc");
        QTest::addColumn<QString>("komunikat");
        QTest::newRow("zero") << QByteArray("exit 0\n") << QString();
        QTest::newRow("kod 2") << QByteArray("echo zle >&2; exit 2\n") << L("reduz.the_installer_stopped_code_send", 2);
        // Ended by a signal: the signal's number.
        QTest::newRow("SIGTERM") << QByteArray("kill -TERM $$\n") << L("reduz.the_installer_stopped_code_send", 15);
        QTest::newRow("SIGKILL") << QByteArray("kill -KILL $$\n") << L("reduz.the_installer_stopped_code_send", 9);
        QTest::newRow("brak skryptu") << QByteArray() << L("reduz.the_installer_is_missing_from");
    }

    void kodySkryptu()
    {
        QFETCH(QByteArray, tresc);
        QFETCH(QString, komunikat);
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(tresc);
        m.zainstaluj(pralka, "K", "");
        QTRY_VERIFY(koniec(m));
        QCOMPARE(m.etap(), komunikat.isNull() ? Etap::gotowe("Pralka") : Etap::blad(komunikat));
        QCOMPARE(m.krok(), komunikat.isNull() ? Krok::gotowe : Krok::instalacja);
    }

    void zajetaWspolnaPula()
    {
        // Work of others keeps every thread of the shared pool busy: the run
        // is still read and its end reported.
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt("#!/bin/bash\necho gotowe\n");
        QThreadPool* wspolna = QThreadPool::globalInstance();
        const int bylo = wspolna->maxThreadCount();
        QSemaphore zwolnij;
        struct Sprzatnij {
            QSemaphore& s;
            QThreadPool* p;
            int n;
            ~Sprzatnij()
            {
                s.release();
                p->waitForDone();
                p->setMaxThreadCount(n);
            }
        } sprzatnij{zwolnij, wspolna, bylo};
        wspolna->setMaxThreadCount(1);
        wspolna->start([&zwolnij] { zwolnij.acquire(); });
        m.zainstaluj(pralka, "K", "");
        QTRY_VERIFY_WITH_TIMEOUT(koniec(m), 10000);
        QCOMPARE(m.etap(), Etap::gotowe("Pralka"));
        QCOMPARE(m.log(), "gotowe\n");
    }

    void nieUruchomiony()
    {
        Model m;
        pomoc::AtrapaBramy a;
        pomoc::Zegar z;
        przygotuj(m, a, z);
        skrypt(skryptEcho);
        platforma::Narzedzia::ustaw(platforma::Narzedzie::bash, tmp.path() + "/nie-ma/bash");
        m.zainstaluj(pralka, "K", "");
        QCOMPARE(m.etap().rodzaj, R::blad);
        // The text with the system's reason in it.
        const QString wzor = L("reduz.i_could_not_start_the", "\x01");
        QVERIFY(m.etap().tekst.startsWith(wzor.section(u'\x01', 0, 0)));
        QVERIFY(m.etap().tekst.endsWith(wzor.section(u'\x01', 1)));
        QVERIFY(m.etap().tekst.size() > wzor.size());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        QVERIFY(!m.instalacjaTrwa());
        platforma::Narzedzia::przywroc();
    }

    // ---- The whole road against the stand-in gate

    void standinCalaDroga_data()
    {
        QTest::addColumn<QString>("ide");
        QTest::addColumn<QString>("persona");
        QTest::newRow("claude") << "claude" << "CLAUDE.md";
        QTest::newRow("codex") << "codex" << "AGENTS.md";
        QTest::newRow("cursor") << "cursor" << ".cursor/rules/fenk.mdc";
        QTest::newRow("custom") << "custom" << "AGENTS.md";
    }

    void standinCalaDroga()
    {
        QFETCH(QString, ide);
        QFETCH(QString, persona);
        QVERIFY(s->reset());
        QVERIFY(!s->steruj("/scenariusz", {{"odbior", QJsonObject{{"oczekiwania", 2}}}}).isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        const QString dom = tmp.path() + "/dom-" + ide;
        QVERIFY(QDir().mkpath(dom));
        Model m;
        pomoc::Zegar z;
        m.ustawZegar(z.zegar());
        m.ustawDom(dom);
        m.ustawEtap(Etap::logowanie());
        m.zalogowano(s->token());
        QTRY_COMPARE_WITH_TIMEOUT(m.etap(), Etap::lista(), 30000);
        QCOMPARE(m.reduz().value(0).fenk, "pralka");
        const int od = s->nastepnyWpis();
        m.wjazd(m.reduz().at(0));
        m.potwierdzIde(m.reduz().at(0), ide);
        QTRY_VERIFY_WITH_TIMEOUT(koniec(m), 60000);
        QVERIFY2(m.etap() == Etap::gotowe("Pralka"), qPrintable(m.etap().tekst + "\n" + m.log()));
        QCOMPARE(z.sny, 2);
        const QString warsztat = dom + "/Reduz/pralka";
        QVERIFY2(QFile::exists(warsztat + "/" + persona), qPrintable(m.log()));
        QFile opis(warsztat + "/.warsztat/warsztat.json");
        QVERIFY(opis.open(QIODevice::ReadOnly));
        const QJsonObject manifest = QJsonDocument::fromJson(opis.readAll()).object();
        QCOMPARE(manifest.value("fenk").toString(), "pralka");
        QCOMPARE(manifest.value("ide").toString(), ide);
        QVERIFY(!m.biezacaLinia().isEmpty());
        QVERIFY(!m.log().contains(QChar(0x1b)));
        // The gate saw the request and three polls; the script fetched the
        // fenk with its coupon in the header.
        QStringList sciezki;
        bool kuponWNaglowku = false;
        for (const auto& v : s->dziennik(od, G)) {
            const QJsonObject w = v.toObject();
            sciezki << w.value("metoda").toString() + " " + w.value("sciezka").toString().section('/', 1, 1);
            if (w.value("sciezka").toString().startsWith("/kupon/"))
                kuponWNaglowku = w.value("naglowki").toObject().value("x-fenk-kupon").toString() == "***"
                                 && w.value("status").toInt() == 200;
        }
        QCOMPARE(sciezki, (QStringList{"POST wjazd", "POST wjazd", "POST wjazd", "POST wjazd", "GET kupon"}));
        QVERIFY(kuponWNaglowku);
    }

    void standinOdmowaZPowodem()
    {
        QVERIFY(s->reset());
        QVERIFY(!s->steruj("/scenariusz", {{"odbior", QJsonObject{{"odmowa", QJsonObject{{"status", 409}, {"powod", "Ten fenk jest już u Ciebie"}}}}}}).isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        Model m;
        pomoc::Zegar z;
        m.ustawZegar(z.zegar());
        m.ustawDom(tmp.path() + "/dom-odmowa");
        m.token = s->token();
        m.ustawEtap(Etap::lista());
        m.startWjazdu(pralka);
        QTRY_VERIFY_WITH_TIMEOUT(koniec(m), 30000);
        const QJsonArray wjazdy = s->pobierz("/wjazdy").value("wjazdy").toArray();
        QCOMPARE(wjazdy.size(), 1);
        const QString id = wjazdy.at(0).toObject().value("id").toString();
        QCOMPARE(m.etap(), Etap::blad(L("reduz.the_server_could_not_prepare", 409, id, "\nTen fenk jest już u Ciebie")));
        QVERIFY(!QFile::exists(tmp.path() + "/dom-odmowa/Reduz"));
    }
};

QTEST_MAIN(TestWjazd)
#include "test_wjazd.moc"
