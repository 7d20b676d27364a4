// The link intake of the delegate: its doors, the queue while giving way, the
// de-duplication on a clock of the test's own, the road through the link
// script (a fixture in its place, driven step by step, so the progress panel's
// stage can be seen per event) with the notices of its answers, and the
// built-in parser's road with its alerts when the script is missing.
#include <Delegat.h>
#include <Napisy.h>
#include <PanelPostepu.h>
#include <Powloka.h>
#include <Silnik.h>
#include <platforma/Pakiet.h>
#include <platforma/PowiadomieniaPulpitu.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Procesy.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

using Powiadomienie = QPair<QString, QString>;

// The fixture in x_fenk.py's place: records its arguments, then goes through
// the steps of its mode: a line is printed and flushed, "=<key>[|<argument>]"
// waits until the test has seen that stage and made the file krok<i>.
const char* const skryptAtrapy = R"PY(import json, os, sys, time
tu = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(tu, "wywolania.log"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
plan = json.load(open(os.path.join(tu, "plan.json")))
t = plan.get(sys.argv[1] if len(sys.argv) > 1 else "", {"kroki": [], "kod": 2})
for i, k in enumerate(t["kroki"]):
    if k.startswith("="):
        while not os.path.exists(os.path.join(tu, "krok%d" % i)):
            time.sleep(0.02)
    else:
        sys.stdout.write(k + "\n")
        sys.stdout.flush()
sys.exit(t["kod"])
)PY";

// A notification server that records what it is sent and reads markup.
class Zapisywacz : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Title and body of each notification, in order of arrival.
    QList<QPair<QString, QString>> notyfikacje;

public slots:
    // Announcing body-markup tells the sender that the body is read as markup, so plain text has
    // to arrive escaped.
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup")}; }
    // The argument types and their order must match the Notify call of the desktop notification
    // standard, or D-Bus finds no slot for the call. Only the title and the body are kept.
    uint Notify(const QString&, uint, const QString&, const QString& tytul, const QString& tresc, const QStringList&,
                const QVariantMap&, int)
    {
        notyfikacje.append({tytul, tresc});
        // Counted after the append, so the ids start at 1. The standard does not allow 0 as an id.
        return uint(notyfikacje.size());
    }
};

using pomoc::PrywatnaMagistrala;

// Recognises the panel by its shape: the first visible top-level window of type Tool that has a
// label inside. Returns null when there is none, which the tests use as the sign that the panel
// has closed.
QWidget* panelPostepu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Tool && w->isVisible() && w->findChild<QLabel*>())
            return w;
    return nullptr;
}

// Empty when no panel is shown, so a wait for a stage text simply goes on until the panel appears.
QString etapPanelu()
{
    QWidget* w = panelPostepu();
    return w ? w->findChild<QLabel*>()->text() : QString();
}

} // namespace

// The bundle folder and the fenks are made once. The delegate, the notice recorder and the list of
// alerts are renewed by init for each test and each data row, so the last accepted link of one row
// cannot make the next row's link a repeated one.
class TestXFenkLinki : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString zasoby;
    std::shared_ptr<platforma::PowiadomieniaZapis> powiadomienia;
    QList<QStringList> alerty;
    std::unique_ptr<Delegat> delegat;
    // The delegate's link clock reads this at each call, so assigning it moves time for the
    // delegate already running. Real time spent waiting in a test does not count.
    QDateTime teraz = QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());

    QString log() const { return zasoby + QStringLiteral("/wywolania.log"); }

    // Prepares one run: strumien and kodStrumienia are the steps and exit code for the streaming
    // mode, zwykly and kodZwyklego those for the plain one. Called before the link is handed in,
    // since the fixture reads the plan when it starts.
    void plan(const QStringList& strumien, int kodStrumienia, const QStringList& zwykly = {}, int kodZwyklego = 1)
    {
        QFile::remove(log());
        // A krok file left by an earlier row would let the fixture pass that stage before the test
        // has seen it.
        for (const QString& f : QDir(zasoby).entryList({QStringLiteral("krok*")}))
            QFile::remove(zasoby + u'/' + f);
        // The keys are the script's first argument. With another first argument the fixture prints
        // nothing and exits with 2.
        const QJsonObject o{
            {"--aplikacja-strumien", QJsonObject{{"kroki", QJsonArray::fromStringList(strumien)}, {"kod", kodStrumienia}}},
            {"--aplikacja", QJsonObject{{"kroki", QJsonArray::fromStringList(zwykly)}, {"kod", kodZwyklego}}}};
        QVERIFY(pomoc::zapisz(zasoby + QStringLiteral("/plan.json"), QJsonDocument(o).toJson()));
        // Written anew each time, because usunSkrypt may have removed it.
        QVERIFY(pomoc::zapisz(zasoby + QStringLiteral("/x_fenk.py"), skryptAtrapy));
    }

    // With the script gone the delegate takes the road of its built-in parser.
    void usunSkrypt() { QFile::remove(zasoby + QStringLiteral("/x_fenk.py")); }

    // Follows the fixture's steps: each stage must show on the panel before
    // the fixture goes on.
    bool przeprowadz(const QStringList& kroki)
    {
        // The index counts the printed lines as well, just as the fixture does. In the row with
        // all stages the waits stand at 0, 2, 4, 6 and 8, so the files are krok0, krok2 and so on.
        // Skipping the count for printed lines would leave the fixture waiting for a file with
        // another number.
        for (qsizetype i = 0; i < kroki.size(); ++i) {
            if (!kroki[i].startsWith(u'='))
                continue;
            // "=postep.opening_logged_out|R" splits into the text's key and its argument R.
            // Without a bar the text is looked up without an argument.
            const QStringList klucz = kroki[i].mid(1).split(u'|');
            const QString oczekiwany = klucz.size() > 1 ? L(klucz[0], klucz[1]) : L(klucz[0]);
            // qWaitFor keeps the event loop running, so the script's output can be read and the
            // panel updated meanwhile.
            if (!QTest::qWaitFor([&] { return etapPanelu() == oczekiwany; }, 20000)) {
                qWarning() << "stage" << etapPanelu() << "instead of" << oczekiwany;
                return false;
            }
            // The file lets the fixture go on, so it may be made only after the stage was seen.
            // Otherwise the next event could replace the text first.
            if (!pomoc::zapisz(zasoby + QStringLiteral("/krok%1").arg(i), "x"))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        pomoc::ustawDomTestu(tmp.path() + QStringLiteral("/dom"));
        zasoby = tmp.path() + QStringLiteral("/X.app/Contents/Resources");
        QVERIFY(QDir().mkpath(zasoby));
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
        qputenv("FENK_DOM", QFile::encodeName(tmp.path() + QStringLiteral("/fenki")));
        // Only alfa exists. The rows that name beta depend on its absence.
        QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/fenki/alfa")));
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList& p) {
            alerty << QStringList{t, x} + p;
            return 0;
        });
    }
    void cleanupTestCase()
    {
        Delegat::ustawAlert({});
        platforma::PowiadomieniaPulpitu::ustawDlaTestow({});
    }

    void init()
    {
        // The test keeps its own share of the recorder, to read the calls after handing it over.
        powiadomienia = std::make_shared<platforma::PowiadomieniaZapis>();
        platforma::PowiadomieniaPulpitu::ustawDlaTestow(powiadomienia);
        alerty.clear();
        delegat = std::make_unique<Delegat>(QStringList{});
        delegat->zegarLinkow = [this] { return teraz; };
        // This object is shared by the whole process, so a fenk proposed in an earlier row would
        // still be there.
        Skorupa::wspolna().ustawProponowanyFenk(std::nullopt);
        Skorupa::wspolna().ustawPanel(std::nullopt);
    }
    void cleanup()
    {
        // The panel must be closed and the runs ended before the delegate goes, so that nothing of
        // this row reaches the next one.
        QTRY_VERIFY(!panelPostepu());
        QTRY_COMPARE(Silnik::Trwajace::ile(), 0);
        delegat.reset();
    }

    // ---- the road through the script

    void przezSkrypt_data()
    {
        // The steps serve twice: as the fixture's plan and as the list that przeprowadz follows.
        // An empty proponowany means that no fenk may be proposed.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("kroki");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QList<Powiadomienie>>("oczekiwane");
        QTest::addColumn<QString>("proponowany");
        const QString link = QStringLiteral("x-fenk://sesja?fenk=alfa&kwit=o/r%231");
        const QString kwit = QStringLiteral("{\"postep\":\"kwit\",\"kwit\":\"o/r#1\"}");
        const QString nieUmialem = L(QStringLiteral("zapytaj.i_did_not_open_the"));
        QTest::newRow("opened: stage per event, no notice")
            << link
            << QStringList{"=postep.starting", kwit, "=postep.reading_ticket", "{\"postep\":\"tekst\",\"tekst\":\"a\"}",
                           "=postep.fenk_writing", "{\"postep\":\"otwieram\"}", "=postep.opening",
                           "{\"postep\":\"otwieram\",\"powod\":\"cli_wylogowane\",\"rada\":\"R\"}",
                           "=postep.opening_logged_out|R", "{\"wynik\":\"odpalono\",\"fenk\":\"alfa\"}"}
            << 0 << QList<Powiadomienie>{} << "";
        // The link asks for alfa and the answer names beta, so the row shows that the proposed
        // fenk comes from the script's answer.
        QTest::newRow("workshop missing: proposed, notice")
            << link << QStringList{"=postep.starting", kwit, "{\"wynik\":\"odmowa\",\"kod\":\"nieznany_warsztat\",\"fenk\":\"beta\"}"} << 1
            << QList<Powiadomienie>{{L(QStringLiteral("zapytaj.fenk_is_not_on_this"), QStringLiteral("beta")),
                                     L(QStringLiteral("zapytaj.install_it_in_the_reduz"))}}
            << "beta";
        // The same code without a fenk leaves nothing to propose, so it ends as an ordinary
        // refusal with the script's reason.
        QTest::newRow("workshop missing without a fenk: a refusal")
            << link << QStringList{"=postep.starting", "{\"wynik\":\"odmowa\",\"kod\":\"nieznany_warsztat\",\"powod\":\"p\"}"} << 1
            << QList<Powiadomienie>{{nieUmialem, "p"}} << "";
        QTest::newRow("empty reason")
            << link << QStringList{"=postep.starting", "{\"wynik\":\"odmowa\",\"kod\":\"zly_url\"}"} << 1
            << QList<Powiadomienie>{{nieUmialem, L(QStringLiteral("zapytaj.the_link_was_refused"))}} << "";
        // The recorder gets the reason unescaped. Escaping belongs to the way to the bus, which
        // powodNaMagistrali checks.
        QTest::newRow("reason as received")
            << link << QStringList{"=postep.starting", "{\"wynik\":\"blad\",\"powod\":\"<b>x</b> & y\"}"} << 1
            << QList<Powiadomienie>{{nieUmialem, "<b>x</b> & y"}} << "";
        // An exit code of 0 is not enough: without a line holding the result the link counts as
        // refused.
        QTest::newRow("no answer")
            << link << QStringList{"=postep.starting", kwit} << 0
            << QList<Powiadomienie>{{nieUmialem, L(QStringLiteral("zapytaj.the_link_was_refused"))}} << "";
        // There are no steps here, so przeprowadz returns at once, and the log must stay empty.
        QTest::newRow("foreign scheme: refused without a run")
            << "https://sesja?fenk=alfa" << QStringList{} << 0
            << QList<Powiadomienie>{{nieUmialem, QStringLiteral("schemat linku spoza tej aplikacji")}} << "";
    }
    void przezSkrypt()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, kroki);
        QFETCH(int, kod);
        QFETCH(QList<Powiadomienie>, oczekiwane);
        QFETCH(QString, proponowany);
        plan(kroki, kod);
        delegat->obsluzLink(QUrl(link));
        if (QUrl(link).scheme() == u"x-fenk") {
            // The fixture stands at its first step until krok0 exists, so the panel cannot close
            // before its title is read. Nothing has been printed yet either, so the ticket in the
            // title comes from the link, with %23 decoded to #.
            QTRY_VERIFY(panelPostepu());
            QCOMPARE(panelPostepu()->windowTitle(), QStringLiteral("o/r#1"));
        }
        QVERIFY(przeprowadz(kroki));
        // The fixture has passed its last wait, so the panel has to close by itself once the run
        // ends.
        QTRY_VERIFY_WITH_TIMEOUT(!panelPostepu(), 20000);
        QTRY_COMPARE(powiadomienia->wywolania, oczekiwane);
        QCOMPARE(Skorupa::wspolna().proponowanyFenk().value_or(QString()), proponowany);
        if (!proponowany.isEmpty())
            QCOMPARE(Skorupa::wspolna().panel(), std::optional(Panel::doinstaluj));
        QVERIFY(alerty.isEmpty());
        const auto wywolania = pomoc::zapisaneWywolania(log());
        // Exactly one run, with the link as a single argument and still encoded, as in o/r%231.
        if (QUrl(link).scheme() == u"x-fenk")
            QCOMPARE(wywolania, (QList<QStringList>{{"--aplikacja-strumien", link}}));
        else
            QVERIFY(wywolania.isEmpty());
    }

    void powodNaMagistrali()
    {
        // The reason reaches a notification server that reads markup escaped.
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("no dbus-daemon");
        // A bus of its own keeps the test off the desktop's real notification server.
        PrywatnaMagistrala m;
        QVERIFY(!m.adres.isEmpty());
        QDBusConnection serwer = QDBusConnection::connectToBus(m.adres, QStringLiteral("serwer-linki"));
        Zapisywacz z;
        // The object is there before the service name is taken, so a client that sees the name
        // finds something to answer it.
        QVERIFY(serwer.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &z,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(serwer.registerService(QStringLiteral("org.freedesktop.Notifications")));
        {
            QDBusConnection klient = QDBusConnection::connectToBus(m.adres, QStringLiteral("klient-linki"));
            platforma::PowiadomieniaPulpitu::ustawDlaTestow(std::make_shared<platforma::PowiadomieniaPulpituLinux>(
                QStringLiteral("Reduz"), QStringLiteral("pl.reduz.Reduz"), QString(), klient));
            plan({"=postep.starting", "{\"wynik\":\"blad\",\"powod\":\"<b>x</b> & y\"}"}, 1);
            delegat->obsluzLink(QUrl(QStringLiteral("x-fenk://sesja?fenk=alfa&kwit=o/r%234")));
            // The list may be shorter than the plan, since the files are matched by index and the
            // only wait stands at 0.
            QVERIFY(przeprowadz({"=postep.starting"}));
            QTRY_COMPARE_WITH_TIMEOUT(z.notyfikacje.size(), 1, 20000);
            // Only the body is escaped: <b> becomes &lt;b&gt; and & becomes &amp;. The title is
            // compared as it stands.
            QCOMPARE(z.notyfikacje.first(),
                     (QPair<QString, QString>{L(QStringLiteral("zapytaj.i_did_not_open_the")),
                                              QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y")}));
            // The recorder replaces the bus notifier before the client's connection is closed, so
            // no later notice is sent to a closed bus.
            platforma::PowiadomieniaPulpitu::ustawDlaTestow(powiadomienia);
            QDBusConnection::disconnectFromBus(QStringLiteral("klient-linki"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("serwer-linki"));
    }

    // ---- doors, queue and de-duplication

    void drzwi_data()
    {
        // The last column is the number of script runs expected after one call at the given door.
        QTest::addColumn<QString>("drzwi");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("przebiegi");
        const QString link = QStringLiteral("x-fenk://sesja?fenk=alfa&kwit=o/r%232");
        QTest::newRow("browser") << "obsluzLink" << link << 1;
        QTest::newRow("URL event") << "zdarzenieURL" << link << 1;
        // The percent sign is not followed by two hex digits. The door drops the link without a
        // run and without a notice.
        QTest::newRow("URL event, not a URL") << "zdarzenieURL" << "x-fenk://sesja?fenk=%zz" << 0;
        QTest::newRow("open-URL callback") << "application" << link << 1;
        // QUrl turns the scheme to lower case when it parses, so capitals make no difference.
        QTest::newRow("open-URL callback, scheme in capitals") << "application" << "X-FENK://sesja?fenk=alfa" << 1;
        // This door drops a foreign scheme silently, while obsluzLink answers one with a notice,
        // as the last row of przezSkrypt shows.
        QTest::newRow("open-URL callback drops a foreign scheme") << "application" << "https://sesja?fenk=alfa" << 0;
    }
    void drzwi()
    {
        QFETCH(QString, drzwi);
        QFETCH(QString, link);
        QFETCH(int, przebiegi);
        // A plan without waits runs to its end alone, so przeprowadz is not needed.
        plan({"{\"wynik\":\"odpalono\"}"}, 0);
        if (drzwi == u"obsluzLink")
            delegat->obsluzLink(QUrl(link));
        else if (drzwi == u"zdarzenieURL")
            delegat->zdarzenieURL(link);
        else
            delegat->application({QUrl(link)});
        QTRY_COMPARE(pomoc::zapisaneWywolania(log()).size(), przebiegi);
        QTRY_COMPARE(Silnik::Trwajace::ile(), 0);
        // For the rows expecting 0 runs the first comparison holds at once. The pause gives a late
        // or second run time to reach the log before the count is checked again.
        QTest::qWait(100);
        QCOMPARE(pomoc::zapisaneWywolania(log()).size(), przebiegi);
        QCOMPARE(powiadomienia->wywolania, QList<Powiadomienie>{});
    }

    void kolejkaPrzyUstepowaniu()
    {
        plan({"{\"wynik\":\"odpalono\"}"}, 0);
        const QUrl link(QStringLiteral("x-fenk://sesja?fenk=alfa&kwit=o/r%231"));
        // The same link at the same instant would count as repeated. Both calls are still queued,
        // so giving way is decided before the de-duplication.
        delegat->ostatniLink = Delegat::OstatniLink{link.toString(QUrl::FullyEncoded), teraz};
        // An empty Kopia is enough: the delegate gives way as soon as this is set.
        delegat->ustepujeDo = platforma::Kopie::Kopia{};
        delegat->obsluzLink(link);
        delegat->obsluzLink(link);
        QCOMPARE(delegat->czekajaceLinki, (QList<QUrl>{link, link}));
        QTest::qWait(100);
        // The fixture writes the log first of all, so a missing file means that the script was not
        // run.
        QVERIFY(!QFile::exists(log()));
        QVERIFY(!panelPostepu());
    }

    void powtorzonyLink_data()
    {
        // Both times are milliseconds added to the same base instant, so only their difference
        // matters.
        QTest::addColumn<QString>("ostatni");   // empty: none
        QTest::addColumn<int>("ostatnioMs");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("terazMs");
        QTest::addColumn<bool>("powtorzony");
        const QString a = QStringLiteral("x-fenk://sesja?fenk=a&kwit=o/r%231");
        QTest::newRow("none before") << "" << 0 << a << 0 << false;
        QTest::newRow("same at 0 s") << a << 0 << a << 0 << true;
        // The window is open at its end: a difference of 4999 ms still counts as repeated, 5000 ms
        // no longer does.
        QTest::newRow("same at 4.999 s") << a << 0 << a << 4999 << true;
        QTest::newRow("same at exactly 5.0 s") << a << 0 << a << 5000 << false;
        QTest::newRow("same at 8 s") << a << 0 << a << 8000 << false;
        // Well inside the window, so only the comparison of the texts can tell o/r from O/r.
        QTest::newRow("differs in case") << a << 0 << QStringLiteral("x-fenk://sesja?fenk=a&kwit=O/r%231") << 1000
                                         << false;
        QTest::newRow("other link") << a << 0 << QStringLiteral("x-fenk://sesja?fenk=b") << 1000 << false;
        // The difference is -3000 ms. It is below the limit, so the link is ignored as a repeated
        // one.
        QTest::newRow("clock went back") << a << 3000 << a << 0 << true;
    }
    void powtorzonyLink()
    {
        QFETCH(QString, ostatni);
        QFETCH(int, ostatnioMs);
        QFETCH(QString, link);
        QFETCH(int, terazMs);
        QFETCH(bool, powtorzony);
        std::optional<Delegat::OstatniLink> o;
        if (!ostatni.isEmpty())
            o = Delegat::OstatniLink{ostatni, teraz.addMSecs(ostatnioMs)};
        QCOMPARE(Delegat::powtorzonyLink(o, link, teraz.addMSecs(terazMs)), powtorzony);
    }

    void powtarzanyCoCzteryS()
    {
        // Every 4 s: accepted at 0 s, ignored at 4 s, accepted at 8 s; the
        // accepted time is kept by an ignored one. Two doors count as one.
        plan({"{\"wynik\":\"odpalono\"}"}, 0);
        const QString link = QStringLiteral("x-fenk://sesja?fenk=alfa&kwit=o/r%233");
        const QDateTime poczatek = teraz;
        // At 8 s the distance is counted from 0 s, which gives 8 and a new run. Had the ignored
        // link at 4 s moved the time, the distance would be 4 and the log would hold one run
        // instead of two.
        for (int s : {0, 4, 8}) {
            teraz = poczatek.addSecs(s);
            delegat->obsluzLink(QUrl(link));
            // The second door gets the same link at the same instant, a difference of 0, so it
            // adds no run.
            delegat->zdarzenieURL(link);
            QTRY_COMPARE(Silnik::Trwajace::ile(), 0);
        }
        // The clock belongs to the whole class and init does not reset it, so it is put back for
        // the tests that follow.
        teraz = poczatek;
        QTRY_COMPARE(pomoc::zapisaneWywolania(log()).size(), 2);
        QCOMPARE(delegat->ostatniLink->kiedy, poczatek.addSecs(8));
    }

    // ---- without the script

    void bezSkryptu_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("alert");        // empty: none
        QTest::addColumn<QStringList>("uruchomiono");  // fenk, ticket; empty: none
        // A bad ticket and a foreign scheme end in this same alert.
        const QStringList nieOtwieram{L(QStringLiteral("zapytaj.i_do_not_open_this")),
                                      L(QStringLiteral("zapytaj.the_link_does_not_look"))};
        // The %239 reads as %23 followed by 9, so the ticket arrives as o/r#9.
        QTest::newRow("order") << "x-fenk://sesja?fenk=alfa&kwit=o/r%239" << QStringList{}
                               << QStringList{"alfa", "o/r#9"};
        QTest::newRow("not installed")
            << "x-fenk://sesja?fenk=beta&kwit=o/r%239"
            << QStringList{L(QStringLiteral("zapytaj.this_fenk_is_not_installed")),
                           L(QStringLiteral("zapytaj.install_it_from_the_reduz"))}
            << QStringList{};
        QTest::newRow("bad ticket") << "x-fenk://sesja?fenk=alfa&kwit=zly" << nieOtwieram << QStringList{};
        QTest::newRow("foreign scheme") << "https://sesja?fenk=alfa&kwit=o/r%239" << nieOtwieram << QStringList{};
    }
    void bezSkryptu()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, alert);
        QFETCH(QStringList, uruchomiono);
        usunSkrypt();
        QStringList zapis;
        // Takes the place of the real launch and records what would be started. A missing ticket
        // is written as "-", so it cannot pass for an empty one.
        delegat->zamiennikUruchom = [&](const QString& f, const std::optional<QString>& k, const QStringList& p) {
            zapis << f << k.value_or(QStringLiteral("-"));
            QVERIFY(p.isEmpty());
        };
        delegat->zdarzenieURL(link);
        // Compared without waiting: on this road the alert or the launch has happened by the time
        // zdarzenieURL returns. An alert with anything beyond the two texts would make the entry
        // longer and fail.
        QCOMPARE(alerty, alert.isEmpty() ? QList<QStringList>{} : QList<QStringList>{alert});
        QCOMPARE(zapis, uruchomiono);
        // The built-in road reports through alerts alone, with neither the panel nor a notice.
        QVERIFY(!panelPostepu());
        QCOMPARE(powiadomienia->wywolania, QList<Powiadomienie>{});
    }
};

QTEST_MAIN(TestXFenkLinki)
#include "test_xfenk_linki.moc"
