// The gate client and the unit-list read: the lapse rule, the list read and
// its triggers with a fake transport and a fake clock, and the real client
// over HTTPS to the stand-in gate through its proxy.
#include "pomoc/Pomoc.h"
#include "pomoc/Atrapy.h"
#include "pomoc/Czekaj.h"
#include "pomoc/Standin.h"

#include <Brama.h>
#include <ListaFenkow.h>
#include <Model.h>
#include <Napisy.h>
#include <Smak.h>
#include <ZT.h>
#include <platforma/Pakiet.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

using R = Etap::Rodzaj;
using Brama::Odpowiedz;

Q_DECLARE_METATYPE(QList<Brama::Odpowiedz>)

namespace {

const QString G = QStringLiteral("brama.reduz.test");
const QString A = QStringLiteral("access.reduz.test");


Odpowiedz odp(int kod, std::optional<QString> host = G, QByteArray dane = {})
{
    return Odpowiedz{std::move(dane), kod, std::move(host)};
}

const QByteArray listaJson =
    R"({"reduz":[{"fenk":"pralka","nazwa":"Pralka","lore":"reduz"},{"fenk":"obcy","nazwa":"Obcy","lore":"inna"},
       {"fenk":"bez","nazwa":"Bez lore"}],"email":"ala@reduz.test","stan_na":"2026-01-02T10:05:00Z"})";

} // namespace

using pomoc::Zasuwa;

class TestZapytaj : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::unique_ptr<pomoc::Standin> s;

    // The access session as the tests set it.
    std::optional<QString> tokenSesji;
    std::function<bool()> przyOdswiezeniu;
    int odswiezenia = 0;

    using Atrapa = pomoc::AtrapaBramy;
    using Zegar = pomoc::Zegar;

    void sesjaTestowa()
    {
        // A copy: `co_return` of a member would move from it with this compiler.
        ZT::ustawDlaTestow({[this]() -> QCoro::Task<std::optional<QString>> {
                                std::optional<QString> kopia = tokenSesji;
                                co_return kopia;
                            },
                            [this]() -> QCoro::Task<bool> {
                                ++odswiezenia;
                                co_return przyOdswiezeniu ? przyOdswiezeniu() : false;
                            }});
    }

    QJsonArray zapytaniaBramy(int od)
    {
        QJsonArray w;
        for (const auto& v : s->dziennik(od))
            if (v.toObject().value("rodzaj").toString() != "proxy")
                w.append(v);
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        qputenv("HOME", tmp.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/.config").toUtf8());
        // A test build of the flavour whose gate is the stand-in's.
        const QString app = pomoc::pakietZeSmakiem(tmp.path() + "/pakiet", pomoc::smakStandin());
        QVERIFY(!app.isEmpty());
        platforma::Pakiet::ustawGlowny(app);
        QCOMPARE(BRAMKA(), QUrl("https://brama.reduz.test/"));
        QVERIFY(Smak::biezacy());
        s = std::make_unique<pomoc::Standin>(tmp.path() + "/standin");
        QVERIFY2(s->start(), qPrintable(s->blad()));
        sesjaTestowa();
    }

    void cleanupTestCase()
    {
        s.reset();
        platforma::Pakiet::ustawGlowny({});
    }

    void init()
    {
        tokenSesji.reset();
        przyOdswiezeniu = {};
        odswiezenia = 0;
        QVERIFY(s->reset());
    }

    // ---- The lapse rule

    void regulaWygasniecia_data()
    {
        QTest::addColumn<QList<Odpowiedz>>("odpowiedzi");
        QTest::addColumn<bool>("odswiezono");
        QTest::addColumn<Etap>("przed");
        QTest::addColumn<int>("zapytan");
        QTest::addColumn<int>("odswiezen");
        QTest::addColumn<int>("kod");
        QTest::addColumn<bool>("tokenZostaje");
        QTest::addColumn<Etap>("po");
        const Etap L = Etap::lista(), Z = Etap::logowanie(), W = Etap::wjazd("Pralka");
        using Q = QList<Odpowiedz>;
        QTest::newRow("200 z bramki") << Q{odp(200)} << false << L << 1 << 0 << 200 << true << L;
        QTest::newRow("500 bez odświeżenia") << Q{odp(500)} << true << L << 1 << 0 << 500 << true << L;
        QTest::newRow("403, odświeżono, 200") << Q{odp(403), odp(200)} << true << L << 2 << 1 << 200 << true << L;
        QTest::newRow("403, nie odświeżono") << Q{odp(403)} << false << L << 1 << 1 << 403 << false << Z;
        QTest::newRow("401, odświeżono, znów 401") << Q{odp(401), odp(401)} << true << L << 2 << 1 << 401 << false << Z;
        QTest::newRow("200 z logowania, nie odświeżono") << Q{odp(200, A)} << false << L << 1 << 1 << 401 << false << Z;
        QTest::newRow("200 z logowania, odświeżono, 200") << Q{odp(200, A), odp(200)} << true << L << 2 << 1 << 200 << true << L;
        QTest::newRow("200 z logowania dwa razy") << Q{odp(200, A), odp(200, A)} << true << L << 2 << 1 << 401 << false << Z;
        QTest::newRow("302 na logowanie") << Q{odp(302, A)} << false << L << 1 << 1 << 302 << false << Z;
        QTest::newRow("200 bez hosta") << Q{odp(200, std::nullopt)} << false << L << 1 << 0 << 200 << true << L;
        QTest::newRow("403 bez hosta") << Q{odp(403, std::nullopt)} << false << L << 1 << 1 << 403 << false << Z;
        QTest::newRow("403 poza listą") << Q{odp(403)} << false << W << 1 << 1 << 403 << false << W;
        QTest::newRow("host wielkimi literami") << Q{odp(200, "BRAMA.reduz.test")} << false << L << 1 << 1 << 401 << false << Z;
    }

    void regulaWygasniecia()
    {
        QFETCH(QList<Odpowiedz>, odpowiedzi);
        QFETCH(bool, odswiezono);
        QFETCH(Etap, przed);
        QFETCH(int, zapytan);
        QFETCH(int, odswiezen);
        QFETCH(int, kod);
        QFETCH(bool, tokenZostaje);
        QFETCH(Etap, po);
        Model m;
        Atrapa a;
        a.odpowiedzi = odpowiedzi;
        m.ustawTransport(a.transport());
        m.token = "T";
        m.ustawEtap(przed);
        przyOdswiezeniu = [&] { return odswiezono; };
        const Model::Wynik w = pomoc::czekaj(m.zapytaj("moje-fenki", "GET"));
        QCOMPARE(w.kod, kod);
        QCOMPARE(a.zapytania.size(), zapytan);
        QCOMPARE(odswiezenia, odswiezen);
        QCOMPARE(m.token, tokenZostaje ? "T" : "");
        QCOMPARE(m.etap(), po);
        // The repeated request is the same request.
        for (const auto& z : a.zapytania) {
            QCOMPARE(z.sciezka, "moje-fenki");
            QCOMPARE(z.metoda, "GET");
            QVERIFY(!z.cialo);
        }
    }

    void bledySieciPrzechodza()
    {
        Model m;
        Atrapa a;  // no answers: every request fails in transport
        m.ustawTransport(a.transport());
        QVERIFY_THROWS_EXCEPTION(Brama::BladSieci, pomoc::czekaj(m.zapytaj("moje-fenki", "GET")));
        QCOMPARE(odswiezenia, 0);
        // The repeated request fails: its error reaches the caller, the first answer is dropped.
        a.odpowiedzi = {odp(403)};
        przyOdswiezeniu = [] { return true; };
        m.token = "T";
        QVERIFY_THROWS_EXCEPTION(Brama::BladSieci, pomoc::czekaj(m.zapytaj("wjazd", "POST", Brama::Cialo{{"fenk", "a"}})));
        QCOMPARE(a.zapytania.size(), 3);
        QCOMPARE(a.zapytania[2].cialo, std::optional<Brama::Cialo>(Brama::Cialo{{"fenk", "a"}}));
        QCOMPARE(m.token, "T");
    }

    void tokenZSesjiAlboModelu()
    {
        Model m;
        Atrapa a;
        a.odpowiedzi = {odp(200), odp(200), odp(200)};
        m.ustawTransport(a.transport());
        pomoc::czekaj(m.jednoZapytanie("moje-fenki", "GET"));
        m.token = "z-logowania";
        pomoc::czekaj(m.jednoZapytanie("moje-fenki", "GET"));
        tokenSesji = "z-ciastka";
        pomoc::czekaj(m.jednoZapytanie("moje-fenki", "GET"));
        QCOMPARE(a.zapytania.at(0).token, "");
        QCOMPARE(a.zapytania.at(1).token, "z-logowania");
        QCOMPARE(a.zapytania.at(2).token, "z-ciastka");
    }

    // ---- The list read

    void pierwszyOdczyt()
    {
        Model m;
        Atrapa a;
        Zegar z;
        a.odpowiedzi = {odp(200, G, listaJson)};
        m.ustawTransport(a.transport());
        m.ustawZegar(z.zegar());
        m.ustawEtap(Etap::logowanie());
        m.ustawBladOdswiezenia(QString("stary"));
        pomoc::czekaj(m.odczytajListe(false));
        QCOMPARE(m.etap(), Etap::lista());
        QCOMPARE(m.krok(), Krok::wybor);
        // The flavour keeps its own lore only.
        QCOMPARE(m.reduz().size(), 1);
        QCOMPARE(m.reduz().at(0).fenk, "pralka");
        QCOMPARE(m.email(), "ala@reduz.test");
        QCOMPARE(m.stanNa(), std::optional<QString>("2026-01-02T10:05:00Z"));
        QVERIFY(!m.bladOdswiezenia());
        QCOMPARE(m.ostatniOdczytListy, std::optional<QDateTime>(z.teraz));
        QVERIFY(!m.odczytujeListe);
        QCOMPARE(a.zapytania.at(0).sciezka, "moje-fenki");
        QCOMPARE(a.zapytania.at(0).metoda, "GET");
    }

    void pierwszyOdczytZawodzi_data()
    {
        QTest::addColumn<QList<Odpowiedz>>("odpowiedzi");  // empty: a transport failure
        QTest::addColumn<QString>("komunikat");
        QTest::addColumn<bool>("tokenZostaje");
        using Q = QList<Odpowiedz>;
        QTest::newRow("403 bez odnowienia") << Q{odp(403)} << L("reduz.the_gate_answered_send_this", 403) << false;
        QTest::newRow("200 z logowania") << Q{odp(200, A)} << L("reduz.the_gate_answered_send_this", 401) << false;
        QTest::newRow("500") << Q{odp(500)} << L("reduz.the_gate_answered_send_this", 500) << true;
        QTest::newRow("pusty obiekt") << Q{odp(200, G, "{}")} << L("reduz.the_gate_answered_send_this", 200) << true;
        QTest::newRow("nie JSON") << Q{odp(200, G, "<html>")} << L("reduz.the_gate_answered_send_this", 200) << true;
        QTest::newRow("sigil liczbą") << Q{odp(200, G, R"({"reduz":[{"fenk":"a","nazwa":"A","sigil":5}]})")}
                                      << L("reduz.i_cannot_reach_the_gate",
                                           L("reduz.unit_does_not_decode", 0,
                                             L("reduz.key_is_neither_a_string_nor_null", "sigil")))
                                      << true;
        QTest::newRow("sieć") << Q{} << L("reduz.i_cannot_reach_the_gate", "brak odpowiedzi") << true;
    }

    void pierwszyOdczytZawodzi()
    {
        QFETCH(QList<Odpowiedz>, odpowiedzi);
        QFETCH(QString, komunikat);
        QFETCH(bool, tokenZostaje);
        Model m;
        Atrapa a;
        a.odpowiedzi = odpowiedzi;
        m.ustawTransport(a.transport());
        const QList<Fenk> stara{Fenk{"stary", "Stary", {}, {}}};
        m.ustawReduz(stara);
        m.ustawEmail("stary@x");
        m.token = "T";
        m.ustawEtap(Etap::logowanie());
        pomoc::czekaj(m.odczytajListe(false));
        QCOMPARE(m.etap(), Etap::blad(komunikat));
        QCOMPARE(m.krok(), Krok::logowanie);
        QCOMPARE(m.reduz(), stara);
        QCOMPARE(m.email(), "stary@x");
        QCOMPARE(m.token, tokenZostaje ? "T" : "");
        QVERIFY(!m.odczytujeListe);
        QVERIFY(m.ostatniOdczytListy);
    }

    void ponownyOdczyt_data()
    {
        QTest::addColumn<Etap>("przed");
        QTest::addColumn<QList<Odpowiedz>>("odpowiedzi");
        QTest::addColumn<Etap>("po");
        QTest::addColumn<QVariant>("blad");  // invalid: none
        QTest::addColumn<int>("ile");        // units afterwards
        using Q = QList<Odpowiedz>;
        const Etap L_ = Etap::lista();
        QTest::newRow("udany") << L_ << Q{odp(200, G, listaJson)} << L_ << QVariant() << 1;
        QTest::newRow("udany nie rusza etapu") << Etap::gotowe("P") << Q{odp(200, G, listaJson)} << Etap::gotowe("P")
                                               << QVariant() << 1;
        QTest::newRow("500 na liście") << L_ << Q{odp(500)} << L_
                                       << QVariant(L("reduz.the_gate_answered_send_this", 500)) << 2;
        QTest::newRow("500 poza listą przepada") << Etap::wjazd("P") << Q{odp(500)} << Etap::wjazd("P") << QVariant() << 2;
        // Sign-in shows again, without a warning.
        QTest::newRow("403 bez odnowienia") << L_ << Q{odp(403)} << Etap::logowanie() << QVariant() << 2;
    }

    void ponownyOdczyt()
    {
        QFETCH(Etap, przed);
        QFETCH(QList<Odpowiedz>, odpowiedzi);
        QFETCH(Etap, po);
        QFETCH(QVariant, blad);
        QFETCH(int, ile);
        Model m;
        Atrapa a;
        a.odpowiedzi = odpowiedzi;
        m.ustawTransport(a.transport());
        m.ustawReduz({Fenk{"a", "A", {}, {}}, Fenk{"b", "B", {}, {}}});
        m.ustawEtap(przed);
        pomoc::czekaj(m.odczytajListe(true));
        QCOMPARE(m.etap(), po);
        QCOMPARE(m.bladOdswiezenia().has_value(), blad.isValid());
        if (blad.isValid())
            QCOMPARE(*m.bladOdswiezenia(), blad.toString());
        QCOMPARE(m.reduz().size(), ile);
    }

    void odczytyNaSiebieNachodza()
    {
        Model m;
        Zasuwa zasuwa;
        int wyslane = 0;
        m.ustawTransport([&](Brama::Zapytanie) -> QCoro::Task<Odpowiedz> {
            ++wyslane;
            co_await qCoro(&zasuwa, &Zasuwa::otworz);
            co_return odp(200, G, listaJson);
        });
        m.ustawEtap(Etap::lista());
        auto pierwszy = m.odczytajListe(false);
        QVERIFY(m.odczytujeListe);
        // A re-read while any read runs is skipped.
        auto pominiety = m.odczytajListe(true);
        QVERIFY(pominiety.isReady());
        QCOMPARE(wyslane, 1);
        // A first read while a read runs goes out alongside.
        auto drugi = m.odczytajListe(false);
        QCOMPARE(wyslane, 2);
        emit zasuwa.otworz();
        QTRY_VERIFY(pierwszy.isReady() && drugi.isReady());
        QVERIFY(!m.odczytujeListe);
        QCOMPARE(m.etap(), Etap::lista());
    }

    void odczytSprzedWylogowania()
    {
        // A read started before a sign-out ends after the next sign-in's read:
        // it shows nothing and signs nobody out.
        Model m;
        Zasuwa stary, nowy;
        int nr = 0, oddane = 0;
        // What runs after an answer runs on at once, so counting the answers
        // tells when each read has ended.
        m.ustawTransport([&](Brama::Zapytanie) -> QCoro::Task<Odpowiedz> {
            if (nr++ == 0) {
                co_await qCoro(&stary, &Zasuwa::otworz);
                ++oddane;
                co_return odp(200, G, R"({"reduz":[{"fenk":"cudzy","nazwa":"Cudzy","lore":"reduz"}],"email":"ola@x"})");
            }
            co_await qCoro(&nowy, &Zasuwa::otworz);
            ++oddane;
            co_return odp(200, G, listaJson);
        });
        m.zalogowano("T1");
        m.wylogowano();
        m.zalogowano("T2");
        emit nowy.otworz();
        QTRY_COMPARE(m.etap(), Etap::lista());
        QCOMPARE(m.email(), "ala@reduz.test");
        emit stary.otworz();
        QTRY_COMPARE(oddane, 2);
        QVERIFY(!m.odczytujeListe);
        QCOMPARE(m.email(), "ala@reduz.test");
        QCOMPARE(m.reduz().at(0).fenk, "pralka");

        // The same with the old read's session lapsed: the new token stays.
        Model m2;
        Zasuwa stary2;
        nr = 0;
        m2.ustawTransport([&](Brama::Zapytanie) -> QCoro::Task<Odpowiedz> {
            if (nr++ == 0) {
                co_await qCoro(&stary2, &Zasuwa::otworz);
                co_return odp(403);
            }
            co_return odp(200, G, listaJson);
        });
        m2.zalogowano("T1");
        m2.wylogowano();
        m2.zalogowano("T2");
        QCOMPARE(m2.etap(), Etap::lista());
        emit stary2.otworz();
        QTRY_COMPARE(odswiezenia, 1);
        QCOMPARE(m2.token, "T2");
        QCOMPARE(m2.etap(), Etap::lista());
        QVERIFY(!m2.bladOdswiezenia());
    }

    // ---- Triggers

    void odswiezJesliPora_data()
    {
        QTest::addColumn<Etap>("etap");
        QTest::addColumn<int>("temu");  // seconds since the last read; -1: none
        QTest::addColumn<bool>("czyta");
        QTest::newRow("lista, nigdy") << Etap::lista() << -1 << true;
        QTest::newRow("lista, 60 s") << Etap::lista() << 60 << true;
        QTest::newRow("lista, 59 s") << Etap::lista() << 59 << false;
        QTest::newRow("logowanie") << Etap::logowanie() << -1 << false;
        QTest::newRow("gotowe") << Etap::gotowe("P") << 600 << false;
    }

    void odswiezJesliPora()
    {
        QFETCH(Etap, etap);
        QFETCH(int, temu);
        QFETCH(bool, czyta);
        Model m;
        Atrapa a;
        Zegar z;
        a.odpowiedzi = {odp(200, G, listaJson)};
        m.ustawTransport(a.transport());
        m.ustawZegar(z.zegar());
        m.ustawEtap(etap);
        if (temu >= 0)
            m.ostatniOdczytListy = z.teraz.addSecs(-temu);
        pomoc::czekaj(m.odswiezReduzJesliPora());
        QCOMPARE(a.zapytania.size(), czyta ? 1 : 0);
        QCOMPARE(m.etap(), etap);
        // A given time counts instead of the clock's: a minute on, a read is due.
        a.odpowiedzi = {odp(200, G, listaJson)};
        const int przed = a.zapytania.size();
        pomoc::czekaj(m.odswiezReduzJesliPora(z.teraz.addSecs(60)));
        QCOMPARE(a.zapytania.size(), przed + (etap == Etap::lista() ? 1 : 0));
    }

    void petlaOdswiezania()
    {
        Model m;
        Atrapa a;
        Zegar z;
        for (int i = 0; i < 10; ++i)
            a.odpowiedzi << odp(200, G, listaJson);
        m.ustawTransport(a.transport());
        m.ustawEtap(Etap::lista());
        const QDateTime start = z.teraz;
        // Second sleep: another trigger read 30 s ago, so the check finds it not due.
        // Fourth sleep: cancelled; the check still runs once, then the loop ends.
        z.poSnie = [&](int n) {
            if (n == 2)
                m.ostatniOdczytListy = z.teraz.addSecs(-30);
            return n < 4;
        };
        m.ustawZegar(z.zegar());
        auto koniec = std::make_shared<Anulowanie>();
        pomoc::czekaj(m.petlaOdswiezaniaFenkow(koniec));
        QCOMPARE(z.sny, 4);
        QCOMPARE(a.zapytania.size(), 3);
        QCOMPARE(z.teraz, start.addSecs(4 * 1800));
        QVERIFY(koniec->anulowano());
        // Cancelled before it starts: no sleep, no read.
        pomoc::czekaj(m.petlaOdswiezaniaFenkow(koniec));
        QCOMPARE(z.sny, 4);
        QCOMPARE(a.zapytania.size(), 3);
    }

    void petlaTylkoNaLiscie()
    {
        Model m;
        Atrapa a;
        Zegar z;
        m.ustawTransport(a.transport());
        z.poSnie = [](int n) { return n < 3; };
        m.ustawZegar(z.zegar());
        m.ustawEtap(Etap::instalacja("P"));
        pomoc::czekaj(m.petlaOdswiezaniaFenkow(std::make_shared<Anulowanie>()));
        QCOMPARE(z.sny, 3);
        QCOMPARE(a.zapytania.size(), 0);
    }

    void prawdziwySenPrzerwany()
    {
        // The real sleep ends at once when its token is cancelled.
        auto koniec = std::make_shared<Anulowanie>();
        QTimer::singleShot(0, koniec.get(), [&] { koniec->anuluj(); });
        QElapsedTimer t;
        t.start();
        const bool spano = pomoc::czekaj(Model::zegarSystemowy().spij(std::chrono::hours(1), koniec));
        QVERIFY(!spano);
        QVERIFY(t.elapsed() < 10000);
        QVERIFY(pomoc::czekaj(Model::zegarSystemowy().spij(std::chrono::milliseconds(1), nullptr)));
    }

    // ---- Against the stand-in gate

    void standinPierwszyOdczyt()
    {
        Model m;
        const QString t = s->token();
        QVERIFY(!t.isEmpty());
        const int od = s->nastepnyWpis();
        m.ustawEtap(Etap::logowanie());
        m.zalogowano(t);
        QTRY_COMPARE_WITH_TIMEOUT(m.etap(), Etap::lista(), 30000);
        // The stand-in's default list: "suszarka" has no lore and stays out of this flavour.
        QCOMPARE(m.reduz().size(), 1);
        QCOMPARE(m.reduz().at(0).fenk, "pralka");
        QCOMPARE(m.reduz().at(0).sigil, std::optional<QString>("🧺"));
        QCOMPARE(m.email(), "ala@reduz.test");
        QVERIFY(m.stanNa());
        QVERIFY(ListaFenkowOdczyt::czasInternetowy(*m.stanNa()));
        const QJsonArray z = zapytaniaBramy(od);
        QCOMPARE(z.size(), 1);
        const QJsonObject w = z.at(0).toObject();
        QCOMPARE(w.value("host").toString(), G);
        QCOMPARE(w.value("metoda").toString(), "GET");
        QCOMPARE(w.value("sciezka").toString(), "/moje-fenki");
        QCOMPARE(w.value("stan_tokenu").toString(), "wazny");
        QCOMPARE(w.value("token_z").toString(), "naglowek");
        QCOMPARE(w.value("naglowki").toObject().value("accept").toString(), "application/json");
        QCOMPARE(w.value("status").toInt(), 200);
    }

    void standinPonownyOdczytPo403_data()
    {
        QTest::addColumn<bool>("odnowiona");
        QTest::newRow("odświeżenie udane") << true;
        QTest::newRow("odświeżenie nieudane") << false;
    }

    void standinPonownyOdczytPo403()
    {
        QFETCH(bool, odnowiona);
        Model m;
        const QString t1 = s->token();
        tokenSesji = t1;
        m.ustawEtap(Etap::logowanie());
        m.zalogowano("z-logowania");
        QTRY_COMPARE_WITH_TIMEOUT(m.etap(), Etap::lista(), 30000);
        // The session ends on the access service's side.
        QCOMPARE(s->steruj("/odwolaj", {{"token", t1}}).value("odwolane").toInt(), 1);
        // The silent refresh: the access service hands a fresh cookie to the store.
        przyOdswiezeniu = [&] {
            if (odnowiona)
                tokenSesji = s->token();
            return odnowiona;
        };
        const int od = s->nastepnyWpis();
        pomoc::czekaj(m.odczytajListe(true));
        QCOMPARE(odswiezenia, 1);
        const QJsonArray z = zapytaniaBramy(od);
        QCOMPARE(z.size(), odnowiona ? 2 : 1);
        QCOMPARE(z.at(0).toObject().value("status").toInt(), 403);
        QCOMPARE(z.at(0).toObject().value("stan_tokenu").toString(), "odwolany");
        if (odnowiona) {
            QCOMPARE(z.at(1).toObject().value("status").toInt(), 200);
            QCOMPARE(z.at(1).toObject().value("stan_tokenu").toString(), "wazny");
            QCOMPARE(m.etap(), Etap::lista());
            QCOMPARE(m.token, "z-logowania");
        } else {
            QCOMPARE(m.etap(), Etap::logowanie());
            QCOMPARE(m.token, "");
        }
        QVERIFY(!m.bladOdswiezenia());
        QCOMPARE(m.reduz().size(), 1);
    }

    void standinPrzekierowanieNaLogowanie()
    {
        // The access service sends a lapsed request to its sign-in page: the
        // client does not follow it, and the token never reaches that host.
        QVERIFY(!s->steruj("/scenariusz", {{"odmowa_api", "logowanie"}}).isEmpty());
        Model m;
        m.ustawEtap(Etap::logowanie());
        const int od = s->nastepnyWpis();
        m.zalogowano("nie-token");
        QTRY_COMPARE_WITH_TIMEOUT(m.etap().rodzaj, R::blad, 30000);
        QCOMPARE(m.etap().tekst, L("reduz.the_gate_answered_send_this", 302));
        QCOMPARE(odswiezenia, 1);
        QCOMPARE(m.token, "");
        const QJsonArray dziennik = s->dziennik(od);
        int doBramy = 0;
        for (const auto& v : dziennik) {
            const QJsonObject w = v.toObject();
            QVERIFY2(w.value("host").toString() != A, "a request reached the sign-in host");
            QVERIFY2(!w.value("cel").toString().startsWith(A), "a tunnel was opened to the sign-in host");
            if (w.value("host").toString() == G) {
                ++doBramy;
                QCOMPARE(w.value("status").toInt(), 302);
            }
        }
        QCOMPARE(doBramy, 1);
    }

    void standinPrzekierowania_data()
    {
        QTest::addColumn<QString>("dokad");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sledzone");
        QTest::newRow("ścieżka bramki") << "/moje-fenki" << 307 << true;
        QTest::newRow("pełny adres bramki") << "https://brama.reduz.test/moje-fenki" << 302 << true;
        QTest::newRow("inny host") << "https://pobieranie.reduz.test/moje-fenki" << 302 << false;
        QTest::newRow("ta sama nazwa, inny port") << "https://brama.reduz.test:8443/moje-fenki" << 302 << false;
    }

    void standinPrzekierowania()
    {
        QFETCH(QString, dokad);
        QFETCH(int, status);
        QFETCH(bool, sledzone);
        QVERIFY(!s->steruj("/scenariusz", {{"reguly", QJsonArray{QJsonObject{
            {"host", G}, {"sciezka", "/moje-fenki"}, {"ile", 1}, {"przekieruj", dokad}, {"status", status}}}}}).isEmpty());
        Model m;
        m.ustawEtap(Etap::logowanie());
        const int od = s->nastepnyWpis();
        m.zalogowano(s->token());
        QTRY_VERIFY_WITH_TIMEOUT(m.etap().rodzaj == R::lista || m.etap().rodzaj == R::blad, 30000);
        const QJsonArray dziennik = s->dziennik(od);
        QList<QJsonObject> doBramy;
        for (const auto& v : dziennik) {
            const QJsonObject w = v.toObject();
            if (w.value("rodzaj").toString() == "proxy") {
                // Only the gate is ever tunnelled to.
                QCOMPARE(w.value("cel").toString(), G + ":443");
                continue;
            }
            QCOMPARE(w.value("host").toString(), G);
            QVERIFY(w.value("cf-access-token").toBool());
            doBramy << w;
        }
        if (sledzone) {
            QCOMPARE(m.etap(), Etap::lista());
            QCOMPARE(doBramy.size(), 2);
            QCOMPARE(doBramy[0].value("status").toInt(), status);
            QCOMPARE(doBramy[1].value("status").toInt(), 200);
            QCOMPARE(doBramy[1].value("stan_tokenu").toString(), "wazny");
            QCOMPARE(odswiezenia, 0);
        } else {
            // Not followed: the answer ended elsewhere, so the session counts as lapsed.
            QCOMPARE(doBramy.size(), 1);
            QCOMPARE(m.etap(), Etap::blad(L("reduz.the_gate_answered_send_this", status)));
            // Lapsed only when it ended on another host.
            QCOMPARE(odswiezenia, QUrl(dokad).host() == G ? 0 : 1);
        }
    }

    void standinSegmentSciezki()
    {
        // An id from the gate stays one segment of the path.
        Model m;
        m.token = s->token();
        const int od = s->nastepnyWpis();
        const QString id = "a/../b?c#d%e ż";
        const Model::Wynik w = pomoc::czekaj(
            m.zapytaj("wjazd/" + Brama::segment(id) + "/odbior", "POST"));
        QCOMPARE(w.kod, 404);
        QCOMPARE(QJsonDocument::fromJson(w.dane).object().value("powod").toString(), "nie znam tego wjazdu");
        const QJsonArray z = zapytaniaBramy(od);
        QCOMPARE(z.size(), 1);
        QCOMPARE(z.at(0).toObject().value("sciezka").toString(), "/wjazd/a%2F..%2Fb%3Fc%23d%25e%20%C5%BC/odbior");
        QVERIFY(z.at(0).toObject().value("zapytanie").toObject().isEmpty());
        QCOMPARE(Brama::uzytecznySegment(".."), false);
        QCOMPARE(Brama::uzytecznySegment("."), false);
        QCOMPARE(Brama::uzytecznySegment(""), false);
        QCOMPARE(Brama::uzytecznySegment("w1"), true);
    }

    void standinPustyTokenIBladSieci()
    {
        Model m;
        const int od = s->nastepnyWpis();
        const Model::Wynik w = pomoc::czekaj(m.zapytaj("moje-fenki", "GET"));
        QCOMPARE(w.kod, 403);
        const QJsonObject z = zapytaniaBramy(od).at(0).toObject();
        // The header goes out empty when there is no token at all.
        QVERIFY(z.value("cf-access-token").toBool());
        QCOMPARE(z.value("stan_tokenu").toString(), "pusty");
        // A broken connection is a transport failure, not a status.
        QVERIFY(!s->steruj("/scenariusz", {{"reguly", QJsonArray{QJsonObject{{"host", G}, {"zerwij", true}}}}}).isEmpty());
        QVERIFY_THROWS_EXCEPTION(Brama::BladSieci, pomoc::czekaj(m.jednoZapytanie("moje-fenki", "GET")));
    }
};

QTEST_MAIN(TestZapytaj)
#include "test_zapytaj.moc"
