// The status file's readers: where the file is looked for, the card of each
// fenk with its four rows and its needs, and the summary line.
#include <Napisy.h>
#include <TwojeReduz.h>
#include <pomoc/Pomoc.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace TwojeReduz;

Q_DECLARE_METATYPE(TwojeReduz::Pomiar)

namespace {

QTemporaryDir* domTestu = nullptr;

// The value under "v" of a small JSON document (undefined when "v" is absent).
QJsonValue wartosc(const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson("{" + json + "}").object();
    return o.contains(QStringLiteral("v")) ? o.value(QStringLiteral("v")) : QJsonValue(QJsonValue::Undefined);
}

const QString powod = QStringLiteral("powód wiersza");

QString t(const char* klucz)
{
    return L(QString::fromLatin1(klucz));
}

Raport raport(const Wynik& w)
{
    if (const auto* r = std::get_if<Raport>(&w))
        return *r;
    qFatal("not a report");
}

} // namespace

class TestTwojeReduz : public QObject {
    Q_OBJECT

    QString stanDir;

private slots:
    void init()
    {
        QDir(domTestu->path()).removeRecursively();
        stanDir = domTestu->path() + QStringLiteral("/.fenk");
        QDir().mkpath(stanDir);
    }

    // ---- where ----

    void pliki_w_kolejnosci()
    {
        QCOMPARE(pliki(domTestu->path()), (QStringList{stanDir + QStringLiteral("/bastion/stan.json"),
                                                        stanDir + QStringLiteral("/stan.json")}));
        QCOMPARE(pliki(), pliki(domTestu->path()));
    }

    void brak_pliku()
    {
        QCOMPARE(wczytaj(domTestu->path()), Wynik(BrakPliku{pliki(domTestu->path())}));
    }

    void pierwszy_wygrywa_nawet_zepsuty()
    {
        const QStringList p = pliki(domTestu->path());
        QVERIFY(pomoc::zapisz(p[0], "nie json"));
        QVERIFY(pomoc::zapisz(p[1], R"({"reduz": []})"));
        QCOMPARE(wczytaj(domTestu->path()), Wynik(Niedostepny{t("twojefenkimodel.the_file_is_not_valid"), p[0]}));
        QFile::remove(p[0]);
        QCOMPARE(raport(wczytaj(domTestu->path())).sciezka, p[1]);
    }

    void nieczytelny()
    {
        const QStringList p = pliki(domTestu->path());
        QVERIFY(QDir().mkpath(p[0]));   // a folder where the file should be
        QCOMPARE(wczytaj(domTestu->path()), Wynik(Niedostepny{t("twojefenkimodel.the_file_cannot_be_read"), p[0]}));
    }

    // ---- the file as a whole ----

    void parsuj_calosc_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("powod");   // empty: a report
        QTest::newRow("nie JSON") << QByteArray("{") << t("twojefenkimodel.the_file_is_not_valid");
        QTest::newRow("tablica") << QByteArray("[]") << t("twojefenkimodel.the_file_is_not_valid");
        QTest::newRow("bez reduz") << QByteArray(R"({"potrzeby": []})") << t("twojefenkimodel.the_file_has_no_list");
        QTest::newRow("reduz obiektem") << QByteArray(R"({"reduz": {}})") << t("twojefenkimodel.the_file_has_no_list");
        QTest::newRow("reduz z liczbą") << QByteArray(R"({"reduz": [{"fenk": "a"}, 1]})")
                                        << t("twojefenkimodel.the_file_has_no_list");
        QTest::newRow("pusta lista") << QByteArray(R"({"reduz": [], "nieznany": 1})") << QString();
    }
    void parsuj_calosc()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, powod);
        const Wynik w = parsuj(json, QStringLiteral("/p"));
        if (!powod.isEmpty()) {
            QCOMPARE(w, Wynik(Niedostepny{powod, QStringLiteral("/p")}));
            return;
        }
        const Raport r = raport(w);
        QVERIFY(r.reduz.isEmpty());
        QVERIFY(!r.zmierzono);
        QCOMPARE(podsumowanie(r), t("twojefenkimodel.the_file_lists_no_fenks"));
    }

    void karty_posortowane_stabilnie()
    {
        const Raport r = raport(parsuj(R"({"zmierzono": "wczoraj", "reduz": [
            {"fenk": "beta"}, {"fenk": "Alpha", "nazwa": "pierwsza"}, {"fenk": ""}, {"nazwa": "bez id"},
            {"fenk": 7}, {"fenk": "alpha", "nazwa": "druga"}]})",
                                       QStringLiteral("/p")));
        QStringList ida, nazwy;
        for (const Fenk& f : r.reduz)
            ida << f.id, nazwy << f.nazwa;
        QCOMPARE(ida, (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta")}));
        QCOMPARE(nazwy, (QStringList{QStringLiteral("pierwsza"), QStringLiteral("druga"), QStringLiteral("beta")}));
        QCOMPARE(r.zmierzono, std::optional<QString>(QStringLiteral("wczoraj")));
    }

    void zmierzono_tylko_tekstem()
    {
        QVERIFY(!raport(parsuj(R"({"reduz": [], "zmierzono": 5})", {})).zmierzono);
    }

    // ---- one card ----

    void karta_potrzeby_i_nazwa()
    {
        const QByteArray potrzeby = R"([
            {"fenk": "alfa", "opis": "pierwsza", "klik": true},
            {"fenk": "Alfa", "opis": "inna wielkość liter"},
            {"fenk": "alfa", "opis": ""},
            {"opis": "maszyny"},
            {"fenk": "alfa", "opis": "druga", "klik": "tak"}])";
        QList<QJsonObject> lista;
        for (const QJsonValue& v : QJsonDocument::fromJson(potrzeby).array())
            lista << v.toObject();
        const auto f = fenk(QJsonDocument::fromJson(R"({"fenk": "alfa", "nazwa": ""})").object(), lista);
        QVERIFY(f);
        QCOMPARE(f->nazwa, QStringLiteral("alfa"));
        QCOMPARE(f->potrzeby, (QList<Potrzeba>{{QStringLiteral("pierwsza"), true}, {QStringLiteral("druga"), false}}));
        QCOMPARE(f->wiersze.size(), 4);
        QCOMPARE(f->wiersze[0].etykieta, t("twojefenkimodel.works_with"));
        QCOMPARE(f->wiersze[1].etykieta, t("twojefenkimodel.session_gates"));
        QCOMPARE(f->wiersze[2].etykieta, t("twojefenkimodel.working_branch"));
        QCOMPARE(f->wiersze[3].etykieta, t("twojefenkimodel.persona_vs_codex_limit"));
        // Every row unmeasured, with the default reason.
        for (const Wiersz& w : f->wiersze) {
            QCOMPARE(w.pomiar, Pomiar::nieUmiem);
            QCOMPARE(w.tekst, nie(t("twojefenkimodel.the_cycle_did_not_report")));
        }
        QVERIFY(f->maBraki());     // its needs count, though no row is missing
        QVERIFY(f->maNieUmiem());
    }

    void powody_wierszy()
    {
        const auto f = fenk(QJsonDocument::fromJson(R"({"fenk": "a", "nie_umiem": {
            "harness": "nie wiem, kto", "galaz": "", "persona": 5, "bramy_sesji": "bram nie ma"}})")
                                .object(),
                            {});
        QVERIFY(f);
        QCOMPARE(f->wiersze[0].tekst, nie(QStringLiteral("nie wiem, kto")));
        QCOMPARE(f->wiersze[1].tekst, nie(QStringLiteral("bram nie ma")));
        QCOMPARE(f->wiersze[2].tekst, nie(t("twojefenkimodel.the_cycle_did_not_report")));
        QCOMPARE(f->wiersze[3].tekst, nie(t("twojefenkimodel.the_cycle_did_not_report")));
        // "nie_umiem" of the wrong type: every row takes the default reason.
        const auto g = fenk(QJsonDocument::fromJson(R"({"fenk": "a", "nie_umiem": ["harness"]})").object(), {});
        QCOMPARE(g->wiersze[0].tekst, nie(t("twojefenkimodel.the_cycle_did_not_report")));
    }

    void nie_z_kreska() { QCOMPARE(nie(QStringLiteral("x")), nieUmiemEtykieta() + QStringLiteral(" \u2014 x")); }

    // ---- the rows ----

    void harness_data()
    {
        QTest::addColumn<QByteArray>("v");
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<Pomiar>("pomiar");
        QTest::newRow("CLAUDE") << QByteArray(R"("v": "CLAUDE")") << QStringLiteral("Claude") << Pomiar::ok;
        QTest::newRow("codex") << QByteArray(R"("v": "codex")") << QStringLiteral("Codex") << Pomiar::ok;
        QTest::newRow("CURSOR") << QByteArray(R"("v": "CURSOR")")
                                << nie(L(QStringLiteral("twojefenkimodel.unknown_tool"), QStringLiteral("cursor")))
                                << Pomiar::nieUmiem;
        QTest::newRow("pusty") << QByteArray(R"("v": "")") << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("liczba") << QByteArray(R"("v": 1)") << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("brak") << QByteArray() << nie(powod) << Pomiar::nieUmiem;
    }
    void harness()
    {
        QFETCH(QByteArray, v);
        QFETCH(QString, tekst);
        QFETCH(Pomiar, pomiar);
        const Wiersz w = TwojeReduz::harness(wartosc(v), powod);
        QCOMPARE(w.tekst, tekst);
        QCOMPARE(w.pomiar, pomiar);
    }

    void bramy_data()
    {
        QTest::addColumn<QByteArray>("v");
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<Pomiar>("pomiar");
        QTest::newRow("brak") << QByteArray() << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("nie tablica") << QByteArray(R"("v": {"nazwa": "git"})") << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("element nie obiektem") << QByteArray(R"("v": [{"nazwa": "git", "stan": "ok"}, "gh"])")
                                              << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("pusta") << QByteArray(R"("v": [])") << t("twojefenkimodel.none_declared") << Pomiar::ok;
        QTest::newRow("wszystkie ok")
            << QByteArray(R"("v": [{"nazwa": "git", "stan": "OK"}, {"nazwa": "gh", "ok": true}])")
            << L(QStringLiteral("twojefenkimodel.all_pass"), 2) << Pomiar::ok;
        QTest::newRow("brak i nieznana")
            << QByteArray(R"("v": [{"nazwa": "a", "stan": "OK"}, {"nazwa": "b", "ok": false}, {"stan": "coś"},
                                   {"nazwa": "c", "stan": "Brak"}])")
            << t("twojefenkimodel.missing") + QStringLiteral("b, c; ") + nie(QStringLiteral("?")) << Pomiar::brak;
        QTest::newRow("tylko nieznane")
            << QByteArray(R"("v": [{"nazwa": "a", "stan": "ok"}, {"nazwa": "x"}, {"nazwa": 5, "stan": 1},
                                   {"nazwa": "y", "ok": "true"}])")
            << nie(QStringLiteral("x, ?, y")) << Pomiar::nieUmiem;
        QTest::newRow("stan tekstem wygrywa z ok")
            << QByteArray(R"("v": [{"nazwa": "a", "stan": "brak", "ok": true}])")
            << t("twojefenkimodel.missing") + QStringLiteral("a") << Pomiar::brak;
    }
    void bramy()
    {
        QFETCH(QByteArray, v);
        QFETCH(QString, tekst);
        QFETCH(Pomiar, pomiar);
        const Wiersz w = TwojeReduz::bramy(wartosc(v), powod);
        QCOMPARE(w.tekst, tekst);
        QCOMPARE(w.pomiar, pomiar);
    }

    void galaz_data()
    {
        QTest::addColumn<QByteArray>("v");
        QTest::addColumn<QByteArray>("za");
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<Pomiar>("pomiar");
        const QString k = QStringLiteral("praca \u2014 ");
        const QString niewiem = nie(t("twojefenkimodel.cannot_tell_how_far_behind"));
        QTest::newRow("brak gałęzi") << QByteArray() << QByteArray(R"("v": 3)") << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("pusta gałąź") << QByteArray(R"("v": "")") << QByteArray() << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("0") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": 0)")
                           << k + t("twojefenkimodel.up_to_date_with_main") << Pomiar::ok;
        QTest::newRow("2") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": 2)")
                           << k + L(QStringLiteral("twojefenkimodel.behind_main"), commity(2)) << Pomiar::brak;
        QTest::newRow("2.0") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": 2.0)")
                             << k + L(QStringLiteral("twojefenkimodel.behind_main"), commity(2)) << Pomiar::brak;
        QTest::newRow("-1") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": -1)") << k + niewiem
                            << Pomiar::nieUmiem;
        QTest::newRow("ułamek") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": 2.5)") << k + niewiem
                                << Pomiar::nieUmiem;
        QTest::newRow("tekst") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": "2")") << k + niewiem
                               << Pomiar::nieUmiem;
        QTest::newRow("poza zakresem") << QByteArray(R"("v": "praca")") << QByteArray(R"("v": 1e30)") << k + niewiem
                                       << Pomiar::nieUmiem;
        QTest::newRow("brak liczby") << QByteArray(R"("v": "praca")") << QByteArray() << k + niewiem
                                     << Pomiar::nieUmiem;
    }
    void galaz()
    {
        QFETCH(QByteArray, v);
        QFETCH(QByteArray, za);
        QFETCH(QString, tekst);
        QFETCH(Pomiar, pomiar);
        const Wiersz w = TwojeReduz::galaz(wartosc(v), wartosc(za), powod);
        QCOMPARE(w.tekst, tekst);
        QCOMPARE(w.pomiar, pomiar);
    }

    void persona_data()
    {
        QTest::addColumn<QByteArray>("v");
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<Pomiar>("pomiar");
        const QString nieznany = nie(t("twojefenkimodel.the_limit_is_not_known"));
        QTest::newRow("za duża") << QByteArray(R"("v": {"bajty": 2048, "limit": 1024})")
                                 << L(QStringLiteral("twojefenkimodel.of_over_by_codex_will"), QStringLiteral("2.0 kB"),
                                      QStringLiteral("1.0 kB"), QStringLiteral("1.0 kB"))
                                 << Pomiar::brak;
        QTest::newRow("równo") << QByteArray(R"("v": {"bajty": 1024, "limit": 1024})")
                               << L(QStringLiteral("twojefenkimodel.of_fits"), QStringLiteral("1.0 kB"),
                                    QStringLiteral("1.0 kB"))
                               << Pomiar::ok;
        QTest::newRow("bez limitu") << QByteArray(R"("v": {"bajty": 10})") << nieznany << Pomiar::nieUmiem;
        QTest::newRow("limit 0") << QByteArray(R"("v": {"bajty": 10, "limit": 0})") << nieznany << Pomiar::nieUmiem;
        QTest::newRow("limit ułamkiem") << QByteArray(R"("v": {"bajty": 10, "limit": 10.5})") << nieznany
                                        << Pomiar::nieUmiem;
        QTest::newRow("bajty tekstem") << QByteArray(R"("v": {"bajty": "10", "limit": 100})") << nie(powod)
                                       << Pomiar::nieUmiem;
        QTest::newRow("bajty poza zakresem") << QByteArray(R"("v": {"bajty": 1e300, "limit": 100})") << nie(powod)
                                             << Pomiar::nieUmiem;
        QTest::newRow("nie obiekt") << QByteArray(R"("v": 5)") << nie(powod) << Pomiar::nieUmiem;
        QTest::newRow("brak") << QByteArray() << nie(powod) << Pomiar::nieUmiem;
    }
    void persona()
    {
        QFETCH(QByteArray, v);
        QFETCH(QString, tekst);
        QFETCH(Pomiar, pomiar);
        const Wiersz w = TwojeReduz::persona(wartosc(v), powod);
        QCOMPARE(w.tekst, tekst);
        QCOMPARE(w.pomiar, pomiar);
    }

    void kb_z_kropka_data()
    {
        QTest::addColumn<qint64>("bajty");
        QTest::addColumn<QString>("tekst");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0.0 kB");
        QTest::newRow("1.5") << qint64(1536) << QStringLiteral("1.5 kB");
        QTest::newRow("40") << qint64(40960) << QStringLiteral("40.0 kB");
        // Ties of the binary value round to the even digit, as printf's "%.1f" does.
        QTest::newRow("32.25 to even, down") << qint64(33024) << QStringLiteral("32.2 kB");
        QTest::newRow("32.75 to even, up") << qint64(33536) << QStringLiteral("32.8 kB");
        QTest::newRow("above 2^31 bytes") << (qint64(5) << 30) << QStringLiteral("5242880.0 kB");
    }
    void kb_z_kropka()
    {
        QFETCH(qint64, bajty);
        QFETCH(QString, tekst);
        const QLocale stary;
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));  // a comma locale changes nothing
        const QString wynik = kb(bajty);
        QLocale::setDefault(stary);
        QCOMPARE(wynik, tekst);
    }

    // ---- the summary ----

    void podsumowanie_liczy()
    {
        const Raport r = raport(parsuj(R"({"reduz": [
            {"fenk": "a", "harness": "claude", "bramy_sesji": [], "galaz": "g", "za_main": 0,
             "persona": {"bajty": 1, "limit": 2}},
            {"fenk": "b", "harness": "claude", "bramy_sesji": [], "galaz": "g", "za_main": 3,
             "persona": {"bajty": 1, "limit": 2}},
            {"fenk": "c", "harness": "claude", "bramy_sesji": [], "galaz": "g", "za_main": 0,
             "persona": {"bajty": 1, "limit": 2}},
            {"fenk": "d"}],
            "potrzeby": [{"fenk": "c", "opis": "zrób"}]})",
                                       {}));
        QCOMPARE(r.reduz.size(), 4);
        QVERIFY(!r.reduz[0].maBraki() && !r.reduz[0].maNieUmiem());
        QVERIFY(r.reduz[1].maBraki() && !r.reduz[1].maNieUmiem());
        QVERIFY(r.reduz[2].maBraki());
        QCOMPARE(podsumowanie(r), L(QStringLiteral("twojefenkimodel.fenks_with_something_missing_not"), 4, 2, 1));
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dom;
    domTestu = &dom;
    qputenv("HOME", QFile::encodeName(dom.path()));
    QCoreApplication app(argc, argv);
    TestTwojeReduz t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_twoje_reduz.moc"
