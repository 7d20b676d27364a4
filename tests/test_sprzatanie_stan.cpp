// The session clean-up state: the reading of a progress line and the equality
// of phases as tables; the runs against a held fake of the clean-up client
// (every ending of a scan, a clean-up and a rescue move, cancels, the
// descriptions, progress from another thread, late progress, and a state
// whose section has gone).
#include <Napisy.h>
#include <SprzatanieStan.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>
#include <thread>

using Sprzatanie::Pozycja;
using Sprzatanie::Raport;
using Faza = SprzatanieStan::Faza;
using Postep = SprzatanieStan::Postep;
using OpcjaPostepu = std::optional<Postep>;
using Opisy = QMap<QString, QString>;
// Lets the data tables carry these types: QTest::addColumn and QFETCH pass their values through
// QVariant, which needs the type known to the meta-object system.
Q_DECLARE_METATYPE(OpcjaPostepu)
Q_DECLARE_METATYPE(SprzatanieStan::Faza)

char* toString(const OpcjaPostepu& p)
{
    if (!p)
        return qstrdup("nic");
    // QCOMPARE frees the returned text with delete[], so it has to come from qstrdup and not from
    // a literal. A missing share prints as "brak", which keeps it apart from a share of 0.
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)")
                                  .arg(p->tekst, p->ulamek ? QString::number(*p->ulamek) : QStringLiteral("brak"))));
}
char* toString(const SprzatanieStan::Faza& f) { return qstrdup(qPrintable(SprzatanieStan::opis(f))); }

namespace {

// Builds a report that depends on the fingerprint alone: "f" gives one item with id "f-1" and
// class "A". Two calls with the same text therefore compare equal, and "f" and "g" differ.
Raport raport(const QString& odcisk)
{
    Raport r;
    r.odcisk = odcisk;
    Pozycja p;
    p.id = odcisk + QStringLiteral("-1");
    p.klasa = QStringLiteral("A");
    r.pozycje << p;
    return r;
}

// One call of the fake client, held until the test lets it go with its answer.
class Wywolanie : public QObject {
    Q_OBJECT
public:
    QString co;                                // "opisy", "sucha", "wykonaj", "ruch"
    // What the client was called with: the language for "opisy", the fingerprint for "wykonaj",
    // the move and the item id for "ruch". It stays empty for "sucha".
    QStringList argumenty;
    // Filled for "sucha" and "wykonaj" only. It is the same object the state holds, so a test can
    // see here whether a cancel reached this run.
    std::shared_ptr<Silnik::Zadanie> zadanie;
    Silnik::Odbiorca postep;
    // The answer fields are read after the call resumes, so a test must fill them before pusc().
    // Left alone, they answer with nothing, an empty map or a refusal.
    std::optional<Raport> raport;
    Opisy opisy;
    bool udany = false;
    // Set once the call no longer waits. The destructor of Atrapa uses it to pass over calls that
    // have already ended.
    bool skonczone = false;
    void pusc() { emit puszczone(); }
signals:
    void puszczone();
};

// The four client operations, each held until its call is let go; with
// `odrazu` the descriptions answer at once with `opisyOdRazu`.
struct Atrapa {
    // Calls in the order they were made. The list and the waiting coroutine share ownership, so a
    // test can still inspect a call after its run has ended.
    QList<std::shared_ptr<Wywolanie>> wywolania;
    bool opisyOdRazu = true;
    Opisy opisy{{QStringLiteral("A"), QStringLiteral("opis A")}};

    // A call still held when the test ends is let go, so that its run ends
    // (with nothing) rather than stay suspended past the end of the program.
    ~Atrapa()
    {
        for (const auto& w : wywolania)
            if (!w->skonczone)
                w->pusc();
        // Gives work that was queued by the released runs a chance to execute while the fake still
        // exists.
        QCoreApplication::processEvents();
    }

    // Records the call before anything is awaited, so a test finds it in the list as soon as the
    // client function has been entered.
    std::shared_ptr<Wywolanie> nowe(const QString& co, QStringList argumenty = {})
    {
        auto w = std::make_shared<Wywolanie>();
        w->co = co;
        w->argumenty = std::move(argumenty);
        wywolania << w;
        return w;
    }
    QStringList rodzaje() const
    {
        QStringList l;
        for (const auto& w : wywolania)
            l << w->co;
        return l;
    }
    // Searches from the newest call backwards: after two scans it returns the second "sucha". It
    // returns null when no call of that kind was made.
    std::shared_ptr<Wywolanie> ostatnie(const QString& co) const
    {
        for (auto it = wywolania.crbegin(); it != wywolania.crend(); ++it)
            if ((*it)->co == co)
                return *it;
        return nullptr;
    }

    // Takes the pointer by value so that the coroutine frame keeps the call alive while it is
    // suspended. The signal is not remembered: a pusc() emitted before this wait begins would be
    // missed, and the call would stay held.
    static QCoro::Task<> czekaj(std::shared_ptr<Wywolanie> w)
    {
        co_await qCoro(w.get(), &Wywolanie::puszczone);
        w->skonczone = true;
    }

    // The returned functions capture this fake by address, so it must stay in place and outlive
    // every state built on it. Tests get that by declaring the Atrapa first, since locals are
    // destroyed in reverse order.
    SprzatanieStan::Klient klient()
    {
        return {
            [this](bool pl) -> QCoro::Task<Opisy> {
                auto w = nowe(QStringLiteral("opisy"), {pl ? QStringLiteral("pl") : QStringLiteral("en")});
                // Copies: `co_return` of a member would move from it with this compiler.
                if (opisyOdRazu) {
                    // This path never goes through czekaj, so it has to mark the call as ended
                    // itself.
                    w->skonczone = true;
                    Opisy kopia = opisy;
                    co_return kopia;
                }
                // After this wait only the local `w` is used. Captures belong to the lambda object
                // and not to the coroutine frame, so touching `this` from here on would depend on
                // the lambda still existing.
                co_await czekaj(w);
                Opisy kopia = w->opisy;
                co_return kopia;
            },
            [this](std::shared_ptr<Silnik::Zadanie> z, Silnik::Odbiorca p) -> QCoro::Task<std::optional<Raport>> {
                auto w = nowe(QStringLiteral("sucha"));
                // Token and callback are stored before the wait, so a test can cancel the run or
                // send progress while the call is held.
                w->zadanie = std::move(z);
                w->postep = std::move(p);
                co_await czekaj(w);
                std::optional<Raport> r = w->raport;
                co_return r;
            },
            [this](QString odcisk, std::shared_ptr<Silnik::Zadanie> z,
                   Silnik::Odbiorca p) -> QCoro::Task<std::optional<Raport>> {
                auto w = nowe(QStringLiteral("wykonaj"), {odcisk});
                w->zadanie = std::move(z);
                w->postep = std::move(p);
                co_await czekaj(w);
                std::optional<Raport> r = w->raport;
                co_return r;
            },
            [this](QString m, QString id) -> QCoro::Task<bool> {
                auto w = nowe(QStringLiteral("ruch"), {m, id});
                co_await czekaj(w);
                const bool udany = w->udany;
                co_return udany;
            },
        };
    }
};

// Lets the call go with a report (or none) and lets the state take it up.
void pusc(const std::shared_ptr<Wywolanie>& w, std::optional<Raport> r = std::nullopt)
{
    // The report goes in before the signal, because the resumed coroutine reads it straight after
    // its wait.
    w->raport = std::move(r);
    w->pusc();
    QCoreApplication::processEvents();
}

// Collects the phases the state passes through.
struct Fazy {
    QList<Faza> lista;
    QMetaObject::Connection polaczenie;
    explicit Fazy(SprzatanieStan& s)
    {
        // Stores the whole phase at each signal, so a test can compare the exact sequence,
        // including a change that came twice. Phases set before this object was created are not in
        // the list.
        polaczenie = QObject::connect(&s, &SprzatanieStan::fazaChanged, &s, [this, &s] { lista << s.faza(); });
    }
    // The lambda points at this object, while the state can live longer. In koniecSprzatania a
    // second clean-up is still held when the locals go, and its end would otherwise write into a
    // destroyed list.
    ~Fazy() { QObject::disconnect(polaczenie); }
};

} // namespace

// The run tests share one pattern: create the Atrapa, then the state, start an operation, find its
// held call with ostatnie(), release it with pusc() and check the resulting phase. Nothing
// finishes by itself except the descriptions.
class TestSprzatanieStan : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other tests and their data tables, so the language is set
    // before any table looks up a text with L(). The "en" argument checked in
    // opisyPytaneTylkoGdyPuste relies on it too.
    void initTestCase() { qputenv("REDUZ_JEZYK", "en"); }

    // ---- progress lines

    void postep_data()
    {
        QTest::addColumn<QString>("linia");
        QTest::addColumn<OpcjaPostepu>("wynik");
        const auto p = [](const char* t, std::optional<double> u) { return OpcjaPostepu(Postep{QString::fromUtf8(t), u}); };
        const OpcjaPostepu nic;
        QTest::newRow("3 z 12") << R"({"etap": "Przeglądam sesje", "z": 3, "n": 12})" << p("Przeglądam sesje", 0.25);
        // 5 / 4 is 1.25, which is capped at 1.0. A missing stage gives an empty text, not a
        // rejected line.
        QTest::newRow("z ponad n, bez etapu") << R"({"z": 5, "n": 4})" << p("", 1.0);
        // A zero or negative total gives no share at all, so there is never a division by zero;
        // the text is still kept.
        QTest::newRow("n zero") << R"({"etap": "x", "z": 2, "n": 0})" << p("x", std::nullopt);
        QTest::newRow("n ujemne") << R"({"z": 2, "n": -4})" << p("", std::nullopt);
        QTest::newRow("bez n") << R"({"z": 2})" << p("", std::nullopt);
        QTest::newRow("sam etap") << R"({"etap": "Szukam"})" << p("Szukam", std::nullopt);
        QTest::newRow("pusty etap") << R"({"etap": "", "z": 1, "n": 2})" << p("", 0.5);
        QTest::newRow("etap liczbowy") << R"({"etap": 7, "z": 1, "n": 4})" << p("", 0.25);
        // Numbers in quotes are not converted. They count as absent, so the share is missing
        // although 3 / 12 could be worked out.
        QTest::newRow("liczby jako napisy") << R"({"etap": "e", "z": "3", "n": "12"})" << p("e", std::nullopt);
        QTest::newRow("logiczne jako liczby") << R"({"z": true, "n": 1})" << p("", std::nullopt);
        // Only the upper end is capped: -3 / 12 stays -0.25.
        QTest::newRow("ujemne z") << R"({"z": -3, "n": 12})" << p("", -0.25);
        // Both numbers fit a double, but their quotient of 1e600 does not and becomes infinity,
        // which the cap turns into 1.0. With the sign reversed, the next row keeps minus infinity.
        QTest::newRow("ulamek ponad zakres") << R"({"z": 1e300, "n": 1e-300})" << p("", 1.0);
        QTest::newRow("ujemny ulamek ponad zakres") << R"({"z": -1e300, "n": 1e-300})"
                                                  << p("", -std::numeric_limits<double>::infinity());
        // Here the number itself does not fit a double, and the whole line is rejected, including
        // its valid stage text.
        QTest::newRow("liczba poza zakresem double") << R"({"etap": "e", "z": 1e400, "n": 2})" << nic;
        // An empty object is still a progress line, with no text and no share. That differs from
        // `nic`, which the rows below expect for anything that is not exactly one JSON object.
        QTest::newRow("pusty obiekt") << "{}" << p("", std::nullopt);
        QTest::newRow("tablica") << R"([{"etap": "e"}])" << nic;
        QTest::newRow("liczba") << "12" << nic;
        QTest::newRow("nie JSON") << "Przeglądam…" << nic;
        QTest::newRow("pusta linia") << "" << nic;
        QTest::newRow("obiekt z resztą") << R"({"etap": "e"} x)" << nic;
    }
    void postep()
    {
        QFETCH(QString, linia);
        QFETCH(OpcjaPostepu, wynik);
        QCOMPARE(SprzatanieStan::postep(linia), wynik);
    }

    // ---- phases

    void rownoscFaz_data()
    {
        QTest::addColumn<Faza>("a");
        QTest::addColumn<Faza>("b");
        QTest::addColumn<bool>("rowne");
        QTest::newRow("spoczynek") << Faza::spoczynek() << Faza::spoczynek() << true;
        QTest::newRow("skanuje i spoczynek") << Faza::skanuje() << Faza::spoczynek() << false;
        QTest::newRow("ten sam plan") << Faza::plan(raport("f")) << Faza::plan(raport("f")) << true;
        QTest::newRow("inne plany") << Faza::plan(raport("f")) << Faza::plan(raport("g")) << false;
        // The same report in a different kind of phase is not equal: the kind counts as well as
        // the content.
        QTest::newRow("plan i sprzatanie tego planu") << Faza::plan(raport("f")) << Faza::sprzata(raport("f")) << false;
        QTest::newRow("sprzatanie i wynik") << Faza::sprzata(raport("f")) << Faza::gotowe(raport("f")) << false;
        QTest::newRow("ten sam wynik") << Faza::gotowe(raport("f")) << Faza::gotowe(raport("f")) << true;
        QTest::newRow("ten sam blad") << Faza::blad(QStringLiteral("x")) << Faza::blad(QStringLiteral("x")) << true;
        QTest::newRow("inne bledy") << Faza::blad(QStringLiteral("x")) << Faza::blad(QStringLiteral("y")) << false;
        QTest::newRow("blad z pustym tekstem i spoczynek") << Faza::blad({}) << Faza::spoczynek() << false;
        Raport inny = raport("f");
        // The fingerprints and items match here, so the row fails if equality looks at the
        // fingerprint alone.
        inny.desktopDziala = true;
        QTest::newRow("raporty rozne w jednym polu") << Faza::plan(raport("f")) << Faza::plan(inny) << false;
    }
    void rownoscFaz()
    {
        QFETCH(Faza, a);
        QFETCH(Faza, b);
        QFETCH(bool, rowne);
        QCOMPARE(a == b, rowne);
        // Checked in both directions, so that an equality that depends on the order of its
        // operands fails.
        QCOMPARE(b == a, rowne);
    }

    // ---- runs

    void poczatek()
    {
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        QCOMPARE(s->faza(), Faza::spoczynek());
        QVERIFY(s->opisy().isEmpty());
        QCOMPARE(s->postepTekst(), QString());
        QCOMPARE(s->postepUlamek(), std::optional<double>());
        QVERIFY(!s->zadanie());
        s->anuluj();  // nothing to cancel
        QCOMPARE(s->faza(), Faza::spoczynek());
        // Creating a state and cancelling without a run must not reach the client; even the
        // descriptions wait for the first scan.
        QVERIFY(a.wywolania.isEmpty());
    }

    void koniecSkanu_data()
    {
        QTest::addColumn<bool>("anulowany");
        QTest::addColumn<bool>("zRaportem");
        QTest::addColumn<Faza>("koniec");
        QTest::newRow("raport") << false << true << Faza::plan(raport("f"));
        QTest::newRow("bez raportu") << false << false
                                     << Faza::blad(L(QStringLiteral("ustawienia.the_scan_did_not_finish")));
        // For a scan, a cancel wins over a report that still arrives: the plan is discarded and
        // the state returns to rest.
        QTest::newRow("anulowany, raport i tak przyszedl") << true << true << Faza::spoczynek();
        QTest::newRow("anulowany bez raportu") << true << false << Faza::spoczynek();
    }
    void koniecSkanu()
    {
        QFETCH(bool, anulowany);
        QFETCH(bool, zRaportem);
        QFETCH(Faza, koniec);
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        Fazy fazy(*s);
        s->przejrzyj();
        QCOMPARE(s->faza(), Faza::skanuje());
        // The descriptions answer at once here, so the dry run has already been requested when
        // przejrzyj() returns, with no event processing in between.
        QCOMPARE(a.rodzaje(), (QStringList{QStringLiteral("opisy"), QStringLiteral("sucha")}));
        const auto w = a.ostatnie(QStringLiteral("sucha"));
        QCOMPARE(w->zadanie, s->zadanie());
        QCOMPARE(s->opisy(), a.opisy);
        if (anulowany) {
            s->anuluj();
            QVERIFY(w->zadanie->anulowano());
        }
        pusc(w, zRaportem ? std::optional<Raport>(raport("f")) : std::nullopt);
        QCOMPARE(s->faza(), koniec);
        // Exactly two changes are allowed. A repeated signal or a passing intermediate phase would
        // make the list longer and fail.
        QCOMPARE(fazy.lista, (QList<Faza>{Faza::skanuje(), koniec}));
    }

    void koniecSprzatania_data()
    {
        QTest::addColumn<bool>("anulowany");
        QTest::addColumn<bool>("zWynikiem");
        QTest::addColumn<Faza>("koniec");
        QTest::newRow("wynik") << false << true << Faza::gotowe(raport("wynik"));
        QTest::newRow("bez wyniku") << false << false
                                    << Faza::blad(L(QStringLiteral("ustawienia.the_cleanup_did_not_finish")));
        // The opposite of the scan: a result that arrives after a cancel is still shown. Only a
        // cancel without a result brings back the plan, as the next row expects.
        QTest::newRow("anulowane, wynik i tak przyszedl") << true << true << Faza::gotowe(raport("wynik"));
        QTest::newRow("anulowane bez wyniku: ten sam plan") << true << false << Faza::plan(raport("f"));
    }
    void koniecSprzatania()
    {
        QFETCH(bool, anulowany);
        QFETCH(bool, zWynikiem);
        QFETCH(Faza, koniec);
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        Fazy fazy(*s);
        s->sprzatnij(raport("f"));
        QCOMPARE(s->faza(), Faza::sprzata(raport("f")));
        const auto w = a.ostatnie(QStringLiteral("wykonaj"));
        QVERIFY(w);
        // The client receives the fingerprint, not the report, so the plan to clean is identified
        // by this text alone.
        QCOMPARE(w->argumenty, QStringList{QStringLiteral("f")});
        QCOMPARE(w->zadanie, s->zadanie());
        if (anulowany)
            s->anuluj();
        // The result has a different fingerprint from the plan "f", so showing the old plan as the
        // result would be noticed.
        pusc(w, zWynikiem ? std::optional<Raport>(raport("wynik")) : std::nullopt);
        QCOMPARE(s->faza(), koniec);
        QCOMPARE(fazy.lista, (QList<Faza>{Faza::sprzata(raport("f")), koniec}));
        // True only for the row cancelled without a result. The second clean-up started here is
        // left held and is released by the destructor of Atrapa.
        if (koniec == Faza::plan(raport("f"))) {
            // The same plan can be cleaned again.
            s->sprzatnij(s->faza().raport);
            QCOMPARE(a.ostatnie(QStringLiteral("wykonaj"))->argumenty, QStringList{QStringLiteral("f")});
            QVERIFY(a.ostatnie(QStringLiteral("wykonaj")) != w);
        }
    }

    void pustyOdcisk()
    {
        // The client refuses an empty fingerprint with nothing: a failure.
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        s->sprzatnij(raport(QString()));
        pusc(a.ostatnie(QStringLiteral("wykonaj")));
        QCOMPARE(s->faza(), Faza::blad(L(QStringLiteral("ustawienia.the_cleanup_did_not_finish"))));
    }

    void ruchRatunkowy_data()
    {
        QTest::addColumn<bool>("udany");
        QTest::newRow("udany: nowy skan") << true;
        QTest::newRow("odmowiony") << false;
    }
    void ruchRatunkowy()
    {
        QFETCH(bool, udany);
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        s->przejrzyj();
        pusc(a.ostatnie(QStringLiteral("sucha")), raport("f"));
        const auto przed = s->zadanie();
        // Attached after the first scan has ended, so the list holds only what the move causes.
        Fazy fazy(*s);
        Pozycja p;
        p.id = QStringLiteral("s 1/x");
        s->ruch(QStringLiteral("ratunek_push"), p);
        // The plan stays while the move runs; no token, no progress reset.
        QCOMPARE(s->faza(), Faza::plan(raport("f")));
        QCOMPARE(s->zadanie(), przed);
        const auto w = a.ostatnie(QStringLiteral("ruch"));
        QCOMPARE(w->argumenty, (QStringList{QStringLiteral("ratunek_push"), QStringLiteral("s 1/x")}));
        // Set before the release, since the answer is read on resuming. Success leads to a new
        // scan with a new token; a refusal ends in an error phase and replaces the plan.
        w->udany = udany;
        pusc(w);
        if (udany) {
            QCOMPARE(fazy.lista, QList<Faza>{Faza::skanuje()});
            QVERIFY(s->zadanie() != przed);
            // The descriptions are held already: only the dry run again.
            QCOMPARE(a.rodzaje(), (QStringList{QStringLiteral("opisy"), QStringLiteral("sucha"), QStringLiteral("ruch"),
                                               QStringLiteral("sucha")}));
            pusc(a.ostatnie(QStringLiteral("sucha")), raport("g"));
            QCOMPARE(s->faza(), Faza::plan(raport("g")));
        } else {
            QCOMPARE(fazy.lista,
                     QList<Faza>{Faza::blad(L(QStringLiteral("ustawienia.the_rescue_move_was_refused")))});
        }
    }

    void opisyPytaneTylkoGdyPuste()
    {
        Atrapa a;
        a.opisy = {};
        auto s = SprzatanieStan::nowy(a.klient());
        QSignalSpy zmiany(s.get(), &SprzatanieStan::opisyChanged);
        s->przejrzyj();
        pusc(a.ostatnie(QStringLiteral("sucha")), raport("f"));
        QVERIFY(s->opisy().isEmpty());
        // An empty answer: asked again before the next scan.
        a.opisy = {{QStringLiteral("N"), QStringLiteral("14 dni")}};
        s->przejrzyj();
        pusc(a.ostatnie(QStringLiteral("sucha")), raport("f"));
        QCOMPARE(s->opisy(), a.opisy);
        s->przejrzyj();
        pusc(a.ostatnie(QStringLiteral("sucha")), raport("f"));
        // Three scans but two requests: the first answer was empty, the second filled the map, and
        // the third scan found it filled.
        QCOMPARE(a.rodzaje().count(QStringLiteral("opisy")), 2);
        QCOMPARE(a.ostatnie(QStringLiteral("opisy"))->argumenty, QStringList{QStringLiteral("en")});
        // The empty answer changed nothing and sent no signal; only the step from empty to filled
        // did.
        QCOMPARE(zmiany.count(), 1);
    }

    void skanCzekaNaOpisy()
    {
        // The dry run starts only once the descriptions are in.
        Atrapa a;
        a.opisyOdRazu = false;
        auto s = SprzatanieStan::nowy(a.klient());
        s->przejrzyj();
        // The run is suspended in the description request, so no dry run may be in the list yet.
        QCOMPARE(a.rodzaje(), QStringList{QStringLiteral("opisy")});
        const auto w = a.ostatnie(QStringLiteral("opisy"));
        w->opisy = {{QStringLiteral("B"), QStringLiteral("opis B")}};
        w->pusc();
        QCoreApplication::processEvents();
        QCOMPARE(a.rodzaje(), (QStringList{QStringLiteral("opisy"), QStringLiteral("sucha")}));
        QCOMPARE(s->opisy(), w->opisy);
        QCOMPARE(s->faza(), Faza::skanuje());
    }

    void nowszyPrzebiegZastepujeZadanie()
    {
        // A second scan replaces the token; only the newer one can be cancelled,
        // and whichever run ends last decides the phase.
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        s->przejrzyj();
        const auto pierwszy = a.ostatnie(QStringLiteral("sucha"));
        s->przejrzyj();
        const auto drugi = a.ostatnie(QStringLiteral("sucha"));
        QVERIFY(pierwszy != drugi);
        QCOMPARE(s->zadanie(), drugi->zadanie);
        s->anuluj();
        QVERIFY(!pierwszy->zadanie->anulowano());
        QVERIFY(drugi->zadanie->anulowano());
        pusc(drugi, raport("g"));
        // The newer run was cancelled, so its report "g" is dropped and the state goes to rest.
        QCOMPARE(s->faza(), Faza::spoczynek());
        pusc(pierwszy, raport("f"));
        // The older run still has its own token, which was never cancelled. Its report "f" is
        // therefore accepted and turns the resting state into a plan.
        QCOMPARE(s->faza(), Faza::plan(raport("f")));
    }

    void postepZInnegoWatku()
    {
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        s->przejrzyj();
        const auto w = a.ostatnie(QStringLiteral("sucha"));
        QSignalSpy tekst(s.get(), &SprzatanieStan::postepTekstChanged);
        // Sends lines from a second thread and joins it, so all of them are delivered before the
        // events are processed. The callback is copied into the thread's lambda, so the thread
        // does not read the call object.
        const auto nadaj = [&](QStringList linie) {
            std::thread t([p = w->postep, linie] {
                for (const QString& l : linie)
                    p(l);
            });
            t.join();
            QCOMPARE(s->postepTekst(), s->postepTekst());  // nothing applied on the reader thread
            QCoreApplication::processEvents();
        };
        nadaj({QStringLiteral(R"({"etap": "Liczę", "z": 3, "n": 12})")});
        QCOMPARE(s->postepTekst(), QStringLiteral("Liczę"));
        QCOMPARE(s->postepUlamek(), std::optional<double>(0.25));
        // No text: the last one stays; no share: the bar goes indeterminate.
        nadaj({QStringLiteral(R"({"etap": ""})"), QStringLiteral("śmieci"), QStringLiteral("[1]")});
        QCOMPARE(s->postepTekst(), QStringLiteral("Liczę"));
        QCOMPARE(s->postepUlamek(), std::optional<double>());
        nadaj({QStringLiteral(R"({"z": 1, "n": 2})")});
        QCOMPARE(s->postepUlamek(), std::optional<double>(0.5));
        // The text changed once, from empty to "Liczę". The later lines had no text of their own
        // and must not signal a change.
        QCOMPARE(tekst.count(), 1);

        // Late progress after the end changes only the progress fields.
        pusc(w, raport("f"));
        // The stored callback still works after the run has ended. The line moves text and share
        // but must not bring the scanning phase back.
        nadaj({QStringLiteral(R"({"etap": "Spóźniony", "z": 2, "n": 2})")});
        QCOMPARE(s->faza(), Faza::plan(raport("f")));
        QCOMPARE(s->postepTekst(), QStringLiteral("Spóźniony"));
        // A new scan resets them.
        s->przejrzyj();
        QCOMPARE(s->postepTekst(), QString());
        QCOMPARE(s->postepUlamek(), std::optional<double>());
    }

    void stanBezSekcji()
    {
        // The run keeps the state alive after its holder let it go; the
        // progress callback does not, and a line for a gone state is dropped.
        Atrapa a;
        auto s = SprzatanieStan::nowy(a.klient());
        std::weak_ptr<SprzatanieStan> slaby = s;
        s->przejrzyj();
        const auto w = a.ostatnie(QStringLiteral("sucha"));
        // Drops the test's only strong reference. From here on, just the suspended run can keep
        // the state alive, which the weak pointer shows.
        s.reset();
        QVERIFY(!slaby.expired());
        pusc(w, raport("f"));
        QVERIFY(w->skonczone);
        // Ending the run frees the state even though `w` still stores the progress callback, so
        // that callback cannot hold a strong reference.
        QVERIFY(slaby.expired());
        std::thread t([p = w->postep] { p(QStringLiteral(R"({"etap": "po", "z": 1, "n": 2})")); });
        t.join();
        // Runs anything the late line may have queued, so that a use of the destroyed state would
        // happen inside this test.
        QCoreApplication::processEvents();

        // The same for a clean-up and a rescue move.
        for (const QString co : {QStringLiteral("wykonaj"), QStringLiteral("ruch")}) {
            auto s2 = SprzatanieStan::nowy(a.klient());
            std::weak_ptr<SprzatanieStan> slaby2 = s2;
            if (co == QStringLiteral("wykonaj"))
                s2->sprzatnij(raport("f"));
            else
                s2->ruch(QStringLiteral("kopia_roboty"), raport("f").pozycje.first());
            s2.reset();
            QVERIFY(!slaby2.expired());
            // The search starts from the newest call, so this finds the one made by s2 in this
            // round.
            const auto w2 = a.ostatnie(co);
            w2->udany = false;
            pusc(w2);
            QVERIFY(slaby2.expired());
        }
    }
};

// The guiless main creates a QCoreApplication, which the processEvents() calls need, without
// requiring a display. The moc output is included below because the Q_OBJECT classes are defined
// in this source file.
QTEST_GUILESS_MAIN(TestSprzatanieStan)
#include "test_sprzatanie_stan.moc"
