// Session links and the session start: the built-in parser, the prompts, the
// encoding of the session link, and the start through a fake `open` in the
// tool table (its arguments recorded, its status and message scripted).
#include <Napisy.h>
#include <SesjaStart.h>
#include <Silnik.h>
#include <platforma/Narzedzia.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Smaki.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Sesja::BladStartu;
using Sesja::Odmowa;
using Sesja::Zlecenie;

namespace {

// The result of the parser as one line of text: "ok <fenk> <kwit>" or the
// refusal's case name (with its item's name for parametr).
QString opis(const std::variant<Zlecenie, Odmowa>& w)
{
    // An accepted link for fenk a and ticket o/r#1 becomes "ok a o/r#1". With get_if returning
    // null, the variant holds an Odmowa and the std::get below can't throw.
    if (const auto* z = std::get_if<Zlecenie>(&w))
        return QStringLiteral("ok ") + z->fenk + u' ' + z->kwit;
    const Odmowa& o = std::get<Odmowa>(w);
    // There is no default branch, so a compiler can warn when a new kind is added without a name
    // here. A value that matches no case falls through to an empty text, which no row of
    // parsuj_data expects.
    switch (o.rodzaj) {
    case Odmowa::Rodzaj::parametr:
        return QStringLiteral("parametr ") + o.nazwa;
    case Odmowa::Rodzaj::schemat:
        return QStringLiteral("schemat");
    case Odmowa::Rodzaj::akcja:
        return QStringLiteral("akcja");
    case Odmowa::Rodzaj::brakFenka:
        return QStringLiteral("brakFenka");
    case Odmowa::Rodzaj::zlyFenk:
        return QStringLiteral("zlyFenk");
    case Odmowa::Rodzaj::niezainstalowany:
        return QStringLiteral("niezainstalowany");
    case Odmowa::Rodzaj::brakKwitu:
        return QStringLiteral("brakKwitu");
    case Odmowa::Rodzaj::zlyKwit:
        return QStringLiteral("zlyKwit");
    }
    return {};
}

// One letter and 63 more make 64 characters, the longest id the parser takes; a row below appends
// one more b to step over the limit.
const QString fenk64 = QStringLiteral("a") + QString(63, u'b');

// The fake opener: records its arguments, prints the message and exits with
// the status written next to it; with a hold file named, it waits until that
// file exists.
const char* const atrapaOpen = R"PY(#!/usr/bin/python3
import json, os, sys, time
tu = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(tu, "open.log"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
plan = json.load(open(os.path.join(tu, "open.json")))
if plan.get("czekaj"):
    while not os.path.exists(plan["czekaj"]) and os.path.isdir(tu):
        time.sleep(0.05)
    with open(os.path.join(tu, "open.log"), "a") as f:
        f.write(json.dumps(["koniec"]) + "\n")
sys.stdout.buffer.write(bytes.fromhex(plan["wyjscie"]))
sys.exit(plan["kod"])
)PY";

} // namespace

// Tests the session code from the inside out: first parsing, patterns, prompts and encoding, which
// need no process, then Sesja::uruchom with a scripted opener. The fenk folders, the opener, its
// plan and its log live in one temporary folder built once in initTestCase. Tests that start
// something call plan first, which also empties the log, so the calls read back afterwards belong
// to that start alone. The fenk folder is handed over as an argument, so no environment variable
// takes part.
class TestSesjaStart : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString dom;

    // The fake writes its log next to its own script file, so this path has to follow the place
    // where initTestCase puts the script.
    QString log() const { return tmp.path() + QStringLiteral("/narzedzia/open.log"); }

    // Sets the exit status and the message for the next start. The message travels as hex, for
    // example "ok\n" as 6f6b0a, so line feeds and bytes that are no valid UTF-8 survive the JSON.
    // An empty czekaj counts as false in the script, which then exits without waiting.
    void plan(int kod, const QByteArray& wyjscie, const QString& czekaj = {})
    {
        QFile::remove(log());
        const QByteArray j = "{\"kod\":" + QByteArray::number(kod) + ",\"wyjscie\":\"" + wyjscie.toHex()
            + "\",\"czekaj\":\"" + czekaj.toUtf8() + "\"}";
        QVERIFY(pomoc::zapisz(tmp.path() + QStringLiteral("/narzedzia/open.json"), j));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dom = tmp.path() + QStringLiteral("/Reduz");
        // .ukryty and Zly do exist as folders. When a row refuses them, the reason is the form of
        // the name and not a missing folder.
        for (const QString& f : {QStringLiteral("a"), QStringLiteral("moj-fenk"), QStringLiteral(".ukryty"),
                                 QStringLiteral("Zly")})
            QVERIFY(QDir().mkpath(dom + u'/' + f));
        QVERIFY(QDir().mkpath(dom + u'/' + fenk64));
        // A plain file among the fenk folders, so the listing meets an entry that is no folder.
        QVERIFY(pomoc::zapisz(dom + QStringLiteral("/plik"), "x"));
        const QString open = tmp.path() + QStringLiteral("/narzedzia/open");
        QVERIFY(pomoc::zapisz(open, atrapaOpen));
        QVERIFY(QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        platforma::Narzedzia::ustaw(platforma::Narzedzie::open, open);
    }
    void cleanupTestCase() { platforma::Narzedzia::przywroc(); }

    // The rows also fix the order of the checks, since a link with several mistakes must give the
    // first one. The scheme comes before anything else, a foreign item is reported before a
    // missing fenk, and an uninstalled fenk before a missing ticket. Changing that order changes
    // which refusal is reported.
    void parsuj_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("schemat");  // the flavour's; empty: no flavour
        QTest::addColumn<QString>("wynik");
        // In the link the # of a ticket must be written %23, so %231 decodes to #1.
        const QString k = QStringLiteral("kwit=o/r%231");
        auto w = [](const char* s) { return QString::fromUtf8(s); };
        QTest::newRow("order") << w("x-fenk://sesja?fenk=a&kwit=o/r%231") << "" << "ok a o/r#1";
        QTest::newRow("items in either order") << w("x-fenk://sesja?kwit=o/r%231&fenk=a") << "" << "ok a o/r#1";
        QTest::newRow("scheme and host in capitals") << w("X-FENK://SESJA?fenk=a&kwit=o/r%231") << "" << "ok a o/r#1";
        QTest::newRow("path /") << w("x-fenk://sesja/?fenk=a&kwit=o/r%231") << "" << "ok a o/r#1";
        QTest::newRow("path /x") << w("x-fenk://sesja/x?fenk=a&kwit=o/r%231") << "" << "akcja";
        QTest::newRow("foreign scheme") << w("https://sesja?fenk=a&kwit=o/r%231") << "" << "schemat";
        QTest::newRow("no scheme") << w("//sesja?fenk=a") << "" << "schemat";
        QTest::newRow("foreign scheme before anything else") << w("https://inne/x?y=1#z") << "" << "schemat";
        QTest::newRow("other host") << w("x-fenk://inne?fenk=a&kwit=o/r%231") << "" << "akcja";
        // Without the two slashes, sesja is the path of the URL and the host is empty.
        QTest::newRow("no host") << w("x-fenk:sesja?fenk=a&kwit=o/r%231") << "" << "akcja";
        QTest::newRow("user") << w("x-fenk://u@sesja?fenk=a&kwit=o/r%231") << "" << "akcja";
        // An empty user is still a user part: the @ alone is enough for a refusal, so a test for
        // an empty user name would not do.
        QTest::newRow("empty user") << w("x-fenk://@sesja?fenk=a&kwit=o/r%231") << "" << "akcja";
        QTest::newRow("empty password") << w("x-fenk://:@sesja?fenk=a&kwit=o/r%231") << "" << "akcja";
        QTest::newRow("empty fragment") << w("x-fenk://sesja?fenk=a&kwit=o/r%231#") << "" << "akcja";
        // Everything after a bare # is the fragment, so the query holds only kwit=o/r and the 1 is
        // cut off. The fragment is refused before the ticket is looked at, which gives akcja and
        // not zlyKwit.
        QTest::newRow("unencoded # in the ticket") << w("x-fenk://sesja?fenk=a&kwit=o/r#1") << "" << "akcja";
        // The fenk is missing as well, yet the foreign item wins: the items are checked before the
        // values are asked for.
        QTest::newRow("other item after a valid ticket, before the fenk")
            << w("x-fenk://sesja?kwit=o/r%231&x=1") << "" << "parametr x";
        // A repeated item is refused even when both values agree, and it is reported under its own
        // name.
        QTest::newRow("fenk twice, equal values") << w("x-fenk://sesja?fenk=a&fenk=a&kwit=o/r%231") << ""
                                                  << "parametr fenk";
        QTest::newRow("names compared exactly") << w("x-fenk://sesja?Fenk=a&kwit=o/r%231") << "" << "parametr Fenk";
        QTest::newRow("no query") << w("x-fenk://sesja") << "" << "brakFenka";
        QTest::newRow("empty fenk") << w("x-fenk://sesja?fenk=&kwit=o/r%231") << "" << "brakFenka";
        QTest::newRow("fenk without value") << w("x-fenk://sesja?fenk&kwit=o/r%231") << "" << "brakFenka";
        // The arg with two texts fills both places in one pass, so the %23 inside k is not taken
        // for another place marker.
        QTest::newRow("64-character id") << QStringLiteral("x-fenk://sesja?fenk=%1&%2").arg(fenk64, k) << ""
                                         << QStringLiteral("ok %1 o/r#1").arg(fenk64);
        QTest::newRow("65-character id") << QStringLiteral("x-fenk://sesja?fenk=%1b&%2").arg(fenk64, k) << ""
                                         << "zlyFenk";
        QTest::newRow("capital in the id") << w("x-fenk://sesja?fenk=Zly&kwit=o/r%231") << "" << "zlyFenk";
        QTest::newRow("id starting with a digit") << w("x-fenk://sesja?fenk=1a&kwit=o/r%231") << "" << "zlyFenk";
        // %0A decodes to a line feed. In a regular expression a plain $ also matches just before a
        // final line feed, so the pattern has to be tied to the very end of the text.
        QTest::newRow("id with a final line feed") << w("x-fenk://sesja?fenk=a%0A&kwit=o/r%231") << "" << "zlyFenk";
        QTest::newRow("hidden folder is no fenk") << w("x-fenk://sesja?fenk=.ukryty&kwit=o/r%231") << "" << "zlyFenk";
        // The id b is well formed but has no folder in dom, which separates this refusal from
        // zlyFenk.
        QTest::newRow("not installed") << w("x-fenk://sesja?fenk=b&kwit=o/r%231") << "" << "niezainstalowany";
        QTest::newRow("installed is checked before the ticket") << w("x-fenk://sesja?fenk=b") << "" << "niezainstalowany";
        QTest::newRow("no ticket") << w("x-fenk://sesja?fenk=a") << "" << "brakKwitu";
        QTest::newRow("empty ticket") << w("x-fenk://sesja?fenk=a&kwit=") << "" << "brakKwitu";
        // After %23 come the digits 12345678. Eight is the most a ticket number may have; the next
        // row has nine.
        QTest::newRow("eight digits") << w("x-fenk://sesja?fenk=a&kwit=o/r%2312345678") << "" << "ok a o/r#12345678";
        QTest::newRow("nine digits") << w("x-fenk://sesja?fenk=a&kwit=o/r%23123456789") << "" << "zlyKwit";
        QTest::newRow("ticket with a final line feed") << w("x-fenk://sesja?fenk=a&kwit=o/r%231%0A") << "" << "zlyKwit";
        QTest::newRow("ticket without a repository") << w("x-fenk://sesja?fenk=a&kwit=o%231") << "" << "zlyKwit";
        // The number is kept as text: 07 does not become 7.
        QTest::newRow("dots, underscores, hyphens") << w("x-fenk://sesja?fenk=a&kwit=O-1/r.e_p%2307") << ""
                                                    << "ok a O-1/r.e_p#07";
        QTest::newRow("flavour scheme") << w("moj-fenk://sesja?fenk=a&kwit=o/r%231") << "moj-fenk" << "ok a o/r#1";
        // A flavour replaces the default scheme and does not add a second one.
        QTest::newRow("default scheme under a flavour") << w("x-fenk://sesja?fenk=a&kwit=o/r%231") << "moj-fenk"
                                                        << "schemat";
        // QUrl turns the scheme of a link into small letters, while the flavour's own scheme keeps
        // its capitals, so the comparison must ignore case.
        QTest::newRow("flavour scheme with capitals") << w("moj-fenk://sesja?fenk=a&kwit=o/r%231") << "Moj-Fenk"
                                                      << "ok a o/r#1";
    }
    void parsuj()
    {
        QFETCH(QString, link);
        QFETCH(QString, schemat);
        QFETCH(QString, wynik);
        const std::optional<Smak> smak = pomoc::smakZeSchematem(schemat);
        // Both outcomes are compared as text, so a failed row prints the refusal's name and not
        // just that two variants differ.
        QCOMPARE(opis(Sesja::parsuj(QUrl(link), Sesja::zainstalowane(dom), smak)), wynik);
    }

    // Each text is tried against both patterns, and a match has to cover the whole text: a ticket
    // inside a sentence or with a line feed behind it doesn't count. The last two rows mark the
    // limit for the owner, 100 characters.
    void pasuje_data()
    {
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<bool>("fenk");
        QTest::addColumn<bool>("kwit");
        QTest::newRow("fenk") << "ab-1" << true << false;
        QTest::newRow("ticket") << "a/b#1" << false << true;
        QTest::newRow("ticket with a line feed") << "a/b#1\n" << false << false;
        QTest::newRow("fenk with a line feed") << "ab\n" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("ticket inside a text") << "x a/b#1" << false << false;
        QTest::newRow("100-character owner") << QString(100, u'o') + "/r#1" << false << true;
        QTest::newRow("101-character owner") << QString(101, u'o') + "/r#1" << false << false;
    }
    void pasuje()
    {
        QFETCH(QString, tekst);
        QFETCH(bool, fenk);
        QFETCH(bool, kwit);
        QCOMPARE(Sesja::pasuje(tekst, Sesja::wzorzecFenka), fenk);
        QCOMPARE(Sesja::pasuje(tekst, Sesja::wzorzecKwitu), kwit);
    }

    void promptKwitu_data()
    {
        QTest::addColumn<QString>("kwit");
        QTest::addColumn<QString>("numer");
        QTest::addColumn<QString>("repo");
        QTest::newRow("whole") << "o/r#12" << "12" << "o/r";
        QTest::newRow("no #") << "o/r" << "" << "o/r";
        QTest::newRow("nothing after #") << "o/r#" << "" << "o/r";
        // Empty pieces are dropped before the first one is taken, so "#5" has the single piece 5.
        // It lands in the place of the repository and the number stays empty.
        QTest::newRow("nothing before #: the number is the first piece") << "#5" << "" << "5";
        // Only the first # splits: a is the repository and b#c, with its own #, is the number.
        QTest::newRow("split at the first #") << "a#b#c" << "b#c" << "a";
    }
    void promptKwitu()
    {
        QFETCH(QString, kwit);
        QFETCH(QString, numer);
        QFETCH(QString, repo);
        // The whole ticket, the number and the repository go into the text in this order. The same
        // L call builds the expected value, so the test holds in whichever language the texts are
        // loaded.
        QCOMPARE(Sesja::promptKwitu(kwit), L(QStringLiteral("sesja.prompt_kwitu"), kwit, numer, repo));
    }

    void promptyInne()
    {
        // Each clip gets its own line, "- " and the path, joined by line feeds with none at the
        // end. Blanks in a path stay as they are, since the encoding comes later in urlSesji.
        QCOMPARE(Sesja::promptWycinka({QStringLiteral("/a b.png"), QStringLiteral("/c.png")}),
                 L(QStringLiteral("sesja.prompt_wycinka"), QStringLiteral("- /a b.png\n- /c.png")));
        QCOMPARE(Sesja::promptPusty(), L(QStringLiteral("sesja.the_operator_opened_a_session")));
        // Compares addresses, not texts: promptPusty must return a reference to one lasting
        // object, so callers may hold on to it.
        QCOMPARE(&Sesja::promptPusty(), &Sesja::promptPusty());
        QVERIFY(!Sesja::promptPusty().isEmpty());
    }

    void koduj_data()
    {
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<QString>("wynik");
        QTest::newRow("unreserved stay") << "AZaz09-._~" << "AZaz09-._~";
        QTest::newRow("blank, slash, #") << "a b/c#d" << "a%20b%2Fc%23d";
        // The characters that would split or change a query must be escaped, and so must % itself;
        // left alone, a % in the prompt could be read as the start of an escape.
        QTest::newRow("query delimiters") << "+&=?%" << "%2B%26%3D%3F%25";
        QTest::newRow("line feed") << "a\nb" << "a%0Ab";
        QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("ą") << "%C4%85";
        // Two UTF-16 units form this one character, and it must come out as a single sequence of
        // four bytes, not as two encoded halves.
        QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << "%F0%9F%98%80";
        // Half of a surrogate pair has no UTF-8 form. The whole result is then empty, including
        // the valid a behind it, so an empty result alone doesn't tell such a text from an empty
        // one.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'a' << "";
        QTest::newRow("empty") << "" << "";
    }
    void koduj()
    {
        QFETCH(QString, tekst);
        QFETCH(QString, wynik);
        QCOMPARE(Sesja::koduj(tekst), wynik);
    }

    void urlSesji_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("katalog");
        QTest::addColumn<QString>("plik");  // empty: none
        QTest::addColumn<QString>("wynik");
        QTest::newRow("prompt and folder") << "Do a/b#1 now" << "/home/u/Reduz/a" << ""
                                           << "claude://code/new?q=Do%20a%2Fb%231%20now&folder=%2Fhome%2Fu%2FReduz%2Fa";
        // The file item appears only when a file is given and comes last; in the rows without one
        // the link ends after folder.
        QTest::newRow("with a file") << "x" << "/d" << "/t/clip 1.png"
                                     << "claude://code/new?q=x&folder=%2Fd&file=%2Ft%2Fclip%201.png";
        QTest::newRow("line feeds and ampersands")
            << "a\n- b&c=d" << "/d" << "" << "claude://code/new?q=a%0A-%20b%26c%3Dd&folder=%2Fd";
    }
    void urlSesji()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, katalog);
        QFETCH(QString, plik);
        QFETCH(QString, wynik);
        const auto u = Sesja::urlSesji(prompt, katalog, plik.isEmpty() ? std::nullopt : std::optional(plik));
        QVERIFY(u.has_value());
        // Compared in the fully encoded form, because the default form of toString may decode some
        // escapes and hide a mistake.
        QCOMPARE(u->toString(QUrl::FullyEncoded), wynik);
        // The opener gets the link as its single argument, with no options before it.
        QCOMPARE(Sesja::argvOtwarcia(*u), QStringList{wynik});
    }

    void opisBledu()
    {
        // Only otwarcie carries a message, shown in brackets and quotes; the other kinds give
        // their bare name.
        QCOMPARE(BladStartu::otwarcie(QStringLiteral("x y")).opis(), QStringLiteral("otwarcie(\"x y\")"));
        QCOMPARE(BladStartu::niezainstalowany().opis(), QStringLiteral("niezainstalowany"));
        QCOMPARE(BladStartu::zapis().opis(), QStringLiteral("zapis"));
    }

    // ---- the start through the fake opener

    void uruchom_data()
    {
        QTest::addColumn<QString>("fenk");
        QTest::addColumn<QString>("kwit");      // empty: none
        QTest::addColumn<QStringList>("pliki");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QByteArray>("wyjscie");
        QTest::addColumn<QString>("blad");      // BladStartu::opis(); empty: started
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("plik");      // the file in the link
        const QStringList nic;
        // Read once for the rows that have neither a ticket nor clips.
        const QString pusty = Sesja::promptPusty();
        QTest::newRow("ticket") << "a" << "o/r#7" << nic << 0 << QByteArray() << "" << Sesja::promptKwitu("o/r#7") << "";
        QTest::newRow("no task") << "a" << "" << nic << 0 << QByteArray("ok\n") << "" << pusty << "";
        QTest::newRow("two clips: the first in the link, both in the prompt")
            << "moj-fenk" << "" << QStringList{"/t/1.png", "/t/2.png"} << 0 << QByteArray() << ""
            << Sesja::promptWycinka({"/t/1.png", "/t/2.png"}) << "/t/1.png";
        // The ticket decides the prompt, but the first clip still goes into the link as its file.
        QTest::newRow("ticket before clips") << "a" << "o/r#7" << QStringList{"/t/1.png"} << 0 << QByteArray() << ""
                                             << Sesja::promptKwitu("o/r#7") << "/t/1.png";
        // Blanks and line ends go from both sides, including the carriage return, while the blanks
        // between the words stay.
        QTest::newRow("opener fails with its message trimmed")
            << "a" << "" << nic << 4 << QByteArray(" \n no handler for claude\r\n") << "otwarcie(\"no handler for claude\")"
            << pusty << "";
        // The bytes ff fe can't be decoded, so the message is empty; the start must still fail
        // because of the status 1.
        QTest::newRow("opener fails with a message that is not UTF-8")
            << "a" << "" << nic << 1 << QByteArray("\xff\xfe") << "otwarcie(\"\")" << pusty << "";
        // The empty prompt column tells the test that the opener must not have run.
        QTest::newRow("not installed: no opener") << "b" << "" << nic << 0 << QByteArray() << "niezainstalowany" << ""
                                                  << "";
        QTest::newRow("hidden folder is not installed") << ".ukryty" << "" << nic << 0 << QByteArray()
                                                        << "niezainstalowany" << "" << "";
    }
    void uruchom()
    {
        QFETCH(QString, fenk);
        QFETCH(QString, kwit);
        QFETCH(QStringList, pliki);
        QFETCH(int, kod);
        QFETCH(QByteArray, wyjscie);
        QFETCH(QString, blad);
        QFETCH(QString, prompt);
        QFETCH(QString, plik);
        plan(kod, wyjscie);
        QString wynik;
        try {
            // No exception leaves wynik empty, which is how the blad column writes a successful
            // start.
            Sesja::uruchom(fenk, kwit.isEmpty() ? std::nullopt : std::optional(kwit), pliki, dom);
        } catch (const BladStartu& b) {
            wynik = b.opis();
        }
        QCOMPARE(wynik, blad);
        // Checked at once and without a retry: when uruchom returns or throws, its process must
        // already be off the count.
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        const QList<QStringList> wywolania = pomoc::zapisaneWywolania(log());
        if (prompt.isEmpty()) {
            QVERIFY(wywolania.isEmpty());
            return;
        }
        const auto link = Sesja::urlSesji(prompt, dom + u'/' + fenk, plik.isEmpty() ? std::nullopt : std::optional(plik));
        QVERIFY(link);
        // One call with one argument; a second start or a link broken at a blank would both show
        // up here.
        QCOMPARE(wywolania, (QList<QStringList>{{link->toString(QUrl::FullyEncoded)}}));
        QVERIFY(!wywolania[0][0].contains(u' '));
    }

    void brakOtwieracza()
    {
        // Nothing exists at this path, so the program can't be started at all, unlike in the rows
        // above where it runs and returns a failing status.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::open, tmp.path() + QStringLiteral("/nie_ma/open"));
        QString wynik;
        try {
            Sesja::uruchom(QStringLiteral("a"), std::nullopt, {}, dom);
        } catch (const BladStartu& b) {
            QCOMPARE(b.rodzaj(), BladStartu::Rodzaj::otwarcie);
            wynik = b.tekst();
        }
        // Put back before the checks below, since a failed check returns at once and the later
        // tests share this table entry.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::open, tmp.path() + QStringLiteral("/narzedzia/open"));
        // Catches two cases: a start that threw nothing leaves wynik empty, and so does an error
        // without a message.
        QVERIFY(!wynik.isEmpty());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void otwieraczTrwa()
    {
        // An opener that has not exited at the limit has handed the link over:
        // the start ends without an error and leaves it running.
        const QString zwolnij = tmp.path() + QStringLiteral("/zwolnij");
        // The status 5 would be an error if the start waited for it. The fake holds it back until
        // the file zwolnij appears, which happens only after the start has returned.
        plan(5, "late failure", zwolnij);
        // The limit is 0.5 seconds. There is no catch here, so an error thrown by the start makes
        // the test fail.
        Sesja::uruchom(QStringLiteral("a"), std::nullopt, {}, dom, 0.5);
        // The opener left behind is no longer counted, although its process goes on.
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        // The interpreter may need longer than the limit to come up, so the first entry, the link,
        // is waited for.
        QTRY_COMPARE(pomoc::zapisaneWywolania(log()).size(), 1);
        QVERIFY(pomoc::zapisz(zwolnij, "x"));
        // The second entry is the word koniec, written only after the hold was lifted. It proves
        // that the opener was left alive and not killed at the limit, and waiting for it keeps the
        // temporary folder in place until the fake has got that far.
        QTRY_COMPARE(pomoc::zapisaneWywolania(log()).size(), 2);
    }
};

// No window is needed here, so a plain QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestSesjaStart)
#include "test_sesja_start.moc"
