// The rules of the launch, apart from processes: which copy stays, the build
// number, the links among the arguments, the desktop file of the link
// handler, the installed fenki and the status file's reader.
#include <Delegat.h>
#include <Handler.h>
#include <JednaInstancja.h>
#include <Potrzeby.h>
#include <Sesja.h>
#include <pomoc/Pomoc.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using JednaInstancja::Decyzja;
using JednaInstancja::Instancja;

// Checks the launch rules by calling their functions directly, with no second copy of the program
// running. Most tests are pairs: a _data slot fills a table, and the slot of the same name runs
// once for each row. The types declared here need to be known to the meta-type system, since
// addColumn() and QFETCH carry them through it. Tests that need files build them in temporary
// folders of their own, so no row depends on another.
Q_DECLARE_METATYPE(Instancja)
Q_DECLARE_METATYPE(Decyzja)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// One fixed instant; the rows depend only on offsets from it, never on the clock.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// An empty number or start stands for a value that could not be learned about that copy.
Instancja kopia(qint32 pid, std::optional<qint64> numer, std::optional<QDateTime> start)
{
    return Instancja{pid, numer, start};
}

// A decision has two halves: the pids to end and the one pid to give way to. zakoncz({300, 200})
// fills only the first, ustap(200) only the second, and Decyzja{} leaves both empty, so nothing
// happens.
Decyzja zakoncz(QList<qint32> pidy) { return Decyzja{std::move(pidy), std::nullopt}; }
Decyzja ustap(qint32 pid) { return Decyzja{{}, pid}; }

} // namespace

class TestJednaInstancja : public QObject {
    Q_OBJECT
private slots:
    // The rows spell out one ordering: the higher number wins, an equal number goes to the earlier
    // start, a known start beats an unknown one, and a full tie leaves this copy in place.
    void decyzja_data()
    {
        QTest::addColumn<Instancja>("ja");
        QTest::addColumn<QList<Instancja>>("inne");
        QTest::addColumn<Decyzja>("wynik");
        const Instancja ja = kopia(100, 5, t0);
        QTest::newRow("alone") << ja << QList<Instancja>{} << Decyzja{};
        QTest::newRow("same number, started later: ended") << ja << QList{kopia(200, 5, t0.addSecs(1))}
                                                             << zakoncz({200});
        QTest::newRow("same number, started earlier: give way") << ja << QList{kopia(200, 5, t0.addSecs(-1))}
                                                                 << ustap(200);
        // The start counts only between equal numbers: 6 beats 5 although that copy started a
        // minute later.
        QTest::newRow("higher number started later wins") << ja << QList{kopia(200, 6, t0.addSecs(60))} << ustap(200);
        QTest::newRow("lower number started earlier loses") << ja << QList{kopia(200, 4, t0.addSecs(-60))}
                                                             << zakoncz({200});
        // Without a number the rival is neither followed nor ended, even though its earlier start
        // would win a tie.
        QTest::newRow("rival without number takes no part") << ja << QList{kopia(200, std::nullopt, t0.addSecs(-60))}
                                                             << Decyzja{};
        QTest::newRow("rival without start loses on equal numbers") << ja << QList{kopia(200, 5, std::nullopt)}
                                                                     << zakoncz({200});
        QTest::newRow("full tie: this copy stays") << ja << QList{kopia(200, 5, t0)} << zakoncz({200});
        // With no number of its own this copy can't be ranked, so it neither gives way to 9 nor
        // ends 1.
        QTest::newRow("own number unreadable: nothing") << kopia(100, std::nullopt, t0)
                                                         << QList{kopia(200, 9, t0), kopia(300, 1, t0)} << Decyzja{};
        // Number 9 and the earlier start would both beat this copy; only the equal pid keeps it
        // from giving way to itself.
        QTest::newRow("own pid among the others is left out") << ja << QList{kopia(100, 9, t0.addSecs(-5))}
                                                               << Decyzja{};
        // 9 beats both 5 and 8, and the pids come back in the order given, 300 before 200, not
        // sorted. Pid 400 has no number, so it is not ended.
        QTest::newRow("winner ends every rival in rival order")
            << kopia(100, 9, t0) << QList{kopia(300, 5, t0), kopia(200, 8, t0.addSecs(-9)), kopia(400, std::nullopt, t0)}
            << zakoncz({300, 200});
        // 7 beats 6, then 200 and 400 tie on number and start, so the one listed first is taken. A
        // copy that gives way ends nobody, not even 300, which lost to 200.
        QTest::newRow("best of several rivals, the first on a tie")
            << ja << QList{kopia(300, 6, t0), kopia(200, 7, t0.addSecs(5)), kopia(400, 7, t0.addSecs(5))} << ustap(200);
        QTest::newRow("earlier start among equal rivals")
            << ja << QList{kopia(300, 7, t0.addSecs(5)), kopia(200, 7, t0.addSecs(-5))} << ustap(200);
        // Both rivals beat 5 with 6; between them a start 100 seconds after t0 still counts for
        // more than none.
        QTest::newRow("rivals without start: the first with one beats them")
            << kopia(100, 5, t0) << QList{kopia(300, 6, std::nullopt), kopia(200, 6, t0.addSecs(100))} << ustap(200);
        // -2 is greater than -3, so the rival wins; comparing the digits without their sign would
        // turn this round.
        QTest::newRow("negative numbers compare as numbers") << kopia(100, -3, t0) << QList{kopia(200, -2, t0.addSecs(5))}
                                                            << ustap(200);
    }
    void decyzja()
    {
        QFETCH(Instancja, ja);
        QFETCH(QList<Instancja>, inne);
        QFETCH(Decyzja, wynik);
        const Decyzja d = JednaInstancja::decyzja(ja, inne);
        // Both halves are compared, so a right list of pids with a stray pid to give way to still
        // fails.
        QCOMPARE(d.zakoncz, wynik.zakoncz);
        QCOMPARE(d.ustap, wynik.ustap);
    }

    // A number is a string made up wholly of one optional sign and ASCII digits, within 64 signed
    // bits. Leading zeros don't change the base, so 007 is 7. Everything else gives no number
    // instead of zero or a partial value.
    void numer_data()
    {
        QTest::addColumn<QVariant>("wartosc");
        QTest::addColumn<std::optional<qint64>>("numer");
        using N = std::optional<qint64>;
        QTest::newRow("5") << QVariant(QStringLiteral("5")) << N(5);
        QTest::newRow("+5") << QVariant(QStringLiteral("+5")) << N(5);
        QTest::newRow("-3") << QVariant(QStringLiteral("-3")) << N(-3);
        QTest::newRow("007") << QVariant(QStringLiteral("007")) << N(7);
        QTest::newRow("blank before") << QVariant(QStringLiteral(" 5")) << N();
        QTest::newRow("blank after") << QVariant(QStringLiteral("5 ")) << N();
        QTest::newRow("5a") << QVariant(QStringLiteral("5a")) << N();
        QTest::newRow("empty") << QVariant(QString()) << N();
        QTest::newRow("sign alone") << QVariant(QStringLiteral("-")) << N();
        QTest::newRow("two signs") << QVariant(QStringLiteral("+-5")) << N();
        QTest::newRow("dotted") << QVariant(QStringLiteral("1.2")) << N();
        // Unicode counts this character as a digit with the value five, so a test with
        // QChar::isDigit() alone would let it in.
        QTest::newRow("arabic-indic digit") << QVariant(QStringLiteral("\u0665")) << N();
        QTest::newRow("largest") << QVariant(QStringLiteral("9223372036854775807")) << N(9223372036854775807LL);
        // One more than the row above, 2^63, no longer fits; the result is no number, not a
        // wrapped or clamped one.
        QTest::newRow("past 64 bits") << QVariant(QStringLiteral("9223372036854775808")) << N();
        // The magnitude here is one more than the largest positive value, so reading the digits
        // first and negating afterwards would lose it. The expected value comes from
        // numeric_limits because C++ reads a minus sign apart from the literal, which alone would
        // not fit.
        QTest::newRow("smallest") << QVariant(QStringLiteral("-9223372036854775808"))
                                  << N(std::numeric_limits<qint64>::min());
        QTest::newRow("below 64 bits") << QVariant(QStringLiteral("-9223372036854775809")) << N();
        QTest::newRow("far past") << QVariant(QStringLiteral("99999999999999999999999")) << N();
        // QVariant would readily turn 5 into "5", so the stored type has to be checked before any
        // conversion.
        QTest::newRow("a number, not a string") << QVariant(5) << N();
        QTest::newRow("a list") << QVariant(QVariantList{QStringLiteral("5")}) << N();
        QTest::newRow("nothing") << QVariant() << N();
    }
    void numer()
    {
        QFETCH(QVariant, wartosc);
        QFETCH(std::optional<qint64>, numer);
        QCOMPARE(JednaInstancja::numer(wartosc), numer);
    }

    // Links come back as they were typed and in their order; the first argument is the program and
    // is passed over whatever it looks like.
    void linki_data()
    {
        QTest::addColumn<QStringList>("argumenty");
        QTest::addColumn<QStringList>("linki");
        const QString p = QStringLiteral("/opt/Reduz.app/Contents/MacOS/Reduz");
        QTest::newRow("none") << QStringList{p} << QStringList{};
        QTest::newRow("one link") << QStringList{p, "x-fenk://sesja?fenk=a"} << QStringList{"x-fenk://sesja?fenk=a"};
        // The https address is kept too: at this step a link need not have the program's own
        // scheme.
        QTest::newRow("flags skipped, order kept")
            << QStringList{p, "--start-w-tle", "x-fenk://b", "https://c.test/"} << QStringList{"x-fenk://b", "https://c.test/"};
        QTest::newRow("the program itself is no link") << QStringList{"x-fenk://a"} << QStringList{};
        QTest::newRow("a path is no link") << QStringList{p, "/tmp/a.png", "plik"} << QStringList{};
        // Reading stops at --zapytaj: a link before it counts, while one after it belongs to the
        // question, even though it has the same form.
        QTest::newRow("files of the question are no links")
            << QStringList{p, "x-fenk://a", "--zapytaj", "x-fenk://b"} << QStringList{"x-fenk://a"};
        QTest::newRow("not a URL") << QStringList{p, "x-fenk://a b%zz"} << QStringList{};
    }
    void linki()
    {
        QFETCH(QStringList, argumenty);
        QFETCH(QStringList, linki);
        QCOMPARE(Delegat::linkiZArgumentow(argumenty), linki);
    }

    // A path passes only if it can stand in an Exec line without quotes or escapes: absolute,
    // ASCII and free of characters with a meaning there. Each refused row departs from this in one
    // way.
    void bezCytowania_data()
    {
        QTest::addColumn<QString>("sciezka");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("plain") << "/home/a/Applications/Reduz.app/Contents/MacOS/Reduz" << true;
        QTest::newRow("blank") << "/home/a/My Apps/Reduz.app/Contents/MacOS/Reduz" << false;
        QTest::newRow("quote") << "/home/a/\"x\"/Reduz" << false;
        // In an Exec line a percent sign starts a field code such as %u.
        QTest::newRow("percent") << "/home/a/100%/Reduz" << false;
        QTest::newRow("dollar") << "/home/$USER/Reduz" << false;
        QTest::newRow("backslash") << "/home/a\\b/Reduz" << false;
        QTest::newRow("tab") << "/home/a\tb/Reduz" << false;
        QTest::newRow("non-ASCII") << "/home/zażółć/Reduz" << false;
        QTest::newRow("relative") << "Reduz" << false;
        QTest::newRow("empty") << "" << false;
    }
    void bezCytowania()
    {
        QFETCH(QString, sciezka);
        QFETCH(bool, wynik);
        QCOMPARE(Handler::bezCytowania(sciezka), wynik);
    }

    // The form is a lower-case letter, then lower-case letters, digits, dots, pluses or hyphens.
    // Upper case is refused although URL schemes ignore case.
    void schemat_data()
    {
        QTest::addColumn<QString>("schemat");
        QTest::addColumn<bool>("wynik");
        QTest::newRow("x-fenk") << "x-fenk" << true;
        QTest::newRow("dots and plus") << "a.b+c-1" << true;
        QTest::newRow("upper case") << "X-Fenk" << false;
        QTest::newRow("digit first") << "1x" << false;
        QTest::newRow("slash") << "x/y" << false;
        // A semicolon separates the entries of the MimeType line, so x;y would read as more than
        // one.
        QTest::newRow("semicolon") << "x;y" << false;
        // A line feed would end the MimeType value and begin a key of its own.
        QTest::newRow("line feed") << "x\nExec=evil" << false;
        QTest::newRow("empty") << "" << false;
    }
    void schemat()
    {
        QFETCH(QString, schemat);
        QFETCH(bool, wynik);
        QCOMPARE(Handler::dobrySchemat(schemat), wynik);
    }

    // The desktop file holds one entry whose values are one line each, and
    // the executable named in it reads back.
    void plikPulpitu_data()
    {
        QTest::addColumn<QString>("nazwa");
        QTest::addColumn<QString>("nazwaWPliku");
        QTest::newRow("plain") << "Reduz" << "Reduz";
        // The line feed becomes a blank, so the text stays inside the Name value. No line then
        // starts with the added Exec, and the count of Exec lines below remains two.
        QTest::newRow("line feed in the name") << "Re\nExec=/bin/evil" << "Re Exec=/bin/evil";
        // In C++ quoting, the name A\B is written to the file as A\\B, since a backslash starts an
        // escape in a desktop file.
        QTest::newRow("backslash") << "A\\B" << "A\\\\B";
        QTest::newRow("empty name") << "" << "Reduz";
    }
    void plikPulpitu()
    {
        QFETCH(QString, nazwa);
        QFETCH(QString, nazwaWPliku);
        const QString exe = QStringLiteral("/opt/Reduz.app/Contents/MacOS/Reduz");
        const QByteArray t = Handler::plikPulpitu(nazwa, exe, QStringLiteral("x-fenk"));
        // The ending line feed is trimmed first, or the split would add an empty last line.
        const QList<QByteArray> linie = t.trimmed().split('\n');
        QCOMPARE(linie.first(), QByteArray("[Desktop Entry]"));
        QVERIFY(linie.contains("Name=" + nazwaWPliku.toUtf8()));
        QVERIFY(linie.contains("Exec=" + exe.toUtf8() + " %u"));
        QVERIFY(linie.contains("MimeType=x-scheme-handler/x-fenk;"));
        // The entry's own and the clipboard question's action.
        QCOMPARE(std::count_if(linie.begin(), linie.end(), [](const QByteArray& l) { return l.startsWith("Exec="); }), 2);
        QVERIFY(linie.contains("Actions=zapytaj;"));
        QVERIFY(linie.contains("[Desktop Action zapytaj]"));
        QVERIFY(linie.contains("Exec=" + exe.toUtf8() + " --zapytaj"));
        // Reading back has to drop the %u and pick the main group's Exec, not the action's, which
        // ends in --zapytaj.
        QCOMPARE(Handler::execZ(t), exe);
    }

    // Only keys under [Desktop Entry] count, and a new group header ends that part. An Exec found
    // only in another group gives an empty string, the same as none at all.
    void execZ_data()
    {
        QTest::addColumn<QByteArray>("tekst");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nExec=/a/b %u\n") << "/a/b";
        QTest::newRow("no argument") << QByteArray("[Desktop Entry]\nExec=/a/b\n") << "/a/b";
        QTest::newRow("other group only") << QByteArray("[Desktop Action x]\nExec=/evil %u\n") << "";
        QTest::newRow("after another group") << QByteArray("[Desktop Entry]\nName=a\n[Desktop Action x]\nExec=/evil\n") << "";
        QTest::newRow("none") << QByteArray("[Desktop Entry]\nName=a\n") << "";
    }
    void execZ()
    {
        QFETCH(QByteArray, tekst);
        QFETCH(QString, exec);
        QCOMPARE(Handler::execZ(tekst), exec);
    }

    // An empty home gives no value; once the folder is there, its full path comes back. Contents
    // stays empty, so the copy is recognised without any file inside.
    void staraKopia()
    {
        QTemporaryDir dom;
        QVERIFY(!Handler::staraKopia(dom.path()));
        QVERIFY(QDir().mkpath(dom.path() + "/Applications/X-Fenk.app/Contents"));
        QCOMPARE(Handler::staraKopia(dom.path()), std::optional<QString>(dom.path() + "/Applications/X-Fenk.app"));
    }

    // The installed fenki: sub-folders with a fenk id's form, sorted.
    void zainstalowane_data()
    {
        QTest::addColumn<QStringList>("foldery");
        QTest::addColumn<QStringList>("pliki");
        QTest::addColumn<QStringList>("wynik");
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("several, sorted") << QStringList{"zeta", "alfa", "m-2"} << QStringList{}
                                         << QStringList{"alfa", "m-2", "zeta"};
        QTest::newRow("hidden skipped") << QStringList{".ukryty", "alfa"} << QStringList{} << QStringList{"alfa"};
        // The length limit is 64 characters: "a" with 64 more makes 65 and is dropped, "d" with 63
        // more makes 64 and stays. The others fail on upper case, a leading digit, an underscore
        // and non-ASCII letters.
        QTest::newRow("bad names skipped")
            << QStringList{"Alfa", "1beta", "ga_mma", "ok", "a" + QString(64, u'b'), "d" + QString(63, u'e'), "zażółć"}
            << QStringList{} << QStringList{"d" + QString(63, u'e'), "ok"};
        // In a regular expression "$" also matches before a final line feed, so a check anchored
        // that way would accept this name.
        QTest::newRow("name ending in a line feed") << QStringList{"alfa\n", "beta"} << QStringList{}
                                                    << QStringList{"beta"};
        QTest::newRow("plain files are no fenki") << QStringList{"alfa"} << QStringList{"beta", "gamma"}
                                                  << QStringList{"alfa"};
    }
    void zainstalowane()
    {
        QFETCH(QStringList, foldery);
        QFETCH(QStringList, pliki);
        QFETCH(QStringList, wynik);
        QTemporaryDir dom;
        for (const QString& f : foldery)
            QVERIFY(QDir(dom.path()).mkdir(f));
        for (const QString& p : pliki)
            QVERIFY(pomoc::zapisz(dom.path() + u'/' + p, "x"));
        QCOMPARE(Sesja::zainstalowane(dom.path()), wynik);
    }

    // A link counts by what it leads to: one to a folder is listed under the link's own name, a
    // dangling one is left out. The target lies in a second temporary folder so that it isn't
    // listed itself.
    void zainstalowaneLinki()
    {
        QTemporaryDir dom, gdzieIndziej;
        QVERIFY(QDir(gdzieIndziej.path()).mkdir("cel"));
        QVERIFY(QFile::link(gdzieIndziej.path() + "/cel", dom.path() + "/do-folderu"));
        QVERIFY(QFile::link(gdzieIndziej.path() + "/nic", dom.path() + "/zerwany"));
        QCOMPARE(Sesja::zainstalowane(dom.path()), QStringList{"do-folderu"});
        QCOMPARE(Sesja::zainstalowane(dom.path() + "/brak"), QStringList{});
        // QDir takes an empty path as the current folder, so this case needs its own answer: an
        // empty list.
        QCOMPARE(Sesja::zainstalowane(QString()), QStringList{});
    }

    void domFenkow_data()
    {
        QTest::addColumn<QString>("fenkDom");
        QTest::addColumn<bool>("ustawiony");
        QTest::addColumn<QString>("wynik");
        QTest::newRow("set") << "/srv/fenki" << true << "/srv/fenki";
        // The blanks and the closing slash survive, so the value is neither trimmed nor
        // normalised.
        QTest::newRow("kept exactly") << " /srv/fenki/ " << true << " /srv/fenki/ ";
        QTest::newRow("empty: the home's") << "" << true << QDir::homePath() + "/Reduz";
        QTest::newRow("unset: the home's") << "" << false << QDir::homePath() + "/Reduz";
    }
    void domFenkow()
    {
        QFETCH(QString, fenkDom);
        QFETCH(bool, ustawiony);
        QFETCH(QString, wynik);
        // The environment is handed in as an object, so the rows never touch that of the test
        // process. The unrelated variable keeps it from being empty in the unset row.
        QProcessEnvironment s;
        s.insert(QStringLiteral("INNE"), QStringLiteral("x"));
        if (ustawiony)
            s.insert(QStringLiteral("FENK_DOM"), fenkDom);
        QCOMPARE(Sesja::domFenkow(s), wynik);
    }

    // The status file is read only from a regular file and never blocks.
    void czytajStan_data()
    {
        QTest::addColumn<QString>("rodzaj");
        QTest::addColumn<bool>("czyta");
        QTest::newRow("regular file") << "plik" << true;
        QTest::newRow("link to a regular file") << "link" << true;
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
        // plain open would hang the test.
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to a FIFO") << "link-fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "brak" << false;
        QTest::newRow("too long") << "dlugi" << false;
        QTest::newRow("just short enough") << "prawie" << true;
    }
    // The row "brak" matches no branch below, so nothing is created at the path.
    void czytajStan()
    {
        QFETCH(QString, rodzaj);
        QFETCH(bool, czyta);
        QTemporaryDir d;
        const QString p = d.path() + "/stan.json";
        const QByteArray tresc = "{\"potrzeby\":[]}";
        if (rodzaj == "plik") {
            QVERIFY(pomoc::zapisz(p, tresc));
        } else if (rodzaj == "link") {
            QVERIFY(pomoc::zapisz(d.path() + "/cel", tresc));
            QVERIFY(QFile::link(d.path() + "/cel", p));
        } else if (rodzaj == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
        } else if (rodzaj == "link-fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(d.path() + "/cel").constData(), 0600), 0);
            QVERIFY(QFile::link(d.path() + "/cel", p));
        } else if (rodzaj == "folder") {
            QVERIFY(QDir().mkdir(p));
        } else if (rodzaj == "dlugi") {
            // One byte over the limit is refused and exactly the limit is read. Blanks will do,
            // since czytajStan() hands back the bytes without needing valid JSON.
            QVERIFY(pomoc::zapisz(p, QByteArray(Potrzeby::najwiecejBajtowStanu + 1, ' ')));
        } else if (rodzaj == "prawie") {
            QVERIFY(pomoc::zapisz(p, QByteArray(Potrzeby::najwiecejBajtowStanu, ' ')));
        }
        const auto b = Potrzeby::czytajStan(p);
        QCOMPARE(b.has_value(), czyta);
        // The row at the limit holds blanks instead of tresc, so only the presence of a result is
        // checked for it.
        if (czyta && rodzaj != "prawie")
            QCOMPARE(*b, tresc);
        // The whole check on a FIFO neither hangs nor posts.
        if (rodzaj.contains("fifo"))
            QVERIFY(!Potrzeby::sprawdz(p, 1.0));
    }
};

// These tests open no window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestJednaInstancja)
#include "test_jedna_instancja.moc"
