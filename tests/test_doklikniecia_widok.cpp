// The to-click page over a state of its own with held measurements: the rows
// of the state table, the list's rows and cards, measuring once when shown,
// a measurement of the badge loop while the page is open; and one run on the
// shared state with a fixture script as a real process.
#include <DoKliknieciaStan.h>
#include <DoKliknieciaWidok.h>
#include <Napisy.h>
#include <PrzyciskZOpisem.h>
#include <Wskazowka.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/ZawartoscStrony.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QShowEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QCoro/QCoroSignal>

using DoKlikniecia::Lista;
using DoKlikniecia::Pozycja;

// Registers both types with Qt's meta-type system, because lista_data and karta_data carry them as
// QTest columns and QFETCH reads them back by type. The macro has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Lista)
Q_DECLARE_METATYPE(Pozycja)

namespace {

// Measurements held until the test lets them go.
class Pomiary : public QObject {
    Q_OBJECT
public:
    // Counts measurements started, not finished: mierz raises it before it suspends, so a test can
    // see a second start while the first still waits.
    int ile = 0;
    // What the next release hands to the waiting measurement; nullopt plays a measurement that
    // failed.
    std::optional<Lista> wynik;

    // The returned function captures this, so a Pomiary must outlive the state that holds it. The
    // tests declare it before the state for that reason.
    DoKliknieciaStan::Pomiar pomiar()
    {
        return [this] { return mierz(); };
    }
    QCoro::Task<std::optional<Lista>> mierz()
    {
        ++ile;
        // Waits for the next emission only; one sent earlier is not remembered. A test must
        // therefore start the measurement first and call pusc afterwards.
        co_await qCoro(this, &Pomiary::puszczone);
        co_return std::optional<Lista>(wynik);
    }
    void pusc(std::optional<Lista> l)
    {
        // The result is stored before the signal, since the resumed coroutine reads wynik.
        wynik = std::move(l);
        emit puszczone();
        // Runs whatever the resumption leaves to the event loop, so the caller can check the page
        // right after pusc returns.
        QCoreApplication::processEvents();
    }

signals:
    void puszczone();
};

// An item with every line filled. The default kwit, nullopt, means a ticket not opened yet; an
// empty przyczyna makes the card leave out its reason line.
Pozycja pozycja(const char* id, const char* przyczyna = "because", std::optional<QString> kwit = {})
{
    Pozycja p;
    p.id = QString::fromUtf8(id);
    // The markup is there on purpose: karta expects the tags back as literal text.
    p.co = QStringLiteral("Sign in to <b>GitHub</b>");
    p.gdzie = QStringLiteral("Claude → Settings");
    p.ile = QStringLiteral("1 min");
    p.przyczyna = QString::fromUtf8(przyczyna);
    p.kwit = std::move(kwit);
    p.kwitTytul = QStringLiteral("Ticket title");
    return p;
}

Lista nowaLista(QList<Pozycja> p, QStringList n = {})
{
    // Worked out before the return, which moves both lists away. Only a list with neither items
    // nor unmeasured lines counts as empty: one "gh" line in n already gives false.
    const bool puste = p.isEmpty() && n.isEmpty();
    return {std::move(p), std::move(n), puste};
}

using pomoc::naStronie;
using pomoc::ikonyWskazowek;

// Picks the cards out of the page's elements by object name and keeps the page's order, which
// lista compares with the order of the items.
QList<QWidget*> karty(const RamaStrony& s)
{
    QList<QWidget*> k;
    for (QWidget* e : s.elementy())
        if (e->objectName() == QLatin1String("pozycja"))
            k << e;
    return k;
}

// Returns nullptr when the page has no such button; stany uses that to check that the button gives
// way to the progress bar.
PrzyciskZOpisem* przycisk(const RamaStrony& s)
{
    const auto p = naStronie<PrzyciskZOpisem>(s);
    return p.isEmpty() ? nullptr : p.first();
}

const QString trojkat = QStringLiteral("exclamationmark.triangle");
const QString pieczec = QStringLiteral("checkmark.seal");
const QString pytajnik = QStringLiteral("questionmark.circle");

} // namespace

// Except in wspolnyStan, each test builds a state of its own, so no result leaks between tests.
// The usual course is odswiez or show to start a measurement, checks while it is held, pusc to end
// it, then checks on what the page has become.
class TestDoKliknieciaWidok : public QObject {
    Q_OBJECT

private slots:
    // Objects handed to deleteLater are destroyed only when their event is delivered, which
    // processEvents outside a running event loop does not do. Flushing here keeps one test's
    // leftovers out of the next.
    void init() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // What the page shows under the lead, by the shared state.
    void stany_data()
    {
        QTest::addColumn<int>("skonczone");      // measurements finished first
        QTest::addColumn<bool>("udany");         // the last finished one gave a list
        QTest::addColumn<bool>("mierzy");        // then one more is running
        QTest::addColumn<bool>("postep");
        QTest::addColumn<bool>("glowny");        // the button (when there is one) is prominent
        QTest::addColumn<QStringList>("ikony");
        QTest::addColumn<int>("kart");
        QTest::newRow("nothing finished, not measuring") << 0 << false << false << false << true << QStringList{} << 0;
        QTest::newRow("nothing finished, measuring") << 0 << false << true << true << false << QStringList{} << 0;
        QTest::newRow("finished, failed") << 1 << false << false << false << true << QStringList{trojkat} << 0;
        QTest::newRow("finished with a list") << 1 << true << false << false << false << QStringList{} << 2;
        // A new measurement does not clear the page: the two cards stay beside the progress bar,
        // just as the triangle stays in the next row.
        QTest::newRow("finished with a list, measuring again") << 1 << true << true << true << false << QStringList{}
                                                               << 2;
        QTest::newRow("failed, measuring again") << 1 << false << true << true << false << QStringList{trojkat} << 0;
        // A failure after a list replaces it: the cards go and only the triangle is left.
        QTest::newRow("a list, then a failure") << 2 << false << false << false << true << QStringList{trojkat} << 0;
    }
    void stany()
    {
        QFETCH(int, skonczone);
        QFETCH(bool, udany);
        QFETCH(bool, mierzy);
        Pomiary p;
        DoKliknieciaStan s(p.pomiar());
        DoKliknieciaWidok strona(s);
        // The page follows every change of the state.
        for (int i = 0; i < skonczone; ++i) {
            // Each start is paired with one release, because the measurement stays suspended until
            // pusc.
            s.odswiez();
            const bool ostatni = i == skonczone - 1;
            // Only the last round obeys udany; earlier ones succeed. With skonczone 2 and udany
            // false, round 0 gives a list of two items and round 1 gives nullopt.
            p.pusc((ostatni ? udany : true) ? std::optional<Lista>(nowaLista({pozycja("a"), pozycja("b")})) : std::nullopt);
        }
        if (mierzy)
            s.odswiez();
        QCOMPARE(s.mierzy(), mierzy);

        QFETCH(bool, postep);
        QFETCH(bool, glowny);
        QFETCH(QStringList, ikony);
        QFETCH(int, kart);
        QCOMPARE(naStronie<QProgressBar>(strona).size(), postep ? 1 : 0);
        QCOMPARE(przycisk(strona) == nullptr, postep);
        if (!postep) {
            QVERIFY(przycisk(strona)->opis() == Opis(Opis::sprawdzKlikniecia));
            QCOMPARE(przycisk(strona)->glowny(), glowny);
            QVERIFY(przycisk(strona)->przycisk()->isEnabled());
        }
        QCOMPARE(ikonyWskazowek(strona), ikony);
        QCOMPARE(karty(strona).size(), kart);
        // Ends the measurement still held, while p and s are both alive.
        if (mierzy)
            p.pusc(std::nullopt);
    }

    // The rows of a list.
    void lista_data()
    {
        QTest::addColumn<Lista>("l");
        QTest::addColumn<QStringList>("ikony");
        QTest::addColumn<QString>("tekstPytajnika");
        QTest::addColumn<QStringList>("id");
        const QString nieWszystko = L(QStringLiteral("doklikniecia.could_not_measure_everything_an"));
        QTest::newRow("clean") << nowaLista({}) << QStringList{pieczec} << QString() << QStringList{};
        // All unmeasured lines share one question mark, joined by a line break after the lead
        // sentence, and their markup stays literal.
        QTest::newRow("only unmeasured lines, one below the other")
            << nowaLista({}, {QStringLiteral("gh: no network"), QStringLiteral("claude: <i>locked</i>")})
            << QStringList{pytajnik} << nieWszystko + QStringLiteral("gh: no network\nclaude: <i>locked</i>")
            << QStringList{};
        QTest::newRow("items and an unmeasured line")
            << nowaLista({pozycja("x"), pozycja("y")}, {QStringLiteral("gh")}) << QStringList{pytajnik}
            << nieWszystko + QStringLiteral("gh") << QStringList{"x", "y"};
        // The ids are out of alphabetical order to show that the page keeps the list's order and
        // does not sort.
        QTest::newRow("items only") << nowaLista({pozycja("y"), pozycja("x")}) << QStringList{} << QString()
                                    << QStringList{"y", "x"};
    }
    void lista()
    {
        QFETCH(Lista, l);
        Pomiary p;
        DoKliknieciaStan s(p.pomiar());
        DoKliknieciaWidok strona(s);
        s.odswiez();
        p.pusc(l);
        QFETCH(QStringList, ikony);
        QFETCH(QString, tekstPytajnika);
        QFETCH(QStringList, id);
        QCOMPARE(ikonyWskazowek(strona), ikony);
        // Checks nothing in rows without a question mark; the comparison of icons above has
        // already settled whether there should be one.
        for (Wskazowka* x : naStronie<Wskazowka>(strona))
            if (x->ikona() == pytajnik)
                QCOMPARE(x->tekst(), tekstPytajnika);
        QStringList ids;
        for (QWidget* k : karty(strona))
            ids << k->property("id").toString();
        QCOMPARE(ids, id);
    }

    // The lines of a card.
    void karta_data()
    {
        QTest::addColumn<Pozycja>("p");
        QTest::addColumn<QStringList>("linie");
        const QString gdzie = L(QStringLiteral("doklikniecia.where")) + QStringLiteral("Claude → Settings");
        const QString czas = L(QStringLiteral("doklikniecia.time")) + QStringLiteral("1 min");
        const QString dlaczego = L(QStringLiteral("doklikniecia.why_it_is_here")) + QStringLiteral("because");
        const QString co = QStringLiteral("Sign in to <b>GitHub</b>");
        const QString usunie = L(QStringLiteral("doklikniecia.removed_by"));
        QTest::newRow("with a ticket: the ticket, never its title")
            << pozycja("a", "because", QStringLiteral("owner/repo#7"))
            << QStringList{co, gdzie, czas, dlaczego, usunie + QStringLiteral("owner/repo#7")};
        QTest::newRow("without a ticket: its title and not opened yet")
            << pozycja("a")
            << QStringList{co, gdzie, czas, dlaczego,
                           usunie + QStringLiteral("Ticket title") + L(QStringLiteral("doklikniecia.ticket_not_opened_yet"))};
        // The reason line is dropped whole, not shown with an empty value, so five lines become
        // four.
        QTest::newRow("empty reason: four lines")
            << pozycja("a", "", QStringLiteral("t"))
            << QStringList{co, gdzie, czas, usunie + QStringLiteral("t")};
    }
    void karta()
    {
        QFETCH(Pozycja, p);
        QFETCH(QStringList, linie);
        DoKliknieciaStan s;
        DoKliknieciaWidok strona(s);
        // Builds a card directly, with no list in the state. The page is never shown, so no
        // measurement starts. The unique_ptr owns the card and destroys it before the page.
        std::unique_ptr<QWidget> k(strona.pozycja(p));
        QStringList t;
        // The comparison relies on the labels being found in the order of the card's lines.
        const auto etykiety = k->findChildren<QLabel*>();
        for (QLabel* l : etykiety) {
            t << l->text();
            QCOMPARE(l->textFormat(), Qt::PlainText);
        }
        QCOMPARE(t, linie);
        // "Where" and "removed by" can be selected and copied; the others not.
        const Qt::TextInteractionFlags wybor = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
        for (QLabel* l : etykiety) {
            // Index 1 is the "where" line. "Removed by" is taken as the last label because its
            // index moves from 4 to 3 when the reason is missing.
            const bool wybieralny = l == etykiety[1] || l == etykiety.last();
            QCOMPARE(bool((l->textInteractionFlags() & wybor) == wybor), wybieralny);
        }
    }

    // Shown: one measurement, and only when nothing has been measured yet.
    void pokazanie()
    {
        Pomiary p;
        DoKliknieciaStan s(p.pomiar());
        {
            DoKliknieciaWidok strona(s);
            QCOMPARE(p.ile, 0);
            // A window coming back from being minimised does not count.
            QShowEvent wraca;
            // An event built by hand is not spontaneous; the flag makes it look like one from the
            // window system, which the page has to ignore.
            QSpontaneKeyEvent::setSpontaneous(&wraca);
            qApp->notify(&strona, &wraca);   // sendEvent would clear the flag
            QCOMPARE(p.ile, 0);
            strona.show();
            // The count is already up when show returns, since the measurement runs as far as its
            // first wait within the show event.
            QCOMPARE(p.ile, 1);
            QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
            // Shown again while measuring: the running one is not doubled.
            strona.hide();
            strona.show();
            QCOMPARE(p.ile, 1);
            p.pusc(nowaLista({pozycja("a")}));
            QCOMPARE(karty(strona).size(), 1);
            strona.hide();
            strona.show();
            QCOMPARE(p.ile, 1);
            // The button measures again.
            przycisk(strona)->przycisk()->click();
            QCOMPARE(p.ile, 2);
            QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
            QCOMPARE(karty(strona).size(), 1);
            p.pusc(nowaLista({}));
            QCOMPARE(ikonyWskazowek(strona), QStringList{pieczec});
        }
        // A new page after a finished measurement starts none.
        DoKliknieciaWidok nowa(s);
        nowa.show();
        QCOMPARE(p.ile, 2);
        QCOMPARE(ikonyWskazowek(nowa), QStringList{pieczec});
    }

    // The page's measurement outlives the page: when it ends, nothing of the
    // page is touched.
    void pokazanieIZamkniecie()
    {
        Pomiary p;
        DoKliknieciaStan s(p.pomiar());
        auto* strona = new DoKliknieciaWidok(s);
        strona->show();
        QCOMPARE(p.ile, 1);
        // Deleted while the measurement is still held. The state, not the page, owns the result,
        // so the list must still arrive there.
        delete strona;
        p.pusc(nowaLista({pozycja("a")}));
        QVERIFY(s.zmierzono());
        QCOMPARE(s.lista()->pozycje.size(), 1);
    }

    // The badge loop measures while the page is open: the page follows.
    void petlaPrzyOtwartej()
    {
        Pomiary p;
        // Replaces the loop's pause with one that ends only on interruption, so the loop measures
        // once and then rests. The flag is checked first because a signal sent before the wait
        // would be missed.
        DoKliknieciaStan s(p.pomiar(), [](std::chrono::seconds, std::shared_ptr<PrzerwaniePetli> pp) -> QCoro::Task<> {
            if (!pp->przerwano())
                co_await qCoro(pp.get(), &PrzerwaniePetli::przerwane);
        });
        // A finished measurement beforehand keeps show from starting its own, so the second count
        // below can only come from the loop.
        s.odswiez();
        p.pusc(nowaLista({pozycja("a")}));
        DoKliknieciaWidok strona(s);
        strona.show();
        QCOMPARE(p.ile, 1);
        QCOMPARE(karty(strona).size(), 1);
        auto przerwanie = std::make_shared<PrzerwaniePetli>();
        QList<std::optional<QString>> odznaki;
        s.petla([&](const std::optional<QString>& o) { odznaki << o; }, przerwanie);
        QCOMPARE(p.ile, 2);
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
        QCOMPARE(karty(strona).size(), 1);
        p.pusc(nowaLista({pozycja("b"), pozycja("c")}));
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 0);
        QCOMPARE(karty(strona).size(), 2);
        // The badge is the number of items as text: b and c give "2". Nothing is reported before
        // the measurement ends.
        QCOMPARE(odznaki, (QList<std::optional<QString>>{QStringLiteral("2")}));
        // Ends the endless pause, and the events that follow let the loop finish while odznaki,
        // which its callback holds by reference, still exists.
        przerwanie->przerwij();
        QCoreApplication::processEvents();
    }

    // The shared state, measured through a fixture script run as a process.
    void wspolnyStan()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The script prints one item with an empty reason and one unmeasured line, which gives the
        // question mark, the single card and its four labels checked below.
        QVERIFY(pomoc::zapisz(tmp.path() + QStringLiteral("/X.app/Contents/Resources/do_klikniecia.py"), R"(import json
print(json.dumps({"pozycje": [{"id": "gh", "co": "Sign in to GitHub", "gdzie": "gh auth login", "ile": "1 min",
                               "przyczyna": "", "kwit_tytul": "Sign in"}],
                  "nie_umiem": ["claude: not found"]}))
)"));
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
        // Restores the main bundle even when a failed check returns early.
        const auto przywroc = qScopeGuard([] { platforma::Pakiet::ustawGlowny(QString()); });
        DoKliknieciaStan& s = DoKliknieciaStan::wspolny();
        // The shared state belongs to the whole process, so this holds only as long as no earlier
        // test measures through it.
        QVERIFY(!s.zmierzono());
        DoKliknieciaWidok strona;
        QCOMPARE(&strona.stan(), &s);
        strona.show();
        QVERIFY(s.mierzy());
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
        // A real process is running here, so the test waits for both conditions with a generous
        // limit instead of releasing a result itself.
        QTRY_VERIFY_WITH_TIMEOUT(s.zmierzono() && !s.mierzy(), 300000);
        QCOMPARE(ikonyWskazowek(strona), QStringList{pytajnik});
        const auto k = karty(strona);
        QCOMPARE(k.size(), 1);
        QCOMPARE(k.first()->property("id").toString(), QStringLiteral("gh"));
        QCOMPARE(k.first()->findChildren<QLabel*>().size(), 4);
        QVERIFY(!przycisk(strona)->glowny());
    }
};

QTEST_MAIN(TestDoKliknieciaWidok)
#include "test_doklikniecia_widok.moc"
