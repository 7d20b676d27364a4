// Placement: the move-to-Applications rules, the move itself, the source of a
// translocated copy, the installed copies and their quarantine, the switch
// target and the old copies, on temporary folders with throwaway keys.
#include <Aktualizator.h>
#include <Przeniesienie.h>
#include <platforma/Foldery.h>
#include <platforma/Kwarantanna.h>
#include <platforma/Narzedzia.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Wydania.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Przeniesienie::KopiaProgramow;
using platforma::Narzedzie;
namespace Narzedzia = platforma::Narzedzia;
namespace Kwarantanna = platforma::Kwarantanna;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(QList<KopiaProgramow>)

namespace {

QStringList nazwyW(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

KopiaProgramow kopia(QString url, std::optional<qint64> numer, QString team = "T1", bool kwarantanna = false,
                     std::optional<QString> id = QStringLiteral("pl.reduz.Reduz"))
{
    return KopiaProgramow{std::move(url), std::move(id), std::move(team), numer, kwarantanna};
}

} // namespace

class TestPrzeniesienie : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString root, dom, systemowe, pobrane, kluczA, kluczB, autorytet;

    QString zespolA() const
    {
        const QString p = root + "/zespol/Reduz.app";
        if (!QFileInfo::exists(p)) {
            pomoc::zrobPakiet(p, {});
            pomoc::podpisz(p, kluczA);
        }
        return Aktualizator::teamPakietu(p).value_or(QString());
    }

    void wyczysc(const QStringList& foldery)
    {
        for (const QString& f : foldery) {
            QDir(f).removeRecursively();
            QFile::remove(f);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        root = tmp.path();
        dom = root + "/dom";
        systemowe = root + "/Applications";
        pobrane = dom + "/Downloads";
        QVERIFY(QDir().mkpath(dom));
        qputenv("HOME", dom.toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        platforma::Foldery::ustawProgramySystemowe(systemowe);
        pomoc::ustawNarzedzia();
        kluczA = pomoc::nowyKlucz(root + "/klucze/a.key");
        kluczB = pomoc::nowyKlucz(root + "/klucze/b.key");
        QVERIFY(!kluczA.isEmpty() && !kluczB.isEmpty());
        autorytet = pomoc::kluczWydania();
    }

    void cleanupTestCase()
    {
        platforma::Foldery::ustawProgramySystemowe({});
        Narzedzia::przywroc();
    }

    // ---- Rules

    void potrzebne_data()
    {
        QTest::addColumn<QString>("sciezka");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("translokowany") << "/private/var/folders/x/AppTranslocation/ABC/d/Reduz.app" << true;
        QTest::newRow("w Downloads") << "DOM/Downloads/Reduz.app" << true;
        QTest::newRow("głębiej w Downloads") << "DOM/Downloads/a/b/Reduz.app" << true;
        QTest::newRow("folder zaczynający się od Downloads") << "DOM/Downloads2/Reduz.app" << false;
        QTest::newRow("downloads małymi") << "DOM/downloads/Reduz.app" << false;
        QTest::newRow("sam folder Downloads") << "DOM/Downloads" << false;
        QTest::newRow("w Applications") << "/Applications/Reduz.app" << false;
        QTest::newRow("Downloads innego domu") << "/home/inny/Downloads/Reduz.app" << false;
    }
    void potrzebne()
    {
        QFETCH(QString, sciezka);
        QFETCH(bool, wynik);
        const QString inny = root + "/bez-ustawien";   // a home without folder settings
        sciezka.replace("DOM", inny);
        QCOMPARE(Przeniesienie::potrzebne(sciezka, inny), wynik);
        QCOMPARE(Przeniesienie::potrzebneW(sciezka, inny + "/Downloads"), wynik);
    }

    void potrzebneWedlugUstawienFolderow()
    {
        // The desktop's downloads folder decides, not the English name.
        QVERIFY(pomoc::zapisz(dom + "/.config/user-dirs.dirs",
                              "# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Pulpit\"\nXDG_DOWNLOAD_DIR=\"$HOME/Pobrane\"\n"));
        QCOMPARE(platforma::Foldery::pobrane(dom), dom + "/Pobrane");
        QVERIFY(Przeniesienie::potrzebne(dom + "/Pobrane/Reduz.app", dom));
        QVERIFY(!Przeniesienie::potrzebne(dom + "/Downloads/Reduz.app", dom));
        QVERIFY(QFile::remove(dom + "/.config/user-dirs.dirs"));
        QCOMPARE(platforma::Foldery::pobrane(dom), dom + "/Downloads");
    }

    void pobraneZ_data()
    {
        QTest::addColumn<QByteArray>("tekst");
        QTest::addColumn<QString>("wynik");
        QTest::newRow("względem domu") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Pobrane\"\n") << "/d/Pobrane";
        QTest::newRow("bezwzględny") << QByteArray("XDG_DOWNLOAD_DIR=\"/dane/pobrane/\"\n") << "/dane/pobrane";
        QTest::newRow("ze spacją") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Moje pliki\"\n") << "/d/Moje pliki";
        QTest::newRow("cudzysłów w środku") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n") << "/d/a\"b";
        QTest::newRow("komentarz") << QByteArray("#XDG_DOWNLOAD_DIR=\"$HOME/x\"\n") << "";
        QTest::newRow("względny bez $HOME") << QByteArray("XDG_DOWNLOAD_DIR=\"Pobrane\"\n") << "";
        QTest::newRow("sam dom") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"\n") << "";
        QTest::newRow("bez cudzysłowu") << QByteArray("XDG_DOWNLOAD_DIR=$HOME/x\n") << "";
        QTest::newRow("inny klucz") << QByteArray("XDG_DOWNLOAD_DIRS=\"$HOME/x\"\n") << "";
        QTest::newRow("ostatni wygrywa") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n")
                                         << "/d/b";
        QTest::newRow("$HOMEX") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOMEX/a\"\n") << "";
    }
    void pobraneZ()
    {
        QFETCH(QByteArray, tekst);
        QFETCH(QString, wynik);
        QCOMPARE(platforma::Foldery::pobraneZ(tekst, "/d"), wynik);
    }

    void doKosza_data()
    {
        QTest::addColumn<QString>("zrodlo");
        QTest::addColumn<QString>("cel");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("z Downloads do Applications") << "DL/Reduz.app" << "/Applications/Reduz.app" << true;
        QTest::newRow("ta sama ścieżka") << "DL/Reduz.app" << "DL/Reduz.app" << false;
        QTest::newRow("ta sama po ujednoliceniu") << "DL/./x/../Reduz.app" << "DL//Reduz.app" << false;
        QTest::newRow("spoza Downloads") << "/opt/Reduz.app" << "/Applications/Reduz.app" << false;
        QTest::newRow("z Downloads2") << "DL2/Reduz.app" << "/Applications/Reduz.app" << false;
        QTest::newRow("translokowany") << "/x/AppTranslocation/A/d/Reduz.app" << "/Applications/Reduz.app" << false;
    }
    void doKosza()
    {
        QFETCH(QString, zrodlo);
        QFETCH(QString, cel);
        QFETCH(bool, wynik);
        const QString inny = root + "/dom-kosza";
        for (QString* s : {&zrodlo, &cel}) {
            s->replace("DL2", inny + "/Downloads2");
            s->replace("DL", inny + "/Downloads");
        }
        QCOMPARE(Przeniesienie::doKosza(zrodlo, cel, inny), wynik);
    }

    void dopasujOryginal_data()
    {
        QTest::addColumn<QStringList>("kandydaci");
        QTest::addColumn<std::optional<QString>>("moj");
        QTest::addColumn<std::optional<QString>>("wynik");
        const QStringList k{"A.app", "B.app", "C.app", "D.app"};   // fingerprints: a, none, c, c
        QTest::newRow("pierwszy zgodny") << k << std::optional<QString>("c") << std::optional<QString>("C.app");
        QTest::newRow("żaden") << k << std::optional<QString>("x") << std::optional<QString>();
        QTest::newRow("brak własnego") << k << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("pusty własny") << k << std::optional<QString>("") << std::optional<QString>();
        QTest::newRow("bez kandydatów") << QStringList() << std::optional<QString>("a") << std::optional<QString>();
    }
    void dopasujOryginal()
    {
        QFETCH(QStringList, kandydaci);
        QFETCH(std::optional<QString>, moj);
        QFETCH(std::optional<QString>, wynik);
        const QMap<QString, QString> odciski{{"A.app", "a"}, {"C.app", "c"}, {"D.app", "c"}};
        auto odcisk = [&](const QString& k) -> std::optional<QString> {
            return odciski.contains(k) ? std::optional(odciski.value(k)) : std::nullopt;
        };
        QCOMPARE(Przeniesienie::dopasujOryginal(kandydaci, moj, odcisk), wynik);
    }

    void oryginal()
    {
        const QString d = root + "/dom-oryginal";
        const QString dl = d + "/Downloads";
        const QString trans = root + "/private/var/AppTranslocation/ABCD/d/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(trans, {.wykonywalny = "ja"}));
        QVERIFY(pomoc::zrobPakiet(dl + "/Inna.app", {.wykonywalny = "ktoś inny"}));
        QVERIFY(pomoc::zrobPakiet(dl + "/.Ukryta.app", {.wykonywalny = "ja"}));
        QVERIFY(pomoc::zrobPakiet(dl + "/Kopia.nieapp", {.wykonywalny = "ja"}));
        QVERIFY(pomoc::zrobPakiet(dl + "/Reduz 2.app", {.wykonywalny = "ja"}));

        const QString zwykly = root + "/gdzies/Reduz.app";
        QCOMPARE(Przeniesienie::oryginal(zwykly, d), zwykly);
        QCOMPARE(Przeniesienie::oryginal(trans, d), dl + "/Reduz 2.app");
        QCOMPARE(Przeniesienie::oryginalTranslokacji(trans), std::optional<QString>());
        QVERIFY(QDir(dl + "/Reduz 2.app").removeRecursively());
        // No system lookup and no matching executable: the bundle itself.
        QCOMPARE(Przeniesienie::oryginal(trans, d), trans);
        QCOMPARE(Przeniesienie::odciskBinarki(trans), Aktualizator::sha256(trans + "/Contents/MacOS/Reduz"));
    }

    void przejscieZTranslokacji_data()
    {
        QTest::addColumn<QString>("sciezka");
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<std::optional<QString>>("team");
        QTest::addColumn<std::optional<qint64>>("numer");
        QTest::addColumn<QList<KopiaProgramow>>("kopie");
        QTest::addColumn<std::optional<QString>>("wynik");
        const QString t = "/var/AppTranslocation/X/d/Reduz.app";
        const std::optional<QString> id("pl.reduz.Reduz"), team("T1"), nic;
        const QString sys = "/Applications/Reduz.app", usr = "/home/u/Applications/Reduz.app";
        const QList<KopiaProgramow> dwie57{kopia(sys, 57), kopia(usr, 57)};
        auto n = [](qint64 x) { return std::optional<qint64>(x); };
        QTest::newRow("równe: systemowa wygrywa") << t << id << team << n(57) << dwie57 << std::optional(sys);
        QTest::newRow("własna nowsza") << t << id << team << n(58) << dwie57 << nic;
        QTest::newRow("wyższa później wygrywa") << t << id << team << n(57)
                                                << QList{kopia(sys, 58), kopia(usr, 60)} << std::optional(usr);
        QTest::newRow("kwarantanna nigdy") << t << id << team << n(57)
                                           << QList{kopia(usr, 60, "T1", true), kopia(sys, 57)} << std::optional(sys);
        QTest::newRow("inny zespół nigdy") << t << id << team << n(57) << QList{kopia(sys, 60, "T2")} << nic;
        QTest::newRow("kopia bez zespołu") << t << id << team << n(57)
                                           << QList{KopiaProgramow{sys, id, std::nullopt, 60, false}} << nic;
        QTest::newRow("inny identyfikator") << t << id << team << n(57)
                                            << QList{kopia(sys, 60, "T1", false, QStringLiteral("pl.inny"))} << nic;
        QTest::newRow("kopia translokowana") << t << id << team << n(57)
                                             << QList{kopia("/x/AppTranslocation/Y/Reduz.app", 60)} << nic;
        QTest::newRow("nie translokowany") << sys << id << team << n(57) << dwie57 << nic;
        QTest::newRow("pusty identyfikator") << t << std::optional<QString>("") << team << n(57) << dwie57 << nic;
        QTest::newRow("bez zespołu") << t << id << nic << n(57) << dwie57 << nic;
        QTest::newRow("bez numeru") << t << id << team << std::optional<qint64>() << dwie57 << nic;
        // A copy without a build number counts as -1, which never beats "none taken yet".
        QTest::newRow("kopia bez numeru przy ujemnym własnym")
            << t << id << team << n(-5) << QList{kopia(sys, std::nullopt)} << nic;
        QTest::newRow("kopia 0 przy ujemnym własnym") << t << id << team << n(-5) << QList{kopia(sys, 0)}
                                                      << std::optional(sys);
        QTest::newRow("kopia bez numeru przy zerowym własnym")
            << t << id << team << n(0) << QList{kopia(sys, std::nullopt)} << nic;
    }
    void przejscieZTranslokacji()
    {
        QFETCH(QString, sciezka);
        QFETCH(std::optional<QString>, id);
        QFETCH(std::optional<QString>, team);
        QFETCH(std::optional<qint64>, numer);
        QFETCH(QList<KopiaProgramow>, kopie);
        QFETCH(std::optional<QString>, wynik);
        QCOMPARE(Przeniesienie::przejscieZTranslokacji(sciezka, id, team, numer, kopie), wynik);
    }

    void stareKopie_data()
    {
        QTest::addColumn<QString>("przypadek");
        QTest::addColumn<QStringList>("wynik");
        QTest::newRow("starsza w Downloads") << "starsza" << QStringList{"DL/Stara.app"};
        QTest::newRow("bieżąca nigdy") << "biezaca" << QStringList();
        QTest::newRow("bieżąca przez link nigdy") << "link" << QStringList();
        QTest::newRow("bieżąca zapisana inaczej nigdy") << "inaczej" << QStringList();
        QTest::newRow("uruchomiona nigdy") << "uruchomiona" << QStringList();
        QTest::newRow("uruchomiona przez link nigdy") << "uruchomiona_link" << QStringList();
        QTest::newRow("translokowana nigdy") << "translokowana" << QStringList();
        QTest::newRow("bez numeru nigdy") << "bez_numeru" << QStringList();
        QTest::newRow("równa nigdy") << "rowna" << QStringList();
        QTest::newRow("nowsza nigdy") << "nowsza" << QStringList();
        QTest::newRow("inny zespół nigdy") << "zespol" << QStringList();
        QTest::newRow("inny identyfikator nigdy") << "id" << QStringList();
        QTest::newRow("pusty własny identyfikator") << "pusty_id" << QStringList();
        QTest::newRow("bez własnego numeru") << "bez_wlasnego" << QStringList();
    }
    void stareKopie()
    {
        QFETCH(QString, przypadek);
        QFETCH(QStringList, wynik);
        const QString d = root + "/stare";
        const QString moja = d + "/Applications/Reduz.app";
        const QString dl = d + "/Downloads";
        if (!QFileInfo::exists(moja)) {
            QVERIFY(pomoc::zrobPakiet(moja, {}));
            QVERIFY(pomoc::zrobPakiet(dl + "/Stara.app", {}));
            QVERIFY(QFile::link(moja, dl + "/Link.app"));
        }
        std::optional<QString> id("pl.reduz.Reduz"), team("T1");
        std::optional<qint64> numer(57);
        QSet<QString> uruchomione;
        QList<KopiaProgramow> kopie;
        if (przypadek == u"starsza")
            kopie << kopia(dl + "/Stara.app", 50);
        else if (przypadek == u"biezaca")
            kopie << kopia(moja, 50);
        else if (przypadek == u"link")
            kopie << kopia(dl + "/Link.app", 50);
        else if (przypadek == u"inaczej")
            kopie << kopia(d + "/Applications/./x/../Reduz.app", 50);
        else if (przypadek == u"uruchomiona") {
            kopie << kopia(dl + "/Stara.app", 50);
            uruchomione << dl + "/Stara.app";
        } else if (przypadek == u"uruchomiona_link") {
            kopie << kopia(dl + "/Link.app", 50);
            uruchomione << moja;
        } else if (przypadek == u"translokowana")
            kopie << kopia("/x/AppTranslocation/Y/d/Reduz.app", 50);
        else if (przypadek == u"bez_numeru")
            kopie << kopia(dl + "/Stara.app", std::nullopt);
        else if (przypadek == u"rowna")
            kopie << kopia(dl + "/Stara.app", 57);
        else if (przypadek == u"nowsza")
            kopie << kopia(dl + "/Stara.app", 58);
        else if (przypadek == u"zespol")
            kopie << kopia(dl + "/Stara.app", 50, "T2");
        else if (przypadek == u"id")
            kopie << kopia(dl + "/Stara.app", 50, "T1", false, QStringLiteral("pl.inny"));
        else if (przypadek == u"pusty_id") {
            kopie << kopia(dl + "/Stara.app", 50, "T1", false, QStringLiteral(""));
            id = QStringLiteral("");
        } else if (przypadek == u"bez_wlasnego") {
            kopie << kopia(dl + "/Stara.app", 50);
            numer.reset();
        }
        wynik.replaceInStrings("DL", dl);
        QCOMPARE(Przeniesienie::stareKopie(moja, id, team, numer, kopie, uruchomione), wynik);
    }

    // ---- The move

    void przeniesDoFolderuUzytkownika()
    {
        // The system folder cannot be made (a file stands in its way); the
        // user's is created, an existing copy there goes to the Trash, and the
        // new copy is the source's tree under the name Reduz.app.
        const QString d = root + "/dom-przenies";
        const QString zrodlo = d + "/Downloads/Inna nazwa.app";
        QVERIFY(pomoc::zrobPakiet(zrodlo, {.numer = "57"}));
        QVERIFY(pomoc::zapisz(root + "/plik", "nie folder"));
        const QString stara = d + "/Applications/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(stara, {.numer = "40"}));
        const auto przedStara = pomoc::migawka(stara);

        const QString wynik = Przeniesienie::przeniesDo(zrodlo, {root + "/plik/Applications", d + "/Applications"});
        QCOMPARE(wynik, d + "/Applications/Reduz.app");
        QCOMPARE(pomoc::migawka(wynik), pomoc::migawka(zrodlo));
        QVERIFY(QFileInfo(zrodlo).isDir());
        QCOMPARE(nazwyW(d + "/Applications"), QStringList{"Reduz.app"});
        const QString kosz = dom + "/.local/share/Trash/files";
        QStringList wKoszu = nazwyW(kosz);
        QCOMPARE(wKoszu.size(), 1);
        QCOMPARE(pomoc::migawka(kosz + u'/' + wKoszu.first()), przedStara);
        wyczysc({kosz, dom + "/.local/share/Trash/info"});
    }

    void przeniesDoSystemowego()
    {
        wyczysc({systemowe});
        const QString zrodlo = root + "/zrodlo-sys/Cokolwiek.app";
        QVERIFY(pomoc::zrobPakiet(zrodlo, {}));
        QCOMPARE(Przeniesienie::przeniesDo(zrodlo, Przeniesienie::celePrzeniesienia(dom)), systemowe + "/Reduz.app");
        QCOMPARE(pomoc::migawka(systemowe + "/Reduz.app"), pomoc::migawka(zrodlo));
        wyczysc({systemowe});
    }

    void przeniesPrzerwanePosrodku()
    {
        // A copy that fails half way leaves the existing copy where it was and
        // nothing else behind; both targets failing is the error, with the
        // last failure's description.
        const QString d = root + "/dom-polowa";
        const QString zrodlo = d + "/Downloads/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(zrodlo, {.pliki = {{"Contents/Resources/a.txt", "a"}, {"Contents/Resources/z.txt", "z"}}}));
        QCOMPARE(::mkfifo(QFile::encodeName(zrodlo + "/Contents/Resources/m_fifo").constData(), 0644), 0);
        const QString istniejaca = d + "/Applications/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(istniejaca, {.numer = "40"}));
        const auto przed = pomoc::migawka(istniejaca);
        QVERIFY(pomoc::zapisz(root + "/plik2", "nie folder"));

        QString opis;
        try {
            Przeniesienie::przeniesDo(zrodlo, {root + "/plik2/Applications", d + "/Applications"});
            QFAIL("the move should have failed");
        } catch (const Przeniesienie::Blad& b) {
            opis = b.opis();
        }
        QVERIFY2(opis.contains("m_fifo"), qPrintable(opis));
        QCOMPARE(pomoc::migawka(istniejaca), przed);
        QCOMPARE(nazwyW(d + "/Applications"), QStringList{"Reduz.app"});
        QCOMPARE(nazwyW(dom + "/.local/share/Trash/files"), QStringList());
    }

    void przeniesObaCeleZawodza()
    {
        QVERIFY(pomoc::zapisz(root + "/plik3", "nie folder"));
        const QString zrodlo = root + "/zrodlo-oba/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(zrodlo, {}));
        try {
            Przeniesienie::przeniesDo(zrodlo, {root + "/plik3/A", root + "/plik3/B"});
            QFAIL("the move should have failed");
        } catch (const Przeniesienie::Blad& b) {
            // The last target's failure is the one reported.
            QVERIFY2(b.opis().startsWith(root + "/plik3/B: "), qPrintable(b.opis()));
        }
    }

    // ---- Installed copies and quarantine

    void kopieProgramow()
    {
        if (autorytet.isEmpty())
            QSKIP("this build carries a release key of its own");
        const QString d = root + "/dom-kopie";
        const QString sys = systemowe + "/Reduz.app", usr = d + "/Applications/Reduz.app";
        wyczysc({systemowe, d});
        QVERIFY(pomoc::zrobPakiet(sys, {.numer = "57"}));
        QVERIFY(pomoc::podpisz(sys, kluczA) && pomoc::notaryzuj(sys, autorytet));
        QVERIFY(pomoc::zrobPakiet(usr, {.numer = "abc"}));
        QVERIFY(pomoc::podpisz(usr, kluczA));
        QVERIFY(Kwarantanna::ustaw(sys, "0081;00000000;Reduz;"));
        QVERIFY(Kwarantanna::ustaw(usr, "0081;00000000;Reduz;"));

        const QString zespol = zespolA();
        QCOMPARE(Przeniesienie::kopieProgramow(d),
                 (QList<KopiaProgramow>{{sys, "pl.reduz.Reduz", zespol, 57, false},
                                        {usr, "pl.reduz.Reduz", zespol, std::nullopt, true}}));
        // Released only where the assessment accepted the copy.
        QCOMPARE(Kwarantanna::czytaj(sys), std::optional<QByteArray>());
        QCOMPARE(Kwarantanna::czytaj(usr), std::optional<QByteArray>("0081;00000000;Reduz;"));

        // A copy changed after signing is left out, though it exists.
        QVERIFY(pomoc::zapisz(usr + "/Contents/Resources/tresci/napis.txt", "inny\n"));
        QCOMPARE(Przeniesienie::kopieProgramow(d).size(), 1);

        // A link pointing outside both folders is left out; one that resolves
        // inside them is listed under its resolved location.
        QVERIFY(QDir(usr).removeRecursively());
        const QString obcy = root + "/gdzie-indziej/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(obcy, {}));
        QVERIFY(pomoc::podpisz(obcy, kluczA));
        QVERIFY(QFile::link(obcy, usr));
        QCOMPARE(Przeniesienie::kopieProgramow(d).size(), 1);
        QVERIFY(QFile::remove(usr));
        QVERIFY(QFile::link(sys, usr));
        const auto kopie = Przeniesienie::kopieProgramow(d);
        QCOMPARE(kopie.size(), 2);
        QCOMPARE(kopie.at(1).url, sys);
        wyczysc({systemowe});
    }

    void zdejmijKwarantanne()
    {
        const QString p = root + "/kwarantanna/Reduz.app";
        QVERIFY(pomoc::zrobPakiet(p, {}));
        // Without the attribute the assessment is not even run.
        Narzedzia::ustaw(Narzedzie::spctl, root + "/nie-ma-spctl");
        QVERIFY(Przeniesienie::zdejmijKwarantanne(p));
        // With it, an assessment that cannot run keeps the quarantine.
        QVERIFY(Kwarantanna::ustaw(p, "x"));
        QVERIFY(!Przeniesienie::zdejmijKwarantanne(p));
        QCOMPARE(Kwarantanna::czytaj(p), std::optional<QByteArray>("x"));
        pomoc::ustawNarzedzia();
        // An assessment that rejects (signed, not countersigned) keeps it too.
        QVERIFY(pomoc::podpisz(p, kluczA));
        QVERIFY(!Przeniesienie::zdejmijKwarantanne(p));
        QVERIFY(Kwarantanna::czytaj(p).has_value());
        if (!autorytet.isEmpty()) {
            QVERIFY(pomoc::notaryzuj(p, autorytet));
            QVERIFY(Przeniesienie::zdejmijKwarantanne(p));
            QCOMPARE(Kwarantanna::czytaj(p), std::optional<QByteArray>());
        }
    }

    void kopieDoSprzatania()
    {
        const QString d = root + "/dom-sprzatanie";
        wyczysc({systemowe, d});
        QVERIFY(pomoc::zrobPakiet(systemowe + "/Reduz.app", {.numer = "50"}));
        QVERIFY(pomoc::podpisz(systemowe + "/Reduz.app", kluczA));
        QVERIFY(pomoc::zrobPakiet(systemowe + "/Obca.app", {.id = "pl.inny"}));
        QVERIFY(pomoc::zrobPakiet(systemowe + "/BezId.app", {.id = ""}));
        QVERIFY(QFile::link(systemowe + "/Reduz.app", systemowe + "/Link.app"));
        QVERIFY(pomoc::zrobPakiet(systemowe + "/Folder", {}));
        QVERIFY(pomoc::zrobPakiet(d + "/Applications/.Ukryta.app", {.numer = "+3"}));
        QVERIFY(pomoc::zrobPakiet(d + "/Downloads/Reduz 2.app", {.numer = 40}));
        // Copies that claim our team in a line of their names: one of team B
        // through its executable name (signed by the helper's own hand, as the
        // signing tool refuses the name), one unsigned through its folder
        // name. Each is read as what it is.
        const QString udajeNazwa = d + "/Downloads/Udaje.app";
        QVERIFY(pomoc::zrobPakiet(udajeNazwa, {.numer = "41", .nazwaWykonywalnego = "Reduz\nTeamIdentifier=" + zespolA()}));
        QVERIFY(pomoc::podpiszWprost(udajeNazwa, kluczB));
        const QString udajeFolder = d + "/Downloads/Reduz\nTeamIdentifier=" + zespolA() + "\n.app";
        QVERIFY(pomoc::zrobPakiet(udajeFolder, {.numer = "42"}));

        auto wynik = Przeniesienie::kopieDoSprzatania("pl.reduz.Reduz", d);
        std::sort(wynik.begin(), wynik.end(), [](const auto& a, const auto& b) { return a.url < b.url; });
        QList<KopiaProgramow> oczekiwane{
            {systemowe + "/Reduz.app", "pl.reduz.Reduz", zespolA(), 50, false},
            {d + "/Applications/.Ukryta.app", "pl.reduz.Reduz", std::nullopt, 3, false},
            {d + "/Downloads/Reduz 2.app", "pl.reduz.Reduz", std::nullopt, std::nullopt, false},
            {udajeNazwa, "pl.reduz.Reduz", pomoc::zespol(kluczB), 41, false},
            {udajeFolder, "pl.reduz.Reduz", std::nullopt, 42, false},
        };
        std::sort(oczekiwane.begin(), oczekiwane.end(), [](const auto& a, const auto& b) { return a.url < b.url; });
        QCOMPARE(wynik, oczekiwane);
        wyczysc({systemowe});
    }
};

QTEST_GUILESS_MAIN(TestPrzeniesienie)
#include "test_przeniesienie.moc"
