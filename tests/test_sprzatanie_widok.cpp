// The session clean-up section: what a plan, a result and a failure show, as
// one table of reports read back in layout order; the progress block against
// a fixture script that writes progress lines and then waits (determinate,
// then indeterminate, cancel, no process of the group left); and one road
// with the real script on a temporary HOME holding git work copies (plan,
// class B card, a rescue move, the clean-up of class A).
#include <Napisy.h>
#include <PrzyciskZOpisem.h>
#include <Silnik.h>
#include <SprzatanieWidok.h>
#include <Wskazowka.h>
#include <platforma/Pakiet.h>
#include <pomoc/KopieSesji.h>
#include <pomoc/Pomoc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <sys/types.h>

using Sprzatanie::Pozycja;
using Sprzatanie::Raport;
using Faza = SprzatanieStan::Faza;
using Opisy = QMap<QString, QString>;
Q_DECLARE_METATYPE(Sprzatanie::Raport)
Q_DECLARE_METATYPE(Opisy)

namespace {

// The visible content of a widget in layout order: a hint as
// "hint <symbol>: <text>", a button as "[<caption>]" (with "(off)" when
// disabled), a label as its text.
void opisz(QWidget* w, QStringList& wynik)
{
    if (w->isHidden())
        return;
    if (auto* h = qobject_cast<Wskazowka*>(w)) {
        wynik << QStringLiteral("hint %1: %2").arg(h->ikona(), h->tekst());
        return;
    }
    if (auto* p = qobject_cast<PrzyciskZOpisem*>(w)) {
        wynik << QStringLiteral("[%1]%2").arg(p->przycisk()->text(),
                                                p->przycisk()->isEnabled() ? QString() : QStringLiteral("(off)"));
        return;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        wynik << l->text();
        return;
    }
    if (!w->layout())
        return;
    std::function<void(QLayout*)> uklad = [&](QLayout* u) {
        for (int i = 0; i < u->count(); ++i) {
            QLayoutItem* e = u->itemAt(i);
            if (e->widget())
                opisz(e->widget(), wynik);
            else if (e->layout())
                uklad(e->layout());
        }
    };
    uklad(w->layout());
}

QStringList opis(QWidget* w)
{
    QStringList l;
    opisz(w, l);
    return l;
}

QString przycisk(Opis o, bool wlaczony = true)
{
    return QStringLiteral("[%1]%2").arg(o.tytul(), wlaczony ? QString() : QStringLiteral("(off)"));
}

Pozycja pozycja(const QString& id, const QString& klasa)
{
    Pozycja p;
    p.id = id;
    p.klasa = klasa;
    p.tytul = QStringLiteral("pralka · ") + id;
    p.magazyn = QStringLiteral("sesje");
    return p;
}

Raport raport(QList<Pozycja> pozycje, QMap<QString, Sprzatanie::Suma> sumy, QString odcisk = QStringLiteral("f00"))
{
    Raport r;
    r.pozycje = std::move(pozycje);
    r.magazyny[QStringLiteral("sesje")] = std::move(sumy);
    r.odcisk = std::move(odcisk);
    return r;
}

// A client whose operations never end: the section is shown in a set phase.
SprzatanieStan::Klient cichy()
{
    return {
        [](bool) -> QCoro::Task<Opisy> { co_return Opisy(); },
        [](std::shared_ptr<Silnik::Zadanie>, Silnik::Odbiorca) -> QCoro::Task<std::optional<Raport>> {
            co_return std::nullopt;
        },
        [](QString, std::shared_ptr<Silnik::Zadanie>, Silnik::Odbiorca) -> QCoro::Task<std::optional<Raport>> {
            co_return std::nullopt;
        },
        [](QString, QString) -> QCoro::Task<bool> { co_return false; },
    };
}

// The fixture clean-up script: descriptions for --opisy; a dry run writes a
// line with a share, waits for the file SW_DALEJ, writes a line without a
// share, starts a child in its own process group and waits for ever. It
// records its pid and its child's in SW_PIDY.
const char* skryptPostepu = R"(import json, os, subprocess, sys, time
if "--opisy" in sys.argv:
    print(json.dumps({"schema": "reduz.sprzatanie.opisy/v1", "n_dni": 14,
                      "klasy": {"A": {"nazwa": {"en": "May go", "pl": "Do usunięcia"},
                                      "opis": {"en": "old", "pl": "stare"}}}}))
    sys.exit(0)
sys.stderr.write(json.dumps({"etap": "Looking at sessions", "z": 1, "n": 4}) + "\n")
sys.stderr.flush()
while not os.path.exists(os.environ["SW_DALEJ"]):
    time.sleep(0.05)
sys.stderr.write(json.dumps({"etap": "Waiting for the lock"}) + "\n")
sys.stderr.flush()
dziecko = subprocess.Popen(["sleep", "600"])
with open(os.environ["SW_PIDY"], "w") as f:
    f.write("%d %d\n" % (os.getpid(), dziecko.pid))
time.sleep(600)
)";

// Whether the process is gone (or only a zombie waiting for its parent).
bool niezyje(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray t = stat.readAll();
    const int nawias = t.lastIndexOf(')');
    return nawias < 0 || t.mid(nawias + 2, 1) == "Z";
}

PrzyciskZOpisem* przyciskW(QWidget* w, Opis o)
{
    for (auto* p : w->findChildren<PrzyciskZOpisem*>())
        if (p->opis() == o && p->isVisibleTo(w))
            return p;
    return nullptr;
}

} // namespace

class TestSprzatanieWidok : public QObject {
    Q_OBJECT

    // Shows the section with the state in a set phase.
    struct Pokaz {
        std::shared_ptr<SprzatanieStan> stan;
        std::unique_ptr<SprzatanieWidok> widok;
    };

private slots:
    void initTestCase() { qputenv("REDUZ_JEZYK", "en"); }

    // ---- what each phase shows

    void zawartosc_data()
    {
        QTest::addColumn<Raport>("r");
        QTest::addColumn<bool>("wykonano");
        QTest::addColumn<Opisy>("opisy");
        QTest::addColumn<QStringList>("oczekiwane");

        const QString zapisano = L(QStringLiteral("ustawienia.report_saved_on_this_mac"));
        const QString sucha = przycisk(Opis::sucha);
        const auto klasy = [](qint64 a, const char* ra, qint64 b, const char* rb, qint64 c, const char* rc) {
            return QStringList{QStringLiteral("A: %1 · %2").arg(a).arg(QString::fromUtf8(ra)),
                               QStringLiteral("B: %1 · %2").arg(b).arg(QString::fromUtf8(rb)),
                               QStringLiteral("C: %1 · %2").arg(c).arg(QString::fromUtf8(rc))};
        };
        const Opisy opisy{{QStringLiteral("A"), QStringLiteral("A — old and saved")},
                          {QStringLiteral("C"), QStringLiteral("C — young")},
                          {QStringLiteral("N"), QStringLiteral("14 days")}};

        // A plan with items of each class, a card with both moves, a note of
        // an entry the script could not handle and the Codex stores.
        Pozycja b = pozycja(QStringLiteral("octo/r#2"), QStringLiteral("B"));
        b.niewypchnieteN = 2;
        b.brudnePlikiN = 1;
        b.ruchy = {QStringLiteral("ratunek_push"), QStringLiteral("kopia_roboty")};
        Raport pelny = raport({pozycja(QStringLiteral("a1"), QStringLiteral("A")), b},
                              {{QStringLiteral("A"), {1, 3 * 1024 * 1024}},
                               {QStringLiteral("B"), {1, qint64(1) << 30}},
                               {QStringLiteral("C"), {0, 0}}});
        pelny.magazyny[QStringLiteral("codex")] = {{QStringLiteral("A"), {3, 10}}, {QStringLiteral("C"), {1, 10}}};
        pelny.nieUmiem << Sprzatanie::Nieumiem{QStringLiteral("sesje"), QStringLiteral("/tajne/sciezka"),
                                               QStringLiteral("<b>brak dostępu</b>")};
        QTest::newRow("plan pelny")
            << pelny << false << opisy
            << (QStringList{QStringLiteral("A: 4 · 3 MB"), QStringLiteral("A — old and saved"),
                            QStringLiteral("B: 1 · 1.0 GB"), QStringLiteral("C: 1 · 0 MB"), QStringLiteral("C — young"),
                            QStringLiteral("14 days"), L(QStringLiteral("ustawienia.codex_items_report_only_in"), 4),
                            QStringLiteral("⚠︎ sesje: <b>brak dostępu</b>"), b.tytul,
                            L(QStringLiteral("ustawienia.would_be_lost"))
                                + b.przepadnie().join(QStringLiteral(", ")),
                            przycisk(Opis::wypchnij), przycisk(Opis::zapiszKopie), przycisk(Opis::sprzatnij), sucha,
                            zapisano});

        // Without class A items, or without a fingerprint, nothing can be
        // cleaned; without descriptions the class lines stay.
        QTest::newRow("plan bez A")
            << raport({}, {{QStringLiteral("C"), {2, 50 * 1024 * 1024}}}) << false << Opisy()
            << (klasy(0, "0 MB", 0, "0 MB", 2, "50 MB")
                << przycisk(Opis::sprzatnij, false) << sucha << zapisano);
        QTest::newRow("plan bez odcisku")
            << raport({pozycja(QStringLiteral("a1"), QStringLiteral("A"))}, {{QStringLiteral("A"), {1, 1}}}, QString())
            << false << Opisy() << (klasy(1, "0 MB", 0, "0 MB", 0, "0 MB")
                                    << przycisk(Opis::sprzatnij, false) << sucha << zapisano);

        // A class B item offering neither move, and nothing that would be lost.
        Pozycja goly = pozycja(QStringLiteral("g"), QStringLiteral("B"));
        QTest::newRow("karta bez ruchow")
            << raport({goly}, {{QStringLiteral("B"), {1, 5}}}) << false << Opisy()
            << (klasy(0, "0 MB", 1, "0 MB", 0, "0 MB")
                << goly.tytul << L(QStringLiteral("ustawienia.would_be_lost")) + QStringLiteral("—")
                << przycisk(Opis::sprzatnij, false) << sucha << zapisano);

        // A result: the counts first, the desktop hint after them, no
        // clean-up button.
        Raport wynik = raport({}, {});
        wynik.skasowane = {QStringLiteral("s1"), QStringLiteral("s2")};
        wynik.pominiete = {QStringLiteral("s3")};
        wynik.desktopDziala = true;
        QTest::newRow("wynik")
            << wynik << true << Opisy()
            << (QStringList{QStringLiteral("hint checkmark.seal: ")
                                + L(QStringLiteral("ustawienia.deleted_items_skipped_that_no"), 2, 1),
                            QStringLiteral("hint pause.circle: ")
                                + L(QStringLiteral("ustawienia.claude_desktop_is_running_so"))}
                << klasy(0, "0 MB", 0, "0 MB", 0, "0 MB") << sucha << zapisano);
        Raport desktop = raport({}, {});
        desktop.desktopDziala = true;
        QTest::newRow("plan z dzialajacym desktopem")
            << desktop << false << Opisy()
            << (QStringList{QStringLiteral("hint pause.circle: ")
                                + L(QStringLiteral("ustawienia.claude_desktop_is_running_so"))}
                << klasy(0, "0 MB", 0, "0 MB", 0, "0 MB") << przycisk(Opis::sprzatnij, false) << sucha << zapisano);
    }
    void zawartosc()
    {
        QFETCH(Raport, r);
        QFETCH(bool, wykonano);
        QFETCH(Opisy, opisy);
        QFETCH(QStringList, oczekiwane);
        // The descriptions reach the state through a scan.
        auto stan = SprzatanieStan::nowy({[opisy](bool) -> QCoro::Task<Opisy> {
                                              Opisy kopia = opisy;  // a captured member would be moved from
                                              co_return kopia;
                                          },
                                          cichy().suchaProba, cichy().wykonajA, cichy().ruchB});
        stan->przejrzyj();
        QCoreApplication::processEvents();
        QCOMPARE(stan->opisy(), opisy);
        SprzatanieWidok w(stan);
        std::unique_ptr<QWidget> blok(w.raport(r, wykonano));
        QCOMPARE(opis(blok.get()), oczekiwane);
    }

    void fazy()
    {
        // Idle shows only the scan button; a failure the hint and the scan
        // button, both directly in the section's stack.
        auto stan = SprzatanieStan::nowy(cichy());
        SprzatanieWidok w(stan);
        w.show();
        const QStringList naglowek{L(QStringLiteral("ustawienia.session_cleanup")),
                                   L(QStringLiteral("ustawienia.old_sessions_and_clones_pile"))};
        QCOMPARE(opis(&w), naglowek + QStringList{przycisk(Opis::sucha)});
        QVERIFY(przyciskW(&w, Opis::sucha)->glowny());
        // The click rebuilds the section under the clicked button: it goes later.
        QPointer<PrzyciskZOpisem> klikniety = przyciskW(&w, Opis::sucha);
        QTest::mouseClick(klikniety->przycisk(), Qt::LeftButton);
        QVERIFY(klikniety);  // still there while its click runs out
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!klikniety);
        // The silent client's scan ends with nothing: a failure.
        QCOMPARE(stan->faza(), Faza::blad(L(QStringLiteral("ustawienia.the_scan_did_not_finish"))));
        const QStringList blad{QStringLiteral("hint exclamationmark.triangle: ")
                                   + L(QStringLiteral("ustawienia.the_scan_did_not_finish")),
                               przycisk(Opis::sucha)};
        QCOMPARE(opis(&w), naglowek + blad);
        QVERIFY(!przyciskW(&w, Opis::sucha)->glowny());
        QCOMPARE(w.findChildren<Wskazowka*>().first()->parentWidget(), &w);
    }

    void naPasek_data()
    {
        QTest::addColumn<double>("ulamek");
        QTest::addColumn<double>("pokazany");
        QTest::newRow("w zakresie") << 0.25 << 0.25;
        QTest::newRow("ujemny") << -0.5 << 0.0;
        QTest::newRow("minus nieskonczonosc") << -std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("ponad jeden") << 3.0 << 1.0;
        QTest::newRow("nieskonczonosc") << std::numeric_limits<double>::infinity() << 1.0;
        QTest::newRow("nie liczba") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void naPasek()
    {
        QFETCH(double, ulamek);
        QFETCH(double, pokazany);
        QCOMPARE(SprzatanieWidok::naPasek(ulamek), pokazany);
    }

    // ---- with real processes

    void postepIAnulowanie()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(pomoc::zapisz(tmp.path() + QStringLiteral("/X.app/Contents/Resources/sprzatanie_sesji.py"),
                              skryptPostepu));
        const QString dalej = tmp.path() + QStringLiteral("/dalej");
        const QString pidy = tmp.path() + QStringLiteral("/pidy");
        qputenv("SW_DALEJ", QFile::encodeName(dalej));
        qputenv("SW_PIDY", QFile::encodeName(pidy));
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
        const auto przywroc = qScopeGuard([] { platforma::Pakiet::ustawGlowny(QString()); });

        SprzatanieWidok w;
        w.show();
        QTest::mouseClick(przyciskW(&w, Opis::sucha)->przycisk(), Qt::LeftButton);
        QCOMPARE(w.stan()->faza(), Faza::skanuje());
        QVERIFY(w.pasekPostepu());
        // Before any line: indeterminate, the phase's own line.
        QCOMPARE(w.pasekPostepu()->maximum(), 0);
        QCOMPARE(w.liniaPostepu()->text(), L(QStringLiteral("ustawienia.scanning")));
        QTRY_COMPARE_WITH_TIMEOUT(w.pasekPostepu()->maximum(), SprzatanieWidok::skalaPaska, 30000);
        QCOMPARE(w.pasekPostepu()->value(), SprzatanieWidok::skalaPaska / 4);
        QCOMPARE(w.liniaPostepu()->text(), QStringLiteral("Looking at sessions"));
        QVERIFY(pomoc::zapisz(dalej, "1"));
        QTRY_COMPARE_WITH_TIMEOUT(w.pasekPostepu()->maximum(), 0, 30000);
        QCOMPARE(w.liniaPostepu()->text(), QStringLiteral("Waiting for the lock"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidy).size() > 0, 30000);
        const QList<QByteArray> p = pomoc::liniePliku(pidy).value(0).toUtf8().split(' ');
        QCOMPARE(p.size(), 2);
        QCOMPARE(Silnik::Trwajace::ile(), 1);

        QTest::mouseClick(przyciskW(&w, Opis::anuluj)->przycisk(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.stan()->faza(), Faza::spoczynek(), 30000);
        QVERIFY(przyciskW(&w, Opis::sucha));
        QVERIFY(!w.pasekPostepu());
        for (const QByteArray& pid : p)
            QTRY_VERIFY2_WITH_TIMEOUT(niezyje(pid.toLongLong()), pid.constData(), 30000);
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        // The descriptions came from the script.
        QCOMPARE(w.stan()->opisy().value(QStringLiteral("A")), QStringLiteral("May go — old"));
    }

    void prawdziwySkrypt()
    {
        QTemporaryDir dom;
        QVERIFY(dom.isValid());
        pomoc::Srodowisko srodowisko;
        pomoc::gitNaDomu(srodowisko, dom.path());
        const auto przywroc = qScopeGuard([] { platforma::Pakiet::ustawGlowny(QString()); });
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        QVERIFY(Silnik::skrypt(QStringLiteral("sprzatanie_sesji.py")));

        const QString warsztat = dom.path() + QStringLiteral("/Reduz/pralka");
        QVERIFY(pomoc::zapisz(warsztat + QStringLiteral("/.warsztat/warsztat.json"),
                              R"({"schema":"reduz.warsztat/v1","fenk":"pralka","ide":"claude"})"));
        const QString sesje = warsztat + QStringLiteral("/sesje");
        pomoc::kopieSesji(dom.path(), sesje);
        if (QTest::currentTestFailed())
            return;

        SprzatanieWidok w;
        w.show();
        QTest::mouseClick(przyciskW(&w, Opis::sucha)->przycisk(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.stan()->faza().rodzaj, Faza::Rodzaj::plan, 120000);
        const Raport plan = w.stan()->faza().raport;
        QCOMPARE(plan.suma(QStringLiteral("A")).n, 1);
        QCOMPARE(plan.pozycjeB().size(), 1);
        const Pozycja b = plan.pozycjeB().first();
        QWidget* karta = w.findChild<QWidget*>(QStringLiteral("karta:") + b.id);
        QVERIFY(karta);
        const QStringList k = opis(karta);
        QCOMPARE(k.value(0), QStringLiteral("pralka · octo/r#2"));
        QCOMPARE(k.value(1), L(QStringLiteral("ustawienia.would_be_lost")) + L(QStringLiteral("silniki.changed_files"), 1));
        QCOMPARE(k.mid(2), QStringList{przycisk(Opis::zapiszKopie)});
        QVERIFY(!w.stan()->opisy().isEmpty());
        QVERIFY(opis(&w).contains(w.stan()->opisy().value(QStringLiteral("A"))));

        // The rescue move saves the work and scans again: the item may go now.
        QTest::mouseClick(przyciskW(karta, Opis::zapiszKopie)->przycisk(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.stan()->faza().rodzaj, Faza::Rodzaj::skanuje, 120000);
        QTRY_COMPARE_WITH_TIMEOUT(w.stan()->faza().rodzaj, Faza::Rodzaj::plan, 120000);
        const Raport potem = w.stan()->faza().raport;
        QCOMPARE(potem.suma(QStringLiteral("A")).n, 2);
        QVERIFY(potem.pozycjeB().isEmpty());
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("karta:") + b.id) || w.findChild<QWidget*>(QStringLiteral("karta:") + b.id)->isHidden());

        // The clean-up of class A.
        QTest::mouseClick(przyciskW(&w, Opis::sprzatnij)->przycisk(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.stan()->faza().rodzaj, Faza::Rodzaj::gotowe, 120000);
        QCOMPARE(w.stan()->faza().raport.skasowane.size(), 2);
        QVERIFY(!QFileInfo::exists(sesje + QStringLiteral("/octo__r__1")));
        QVERIFY(!QFileInfo::exists(sesje + QStringLiteral("/octo__r__2")));
        QVERIFY(opis(&w).contains(QStringLiteral("hint checkmark.seal: ")
                                  + L(QStringLiteral("ustawienia.deleted_items_skipped_that_no"), 2, 0)));
        QVERIFY(!przyciskW(&w, Opis::sprzatnij));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }
};

QTEST_MAIN(TestSprzatanieWidok)
#include "test_sprzatanie_widok.moc"
