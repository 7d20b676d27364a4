// The installer's whole road in the real application, against the stand-ins:
// sign-in on the access service's page, the list, the assistant picker, the
// coupon wait, the installer log and the done stage, with a workshop on disk.
// The application runs from the Downloads folder of the test's home and the
// download host offers a newer build: after sign-in both notices show, the
// update asks to move first, the badge reaches the test's own session bus, and
// the move puts the copy into Applications and the origin into the Trash.
// A screenshot of every stage lands in the build folder (tests/zrzuty/).
#include "Fenk.h"
#include "KartaFenka.h"
#include "Logowanie.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "PowlokaWidok.h"
#include "PrzyciskZOpisem.h"
#include "ReduzApp.h"
#include "Stan.h"
#include "Widok.h"

#include <platforma/Foldery.h>
#include <platforma/Odznaka.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Standin.h>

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
#include <QToolButton>
#include <QWebEngineView>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

bool uruchom(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestDroga : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    std::unique_ptr<pomoc::Standin> standin;
    std::unique_ptr<ReduzApp> app;
    QString dom, pakiet, aplikacje, rejestr;
    QList<QUrl> otwarte;            // what the user's browser was asked to open
    QStringList odznaki;            // the launcher-entry signals on the session bus
    int zakonczenia = 0;            // the application asked to end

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
        QPixmap p = o.screen()->grabWindow(o.winId());
        if (p.isNull())
            p = o.grab();
        QVERIFY(p.save(folder + "/droga-" + nazwa + ".png"));
    }

    Etap::Rodzaj etap() const { return app->model().etap().rodzaj; }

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
            {"odbior", QJsonObject{{"oczekiwania", 1}}}}));
        qputenv("SSL_CERT_FILE", standin->ca().toUtf8());   // the installer script's download

        // The web engine trusts the stand-in's authority through this HOME's NSS database.
        QVERIFY(uruchom("certutil", {"-d", "sql:" + dom + "/.pki/nssdb", "-N", "--empty-password"}));
        QVERIFY(uruchom("certutil", {"-d", "sql:" + dom + "/.pki/nssdb", "-A", "-t", "C,,", "-n", "standin",
                                     "-i", standin->ca()}));

        // The application runs from Downloads; the download host offers a newer build.
        pakiet = pomoc::pakietZeSmakiem(platforma::Foldery::pobrane(dom), pomoc::smakStandin());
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

        app = std::make_unique<ReduzApp>(QStringList{"Reduz"});
    }

    void droga()
    {
        Model& m = app->model();
        QCOMPARE(app->okno().windowTitle(), QStringLiteral("Reduz"));
        QTRY_VERIFY_WITH_TIMEOUT(etap() != Etap::Rodzaj::narzedzia, 60000);
        if (etap() == Etap::Rodzaj::brakNarzedzi)
            QFAIL(qPrintable(QStringLiteral("developer tools not found: ") + m.narzedziaPowod()));
        QTRY_COMPARE_WITH_TIMEOUT(etap(), Etap::Rodzaj::logowanie, 60000);

        // The access service's sign-in page is in the view; submit its form.
        Logowanie* l = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((l = app->okno().findChild<Logowanie*>()) != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(l->widok()->url().host(), QString("access.reduz.test"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!l->widok()->title().isEmpty(), 10000);
        zrzut("logowanie");
        l->widok()->page()->runJavaScript("document.getElementById('zaloguj').click();");

        QTRY_COMPARE_WITH_TIMEOUT(etap(), Etap::Rodzaj::lista, 30000);
        QCOMPARE(m.email(), QString("ala@reduz.test"));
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

    // Update from Downloads: the error line asks to move first, beside the
    // download-page button, which opens the download page in the browser.
    // The badge came as the launcher-entry signal. Then Move: the copy in
    // Applications, the origin in the Trash, the relaunch and the end.
    void aktualizacjaIPrzeniesienie()
    {
        PowlokaWidok* p = app->powloka();
        QVERIFY(p && p->pasekAktualizacji());
        QList<MalyPrzycisk*> przyciski = p->pasekAktualizacji()->findChildren<MalyPrzycisk*>();
        QCOMPARE(przyciski.size(), 1);
        QCOMPARE(przyciski.first()->opis(), Opis(Opis::zaktualizuj));
        przyciski.first()->click();
        QTRY_VERIFY(p->pasekAktualizacji() && p->pasekAktualizacji()->blad());
        QCOMPARE(p->pasekAktualizacji()->blad()->tekst(), L("powloka.move_reduz_to_applications_first"));
        przyciski = p->pasekAktualizacji()->findChildren<MalyPrzycisk*>();
        QCOMPARE(przyciski.size(), 2);
        QCOMPARE(przyciski.first()->opis(), Opis(Opis::pobierzAktualizacje));
        zrzut("najpierw-przenies");
        przyciski.first()->click();
        QCOMPARE(otwarte, QList<QUrl>{QUrl("https://pobieranie.reduz.test/")});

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
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        app.reset();
        standin.reset();
        platforma::Foldery::ustawProgramySystemowe({});
    }
};

int main(int argc, char** argv)
{
    // A real window under Xvfb: the web engine does not draw offscreen.
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
