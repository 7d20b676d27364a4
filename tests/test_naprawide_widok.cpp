// The IDE-fix page: its state over held fake measurements and fixes (one
// table of sequences, and the moment between a fix and its measurement), the
// page over fake reports, and one round with the real script on a temporary
// HOME with a workshop, also with the page gone while its fix runs.
#include <Kolor.h>
#include <Napisy.h>
#include <NaprawIdeStan.h>
#include <NaprawIdeWidok.h>
#include <PrzyciskZOpisem.h>
#include <Wskazowka.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/ZawartoscStrony.h>
#include <pomoc/Srodowisko.h>
#include <pomoc/WarsztatCodex.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QCoro/QCoroSignal>

using NaprawIde::Grupa;
using NaprawIde::Harness;
using NaprawIde::Pozycja;
using NaprawIde::Raport;
using NaprawIde::Warsztat;

// Needed for the Raport column in raport_data(), which passes whole reports through QTest's table.
Q_DECLARE_METATYPE(Raport)

namespace {

// Measurements and fixes held until the test lets them go.
class Trzymane : public QObject {
    Q_OBJECT
public:
    // Runs started, counted up and never down. Together with popraw it shows whether a request was
    // really carried out or dropped.
    int pomiarow = 0;
    int popraw = 0;
    // Read when a held task resumes, not when it starts, so a test may change the outcome while
    // the measurement is already running. bladDwuliniowy() relies on this.
    std::optional<Raport> raport;   // what a measurement let go yields
    NaprawIde::Wynik wynik;         // what a fix let go yields
    QList<Grupa> grupy;             // the groups the fixes were asked for
    // Goes up when a task begins to wait and down when it resumes; the destructor uses it to know
    // when nothing is held any more.
    int czeka = 0;                  // measurements and fixes held now

    // The function returned captures this object, and the state calls it again by itself after a
    // fix. The object must therefore outlive every state or page that may still start a
    // measurement.
    NaprawIdeStan::Pomiar pomiar()
    {
        return [this] { return mierz(); };
    }
    NaprawIdeStan::Wykonaj wykonaj()
    {
        return [this](Grupa g) { return napraw(std::move(g)); };
    }
    // What is still held goes when the test ends, so that no task is left
    // waiting on a signal that can no longer come.
    ~Trzymane() override
    {
        // The tasks let go below yield neither a report nor a good fix, so the end of a test does
        // not depend on what the test had set.
        raport.reset();
        wynik = {false, QString()};
        // One pass may not be enough: a fix let go makes the state start a measurement, which then
        // waits in turn. The first pass frees the fix, the second the measurement. The bound of
        // 100 keeps a state that goes on starting tasks from hanging the test run.
        for (int i = 0; czeka > 0 && i < 100; ++i) {
            emit pomiarGotowy();
            emit poprawaGotowa();
            QCoreApplication::processEvents();
        }
    }
    // A QCoro task runs at once up to its first wait, so both counters are already raised when the
    // call returns, and a test can check pomiarow straight after a click.
    QCoro::Task<std::optional<Raport>> mierz()
    {
        ++pomiarow;
        ++czeka;
        co_await qCoro(this, &Trzymane::pomiarGotowy);
        --czeka;
        // Returns a copy, so the same report can serve the next measurement too.
        co_return std::optional<Raport>(raport);
    }
    // The group is taken by value because the coroutine goes on after the caller's argument may be
    // gone.
    QCoro::Task<NaprawIde::Wynik> napraw(Grupa g)
    {
        ++popraw;
        grupy << g;
        ++czeka;
        co_await qCoro(this, &Trzymane::poprawaGotowa);
        --czeka;
        co_return NaprawIde::Wynik(wynik);
    }
    // Frees every waiting task of the kind asked for. If nothing waits, the signal is lost and not
    // saved for a later task, so a task must have been started before it can be let go.
    void pusc(bool pomiar)
    {
        if (pomiar)
            emit pomiarGotowy();
        else
            emit poprawaGotowa();
        // Runs what the release has queued, so that on return the state has taken the result and,
        // after a fix, has started its measurement.
        QCoreApplication::processEvents();
    }

signals:
    void pomiarGotowy();
    void poprawaGotowa();
};

QJsonObject fragment(const QString& plik, const QString& tresc)
{
    return {{QStringLiteral("plik"), plik}, {QStringLiteral("tresc"), tresc}};
}

Pozycja pozycja(const char* co, const char* stan, const char* opis = "", const char* sugestia = "")
{
    return {QUuid::createUuid(), QString::fromUtf8(co), QString::fromUtf8(stan), QString::fromUtf8(opis),
            QString::fromUtf8(sugestia)};
}

// The path is made from the name in lower case: "Pralka" gives "/dom/Reduz/pralka". Blocks not
// given stay empty, without items, fragments or a reason.
Warsztat warsztat(const char* nazwa, Harness codex = {}, Harness claude = {})
{
    return {QStringLiteral("/dom/Reduz/") + QString::fromUtf8(nazwa).toLower(), QString::fromUtf8(nazwa),
            std::move(codex), std::move(claude)};
}

// The BRAK item is what a workshop row shows; the fragment is what makes a group, and so a fix
// card. Without it doPoprawy() would have nothing to group.
Harness doPoprawki(const QString& plik, const QString& tresc)
{
    Harness h;
    h.pozycje << pozycja("trust", "BRAK", "not trusted");
    h.fragmenty << fragment(plik, tresc);
    return h;
}

// The report the sequences use: one workshop with one group to fix.
Raport raportZGrupa()
{
    Raport r;
    r.toolkitJest = true;
    r.warsztaty << warsztat("Pralka", doPoprawki(QStringLiteral("/dom/.codex/config.toml"), QStringLiteral("x = 1")));
    return r;
}

// The same path as in raportZGrupa(), so the file reported by poprawia() and the group taken from
// that report can both be compared with it.
const QString plikA = QStringLiteral("/dom/.codex/config.toml");
const QString plikB = QStringLiteral("/dom/.codex/inny.toml");

// A function and not a constant like the paths above, so that L is called while a test runs and
// not during static initialization, before main().
QString checkFailed() { return L(QStringLiteral("naprawidemodel.the_check_did_not_finish")); }

using pomoc::naStronie;
using pomoc::ikonyWskazowek;

// The result is a snapshot. The page rebuilds its content when the state changes, so the buttons
// have to be looked up again after each click or release and not kept.
QList<PrzyciskZOpisem*> przyciski(const RamaStrony& s, Opis o)
{
    QList<PrzyciskZOpisem*> p;
    for (PrzyciskZOpisem* x : naStronie<PrzyciskZOpisem>(s))
        if (x->opis() == o)
            p << x;
    return p;
}

QStringList teksty(const RamaStrony& s)
{
    QStringList t;
    for (QLabel* l : naStronie<QLabel>(s))
        t << l->text();
    return t;
}

// Cards and workshop groups are found by object name, "grupa" and "warsztat", so these names are
// part of what the page has to keep.
QList<QWidget*> nazwane(const RamaStrony& s, const char* nazwa)
{
    QList<QWidget*> n;
    for (QWidget* x : naStronie<QWidget>(s))
        if (x->objectName() == QLatin1String(nazwa))
            n << x;
    return n;
}

} // namespace

// Each test builds its own Trzymane, state and page and shares nothing through members. Where both
// are locals, Trzymane is declared before the state or page and so destroyed after it, when its
// destructor frees what is still waiting.
class TestNaprawIdeWidok : public QObject {
    Q_OBJECT

private slots:
    // Widgets dropped with deleteLater() in the previous test are deleted here. Posted deletions
    // need this explicit call, as processEvents() alone does not carry them out outside a running
    // event loop.
    void init() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // ---- the state

    // Steps: "zmierz" (a check), "popraw A"/"popraw B" (a fix of that file),
    // "ok"/"zle" (the running measurement lets go with a report or none),
    // "poprawione"/"niepoprawione" (the running fix lets go, well or not).
    void stan_data()
    {
        QTest::addColumn<QStringList>("kroki");
        QTest::addColumn<bool>("raport");
        QTest::addColumn<bool>("mierzy");
        QTest::addColumn<QString>("poprawia");    // empty: none
        QTest::addColumn<QString>("komunikat");   // empty: none
        QTest::addColumn<QString>("blad");        // empty: none
        QTest::addColumn<int>("pomiarow");
        QTest::addColumn<int>("popraw");

        // The same texts that stan() gives to a good and to a failed fix, so the rows check that
        // the state passes the fix's words on unchanged.
        const QString oki = QStringLiteral("Changed in A");
        const QString zly = QStringLiteral("the engine refused");
        QTest::newRow("fresh: nothing measured") << QStringList{} << false << false << QString() << QString()
                                                 << QString() << 0 << 0;
        QTest::newRow("a check sets measuring and clears the report")
            << QStringList{"zmierz"} << false << true << QString() << QString() << QString() << 1 << 0;
        // Letting a measurement go without a report is how a failed check looks to the state: no
        // report, no longer measuring, and an error text.
        QTest::newRow("a failed check") << QStringList{"zmierz", "zle"} << false << false << QString() << QString()
                                        << checkFailed() << 1 << 0;
        // Three measurements: the first check, the one that follows the fix and fails, and the
        // second check. That last one removes the error but leaves the message of the fix.
        QTest::newRow("a check after a good fix keeps the message, clears the error")
            << QStringList{"zmierz", "ok", "popraw A", "poprawione", "zle", "zmierz", "ok"} << true << false
            << QString() << oki << QString() << 3 << 1;
        // A fix is followed by a measurement even when it failed, hence two of them. The second
        // error is added below the first and does not replace it.
        QTest::newRow("failed fix, failed measurement: both texts, one per line")
            << QStringList{"zmierz", "ok", "popraw A", "niepoprawione", "zle"} << false << false << QString()
            << QString() << zly + u'\n' + checkFailed() << 2 << 1;
        // A good measurement after a failed fix does not wipe the fix's error; otherwise the
        // reason for the failure would vanish before it could be read.
        QTest::newRow("failed fix, good measurement: report and the fix error")
            << QStringList{"zmierz", "ok", "popraw A", "niepoprawione", "ok"} << true << false << QString()
            << QString() << zly << 2 << 1;
        // One check and two fixes, each followed by a measurement, make three. Message and error
        // do not stand together: the failed fix takes the old message away.
        QTest::newRow("a failed fix clears an earlier message")
            << QStringList{"zmierz", "ok", "popraw A", "poprawione", "ok", "popraw A", "niepoprawione", "ok"} << true
            << false << QString() << QString() << zly << 3 << 2;
        // The request is dropped and not queued: the fix count stays 0, so it would not start
        // after the measurement either.
        QTest::newRow("a fix while measuring is dropped")
            << QStringList{"zmierz", "popraw A"} << false << true << QString() << QString() << QString() << 1 << 0;
        // The second request leaves the first alone: poprawia still names file A and just one fix
        // was started.
        QTest::newRow("a fix while fixing is dropped")
            << QStringList{"zmierz", "ok", "popraw A", "popraw B"} << true << false << plikA << QString() << QString()
            << 1 << 1;
        QTest::newRow("the report stays while fixing")
            << QStringList{"zmierz", "ok", "popraw A"} << true << false << plikA << QString() << QString() << 1 << 1;
        // No check is asked for here. The state starts the second measurement itself, and the old
        // report goes because it describes the files before the fix.
        QTest::newRow("the report goes when the measurement after the fix starts")
            << QStringList{"zmierz", "ok", "popraw A", "poprawione"} << false << true << QString() << oki
            << QString() << 2 << 1;
    }
    void stan()
    {
        QFETCH(QStringList, kroki);
        Trzymane t;
        t.raport = raportZGrupa();
        const auto s = NaprawIdeStan::nowy();
        for (const QString& k : kroki) {
            if (k == QLatin1String("zmierz")) {
                s->zmierz(std::nullopt, t.pomiar());
            } else if (k.startsWith(QLatin1String("popraw "))) {
                // The fragment is the same for both files, as the held fix merely records the
                // group; what the sequence depends on is the file name.
                s->popraw(Grupa{k.endsWith(u'A') ? plikA : plikB, {fragment(plikA, QStringLiteral("x"))}},
                          t.wykonaj(), t.pomiar());
            } else if (k == QLatin1String("ok") || k == QLatin1String("zle")) {
                // The outcome has to be set before the release, because mierz() reads it on
                // resuming.
                t.raport = k == QLatin1String("ok") ? std::optional<Raport>(raportZGrupa()) : std::nullopt;
                t.pusc(true);
            } else {
                // The branch for the two steps that end a fix; "poprawione" alone gives a good
                // result.
                t.wynik = k == QLatin1String("poprawione")
                              ? NaprawIde::Wynik{true, QStringLiteral("Changed in A")}
                              : NaprawIde::Wynik{false, QStringLiteral("the engine refused")};
                t.pusc(false);
            }
        }
        QFETCH(bool, raport);
        QFETCH(bool, mierzy);
        QFETCH(QString, poprawia);
        QFETCH(QString, komunikat);
        QFETCH(QString, blad);
        QFETCH(int, pomiarow);
        QFETCH(int, popraw);
        // The table writes an empty text where the state holds no value, because that is easier to
        // put in a column than an optional.
        const auto opt = [](const QString& x) { return x.isEmpty() ? std::nullopt : std::optional<QString>(x); };
        QCOMPARE(s->raport().has_value(), raport);
        QCOMPARE(s->mierzy(), mierzy);
        QCOMPARE(s->poprawia(), opt(poprawia));
        QCOMPARE(s->komunikat(), opt(komunikat));
        QCOMPARE(s->blad(), opt(blad));
        QCOMPARE(t.pomiarow, pomiarow);
        QCOMPARE(t.popraw, popraw);
        // Derived from the row and not listed in it: a fix is allowed exactly when nothing is
        // measured and nothing is being fixed.
        QCOMPARE(s->poprawaDozwolona(), !mierzy && poprawia.isEmpty());
    }

    // Between a fix and the measurement after it no observer of any change
    // signal sees a fix allowed.
    void miedzyPoprawaAPomiarem_data()
    {
        QTest::addColumn<bool>("udana");
        QTest::newRow("good fix") << true;
        QTest::newRow("failed fix") << false;
    }
    void miedzyPoprawaAPomiarem()
    {
        QFETCH(bool, udana);
        Trzymane t;
        t.raport = raportZGrupa();
        const auto s = NaprawIdeStan::nowy();
        s->zmierz(std::nullopt, t.pomiar());
        t.pusc(true);
        QVERIFY(s->poprawaDozwolona());

        QList<bool> widziane;
        const auto patrz = [&] { widziane << s->poprawaDozwolona(); };
        // Each observer asks the state during the signal, not afterwards, so an order of changes
        // that is right only at the end would be caught. Connected after the first measurement,
        // they record just the fix and what follows.
        for (auto sygnal : {&NaprawIdeStan::raportChanged, &NaprawIdeStan::mierzyChanged,
                            &NaprawIdeStan::poprawiaChanged, &NaprawIdeStan::komunikatChanged,
                            &NaprawIdeStan::bladChanged})
            connect(s.get(), sygnal, this, patrz);
        // From here on no signal may see a fix allowed. At its start poprawia must be set before
        // anything is announced; at its end measuring must be set before poprawia is announced as
        // cleared, or a page updating in between would enable its buttons.
        s->popraw(t.raport->doPoprawy().first(), t.wykonaj(), t.pomiar());
        t.wynik = {udana, QStringLiteral("done")};
        t.pusc(false);
        QVERIFY(s->mierzy());
        QVERIFY(!widziane.isEmpty());
        // Checked before the measurement is let go, since after that a fix is rightly allowed
        // again and the observers would record true.
        QVERIFY2(!widziane.contains(true), "a fix looked allowed between the fix and its measurement");
        QCOMPARE(t.grupy.size(), 1);
        QCOMPARE(t.grupy.first().plik, plikA);
        t.pusc(true);
        QVERIFY(s->poprawaDozwolona());
    }

    // A measurement still running when the page drops its state finishes into it.
    void stanPoPorzuceniu()
    {
        Trzymane t;
        // A weak pointer watches the state without keeping it alive, so expired() tells whether
        // anyone else still holds it.
        std::weak_ptr<NaprawIdeStan> slaby;
        {
            const auto s = NaprawIdeStan::nowy();
            slaby = s;
            s->zmierz(std::nullopt, t.pomiar());
        }
        // The only owner in the test is gone, so it is the running measurement that keeps the
        // state alive. Without that, the resumed task would write into a destroyed object.
        QVERIFY(!slaby.expired());
        t.raport = raportZGrupa();
        t.pusc(true);
        // Once the measurement has finished, the last hold is gone; a state that kept itself alive
        // in a cycle would fail here.
        QVERIFY(slaby.expired());
    }

    // ---- the page over fake reports

    void raport_data()
    {
        QTest::addColumn<Raport>("raport");
        QTest::addColumn<QStringList>("ikony");      // the hints, in order
        QTest::addColumn<int>("kart");               // fix cards
        QTest::addColumn<int>("warsztatow");         // workshop groups
        QTest::addColumn<bool>("bezWarsztatow");     // the no-workshops line
        QTest::addColumn<bool>("doPoprawy");         // the to-fix heading

        const QString trojkat = QStringLiteral("exclamationmark.triangle");
        const QString pieczec = QStringLiteral("checkmark.seal");
        const QString pytajnik = QStringLiteral("questionmark.circle");

        // A default report has no toolkit, so the warning triangle shows next to the no-workshops
        // line; the next row differs in the toolkit alone and has no hint.
        Raport nic;
        QTest::newRow("no toolkit, no workshops") << nic << QStringList{trojkat} << 0 << 0 << true << false;

        Raport pusty;
        pusty.toolkitJest = true;
        QTest::newRow("toolkit, no workshops") << pusty << QStringList{} << 0 << 0 << true << false;

        Raport czysto;
        czysto.toolkitJest = true;
        Harness dobry;
        dobry.pozycje << pozycja("trust", "OK", "trusted");
        czysto.warsztaty << warsztat("Pralka", dobry) << warsztat("Lodowka", dobry);
        QTest::newRow("clean: all workshops, no heading") << czysto << QStringList{pieczec} << 0 << 2 << false << false;

        Raport nieUmiem;
        nieUmiem.toolkitJest = true;
        // One workshop cannot be checked and the other has a fix. The hint speaks of the first,
        // yet the card of the second stays available, so one unreadable block does not hold up the
        // rest.
        Harness nieWiem;
        nieWiem.nieUmiem = QStringLiteral("config unreadable");
        nieUmiem.warsztaty << warsztat("Pralka", nieWiem)
                           << warsztat("Lodowka", doPoprawki(plikA, QStringLiteral("a")));
        QTest::newRow("cannot check, still the fix cards")
            << nieUmiem << QStringList{pytajnik} << 1 << 2 << false << true;

        // Two workshops with different files give two cards. The seal here comes from the list of
        // applied things and the question mark from those not applied; there is no clean verdict
        // in this row.
        Raport grupy = raportZGrupa();
        grupy.warsztaty << warsztat("Lodowka", doPoprawki(plikB, QStringLiteral("b")));
        grupy.naniesione << QStringLiteral("a") << QStringLiteral("b");
        grupy.nieUmiemZapis << QStringLiteral("c");
        grupy.pominiete << QStringLiteral("skipped one");
        QTest::newRow("to fix, applied and not applied") << grupy << QStringList{pieczec, pytajnik} << 2 << 2 << false
                                                         << true;
    }
    void raport()
    {
        QFETCH(Raport, raport);
        Trzymane t;
        t.raport = raport;
        // Building the page starts no measurement, as the zero count below confirms; the first one
        // waits for the click.
        NaprawIdeWidok strona(NaprawIdeStan::nowy(), t.pomiar(), t.wykonaj());
        // Before a check: the header and a prominent check button alone.
        QCOMPARE(strona.elementy().size(), 1);
        QCOMPARE(przyciski(strona, Opis::sprawdzIde).size(), 1);
        QVERIFY(przyciski(strona, Opis::sprawdzIde).first()->glowny());
        QCOMPARE(t.pomiarow, 0);

        przyciski(strona, Opis::sprawdzIde).first()->przycisk()->click();
        QCOMPARE(t.pomiarow, 1);
        // While measuring, the check button is replaced by the progress bar, so a second check
        // cannot be asked for from the page.
        QVERIFY(przyciski(strona, Opis::sprawdzIde).isEmpty());
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
        t.pusc(true);

        QCOMPARE(naStronie<QProgressBar>(strona).size(), 0);
        QCOMPARE(przyciski(strona, Opis::sprawdzIde).size(), 1);
        // With a report on the page the check button steps back; it is prominent just as long as
        // there is no report.
        QVERIFY(!przyciski(strona, Opis::sprawdzIde).first()->glowny());
        QFETCH(QStringList, ikony);
        QFETCH(int, kart);
        QFETCH(int, warsztatow);
        QFETCH(bool, bezWarsztatow);
        QFETCH(bool, doPoprawy);
        QCOMPARE(ikonyWskazowek(strona), ikony);
        QCOMPARE(nazwane(strona, "grupa").size(), kart);
        QCOMPARE(przyciski(strona, Opis::poprawIde).size(), kart);
        QCOMPARE(nazwane(strona, "warsztat").size(), warsztatow);
        const QStringList t2 = teksty(strona);
        QCOMPARE(t2.contains(L(QStringLiteral("naprawide.no_fenk_workshops_in_reduz"))), bezWarsztatow);
        QCOMPARE(t2.contains(L(QStringLiteral("naprawide.to_fix"))), doPoprawy);
        for (const QString& p : raport.pominiete)
            QVERIFY(t2.contains(p));
        if (!raport.naniesione.isEmpty()) {
            QVERIFY(ikonyWskazowek(strona).contains(QStringLiteral("checkmark.seal")));
            bool jest = false;
            // The applied things share one hint, joined with "; ". The expected "a; b" is fixed
            // because a single row of the table fills that list.
            for (Wskazowka* x : naStronie<Wskazowka>(strona))
                jest = jest || x->tekst() == L(QStringLiteral("naprawide.applied_automatically")) + QStringLiteral("a; b");
            QVERIFY(jest);
        }
        // Every group is closed at first and opens on a click.
        for (QWidget* g : nazwane(strona, "warsztat")) {
            auto* otworz = g->findChild<QToolButton*>(QStringLiteral("otworz"));
            auto* zawartosc = g->findChild<QWidget*>(QStringLiteral("zawartosc"));
            QVERIFY(otworz && zawartosc);
            QVERIFY(!otworz->isChecked());
            // isHidden() and not isVisible(): the page is never shown in this test, so isVisible()
            // would be false for closed and opened groups alike.
            QVERIFY(zawartosc->isHidden());
            otworz->click();
            QVERIFY(!zawartosc->isHidden());
            // One block for each assistant, also where a row left the block empty.
            QCOMPARE(zawartosc->findChildren<QWidget*>(QStringLiteral("harness")).size(), 2);
        }
    }

    // The rows of an assistant's block.
    void harness_data()
    {
        QTest::addColumn<QString>("stan");
        QTest::addColumn<QString>("sugestia");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("kolor");
        // The number of labels in a row: one for the name and description, and a second one when
        // there is a suggestion.
        QTest::addColumn<int>("linii");
        QTest::newRow("OK") << "OK" << "" << "checkmark.circle" << Wyglad::zielony() << 1;
        QTest::newRow("BRAK with a suggestion") << "BRAK" << "add it" << "xmark.circle" << Kolor::marka() << 2;
        QTest::newRow("NIE UMIEM in orange") << "NIE UMIEM" << "" << "questionmark.circle" << Wyglad::pomaranczowy()
                                             << 1;
        // Spelling counts here as in the reader: "ok" is not "OK". An unknown state gets the
        // cautious look of NIE UMIEM and is not shown as good.
        QTest::newRow("anything else, as NIE UMIEM") << "ok" << "x" << "questionmark.circle"
                                                     << Wyglad::pomaranczowy() << 2;
    }
    void harness()
    {
        QFETCH(QString, stan);
        QFETCH(QString, sugestia);
        QFETCH(QString, symbol);
        QFETCH(QColor, kolor);
        QFETCH(int, linii);
        NaprawIdeWidok strona(NaprawIdeStan::nowy());
        Harness h;
        // The description holds tags on purpose, to show that text from outside is displayed as it
        // stands. Items and nieDotyczy are set together to check both in one block, a pair the
        // page accepts without a report.
        h.pozycje << Pozycja{QUuid::createUuid(), QStringLiteral("trust"), stan, QStringLiteral("<b>not</b> set"),
                             sugestia};
        h.nieDotyczy = QStringLiteral("no Codex here");
        // The block is built outside any page layout, so the test takes ownership of it.
        std::unique_ptr<QWidget> blok(strona.harness(QStringLiteral("Codex"), h));
        auto* wiersz = blok->findChild<QWidget*>(QStringLiteral("pozycja"));
        QVERIFY(wiersz);
        auto* s = wiersz->findChild<Wyglad::Symbol*>();
        QVERIFY(s);
        QCOMPARE(s->nazwa(), symbol);
        QCOMPARE(s->kolor(), kolor);
        const auto linie = wiersz->findChildren<QLabel*>();
        QCOMPARE(linie.size(), linii);
        QCOMPARE(linie.first()->text(), QStringLiteral("trust: <b>not</b> set"));
        // Without the plain format QLabel would guess from the tags that this is rich text and
        // show the word in bold.
        QCOMPARE(linie.first()->textFormat(), Qt::PlainText);
        if (linii == 2)
            QCOMPARE(linie[1]->text(), QStringLiteral("→ ") + sugestia);
        QStringList t;
        for (QLabel* l : blok->findChildren<QLabel*>())
            t << l->text();
        QVERIFY(t.contains(QStringLiteral("no Codex here — ") + L(QStringLiteral("naprawide.skipping"))));
    }

    void linia_data()
    {
        QTest::addColumn<QJsonObject>("fragment");
        QTest::addColumn<QString>("linia");
        // Each line feed becomes a mark with a space on both sides, the last one too, so the text
        // of two lines ends with a mark and a space.
        QTest::newRow("two line feeds, two marks")
            << QJsonObject{{"tresc", "[projects.\"/a\"]\ntrust_level = \"trusted\"\n"}}
            << QStringLiteral("[projects.\"/a\"] ⏎ trust_level = \"trusted\" ⏎ ");
        QTest::newRow("no text") << QJsonObject{{"plik", "/a"}} << QString();
        // A text of the wrong type gives an empty line, just like an absent one, and no error.
        QTest::newRow("text not a string") << QJsonObject{{"tresc", 3}} << QString();
    }
    void linia()
    {
        QFETCH(QJsonObject, fragment);
        QFETCH(QString, linia);
        QCOMPARE(NaprawIdeWidok::linia(fragment), linia);
    }

    // The card of a group: the file selectable and monospaced, a line per
    // fragment, and every fix button off while one group is being fixed.
    void poprawianie()
    {
        Raport r = raportZGrupa();
        r.warsztaty << warsztat("Lodowka", doPoprawki(plikB, QStringLiteral("one\ntwo\nthree")));
        Trzymane t;
        t.raport = r;
        NaprawIdeWidok strona(NaprawIdeStan::nowy(), t.pomiar(), t.wykonaj());
        strona.resize(800, 600);
        strona.show();
        przyciski(strona, Opis::sprawdzIde).first()->przycisk()->click();
        t.pusc(true);

        const auto karty = nazwane(strona, "grupa");
        QCOMPARE(karty.size(), 2);
        // The second card belongs to the second workshop's file: cards follow the order of the
        // groups in the report.
        QCOMPARE(karty[1]->property("plik").toString(), plikB);
        auto* plik = karty[1]->findChildren<QLabel*>().first();
        QCOMPARE(plik->text(), plikB);
        QVERIFY(plik->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Either answer will do: the font may ask for a fixed pitch, or the font actually found on
        // the system may have one. The two can differ from platform to platform.
        QVERIFY(plik->font().fixedPitch() || QFontInfo(plik->font()).fixedPitch());
        const auto fragmenty = karty[1]->findChildren<QLabel*>(QStringLiteral("fragment"));
        QCOMPARE(fragmenty.size(), 1);
        QCOMPARE(fragmenty.first()->text(), QStringLiteral("one ⏎ two ⏎ three"));
        for (PrzyciskZOpisem* p : przyciski(strona, Opis::poprawIde))
            QVERIFY(p->przycisk()->isEnabled());

        // The click rebuilds the page, the clicked button with it.
        przyciski(strona, Opis::poprawIde)[1]->przycisk()->click();
        QCOMPARE(strona.stan()->poprawia(), std::optional<QString>(plikB));
        QCOMPARE(t.grupy.size(), 1);
        QCOMPARE(t.grupy.first().plik, plikB);
        // Looked up anew, as the old buttons are on their way out. Both cards are still there, and
        // both are off, not just the one clicked.
        QCOMPARE(przyciski(strona, Opis::poprawIde).size(), 2);
        for (PrzyciskZOpisem* p : przyciski(strona, Opis::poprawIde))
            QVERIFY(!p->przycisk()->isEnabled());
        // Deletes the replaced widgets now, the clicked button among them. This has to wait until
        // click() has returned, because the rebuild runs inside that button's own signal.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        t.wynik = {true, QStringLiteral("Changed in B")};
        t.pusc(false);
        // The page measures again by itself; the message shows above it.
        QCOMPARE(t.pomiarow, 2);
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
        // The report is gone while the page measures, so this single seal belongs to the message
        // of the fix.
        QCOMPARE(ikonyWskazowek(strona), QStringList{QStringLiteral("checkmark.seal")});
        t.pusc(true);
        for (PrzyciskZOpisem* p : przyciski(strona, Opis::poprawIde))
            QVERIFY(p->przycisk()->isEnabled());
    }

    // The error shows its two lines as they come.
    void bladDwuliniowy()
    {
        Trzymane t;
        t.raport = raportZGrupa();
        NaprawIdeWidok strona(NaprawIdeStan::nowy(), t.pomiar(), t.wykonaj());
        przyciski(strona, Opis::sprawdzIde).first()->przycisk()->click();
        t.pusc(true);
        przyciski(strona, Opis::poprawIde).first()->przycisk()->click();
        t.wynik = {false, QStringLiteral("<i>refused</i>")};
        t.pusc(false);
        // Changed between the two releases: the measurement after the fix is already waiting and
        // takes this empty result when it resumes.
        t.raport.reset();
        t.pusc(true);
        const auto wsk = naStronie<Wskazowka>(strona);
        // Both errors share one hint, with the line break between them and the tags of the first
        // left as they are.
        QCOMPARE(wsk.size(), 1);
        QCOMPARE(wsk.first()->ikona(), QStringLiteral("exclamationmark.triangle"));
        QCOMPARE(wsk.first()->tekst(), QStringLiteral("<i>refused</i>\n") + checkFailed());
        // The failed measurement left no report, so the check button is prominent again.
        QVERIFY(przyciski(strona, Opis::sprawdzIde).first()->glowny());
    }

    // ---- the real script

    void prawdziwySkrypt()
    {
        QTemporaryDir dom;
        QVERIFY(dom.isValid());
        pomoc::Srodowisko srodowisko;
        pomoc::warsztatCodex(srodowisko, dom.path());
        // A failed check in the helper ends the helper alone, so the test stops here by itself.
        if (QTest::currentTestFailed())
            return;
        // This class has no cleanup(), so the guard resets the bundle on every way out, including
        // the early return of a failed QVERIFY.
        const auto przywroc = qScopeGuard([] { platforma::Pakiet::ustawGlowny(QString()); });
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        const QString konfig = dom.path() + QStringLiteral("/.codex/config.toml");
        // A config that exists and has no trust_level, so there is something to fix and something
        // to back up. Its exact bytes are compared with the backup later.
        const QByteArray przed = "model = \"o3\"\n";
        QVERIFY(pomoc::zapisz(konfig, przed));

        const auto czekajNaSpokoj = [](NaprawIdeStan& s) {
            // Runs the event loop until neither a check nor a fix is going on, for up to five
            // minutes. One wait covers a fix and its measurement, because the state leaves no idle
            // moment between the two.
            QTRY_VERIFY_WITH_TIMEOUT(!s.mierzy() && !s.poprawia(), 300000);
        };

        // On the heap, because the page is deleted further down while its fix is still running.
        auto* strona = new NaprawIdeWidok;
        strona->resize(800, 600);
        strona->show();
        QVERIFY(!strona->stan()->mierzy());
        przyciski(*strona, Opis::sprawdzIde).first()->przycisk()->click();
        czekajNaSpokoj(*strona->stan());
        QVERIFY2(strona->stan()->raport(), qPrintable(strona->stan()->blad().value_or(QString())));
        auto karty = nazwane(*strona, "grupa");
        QCOMPARE(karty.size(), 1);
        QCOMPARE(karty.first()->property("plik").toString(), konfig);
        QCOMPARE(nazwane(*strona, "warsztat").size(), 1);

        przyciski(*strona, Opis::poprawIde).first()->przycisk()->click();
        // The click marks the fix as running before it returns, so the wait that follows cannot
        // end before the fix has begun.
        QVERIFY(strona->stan()->poprawia());
        czekajNaSpokoj(*strona->stan());
        const auto komunikat = strona->stan()->komunikat();
        QVERIFY2(komunikat, qPrintable(strona->stan()->blad().value_or(QString())));
        QVERIFY(!strona->stan()->blad());
        QFile f(konfig);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray po = f.readAll();
        f.close();
        QVERIFY(po != przed);
        QVERIFY(po.contains("trust_level"));
        // The backup is named in the message and holds the file as it was.
        QString kopia;
        // The backup's name is not assumed: it is whichever other file in the directory the
        // message mentions by name.
        for (const QFileInfo& i : QDir(dom.path() + QStringLiteral("/.codex")).entryInfoList(QDir::Files))
            if (i.fileName() != QLatin1String("config.toml") && komunikat->contains(i.fileName()))
                kopia = i.filePath();
        QVERIFY2(!kopia.isEmpty(), qPrintable(*komunikat));
        QFile k(kopia);
        QVERIFY(k.open(QIODevice::ReadOnly));
        QCOMPARE(k.readAll(), przed);
        // Measured again: nothing left to fix.
        QVERIFY(strona->stan()->raport());
        QVERIFY(nazwane(*strona, "grupa").isEmpty());
        QCOMPARE(ikonyWskazowek(*strona).first(), QStringLiteral("checkmark.seal"));

        // The page goes while a fix runs: the fix still writes its file and its backup.
        const QByteArray inny = "model = \"o4\"\n";
        // The file goes back to a state without trust_level, so the next check finds one group
        // again.
        QVERIFY(QFile::remove(konfig));
        QVERIFY(pomoc::zapisz(konfig, inny));
        przyciski(*strona, Opis::sprawdzIde).first()->przycisk()->click();
        czekajNaSpokoj(*strona->stan());
        QCOMPARE(nazwane(*strona, "grupa").size(), 1);
        // Counted before the click, as the earlier backup is still in the directory; the fix has
        // to add exactly one file.
        const int kopiiPrzed = int(QDir(dom.path() + QStringLiteral("/.codex")).entryList(QDir::Files).size());
        // Watches the state without owning it, so that after the page is deleted only the running
        // work can keep it alive.
        std::weak_ptr<NaprawIdeStan> slaby = strona->stan();
        przyciski(*strona, Opis::poprawIde).first()->przycisk()->click();
        delete strona;
        QVERIFY(!slaby.expired());
        // The state expires when the last task holding it has ended, so the files are read after
        // the fix has finished writing and not in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(slaby.expired(), 300000);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("trust_level"));
        QCOMPARE(int(QDir(dom.path() + QStringLiteral("/.codex")).entryList(QDir::Files).size()), kopiiPrzed + 1);
    }
};

// Widgets and fonts need a QApplication, which this macro creates. The moc include below serves
// both Q_OBJECT classes defined in this source file.
QTEST_MAIN(TestNaprawIdeWidok)
#include "test_naprawide_widok.moc"
