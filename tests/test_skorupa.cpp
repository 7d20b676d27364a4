// The shared shell state: the build number from info dictionaries, the rule
// of whether a window is in front and its probe over real widgets, the
// self-update driver as one table of scenarios over fakes (clock and sleep,
// window probe, child processes, version read, updater, relaunch shell,
// terminate), and the search for a copy to switch to against a slow tool.
#include "Aktualizacje.h"
#include "Aktualizator.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "Przeniesienie.h"
#include "ZT.h"

#include <platforma/Foldery.h>
#include <platforma/Narzedzia.h>
#include <platforma/Okna.h>
#include <platforma/Pakiet.h>
#include <pomoc/Czekaj.h>
#include <pomoc/Atrapy.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Wydania.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>
#include <QCoro/QCoroSignal>

using platforma::Okna::Opis;
namespace Narzedzia = platforma::Narzedzia;
using platforma::Narzedzie;

// Gives the numerZ table a column type that can tell a missing dictionary (nullopt) from a
// dictionary without the wanted key.
Q_DECLARE_METATYPE(std::optional<QVariantMap>)

using pomoc::Zawor;

namespace {

// "w" visible, "m" minimised, "a" has a sheet, "s" is a sheet, "p" is a panel.
Opis okno(const QString& znaki)
{
    // The flags are independent and the letters may come in any order: "wma" is visible, minimised
    // and has a sheet, while "" is a hidden plain window. A minimised window keeps its "w", and
    // the probe test expects the same of real widgets.
    Opis o;
    o.widoczne = znaki.contains(u'w');
    o.zminimalizowane = znaki.contains(u'm');
    o.maArkusz = znaki.contains(u'a');
    o.jestArkuszem = znaki.contains(u's');
    o.jestPanelem = znaki.contains(u'p');
    return o;
}

// A token whose "exp" lies the given seconds after `teraz`.
QString tokenWygasa(const QDateTime& teraz, qint64 sekundy)
{
    // JWT parts use the URL alphabet without padding; plain base64 could put "+", "/" or "=" into
    // the token.
    const auto b64 = [](const QByteArray& b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The claim is whole seconds since the epoch, which a double holds exactly. With `teraz` at
    // 2026-01-02 12:00 UTC (1767355200) and 601 seconds, "exp" becomes 1767355801.
    const QByteArray ladunek =
        QJsonDocument(QJsonObject{{"exp", double(teraz.toSecsSinceEpoch() + sekundy)}}).toJson(QJsonDocument::Compact);
    // Header, payload and signature are joined by dots. The signature is a fixed word, so the
    // token suits code that reads the payload without verifying it.
    return QString::fromLatin1(b64(R"({"alg":"none"})") + '.' + b64(ladunek) + '.' + b64("podpis"));
}

} // namespace

// Qt Test runs initTestCase first, then the test slots in order of declaration, then
// cleanupTestCase. The fields below are shared by all slots and are read by the fakes at the
// moment of the call, so a slot can change the world between two steps of the driver. A slot that
// uses the fakes must therefore set the fields it depends on, as an earlier one may have left
// other values there.
class TestSkorupa : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // The downloads folder and the copy to switch to lie under the fake home; the other bundles
    // lie beside it. The bundle at `apps` is never created on disk: the scenarios use just its
    // path.
    QString dom, apps, pobrane, translok, kopia, rejestr, powlokaZapis, narzedziaLog;

    // ---- The fakes' world, one scenario at a time
    QStringList slad;
    // Scripts for the fakes. The last entry of `odczyty` repeats for further reads, whereas an
    // entry of `podmiany` serves one swap and an empty list means success.
    QStringList odczyty, podmiany;
    bool zPrzodu = false;
    int przebiegi = 0;
    QString numer;
    QDateTime teraz;
    std::optional<QString> token;
    // While closed, it holds a read or a swap half way, so that a second call can be made during
    // the first.
    Zawor zawor;

    // Fakes and test actions write to the same list, so comparing it checks their order against
    // each other as well as their number.
    void wpisz(const QString& s) { slad << s; }

    Skorupa::Otoczenie otoczenie(const QString& pakiet)
    {
        // Two kinds of members are filled in here. The lambdas look at the test's fields when
        // called, but the shell path, the bundle and the home are values fixed now; changing those
        // later takes another ustawOtoczenie.
        Skorupa::Otoczenie o;
        o.zegar.teraz = [this] { return teraz; };
        // The token is taken by value, so the coroutine frame keeps it alive while suspended. The
        // fake clock does not move: the pause is written down and then ended by a cancel.
        o.zegar.spij = [this](std::chrono::milliseconds ile, std::shared_ptr<Anulowanie> a) -> QCoro::Task<bool> {
            wpisz(QStringLiteral("pauza %1").arg(ile.count()));
            // The scenario's end: the pause lasts until the loop is cancelled.
            QTimer::singleShot(0, a.get(), [a] { a->anuluj(); });
            // Waiting on the signal catches an emission made after the wait begins, so a token
            // that is already cancelled must skip it.
            if (!a->anulowano())
                co_await qCoro(a.get(), &Anulowanie::anulowane);
            wpisz(QStringLiteral("pauza przerwana"));
            // False reports a pause that was cut short; this fake has no path on which a pause
            // runs its full length.
            co_return false;
        };
        o.oknoNaWierzchu = [this] { return zPrzodu; };
        o.przebiegi = [this] { return przebiegi; };
        o.numer = [this] { return numer; };
        o.pobierz = [this](std::optional<QString>) -> QCoro::Task<Aktualizacje::Odczyt> {
            wpisz(QStringLiteral("odczyt"));
            // The read is written to the trace before the gate, so a held read is already visible
            // there when the second call comes.
            if (zawor.zamkniety)
                co_await qCoro(&zawor, &Zawor::otwarty);
            // Entries are used up until one is left. {"58", "58", "59"} answers 58, 58, 59 and
            // then 59 again; an empty script answers "x".
            const QString o = odczyty.size() > 1 ? odczyty.takeFirst() : odczyty.value(0, QStringLiteral("x"));
            // "x" is a failed read. Its text turns up later as nieMozna in the state line, and as
            // the error when the user asks to install with no offer known.
            if (o == u'x')
                co_return Aktualizacje::Odczyt::niedostepne(QStringLiteral("brak sieci"));
            // "58/57" gives build 58 and a second number of 57; plain "58" gives 0 for the second.
            // With build 56 running, the first form makes the driver install even while a window
            // is in front.
            const QStringList n = o.split(u'/');
            co_return Aktualizacje::Odczyt::ok(
                OpisWersji{QStringLiteral("1.") + n[0], n[0].toLongLong(), n.value(1, QStringLiteral("0")).toLongLong(),
                           QStringLiteral("Reduz.zip"), QString(64, u'0')});
        };
        // Nothing is replaced on disk. The fake records the number, waits at the gate if it is
        // closed, and answers from the script.
        o.podmien = [this](OpisWersji opis, std::optional<QString>, QString biezaca) -> QCoro::Task<Aktualizator::Wynik> {
            wpisz(QStringLiteral("podmiana %1").arg(opis.numer));
            if (zawor.zamkniety)
                co_await qCoro(&zawor, &Zawor::otwarty);
            const QString p = podmiany.isEmpty() ? QStringLiteral("ok") : podmiany.takeFirst();
            // Set before the result is returned, so the driver meets the window between the swap
            // and the restart. "ok+okno" is thus a good swap whose restart has to wait.
            if (p.contains(QLatin1String("okno")))
                zPrzodu = true;   // a window came to the front meanwhile
            if (p.startsWith(QLatin1String("nie")))
                co_return Aktualizator::Wynik::odmowa(QStringLiteral("odmowa podmiany"));
            // The path given in comes back as the new bundle, which is why the restart log later
            // shows <apps>.
            co_return Aktualizator::Wynik::gotowe(biezaca);
        };
        o.powloka = powlokaZapis;
        // The test process must live on, so terminating is just recorded. This is why a step can
        // still return 1800 after "koniec".
        o.zakoncz = [this] { wpisz(QStringLiteral("koniec")); };
        o.pakiet = pakiet;
        o.dom = dom;
        return o;
    }

    QString nazwaBledu(const std::optional<QString>& b) const
    {
        // Turns a translated message back into its key, so that the expected states hold in
        // whichever language L answers.
        if (!b)
            return QStringLiteral("-");
        // A driver message missing from this list comes out as its translated text, so a row that
        // expects a new key needs it added here.
        for (const char* k : {"powloka.no_newer_version_is_known", "powloka.move_reduz_to_applications_first",
                              "powloka.the_new_version_is_in"})
            if (*b == L(QString::fromLatin1(k)))
                return QString::fromLatin1(k);
        // Texts made up by the fakes, such as "brak sieci", pass through unchanged.
        return *b;
    }

    QString stan(const Skorupa& s) const
    {
        // One string for the whole state makes a failed comparison show all six values together.
        // The arg call with several strings fills the places in one pass, so a "%" inside an error
        // text is not taken for a place marker.
        return QStringLiteral("nowa=%1 blad=%2 odrzucony=%3 gotowa=%4 wymuszona=%5 nieMozna=%6")
            .arg(s.nowaWersja() ? QString::number(s.nowaWersja()->numer) : QStringLiteral("-"), nazwaBledu(s.bladAktualizacji()),
                 s.odrzuconyNumer ? QString::number(*s.odrzuconyNumer) : QStringLiteral("-"),
                 s.gotowaDoRestartu ? QStringLiteral("tak") : QStringLiteral("nie"),
                 s.probowanoWymuszonej ? QStringLiteral("tak") : QStringLiteral("nie"),
                 s.niemozliwoSprawdzic().value_or(QStringLiteral("-")));
    }

    QStringList restarty() const
    {
        // The temporary directory has a new name on each run, so paths are swapped for fixed marks
        // before comparing. A row without a restart compares a deleted log with an empty list.
        QStringList l = pomoc::liniePliku(rejestr);
        for (QString& r : l)
            r.replace(translok, QStringLiteral("<translokacja>")).replace(kopia, QStringLiteral("<kopia>"))
                .replace(apps, QStringLiteral("<apps>"));
        return l;
    }

    // A codesign stand-in: every call recorded; it describes a bundle of one
    // team and passes every verification, sleeping first when asked.
    void ustawCodesign(double pauza)
    {
        // A QVERIFY that fails in this helper leaves the helper alone; the calling slot goes on
        // with the failure already recorded.
        const QString plik = tmp.path() + QStringLiteral("/codesign");
        // "$*" puts the arguments of a call on one line, so the number of lines in the log is the
        // number of calls, as long as no argument holds a line break.
        QByteArray t = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + narzedziaLog.toUtf8() + "'\n";
        if (pauza > 0)
            t += "sleep " + QByteArray::number(pauza) + "\n";
        // Only a call whose first argument is -dv prints anything. Other calls, verifications
        // among them, exit with 0 in silence and so count as passed.
        t += "case \"$1\" in -dv) echo Identifier=pl.reduz.Reduz; echo TeamIdentifier=ZESPOL1;; esac\nexit 0\n";
        QVERIFY(pomoc::zapisz(plik, t));
        QFile::setPermissions(plik, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Narzedzia::ustaw(Narzedzie::codesign, plik);
        // spctl fails whenever it is run and leaves no trace, so the log counts codesign calls
        // alone.
        Narzedzia::ustaw(Narzedzie::spctl, QStringLiteral("/bin/false"));
        // Starts the count afresh for the scenario that called this helper.
        QFile::remove(narzedziaLog);
    }

    QStringList wywolaniaNarzedzi() const { return pomoc::liniePliku(narzedziaLog); }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Comes before the tests because numerZ compares numerApki with the number read straight
        // from this same bundle.
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        dom = tmp.path() + QStringLiteral("/dom");
        pobrane = dom + QStringLiteral("/Downloads");
        apps = tmp.path() + QStringLiteral("/Applications/Reduz.app");
        // The path imitates the randomised AppTranslocation folder from which macOS runs a
        // quarantined app.
        translok = tmp.path() + QStringLiteral("/AppTranslocation/4F2A/d/Reduz.app");
        kopia = dom + QStringLiteral("/Applications/Reduz.app");
        rejestr = tmp.path() + QStringLiteral("/restarty");
        narzedziaLog = tmp.path() + QStringLiteral("/narzedzia.log");
        QVERIFY(QDir().mkpath(pobrane));
        // Points the system-wide applications folder into the temporary directory, so that a copy
        // installed on the machine cannot influence the search.
        platforma::Foldery::ustawProgramySystemowe(tmp.path() + QStringLiteral("/systemowe"));
        // The copy must be newer than the running build for a switch: 57 beats 56, but not the 58
        // that one driver row claims to be running. The driver takes the running number from the
        // `numer` field, not from this bundle.
        QVERIFY(pomoc::zrobPakiet(translok, {.numer = QStringLiteral("56")}));
        QVERIFY(pomoc::zrobPakiet(kopia, {.numer = QStringLiteral("57")}));

        // The relaunch shell records how it was asked: in the background or
        // not, and which bundle.
        powlokaZapis = tmp.path() + QStringLiteral("/powloka");
        // The second argument is searched for the background flag and the third is written down as
        // the bundle, giving lines such as "tlo <path>". The log is appended to, so an unwanted
        // second restart would show as an extra line.
        QVERIFY(pomoc::zapisz(powlokaZapis, "#!/bin/sh\ncase \"$2\" in *--start-w-tle*) t=tlo;; *) t=przod;; esac\n"
                                            "echo \"$t $3\" >> '" + rejestr.toUtf8() + "'\n"));
        QFile::setPermissions(powlokaZapis, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The token is read from the field at call time, so a scenario can set it after this. The
        // refresh is recorded and reports success.
        ZT::ustawDlaTestow({[this]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                            [this]() -> QCoro::Task<bool> {
                                wpisz(QStringLiteral("odswiezenie sesji"));
                                co_return true;
                            }});
    }

    void cleanupTestCase()
    {
        // These replacements are process-wide, and the session fakes hold a pointer to this
        // object, so they are taken back before it goes away.
        ZT::ustawDlaTestow({});
        Narzedzia::przywroc();
        platforma::Foldery::ustawProgramySystemowe({});
    }

    void numerZ_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("info");
        QTest::addColumn<QString>("numer");
        QTest::newRow("brak slownika") << std::optional<QVariantMap>() << "";
        QTest::newRow("brak klucza") << std::optional<QVariantMap>(QVariantMap{{"CFBundleShortVersionString", "1.0"}})
                                     << "";
        // The number 57 must yield an empty string. QVariant would convert it to "57" without
        // complaint, so this row guards the check of the value's type.
        QTest::newRow("liczba zamiast tekstu")
            << std::optional<QVariantMap>(QVariantMap{{"CFBundleVersion", 57}}) << "";
        QTest::newRow("tekst") << std::optional<QVariantMap>(QVariantMap{{"CFBundleVersion", "57"}}) << "57";
        // Text is passed on as it is, digits or not. What an unparsable number means is settled by
        // the driver, in the row with "56a".
        QTest::newRow("tekst nieliczbowy") << std::optional<QVariantMap>(QVariantMap{{"CFBundleVersion", "57b"}})
                                           << "57b";
    }

    // The build number from an info dictionary; the running build's own.
    void numerZ()
    {
        QFETCH(std::optional<QVariantMap>, info);
        QFETCH(QString, numer);
        QCOMPARE(Skorupa::numerZ(info), numer);
        // The running build's own, from the bundle this test runs as.
        const QString wlasny = Skorupa::numerZ(platforma::Pakiet::infoPakietu(pomoc::pakiet()));
        // Without this, two empty strings would compare as equal below and a failed lookup would
        // pass.
        QVERIFY(!wlasny.isEmpty());
        QCOMPARE(Skorupa::numerApki(), wlasny);
    }

    void naWierzchu_data()
    {
        QTest::addColumn<QStringList>("okna");
        QTest::addColumn<bool>("modalne");
        QTest::addColumn<bool>("aktywna");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("nic") << QStringList{} << false << false << false;
        // A modal window is enough by itself, with no windows listed and the app inactive.
        QTest::newRow("modalne okno") << QStringList{} << true << false << true;
        QTest::newRow("aktywna bez okien") << QStringList{} << false << true << false;
        QTest::newRow("zwykle okno w tle") << QStringList{"w"} << false << false << false;
        // For an active app a visible, unminimised window counts; the same window in the
        // background, one row up, does not.
        QTest::newRow("zwykle okno aktywnej") << QStringList{"w"} << false << true << true;
        QTest::newRow("ukryte okno aktywnej") << QStringList{""} << false << true << false;
        QTest::newRow("zminimalizowane okno aktywnej") << QStringList{"wm"} << false << true << false;
        QTest::newRow("ukryte i widoczne aktywnej") << QStringList{"", "w"} << false << true << true;
        // In the background the plain "w" adds nothing, so it is the visible panel that makes the
        // answer true.
        QTest::newRow("panel w tle") << QStringList{"w", "wp"} << false << false << true;
        QTest::newRow("ukryty panel w tle") << QStringList{"p"} << false << false << false;
        QTest::newRow("arkusz w tle") << QStringList{"wa", "ws"} << false << false << true;
        // The mark on the parent is enough, even when the sheet itself is not in the list.
        QTest::newRow("okno z arkuszem w tle") << QStringList{"wa"} << false << false << true;
        // Minimising outweighs a sheet, for the parent and the sheet alike, and the next row shows
        // that being active does not change this.
        QTest::newRow("zminimalizowane z arkuszem") << QStringList{"wma", "wms"} << false << false << false;
        QTest::newRow("zminimalizowane z arkuszem aktywnej") << QStringList{"wma", "wms"} << false << true << false;
    }

    void naWierzchu()
    {
        QFETCH(QStringList, okna);
        QFETCH(bool, modalne);
        QFETCH(bool, aktywna);
        QFETCH(bool, wynik);
        QList<Opis> opisy;
        for (const QString& o : okna)
            opisy << okno(o);
        QCOMPARE(platforma::Okna::naWierzchu(opisy, modalne, aktywna), wynik);
    }

    // The probe over real widgets: a window-modal dialog is a sheet of its
    // window, a tool window a panel, an application-modal dialog the modal
    // window; menus are no windows.
    void sonda()
    {
        QMainWindow glowne;
        glowne.resize(400, 300);
        glowne.show();
        // Showing a window is asynchronous on a real window system, so its state is read after it
        // has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&glowne));
        QCOMPARE(platforma::Okna::opis(&glowne), okno("w"));

        QDialog arkusz(&glowne);
        arkusz.setWindowModality(Qt::WindowModal);
        // open() returns at once, whereas exec() would sit in its own event loop and never reach
        // the checks.
        arkusz.open();
        QVERIFY(arkusz.isVisible());
        QCOMPARE(platforma::Okna::opis(&glowne), okno("wa"));
        QCOMPARE(platforma::Okna::opis(&arkusz), okno("ws"));
        // A sheet blocks its own window and is no application-modal window, so the next line has
        // to be true by way of the sheet.
        QVERIFY(!platforma::Okna::zbadaj().modalne);
        QVERIFY(platforma::Okna::naWierzchu(platforma::Okna::zbadaj()));

        glowne.showMinimized();
        // The sheet counts as minimised together with its parent although showMinimized was called
        // on the parent alone.
        QCOMPARE(platforma::Okna::opis(&glowne), okno("wma"));
        QCOMPARE(platforma::Okna::opis(&arkusz), okno("wms"));
        // Closed here so that the sheet cannot account for the result of the panel check.
        arkusz.close();
        glowne.showNormal();

        QWidget panel(nullptr, Qt::Tool);
        panel.show();
        QCOMPARE(platforma::Okna::opis(&panel), okno("wp"));
        QVERIFY(platforma::Okna::naWierzchu(platforma::Okna::zbadaj()));
        // Hiding takes away the "w" but not the "p": the kind of window does not depend on whether
        // it is shown.
        panel.hide();
        QCOMPARE(platforma::Okna::opis(&panel), okno("p"));

        QWidget menu(nullptr, Qt::Popup);
        // The menu is never shown, so it is turned down for its window type and not for being
        // hidden.
        QVERIFY(!platforma::Okna::jestOknem(&menu));

        QDialog modalne;
        modalne.setWindowModality(Qt::ApplicationModal);
        modalne.show();
        QVERIFY(platforma::Okna::zbadaj().modalne);
        QVERIFY(Skorupa::oknoNaWierzchu());
        modalne.close();
        QVERIFY(!platforma::Okna::zbadaj().modalne);

        glowne.close();
        const platforma::Okna::Stan s = platforma::Okna::zbadaj();
        // The active flag is given as false because the window system decides whether the app
        // still counts as active. The next check uses the real flag, and must be false either way
        // since no window is visible.
        QVERIFY(!platforma::Okna::naWierzchu(s.okna, s.modalne, false));
        QVERIFY(!Skorupa::oknoNaWierzchu());
    }

    void sterownik_data()
    {
        // The first five columns set the scene: running build, bundle place, scripts for reads and
        // swaps, and the actions. The last three are expected results. In the trace, "krok N" is
        // the wait in seconds returned by a step: 60 while something is held up by a window or a
        // running process, 1800 otherwise.
        QTest::addColumn<QString>("numer");
        QTest::addColumn<QString>("pakiet");
        QTest::addColumn<QStringList>("odczyty");
        QTest::addColumn<QStringList>("podmiany");
        QTest::addColumn<QStringList>("akcje");
        QTest::addColumn<QStringList>("slad");
        QTest::addColumn<QStringList>("restarty");
        QTest::addColumn<QString>("stan");

        // The common quiet ending: build 58 is known and nothing else is set.
        const QString spokoj = "nowa=58 blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";

        QTest::newRow("nic nowego") << "56" << "apps" << QStringList{"56"} << QStringList{} << QStringList{"krok"}
                                    << QStringList{"odczyt", "krok 1800"} << QStringList{}
                                    << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // A front window holds up two steps and a running process the third, each returning 60
        // after a fresh read. The fourth finds quiet, swaps and restarts in the background.
        QTest::newRow("okno z przodu czeka, potem podmiana i restart w tle")
            << "56" << "apps" << QStringList{"58"} << QStringList{"ok"}
            << QStringList{"okno+", "krok", "krok", "okno-", "proces+", "krok", "proces-", "krok"}
            << QStringList{"odczyt", "krok 60", "odczyt", "krok 60", "odczyt", "krok 60", "odczyt", "podmiana 58",
                           "koniec", "krok 1800"}
            << QStringList{"tlo <apps>"} << spokoj;
        // Once swapped, the waiting steps neither read nor swap again; they wait for the window to
        // go and then restart.
        QTest::newRow("podmiana bez restartu czeka na cisze")
            << "56" << "apps" << QStringList{"58"} << QStringList{"ok+okno"}
            << QStringList{"krok", "krok", "okno-", "krok"}
            << QStringList{"odczyt", "podmiana 58", "krok 60", "krok 60", "koniec", "krok 1800"}
            << QStringList{"tlo <apps>"} << spokoj;
        // Build 56 is below the 57 in "58/57", so the window does not hold up the swap and the app
        // comes back in front.
        QTest::newRow("wymuszona raz, restart z przodu mimo okna")
            << "56" << "apps" << QStringList{"58/57"} << QStringList{"ok"} << QStringList{"okno+", "krok"}
            << QStringList{"odczyt", "podmiana 58", "koniec", "krok 1800"} << QStringList{"przod <apps>"}
            << "nowa=58 blad=- odrzucony=- gotowa=nie wymuszona=tak nieMozna=-";
        // A forced attempt is made once. After it fails, the step waits for quiet like an ordinary
        // update, and 58 may be tried again because the forced failure did not mark it as
        // rejected.
        QTest::newRow("wymuszona nieudana nie wraca, automatyczna w ciszy tak")
            << "56" << "apps" << QStringList{"58/57"} << QStringList{"nie", "ok"}
            << QStringList{"okno+", "krok", "krok", "okno-", "krok"}
            << QStringList{"odczyt", "podmiana 58", "krok 60", "odczyt", "krok 60", "odczyt", "podmiana 58", "koniec",
                           "krok 1800"}
            << QStringList{"tlo <apps>"} << "nowa=58 blad=- odrzucony=- gotowa=nie wymuszona=tak nieMozna=-";
        // After a failed automatic swap 58 is remembered as rejected: the second read of 58 leads
        // to no swap, while 59 is tried.
        QTest::newRow("nieudana N zostaje do N+1")
            << "56" << "apps" << QStringList{"58", "58", "59"} << QStringList{"nie", "ok"}
            << QStringList{"krok", "krok", "krok"}
            << QStringList{"odczyt", "podmiana 58", "krok 1800", "odczyt", "krok 1800", "odczyt", "podmiana 59",
                           "koniec", "krok 1800"}
            << QStringList{"tlo <apps>"} << "nowa=59 blad=- odrzucony=58 gotowa=nie wymuszona=nie nieMozna=-";
        // A rejection binds the loop and not the user, who gets 58 installed and the app back in
        // front. The mark itself stays.
        QTest::newRow("uzytkownik instaluje odrzucona")
            << "56" << "apps" << QStringList{"58"} << QStringList{"nie", "ok"}
            << QStringList{"krok", "zaktualizuj"}
            << QStringList{"odczyt", "podmiana 58", "krok 1800", "podmiana 58", "koniec", "wynik tak"}
            << QStringList{"przod <apps>"} << "nowa=58 blad=- odrzucony=58 gotowa=nie wymuszona=nie nieMozna=-";
        // The caller agreed to 57 but 58 is on offer, so nothing is installed, no error is set and
        // the result is empty.
        QTest::newRow("oczekiwany numer juz nie pasuje")
            << "56" << "apps" << QStringList{"58"} << QStringList{} << QStringList{"sprawdz", "zaktualizuj:57"}
            << QStringList{"odczyt", "sprawdz tak", "wynik brak"} << QStringList{} << spokoj;
        QTest::newRow("odmowa podmiany")
            << "56" << "apps" << QStringList{"58"} << QStringList{"nie"} << QStringList{"sprawdz", "zaktualizuj"}
            << QStringList{"odczyt", "sprawdz tak", "podmiana 58", "wynik nie"} << QStringList{}
            << "nowa=58 blad=odmowa podmiany odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        QTest::newRow("bez nowszej wersji")
            << "56" << "apps" << QStringList{"56"} << QStringList{} << QStringList{"sprawdz", "zaktualizuj"}
            << QStringList{"odczyt", "sprawdz tak", "wynik brak"} << QStringList{}
            << "nowa=- blad=powloka.no_newer_version_is_known odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // When the last check failed, its reason replaces the message that no newer version is
        // known.
        QTest::newRow("bez nowszej, sprawdzenie nieudane")
            << "56" << "apps" << QStringList{"x"} << QStringList{} << QStringList{"sprawdz", "zaktualizuj"}
            << QStringList{"odczyt", "sprawdz nie", "wynik brak"} << QStringList{}
            << "nowa=- blad=brak sieci odrzucony=- gotowa=nie wymuszona=nie nieMozna=brak sieci";
        // The offer of 58 survives a failed read, yet the loop does not act on it, even in quiet.
        QTest::newRow("nieczytelny opis zostawia oferte")
            << "56" << "apps" << QStringList{"58", "x"} << QStringList{"ok"}
            << QStringList{"sprawdz", "okno+", "krok", "okno-", "krok"}
            << QStringList{"odczyt", "sprawdz tak", "odczyt", "krok 1800", "odczyt", "krok 1800"} << QStringList{}
            << "nowa=58 blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=brak sieci";
        // "56a" cannot be compared with 58, so there is neither an offer nor a forced update,
        // though 60 is given as the second number.
        QTest::newRow("numer nie jest liczba")
            << "56a" << "apps" << QStringList{"58/60"} << QStringList{} << QStringList{"krok"}
            << QStringList{"odczyt", "krok 1800"} << QStringList{}
            << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        QTest::newRow("z Pobranych: najpierw przenies")
            << "56" << "pobrane" << QStringList{"58"} << QStringList{} << QStringList{"sprawdz", "zaktualizuj"}
            << QStringList{"odczyt", "sprawdz tak", "wynik nie"} << QStringList{}
            << "nowa=58 blad=powloka.move_reduz_to_applications_first odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // Unlike the user's request in the row above, the loop marks 58 as rejected, so its second
        // step reads and does not try again.
        QTest::newRow("z Pobranych nie przechodzi, petla zostawia numer")
            << "56" << "pobrane" << QStringList{"58"} << QStringList{} << QStringList{"krok", "krok"}
            << QStringList{"odczyt", "krok 1800", "odczyt", "krok 1800"} << QStringList{}
            << "nowa=58 blad=powloka.move_reduz_to_applications_first odrzucony=58 gotowa=nie wymuszona=nie nieMozna=-";
        // The switch to the copy comes before any read of the release description, so the trace
        // has no "odczyt" and no offer is known. It still waits for the window to go.
        QTest::newRow("translokacja przechodzi do kopii w cichej chwili")
            << "56" << "translok" << QStringList{"58"} << QStringList{} << QStringList{"okno+", "krok", "okno-", "krok"}
            << QStringList{"krok 60", "koniec", "krok 1800"} << QStringList{"tlo <kopia>"}
            << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        QTest::newRow("translokacja bez kopii z wyzszym lub rownym numerem")
            << "58" << "translok" << QStringList{"58"} << QStringList{} << QStringList{"krok"}
            << QStringList{"odczyt", "krok 1800"} << QStringList{}
            << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // The swap worked but the shell could not start, so the app does not quit. The loop leaves
        // 58 alone from then on; the user's request swaps again and counts as done even without a
        // restart.
        QTest::newRow("restart po podmianie nie ruszyl: N zostaje")
            << "56" << "apps" << QStringList{"58"} << QStringList{"ok", "ok"}
            << QStringList{"powloka-", "krok", "krok", "zaktualizuj"}
            << QStringList{"odczyt", "podmiana 58", "krok 1800", "odczyt", "krok 1800", "podmiana 58", "wynik tak"}
            << QStringList{} << "nowa=58 blad=powloka.the_new_version_is_in odrzucony=58 gotowa=nie wymuszona=nie nieMozna=-";
        // Here the shell fails while a finished swap is waiting for its restart. The wait is
        // dropped and 58 marked, so the next step returns to ordinary reading.
        QTest::newRow("restart czekajacej nie ruszyl: N zostaje")
            << "56" << "apps" << QStringList{"58"} << QStringList{"ok+okno"}
            << QStringList{"krok", "okno-", "powloka-", "krok", "krok"}
            << QStringList{"odczyt", "podmiana 58", "krok 60", "krok 1800", "odczyt", "krok 1800"} << QStringList{}
            << "nowa=58 blad=powloka.the_new_version_is_in odrzucony=58 gotowa=nie wymuszona=nie nieMozna=-";
        // The second check gives up with false and makes no read of its own. A second
        // installation, in the next row, gives an empty result.
        QTest::newRow("drugie sprawdzenie w trakcie")
            << "56" << "apps" << QStringList{"58"} << QStringList{} << QStringList{"sprawdz-rownolegle"}
            << QStringList{"odczyt", "drugie nie", "sprawdz tak"} << QStringList{} << spokoj;
        QTest::newRow("druga instalacja w trakcie")
            << "56" << "apps" << QStringList{"58"} << QStringList{"nie"}
            << QStringList{"sprawdz", "zaktualizuj-rownolegle"}
            << QStringList{"odczyt", "sprawdz tak", "podmiana 58", "drugie brak", "wynik nie"} << QStringList{}
            << "nowa=58 blad=odmowa podmiany odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // The first step runs before any pause. The 1800 seconds of a step reach the sleep as
        // 1800000 milliseconds.
        QTest::newRow("petla: krok od razu, anulowanie w pauzie")
            << "56" << "apps" << QStringList{"56"} << QStringList{} << QStringList{"petla"}
            << QStringList{"odczyt", "pauza 1800000", "pauza przerwana", "petla koniec"} << QStringList{}
            << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        QTest::newRow("petla: krotka pauza przy oknie")
            << "56" << "apps" << QStringList{"58"} << QStringList{} << QStringList{"okno+", "petla"}
            << QStringList{"odczyt", "pauza 60000", "pauza przerwana", "petla koniec"} << QStringList{} << spokoj;
        // The terminate fake returns, so the loop has to stop by itself after a restart, and it
        // does so without another pause.
        QTest::newRow("petla konczy sie po zakonczeniu aplikacji")
            << "56" << "apps" << QStringList{"58/57"} << QStringList{"ok"} << QStringList{"petla"}
            << QStringList{"odczyt", "podmiana 58", "koniec", "petla koniec"} << QStringList{"przod <apps>"}
            << "nowa=58 blad=- odrzucony=- gotowa=nie wymuszona=tak nieMozna=-";
        QTest::newRow("petla z prawdziwym snem konczy sie od razu")
            << "56" << "apps" << QStringList{"56"} << QStringList{} << QStringList{"petla-sen"}
            << QStringList{"odczyt", "petla koniec"} << QStringList{}
            << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // With 601 seconds left the session is left alone, and with 599 it is refreshed.
        QTest::newRow("sesja 601 s") << "56" << "apps" << QStringList{} << QStringList{} << QStringList{"sesja:601"}
                                     << QStringList{} << QStringList{}
                                     << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        QTest::newRow("sesja 599 s") << "56" << "apps" << QStringList{} << QStringList{} << QStringList{"sesja:599"}
                                     << QStringList{"odswiezenie sesji"} << QStringList{}
                                     << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        QTest::newRow("sesja bez tokenu") << "56" << "apps" << QStringList{} << QStringList{}
                                          << QStringList{"sesja:brak"} << QStringList{} << QStringList{}
                                          << "nowa=- blad=- odrzucony=- gotowa=nie wymuszona=nie nieMozna=-";
        // The first call reads because no earlier check is known. A check 599 seconds old is still
        // fresh, while one of 600 seconds is due, hence two reads for three calls.
        QTest::newRow("sprawdzenie gdy pora")
            << "56" << "apps" << QStringList{"58"} << QStringList{}
            << QStringList{"pora", "minus 599", "pora", "minus 600", "pora"}
            << QStringList{"odczyt", "odczyt"} << QStringList{} << spokoj;
    }

    // The driver step by step over its fakes; the relaunch shell records what
    // it was asked, the terminate recorder writes "koniec".
    void sterownik()
    {
        QFETCH(QString, numer);
        QFETCH(QString, pakiet);
        QFETCH(QStringList, odczyty);
        QFETCH(QStringList, podmiany);
        QFETCH(QStringList, akcje);
        QFETCH(QStringList, slad);
        QFETCH(QStringList, restarty);
        QFETCH(QString, stan);

        // The fetched locals hide the fields of the same name, so "this->" marks the fakes' side
        // here and in the comparisons below.
        this->slad.clear();
        this->odczyty = odczyty;
        this->podmiany = podmiany;
        this->numer = numer;
        zPrzodu = false;
        przebiegi = 0;
        // A fixed UTC time keeps the expiry and due-time sums independent of the machine's clock
        // and time zone.
        teraz = QDateTime(QDate(2026, 1, 2), QTime(12, 0), QTimeZone::utc());
        token.reset();
        QFile::remove(rejestr);
        ustawCodesign(0);

        const QString sciezka = pakiet == "apps" ? apps : pakiet == "pobrane" ? pobrane + "/Reduz.app" : translok;
        Skorupa s;
        // The local copy is kept so that later actions can change one member and hand the whole
        // set over again.
        Skorupa::Otoczenie o = otoczenie(sciezka);
        s.ustawOtoczenie(o);

        for (const QString& a : akcje) {
            if (a == "okno+" || a == "okno-") {
                zPrzodu = a == "okno+";
            } else if (a == "proces+" || a == "proces-") {
                przebiegi = a == "proces+" ? 1 : 0;
            } else if (a == "powloka-") {
                // A path that does not exist makes starting the relaunch shell fail, which the
                // recording script cannot do.
                o.powloka = tmp.path() + "/nie-ma-takiej-powloki";
                s.ustawOtoczenie(o);
            } else if (a == "krok") {
                const std::chrono::seconds p = pomoc::czekaj(s.krokAutoaktualizacji());
                wpisz(QStringLiteral("krok %1").arg(p.count()));
            } else if (a == "sprawdz") {
                wpisz(pomoc::czekaj(s.sprawdzAktualizacje()) ? "sprawdz tak" : "sprawdz nie");
            } else if (a.startsWith("zaktualizuj") && !a.endsWith("rownolegle")) {
                std::optional<qint64> oczekiwany;
                // "zaktualizuj:57" expects build 57; without a colon the expectation stays empty
                // and whichever build is on offer will do.
                if (a.contains(u':'))
                    oczekiwany = a.section(u':', 1).toLongLong();
                const std::optional<bool> w = pomoc::czekaj(s.zaktualizuj(oczekiwany));
                // Three outcomes are kept apart: no value when nothing was attempted, true for
                // success, false for a refusal.
                wpisz(!w ? "wynik brak" : *w ? "wynik tak" : "wynik nie");
            } else if (a == "sprawdz-rownolegle") {
                zawor.zamkniety = true;
                // A QCoro task starts running when called, so the first check is already held at
                // the gate when the second is made.
                auto pierwsze = s.sprawdzAktualizacje();
                wpisz(pomoc::czekaj(s.sprawdzAktualizacje()) ? "drugie tak" : "drugie nie");
                // Opened from the event loop, which runs once the test waits for the first task
                // below.
                QTimer::singleShot(0, &zawor, &Zawor::otworz);
                wpisz(pomoc::czekaj(std::move(pierwsze)) ? "sprawdz tak" : "sprawdz nie");
            } else if (a == "zaktualizuj-rownolegle") {
                zawor.zamkniety = true;
                auto pierwsze = s.zaktualizuj();
                const std::optional<bool> d = pomoc::czekaj(s.zaktualizuj());
                wpisz(!d ? "drugie brak" : "drugie wynik");
                QTimer::singleShot(0, &zawor, &Zawor::otworz);
                const std::optional<bool> w = pomoc::czekaj(std::move(pierwsze));
                wpisz(!w ? "wynik brak" : *w ? "wynik tak" : "wynik nie");
            } else if (a == "petla" || a == "petla-sen") {
                if (a == "petla-sen") {
                    o.zegar.spij = {};   // the real sleep: 1800 s, ended by the cancel at once
                    s.ustawOtoczenie(o);
                }
                auto koniec = std::make_shared<Anulowanie>();
                // The real sleep does not cancel itself as the fake one does, so the cancel is
                // queued before the loop starts.
                if (a == "petla-sen")
                    QTimer::singleShot(0, koniec.get(), [koniec] { koniec->anuluj(); });
                pomoc::czekaj(s.petlaAktualizacji(koniec));
                wpisz(QStringLiteral("petla koniec"));
            } else if (a.startsWith("sesja:")) {
                const QString t = a.section(u':', 1);
                // "sesja:brak" leaves the token empty, as it was reset at the start of the row.
                if (t != "brak")
                    token = tokenWygasa(teraz, t.toLongLong());
                pomoc::czekaj(s.odswiezSesjeJesliTrzeba());
            } else if (a == "pora") {
                pomoc::czekaj(s.sprawdzAktualizacjeJesliPora(teraz));
            } else if (a.startsWith("minus ")) {
                // The last good check lies that many seconds before now.
                s.ostatnieSprawdzenie = teraz.addSecs(-a.section(u' ', 1).toLongLong());
            } else {
                // A mistyped action would otherwise be skipped in silence and could leave a row
                // passing without testing its step.
                QFAIL(qPrintable("unknown action " + a));
            }
        }
        QCOMPARE(this->slad, slad);
        QCOMPARE(this->stan(s), stan);
        // No operation may stay marked as running, whichever way the scenario ended, since the
        // mark would block later calls.
        QVERIFY(!s.sprawdzanie);
        QVERIFY(!s.trwaAktualizacja());
        // The relaunch shell runs detached: its record comes a little later.
        if (!restarty.isEmpty())
            QTRY_COMPARE(this->restarty(), restarty);
        // Also covers the rows that expect no restart, for which there is nothing to wait.
        QCOMPARE(this->restarty(), restarty);
        // Signing tools may run just for the translocated bundle, where a copy is looked for.
        if (pakiet != "translok")
            QVERIFY2(wywolaniaNarzedzi().isEmpty(), qPrintable(wywolaniaNarzedzi().join("\n")));
    }

    // The search for a copy to switch to runs the signing tool and the deep
    // checks off the GUI thread: a timer on it keeps firing meanwhile. From
    // Downloads no tool runs at all.
    void kopiaDoPrzejscia()
    {
        ustawCodesign(0.4);
        // Set by hand, as the last driver row may have left another number; 56 is below the copy's
        // 57.
        numer = QStringLiteral("56");
        Skorupa s;
        s.ustawOtoczenie(otoczenie(translok));

        int tykniecia = 0;
        QTimer zegar;
        connect(&zegar, &QTimer::timeout, this, [&] { ++tykniecia; });
        zegar.start(20);
        QCOMPARE(pomoc::czekaj(s.kopiaDoPrzejscia()), std::optional<QString>(kopia));
        zegar.stop();
        QVERIFY2(wywolaniaNarzedzi().size() >= 3, qPrintable(wywolaniaNarzedzi().join("\n")));   // ours, verify, the copy's
        // A single 0.4 second call leaves room for about 20 ticks of 20 ms, so 5 is a loose bound
        // for slow machines, yet out of reach if the search blocked this thread.
        QVERIFY2(tykniecia >= 5, qPrintable(QString::number(tykniecia)));

        // Emptied so that the check below sees calls from the second search alone.
        QFile::remove(narzedziaLog);
        const QString wPobranych = pobrane + QStringLiteral("/Reduz.app");
        QVERIFY(pomoc::zrobPakiet(wPobranych, {.numer = QStringLiteral("56")}));
        s.ustawOtoczenie(otoczenie(wPobranych));
        QCOMPARE(pomoc::czekaj(s.kopiaDoPrzejscia()), std::nullopt);
        QVERIFY(wywolaniaNarzedzi().isEmpty());
        // Removes the bundle made for this check, so that the shared downloads folder is left as
        // it was.
        QDir(wPobranych).removeRecursively();
    }

    // The panel operations set their fields in order; a proposed fenk stays
    // after the sheet is closed.
    void panele()
    {
        Skorupa s;
        QStringList kolejnosc;
        connect(&s, &Skorupa::tematChanged, this, [&] { kolejnosc << "temat"; });
        connect(&s, &Skorupa::proponowanyFenkChanged, this, [&] { kolejnosc << "fenk"; });
        connect(&s, &Skorupa::panelChanged, this, [&] { kolejnosc << "panel"; });
        // The topic is set before the panel, so a listener to panelChanged already finds the new
        // topic in place.
        s.pokazTemat(Temat::ide);
        QCOMPARE(s.temat(), std::optional<Temat>(Temat::ide));
        QCOMPARE(s.panel(), std::optional<Panel>(Panel::jakToDziala));
        s.doinstalujFenka(QStringLiteral("pralka"));
        QCOMPARE(s.panel(), std::optional<Panel>(Panel::doinstaluj));
        s.ustawPanel(std::nullopt);
        QCOMPARE(s.proponowanyFenk(), std::optional<QString>(QStringLiteral("pralka")));
        // The showing of the topic gives "temat", "panel"; the proposal gives "fenk", "panel";
        // closing gives the last "panel". Closing therefore announces no change of the topic or
        // the fenk.
        QCOMPARE(kolejnosc, (QStringList{"temat", "panel", "fenk", "panel", "panel"}));
    }
};

// The environment has to be ready before QApplication is built, because Qt picks its platform
// plugin there.
int main(int argc, char** argv)
{
    // Real windows under Xvfb for the probe.
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    // Home and configuration point into a temporary directory, so that a run neither reads nor
    // changes the settings of the user who starts it.
    qputenv("HOME", QFile::encodeName(dom.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dom.path() + QStringLiteral("/.config")));
    QApplication a(argc, argv);
    // The probe test closes its last visible window; by default this would ask the application to
    // quit while later tests still need the event loop.
    a.setQuitOnLastWindowClosed(false);
    TestSkorupa t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_skorupa.moc"
