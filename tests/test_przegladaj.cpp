// The embedded browser: the real web engine against the stand-in web
// application over HTTPS through the stand-in's proxy.
#include "Delegat.h"
#include "Marka.h"
#include "MarkaStan.h"
#include "Napisy.h"
#include "OknoWeb.h"
#include "Przegladaj.h"
#include "PrzegladajStan.h"
#include "PrzegladajWidok.h"
#include "PrzyciskZOpisem.h"
#include "Stan.h"
#include "ZT.h"

#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>
#include <pomoc/Standin.h>
#include <pomoc/Strona.h>

#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Written with a capital, as a property list may carry it.
const QString hostOkna = QStringLiteral("Okno.reduz.test");

const QByteArray bezKontraktu = R"({"okno":{"nav":null}})";
const QByteArray innySchemat = R"({"okno":{"nav":{"schema":"inny/v1"}}})";
// The broken JSON sits inside a string, so the scenario around it still parses. strony() passes it
// through QJsonDocument::fromJson, which would turn a malformed scenario into an empty object and
// leave the case untested.
const QByteArray zlyJson = R"({"okno":{"nav":"[1,"}})";

// A rule: the next `ile` requests for `sciezka` answer `status`.
QByteArray regula(int status, int ile = 5, const QByteArray& sciezka = "/brosk/strona")
{
    // The path is pasted in unescaped, so it must hold no quote or backslash. regula(403, 1) gives
    // {"reguly":[{"host":"okno.reduz.test","sciezka":"/brosk/strona","ile":1,"status":403}]}.
    return QByteArray(R"({"reguly":[{"host":"okno.reduz.test","sciezka":")") + sciezka + R"(","ile":)"
        + QByteArray::number(ile) + R"(,"status":)" + QByteArray::number(status) + "}]}";
}

} // namespace

class TestPrzegladaj : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Declared after tmp, so it is destroyed first, while the directory it was started with still
    // exists.
    std::unique_ptr<pomoc::Standin> standin;
    std::unique_ptr<Delegat> delegat;
    // Addresses handed to the user's browser, in order; otworzUrl() fills it.
    QList<QUrl> otwarte;
    // Calls to the refresh function installed in initTestCase().
    int odswiezenia = 0;

    // Requests for the web application's host from log entry `od`.
    QStringList sciezki(int od)
    {
        // Log order and repeats are kept, so callers can count loads of one path as well as look
        // for it.
        QStringList s;
        for (const auto& z : standin->dziennik(od, "okno.reduz.test"))
            s << z.toObject().value("sciezka").toString();
        return s;
    }

    QVariant js(QWebEngineView* w, const QString& skrypt) { return pomoc::js(w, skrypt); }
    bool kliknij(QWebEngineView* w, const QString& id, bool wRamce = false)
    {
        return pomoc::kliknijWStronie(w, id, wRamce);
    }

    // The state is declared first because the widget is built on it: members go in reverse order,
    // so the widget is destroyed while its state is still there.
    struct Okno {
        PrzegladajStan stan;
        std::unique_ptr<Przegladaj> widok;
    };

    // Returns without waiting for the page. A scenario has to be set before this call, since the
    // first load needs no further prompting; callers then wait with stoi(). Okno is on the heap,
    // so the state keeps its address when the pointer is handed over.
    std::unique_ptr<Okno> otworz(bool ponizej = false)
    {
        auto o = std::make_unique<Okno>();
        o->widok = std::make_unique<Przegladaj>(o->stan, ponizej);
        o->widok->resize(800, 600);
        o->widok->show();
        return o;
    }

    // Waits until the page at `sciezka` finished and its brand read is over
    // (the contract was asked for and answered, or no request came).
    bool stoi(Okno& o, const QString& sciezka)
    {
        // Both conditions are needed: the address can already match while the page is loading, and
        // an idle view can still be on another page. A timeout only returns false, so callers wrap
        // this in QVERIFY. Tests that need the brand go on to poll Marka::biezaca().
        return QTest::qWaitFor([&] { return o.widok->url().path() == sciezka && !o.stan.laduje(); }, 15000);
    }

    // The same wait for the whole browser area, fixed to the entry page, the only one those tests
    // load.
    bool stoiWidok(PrzegladajWidok& w)
    {
        return QTest::qWaitFor([&] { return w.przegladaj()->url().path() == "/brosk/czlek" && !w.stan().laduje(); },
                               15000);
    }
    QList<PrzyciskZOpisem*> przyciski(PrzegladajWidok& w)
    {
        // With no layer up there is no layer widget, and the list is empty.
        return w.warstwaWidok() ? w.warstwaWidok()->findChildren<PrzyciskZOpisem*>() : QList<PrzyciskZOpisem*>{};
    }
    // Searches the current layer on each call, because a change of state can put up another card
    // with buttons of its own. Null when that layer has no such button.
    QPushButton* przycisk(PrzegladajWidok& w, Opis opis)
    {
        for (auto* p : przyciski(w))
            if (p->opis() == opis)
                return p->przycisk();
        return nullptr;
    }

public slots:
    // QDesktopServices calls this by the name given in initTestCase(), so it must stay a slot, and
    // a rename has to be made in both places. It is public because QtTest looks for test functions
    // among the private slots.
    void otworzUrl(const QUrl& u) { otwarte << u; }

private slots:
    // The bundle has to be set as the main one before OknoWeb::host() is checked, since the host
    // comes from it. A failed check here makes QtTest skip all the tests.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        standin = pomoc::standinZaufany(tmp.path());
        QVERIFY(standin);
        const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/app", pomoc::smakStandin(), hostOkna);
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        // The host comes back with its capital letter, while the tests compare against
        // okno.reduz.test: QUrl lower-cases hosts, so the log and the view's address carry the
        // small form.
        QCOMPARE(OknoWeb::host(), hostOkna);
        // From here https links meant for the desktop land in otwarte and start no real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "otworzUrl");
        // Replaces the access refresh: it counts the call and reports success, so a refused page
        // gets its second try without a real sign-in.
        ZT::ustawDlaTestow({{}, [this]() -> QCoro::Task<bool> {
                                ++odswiezenia;
                                co_return true;
                            }});
        delegat = std::make_unique<Delegat>(QStringList{});
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        delegat.reset();
    }

    void init()
    {
        // Runs before every data row too. Tests that read the log from entry 0 depend on this
        // reset, such as the exact count of two loads in pierwszaOdmowa(). The brand and noun
        // forms are not reset here.
        QVERIFY(standin->reset());
        otwarte.clear();
        odswiezenia = 0;
    }

    // One page opened from the entry page (or the entry page itself), under a scenario.
    void strony_data()
    {
        QTest::addColumn<QString>("sciezka");
        QTest::addColumn<QByteArray>("scenariusz");
        QTest::addColumn<QString>("blad");          // "" for none
        QTest::addColumn<bool>("zmierzona");         // brand and noun forms from the page
        QTest::addColumn<int>("odswiezen");

        // A refusal (401, 403) and any other error status have separate texts, both carrying the
        // number; 503 has a third text of its own.
        const auto odmowa = [](int s) { return L(QStringLiteral("powloka.the_server_refused_access"), {s}); };
        const auto odpowiedz = [](int s) { return L(QStringLiteral("powloka.the_server_answered"), {s}); };
        QTest::newRow("strona wejścia") << "/brosk/czlek" << QByteArray("{}") << "" << true << 0;
        QTest::newRow("inna strona okna") << "/brosk/strona" << QByteArray("{}") << "" << true << 0;
        QTest::newRow("bez kontraktu") << "/brosk/czlek" << bezKontraktu << "" << false << 0;
        QTest::newRow("inny schemat") << "/brosk/czlek" << innySchemat
                                      << "" << false << 0;
        QTest::newRow("zły JSON") << "/brosk/czlek" << zlyJson << "" << false << 0;
        // The rule covers one request: the first gets 403, one refresh runs, and the repeated load
        // gets the normal page. Hence no error, a measured brand and one refresh.
        QTest::newRow("403 raz") << "/brosk/strona" << regula(403, 1) << "" << true << 1;
        // This path refuses without any rule, so the load after the refresh is refused as well.
        // The second refusal becomes the error and must not start another refresh, which would
        // loop; the count stays at 1.
        QTest::newRow("403 dwa razy") << "/brosk/403" << QByteArray("{}") << odmowa(403) << false << 1;
        QTest::newRow("401 dwa razy") << "/brosk/401" << QByteArray("{}") << odmowa(401) << false << 1;
        // A sub-frame's answer is never the page's.
        QTest::newRow("401 w ramce") << "/brosk/czlek" << regula(401, 5, "/brosk/ramka") << "" << true << 0;
        QTest::newRow("503") << "/brosk/strona" << regula(503)
                             << L(QStringLiteral("powloka.the_server_cannot_measure_this")) << false << 0;
        // Statuses other than 401 and 403 go straight to an error: a refresh could not help, so
        // the count is 0.
        QTest::newRow("400") << "/brosk/strona" << regula(400) << odpowiedz(400) << false << 0;
        QTest::newRow("500") << "/brosk/strona" << regula(500) << odpowiedz(500) << false << 0;
        QTest::newRow("599") << "/brosk/strona" << regula(599) << odpowiedz(599) << false << 0;
    }
    void strony()
    {
        QFETCH(QString, sciezka);
        QFETCH(QByteArray, scenariusz);
        QFETCH(QString, blad);
        QFETCH(bool, zmierzona);
        QFETCH(int, odswiezen);

        QVERIFY(!standin->steruj("/scenariusz", QJsonDocument::fromJson(scenariusz).object()).isEmpty());
        auto o = otworz();
        QVERIFY(stoi(*o, "/brosk/czlek"));
        QTRY_VERIFY_WITH_TIMEOUT(Marka::biezaca().rodzaj() != Marka::Stan::Rodzaj::kanon, 10000);
        if (sciezka != "/brosk/czlek") {
            // Taken before the load, so that sciezki(od) leaves out the requests the entry page
            // made.
            const int od = standin->nastepnyWpis();
            o->widok->load(QUrl("https://okno.reduz.test" + sciezka));
            QTRY_VERIFY_WITH_TIMEOUT(sciezki(od).contains(sciezka), 10000);
            QVERIFY(stoi(*o, sciezka));
        }
        // The brand and the noun forms are kept in two places, Marka and Rod, and a contract has
        // to reach both.
        if (zmierzona) {
            QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::lore, 10000);
            QCOMPARE(Marka::biezaca().lore(), QStringLiteral("pralka"));
            QVERIFY(Rod::kontraktNav());
            QCOMPARE(Rod::kontraktNav()->value("rod_pl_lp_mian"), QStringLiteral("pralka"));
        } else {
            // The read is over once the page was asked for its contract (or
            // refused before any).
            if (blad.isEmpty())
                QTRY_VERIFY_WITH_TIMEOUT(sciezki(0).contains("/brosk/nav.json"), 10000);
            // Time for a late contract to arrive; without the pause the two checks below could
            // pass merely because they ran too early.
            QTest::qWait(500);
            QVERIFY(Marka::biezaca().rodzaj() != Marka::Stan::Rodzaj::lore);
            QVERIFY(!Rod::kontraktNav());
        }
        // No error is folded into an empty string to match the "" in the table.
        QCOMPARE(o->stan.blad().value_or(QString()), blad);
        QCOMPARE(odswiezenia, odswiezen);
        QVERIFY(!o->stan.obcyAdres());
        // The other origin's contract is never asked for.
        for (const auto& z : standin->dziennik(0, "brama.reduz.test"))
            QVERIFY(z.toObject().value("sciezka").toString() != "/brosk/nav.json");
    }

    // The entry page refused once on the first load: after the refresh the
    // refused page itself loads again (there is no page before it).
    void pierwszaOdmowa()
    {
        QVERIFY(!standin->steruj("/scenariusz", QJsonObject{{"reguly", QJsonArray{QJsonObject{
                    {"host", "okno.reduz.test"}, {"sciezka", "/brosk/czlek"}, {"ile", 1}, {"status", 403}}}}})
                     .isEmpty());
        auto o = otworz();
        // Two requests for the same path: the refused one and its repeat after the refresh.
        QTRY_COMPARE_WITH_TIMEOUT(sciezki(0).count("/brosk/czlek"), 2, 15000);
        QVERIFY(stoi(*o, "/brosk/czlek"));
        QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::lore, 10000);
        QCOMPARE(odswiezenia, 1);
        QVERIFY(!o->stan.blad());
    }

    // A page of the gate's host that finished is not the web application's:
    // its error and held-back address stay, and the brand is not measured.
    void koniecNaBramie()
    {
        // The rule supplies a whole HTML page, so the load on the gate's host really finishes and
        // does not end in an error of its own.
        QVERIFY(!standin->steruj("/scenariusz", QJsonObject{{"reguly", QJsonArray{QJsonObject{
                    {"host", "brama.reduz.test"}, {"sciezka", "/strona-bramy"}, {"status", 200},
                    {"typ", "text/html; charset=utf-8"}, {"cialo", "<html><body>brama</body></html>"}}}}})
                     .isEmpty());
        auto o = otworz();
        QVERIFY(stoi(*o, "/brosk/czlek"));
        // The brand must be measured first; otherwise the last check would pass without the gate's
        // page having changed anything.
        QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::lore, 10000);
        // Planted only now, with the entry page settled, so that whatever happens to them comes
        // from the gate's page.
        o->stan.ustawBlad(QStringLiteral("wcześniejszy błąd"));
        o->stan.ustawObcyAdres(QUrl("https://example.com/wcześniej"));
        o->widok->load(QUrl("https://brama.reduz.test/strona-bramy"));
        QTRY_COMPARE_WITH_TIMEOUT(o->widok->url().host(), QStringLiteral("brama.reduz.test"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!o->stan.laduje(), 10000);
        QCOMPARE(o->stan.blad().value_or(QString()), QStringLiteral("wcześniejszy błąd"));
        QCOMPARE(o->stan.obcyAdres().value_or(QUrl()), QUrl("https://example.com/wcześniej"));
        QVERIFY(Marka::biezaca().rodzaj() != Marka::Stan::Rodzaj::lore);
    }

    // A contract that comes late, after the view moved on to a page that is
    // not the web application's, is dropped: the brand stays unmeasured.
    void opoznionyKontrakt()
    {
        // Only the first contract answer is held up. The final wait of 4000 ms has to stay longer
        // than this delay, or the test ends before the late answer exists.
        QVERIFY(!standin->steruj("/scenariusz", QJsonObject{{"reguly", QJsonArray{
                    QJsonObject{{"host", "okno.reduz.test"}, {"sciezka", "/brosk/nav.json"}, {"opoznienie", 3},
                                {"ile", 1}},
                    QJsonObject{{"host", "brama.reduz.test"}, {"sciezka", "/strona-bramy"}, {"status", 200},
                                {"typ", "text/html; charset=utf-8"}, {"cialo", "<html><body>brama</body></html>"}}}}})
                     .isEmpty());
        // An earlier test may have left a measured brand and its forms, which would make the final
        // checks fail for the wrong reason.
        MarkaStan::wspolny().ustaw(Marka::Stan::niezmierzony());
        Rod::ustawKontraktNav(std::nullopt);
        auto o = otworz();
        // Leaving only after the request is in the log guarantees that an answer is still on its
        // way when the view moves on.
        QTRY_VERIFY_WITH_TIMEOUT(sciezki(0).contains("/brosk/nav.json"), 15000);
        o->widok->load(QUrl("https://brama.reduz.test/strona-bramy"));
        QTRY_COMPARE_WITH_TIMEOUT(o->widok->url().host(), QStringLiteral("brama.reduz.test"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!o->stan.laduje(), 10000);
        QTest::qWait(4000);   // past the delayed answer
        QVERIFY(Marka::biezaca().rodzaj() != Marka::Stan::Rodzaj::lore);
        QVERIFY(!Rod::kontraktNav());
    }

    // What the entry page's links do.
    void linki_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("wRamce");
        QTest::addColumn<QString>("sciezka");      // where the page ends
        QTest::addColumn<QString>("otwarty");      // opened in the user's browser
        QTest::addColumn<QString>("obcy");         // held back
        QTest::addColumn<QString>("link");         // announced own-scheme link

        // The user's own click on a foreign link goes to their browser and the page stays. The
        // same address clicked inside the frame, in the next row, is only held back.
        QTest::newRow("obcy klik") << "obcy" << false << "/brosk/czlek" << "https://example.com/swiat" << ""
                                   << "";
        QTest::newRow("obcy w ramce") << "obcy-w-ramce" << true << "/brosk/czlek" << ""
                                      << "https://example.com/swiat" << "";
        QTest::newRow("tutaj") << "tutaj" << false << "/brosk/strona" << "" << "" << "";
        // A link that asks for a new window loads in this same view.
        QTest::newRow("target _blank") << "nowe" << false << "/brosk/strona" << "" << "" << "";
        // %23 must stay encoded up to the end: kwit is reduz/pralka#12, and a bare # would cut the
        // address there and turn 12 into a fragment.
        QTest::newRow("fenk klik") << "fenk" << false << "/brosk/czlek" << "" << ""
                                   << "x-fenk://sesja?fenk=pralka&kwit=reduz/pralka%2312";
        QTest::newRow("fenk skryptem") << "fenk-skryptem" << false << "/brosk/fenk-skryptem" << "" << ""
                                       << "x-fenk://sesja?fenk=pralka&kwit=reduz/pralka%2313";
        // Script leads away here without a click on the foreign address itself, so it is held back
        // and nothing opens in the user's browser.
        QTest::newRow("odjazd skryptem") << "odjazd" << false << "/brosk/odjazd" << ""
                                         << "https://example.com/odjazd" << "";
        QTest::newRow("window.open nieproszone") << "okienko" << false << "/brosk/okienko" << ""
                                                 << "https://example.com/okienko" << "";
    }
    void linki()
    {
        QFETCH(QString, id);
        QFETCH(bool, wRamce);
        QFETCH(QString, sciezka);
        QFETCH(QString, otwarty);
        QFETCH(QString, obcy);
        QFETCH(QString, link);

        // The delegate is shared by all rows; a new spy for each one starts the count at zero, and
        // it listens before the page opens.
        QSignalSpy linkiDelegata(delegat.get(), &Delegat::link);
        auto o = otworz();
        QVERIFY(stoi(*o, "/brosk/czlek"));
        QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::lore, 10000);
        // The frame loads on its own schedule, so its link may not exist yet when the outer page
        // is done.
        if (wRamce)
            QTRY_VERIFY_WITH_TIMEOUT(js(o->widok.get(), "document.getElementById('ramka').contentDocument"
                                                        ".getElementById('obcy-w-ramce') !== null").toBool(),
                                     10000);
        QVERIFY(kliknij(o->widok.get(), id, wRamce));
        // Expected effects are awaited first, each with its own timeout; what must not happen is
        // checked only after the page has settled.
        if (!otwarty.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(otwarte, QList<QUrl>{QUrl(otwarty)}, 10000);
        if (!obcy.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(o->stan.obcyAdres().value_or(QUrl()), QUrl(obcy), 10000);
        if (!link.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(linkiDelegata.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(o->widok->url().path(), sciezka, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!o->stan.laduje(), 10000);
        // Leaves room for an unwanted opening, held-back address or second announcement to show up
        // before the checks below.
        QTest::qWait(300);
        if (otwarty.isEmpty())
            QCOMPARE(otwarte, QList<QUrl>{});
        if (obcy.isEmpty())
            QVERIFY(!o->stan.obcyAdres());
        // Counted again after the pause, so a link announced twice fails here although the wait
        // above was content with the first.
        QCOMPARE(linkiDelegata.size(), link.isEmpty() ? 0 : 1);
        if (!link.isEmpty())
            QCOMPARE(linkiDelegata.first().first().toUrl(), QUrl(link));
        QCOMPARE(o->widok->url().host(), QStringLiteral("okno.reduz.test"));
        QVERIFY(!o->stan.blad());
        // Nothing outside was ever fetched.
        for (const auto& z : standin->dziennik(0))
            QVERIFY(z.toObject().value("host").toString().endsWith(".reduz.test"));
    }

    // Below the minimum nothing is requested until the flag turns false.
    void ponizejMinimalnej()
    {
        auto o = otworz(true);
        QTest::qWait(1000);
        QVERIFY(o->widok->url().isEmpty());
        QCOMPARE(sciezki(0), QStringList{});
        // Clearing the flag is enough to start the first load; no load() call follows.
        o->widok->ustawPonizejMinimalnej(false);
        QVERIFY(stoi(*o, "/brosk/czlek"));
        QVERIFY(!o->stan.blad());
    }

    // The browser area's layer follows the state: the error card over the
    // foreign-address card, the foreign card back once the error is cleared
    // (its reload button), gone after its own reload button.
    void warstwy()
    {
        PrzegladajWidok w(false);
        w.resize(900, 600);
        w.show();
        QVERIFY(stoiWidok(w));
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::brak);
        // The layer is compared straight after each change of state, with no event loop in
        // between, so it has to switch within the setter call.
        w.stan().ustawObcyAdres(QUrl("https://example.com/odjazd"));
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::obcyAdres);
        auto* karta = w.warstwaWidok()->findChild<Stan*>();
        QVERIFY(karta);
        QVERIFY(karta->opis().contains("example.com/odjazd"));
        // Markup in an error has to reach the card unchanged, as plain characters.
        w.stan().ustawBlad(QStringLiteral("<b>zły</b>"));
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::blad);
        // Fetched anew, because the foreign-address card found earlier belonged to the previous
        // layer.
        karta = w.warstwaWidok()->findChild<Stan*>();
        QCOMPARE(karta->opis(), QStringLiteral("<b>zły</b>"));
        QCOMPARE(przyciski(w).size(), 2);
        // Reloading from the error card clears the error alone. The foreign address is still set,
        // so its card comes back up.
        przycisk(w, Opis::odswiezPrzegladaj)->click();
        QVERIFY(!w.stan().blad());
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::obcyAdres);
        // The click above started a load; it has to end before the second reload, so that the two
        // do not overlap.
        QTRY_VERIFY_WITH_TIMEOUT(!w.stan().laduje(), 15000);
        przycisk(w, Opis::odswiezPrzegladaj)->click();
        QVERIFY(!w.stan().obcyAdres());
        QVERIFY(stoiWidok(w));
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::brak);
        // Open in the browser: the held-back address, then the card goes.
        w.stan().ustawObcyAdres(QUrl("https://example.com/odjazd"));
        przycisk(w, Opis::otworzWPrzegladarce)->click();
        QCOMPARE(otwarte, QList<QUrl>{QUrl("https://example.com/odjazd")});
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::brak);
    }

    // Below the minimum the update card covers the area and nothing is
    // requested; once the flag turns false the entry page loads.
    void warstwaPonizejMinimalnej()
    {
        // Marks the log before the widget exists, so a request made during its construction would
        // be seen too.
        const int od = standin->nastepnyWpis();
        PrzegladajWidok w(true);
        w.resize(900, 600);
        w.show();
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::aktualizacja);
        QTest::qWait(500);
        QVERIFY(w.przegladaj()->url().isEmpty());
        QVERIFY(!sciezki(od).contains("/brosk/czlek"));
        w.ustawPonizejMinimalnej(false);
        QVERIFY(stoiWidok(w));
        QCOMPARE(w.pokazana(), PrzegladajWidok::Warstwa::brak);
    }

    // A dropped connection takes the no-connection text with the engine's.
    void zerwanePolaczenie()
    {
        QVERIFY(!standin->steruj("/scenariusz", QJsonObject{{"reguly", QJsonArray{QJsonObject{
                    {"host", "okno.reduz.test"}, {"sciezka", "/brosk/czlek"}, {"zerwij", true}}}}}).isEmpty());
        auto o = otworz();
        QTRY_VERIFY_WITH_TIMEOUT(o->stan.blad().has_value(), 15000);
        QVERIFY(!o->stan.laduje());
        // The engine's own wording is not fixed, so # takes its place in the text and only the
        // part before it is compared. This relies on that part holding no # itself.
        const QString przed = L(QStringLiteral("powloka.no_connection_to_the_server"), {QStringLiteral("#")});
        QVERIFY2(o->stan.blad()->startsWith(przed.left(przed.indexOf('#'))), qPrintable(*o->stan.blad()));
    }
};

// Qt WebEngine accepts custom schemes only before the application object is created, so the scheme
// is registered ahead of the runner. The name has to match the x-fenk links in linki_data().
int main(int argc, char** argv)
{
    // The link scheme by name: the bundle is set only later.
    Przegladaj::zarejestrujSchemat("x-fenk");
    return pomoc::uruchomZPrzegladarka<TestPrzegladaj>(argc, argv);
}
#include "test_przegladaj.moc"
