// The IDE-fix client: the reader of the measurement (blocks, report) and of
// the fix answer as tables of fixtures, the groups of Codex fixes, the
// verdict, the fix rule, the runs against a fixture script, and one round with
// the real script on a temporary HOME.
#include <Napisy.h>
#include <NaprawIde.h>
#include <Silnik.h>
#include <platforma/Pakiet.h>
#include <pomoc/Czekaj.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Srodowisko.h>
#include <pomoc/WarsztatCodex.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using NaprawIde::Grupa;
using NaprawIde::Harness;
using NaprawIde::Raport;
using NaprawIde::Warsztat;
using NaprawIde::Werdykt;

Q_DECLARE_METATYPE(Harness)
Q_DECLARE_METATYPE(Werdykt)
Q_DECLARE_METATYPE(NaprawIde::Wynik)
using Grupy = QList<Grupa>;
Q_DECLARE_METATYPE(Grupy)

namespace NaprawIde {
char* toString(const Harness& h)
{
    QStringList s;
    for (const auto& p : h.pozycje)
        s << p.co + u'|' + p.stan + u'|' + p.opis + u'|' + p.sugestia;
    s << QStringLiteral("fragmenty=%1").arg(h.fragmenty.size());
    s << QStringLiteral("nieUmiem=") + h.nieUmiem.value_or(QStringLiteral("-"));
    s << QStringLiteral("nieDotyczy=") + h.nieDotyczy.value_or(QStringLiteral("-"));
    return qstrdup(s.join(QStringLiteral("; ")).toUtf8().constData());
}
char* toString(const Wynik& w)
{
    return qstrdup(((w.ok ? QStringLiteral("ok: ") : QStringLiteral("failed: ")) + w.tekst).toUtf8().constData());
}
} // namespace NaprawIde

namespace {

QJsonObject obiekt(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonValue wartosc(const char* json)
{
    if (!*json)
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().first();
}

// Ids are fresh for every read; compare the rest.
Harness bezId(Harness h)
{
    for (auto& p : h.pozycje)
        p.id = QUuid();
    return h;
}

Harness nieUmiem(const char* klucz)
{
    Harness h;
    h.nieUmiem = L(QString::fromUtf8(klucz));
    return h;
}

NaprawIde::Pozycja pozycja(const char* co, const char* stan, const char* opis = "", const char* sugestia = "")
{
    NaprawIde::Pozycja p;
    p.id = QUuid();
    p.co = QString::fromUtf8(co);
    p.stan = QString::fromUtf8(stan);
    p.opis = QString::fromUtf8(opis);
    p.sugestia = QString::fromUtf8(sugestia);
    return p;
}

Warsztat warsztat(const QString& nazwa, QList<QJsonObject> codex, std::optional<QString> codexNieUmiem = {},
                  QList<QJsonObject> claude = {})
{
    Warsztat w;
    w.sciezka = QStringLiteral("/w/") + nazwa;
    w.nazwa = nazwa;
    w.codex.fragmenty = std::move(codex);
    w.codex.nieUmiem = std::move(codexNieUmiem);
    w.claude.fragmenty = std::move(claude);
    return w;
}

QJsonObject fragment(const char* plik, const char* tresc)
{
    QJsonObject f;
    f[QStringLiteral("plik")] = QString::fromUtf8(plik);
    f[QStringLiteral("tresc")] = QString::fromUtf8(tresc);
    return f;
}

// The fixture script: records its arguments and prints NI_ODPOWIEDZ, exiting with 3.
const char* skryptZastepczy = R"(import json, os, sys
with open(os.environ["NI_ZAPIS"], "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
with open(os.environ["NI_ODPOWIEDZ"], "rb") as f:
    sys.stdout.buffer.write(f.read())
sys.exit(3)
)";

} // namespace

class TestNaprawIde : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString zapis, odpowiedz;

    QList<QStringList> wywolania() { return pomoc::zapisaneWywolania(zapis); }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY(pomoc::zapisz(tmp.path() + QStringLiteral("/X.app/Contents/Resources/napraw_ide.py"), skryptZastepczy));
        zapis = tmp.path() + QStringLiteral("/zapis");
        odpowiedz = tmp.path() + QStringLiteral("/odpowiedz");
        qputenv("NI_ZAPIS", QFile::encodeName(zapis));
        qputenv("NI_ODPOWIEDZ", QFile::encodeName(odpowiedz));
    }

    void init()
    {
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
        QFile::remove(zapis);
    }

    void cleanup() { platforma::Pakiet::ustawGlowny(QString()); }

    // ---- one assistant's block

    void harness_data()
    {
        QTest::addColumn<QJsonValue>("blok");
        QTest::addColumn<Harness>("oczekiwany");

        const char* dwie = R"("pozycje":[{"co":"a","stan":"OK","opis":"jest","sugestia":""},)"
                           R"({"co":"b","stan":"BRAK","opis":5,"sugestia":"dodaj"}])";
        Harness dwiePozycje;
        dwiePozycje.pozycje = {pozycja("a", "OK", "jest"), pozycja("b", "BRAK", "", "dodaj")};

        QTest::newRow("missing") << wartosc("") << nieUmiem("naprawidemodel.no_data");
        QTest::newRow("null") << wartosc("null") << nieUmiem("naprawidemodel.no_data");
        QTest::newRow("a number") << wartosc("5") << nieUmiem("naprawidemodel.no_data");
        {
            Harness h;
            h.nieDotyczy = QStringLiteral("for Claude");
            QTest::newRow("nie_dotyczy wins over nie_umiem")
                << wartosc(R"({"nie_dotyczy":"for Claude","nie_umiem":"x",)" "\"pozycje\":[{\"co\":\"a\",\"stan\":\"OK\"}]}")
                << h;
        }
        {
            Harness h;
            h.nieUmiem = QStringLiteral("cannot read");
            QTest::newRow("nie_umiem") << wartosc(R"({"nie_dotyczy":1,"nie_umiem":"cannot read"})") << h;
        }
        QTest::newRow("an empty object") << wartosc("{}") << nieUmiem("naprawidemodel.unknown_answer_shape_no_items");
        QTest::newRow("no items") << wartosc(R"({"pozycje":[]})") << nieUmiem("naprawidemodel.unknown_answer_shape_no_items");
        QTest::newRow("items not an array")
            << wartosc(R"({"pozycje":{"co":"a"}})") << nieUmiem("naprawidemodel.unknown_answer_shape_no_items");
        QTest::newRow("an item that is not an object")
            << wartosc(R"({"pozycje":[{"co":"a","stan":"OK"},"b"]})")
            << nieUmiem("naprawidemodel.unknown_answer_shape_no_items");
        QTest::newRow("a state in lower case")
            << wartosc(R"({"pozycje":[{"co":"a","stan":"OK"},{"co":"b","stan":"ok"}]})")
            << nieUmiem("naprawidemodel.unknown_answer_shape_item");
        QTest::newRow("an unknown state")
            << wartosc(R"({"pozycje":[{"co":"a","stan":"NIE_UMIEM"}]})")
            << nieUmiem("naprawidemodel.unknown_answer_shape_item");
        QTest::newRow("an item without co")
            << wartosc(R"({"pozycje":[{"stan":"OK"}]})") << nieUmiem("naprawidemodel.unknown_answer_shape_item");
        QTest::newRow("co a number")
            << wartosc(R"({"pozycje":[{"co":1,"stan":"OK"}]})") << nieUmiem("naprawidemodel.unknown_answer_shape_item");
        QTest::newRow("items") << wartosc((QByteArray("{") + dwie + "}").constData()) << dwiePozycje;
        {
            Harness h = dwiePozycje;
            h.fragmenty = {obiekt(R"({"plik":"/f","tresc":"x","inne":[1]})")};
            QTest::newRow("items and fixes")
                << wartosc((QByteArray("{") + dwie + R"(,"wklej":[{"plik":"/f","tresc":"x","inne":[1]}]})").constData())
                << h;
        }
        QTest::newRow("fixes that are a string")
            << wartosc((QByteArray("{") + dwie + R"(,"wklej":"x"})").constData())
            << nieUmiem("naprawidemodel.unknown_answer_shape_fixes");
        QTest::newRow("fixes with a stray element")
            << wartosc((QByteArray("{") + dwie + R"(,"wklej":[{"plik":"/f"},2]})").constData())
            << nieUmiem("naprawidemodel.unknown_answer_shape_fixes");
        QTest::newRow("fixes null")
            << wartosc((QByteArray("{") + dwie + R"(,"wklej":null})").constData())
            << nieUmiem("naprawidemodel.unknown_answer_shape_fixes");
        {
            Harness h = dwiePozycje;
            QTest::newRow("no fixes at all, an empty list")
                << wartosc((QByteArray("{") + dwie + R"(,"wklej":[]})").constData()) << h;
        }
    }

    void harness()
    {
        QFETCH(QJsonValue, blok);
        QFETCH(Harness, oczekiwany);
        const Harness h = NaprawIde::harness(blok);
        QCOMPARE(bezId(h), oczekiwany);
        QVERIFY(!(h.nieUmiem && h.nieDotyczy));
    }

    // ---- the whole report

    void raport()
    {
        for (const char* zle : {"[]", "5", R"({"toolkit_jest":true})", R"({"warsztaty":{}})",
                                R"({"warsztaty":[{"nazwa":"a"},1]})"})
            QVERIFY2(!NaprawIde::raport(wartosc(zle)), zle);

        const auto r = NaprawIde::raport(wartosc(
            R"({"toolkit_jest":true,"naniesione":["a: x"],"nie_umiem_zapis":["b: y"],"pominiete":["c"],)"
            R"("warsztaty":[{"sciezka":"/w/a","nazwa":"A","codex":{"pozycje":[{"co":"1","stan":"OK"},{"co":"2","stan":"OK"}]},)"
            R"("claude":{"nie_dotyczy":"codex"}},{"sciezka":5,"codex":{"pozycje":[{"co":"3","stan":"BRAK"}]}}]})"));
        QVERIFY(r);
        QVERIFY(r->toolkitJest);
        QCOMPARE(r->naniesione, QStringList{QStringLiteral("a: x")});
        QCOMPARE(r->nieUmiemZapis, QStringList{QStringLiteral("b: y")});
        QCOMPARE(r->pominiete, QStringList{QStringLiteral("c")});
        QCOMPARE(r->warsztaty.size(), 2);
        QCOMPARE(r->warsztaty[0].sciezka, QStringLiteral("/w/a"));
        QCOMPARE(r->warsztaty[1].sciezka, QString());
        QCOMPARE(r->warsztaty[1].nazwa, QStringLiteral("?"));
        QCOMPARE(r->warsztaty[1].claude, nieUmiem("naprawidemodel.no_data"));
        // Every item gets an id of its own.
        QSet<QUuid> ids;
        for (const auto& w : r->warsztaty)
            for (const auto& p : w.codex.pozycje)
                ids.insert(p.id);
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids.contains(QUuid()));

        const auto luzne = NaprawIde::raport(
            wartosc(R"({"warsztaty":[],"toolkit_jest":"true","naniesione":["a",1],"nie_umiem_zapis":"b","pominiete":null})"));
        QVERIFY(luzne);
        QVERIFY(!luzne->toolkitJest);
        QVERIFY(luzne->naniesione.isEmpty() && luzne->nieUmiemZapis.isEmpty() && luzne->pominiete.isEmpty());
    }

    // ---- the groups of Codex fixes

    void doPoprawy_data()
    {
        QTest::addColumn<QList<Warsztat>>("warsztaty");
        QTest::addColumn<Grupy>("oczekiwane");
        const auto b1 = fragment("/B", "one"), b2 = fragment("/B", "two"), a1 = fragment("/A", "one");
        QTest::newRow("files B, A, B") << QList<Warsztat>{warsztat(QStringLiteral("w"), {b1, a1, b2})}
                                       << Grupy{Grupa{QStringLiteral("/B"), {b1, b2}}, Grupa{QStringLiteral("/A"), {a1}}};
        QTest::newRow("the same fragment in two workshops")
            << QList<Warsztat>{warsztat(QStringLiteral("w1"), {b1}), warsztat(QStringLiteral("w2"), {b1})}
            << Grupy{Grupa{QStringLiteral("/B"), {b1}}};
        QJsonObject inny = b1;
        inny[QStringLiteral("opis")] = QStringLiteral("kept as it came");
        QTest::newRow("the same pair with other keys counts once")
            << QList<Warsztat>{warsztat(QStringLiteral("w"), {inny, b1})} << Grupy{Grupa{QStringLiteral("/B"), {inny}}};
        QTest::newRow("empty or missing file or text")
            << QList<Warsztat>{warsztat(QStringLiteral("w"), {fragment("/B", ""), fragment("", "x"),
                                                               obiekt(R"({"plik":"/B","tresc":5})"),
                                                               obiekt(R"({"tresc":"x"})"), a1})}
            << Grupy{Grupa{QStringLiteral("/A"), {a1}}};
        QTest::newRow("the pair is file and text, not their concatenation")
            << QList<Warsztat>{warsztat(QStringLiteral("w"), {fragment("/a", "bc"), fragment("/ab", "c")})}
            << Grupy{Grupa{QStringLiteral("/a"), {fragment("/a", "bc")}}, Grupa{QStringLiteral("/ab"), {fragment("/ab", "c")}}};
        QTest::newRow("Claude's fragments are never offered")
            << QList<Warsztat>{warsztat(QStringLiteral("w"), {}, {}, {b1})} << Grupy{};
    }

    void doPoprawy()
    {
        QFETCH(QList<Warsztat>, warsztaty);
        QFETCH(Grupy, oczekiwane);
        Raport r;
        r.warsztaty = warsztaty;
        QCOMPARE(r.doPoprawy(), oczekiwane);
    }

    void werdykt_data()
    {
        QTest::addColumn<bool>("toolkit");
        QTest::addColumn<QList<Warsztat>>("warsztaty");
        QTest::addColumn<Werdykt>("oczekiwany");
        const auto f = fragment("/B", "x");
        const auto czysty = warsztat(QStringLiteral("czysty"), {});
        const auto doPoprawy = warsztat(QStringLiteral("do"), {f});
        const auto nieUmiem = warsztat(QStringLiteral("nie"), {}, QStringLiteral("?"));
        const auto nieUmiem2 = warsztat(QStringLiteral("nie2"), {}, QStringLiteral("?"));
        QTest::newRow("no toolkit, no workshops") << false << QList<Warsztat>{} << Werdykt::brakToolkitu();
        QTest::newRow("no toolkit") << false << QList<Warsztat>{doPoprawy} << Werdykt::brakToolkitu();
        QTest::newRow("no workshops") << true << QList<Warsztat>{} << Werdykt::brakWarsztatow();
        QTest::newRow("cannot check, before fixes")
            << true << QList<Warsztat>{nieUmiem, doPoprawy, nieUmiem2}
            << Werdykt::nieUmiem({QStringLiteral("nie"), QStringLiteral("nie2")});
        QTest::newRow("fixes") << true << QList<Warsztat>{czysty, doPoprawy} << Werdykt::doPoprawy();
        QTest::newRow("clean") << true << QList<Warsztat>{czysty} << Werdykt::czysto();
    }

    void werdykt()
    {
        QFETCH(bool, toolkit);
        QFETCH(QList<Warsztat>, warsztaty);
        QFETCH(Werdykt, oczekiwany);
        Raport r;
        r.toolkitJest = toolkit;
        r.warsztaty = warsztaty;
        QCOMPARE(r.werdykt(), oczekiwany);
    }

    void poprawaDozwolona()
    {
        QVERIFY(NaprawIde::poprawaDozwolona(false, std::nullopt));
        QVERIFY(!NaprawIde::poprawaDozwolona(true, std::nullopt));
        QVERIFY(!NaprawIde::poprawaDozwolona(false, QStringLiteral("/f")));
        QVERIFY(!NaprawIde::poprawaDozwolona(false, QString()));
        QVERIFY(!NaprawIde::poprawaDozwolona(true, QStringLiteral("/f")));
    }

    // ---- the fix answer

    void wynikPoprawy_data()
    {
        QTest::addColumn<QByteArray>("wyjscie");
        QTest::addColumn<NaprawIde::Wynik>("oczekiwany");
        const QString plik = QStringLiteral("/h/.codex/config.toml");
        const QString zmiana = L(QStringLiteral("naprawidemodel.changed_in"), plik, QStringLiteral("a, b"));
        const QString juz = L(QStringLiteral("naprawidemodel.already_had_these_settings_nothing"), plik);
        const QString silnik = L(QStringLiteral("naprawidemodel.the_fix_engine_did_not"));
        QTest::newRow("changed") << QByteArray(R"({"zmienione":["a","b"]})") << NaprawIde::Wynik{true, zmiana};
        QTest::newRow("changed, with a backup")
            << QByteArray(R"({"zmienione":["a","b"],"kopia":"/h/k"})")
            << NaprawIde::Wynik{true, zmiana + L(QStringLiteral("naprawidemodel.backup"), QStringLiteral("/h/k"))};
        QTest::newRow("a backup that is not a text") << QByteArray(R"({"zmienione":["a","b"],"kopia":1})")
                                                     << NaprawIde::Wynik{true, zmiana};
        QTest::newRow("nothing changed") << QByteArray(R"({"zmienione":[]})") << NaprawIde::Wynik{true, juz};
        QTest::newRow("no list") << QByteArray("{}") << NaprawIde::Wynik{true, juz};
        QTest::newRow("a list with a number") << QByteArray(R"({"zmienione":["a",1]})") << NaprawIde::Wynik{true, juz};
        QTest::newRow("the script's error")
            << QByteArray(R"({"blad":"not changing it: a link","zmienione":["a"]})")
            << NaprawIde::Wynik{false, QStringLiteral("not changing it: a link")};
        QTest::newRow("an error that is not a text")
            << QByteArray(R"({"blad":1,"zmienione":["a","b"]})") << NaprawIde::Wynik{true, zmiana};
        QTest::newRow("not JSON") << QByteArray("changed") << NaprawIde::Wynik{false, silnik};
        QTest::newRow("an array") << QByteArray(R"([{"zmienione":["a"]}])") << NaprawIde::Wynik{false, silnik};
        QTest::newRow("nothing") << QByteArray() << NaprawIde::Wynik{false, silnik};
    }

    void wynikPoprawy()
    {
        QFETCH(QByteArray, wyjscie);
        QFETCH(NaprawIde::Wynik, oczekiwany);
        QCOMPARE(NaprawIde::wynikPoprawy(wyjscie, QStringLiteral("/h/.codex/config.toml")), oczekiwany);
    }

    // ---- the runs, against the fixture script

    void zmierzIPopraw()
    {
        QVERIFY(pomoc::zapisz(odpowiedz, R"({"toolkit_jest":true,"warsztaty":[{"nazwa":"A","codex":{"pozycje":[{"co":"x","stan":"OK"}]}}]})"));
        const auto r = pomoc::czekaj(NaprawIde::zmierz());
        QVERIFY(r);  // the exit status 3 is not looked at
        QCOMPARE(r->warsztaty.size(), 1);
        QCOMPARE(r->werdykt(), Werdykt::czysto());

        QVERIFY(pomoc::zapisz(odpowiedz, R"({"zmienione":["projects.x"]})"));
        const Grupa g{QStringLiteral("/h/.codex/config.toml"),
                      {fragment("/h/.codex/config.toml", "[a]\nb = \"ż\"\n"), obiekt(R"({"plik":"/h/.codex/config.toml","tresc":"c = 1","x":[1]})")}};
        const auto w = pomoc::czekaj(NaprawIde::popraw(g));
        QCOMPARE(w, (NaprawIde::Wynik{true, L(QStringLiteral("naprawidemodel.changed_in"), g.plik, QStringLiteral("projects.x"))}));
        const auto wyw = wywolania();
        QCOMPARE(wyw.size(), 2);
        QCOMPARE(wyw[0], QStringList{QStringLiteral("zastosuj")});
        QCOMPARE(wyw[1].mid(0, 4), (QStringList{QStringLiteral("popraw"), QStringLiteral("--plik"), g.plik,
                                                QStringLiteral("--fragmenty-json")}));
        QCOMPARE(wyw[1].size(), 5);
        const auto przeslane = QJsonDocument::fromJson(wyw[1][4].toUtf8());
        QVERIFY(przeslane.isArray());
        QCOMPARE(przeslane.array().size(), 2);
        QCOMPARE(przeslane.array()[0].toObject(), g.fragmenty[0]);
        QCOMPARE(przeslane.array()[1].toObject(), g.fragmenty[1]);
        QVERIFY(!wyw[1][4].contains(u'\n'));  // compact

        QVERIFY(pomoc::zapisz(odpowiedz, R"({"warsztaty":5})"));
        QVERIFY(!pomoc::czekaj(NaprawIde::zmierz()));
        QVERIFY(pomoc::zapisz(odpowiedz, "not json"));
        QVERIFY(!pomoc::czekaj(NaprawIde::zmierz()));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void bezSkryptu()
    {
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/brak.app"));
        QVERIFY(!pomoc::czekaj(NaprawIde::zmierz()));
        QCOMPARE(pomoc::czekaj(NaprawIde::popraw(Grupa{QStringLiteral("/f"), {fragment("/f", "x")}})),
                 (NaprawIde::Wynik{false, L(QStringLiteral("naprawidemodel.the_fix_engine_did_not"))}));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // ---- the real script on a temporary HOME

    void prawdziwySkrypt()
    {
        QTemporaryDir dom;
        QVERIFY(dom.isValid());
        pomoc::Srodowisko srodowisko;
        pomoc::warsztatCodex(srodowisko, dom.path());
        if (QTest::currentTestFailed())
            return;
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());

        const auto r = pomoc::czekaj(NaprawIde::zmierz());
        QVERIFY(r);
        QCOMPARE(r->warsztaty.size(), 1);
        QCOMPARE(r->warsztaty[0].nazwa, QStringLiteral("Pralka"));
        QVERIFY(r->warsztaty[0].claude.nieDotyczy);
        QVERIFY(!r->warsztaty[0].codex.nieUmiem);
        const auto grupy = r->doPoprawy();
        QCOMPARE(grupy.size(), 1);
        const QString konfig = dom.path() + QStringLiteral("/.codex/config.toml");
        QCOMPARE(grupy[0].plik, konfig);
        QVERIFY(!r->naniesione.isEmpty());

        const auto w = pomoc::czekaj(NaprawIde::popraw(grupy[0]));
        QVERIFY2(w.ok, qPrintable(w.tekst));
        QVERIFY(QFile::exists(konfig));
        const auto znowu = pomoc::czekaj(NaprawIde::popraw(grupy[0]));
        QCOMPARE(znowu, (NaprawIde::Wynik{true, L(QStringLiteral("naprawidemodel.already_had_these_settings_nothing"), konfig)}));
        const auto po = pomoc::czekaj(NaprawIde::zmierz());
        QVERIFY(po);
        QVERIFY(po->doPoprawy().isEmpty());

        // A file outside the allow-list is refused with the script's own text.
        const auto odmowa = pomoc::czekaj(NaprawIde::popraw(Grupa{dom.path() + QStringLiteral("/.bashrc"),
                                                                  {fragment("/x", "y")}}));
        QVERIFY(!odmowa.ok);
        QVERIFY(!odmowa.tekst.isEmpty());
        QVERIFY(odmowa.tekst != L(QStringLiteral("naprawidemodel.the_fix_engine_did_not")));
        QVERIFY(!QFile::exists(dom.path() + QStringLiteral("/.bashrc")));
    }
};

QTEST_GUILESS_MAIN(TestNaprawIde)
#include "test_naprawide.moc"
