// The application delegate in this process: the status-bar menu and its
// actions, the doors of links, reopening, the first start with a fake or the
// real xdg-mime, the refresh of our desktop file, the needs notices, and the
// desktop notifier against a recording Notifications service on a private bus
// and against a real notification server on an X server of the test's own.
#include <Delegat.h>
#include <Handler.h>
#include <Model.h>
#include <Napisy.h>
#include <Panel.h>
#include <Potrzeby.h>
#include <Powloka.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Procesy.h>
#include <pomoc/WlasnyEkran.h>

#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>
#include <platforma/PowiadomieniaPulpitu.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One call to the alert hook, kept as plain values. The labels stay in the order given, so the
// index the hook returns picks one of them: in pierwszyStart 0 stands for the move to the Trash
// and 1 for keeping the application.
struct Alert {
    QString tytul, tekst;
    QStringList przyciski;
};

// A Notifications service of the test's own: records every notice.
class Zapisywacz : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The answer to GetCapabilities. A test fills it before the object goes on the bus, so the
    // first question already gets the row's list.
    QStringList mozliwosci;
    // Counts the questions, so that notifier can demand one question for three notices.
    int pytania = 0;
    // Each entry holds the eight arguments of one Notify call in the order of its signature. The
    // tests read them by position: 3 is the summary, 4 the body, 6 the hints, 7 the timeout.
    QList<QVariantList> notyfikacje;

public slots:
    // Qt exports slots under their C++ names, so these two must keep the exact spelling the
    // notification interface uses, against the naming style of the rest.
    QStringList GetCapabilities()
    {
        ++pytania;
        return mozliwosci;
    }
    // The parameter types make up the D-Bus signature of the method. With another type or order
    // here a client's call would no longer match, and the notice would not be recorded.
    uint Notify(const QString& aplikacja, uint zastepuje, const QString& ikona, const QString& tytul,
                const QString& tresc, const QStringList& akcje, const QVariantMap& wskazowki, int czas)
    {
        notyfikacje.append(QVariantList{aplikacja, zastepuje, ikona, tytul, tresc, akcje, wskazowki, czas});
        // The id is the length of the list after the append: the first notice gets 1, the second
        // 2. Zero never goes out, since in this protocol it means "no notice" when sent as the one
        // to replace.
        return uint(notyfikacje.size());
    }
};

using pomoc::PrywatnaMagistrala;

// Builds a status file with exactly one need, which differs between calls only in its description.
// It carries no fingerprint; a test that rewrites the file after a check has to copy
// "odcisk_potrzeb" over itself.
QByteArray stanZPotrzeba(const QString& opis)
{
    QJsonObject o;
    o.insert(QStringLiteral("potrzeby"),
             QJsonArray{QJsonObject{{"fenk", "alfa"}, {"opis", opis}, {"klik", false}}});
    return QJsonDocument(o).toJson();
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls each test once per row of
// its _data twin. The tests share one process and so its static hooks, main bundle, environment
// and the single Skorupa; a test that changes one of these sets it back at its end, because the
// next one starts from what it finds.
class TestDelegat : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The home folder of the test, and the bundle that counts as the main one between tests. A
    // test that switches the main bundle restores this one.
    QString dom, pakiet;
    // Filled by the hook set in initTestCase. It is not emptied between rows by itself, so a test
    // that counts alerts clears it first.
    QList<Alert> alerty;
    // The button index the hook answers with. It is read at the time of the alert, so it must be
    // set before the delegate is run.
    int wyborAlertu = 1;
    // The recorder that takes the place of the desktop notifier. It lives for the whole run, so
    // potrzeby and zegarPotrzeb clear its list before they count.
    std::shared_ptr<platforma::PowiadomieniaZapis> zapis;

    // QSettings cannot be copied; returning it by value works because the object is built directly
    // in the caller's place. Keep it a single return expression.
    QSettings ustawienia() const { return QSettings(QSettings::UserScope, Model::identyfikator()); }

    // A fake xdg-mime: records its arguments; "default" exits with `kodUstaw`,
    // "query" prints `zapytanie`.
    QString fake(int kodUstaw, const QString& zapytanie)
    {
        const QString p = tmp.path() + QStringLiteral("/xdg-mime-fake");
        // The "$*" joins the arguments of a call with blanks, so one call makes one line of the
        // log and the number of lines is the number of calls. The log path and the answer stand
        // between single quotes in the script, so neither may contain a single quote.
        const QByteArray skrypt = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(tmp.path())
            + "/xdg-mime.log'\ncase \"$1\" in\n default) exit " + QByteArray::number(kodUstaw) + ";;\n query) echo '"
            + zapytanie.toUtf8() + "';;\nesac\n";
        QFile::remove(p);
        pomoc::zapisz(p, skrypt);
        // The script is started as a program, so it needs the execute bit besides read and write.
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The log is appended to by the script; without this removal the calls of the previous row
        // would count in the next one.
        QFile::remove(tmp.path() + QStringLiteral("/xdg-mime.log"));
        return p;
    }

private slots:
    // The environment comes first, then the bundle, then the hooks: what is built later should
    // already see the test's home instead of the user's.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dom = tmp.path() + QStringLiteral("/dom");
        QVERIFY(QDir().mkpath(dom));
        pomoc::ustawDomTestu(dom);
        // Child processes inherit this too, so the real xdg-mime run by prawdziweXdgMime works on
        // the data folder of the test and leaves the user's link handlers alone.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dom + QStringLiteral("/.local/share")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path() + QStringLiteral("/run")));
        // The mode of a new folder depends on the umask, while a runtime directory has to be open
        // to its owner alone, hence the explicit 0700 that follows.
        QDir().mkpath(tmp.path() + QStringLiteral("/run"));
        ::chmod(QFile::encodeName(tmp.path() + QStringLiteral("/run")).constData(), 0700);
        pakiet = pomoc::pakietZeSmakiem(tmp.path() + QStringLiteral("/Aplikacje"), {});
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        // Answers at once instead of showing a dialog, which would wait for a click that nobody
        // makes. The hook is static and captures this object, so cleanupTestCase has to take it
        // out again.
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList& p) {
            alerty.append({t, x, p});
            return wyborAlertu;
        });
        zapis = std::make_shared<platforma::PowiadomieniaZapis>();
        platforma::PowiadomieniaPulpitu::ustawDlaTestow(zapis);
    }

    // These hooks are static and outlast the tests, while some of them hold references to this
    // object or to locals of a test. Clearing them leaves nothing that points into objects already
    // gone.
    void cleanupTestCase()
    {
        Delegat::ustawAlert({});
        platforma::PowiadomieniaPulpitu::ustawDlaTestow({});
        platforma::Narzedzia::przywroc();
        Skorupa::ustawBudowanieOkna({});
    }

    // The menu lists the installed fenki at every opening, each item once.
    void menu_data()
    {
        QTest::addColumn<QStringList>("foldery");
        QTest::addColumn<QStringList>("pliki");
        QTest::addColumn<QStringList>("fenki");
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{};
        // The folders are given out of order, so the row also checks the sorting: zeta, alfa must
        // come out as alfa, zeta.
        QTest::newRow("several") << QStringList{"zeta", "alfa"} << QStringList{} << QStringList{"alfa", "zeta"};
        // Of five entries one survives: a leading dot, a capital letter and a leading digit each
        // rule a folder out, and "plik" has a fitting name but is a file.
        QTest::newRow("hidden, bad names and files left out")
            << QStringList{".ukryty", "Duzy", "9x", "ok"} << QStringList{"plik"} << QStringList{"ok"};
    }
    void menu()
    {
        QFETCH(QStringList, foldery);
        QFETCH(QStringList, pliki);
        QFETCH(QStringList, fenki);
        QTemporaryDir fenkDom;
        for (const QString& f : foldery)
            QVERIFY(QDir(fenkDom.path()).mkdir(f));
        for (const QString& p : pliki)
            QVERIFY(pomoc::zapisz(fenkDom.path() + u'/' + p, "x"));
        // Set before the menu is filled, since the entries must come from this folder.
        qputenv("FENK_DOM", QFile::encodeName(fenkDom.path()));
        Delegat d(QStringList{});
        QList<std::tuple<QString, std::optional<QString>, QStringList>> sesje;
        // Stands in for starting a session and keeps the three arguments, so the end of the test
        // can check what choosing an entry passes on.
        d.zamiennikUruchom = [&](const QString& f, const std::optional<QString>& k, const QStringList& p) {
            sesje.append({f, k, p});
        };
        int zrzuty = 0;
        d.zamiennikZrzutu = [&] { ++zrzuty; };
        QMenu m;
        // Both rounds use the same QMenu. The count of five in the second one shows that an update
        // replaces the old entries; adding to them would give ten.
        for (int otwarcie = 0; otwarcie < 2; ++otwarcie) {
            d.menuNeedsUpdate(&m);
            const QList<QAction*> a = m.actions();
            // The separator counts as an action: submenu, clip, separator, install, quit.
            QCOMPARE(a.size(), 5);
            QCOMPARE(a[0]->text(), L("zapytaj.open_session"));
            QMenu* sub = a[0]->menu();
            QVERIFY(sub);
            QStringList tytuly, dane;
            for (QAction* x : sub->actions()) {
                tytuly << x->text();
                // The name travels in the action's data, which is what otworzSesje reads; the
                // title is only for the eye. Both are compared so that they cannot drift apart.
                dane << x->data().toString();
            }
            // With no fenk the submenu still has one entry, a disabled one without data, so the
            // user sees a reason instead of an empty menu.
            if (fenki.isEmpty()) {
                QCOMPARE(tytuly, QStringList{L("zapytaj.no_fenk_installed")});
                QVERIFY(!sub->actions().first()->isEnabled());
                QVERIFY(!sub->actions().first()->data().isValid());
            } else {
                QCOMPARE(tytuly, fenki);
                QCOMPARE(dane, fenki);
            }
            QCOMPARE(a[1]->text(), L("zapytaj.ask_about_a_screen_clip"));
            QCOMPARE(a[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_Z));
            QVERIFY(a[2]->isSeparator());
            QCOMPARE(a[3]->text(), L("zapytaj.install_another_fenk"));
            QCOMPARE(a[4]->text(), L("zapytaj.quit_reduz"));
            QCOMPARE(a[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
            // A fenk installed meanwhile shows at the next opening.
            if (otwarcie == 0 && !fenki.isEmpty()) {
                // Changes the folder between the two openings: alfa, zeta becomes alfa, nowy,
                // zeta, and ok becomes nowy, ok. The row without fenki skips this and sees the
                // placeholder twice.
                QVERIFY(QDir(fenkDom.path()).mkdir("nowy"));
                fenki << "nowy";
                fenki.sort();
            }
        }
        // Choosing a fenk opens its session with no ticket and no files;
        // the clip entry asks about a clip.
        if (!fenki.isEmpty()) {
            // The actions are fetched again, because the second update replaced those of the
            // first. In the row that began with ok the first entry is by now nowy.
            m.actions()[0]->menu()->actions().first()->trigger();
            QCOMPARE(sesje.size(), 1);
            QCOMPARE(std::get<0>(sesje[0]), fenki.first());
            QCOMPARE(std::get<1>(sesje[0]), std::nullopt);
            QCOMPARE(std::get<2>(sesje[0]), QStringList{});
        } else {
            // Triggering the disabled placeholder must not reach the session hook.
            m.actions()[0]->menu()->actions().first()->trigger();
            QCOMPARE(sesje.size(), 0);
        }
        m.actions()[1]->trigger();
        QCOMPARE(zrzuty, 1);
        qunsetenv("FENK_DOM");
    }

    // The number, the URL and the byte array could all be turned into text by QVariant::toString.
    // The rows expect them to be refused, so the check has to be on the stored type and not on
    // whether a conversion succeeds.
    void otworzSesje_data()
    {
        QTest::addColumn<QVariant>("dane");
        QTest::addColumn<bool>("otwiera");
        QTest::newRow("text") << QVariant(QStringLiteral("alfa")) << true;
        QTest::newRow("number") << QVariant(7) << false;
        QTest::newRow("URL") << QVariant(QUrl(QStringLiteral("x-fenk://alfa"))) << false;
        QTest::newRow("byte array") << QVariant(QByteArray("alfa")) << false;
        QTest::newRow("none") << QVariant() << false;
    }
    void otworzSesje()
    {
        QFETCH(QVariant, dane);
        QFETCH(bool, otwiera);
        Delegat d(QStringList{});
        QStringList otwarte;
        d.zamiennikUruchom = [&](const QString& f, const std::optional<QString>&, const QStringList&) { otwarte << f; };
        // The title is "alfa" in each row, so an implementation that fell back on the title would
        // open a session in the rows that must open none.
        QAction a(QStringLiteral("alfa"));
        a.setData(dane);
        d.otworzSesje(&a);
        // A null action must be ignored; had it opened anything, the list compared below would be
        // one longer than expected.
        d.otworzSesje(nullptr);
        QCOMPARE(otwarte, otwiera ? QStringList{dane.toString()} : QStringList{});
    }

    // Install another fenk: the install panel, unless a link proposed a fenk.
    void pokazOkno_data()
    {
        QTest::addColumn<std::optional<QString>>("proponowany");
        QTest::addColumn<std::optional<Panel>>("panel");
        QTest::newRow("nothing proposed") << std::optional<QString>() << std::optional<Panel>(Panel::doinstaluj);
        QTest::newRow("a fenk proposed") << std::optional<QString>(QStringLiteral("alfa"))
                                         << std::optional<Panel>(Panel::ustawienia);
    }
    void pokazOkno()
    {
        QFETCH(std::optional<QString>, proponowany);
        QFETCH(std::optional<Panel>, panel);
        // The same instance serves the whole process, so the proposal and the panel set here would
        // leak into later tests without the reset at the end.
        Skorupa& s = Skorupa::wspolna();
        s.ustawProponowanyFenk(proponowany);
        // Starting from ustawienia makes the two rows tell apart: with nothing proposed the panel
        // has to change to doinstaluj, with a proposal it has to stay as it was.
        s.ustawPanel(Panel::ustawienia);
        int zbudowane = 0;
        Skorupa::ustawBudowanieOkna([&] { ++zbudowane; });
        Delegat d(QStringList{});
        d.pokazOkno();
        // Waits with the event loop running, so the window may be asked for at once or by a queued
        // call.
        QTRY_COMPARE(zbudowane, 1);
        QCOMPARE(s.panel(), panel);
        Skorupa::ustawBudowanieOkna({});
        s.ustawProponowanyFenk(std::nullopt);
        s.ustawPanel(std::nullopt);
    }

    // Reopening: with a visible window nothing changes; without one the
    // hidden window comes back, and with none left a new one is built.
    void reopen_data()
    {
        QTest::addColumn<QString>("okno");
        QTest::addColumn<bool>("widoczne");
        QTest::addColumn<bool>("pokazane");
        QTest::addColumn<int>("zbudowane");
        QTest::newRow("visible window") << "widoczne" << true << true << 0;
        QTest::newRow("hidden window") << "ukryte" << false << true << 0;
        // The argument wins over the real state: told that a window is visible, the delegate
        // leaves the hidden one hidden and builds none.
        QTest::newRow("hidden window, platform says visible") << "ukryte" << true << false << 0;
        // Here the expected visibility is not used, as there is no window to ask; the count of
        // built windows carries the check.
        QTest::newRow("no window") << "brak" << false << false << 1;
    }
    void reopen()
    {
        QFETCH(QString, okno);
        QFETCH(bool, widoczne);
        QFETCH(bool, pokazane);
        QFETCH(int, zbudowane);
        int z = 0;
        Skorupa::ustawBudowanieOkna([&] { ++z; });
        // Stays null in the "brak" row. The hidden window is created but never shown, and so still
        // exists among the application's widgets.
        std::unique_ptr<QMainWindow> w;
        if (okno != "brak") {
            w = std::make_unique<QMainWindow>();
            if (okno == "widoczne")
                w->show();
        }
        Delegat d(QStringList{});
        // The answer is true in each row, whether or not a window had to be brought back.
        QVERIFY(d.applicationShouldHandleReopen(widoczne));
        if (w)
            QCOMPARE(w->isVisible(), pokazane);
        QCOMPARE(z, zbudowane);
        Skorupa::ustawBudowanieOkna({});
    }

    // The open-URL door lets only the flavour's scheme through, in order;
    // links wait while this copy gives way.
    void otworzAdresy_data()
    {
        QTest::addColumn<QStringList>("adresy");
        QTest::addColumn<QStringList>("przyjete");
        QTest::newRow("own scheme in order") << QStringList{"x-fenk://b", "x-fenk://a"} << QStringList{"x-fenk://b", "x-fenk://a"};
        // QUrl lower-cases the scheme while parsing, so the link is accepted and also comes out
        // with x-fenk in small letters.
        QTest::newRow("scheme compared lower-cased") << QStringList{"X-FENK://c"} << QStringList{"x-fenk://c"};
        // "x-fenkx" begins with the right scheme and is still dropped: the whole scheme is
        // compared, not a prefix.
        QTest::newRow("other schemes dropped")
            << QStringList{"https://x.test/", "x-fenkx://a", "file:///etc/passwd", "x-fenk://d"} << QStringList{"x-fenk://d"};
        // "x-fenk" without a colon and the text with a leading slash both parse as a path with no
        // scheme, and the empty text gives an empty URL.
        QTest::newRow("no scheme dropped") << QStringList{"x-fenk", "/x-fenk://a", ""} << QStringList{};
    }
    void otworzAdresy()
    {
        QFETCH(QStringList, adresy);
        QFETCH(QStringList, przyjete);
        Delegat d(QStringList{});
        // A value here, even an empty Kopia, means that this copy is giving way to another. Links
        // then gather in czekajaceLinki, where the test can read them, and are not acted on.
        d.ustepujeDo = platforma::Kopie::Kopia{};
        QList<QUrl> u;
        for (const QString& a : adresy)
            u << QUrl(a);
        d.application(u);
        QStringList wynik;
        for (const QUrl& x : d.czekajaceLinki)
            wynik << x.toString();
        QCOMPARE(wynik, przyjete);
        // Links through this door do not mark the start as caused by a link; zdarzenieURL does.
        QVERIFY(!d.startZLinku);
    }

    // The door of a link that started the application takes every scheme and
    // marks the start as caused by a link.
    void zdarzenieURL_data()
    {
        QTest::addColumn<QString>("adres");
        QTest::addColumn<bool>("przyjety");
        QTest::newRow("own scheme") << "x-fenk://sesja?fenk=a" << true;
        // The same address is dropped by application() in the test above; this door does not look
        // at the scheme.
        QTest::newRow("any scheme") << "https://x.test/" << true;
        // A blank in the host part makes the URL invalid, so it is neither queued nor taken as the
        // cause of the start.
        QTest::newRow("not a URL") << "x-fenk://a b%zz" << false;
        QTest::newRow("empty") << "" << false;
    }
    void zdarzenieURL()
    {
        QFETCH(QString, adres);
        QFETCH(bool, przyjety);
        Delegat d(QStringList{});
        d.ustepujeDo = platforma::Kopie::Kopia{};
        d.zdarzenieURL(adres);
        // The queue and the mark go together: a refused address must leave both untouched.
        QCOMPARE(d.czekajaceLinki.size(), przyjety ? 1 : 0);
        QCOMPARE(d.startZLinku, przyjety);
    }

    // The first start: the flag is set whatever the registration gives; the
    // old application's alert only after a registration that took, with
    // X-Fenk.app present; its first button moves it to the Trash.
    void pierwszyStart_data()
    {
        // "kod" is the exit code of the fake's "default" call, "zapytanie" its answer to "query",
        // and "wybor" the index of the button pressed. In rows where no alert is expected the last
        // one has no effect.
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("zapytanie");
        QTest::addColumn<bool>("stara");
        QTest::addColumn<bool>("flagaPrzed");
        QTest::addColumn<int>("wybor");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("wKoszu");
        const QString nasz = QStringLiteral("pl.reduz.Reduz.desktop");
        QTest::newRow("registered, old app, to the Trash") << 0 << nasz << true << false << 0 << true << true;
        QTest::newRow("registered, old app, kept") << 0 << nasz << true << false << 1 << true << false;
        QTest::newRow("registered, no old app") << 0 << nasz << false << false << 0 << false << false;
        QTest::newRow("xdg-mime fails") << 1 << nasz << true << false << 0 << false << false;
        // Exit code 0 alone is not enough: the registration counts as taken only if the query then
        // names our desktop file.
        QTest::newRow("another handler answers") << 0 << "inny.desktop" << true << false << 0 << false << false;
        QTest::newRow("not the first start") << 0 << nasz << true << true << 0 << false << false;
    }
    void pierwszyStart()
    {
        QFETCH(int, kod);
        QFETCH(QString, zapytanie);
        QFETCH(bool, stara);
        QFETCH(bool, flagaPrzed);
        QFETCH(int, wybor);
        QFETCH(bool, alert);
        QFETCH(bool, wKoszu);
        // Set before the delegate exists, so no call can reach the real xdg-mime.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::xdgMime, fake(kod, zapytanie));
        {
            // The block destroys the QSettings object before the delegate starts, which writes the
            // change out. The flag is removed first because the previous row has left it set.
            QSettings s = ustawienia();
            s.remove(QStringLiteral("pierwszyStartZrobiony"));
            if (flagaPrzed)
                s.setValue(QStringLiteral("pierwszyStartZrobiony"), true);
        }
        const QString app = dom + QStringLiteral("/Applications/X-Fenk.app");
        // The folder is made anew in each row, as an earlier row may have left it or moved it to
        // the Trash.
        QDir(app).removeRecursively();
        if (stara)
            QVERIFY(pomoc::zapisz(app + QStringLiteral("/Contents/Info.plist"), "<plist/>"));
        alerty.clear();
        wyborAlertu = wybor;
        {
            Delegat d(QStringList{});
            d.pierwszyStart();
            // Gives work queued by the first start time to run while the delegate still exists; at
            // the end of the block it is destroyed.
            QTest::qWait(50);
            QCoreApplication::processEvents();
        }
        QCOMPARE(ustawienia().value(QStringLiteral("pierwszyStartZrobiony")).toBool(), true);
        QCOMPARE(alerty.size(), alert ? 1 : 0);
        if (alert) {
            QCOMPARE(alerty[0].tytul, L("zapytaj.remove_the_old_xfenkapp"));
            QCOMPARE(alerty[0].tekst, L("zapytaj.reduz_now_opens_xfenk_links"));
            QCOMPARE(alerty[0].przyciski, (QStringList{L("zapytaj.move_to_trash"), L("zapytaj.keep")}));
        }
        // The old application remains only if it was there and was not thrown away: with stara
        // true and wKoszu true this gives false, with wKoszu false it gives true.
        QCOMPARE(QFileInfo::exists(app), stara && !wKoszu);
        const QStringList wywolania = pomoc::liniePliku(tmp.path() + QStringLiteral("/xdg-mime.log"));
        if (flagaPrzed) {
            // With the flag already set, xdg-mime must not be called at all.
            QCOMPARE(wywolania, QStringList{});
        } else {
            // value(0) gives an empty text for an empty log, so a missing call shows as a failed
            // comparison instead of an out-of-range access.
            QCOMPARE(wywolania.value(0), QStringLiteral("default pl.reduz.Reduz.desktop x-scheme-handler/x-fenk"));
            // A successful registration is followed by the query, which makes two lines; after a
            // failed one the query is left out and one line remains.
            QCOMPARE(wywolania.size(), kod == 0 ? 2 : 1);
        }
        // Later tests work with the real xdg-mime, so the path of the fake must not stay set.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::xdgMime, {});
    }

    // Every start rewrites our desktop file when it names another executable;
    // a path that needs quoting is reached through our link.
    void odswiezenie_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("przezLink");
        QTest::newRow("plain path") << "Aplikacje" << false;
        QTest::newRow("path with a blank") << "Moje Aplikacje" << true;
    }
    void odswiezenie()
    {
        QFETCH(QString, folder);
        QFETCH(bool, przezLink);
        const QString p = folder == "Aplikacje" ? pakiet : pomoc::pakietZeSmakiem(tmp.path() + u'/' + folder, {});
        QVERIFY(!p.isEmpty());
        // The expected executable depends on the main bundle, so it is switched before the
        // refresh.
        platforma::Pakiet::ustawGlowny(p);
        const QString plik = Handler::plik(QStringLiteral("pl.reduz.Reduz"));
        // Starts from a desktop file that is ours but names an executable in another place, the
        // case in which a rewrite is due.
        QVERIFY(pomoc::zapisz(plik, Handler::plikPulpitu("Reduz", "/stare/miejsce/Reduz", "x-fenk")));
        const QString exe = p + QStringLiteral("/Contents/MacOS/Reduz");
        QVERIFY(Handler::odswiez());
        QFile f(plik);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the program path is read back, so the comparison does not depend on the rest of the
        // desktop file.
        const QString exec = Handler::execZ(f.readAll());
        if (przezLink) {
            // The link has a fixed name in the data folder and so no blank from the bundle's path.
            // Its target must be the real executable, since a link left over from another bundle
            // would start the wrong one.
            QCOMPARE(exec, Handler::dane() + QStringLiteral("/pl.reduz.Reduz/Reduz"));
            QCOMPARE(QFileInfo(exec).symLinkTarget(), exe);
        } else {
            QCOMPARE(exec, exe);
        }
        // Already right: left alone.
        QVERIFY(!Handler::odswiez());
        platforma::Pakiet::ustawGlowny(pakiet);
        QFile::remove(plik);
        // No desktop file of ours: none is made.
        QVERIFY(!Handler::odswiez());
        QVERIFY(!QFileInfo::exists(plik));
    }

    // The real xdg-mime: the desktop file passes validation and the query
    // names it, also from a bundle path with a blank.
    void prawdziweXdgMime_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain path") << "Aplikacje";
        QTest::newRow("path with a blank") << "Moje Aplikacje";
    }
    void prawdziweXdgMime()
    {
        QFETCH(QString, folder);
        if (QStandardPaths::findExecutable("xdg-mime").isEmpty() || QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("xdg-utils or desktop-file-utils are not installed (scripts/przygotuj.sh installs them)");
        // The suffix keeps these bundles apart from those the earlier tests made in folders of the
        // same names.
        const QString p = pomoc::pakietZeSmakiem(tmp.path() + u'/' + folder + QStringLiteral("-x"), {});
        platforma::Pakiet::ustawGlowny(p);
        QVERIFY(Handler::ustawSiebie());
        const QString plik = Handler::plik(QStringLiteral("pl.reduz.Reduz"));
        QProcess v;
        v.start(QStringLiteral("desktop-file-validate"), {plik});
        QVERIFY(v.waitForFinished(30000));
        QVERIFY2(v.exitCode() == 0, v.readAllStandardOutput().constData());
        QProcess q;
        // Asked by a separate process and not through Handler, so the answer is what another
        // program in this environment would get.
        q.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/x-fenk")});
        QVERIFY(q.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(q.readAllStandardOutput()).trimmed(), QStringLiteral("pl.reduz.Reduz.desktop"));
        platforma::Pakiet::ustawGlowny(pakiet);
    }

    // The needs check posts the notice of new needs once, posts nothing for
    // the same needs again, and once more for changed ones; a FIFO at the
    // status path posts nothing and holds nothing.
    void potrzeby_data()
    {
        QTest::addColumn<QList<QByteArray>>("stany");
        // The numbers are running totals after each state. In 1, 1, 2 the first check posts, the
        // second adds nothing and the third posts once more.
        QTest::addColumn<QList<int>>("notyfikacje");
        QTest::newRow("new, same, changed")
            << QList<QByteArray>{stanZPotrzeba("Zainstaluj gh"), stanZPotrzeba("Zainstaluj gh"), stanZPotrzeba("Zaloguj się")}
            << QList<int>{1, 1, 2};
        QTest::newRow("no needs") << QList<QByteArray>{QByteArray(R"({"potrzeby": []})")} << QList<int>{0};
        QTest::newRow("not JSON") << QList<QByteArray>{QByteArray("{\"potrzeby\": [")} << QList<int>{0};
        // An empty byte array is the sign for the test to make a FIFO in place of a file. Opening
        // one for reading normally blocks until a writer comes, and here none does.
        QTest::newRow("FIFO") << QList<QByteArray>{QByteArray()} << QList<int>{0};
    }
    void potrzeby()
    {
        QFETCH(QList<QByteArray>, stany);
        QFETCH(QList<int>, notyfikacje);
        QTemporaryDir d;
        const QString stan = d.path() + QStringLiteral("/stan.json");
        zapis->wywolania.clear();
        Delegat del(QStringList{});
        del.ustawPlikPotrzeb(stan);
        for (int i = 0; i < stany.size(); ++i) {
            if (stany[i].isEmpty()) {
                QCOMPARE(::mkfifo(QFile::encodeName(stan).constData(), 0600), 0);
            } else {
                // Rewritten with the fingerprint the last check left in the file.
                QJsonObject o = QJsonDocument::fromJson(stany[i]).object();
                // In the first round there is no file yet; the open fails and the state is written
                // without a fingerprint.
                QFile alt(stan);
                if (alt.open(QIODevice::ReadOnly)) {
                    const auto byl = QJsonDocument::fromJson(alt.readAll()).object();
                    // The fingerprint is how a check knows which needs were already announced.
                    // Dropping it in the rewrite would make the second, equal state look new, and
                    // the total would be 2 where 1 is expected.
                    if (byl.contains("odcisk_potrzeb"))
                        o.insert("odcisk_potrzeb", byl.value("odcisk_potrzeb"));
                }
                alt.close();
                // Text that is not JSON parses to an empty object. The raw bytes are then written,
                // so the check meets the broken text itself and not a tidy empty document.
                QVERIFY(pomoc::zapisz(stan, o.isEmpty() ? stany[i] : QJsonDocument(o).toJson()));
            }
            del.sprawdzPotrzeby();
            // The check runs elsewhere; its notice comes through the event loop.
            QTest::qWait(300);
            QTRY_COMPARE(zapis->wywolania.size(), notyfikacje[i]);
        }
        if (!zapis->wywolania.isEmpty()) {
            // The expected title and body come from the first state through the same parsing and
            // wording as the delegate's, so the test holds no copy of the translated texts.
            const auto n = Potrzeby::tresc(Potrzeby::parsuj(QJsonDocument::fromJson(stany[0]).object()));
            QVERIFY(n);
            QCOMPARE(zapis->wywolania[0].first, n->tytul);
            QCOMPARE(zapis->wywolania[0].second, n->tresc);
        }
    }

    // The first check runs at once, then the timer repeats it with the period given.
    void zegarPotrzeb()
    {
        QTemporaryDir d;
        const QString stan = d.path() + QStringLiteral("/stan.json");
        QVERIFY(pomoc::zapisz(stan, stanZPotrzeba("Zainstaluj gh")));
        zapis->wywolania.clear();
        Delegat del(QStringList{});
        del.ustawPlikPotrzeb(stan);
        // Given before the start, so that the timer is created with it; the short period keeps the
        // wait for the repeated check small.
        del.ustawOkresPotrzeb(100);
        del.zacznijPotrzeby();
        QVERIFY(del.zegarPotrzeb);
        QCOMPARE(del.zegarPotrzeb->interval(), 100);
        // The timer may fire several times during this test, but an unchanged file adds no notice,
        // so the total settles at 1.
        QTRY_COMPARE(zapis->wywolania.size(), 1);
        // Changed needs: the timer's next check posts them, with no call of ours.
        QJsonObject o = QJsonDocument::fromJson(stanZPotrzeba("Zaloguj się")).object();
        QFile f(stan);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Takes over the fingerprint of the first check, so the second notice is due to the
        // changed need and not to a file that looks as if it had never been checked.
        o.insert("odcisk_potrzeb", QJsonDocument::fromJson(f.readAll()).object().value("odcisk_potrzeb"));
        f.close();
        QVERIFY(pomoc::zapisz(stan, QJsonDocument(o).toJson()));
        QTRY_COMPARE(zapis->wywolania.size(), 2);
        QCOMPARE(zapis->wywolania[1].second, Potrzeby::tresc(Potrzeby::parsuj(o))->tresc);
        // Once: a second call makes no second timer.
        QTimer* pierwszy = del.zegarPotrzeb.get();
        del.zacznijPotrzeby();
        QCOMPARE(del.zegarPotrzeb.get(), pierwszy);
    }

    // The notifier's call, as a recording service receives it: the body
    // escaped only where markup is advertised; capabilities asked once.
    void notifier_data()
    {
        QTest::addColumn<QStringList>("mozliwosci");
        QTest::addColumn<QString>("tresc");
        // Has angle brackets, an ampersand and quotation marks, so escaping in either row shows in
        // the comparison.
        const QString surowa = QStringLiteral("<b>gh</b> & \"git\"");
        QTest::newRow("no markup") << QStringList{"body"} << surowa;
        QTest::newRow("markup") << QStringList{"body", "body-markup"} << surowa.toHtmlEscaped();
    }
    void notifier()
    {
        QFETCH(QStringList, mozliwosci);
        QFETCH(QString, tresc);
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("no dbus-daemon");
        // A new bus for each row, so the service name is free and no notice of the desktop session
        // mixes in.
        PrywatnaMagistrala m;
        QVERIFY(!m.adres.isEmpty());
        // Qt keeps connections by name, and each row has a bus of its own. The row's tag in the
        // name prevents a row from getting a connection to the bus of an earlier one.
        QDBusConnection serwer = QDBusConnection::connectToBus(m.adres, QStringLiteral("serwer-") + QTest::currentDataTag());
        QVERIFY(serwer.isConnected());
        Zapisywacz z;
        z.mozliwosci = mozliwosci;
        // The object is put up before the service name is taken; whoever sees the name on the bus
        // finds the object there already.
        QVERIFY(serwer.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &z, QDBusConnection::ExportAllSlots));
        QVERIFY(serwer.registerService(QStringLiteral("org.freedesktop.Notifications")));
        {
            QDBusConnection klient = QDBusConnection::connectToBus(m.adres, QStringLiteral("klient-") + QTest::currentDataTag());
            platforma::PowiadomieniaPulpituLinux p(QStringLiteral("Reduz"), QStringLiteral("pl.reduz.Reduz"),
                                                   QStringLiteral("ikona"), klient);
            p.pokaz(QStringLiteral("Tytuł <i>"), QStringLiteral("<b>gh</b> & \"git\""));
            // Sent without returning to the event loop, so no answer about capabilities can have
            // been handled yet. Both notices must wait for the one answer and then go out.
            p.pokaz(QStringLiteral("Drugi"), QStringLiteral("x"));
            // The service lives in this same thread and can answer only while the event loop runs.
            // A notifier that blocked for the answer would wait for a reply that could not be
            // given.
            QTRY_COMPARE(z.notyfikacje.size(), 2);
            p.pokaz(QStringLiteral("Trzeci"), QStringLiteral("y"));
            QTRY_COMPARE(z.notyfikacje.size(), 3);
            // The third notice went out after the answer was known, and it too has to use the
            // remembered list.
            QCOMPARE(z.pytania, 1);
            const QVariantList& n = z.notyfikacje[0];
            QCOMPARE(n[0].toString(), QStringLiteral("Reduz"));
            // Zero asks for a new notice; another number would replace the one with that id.
            QCOMPARE(n[1].toUInt(), 0u);
            QCOMPARE(n[2].toString(), QStringLiteral("ikona"));
            // The title keeps its angle brackets in both rows; the escaping concerns the body
            // alone.
            QCOMPARE(n[3].toString(), QStringLiteral("Tytuł <i>"));
            QCOMPARE(n[4].toString(), tresc);
            QCOMPARE(n[5].toStringList(), QStringList{});
            const QVariantMap w = n[6].toMap();
            QCOMPARE(w.value("desktop-entry").toString(), QStringLiteral("pl.reduz.Reduz"));
            QCOMPARE(w.value("suppress-sound").toBool(), true);
            // Minus one leaves the display time to the notification server.
            QCOMPARE(n[7].toInt(), -1);
            // Notices held back while the question is open must leave in the order they were
            // posted.
            QCOMPARE(z.notyfikacje[1][3].toString(), QStringLiteral("Drugi"));
            QDBusConnection::disconnectFromBus(QStringLiteral("klient-") + QTest::currentDataTag());
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("serwer-") + QTest::currentDataTag());
    }

    // No service on the bus, or no bus: nothing is posted and nothing waits.
    void bezSerwera()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("no dbus-daemon");
        PrywatnaMagistrala m;
        QVERIFY(!m.adres.isEmpty());
        QDBusConnection klient = QDBusConnection::connectToBus(m.adres, QStringLiteral("pusty"));
        {
            platforma::PowiadomieniaPulpituLinux p(QStringLiteral("Reduz"), QStringLiteral("pl.reduz.Reduz"), {}, klient);
            // Asked and refused by the bus; the next notice asks again.
            p.pokaz(QStringLiteral("a"), QStringLiteral("b"));
            // Lets the refusal arrive before the next notice, so that one starts from a failed
            // question and not from one still open.
            QTest::qWait(200);
            p.pokaz(QStringLiteral("c"), QStringLiteral("d"));
            QTest::qWait(200);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("pusty"));
        // There is no socket at this path, so the connection object exists but is not connected,
        // which is the "no bus" case.
        QDBusConnection zadna = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("zadna"));
        QVERIFY(!zadna.isConnected());
        platforma::PowiadomieniaPulpituLinux p(QStringLiteral("Reduz"), QStringLiteral("pl.reduz.Reduz"), {}, zadna);
        // Has to return at once, with no reply to come and no event loop running for it.
        p.pokaz(QStringLiteral("a"), QStringLiteral("b"));
        QDBusConnection::disconnectFromBus(QStringLiteral("zadna"));
    }

    // Once against a notification server we did not write: dunst on the
    // test's own bus under the display shows the summary and the body.
    void dunst()
    {
        if (QStandardPaths::findExecutable("dunst").isEmpty() || QStandardPaths::findExecutable("dunstctl").isEmpty())
            QSKIP("dunst is not installed (the test setup installs it)");
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("dunst needs an X server (Xvfb)");
        // Its pop-ups on an X server of the test's own, over no other test's windows.
        pomoc::WlasnyEkran ekran;
        QVERIFY(ekran.dziala());
        PrywatnaMagistrala m;
        QVERIFY(!m.adres.isEmpty());
        // The addresses go into a copy of the environment handed to the children; the variables of
        // the test process keep their values for the other tests.
        QProcessEnvironment s = QProcessEnvironment::systemEnvironment();
        s.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m.adres);
        s.insert(QStringLiteral("DISPLAY"), ekran.nazwa());
        QProcess dunst;
        dunst.setProcessEnvironment(s);
        // An empty configuration, so that the rules and filters of the user running the test have
        // no say in what is shown.
        dunst.start(QStringLiteral("dunst"), {QStringLiteral("-config"), QStringLiteral("/dev/null")});
        QVERIFY(dunst.waitForStarted(10000));
        QDBusConnection klient = QDBusConnection::connectToBus(m.adres, QStringLiteral("dunst"));
        QVERIFY(klient.isConnected());
        // A started process has not yet taken its name on the bus. A notice sent before that would
        // find no service.
        QTRY_VERIFY_WITH_TIMEOUT(klient.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")), 10000);
        // Runs dunstctl in the environment of the server, because it finds dunst through the
        // session bus address. If it fails or takes too long, the output is empty or partial and
        // the polling around it simply asks again.
        auto ctl = [&](const QStringList& a) {
            QProcess c;
            c.setProcessEnvironment(s);
            c.start(QStringLiteral("dunstctl"), a);
            c.waitForFinished(10000);
            return c.readAllStandardOutput();
        };
        {
            platforma::PowiadomieniaPulpituLinux p(QStringLiteral("Reduz"), QStringLiteral("pl.reduz.Reduz"), {}, klient);
            p.pokaz(QStringLiteral("Potrzeby"), QStringLiteral("Zainstaluj gh & git"));
            QTRY_VERIFY_WITH_TIMEOUT(ctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed() == "1", 10000);
            // The history lists notices that are no longer on the screen, so the shown one is
            // closed before the history is read.
            ctl({QStringLiteral("close-all")});
            QByteArray historia;
            // The assignment inside the condition keeps the last output, which the checks below
            // read and print when they fail.
            QTRY_VERIFY_WITH_TIMEOUT((historia = ctl({QStringLiteral("history")})).contains("Zainstaluj gh"), 10000);
            const QString h = QString::fromUtf8(historia);
            QVERIFY2(h.contains(QStringLiteral("Potrzeby")), historia.constData());
            // Whether the ampersand comes back escaped depends on the markup the server advertises
            // and on how it stores the text, so both spellings are accepted.
            QVERIFY2(h.contains(QStringLiteral("Zainstaluj gh &amp; git")) || h.contains(QStringLiteral("Zainstaluj gh & git")),
                     historia.constData());
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("dunst"));
        dunst.terminate();
        // Waits for the end of the process, because destroying a QProcess that still runs kills
        // it, and the private bus and the display go away right after.
        dunst.waitForFinished(5000);
    }
};

// The tests create menus and windows, which need a QApplication; it is made first and so destroyed
// last. It takes its own options out of argc and argv, and Qt Test gets the rest. The result is
// the number of failed tests, so 0 means success to the caller.
int main(int argc, char** argv)
{
    QApplication a(argc, argv);
    TestDelegat t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_delegat.moc"
