// The main window's content on screen: the notice bars for each state of the
// shell, the minimum size, the shared buttons, the sheet and its dismissal,
// the badge, the update check after a sign-in, and the move into
// Applications in a temporary home with the Applications roots moved there.
#include "AktualizujGuzik.h"
#include "CienkiPasek.h"
#include "DoKliknieciaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "PowlokaWidok.h"
#include "Przegladaj.h"
#include "PrzegladajWidok.h"
#include "PrzyciskZOpisem.h"
#include "SerwisArkusz.h"
#include "Przyciski.h"
#include "Stan.h"
#include "Widok.h"
#include "Wyglad.h"
#include "ZT.h"

#include <platforma/Foldery.h>
#include <platforma/Narzedzia.h>
#include <platforma/Odznaka.h>
#include <pomoc/Atrapy.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Wydania.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QCoro/QCoroSignal>

using pomoc::Zawor;

namespace {

// Runs the shell state and its widgets together in shown windows, with the clock, the pauses, the
// update download and the process exit replaced by lambdas from otoczenie. A test changes the
// shell state or clicks a button, lets the event loop run, and reads the outcome from the state
// and from the widgets, often as a list of strings. The lambdas count into fields of the fixture
// that outlast a single test, so a test resets the counter it compares. Process-wide paths and
// replacements are set in initTestCase before the first window and put back in cleanupTestCase,
// while main prepares the temporary home before the application object exists.
OpisWersji wersja(qint64 numer)
{
    return OpisWersji{QStringLiteral("1.") + QString::number(numer), numer, 0, QStringLiteral("Reduz.zip"),
                      QString(64, u'0')};
}

// Names the three buttons the bars are expected to hold; another one reads as "inny", which no
// expected list contains, so a stray button fails the comparison.
QString nazwaOpisu(Opis o)
{
    switch (o.wartosc()) {
    case Opis::zaktualizuj: return QStringLiteral("zaktualizuj");
    case Opis::pobierzAktualizacje: return QStringLiteral("pobierzAktualizacje");
    case Opis::przenies: return QStringLiteral("przenies");
    default: return QStringLiteral("inny");
    }
}

// The user's browser: records what it was asked to open.
class Przegladarka : public QObject {
    Q_OBJECT
public:
    QList<QUrl> adresy;
public slots:
    // QDesktopServices calls this by its name through the meta-object, so it has to stay a slot
    // taking one QUrl.
    void otworz(const QUrl& u) { adresy << u; }
};

} // namespace

class TestPowloka : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // dom is the temporary home, systemowe the moved system Applications folder, powlokaZapis a
    // script run in place of the shell, and rejestr the log that script appends to.
    QString dom, systemowe, rejestr, powlokaZapis;
    int odczyty = 0;
    int zakonczenia = 0;
    // The clock stands still, so an age set with addSecs is exact and the 599 s and 600 s rows
    // cannot drift across the limit.
    QDateTime teraz = QDateTime(QDate(2026, 1, 2), QTime(12, 0), QTimeZone::utc());
    // While zamkniety is set, podmien stays suspended, which lets a test look at the running
    // installation before the refusal arrives.
    Zawor zawor;
    std::shared_ptr<platforma::OdznakaZapis> odznaka;

    // The lambdas capture the fixture, so it must outlive the shells that receive this
    // environment. An empty pakiet gives a bundle path in an Applications folder under tmp, away
    // from Downloads.
    Skorupa::Otoczenie otoczenie(const QString& pakiet = {})
    {
        Skorupa::Otoczenie o;
        o.zegar.teraz = [this] { return teraz; };
        // The pause has no timeout: it ends when cancelled and then reports false. A loop
        // therefore takes its first step and stays parked, and no test depends on real time
        // passing.
        o.zegar.spij = [](std::chrono::milliseconds, std::shared_ptr<Anulowanie> a) -> QCoro::Task<bool> {
            // Cancellation may come before the pause starts; waiting for the signal then would
            // never end, as it has already been emitted.
            if (!a->anulowano())
                co_await qCoro(a.get(), &Anulowanie::anulowane);
            co_return false;
        };
        o.oknoNaWierzchu = [] { return false; };
        o.przebiegi = [] { return 0; };
        o.numer = [] { return QStringLiteral("56"); };
        // The version read has number 56, the same as numer reports, so the check alone brings no
        // update bar. Tests that need an offer set wersja(58) themselves.
        o.pobierz = [this](std::optional<QString>) -> QCoro::Task<Aktualizacje::Odczyt> {
            ++odczyty;
            co_return Aktualizacje::Odczyt::ok(wersja(56));
        };
        // Captures of a coroutine lambda live in the lambda object and not in the coroutine's
        // frame, so nothing after the wait touches this. The attempt ends in a refusal, and the
        // bundle is never replaced.
        o.podmien = [this](OpisWersji, std::optional<QString>, QString) -> QCoro::Task<Aktualizator::Wynik> {
            if (zawor.zamkniety)
                co_await qCoro(&zawor, &Zawor::otwarty);
            co_return Aktualizator::Wynik::odmowa(QStringLiteral("odmowa"));
        };
        o.powloka = powlokaZapis;
        o.zakoncz = [this] { ++zakonczenia; };
        o.pakiet = pakiet.isEmpty() ? tmp.path() + QStringLiteral("/Applications/Reduz.app") : pakiet;
        o.dom = dom;
        return o;
    }

    // A to-click state whose measurement finds nothing and whose pause lasts
    // until the loop is stopped.
    static DoKliknieciaStan* nowyStanKlikniec(QObject* rodzic)
    {
        return new DoKliknieciaStan(
            []() -> QCoro::Task<std::optional<DoKlikniecia::Lista>> { co_return DoKlikniecia::Lista{}; },
            [](std::chrono::seconds, std::shared_ptr<PrzerwaniePetli> p) -> QCoro::Task<> {
                if (!p->przerwano())
                    co_await qCoro(p.get(), &PrzerwaniePetli::przerwane);
            },
            rodzic);
    }

    // The states outlive the window, whose end stops their loops. The
    // installer states stay until the end: a loop of theirs resumes on the
    // event loop after its stop.
    QList<std::shared_ptr<Model>> modele;
    // Members are destroyed in reverse order: the window goes first and takes the view with it,
    // then the to-click state, the shell and this reference to the model. The view holds on to
    // those states, so the window has to stay declared after them.
    struct Okno {
        std::shared_ptr<Model> model = std::make_shared<Model>();
        std::unique_ptr<Skorupa> skorupa = std::make_unique<Skorupa>();
        std::unique_ptr<DoKliknieciaStan> klikniecia;
        std::unique_ptr<QMainWindow> okno = std::make_unique<QMainWindow>();
        // Not owned here: setCentralWidget makes the window its parent, and the pointer is valid
        // as long as the window is.
        PowlokaWidok* widok = nullptr;
    };

    // Everything set before the window is made.
    std::unique_ptr<Okno> okno(const std::function<void(Skorupa&)>& przygotuj = {}, const QString& pakiet = {})
    {
        auto o = std::make_unique<Okno>();
        modele << o->model;
        o->skorupa->ustawOtoczenie(otoczenie(pakiet));
        if (przygotuj)
            przygotuj(*o->skorupa);
        o->klikniecia.reset(nowyStanKlikniec(nullptr));
        o->widok = new PowlokaWidok(*o->model, *o->skorupa, nullptr, o->klikniecia.get());
        o->okno->setCentralWidget(o->widok);
        // Makes the window's own minimum follow that of its content; rozmiarMinimalny relies on it
        // when it asks for a smaller window.
        o->okno->layout()->setSizeConstraint(QLayout::SetMinimumSize);
        o->okno->show();
        return o;
    }

    // Replaces the random temporary path with <tmp>, so that rows can hold fixed text such as
    // "przod <tmp>/systemowe/Reduz.app".
    QStringList restarty() const
    {
        QStringList l = pomoc::liniePliku(rejestr);
        for (QString& r : l)
            r.replace(tmp.path(), QStringLiteral("<tmp>"));
        return l;
    }

    // The bars top to bottom as a test reads them.
    static QStringList paski(const PowlokaWidok& w)
    {
        QStringList l;
        auto* uklad = qobject_cast<QVBoxLayout*>(w.layout());
        for (int i = 0; i < uklad->count(); ++i) {
            QWidget* x = uklad->itemAt(i)->widget();
            // Layout items without a widget and hidden widgets are skipped, so the list holds what
            // is on screen. The window must be shown first, or nothing counts as visible.
            if (!x || !x->isVisible())
                continue;
            if (x == w.gornyPasek()) {
                l << QStringLiteral("gorny");
            } else if (x->objectName() == QLatin1String("powloka.kreska")) {
                l << QStringLiteral("kreska");
            } else if (x == w.przegladaj()) {
                l << QStringLiteral("przegladaj");
            } else if (auto* p = qobject_cast<CienkiPasek*>(x)) {
                l << p->ikona() + QStringLiteral(": ") + p->tekst();
                if (p->blad()) {
                    l << QStringLiteral("blad: ") + p->blad()->tekst();
                    // A tooltip that looks like markup would be rendered as rich text, so the text
                    // has to be converted first. A mismatch adds a line that no expected list has,
                    // which makes the comparison fail.
                    if (p->blad()->toolTip() != Qt::convertFromPlainText(p->blad()->tekst()))
                        l << QStringLiteral("podpowiedz bledu nie jest zwyklym tekstem");
                }
                QList<QWidget*> akcje = p->akcje()->findChildren<QWidget*>();
                // findChildren leaves out the object it is called on, and the actions widget can
                // itself be the single button or label, so it is put in front.
                akcje.prepend(p->akcje());
                for (QWidget* a : akcje) {
                    if (auto* m = qobject_cast<MalyPrzycisk*>(a)) {
                        // The suffix " glowny" marks the main button, so a row checks which button
                        // is emphasised as well as which ones exist and in what order.
                        l << QStringLiteral("przycisk ") + nazwaOpisu(m->opis())
                                + (m->glowny() ? QStringLiteral(" glowny") : QString());
                        if (m->toolTip() != Qt::convertFromPlainText(m->opis().zdanie()))
                            l << QStringLiteral("podpowiedz przycisku nie jest zwyklym tekstem");
                    } else if (qobject_cast<QProgressBar*>(a)) {
                        l << QStringLiteral("postep");
                    } else if (auto* e = qobject_cast<QLabel*>(a)) {
                        l << QStringLiteral("tekst: ") + e->text();
                    }
                }
            }
        }
        return l;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // This is already the temporary home, because main sets it before the application object
        // is made.
        dom = QDir::homePath();
        systemowe = tmp.path() + QStringLiteral("/systemowe");
        platforma::Foldery::ustawProgramySystemowe(systemowe);
        // /bin/false exits with a failure at once, so the result does not depend on developer
        // tools installed on the machine.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::xcodeSelect, QStringLiteral("/bin/false"));
        rejestr = tmp.path() + QStringLiteral("/restarty");
        powlokaZapis = tmp.path() + QStringLiteral("/powloka");
        // The script logs one line per relaunch: "tlo" if its second argument contains
        // --start-w-tle, otherwise "przod", followed by the third argument. A foreground start of
        // the moved copy gives "przod" and the path of its bundle.
        QVERIFY(pomoc::zapisz(powlokaZapis, "#!/bin/sh\ncase \"$2\" in *--start-w-tle*) t=tlo;; *) t=przod;; esac\n"
                                            "echo \"$t $3\" >> '" + rejestr.toUtf8() + "'\n"));
        QFile::setPermissions(powlokaZapis, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        odznaka = std::make_shared<platforma::OdznakaZapis>();
        platforma::Odznaka::ustawDlaTestow(odznaka);
        // No web engine: no access token.
        ZT::ustawDlaTestow({[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                            []() -> QCoro::Task<bool> { co_return false; }});
    }

    void cleanupTestCase()
    {
        // Stopped loops still have to resume on the event loop and finish. This wait gives them
        // that turn while the models exist; clearing the list first could leave them resuming on
        // destroyed objects.
        QTest::qWait(50);
        modele.clear();
        platforma::Odznaka::ustawDlaTestow({});
        ZT::ustawDlaTestow({});
        platforma::Foldery::ustawProgramySystemowe({});
        platforma::Narzedzia::przywroc();
    }

    void paski_data()
    {
        QTest::addColumn<bool>("nowa");
        QTest::addColumn<bool>("przeniesc");
        QTest::addColumn<bool>("trwa");
        QTest::addColumn<QString>("blad");
        QTest::addColumn<QStringList>("oczekiwane");

        // The name matches wersja(58), which builds "1." + "58"; the two have to change together.
        const QString aktualizacja = QStringLiteral("arrow.down.app.fill: ") + L("powloka.reduz_is_available", "1.58");
        const QString przeniesienie =
            QStringLiteral("folder.badge.gearshape: ") + L("powloka.reduz_runs_from_downloads_so");
        const QString restart = QStringLiteral("tekst: ") + L("powloka.updating_the_app_will_restart");

        QTest::newRow("nic") << false << false << false << "" << QStringList{"gorny", "kreska", "przegladaj"};
        QTest::newRow("aktualizacja")
            << true << false << false << ""
            << QStringList{"gorny", "kreska", aktualizacja, "przycisk zaktualizuj glowny", "przegladaj"};
        QTest::newRow("przeniesienie")
            << false << true << false << ""
            << QStringList{"gorny", "kreska", przeniesienie, "przycisk przenies", "przegladaj"};
        QTest::newRow("obie, aktualizacja nad przeniesieniem")
            << true << true << false << ""
            << QStringList{"gorny", "kreska", aktualizacja, "przycisk zaktualizuj glowny", przeniesienie,
                           "przycisk przenies", "przegladaj"};
        // During an installation the bar swaps its button for the progress and the restart notice,
        // so a second attempt cannot be started from it.
        QTest::newRow("instaluje") << true << false << true << ""
                                   << QStringList{"gorny", "kreska", aktualizacja, "postep", restart, "przegladaj"};
        // The tags must come back unchanged in the message. The download-page button joins the
        // install button after a failure, and stands before it.
        QTest::newRow("nieudana")
            << true << false << false << "<b>nie</b> udało się"
            << QStringList{"gorny", "kreska", aktualizacja, "blad: <b>nie</b> udało się",
                           "przycisk pobierzAktualizacje", "przycisk zaktualizuj glowny", "przegladaj"};
        // The message is shown inside the update bar, so without an offered version there is no
        // bar and the error stays off screen.
        QTest::newRow("nieudana bez oferty") << false << false << false << "nie udało się"
                                             << QStringList{"gorny", "kreska", "przegladaj"};
    }

    // The notice bars follow the shell state as it changes.
    void paski()
    {
        QFETCH(bool, nowa);
        QFETCH(bool, przeniesc);
        QFETCH(bool, trwa);
        QFETCH(QString, blad);
        QFETCH(QStringList, oczekiwane);
        auto o = okno();
        Skorupa& s = *o->skorupa;
        // The plain window is checked first, which proves that the bars below appear through
        // change notifications and not just at construction.
        QCOMPARE(paski(*o->widok), (QStringList{"gorny", "kreska", "przegladaj"}));
        if (nowa)
            s.ustawNowaWersja(wersja(58));
        s.ustawPrzeniesc(przeniesc);
        s.ustawTrwaAktualizacja(trwa);
        if (!blad.isEmpty())
            s.ustawBladAktualizacji(blad);
        QTRY_COMPARE(paski(*o->widok), oczekiwane);
        // The browser keeps the rest of the window.
        QVERIFY(o->widok->przegladaj()->isVisible());
        QCOMPARE(o->widok->instalator(), nullptr);
    }

    // The update bar's button installs at once; the download-page button opens
    // the download page in the user's browser.
    void przyciskiPaska()
    {
        Przegladarka przegladarka;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &przegladarka, "otworz");
        auto o = okno();
        Skorupa& s = *o->skorupa;
        s.ustawNowaWersja(wersja(58));
        // An earlier failure is what brings up the download-page button; without it the bar would
        // hold one button and the indexes below would be wrong.
        s.ustawBladAktualizacji(QStringLiteral("wcześniej"));
        QTRY_VERIFY(o->widok->pasekAktualizacji());
        QList<MalyPrzycisk*> m = o->widok->pasekAktualizacji()->findChildren<MalyPrzycisk*>();
        QCOMPARE(m.size(), 2);
        m.at(0)->click();
        QCOMPARE(przegladarka.adresy, QList<QUrl>{Aktualizacje::strona()});
        // The handler is process-wide and points to a local object, so it is removed before that
        // object goes out of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Closed before the click, or the refusal could arrive before the progress bar is ever
        // seen.
        zawor.zamkniety = true;
        m.at(1)->click();
        QVERIFY(s.trwaAktualizacja());
        QTRY_VERIFY(paski(*o->widok).contains(QStringLiteral("postep")));
        zawor.otworz();
        QTRY_VERIFY(!s.trwaAktualizacja());
        // The new refusal has replaced the earlier message, so the click went through a whole
        // attempt.
        QCOMPARE(s.bladAktualizacji(), std::optional<QString>(QStringLiteral("odmowa")));
    }

    // The window is never smaller than 980 by 640.
    void rozmiarMinimalny()
    {
        auto o = okno();
        QCOMPARE(o->widok->minimumSize(), QSize(PowlokaWidok::minSzerokosc, PowlokaWidok::minWysokosc));
        o->okno->resize(300, 200);
        QTest::qWait(50);
        // Literal numbers on purpose: the comparison above uses the constants and would still pass
        // if someone lowered them.
        QVERIFY(o->widok->width() >= 980);
        QVERIFY(o->widok->height() >= 640);
    }

    void przyciskZOpisem_data()
    {
        QTest::addColumn<bool>("glowny");
        QTest::addColumn<bool>("wlaczony");
        QTest::newRow("glowny wlaczony") << true << true;
        QTest::newRow("glowny wylaczony") << true << false;
        QTest::newRow("drugi wylaczony") << false << false;
    }

    // A disabled button keeps its explanation readable under it; a long
    // explanation wraps and never widens the block beyond 360 points.
    void przyciskZOpisem()
    {
        // The counter is declared before the window that owns the button, so the reference
        // captured by the callback outlives it.
        QFETCH(bool, glowny);
        QFETCH(bool, wlaczony);
        int klikniecia = 0;
        QWidget okno;
        auto* u = new QVBoxLayout(&okno);
        auto* p = new PrzyciskZOpisem(Opis::pobierzAktualizacje, glowny, wlaczony, [&] { ++klikniecia; }, &okno);
        u->addWidget(p);
        u->addStretch();
        okno.resize(900, 400);
        okno.show();
        QVERIFY(QTest::qWaitForWindowExposed(&okno));
        QCOMPARE(p->przycisk()->text(), Opis(Opis::pobierzAktualizacje).tytul());
        QCOMPARE(p->przycisk()->isEnabled(), wlaczony);
        QCOMPARE(qobject_cast<PrzyciskMarki*>(p->przycisk()) != nullptr, glowny);
        QCOMPARE(qobject_cast<PrzyciskDrugi*>(p->przycisk()) != nullptr, !glowny);
        QVERIFY(p->zdanie()->isVisible());
        // The label has to stay enabled when its button is not, so the block must disable the
        // button alone: disabling a parent widget disables its children too.
        QVERIFY(p->zdanie()->isEnabled());
        QCOMPARE(p->zdanie()->text(), Opis(Opis::pobierzAktualizacje).zdanie());
        QCOMPARE(p->zdanie()->textFormat(), Qt::PlainText);
        QVERIFY(p->zdanie()->y() > p->przycisk()->y());
        QTest::mouseClick(p->przycisk(), Qt::LeftButton);
        QCOMPARE(klikniecia, wlaczony ? 1 : 0);

        // A long explanation: the block stays within 360 points and the text wraps.
        QWidget dlugie;
        auto* u2 = new QVBoxLayout(&dlugie);
        auto* q = new PrzyciskZOpisem(Opis::sprzatnij, {}, &dlugie);
        // The sentence has 45 characters, so twelve of them make 540, far more than three lines of
        // 360 points can hold. The height check below then proves wrapping.
        const QString dlugi = QStringLiteral("Bardzo długie objaśnienie, które się zawija. ").repeated(12);
        q->zdanie()->setText(dlugi);
        u2->addWidget(q);
        u2->addStretch();
        // The window is much wider than 360 points, so the limit has to come from the block and
        // not from a lack of room.
        dlugie.resize(900, 600);
        dlugie.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlugie));
        QTRY_VERIFY(q->zdanie()->width() <= PrzyciskZOpisem::maksSzerokoscOpisu);
        QVERIFY(q->zdanie()->height() > 3 * QFontMetrics(q->zdanie()->font()).height());
        QVERIFY(q->width() <= PrzyciskZOpisem::maksSzerokoscOpisu);
    }

    void aktualizujGuzik_data()
    {
        QTest::addColumn<bool>("trwa");
        QTest::addColumn<QString>("blad");
        QTest::addColumn<QStringList>("oczekiwane");
        QTest::newRow("spokoj") << false << "" << QStringList{"zainstaluj glowny"};
        QTest::newRow("nieudana") << false << "zły podpis" << QStringList{"zainstaluj glowny", "pobierz", "blad zły podpis"};
        QTest::newRow("trwa") << true << "" << QStringList{"trwa"};
        // Setting the running flag by hand keeps the old message. The click further down goes
        // through the install path, which clears it, and so expects "trwa" alone.
        QTest::newRow("trwa po bledzie") << true << "zły podpis" << QStringList{"trwa", "blad zły podpis"};
    }

    // The update block in each state of the shell; installing again clears
    // the message while the new attempt runs.
    void aktualizujGuzik()
    {
        QFETCH(bool, trwa);
        QFETCH(QString, blad);
        QFETCH(QStringList, oczekiwane);
        Skorupa s;
        s.ustawOtoczenie(otoczenie());
        s.ustawNowaWersja(wersja(58));
        s.ustawTrwaAktualizacja(trwa);
        if (!blad.isEmpty())
            s.ustawBladAktualizacji(blad);
        AktualizujGuzik g(s);
        g.show();
        // Lists the parts that exist at the moment of the call, in a fixed order; a null accessor
        // means the part is absent in that state.
        const auto opis = [&] {
            QStringList l;
            if (g.trwa())
                l << QStringLiteral("trwa");
            if (g.zainstaluj())
                l << QStringLiteral("zainstaluj") + (g.zainstaluj()->glowny() ? QStringLiteral(" glowny") : QString());
            if (g.pobierz())
                l << (g.pobierz()->glowny() ? QStringLiteral("pobierz glowny") : QStringLiteral("pobierz"));
            if (g.blad())
                l << QStringLiteral("blad ") + g.blad()->text();
            return l;
        };
        QCOMPARE(opis(), oczekiwane);
        if (g.blad()) {
            QVERIFY(g.blad()->wordWrap());
            QVERIFY(g.blad()->maximumWidth() <= PrzyciskZOpisem::maksSzerokoscOpisu);
            QCOMPARE(g.blad()->textFormat(), Qt::PlainText);
        }
        // While an installation runs there is no install button, so zainstaluj() is null and the
        // click below would dereference it.
        if (trwa)
            return;
        zawor.zamkniety = true;
        g.zainstaluj()->przycisk()->click();
        QTRY_COMPARE(opis(), QStringList{"trwa"});
        zawor.otworz();
        QTRY_COMPARE(opis(), (QStringList{"zainstaluj glowny", "pobierz", "blad odmowa"}));
    }

    // A build that names no web application: the browser area says so on
    // its error card and loads nothing.
    void przegladarkaBezAplikacji()
    {
        auto o = okno();
        PrzegladajWidok* p = o->widok->przegladaj();
        QTRY_COMPARE(p->pokazana(), PrzegladajWidok::Warstwa::blad);
        QCOMPARE(p->stan().blad().value_or(QString()), L(QStringLiteral("powloka.this_build_of_reduz_does")));
        QVERIFY(p->warstwaWidok() && p->warstwaWidok()->isVisible());
        QVERIFY(p->przegladaj()->url().isEmpty());
    }

    // The sheet shows while a panel is chosen; Escape, its close or Done
    // dismisses it and clears the panel; switching the panel changes its page.
    void arkusz()
    {
        auto o = okno();
        Skorupa& s = *o->skorupa;
        QVERIFY(QTest::qWaitForWindowExposed(o->okno.get()));
        for (const QString jak : {QStringLiteral("escape"), QStringLiteral("zamknij"), QStringLiteral("gotowe")}) {
            s.ustawPanel(Panel::naprawIde);
            QTRY_VERIFY(o->widok->arkusz() && o->widok->arkusz()->isVisible());
            SerwisArkusz* a = o->widok->arkusz();
            QCOMPARE(a->windowModality(), Qt::WindowModal);
            QCOMPARE(a->pokazany(), Panel::naprawIde);
            QVERIFY(a->wiersz(Panel::naprawIde)->wybrany());
            s.ustawPanel(Panel::ustawienia);
            // Switching the panel must keep the same sheet object; a new one would close and
            // reopen the window in front of the user.
            QCOMPARE(o->widok->arkusz(), a);
            QCOMPARE(a->pokazany(), Panel::ustawienia);
            QVERIFY(!a->wiersz(Panel::naprawIde)->wybrany());
            // The sheet is deleted on the event loop after it is dismissed. The QPointer turns
            // null at that moment, while the plain pointer a would dangle.
            QPointer<SerwisArkusz> p = a;
            if (jak == QLatin1String("escape"))
                QTest::keyClick(a, Qt::Key_Escape);
            else if (jak == QLatin1String("zamknij"))
                a->close();
            else
                QTest::mouseClick(a->gotowe(), Qt::LeftButton);
            // The state is cleared during the dismissal itself and compared at once; the deletion
            // comes later and is waited for.
            QCOMPARE(s.panel(), std::nullopt);
            QTRY_VERIFY(p.isNull());
            QVERIFY(!o->widok->arkusz());
        }
        // Closed from the shell state, the sheet goes.
        s.ustawPanel(Panel::doKlikniecia);
        QTRY_VERIFY(o->widok->arkusz());
        s.ustawPanel(std::nullopt);
        QTRY_VERIFY(!o->widok->arkusz());
    }

    // The to-click loop's "no badge" removes the badge; closing the window
    // stops the loop.
    void odznakaZnika()
    {
        // The record is shared by the whole run, so entries from earlier windows are dropped
        // before this window's loop writes its own.
        odznaka->wywolania.clear();
        auto o = okno();
        QTRY_VERIFY(!odznaka->wywolania.isEmpty());
        QCOMPARE(odznaka->wywolania.last(), std::nullopt);
    }

    void poZalogowaniu_data()
    {
        QTest::addColumn<int>("wiek");   // seconds since the last good check; -1: none
        QTest::addColumn<int>("odczyty");
        // Both sides of the limit are covered: at 599 s the last check still counts and nothing is
        // read, at exactly 600 s one read happens. The value -1 becomes an empty optional, a check
        // that never succeeded.
        QTest::newRow("nigdy") << -1 << 1;
        QTest::newRow("599 s temu") << 599 << 0;
        QTest::newRow("600 s temu") << 600 << 1;
    }

    // After a sign-in the window checks for updates unless a check succeeded
    // less than 600 s before; other notifications start nothing.
    void poZalogowaniu()
    {
        QFETCH(int, wiek);
        QFETCH(int, odczyty);
        auto o = okno();
        // The window's own loop reads once after the start. That read is awaited and the counter
        // reset, or it would be taken for the effect of the sign-in.
        QTRY_COMPARE(this->odczyty > 0, true);   // the loop's first step
        this->odczyty = 0;
        o->skorupa->ostatnieSprawdzenie = wiek < 0 ? std::nullopt : std::optional<QDateTime>(teraz.addSecs(-wiek));
        Powiadomienia::wspolne().wyslij(QStringLiteral("inne"));
        QCOMPARE(this->odczyty, 0);
        Powiadomienia::wspolne().wyslij(Model::zalogowanoPowiadomienie());
        // No waiting is needed: pobierz raises the counter before it could suspend, so a check
        // started by the notification has been counted by the time wyslij returns.
        QCOMPARE(this->odczyty, odczyty);
    }

    void przenies_data()
    {
        QTest::addColumn<QString>("zrodlo");    // "pobrane" or "gdzies"
        QTest::addColumn<QString>("awaria");    // "", "kopia", "kosz", "restart"
        QTest::addColumn<QString>("klucz");     // the alert's text key, "" for none
        QTest::addColumn<bool>("kopiaJest");
        QTest::addColumn<bool>("zrodloZostaje");
        QTest::addColumn<QStringList>("restarty");
        QTest::newRow("z Pobranych") << "pobrane" << "" << "" << true << false
                                     << QStringList{"przod <tmp>/systemowe/Reduz.app"};
        QTest::newRow("spoza Pobranych zostaje") << "gdzies" << "" << "" << true << true
                                                 << QStringList{"przod <tmp>/systemowe/Reduz.app"};
        QTest::newRow("kopia nieudana") << "pobrane" << "kopia" << "powloka.i_could_not_move_the" << false << true
                                        << QStringList{};
        QTest::newRow("kosz nieudany") << "pobrane" << "kosz" << "powloka.reduz_is_in_applications_now" << true
                                       << true << QStringList{};
        // The relaunch is the last step, so its failure comes when the copy is in place and the
        // original is already in the Trash.
        QTest::newRow("restart nieudany") << "pobrane" << "restart" << "powloka.reduz_is_in_applications_now_2"
                                          << true << false << QStringList{};
    }

    // The move: the real copy into the (moved) system Applications folder,
    // the origin in Downloads to the Trash, the relaunch through the shell,
    // then the end; each failure ends with its text in an alert.
    void przenies()
    {
        QFETCH(QString, zrodlo);
        QFETCH(QString, awaria);
        QFETCH(QString, klucz);
        QFETCH(bool, kopiaJest);
        QFETCH(bool, zrodloZostaje);
        QFETCH(QStringList, restarty);

        const QString pobrane = platforma::Foldery::pobrane(dom);
        const QString pochodzenie = (zrodlo == "pobrane" ? pobrane : tmp.path() + "/gdzies") + "/Reduz.app";
        const QString kosz = dom + "/.local/share/Trash";
        // Rows share these paths, and a failing row leaves a plain file where a folder belongs.
        // Each path is therefore removed both as a folder and as a file.
        QDir(systemowe).removeRecursively();
        QFile::remove(systemowe);
        QDir(dom + "/Applications").removeRecursively();
        QFile::remove(dom + "/Applications");
        QDir(kosz).removeRecursively();
        QFile::remove(kosz);
        QDir(QFileInfo(pochodzenie).path()).removeRecursively();
        QFile::remove(rejestr);
        QVERIFY(pomoc::zrobPakiet(pochodzenie, {.numer = QStringLiteral("57")}));
        if (awaria == "kopia") {
            // Neither Applications folder can be made.
            QVERIFY(pomoc::zapisz(systemowe, "plik"));
            QVERIFY(pomoc::zapisz(dom + "/Applications", "plik"));
        } else if (awaria == "kosz") {
            // A plain file in place of the Trash folder makes trashing fail after the copy
            // succeeded, so both bundles remain and no relaunch follows.
            QVERIFY(pomoc::zapisz(kosz, "plik"));
        }

        zakonczenia = 0;
        auto o = okno({}, pochodzenie);
        // The environment is replaced with a shell path that does not exist, so the copy and the
        // Trash still work and the relaunch alone fails.
        if (awaria == "restart") {
            Skorupa::Otoczenie ot = otoczenie(pochodzenie);
            ot.powloka = tmp.path() + "/nie-ma-takiej-powloki";
            o->skorupa->ustawOtoczenie(ot);
        }
        o->skorupa->ustawPrzeniesc(true);
        QTRY_VERIFY(o->widok->pasekPrzeniesienia());
        o->widok->pasekPrzeniesienia()->findChild<MalyPrzycisk*>()->click();

        QCOMPARE(QFileInfo::exists(systemowe + "/Reduz.app/Contents/MacOS/Reduz"), kopiaJest);
        QCOMPARE(QFileInfo::exists(pochodzenie), zrodloZostaje);
        if (zrodlo == "pobrane" && !zrodloZostaje)
            QVERIFY(QFileInfo::exists(kosz + "/files/Reduz.app/Contents/Info.plist"));
        QVERIFY(o->skorupa->przeniesc());   // the notice stays while this copy runs
        if (klucz.isEmpty()) {
            QCOMPARE(o->skorupa->komunikat(), std::nullopt);
            QVERIFY(!o->widok->alert());
            QCOMPARE(zakonczenia, 1);
        } else {
            QVERIFY(o->skorupa->komunikat());
            const QString tekst = *o->skorupa->komunikat();
            // The key's text is looked up with an empty argument, which leaves its fixed
            // beginning; the reason for the failure may follow and is not compared.
            QVERIFY2(tekst.startsWith(L(klucz, QString())), qPrintable(tekst));
            QTRY_VERIFY(o->widok->alert() && o->widok->alert()->isVisible());
            QCOMPARE(o->widok->alert()->text(), tekst);
            QCOMPARE(o->widok->alert()->textFormat(), Qt::PlainText);
            QCOMPARE(zakonczenia, 0);
            o->widok->alert()->close();
        }
        // The script runs as a separate process and may write its line after the click returns, so
        // a relaunch is waited for. The plain comparison below also covers rows where the log must
        // stay empty.
        if (!restarty.isEmpty())
            QTRY_COMPARE(this->restarty(), restarty);
        QCOMPARE(this->restarty(), restarty);
        QDir(kosz).removeRecursively();
        QFile::remove(kosz);
    }
};

// Written out instead of a QTEST macro because the home has to change before QApplication is
// constructed. The order of declaration matters too: the test object is destroyed before the
// application, and the temporary home last.
int main(int argc, char** argv)
{
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    pomoc::ustawDomTestu(dom.path());
    // With this variable set, user data and the Trash would lie outside the temporary home; unset,
    // they fall under its .local/share, where przenies looks.
    qunsetenv("XDG_DATA_HOME");
    QApplication a(argc, argv);
    // Tests close their last window again and again; the quit this would trigger could end event
    // loops that later waits depend on.
    a.setQuitOnLastWindowClosed(false);
    TestPowloka t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_powloka.moc"
