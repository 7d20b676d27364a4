// The user's whole road in the real application, against the stand-ins. The
// window opens, under its top bar, on the access service's sign-in inside its
// browser (the web application is behind the access service); signed in, the
// web application shows in its brand colours, and its links behave: an
// outside link opens the user's browser, an own-scheme link reaches the
// delegate, a scripted departure is held back on its card. The session light
// is still orange (the gate has no cookie yet); the this-computer popover
// offers to open its row, which opens the service sheet on the installer: its
// sign-in ends without a form and the light turns green, then the list, the
// assistant picker, the coupon wait, the installer log and the done stage,
// with a workshop on disk. Return closes the sheet; the service button opens
// the to-click page, the side bar the how-it-works page and a topic asked for
// scrolls to its block; a fenk proposed by a link shows its band above the
// list. A refused page shows its card after one silent refresh, and a page
// without a brand contract the brand warning. The application
// runs from the Downloads folder of the test's home and the download host
// offers a newer build: after sign-in both notices show; once the description
// names a minimum above this build, the forced update asks to move first and
// its card covers the browser; the badge reaches the test's own session bus,
// and the move puts the copy into Applications and the origin into the Trash.
// A screenshot of every stage lands in the build folder (tests/zrzuty/).
#include "Delegat.h"
#include "Fenk.h"
#include "GornyPasek.h"
#include "JakToDziala.h"
#include "KartaFenka.h"
#include "Marka.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "PowlokaWidok.h"
#include "Przegladaj.h"
#include "PrzegladajWidok.h"
#include "ProsbaDoinstalowania.h"
#include "PrzyciskZOpisem.h"
#include "ReduzApp.h"
#include "SerwisArkusz.h"
#include "Stan.h"
#include "TenKomputerWidok.h"
#include "Widok.h"

#include <platforma/Foldery.h>
#include <platforma/Odznaka.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>
#include <pomoc/Standin.h>
#include <pomoc/Strona.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebEngineView>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

class TestDroga : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    std::unique_ptr<pomoc::Standin> standin;
    std::unique_ptr<ReduzApp> app;
    QString dom, pakiet, aplikacje, rejestr;
    QList<QUrl> otwarte;            // what the user's browser was asked to open
    QStringList odznaki;            // the launcher-entry signals on the session bus
    int zakonczenia = 0;            // the application asked to end
    QStringList alerty;             // the delegate's alerts

public slots:
    void otworzUrl(const QUrl& u) { otwarte << u; }
    void sygnalOdznaki(const QDBusMessage& m)
    {
        odznaki << m.arguments().value(0).toString();
    }

private:

    void zrzut(const QString& nazwa)
    {
        QTest::qWait(300);   // let the window paint
        QMainWindow& o = app->okno();
        const QString folder = QCoreApplication::applicationDirPath() + "/zrzuty";
        QDir().mkpath(folder);
        // The screen where the window is, so that its popups and the sheet
        // over it are in the picture too.
        const QRect r = o.frameGeometry();
        QPixmap p = o.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        if (p.isNull())
            p = o.grab();
        QVERIFY(p.save(folder + "/droga-" + nazwa + ".png"));
    }

    Etap::Rodzaj etap() const { return app->model().etap().rodzaj; }

    Przegladaj* przegladarka() const { return app->powloka()->przegladaj()->przegladaj(); }
    GornyPasek* pasek() const { return qobject_cast<GornyPasek*>(app->powloka()->gornyPasek()); }
    SerwisArkusz* arkusz() const { return app->powloka()->arkusz(); }

    // The button of the browser area's card with `opis`.
    QPushButton* przyciskWarstwy(Opis opis) const
    {
        QWidget* w = app->powloka()->przegladaj()->warstwaWidok();
        for (PrzyciskZOpisem* p : w ? w->findChildren<PrzyciskZOpisem*>() : QList<PrzyciskZOpisem*>{})
            if (p->opis() == opis)
                return p->przycisk();
        return nullptr;
    }

    // Loads the web application's entry page and waits until it stands.
    bool stronaWejscia()
    {
        Przegladaj* w = przegladarka();
        w->load(QUrl("https://okno.reduz.test/brosk/czlek"));
        return QTest::qWaitFor([&] {
            return w->url().path() == "/brosk/czlek" && !app->powloka()->przegladaj()->stan().laduje()
                && pomoc::js(w, "document.getElementById('czlek') !== null").toBool();
        }, 15000);
    }

    QPushButton* przyciskKarty(const QString& fenk)
    {
        for (KartaFenka* k : app->okno().findChildren<KartaFenka*>())
            if (k->fenk().fenk == fenk)
                return k->przycisk();
        return nullptr;
    }

    void zainstaluj(const QString& fenk, const QString& ide)
    {
        QPushButton* b = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((b = przyciskKarty(fenk)) != nullptr, 10000);
        b->click();
        WyborNarzedzia* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = app->okno().findChild<WyborNarzedzia*>()) && w->isVisible(), 10000);
        zrzut("wybor");
        for (QRadioButton* r : w->opcje())
            if (r->property("ide").toString() == ide || r->objectName() == ide)
                r->click();
        QCOMPARE(w->ide(), ide);
        w->przyciskZainstaluj()->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dom = tmp.path() + "/home";
        QDir().mkpath(dom + "/.pki/nssdb");
        qputenv("HOME", dom.toUtf8());
        qputenv("XDG_RUNTIME_DIR", (tmp.path() + "/run").toUtf8());
        QDir().mkpath(tmp.path() + "/run");
        QFile::setPermissions(tmp.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qunsetenv("FENK_DOM");

        standin = std::make_unique<pomoc::Standin>(tmp.path() + "/standin");
        QVERIFY2(standin->start(), qPrintable(standin->blad()));
        QVERIFY(standin->reset(QJsonObject{
            {"fenki", QJsonArray{QJsonObject{{"fenk", "pralka"}, {"nazwa", "Pralka"}, {"lore", "reduz"}},
                                 QJsonObject{{"fenk", "kuchnia"}, {"nazwa", "Kuchnia"}, {"lore", "reduz"}},
                                 QJsonObject{{"fenk", "obca"}, {"nazwa", "Obca"}, {"lore", "inne"}}}},
            {"odbior", QJsonObject{{"oczekiwania", 1}}},
            {"chronione", QJsonArray{"brama.reduz.test", "pobieranie.reduz.test", "okno.reduz.test"}}}));
        qputenv("SSL_CERT_FILE", standin->ca().toUtf8());   // the installer script's download

        // The web engine trusts the stand-in's authority through this HOME's NSS database.
        QVERIFY(pomoc::zaufajWDomu(dom, standin->ca()));

        // The application runs from Downloads; the download host offers a newer build.
        pakiet = pomoc::pakietZeSmakiem(platforma::Foldery::pobrane(dom), pomoc::smakStandin(),
                                        QStringLiteral("okno.reduz.test"));
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        QVERIFY(!standin->steruj("/scenariusz", {{"pobieranie", QJsonObject{{"wersja", QJsonObject{
                    {"wersja", "9.9"}, {"numer", 999}, {"plik", "Reduz-9.9.zip"}, {"sha256", QString(64, u'0')}}}}}})
                     .isEmpty());

        // The Applications folders are the test's own; the relaunch goes to a
        // recording shell, the end of the application to a recorder; the
        // user's browser and the badge are watched.
        aplikacje = tmp.path() + "/Applications";
        platforma::Foldery::ustawProgramySystemowe(aplikacje);
        rejestr = tmp.path() + "/restarty";
        const QString powloka = tmp.path() + "/powloka";
        QVERIFY(pomoc::zapisz(powloka, "#!/bin/sh\necho \"$2 | $3\" >> '" + rejestr.toUtf8() + "'\n"));
        QFile::setPermissions(powloka, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Skorupa::Otoczenie o;
        o.powloka = powloka;
        o.zakoncz = [this] { ++zakonczenia; };
        Skorupa::wspolna().ustawOtoczenie(o);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "otworzUrl");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), QString(), platforma::OdznakaLinux::interfejs,
                                                      platforma::OdznakaLinux::sygnal, this,
                                                      SLOT(sygnalOdznaki(QDBusMessage))));

        // Alerts are recorded, not shown: a modal box would hold the road.
        Delegat::ustawAlert([this](const QString& tytul, const QString& tekst, const QStringList&) {
            alerty << tytul + ": " + tekst;
            return 0;
        });

        app = std::make_unique<ReduzApp>(QStringList{"Reduz"});
    }

    // The browser: the access service's sign-in, then the web application.
    void wPrzegladarce()
    {
        PowlokaWidok* p = app->powloka();
        QVERIFY(p);
        GornyPasek* g = pasek();
        QVERIFY(g && g->isVisible());
        QCOMPARE(g->height(), GornyPasek::wysokosc);
        Przegladaj* w = przegladarka();
        QTRY_COMPARE_WITH_TIMEOUT(w->url().host(), QString("access.reduz.test"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(pomoc::js(w, "document.getElementById('zaloguj') !== null").toBool(), 15000);
        QCOMPARE(p->przegladaj()->pokazana(), PrzegladajWidok::Warstwa::brak);
        // Not signed in: the session light is orange once measured.
        QTRY_COMPARE_WITH_TIMEOUT(g->swiatla().sesja, TenKomputer::Stan::ruch, 15000);
        zrzut("przegladarka-logowanie");
        QVERIFY(pomoc::kliknijWStronie(w, "zaloguj"));
        QTRY_COMPARE_WITH_TIMEOUT(w->url(), QUrl("https://okno.reduz.test/brosk/czlek"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::lore, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(p->przegladaj()->pokazana(), PrzegladajWidok::Warstwa::brak, 10000);
        QVERIFY(!p->przegladaj()->stan().blad());
        zrzut("aplikacja");

        // An outside link opens the user's browser; the page stays.
        QVERIFY(pomoc::kliknijWStronie(w, "obcy"));
        QTRY_VERIFY_WITH_TIMEOUT(otwarte.contains(QUrl("https://example.com/swiat")), 10000);
        QCOMPARE(w->url().path(), QString("/brosk/czlek"));

        // Signed in inside the browser, but the gate has no cookie yet: the
        // session light stays orange.
        g->zmierzSesje();
        QTest::qWait(1000);
        QTRY_COMPARE_WITH_TIMEOUT(g->swiatla().sesja, TenKomputer::Stan::ruch, 15000);
    }

    // The this-computer popover offers to open the session's row: the
    // service sheet on the install panel.
    void tenKomputer()
    {
        GornyPasek* g = pasek();
        QTest::mouseClick(g->tenKomputer(), Qt::LeftButton);
        QTRY_VERIFY(g->popover() && g->tenKomputerWidok() && g->okienko()->isVisible());
        // The popover's content is built anew whenever what it shows changes:
        // read it afresh each time.
        const auto sesja = [g] { return g->tenKomputerWidok()->wiersze().value(0); };
        QCOMPARE(g->tenKomputerWidok()->wiersze().size(), 4);
        QVERIFY(sesja().otworz);
        QCOMPARE(sesja().panel, std::optional<Panel>(Panel::doinstaluj));
        zrzut("ten-komputer");
        QTRY_VERIFY(g->tenKomputerWidok() && sesja().otworz);
        sesja().otworz->click();
        QTRY_VERIFY(!g->popover());
        QTRY_VERIFY_WITH_TIMEOUT(arkusz() && arkusz()->isVisible(), 10000);
        QCOMPARE(arkusz()->pokazany(), Panel::doinstaluj);
    }

    // The installer in the sheet: its sign-in ends without a form, and the
    // gate's new cookie turns the session light green.
    void droga()
    {
        Model& m = app->model();
        QCOMPARE(app->okno().windowTitle(), QStringLiteral("Reduz"));
        QTRY_VERIFY_WITH_TIMEOUT(app->powloka()->instalator() && app->powloka()->instalator()->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(etap() != Etap::Rodzaj::narzedzia, 60000);
        if (etap() == Etap::Rodzaj::brakNarzedzi)
            QFAIL(qPrintable(QStringLiteral("developer tools not found: ") + m.narzedziaPowod()));
        QTRY_COMPARE_WITH_TIMEOUT(etap(), Etap::Rodzaj::lista, 60000);
        QCOMPARE(m.email(), QString("ala@reduz.test"));
        QTRY_COMPARE_WITH_TIMEOUT(pasek()->swiatla().sesja, TenKomputer::Stan::ok, 15000);
        QCOMPARE(m.reduz().size(), 2);   // the flavour keeps only its own lore

        // The sign-in brought the update check: both notices, update above move.
        PowlokaWidok* p = app->powloka();
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(p->pasekAktualizacji() && p->pasekAktualizacji()->isVisible(), 30000);
        QVERIFY(p->pasekPrzeniesienia() && p->pasekPrzeniesienia()->isVisible());
        QVERIFY(p->pasekAktualizacji()->y() < p->pasekPrzeniesienia()->y());
        QCOMPARE(p->pasekAktualizacji()->tekst(), L("powloka.reduz_is_available", "9.9"));
        zrzut("lista");

        // The content download waits a little, so that the running installer
        // can be seen with its log.
        QVERIFY(!standin->steruj("/scenariusz", {{"reguly", QJsonArray{QJsonObject{
                    {"host", "brama.reduz.test"}, {"sciezka", "/kupon/*"}, {"opoznienie", 4}, {"ile", 1}}}}})
                     .isEmpty());
        zainstaluj("pralka", "claude");
        QTRY_COMPARE_WITH_TIMEOUT(etap(), Etap::Rodzaj::wjazd, 10000);
        zrzut("wjazd");
        QTRY_COMPARE_WITH_TIMEOUT(etap(), Etap::Rodzaj::instalacja, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m.log().isEmpty(), 10000);
        auto* szczegoly = app->okno().findChild<QToolButton*>(QStringLiteral("widok.szczegoly"));
        QVERIFY(szczegoly);
        szczegoly->click();   // open the log
        zrzut("dziennik");
        QCOMPARE(etap(), Etap::Rodzaj::instalacja);   // the picture shows the running installer
        QTRY_VERIFY_WITH_TIMEOUT(etap() != Etap::Rodzaj::instalacja, 120000);
        QVERIFY2(etap() == Etap::Rodzaj::gotowe, qPrintable(m.etap().tekst + "\n" + m.log()));
        zrzut("gotowe");

        const QString warsztat = dom + "/Reduz/pralka";
        QVERIFY(QFileInfo(warsztat).isDir());
        QVERIFY(QFile::exists(warsztat + "/CLAUDE.md"));
        QVERIFY(!m.log().isEmpty());
    }

    void odmowa()
    {
        Model& m = app->model();
        m.wrocDoListy();
        QVERIFY(!standin->steruj("/scenariusz", {{"odbior", QJsonObject{{"oczekiwania", 0},
                                 {"odmowa", QJsonObject{{"status", 403}, {"powod", "Dostęp do tego fenka wygasł."}}}}}}).isEmpty());
        zainstaluj("kuchnia", "codex");
        QTRY_COMPARE_WITH_TIMEOUT(etap(), Etap::Rodzaj::blad, 30000);
        QVERIFY2(m.etap().tekst.contains(QString::fromUtf8("Dostęp do tego fenka wygasł.")), qPrintable(m.etap().tekst));
        // The failure card shows the gate's reason.
        const Stan* karta = app->okno().findChild<QWidget*>(QStringLiteral("etap.blad"))->findChild<Stan*>();
        QVERIFY(karta);
        QCOMPARE(karta->tytul(), L(QStringLiteral("reduz.something_went_wrong")));
        QVERIFY(karta->opis().contains(QString::fromUtf8("Dostęp do tego fenka wygasł.")));
        zrzut("blad");
        QVERIFY(!QFileInfo::exists(dom + "/Reduz/kuchnia"));
    }

    // Return, with the focus on no field, closes the sheet; the service
    // button opens the to-click page; the side bar the how-it-works page,
    // where a topic asked for scrolls to its block.
    void arkuszSerwisu()
    {
        SerwisArkusz* a = arkusz();
        QVERIFY(a && a->isVisible());
        a->wiersz(Panel::doinstaluj)->setFocus();
        QTest::keyClick(a->wiersz(Panel::doinstaluj), Qt::Key_Return);
        QTRY_VERIFY(!arkusz());
        QCOMPARE(Skorupa::wspolna().panel(), std::nullopt);

        QTest::mouseClick(pasek()->serwis(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(arkusz() && arkusz()->isVisible(), 10000);
        QCOMPARE(arkusz()->pokazany(), Panel::doKlikniecia);

        QTest::mouseClick(arkusz()->wiersz(Panel::jakToDziala), Qt::LeftButton);
        QTRY_COMPARE(arkusz()->pokazany(), Panel::jakToDziala);
        Skorupa::wspolna().pokazTemat(Temat::sprzatanie);
        JakToDziala* j = nullptr;
        QTRY_VERIFY((j = arkusz()->findChild<JakToDziala*>()) != nullptr);
        QVERIFY(j->blok(Temat::sprzatanie));
        const std::optional<int> cel = j->celPrzewiniecia(Temat::sprzatanie);
        QVERIFY(cel && *cel > 0);
        QTRY_COMPARE(j->verticalScrollBar()->value(), *cel);
        zrzut("jak-to-dziala");
    }

    // A fenk proposed as the link intake does it: its band above the list,
    // whose button opens the picker for that fenk.
    void prosba()
    {
        app->model().wrocDoListy();
        Skorupa::wspolna().doinstalujFenka(QStringLiteral("kuchnia"));
        QTRY_VERIFY_WITH_TIMEOUT(arkusz() && arkusz()->pokazany() == Panel::doinstaluj, 10000);
        ProsbaDoinstalowania* b = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((b = arkusz()->findChild<ProsbaDoinstalowania*>()) && b->isVisible(), 10000);
        QCOMPARE(b->id(), QStringLiteral("kuchnia"));
        QVERIFY(b->przycisk());
        QVERIFY(b->y() < app->powloka()->instalator()->y() + 1);
        zrzut("prosba");
        b->przycisk()->przycisk()->click();
        QCOMPARE(Skorupa::wspolna().proponowanyFenk(), std::nullopt);
        WyborNarzedzia* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = app->okno().findChild<WyborNarzedzia*>()) && w->isVisible(), 10000);
        QCOMPARE(w->fenk().fenk, QStringLiteral("kuchnia"));
        w->przyciskAnuluj()->click();
        QTRY_VERIFY(!w->isVisible());
        Skorupa::wspolna().ustawPanel(std::nullopt);
        QTRY_VERIFY(!arkusz());
    }

    // The page's other links: an own-scheme link reaches the delegate once,
    // the page and its address untouched; a scripted departure is held back
    // on its card, whose button opens the address in the user's browser.
    void linkiStrony()
    {
        PowlokaWidok* p = app->powloka();
        Przegladaj* w = przegladarka();
        QVERIFY(stronaWejscia());
        QVERIFY(Delegat::wspolny());
        QSignalSpy linki(Delegat::wspolny(), &Delegat::link);
        QVERIFY(pomoc::kliknijWStronie(w, "fenk"));
        QTRY_COMPARE_WITH_TIMEOUT(linki.size(), 1, 10000);
        QCOMPARE(linki.first().first().toUrl().scheme(), QString("x-fenk"));
        QCOMPARE(w->url().path(), QString("/brosk/czlek"));

        // The page leaves by script: held back on the foreign card, whose
        // button opens the address in the user's browser.
        QVERIFY(pomoc::kliknijWStronie(w, "odjazd"));
        QTRY_COMPARE_WITH_TIMEOUT(p->przegladaj()->pokazana(), PrzegladajWidok::Warstwa::obcyAdres, 15000);
        QCOMPARE(p->przegladaj()->stan().obcyAdres().value_or(QUrl()), QUrl("https://example.com/odjazd"));
        zrzut("obcy-adres");
        QPushButton* otworz = przyciskWarstwy(Opis::otworzWPrzegladarce);
        QVERIFY(otworz);
        otworz->click();
        QVERIFY(otwarte.contains(QUrl("https://example.com/odjazd")));
        QCOMPARE(p->przegladaj()->pokazana(), PrzegladajWidok::Warstwa::brak);
    }

    // A refused page: one silent refresh, then its card.
    void odmowaStrony()
    {
        PowlokaWidok* p = app->powloka();
        Przegladaj* w = przegladarka();
        QVERIFY(stronaWejscia());
        const int od = standin->nastepnyWpis();
        QVERIFY(pomoc::kliknijWStronie(w, "zakazane"));
        QTRY_COMPARE_WITH_TIMEOUT(p->przegladaj()->pokazana(), PrzegladajWidok::Warstwa::blad, 30000);
        QCOMPARE(p->przegladaj()->stan().blad().value_or(QString()),
                 L(QStringLiteral("powloka.the_server_refused_access"), {403}));
        int odmowy = 0;
        for (const auto& z : standin->dziennik(od, "okno.reduz.test"))
            odmowy += z.toObject().value("sciezka").toString() == "/brosk/403";
        QCOMPARE(odmowy, 2);   // the page, and once more after the refresh
        zrzut("odmowa-strony");
        QVERIFY(stronaWejscia());
        QTRY_COMPARE_WITH_TIMEOUT(p->przegladaj()->pokazana(), PrzegladajWidok::Warstwa::brak, 10000);
    }

    // A page without a brand contract: the top bar warns that the brand is
    // not measured.
    void bezKontraktu()
    {
        GornyPasek* g = pasek();
        QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::lore, 15000);
        QTRY_VERIFY(!g->ostrzezenie()->isVisible());
        QVERIFY(!standin->steruj("/scenariusz", {{"okno", QJsonObject{{"nav", QJsonValue::Null}}}}).isEmpty());
        QVERIFY(stronaWejscia());
        QTRY_COMPARE_WITH_TIMEOUT(Marka::biezaca().rodzaj(), Marka::Stan::Rodzaj::niezmierzony, 15000);
        QTRY_VERIFY(g->ostrzezenie()->isVisible());
        QVERIFY(!g->ostrzezenieTekst()->text().isEmpty());
        zrzut("bez-kontraktu");
    }

    // The description now names a minimum above this build: the next check
    // forces the update, which asks to move into Applications first, and the
    // update card covers the browser with that message.
    void wymuszonaAktualizacja()
    {
        Skorupa& s = Skorupa::wspolna();
        s.ustawPanel(std::nullopt);
        QVERIFY(!standin->steruj("/scenariusz", {{"pobieranie", QJsonObject{{"wersja", QJsonObject{
                    {"wersja", "9.9"}, {"numer", 999}, {"minimalna", 500}, {"plik", "Reduz-9.9.zip"},
                    {"sha256", QString(64, u'0')}}}}}})
                     .isEmpty());
        s.sprawdzAktualizacje();
        QTRY_VERIFY_WITH_TIMEOUT(s.ponizejMinimalnej(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(s.bladAktualizacji().value_or(QString()),
                                  L("powloka.move_reduz_to_applications_first"), 30000);
        PrzegladajWidok* p = app->powloka()->przegladaj();
        QTRY_COMPARE(p->pokazana(), PrzegladajWidok::Warstwa::aktualizacja);
        QStringList teksty;
        for (QLabel* l : p->warstwaWidok()->findChildren<QLabel*>())
            if (l->isVisible())
                teksty << l->text();
        QVERIFY2(teksty.contains(L("powloka.move_reduz_to_applications_first")), qPrintable(teksty.join(" | ")));
        zrzut("wymuszona-aktualizacja");
    }

    // The error line asks to move first, beside the download-page button,
    // which opens the download page in the browser. The badge came as the
    // launcher-entry signal. Then Move: the copy in Applications, the origin
    // in the Trash, the relaunch and the end.
    void aktualizacjaIPrzeniesienie()
    {
        PowlokaWidok* p = app->powloka();
        QVERIFY(p && p->pasekAktualizacji());
        QTRY_VERIFY(p->pasekAktualizacji() && p->pasekAktualizacji()->blad());
        QCOMPARE(p->pasekAktualizacji()->blad()->tekst(), L("powloka.move_reduz_to_applications_first"));
        QList<MalyPrzycisk*> przyciski = p->pasekAktualizacji()->findChildren<MalyPrzycisk*>();
        QCOMPARE(przyciski.size(), 2);
        QCOMPARE(przyciski.first()->opis(), Opis(Opis::pobierzAktualizacje));
        zrzut("najpierw-przenies");
        przyciski.first()->click();
        QVERIFY(otwarte.contains(QUrl("https://pobieranie.reduz.test/")));

        QTRY_VERIFY_WITH_TIMEOUT(!odznaki.isEmpty(), 60000);
        QCOMPARE(odznaki.first(),
                 platforma::OdznakaLinux::adresAplikacji(platforma::OdznakaLinux::idTejAplikacji()));

        QVERIFY(p->pasekPrzeniesienia());
        p->pasekPrzeniesienia()->findChild<MalyPrzycisk*>()->click();
        QVERIFY(QFileInfo::exists(aplikacje + "/Reduz.app/Contents/Info.plist"));
        QVERIFY(!QFileInfo::exists(pakiet));
        QVERIFY(QFileInfo::exists(dom + "/.local/share/Trash/files/Reduz.app/Contents/Info.plist"));
        QCOMPARE(Skorupa::wspolna().komunikat(), std::nullopt);
        QCOMPARE(zakonczenia, 1);
        QFile f(rejestr);
        QTRY_VERIFY(f.exists() && f.size() > 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString zapis = QString::fromUtf8(f.readAll()).trimmed();
        QVERIFY2(zapis.endsWith(" | " + aplikacje + "/Reduz.app") && !zapis.contains("--start-w-tle"), qPrintable(zapis));
    }

    void cleanupTestCase()
    {
        Delegat::ustawAlert({});
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        app.reset();
        standin.reset();
        platforma::Foldery::ustawProgramySystemowe({});
    }
};

int main(int argc, char** argv)
{
    pomoc::przygotujSilnikWeb();
    // A session bus of the test's own, for the badge's signal.
    pid_t szyna = 0;
    if (FILE* d = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r")) {
        char adres[1024] = {}, pid[64] = {};
        if (fgets(adres, sizeof adres, d) && fgets(pid, sizeof pid, d)) {
            QByteArray a(adres);
            qputenv("DBUS_SESSION_BUS_ADDRESS", a.trimmed());
            szyna = pid_t(QByteArray(pid).trimmed().toInt());
        }
        pclose(d);
    }
    // The link scheme by name: the bundle is set only later.
    Przegladaj::zarejestrujSchemat("x-fenk");
    int wynik = 0;
    {
        QApplication a(argc, argv);
        a.setQuitOnLastWindowClosed(false);
        TestDroga t;
        wynik = QTest::qExec(&t, argc, argv);
    }
    if (szyna > 0)
        ::kill(szyna, SIGTERM);
    return wynik;
}

#include "test_droga.moc"
