// The link-script bridge: its readers of the script's output, the rewriting of
// links, and the runs against fixture scripts put in the script's place in a
// bundle of the test's own.
#include <Silnik.h>
#include <XFenk.h>
#include <platforma/Pakiet.h>
#include <pomoc/Czekaj.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Smaki.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

using XFenk::Odpowiedz;
using XFenk::Postep;

// Test data columns hold their values as QVariant, so these types must be known to the meta-type
// system before the first addColumn or QFETCH. The optional is a type of its own and needs its own
// line.
Q_DECLARE_METATYPE(XFenk::Odpowiedz)
Q_DECLARE_METATYPE(XFenk::Postep)
Q_DECLARE_METATYPE(std::optional<XFenk::Postep>)

namespace {

// Turns an event into a short string, so that the rows of strumien can list what they expect as
// plain strings: advice "zaloguj" gives "otwieram:zaloguj", and no advice gives just "otwieram".
// The switch has no default, which lets a compiler warn about a kind that is not handled.
QString opis(const Postep& p)
{
    switch (p.rodzaj) {
    case Postep::Rodzaj::kwit:
        return QStringLiteral("kwit:") + p.wartosc;
    case Postep::Rodzaj::tekst:
        return QStringLiteral("tekst:") + p.wartosc;
    case Postep::Rodzaj::otwieram:
        return p.rada ? QStringLiteral("otwieram:") + *p.rada : QStringLiteral("otwieram");
    case Postep::Rodzaj::tura:
        return QStringLiteral("tura");
    }
    return {};
}

// What one mode of the fixture script does: the bytes it prints, its exit
// status and how long it sleeps after printing.
struct Tryb {
    QByteArray wyjscie;
    int kod = 0;
    double spij = 0;
};

} // namespace

// The macro specialises a template of Qt's and must stand in the global namespace, which is why
// the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Tryb)

namespace {

// The fixture in x_fenk.py's place: it records its arguments (one JSON array a
// line) and answers by the plan written next to it.
const char* const skryptAtrapy = R"PY(import json, os, sys, time
tu = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(tu, "wywolania.log"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
plan = json.load(open(os.path.join(tu, "plan.json")))
t = plan.get(sys.argv[1] if len(sys.argv) > 1 else "", {"wyjscie": "", "kod": 2})
sys.stdout.buffer.write(bytes.fromhex(t["wyjscie"]))
sys.stdout.flush()
time.sleep(t.get("spij", 0))
sys.exit(t["kod"])
)PY";

} // namespace

// The reader tests call the parsing functions directly. The run tests first write a plan with
// przygotuj, then start the fixture through XFenk and compare three things: the answer, the events
// and the log of calls, which shows which modes ran and with what arguments.
class TestXFenk : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString zasoby;

    // The fixture writes its log next to itself, so this path must name the same folder as zasoby.
    QString log() const { return tmp.path() + QStringLiteral("/X.app/Contents/Resources/wywolania.log"); }

    // Writes the plan that maps a mode, the script's first argument, to its output, status and
    // sleep. A mode that is not in the plan prints nothing and ends with status 2. With zeSkryptem
    // false the bundle is left without its script.
    void przygotuj(const QMap<QString, Tryb>& plan, bool zeSkryptem = true)
    {
        // The log is appended to and the script stays on disk, so both are removed first.
        // Otherwise calls of an earlier row would be counted, and bezSkryptu would still find a
        // script.
        QFile::remove(log());
        QFile::remove(zasoby + QStringLiteral("/x_fenk.py"));
        QJsonObject o;
        // The output goes into the plan as hexadecimal digits, since a JSON string cannot hold
        // arbitrary bytes; the fixture turns them back with bytes.fromhex.
        for (auto it = plan.begin(); it != plan.end(); ++it)
            o.insert(it.key(), QJsonObject{{"wyjscie", QString::fromLatin1(it->wyjscie.toHex())},
                                           {"kod", it->kod},
                                           {"spij", it->spij}});
        QVERIFY(pomoc::zapisz(zasoby + QStringLiteral("/plan.json"), QJsonDocument(o).toJson()));
        if (zeSkryptem)
            QVERIFY(pomoc::zapisz(zasoby + QStringLiteral("/x_fenk.py"), skryptAtrapy));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        zasoby = tmp.path() + QStringLiteral("/X.app/Contents/Resources");
        QVERIFY(QDir().mkpath(zasoby));
        // From here on the test's X.app counts as the main bundle, so the bridge finds the fixture
        // under the script's name in its Resources.
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
    }

    // Qt Test calls this before each test function and each data row, so a run left over by one
    // row is noticed at the start of the next.
    void init() { QCOMPARE(Silnik::Trwajace::ile(), 0); }

    // ---- readers

    void parsujOdpowiedz_data()
    {
        QTest::addColumn<QByteArray>("wyjscie");
        QTest::addColumn<bool>("jest");
        QTest::addColumn<Odpowiedz>("odpowiedz");
        const Odpowiedz b{"b", "", "", ""};
        // The two answers differ on purpose: the result shows whether the first or the last line
        // was taken.
        const QByteArray a = R"({"wynik":"a"})";
        const QByteArray bb = R"({"wynik":"b"})";
        QTest::newRow("all four") << QByteArray(R"({"wynik":"odpalono","kod":"k","powod":"p","fenk":"f"})")
                                  << true << Odpowiedz{"odpalono", "k", "p", "f"};
        // Each of these must count as a line break. If one did not, both answers would form one
        // line that is not valid JSON and the row would find no answer. NEL, LS and PS are written
        // as their UTF-8 bytes.
        for (const auto& [nazwa, sep] : std::initializer_list<std::pair<const char*, QByteArray>>{
                 {"LF", "\n"}, {"CR", "\r"}, {"CR LF", "\r\n"}, {"VT", "\v"}, {"FF", "\f"},
                 {"NEL", "\xC2\x85"}, {"LS", "\xE2\x80\xA8"}, {"PS", "\xE2\x80\xA9"}})
            QTest::newRow((QByteArray("last line after ") + nazwa).constData()) << a + sep + bb + sep << true << b;
        QTest::newRow("empty lines dropped") << "\n\n" + bb + "\n\n\r\n" << true << b;
        // Only the last line that is not empty is looked at; a good answer above it is no
        // substitute.
        QTest::newRow("answer then not JSON") << a + "\nkoniec\n" << false << Odpowiedz{};
        // Blanks do not make a line empty, so this one counts as the last line and hides the
        // answer.
        QTest::newRow("a line of blanks last") << a + "\n   \n" << false << Odpowiedz{};
        QTest::newRow("no wynik") << QByteArray(R"({"kod":"x"})") << false << Odpowiedz{};
        QTest::newRow("wynik a number") << QByteArray(R"({"wynik":1})") << false << Odpowiedz{};
        QTest::newRow("wynik null") << QByteArray(R"({"wynik":null})") << false << Odpowiedz{};
        // Only wynik has to be a string. The other three fall back to an empty string when missing
        // or of another type.
        QTest::newRow("others of another type") << QByteArray(R"({"wynik":"w","kod":1,"powod":null,"fenk":[]})")
                                                << true << Odpowiedz{"w", "", "", ""};
        // The bad byte stands in the first line and the answer in the last, yet the whole output
        // is refused: decoding comes before the search for the last line.
        QTest::newRow("invalid UTF-8 anywhere") << "\xff\n" + bb << false << Odpowiedz{};
        QTest::newRow("array") << QByteArray(R"([{"wynik":"a"}])") << false << Odpowiedz{};
        QTest::newRow("empty") << QByteArray() << false << Odpowiedz{};
        QTest::newRow("only line breaks") << QByteArray("\n\r\n") << false << Odpowiedz{};
        // The JSON escape is decoded to its letter, but the markup and the ampersand stay as they
        // are. Whoever shows the reason must not take it for prepared HTML.
        QTest::newRow("powod as received") << QByteArray(R"({"wynik":"odmowa","powod":"<b>x</b> & \u0105"})")
                                           << true << Odpowiedz{"odmowa", "", QString::fromUtf8("<b>x</b> & ą"), ""};
    }
    void parsujOdpowiedz()
    {
        QFETCH(QByteArray, wyjscie);
        QFETCH(bool, jest);
        QFETCH(Odpowiedz, odpowiedz);
        const auto o = XFenk::parsujOdpowiedz(wyjscie);
        // Ends the row on a mismatch, so the dereference below is reached only when there is a
        // value.
        QCOMPARE(o.has_value(), jest);
        if (jest)
            QCOMPARE(*o, odpowiedz);
    }

    void parsujPostep_data()
    {
        QTest::addColumn<QString>("linia");
        QTest::addColumn<std::optional<Postep>>("postep");
        const std::optional<Postep> nic;
        QTest::newRow("kwit") << "{\"postep\":\"kwit\",\"kwit\":\"o/r#1\"}" << std::optional(Postep::kwit("o/r#1"));
        // A known kind whose value is missing or of the wrong type is still an event, with an
        // empty value; it is not dropped.
        QTest::newRow("kwit without value") << R"({"postep":"kwit"})" << std::optional(Postep::kwit(""));
        QTest::newRow("kwit a number") << R"({"postep":"kwit","kwit":5})" << std::optional(Postep::kwit(""));
        QTest::newRow("tura") << R"({"postep":"tura","tekst":"x"})" << std::optional(Postep::tura());
        QTest::newRow("tekst") << R"({"postep":"tekst","tekst":"a\nb "})" << std::optional(Postep::tekst("a\nb "));
        QTest::newRow("tekst without value") << R"({"postep":"tekst"})" << std::optional(Postep::tekst(""));
        QTest::newRow("otwieram") << R"({"postep":"otwieram"})" << std::optional(Postep::otwieram());
        // Advice is passed on only when the reason is cli_wylogowane and rada is a string. The
        // next two rows break one condition each and get a plain otwieram, not a missing event.
        QTest::newRow("otwieram signed out")
            << R"({"postep":"otwieram","powod":"cli_wylogowane","rada":"zaloguj"})"
            << std::optional(Postep::otwieram(QStringLiteral("zaloguj")));
        QTest::newRow("otwieram advice with another reason")
            << R"({"postep":"otwieram","powod":"inny","rada":"zaloguj"})" << std::optional(Postep::otwieram());
        QTest::newRow("otwieram signed out, advice not a string")
            << R"({"postep":"otwieram","powod":"cli_wylogowane","rada":1})" << std::optional(Postep::otwieram());
        QTest::newRow("unknown kind") << R"({"postep":"inne"})" << nic;
        QTest::newRow("kind in capitals") << R"({"postep":"TURA"})" << nic;
        QTest::newRow("kind not a string") << R"({"postep":1})" << nic;
        // The final answer has no postep key, so it cannot be mistaken for an event when the lines
        // of a stream are read.
        QTest::newRow("the answer line") << R"({"wynik":"odpalono"})" << nic;
        QTest::newRow("not JSON") << "postep tura" << nic;
        QTest::newRow("array") << R"([{"postep":"tura"}])" << nic;
        // A carriage return is white space in JSON, so a line ending in CR LF and split only at LF
        // still parses.
        QTest::newRow("CR left by the line splitter") << "{\"postep\":\"tura\"}\r" << std::optional(Postep::tura());
    }
    void parsujPostep()
    {
        QFETCH(QString, linia);
        QFETCH(std::optional<Postep>, postep);
        QCOMPARE(XFenk::parsujPostep(linia), postep);
    }

    void kanoniczny_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("schemat");   // the flavour's; empty: no flavour
        QTest::addColumn<QString>("wynik");     // empty: none
        // %23 is an encoded #. Decoded, it would start the URL's fragment and cut the kwit down to
        // "o/r", so the rewriting must leave the encoding alone.
        const QString k = QStringLiteral("x-fenk://sesja?fenk=a&kwit=o/r%231");
        QTest::newRow("own scheme") << k << "" << k;
        // Schemes are compared without regard to case, and the result has the lower-case form that
        // the script receives.
        QTest::newRow("default scheme in capitals") << "X-FENK://sesja?fenk=a&kwit=o/r%231" << "" << k;
        QTest::newRow("foreign scheme") << "https://sesja?fenk=a" << "" << "";
        QTest::newRow("no scheme") << "sesja?fenk=a" << "" << "";
        QTest::newRow("flavour scheme becomes x-fenk") << "moj-fenk://sesja?fenk=a" << "moj-fenk"
                                                       << "x-fenk://sesja?fenk=a";
        // A flavour replaces the default scheme and does not add to it: under moj-fenk a link with
        // x-fenk is refused.
        QTest::newRow("default scheme under a flavour") << k << "moj-fenk" << "";
        QTest::newRow("flavour scheme with capitals") << "moj-fenk://sesja?fenk=a" << "Moj-Fenk"
                                                      << "x-fenk://sesja?fenk=a";
        QTest::newRow("blank stays encoded") << "x-fenk://sesja?fenk=a%20b" << "" << "x-fenk://sesja?fenk=a%20b";
        // Decoded, the value would fall apart into kwit=a and a second parameter fenk=b, which
        // would change what the link asks for.
        QTest::newRow("encoded ampersand stays") << "x-fenk://sesja?kwit=a%26fenk%3Db" << ""
                                                 << "x-fenk://sesja?kwit=a%26fenk%3Db";
    }
    void kanoniczny()
    {
        QFETCH(QString, link);
        QFETCH(QString, schemat);
        QFETCH(QString, wynik);
        const std::optional<Smak> smak = pomoc::smakZeSchematem(schemat);
        const auto k = XFenk::kanoniczny(QUrl(link), smak);
        QCOMPARE(k.value_or(QString()), wynik);
        // value_or alone would treat a present but empty result like none, so presence is checked
        // separately.
        QCOMPARE(k.has_value(), !wynik.isEmpty());
    }

    void odpowiedzCechy()
    {
        QVERIFY((Odpowiedz{"odpalono", "", "", ""}.odpalono()));
        QVERIFY(!(Odpowiedz{"Odpalono", "", "", ""}.odpalono()));
        QVERIFY((Odpowiedz{"odmowa", "nieznany_warsztat", "", ""}.brakWarsztatu()));
        // The name counts only in kod and only with the underscore; in wynik, or spelt with a
        // hyphen, it does not.
        QVERIFY(!(Odpowiedz{"nieznany_warsztat", "nieznany-warsztat", "", ""}.brakWarsztatu()));
        QCOMPARE(XFenk::odmowaSchematu,
                 (Odpowiedz{"odmowa", "zly_url", "schemat linku spoza tej aplikacji", ""}));
    }

    // ---- runs against the fixture

    void strumien_data()
    {
        // strumien is what the first, streaming run does and zwykly what the plain run does if it
        // comes to one. tryby lists the modes expected in the log, so a row also proves that no
        // plain run took place.
        QTest::addColumn<Tryb>("strumien");
        QTest::addColumn<Tryb>("zwykly");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QStringList>("zdarzenia");
        QTest::addColumn<QStringList>("tryby");  // the modes run, in order
        QTest::addColumn<Odpowiedz>("odpowiedz");
        const QByteArray odpalono = R"({"wynik":"odpalono","fenk":"a"})";
        const QByteArray zwyklaOdp = R"({"wynik":"odmowa","kod":"zwykly"})";
        // Its code "zwykly" appears in no streaming output, so an expected answer with that code
        // can only come from the plain run.
        const Tryb zwykly{zwyklaOdp, 1};
        const QStringList s{"--aplikacja-strumien"}, sz{"--aplikacja-strumien", "--aplikacja"};
        QTest::newRow("tura then odpalono")
            << Tryb{"{\"postep\":\"tura\"}\n" + odpalono + "\n", 0} << zwykly << 120.0 << QStringList{"tura"} << s
            << Odpowiedz{"odpalono", "", "", "a"};
        // The answer has no line break after it, so what is left at the end of the output must be
        // read as a line too.
        QTest::newRow("events in order, answer last")
            << Tryb{"{\"postep\":\"kwit\",\"kwit\":\"o/r#1\"}\n{\"postep\":\"tekst\",\"tekst\":\"t\"}\n"
                    "{\"postep\":\"otwieram\"}\n" + odpalono,
                    0}
            << zwykly << 120.0 << QStringList{"kwit:o/r#1", "tekst:t", "otwieram"} << s
            << Odpowiedz{"odpalono", "", "", "a"};
        QTest::newRow("answer followed by non-JSON: blad")
            << Tryb{odpalono + "\nkoniec\n", 0} << zwykly << 120.0 << QStringList{} << s
            << Odpowiedz{"blad", "nie-umiem", "", ""};
        // Ending with a failure status and no output at all leads to the plain run. The next two
        // rows change one side each, status 0 or some output, and get blad without a second run.
        QTest::newRow("exit 2 without output: plain run")
            << Tryb{"", 2} << zwykly << 120.0 << QStringList{} << sz << Odpowiedz{"odmowa", "zwykly", "", ""};
        QTest::newRow("exit 0 without output: blad, no plain run")
            << Tryb{"", 0} << zwykly << 120.0 << QStringList{} << s << Odpowiedz{"blad", "nie-umiem", "", ""};
        QTest::newRow("exit 1 with output that is no answer: blad")
            << Tryb{"x\n", 1} << zwykly << 120.0 << QStringList{} << s << Odpowiedz{"blad", "nie-umiem", "", ""};
        // Here there is output, and even a valid answer, but its code says that the arguments were
        // not understood, so the plain mode is tried.
        QTest::newRow("zle_argumenty: plain run")
            << Tryb{R"({"wynik":"blad","kod":"zle_argumenty"})", 2} << zwykly << 120.0 << QStringList{} << sz
            << Odpowiedz{"odmowa", "zwykly", "", ""};
        // The plain answer is final even if it carries the same code: there is no third run, and
        // "drugi" shows that the second answer is returned.
        QTest::newRow("zle_argumenty twice: the plain answer")
            << Tryb{R"({"wynik":"blad","kod":"zle_argumenty"})", 2}
            << Tryb{R"({"wynik":"blad","kod":"zle_argumenty","powod":"drugi"})", 2} << 120.0 << QStringList{} << sz
            << Odpowiedz{"blad", "zle_argumenty", "drugi", ""};
        // The code alone decides, whatever wynik and the status are. The event had already been
        // delivered when the answer arrived and is not taken back.
        QTest::newRow("events stay sent before the plain run")
            << Tryb{"{\"postep\":\"tura\"}\n{\"wynik\":\"x\",\"kod\":\"zle_argumenty\"}", 0} << zwykly << 120.0
            << QStringList{"tura"} << sz << Odpowiedz{"odmowa", "zwykly", "", ""};
        // The script would sleep for 30 seconds but the limit is 1, so it is cut off. With nothing
        // printed this counts like a failed start and the plain run follows.
        QTest::newRow("time limit without output: plain run")
            << Tryb{"", 0, 30} << zwykly << 1.0 << QStringList{} << sz << Odpowiedz{"odmowa", "zwykly", "", ""};
        // The fixture flushes its output before it sleeps, so the answer has arrived when the
        // limit strikes, and it is used in spite of the cut.
        QTest::newRow("time limit after the answer: the answer")
            << Tryb{odpalono + "\n", 0, 30} << zwykly << 1.0 << QStringList{} << s
            << Odpowiedz{"odpalono", "", "", "a"};
        QTest::newRow("plain run without answer: blad")
            << Tryb{"", 3} << Tryb{"nic", 0} << 120.0 << QStringList{} << sz
            << Odpowiedz{"blad", "nie-umiem", "", ""};
    }
    void strumien()
    {
        QFETCH(Tryb, strumien);
        QFETCH(Tryb, zwykly);
        QFETCH(double, limit);
        QFETCH(QStringList, zdarzenia);
        QFETCH(QStringList, tryby);
        QFETCH(Odpowiedz, odpowiedz);
        // The plain mode is planned for every row. An unwanted second run would thus return a
        // recognisable answer besides leaving its line in the log.
        przygotuj({{"--aplikacja-strumien", strumien}, {"--aplikacja", zwykly}});
        // The lock lets the callback append from a thread other than the test's. Both locals
        // outlive the callback's use, because czekaj returns only with the answer.
        QMutex zamek;
        QStringList widziane;
        const Odpowiedz o = pomoc::czekaj(XFenk::aplikacjaStrumien(
            QUrl(QStringLiteral("X-Fenk://sesja?fenk=a&kwit=o/r%231")),
            [&](const Postep& p) {
                QMutexLocker l(&zamek);
                widziane << opis(p);
            },
            limit));
        QCOMPARE(o, odpowiedz);
        QCOMPARE(widziane, zdarzenia);
        const QList<QStringList> wywolania = pomoc::zapisaneWywolania(log());
        // Besides the modes, the loop after this checks the link: it was given as X-Fenk and must
        // reach the script as x-fenk, with %23 intact.
        QCOMPARE(wywolania.size(), tryby.size());
        for (qsizetype i = 0; i < tryby.size(); ++i)
            QCOMPARE(wywolania[i], (QStringList{tryby[i], "x-fenk://sesja?fenk=a&kwit=o/r%231"}));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // A missing script is reported as an ordinary blad answer, the same for all three calls that
    // return one, while the list of targets has no value. An empty callback is accepted as well.
    void bezSkryptu()
    {
        przygotuj({}, false);
        const QUrl link(QStringLiteral("x-fenk://sesja?fenk=a"));
        const Odpowiedz s = pomoc::czekaj(XFenk::aplikacjaStrumien(link, {}));
        QCOMPARE(s, (Odpowiedz{"blad", "nie-umiem", "brakSkryptu(\"x_fenk.py\")", ""}));
        const Odpowiedz z = pomoc::czekaj(XFenk::aplikacja(link));
        QCOMPARE(z, s);
        const Odpowiedz u = pomoc::czekaj(XFenk::ustawCel(QStringLiteral("c")));
        QCOMPARE(u, s);
        QVERIFY(!pomoc::czekaj(XFenk::listaCele()).has_value());
    }

    void obcySchemat()
    {
        // The fixture would answer odpalono in both modes, so a refusal can only come from the
        // bridge itself. The missing log confirms that the script was never started.
        przygotuj({{"--aplikacja-strumien", Tryb{R"({"wynik":"odpalono"})", 0}},
                   {"--aplikacja", Tryb{R"({"wynik":"odpalono"})", 0}}});
        bool zdarzenie = false;
        const QUrl link(QStringLiteral("https://sesja?fenk=a"));
        QCOMPARE(pomoc::czekaj(XFenk::aplikacjaStrumien(link, [&](const Postep&) { zdarzenie = true; })),
                 XFenk::odmowaSchematu);
        QCOMPARE(pomoc::czekaj(XFenk::aplikacja(link)), XFenk::odmowaSchematu);
        QVERIFY(!zdarzenie);
        QVERIFY(!QFile::exists(log()));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void zwykly_data()
    {
        QTest::addColumn<Tryb>("tryb");
        QTest::addColumn<Odpowiedz>("odpowiedz");
        // An answer counts whatever the exit status: 3 does not turn odpalono into an error.
        QTest::newRow("answer, status ignored") << Tryb{R"({"wynik":"odpalono"})", 3} << Odpowiedz{"odpalono", "", "", ""};
        QTest::newRow("no answer") << Tryb{"", 0} << Odpowiedz{"blad", "nie-umiem", "", ""};
    }
    void zwykly()
    {
        QFETCH(Tryb, tryb);
        QFETCH(Odpowiedz, odpowiedz);
        przygotuj({{"--aplikacja", tryb}});
        QCOMPARE(pomoc::czekaj(XFenk::aplikacja(QUrl(QStringLiteral("x-fenk://sesja")))), odpowiedz);
        QCOMPARE(pomoc::zapisaneWywolania(log()), (QList<QStringList>{{"--aplikacja", "x-fenk://sesja"}}));
    }

    void ustawCel_data()
    {
        QTest::addColumn<Tryb>("tryb");
        QTest::addColumn<Odpowiedz>("odpowiedz");
        // Here the status matters, but only when the output holds no answer: 0 gives ustawiono and
        // 1 gives blad. That blad has an empty code, unlike the nie-umiem of the link runs.
        QTest::newRow("nothing, status 0: ustawiono") << Tryb{"", 0} << Odpowiedz{"ustawiono", "", "", ""};
        QTest::newRow("nothing, status 1: blad") << Tryb{"", 1} << Odpowiedz{"blad", "", "", ""};
        QTest::newRow("not an answer, status 0: ustawiono") << Tryb{"ok\n", 0} << Odpowiedz{"ustawiono", "", "", ""};
        // Status 0 alone would mean ustawiono, so this row shows that an answer in the output
        // takes precedence.
        QTest::newRow("an answer whatever the status")
            << Tryb{R"({"wynik":"odmowa","kod":"niewybieralny"})", 0} << Odpowiedz{"odmowa", "niewybieralny", "", ""};
    }
    void ustawCel()
    {
        QFETCH(Tryb, tryb);
        QFETCH(Odpowiedz, odpowiedz);
        przygotuj({{"--ustaw-cel", tryb}});
        QCOMPARE(pomoc::czekaj(XFenk::ustawCel(QStringLiteral("claude-desktop"))), odpowiedz);
        QCOMPARE(pomoc::zapisaneWywolania(log()), (QList<QStringList>{{"--ustaw-cel", "claude-desktop"}}));
    }

    void listaCeleDowolnyStatus()
    {
        // The list is accepted although the script ends with status 1; what was printed decides.
        przygotuj({{"--lista-cele", Tryb{R"([{"cel":"a","dostepny":true}])", 1}}});
        const auto c = pomoc::czekaj(XFenk::listaCele());
        QVERIFY(c.has_value());
        // Checked before at(0), which must not be called on an empty list.
        QCOMPARE(c->size(), 1);
        QCOMPARE(c->at(0).cel, QStringLiteral("a"));
    }
};

// Nothing here needs a window or the clipboard, so a core application is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestXFenk)
#include "test_xfenk.moc"
