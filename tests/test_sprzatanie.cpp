// The session clean-up client: the readers of the script's three answers as
// tables of fixtures, the sums and texts, the runs through the runner against
// a fixture script (arguments, progress, count, cancel), and one round with
// the real script on a temporary HOME holding real git work copies.
#include <Napisy.h>
#include <Silnik.h>
#include <Sprzatanie.h>
#include <platforma/Pakiet.h>
#include <pomoc/Czekaj.h>
#include <pomoc/KopieSesji.h>
#include <pomoc/Pomoc.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>

using Sprzatanie::Nieumiem;
using Sprzatanie::Pozycja;
using Sprzatanie::Raport;
using Sprzatanie::Suma;

using OpcjaRaportu = std::optional<Raport>;
using Opisy = QMap<QString, QString>;
Q_DECLARE_METATYPE(OpcjaRaportu)
Q_DECLARE_METATYPE(Opisy)

namespace Sprzatanie {
// Readable failure messages for QCOMPARE.
char* toString(const Raport& r)
{
    QJsonObject o;
    o[QStringLiteral("nDni")] = r.nDni;
    QJsonObject m;
    for (auto it = r.magazyny.constBegin(); it != r.magazyny.constEnd(); ++it) {
        QJsonObject k;
        for (auto jt = it->constBegin(); jt != it->constEnd(); ++jt)
            k[jt.key()] = QStringLiteral("%1/%2").arg(jt->n).arg(jt->bajty);
        m[it.key()] = k;
    }
    o[QStringLiteral("magazyny")] = m;
    QJsonArray p;
    for (const auto& x : r.pozycje)
        p.append(QStringLiteral("%1|%2|%3|%4|%5|%6,%7,%8,%9|%10")
                     .arg(x.id, x.magazyn, x.klasa, x.tytul, x.galaz)
                     .arg(x.niewypchnieteN).arg(x.brudnePlikiN).arg(x.stashN).arg(x.wiekD)
                     .arg(x.ruchy.join(u'+')));
    o[QStringLiteral("pozycje")] = p;
    QJsonArray n;
    for (const auto& x : r.nieUmiem)
        n.append(x.magazyn + u'|' + x.sciezka + u'|' + x.powod);
    o[QStringLiteral("nieUmiem")] = n;
    o[QStringLiteral("skasowane")] = QJsonArray::fromStringList(r.skasowane);
    o[QStringLiteral("pominiete")] = QJsonArray::fromStringList(r.pominiete);
    o[QStringLiteral("desktopDziala")] = r.desktopDziala;
    o[QStringLiteral("odcisk")] = r.odcisk;
    return qstrdup(QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
}
} // namespace Sprzatanie

namespace {

const QByteArray schemat = R"("schema":"reduz.sprzatanie/v1")";

QByteArray raport(const QByteArray& reszta = {})
{
    return "{" + schemat + (reszta.isEmpty() ? QByteArray() : "," + reszta) + "}";
}

Pozycja pozycja(const QString& id, const QString& klasa)
{
    Pozycja p;
    p.id = id;
    p.klasa = klasa;
    p.tytul = id;
    return p;
}

// Collects progress lines from the runner's threads.
struct Zapis {
    QMutex zamek;
    QStringList linie;
    QList<int> trwajace;
    void dodaj(const QString& s)
    {
        QMutexLocker l(&zamek);
        linie << s;
        trwajace << Silnik::Trwajace::ile();
    }
};

// The fixture script: records its arguments, writes two progress lines, then
// the answer from SP_ODPOWIEDZ and exits with SP_KOD; with SP_SPIJ it sleeps
// before answering.
const char* skryptZastepczy = R"(import json, os, sys, time
with open(os.environ["SP_ZAPIS"], "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
sys.stderr.write('{"etap": "pierwszy", "z": 0, "n": 2}\n')
sys.stderr.flush()
sys.stderr.write('{"etap": "drugi", "z": 1, "n": 2}\n')
sys.stderr.flush()
if os.environ.get("SP_SPIJ"):
    time.sleep(float(os.environ["SP_SPIJ"]))
with open(os.environ["SP_ODPOWIEDZ"], "rb") as f:
    sys.stdout.buffer.write(f.read())
sys.exit(int(os.environ.get("SP_KOD", "0")))
)";

} // namespace

class TestSprzatanie : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString zasoby, zapis, odpowiedz;

    void odpowiadaj(const QByteArray& json) { QVERIFY(pomoc::zapisz(odpowiedz, json)); }

    QList<QStringList> wywolania() { return pomoc::zapisaneWywolania(zapis); }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        zasoby = tmp.path() + QStringLiteral("/X.app/Contents/Resources");
        QVERIFY(pomoc::zapisz(zasoby + QStringLiteral("/sprzatanie_sesji.py"), skryptZastepczy));
        zapis = tmp.path() + QStringLiteral("/zapis");
        odpowiedz = tmp.path() + QStringLiteral("/odpowiedz");
        qputenv("SP_ZAPIS", QFile::encodeName(zapis));
        qputenv("SP_ODPOWIEDZ", QFile::encodeName(odpowiedz));
    }

    void init()
    {
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
        QFile::remove(zapis);
        qunsetenv("SP_KOD");
        qunsetenv("SP_SPIJ");
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void cleanup() { platforma::Pakiet::ustawGlowny(QString()); }

    // ---- the report reader

    void parsujRaport_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OpcjaRaportu>("oczekiwany");

        const Raport pusty;
        QTest::newRow("only the schema") << raport() << OpcjaRaportu(pusty);
        QTest::newRow("not JSON") << QByteArray("{\"schema\":") << OpcjaRaportu();
        QTest::newRow("an array") << QByteArray("[" + raport() + "]") << OpcjaRaportu();
        QTest::newRow("no schema") << QByteArray("{\"pozycje\":[]}") << OpcjaRaportu();
        QTest::newRow("the descriptions' schema")
            << QByteArray(R"({"schema":"reduz.sprzatanie.opisy/v1"})") << OpcjaRaportu();
        QTest::newRow("schema a number") << QByteArray(R"({"schema":1})") << OpcjaRaportu();
        QTest::newRow("blad null") << raport(R"("blad":null)") << OpcjaRaportu();
        QTest::newRow("blad a text") << raport(R"("blad":"zajete")") << OpcjaRaportu();
        QTest::newRow("przerwano true") << raport(R"("przerwano":true)") << OpcjaRaportu();
        QTest::newRow("przerwano 1") << raport(R"("przerwano":1)") << OpcjaRaportu();
        QTest::newRow("przerwano false") << raport(R"("przerwano":false)") << OpcjaRaportu(pusty);
        QTest::newRow("przerwano a text") << raport(R"("przerwano":"true")") << OpcjaRaportu(pusty);

        {
            Raport r;
            r.nDni = 30;
            r.desktopDziala = true;
            r.odcisk = QStringLiteral("abc");
            QTest::newRow("scalars") << raport(R"("n_dni":30,"desktop_dziala":true,"odcisk_planu":"abc")")
                                     << OpcjaRaportu(r);
        }
        {
            Raport r;
            r.nDni = 7;
            r.desktopDziala = true;
            QTest::newRow("n_dni 7.8, desktop_dziala 1, odcisk a number")
                << raport(R"("n_dni":7.8,"desktop_dziala":1,"odcisk_planu":5)") << OpcjaRaportu(r);
        }
        QTest::newRow("scalars of other types")
            << raport(R"("n_dni":"30","desktop_dziala":"yes","odcisk_planu":null)") << OpcjaRaportu(pusty);
        QTest::newRow("n_dni out of range") << raport(R"("n_dni":1e30)") << OpcjaRaportu(pusty);
        QTest::newRow("desktop_dziala 2") << raport(R"("desktop_dziala":2)") << OpcjaRaportu(pusty);

        {
            Raport r;
            r.magazyny[QStringLiteral("sesje")][QStringLiteral("A")] = Suma{2, 4096};
            r.magazyny[QStringLiteral("sesje")][QStringLiteral("C")] = Suma{0, 0};
            r.magazyny[QStringLiteral("piec")] = {};
            r.magazyny[QStringLiteral("duzy")][QStringLiteral("B")] = Suma{1, qint64(1) << 40};
            QTest::newRow("stores")
                << raport(R"("magazyny":{"sesje":{"A":{"n":2,"bajty":4096},"B":3,"C":{}},"piec":5,)"
                          R"("duzy":{"B":{"n":true,"bajty":1099511627776}}})")
                << OpcjaRaportu(r);
        }
        {
            Raport r;
            r.magazyny[QStringLiteral("s")][QStringLiteral("A")] = Suma{0, 0};
            QTest::newRow("sums out of range or of the wrong type")
                << raport(R"("magazyny":{"s":{"A":{"n":1e30,"bajty":"5"}}})") << OpcjaRaportu(r);
        }
        {
            // Counts are 64-bit: a count beyond 2^31 is read, not dropped.
            Raport r;
            r.nDni = qint64(1) << 40;
            r.magazyny[QStringLiteral("s")][QStringLiteral("A")] = Suma{qint64(1) << 40, 5};
            Pozycja p = pozycja(QStringLiteral("s1"), QStringLiteral("B"));
            p.niewypchnieteN = qint64(3) << 31;
            p.brudnePlikiN = qint64(1) << 32;
            p.stashN = qint64(1) << 33;
            p.wiekD = qint64(1) << 34;
            r.pozycje = {p};
            QTest::newRow("counts beyond 32 bits")
                << raport(R"("n_dni":1099511627776,"magazyny":{"s":{"A":{"n":1099511627776,"bajty":5}}},)"
                          R"("pozycje":[{"id":"s1","klasa":"B","niewypchniete_n":6442450944,)"
                          R"("brudne_pliki_n":4294967296,"stash_n":8589934592,"wiek_d":17179869184}])")
                << OpcjaRaportu(r);
        }
        QTest::newRow("stores not an object") << raport(R"("magazyny":[1])") << OpcjaRaportu(pusty);

        {
            Raport r;
            Pozycja p = pozycja(QStringLiteral("s2"), QStringLiteral("B"));
            p.magazyn = QStringLiteral("sesje");
            p.tytul = QStringLiteral("Pralka · octo/r#2");
            p.galaz = QStringLiteral("main");
            p.niewypchnieteN = 2;
            p.brudnePlikiN = 1;
            p.stashN = 1;
            p.wiekD = 30;
            p.ruchy = {QStringLiteral("ratunek_push"), QStringLiteral("kopia_roboty")};
            r.pozycje = {p, pozycja(QStringLiteral("s3"), QStringLiteral("A"))};
            QTest::newRow("items, one without a class dropped")
                << raport(R"("pozycje":[{"id":"s1","tytul":"no class"},)"
                          R"({"id":"s2","klasa":"B","magazyn":"sesje","tytul":"Pralka · octo/r#2","galaz":"main",)"
                          R"("niewypchniete_n":2.9,"brudne_pliki_n":true,"stash_n":1,"wiek_d":30,)"
                          R"("ruchy":["ratunek_push","kopia_roboty"]},)"
                          R"({"id":"s3","klasa":"A"},{"klasa":"A"},{"id":7,"klasa":"A"}])")
                << OpcjaRaportu(r);
        }
        {
            Raport r;
            Pozycja p = pozycja(QStringLiteral("s1"), QStringLiteral("B"));
            r.pozycje = {p};
            QTest::newRow("item fields of the wrong type fall back")
                << raport(R"("pozycje":[{"id":"s1","klasa":"B","magazyn":1,"tytul":null,"galaz":[],)"
                          R"("niewypchniete_n":"2","brudne_pliki_n":-1e300,"stash_n":{},"wiek_d":1e20,)"
                          R"("ruchy":["kopia_roboty",1]}])")
                << OpcjaRaportu(r);
        }
        QTest::newRow("an item list holding a string is empty")
            << raport(R"("pozycje":[{"id":"s1","klasa":"A"},"s2"])") << OpcjaRaportu(pusty);

        {
            Raport r;
            r.nieUmiem = {Nieumiem{QStringLiteral("sesje"), QStringLiteral("/x"), QStringLiteral("not git")},
                          Nieumiem{}};
            QTest::newRow("entries not handled")
                << raport(R"("nie_umiem":[{"magazyn":"sesje","sciezka":"/x","powod":"not git"},{"powod":3}])")
                << OpcjaRaportu(r);
        }
        QTest::newRow("entries with a stray element")
            << raport(R"("nie_umiem":[{"magazyn":"sesje"},null])") << OpcjaRaportu(pusty);

        {
            Raport r;
            r.skasowane = {QStringLiteral("s1"), QStringLiteral("s2")};
            r.pominiete = {QStringLiteral("s3"), QStringLiteral("s5")};
            QTest::newRow("done")
                << raport(R"("wykonano":{"skasowane":["s1","s2"],)"
                          R"("pominiete":[{"id":"s3","powod":"in use"},{"powod":"x"},{"id":4},{"id":"s5"}]})")
                << OpcjaRaportu(r);
        }
        QTest::newRow("done lists of the wrong shape")
            << raport(R"("wykonano":{"skasowane":["s1",2],"pominiete":[{"id":"s3"},"s4"]})") << OpcjaRaportu(pusty);
        QTest::newRow("done not an object") << raport(R"("wykonano":["s1"])") << OpcjaRaportu(pusty);
    }

    void parsujRaport()
    {
        QFETCH(QByteArray, json);
        QFETCH(OpcjaRaportu, oczekiwany);
        const auto r = Sprzatanie::parsujRaport(json);
        QCOMPARE(r.has_value(), oczekiwany.has_value());
        if (r)
            QCOMPARE(*r, *oczekiwany);
    }

    // ---- the descriptions reader

    void parsujOpisy_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("pl");
        QTest::addColumn<Opisy>("oczekiwane");

        const QByteArray klasy = R"("klasy":{)"
                                 R"("A":{"nazwa":{"pl":"Do usunięcia","en":"May go"},"opis":{"pl":"stare","en":"old"}},)"
                                 R"("B":{"nazwa":{"pl":"Ratunek"},"opis":{"pl":"praca","en":"work"}},)"
                                 R"("C":{"nazwa":{"pl":"Zostają","en":"Kept"},"opis":{"pl":"nowe","en":5}},)"
                                 R"("D":"kept","E":{"nazwa":{"en":"E"}}})";
        const QByteArray glowa = R"({"schema":"reduz.sprzatanie.opisy/v1",)";
        QTest::newRow("English") << QByteArray(glowa + klasy + "}") << false
                                 << Opisy{{QStringLiteral("A"), QStringLiteral("May go — old")}};
        QTest::newRow("Polish") << QByteArray(glowa + klasy + "}") << true
                                << Opisy{{QStringLiteral("A"), QStringLiteral("Do usunięcia — stare")},
                                         {QStringLiteral("B"), QStringLiteral("Ratunek — praca")}};
        QTest::newRow("the age") << QByteArray(glowa + R"("n_dni":30})") << false
                                 << Opisy{{QStringLiteral("N"), L(QStringLiteral("silniki.n_days_the_age_after"), 30)}};
        QTest::newRow("age of the wrong type") << QByteArray(glowa + R"("n_dni":"30","klasy":[]})") << true << Opisy{};
        QTest::newRow("the report's schema") << raport(R"("n_dni":30)") << true << Opisy{};
        QTest::newRow("not JSON") << QByteArray("opisy") << true << Opisy{};
    }

    void parsujOpisy()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, pl);
        QFETCH(Opisy, oczekiwane);
        QCOMPARE(Sprzatanie::parsujOpisy(json, pl), oczekiwane);
    }

    // ---- the move answer

    void parsujRuch_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << QByteArray(R"({"wykonano":{"ruchy":[{"wynik":"ok"}]}})") << true;
        QTest::newRow("nothing to save, then an error")
            << QByteArray(R"({"wykonano":{"ruchy":[{"wynik":"nic_do_zapisu"},{"wynik":"blad"}]}})") << true;
        QTest::newRow("an error first")
            << QByteArray(R"({"wykonano":{"ruchy":[{"wynik":"blad"},{"wynik":"ok"}]}})") << false;
        QTest::newRow("empty") << QByteArray(R"({"wykonano":{"ruchy":[]}})") << false;
        QTest::newRow("a stray element") << QByteArray(R"({"wykonano":{"ruchy":[{"wynik":"ok"},1]}})") << false;
        QTest::newRow("wynik not a string") << QByteArray(R"({"wykonano":{"ruchy":[{"wynik":1}]}})") << false;
        QTest::newRow("no wykonano") << QByteArray(R"({"ruchy":[{"wynik":"ok"}]})") << false;
        QTest::newRow("not JSON") << QByteArray("ok") << false;
    }

    void parsujRuch()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QCOMPARE(Sprzatanie::parsujRuch(json), ok);
    }

    // ---- sums and texts

    void sumy()
    {
        Raport r;
        r.magazyny[QStringLiteral("sesje")] = {{QStringLiteral("A"), Suma{2, 100}}, {QStringLiteral("B"), Suma{1, 7}}};
        r.magazyny[QStringLiteral("inne")] = {{QStringLiteral("A"), Suma{3, 1000}}};
        r.magazyny[QStringLiteral("codex_archived")] = {{QStringLiteral("R"), Suma{4, 40}},
                                                        {QStringLiteral("A"), Suma{1, 1}}};
        QCOMPARE(r.suma(QStringLiteral("A")), (Suma{6, 1101}));
        QCOMPARE(r.suma(QStringLiteral("B")), (Suma{1, 7}));
        QCOMPARE(r.suma(QStringLiteral("C")), (Suma{0, 0}));
        QCOMPARE(r.suma(QStringLiteral("a")), (Suma{0, 0}));
        QCOMPARE(r.codex(), (Suma{5, 41}));
        r.magazyny[QStringLiteral("codex")] = {{QStringLiteral("R"), Suma{10, 1000}}};
        QCOMPARE(r.codex(), (Suma{15, 1041}));
        QCOMPARE(Raport().codex(), (Suma{0, 0}));
        QCOMPARE(Raport().suma(QStringLiteral("A")), (Suma{0, 0}));
        {
            // Item counts add past 2^31; a sum that would leave the 64-bit range stops at its end.
            const qint64 maks = std::numeric_limits<qint64>::max();
            Raport duzy;
            duzy.magazyny[QStringLiteral("a")] = {{QStringLiteral("A"), Suma{std::numeric_limits<int>::max(), maks}}};
            duzy.magazyny[QStringLiteral("b")] = {{QStringLiteral("A"), Suma{2, 1}}};
            QCOMPARE(duzy.suma(QStringLiteral("A")), (Suma{qint64(std::numeric_limits<int>::max()) + 2, maks}));
            duzy.magazyny[QStringLiteral("codex")] = {{QStringLiteral("A"), Suma{-maks, -maks}},
                                                      {QStringLiteral("B"), Suma{-maks, -maks}}};
            QCOMPARE(duzy.codex(), (Suma{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()}));
        }

        r.pozycje = {pozycja(QStringLiteral("1"), QStringLiteral("B")), pozycja(QStringLiteral("2"), QStringLiteral("A")),
                     pozycja(QStringLiteral("3"), QStringLiteral("b")), pozycja(QStringLiteral("4"), QStringLiteral("B"))};
        QStringList ids;
        for (const auto& p : r.pozycjeB())
            ids << p.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    }

    void przepadnie_data()
    {
        QTest::addColumn<int>("commity");
        QTest::addColumn<int>("pliki");
        QTest::addColumn<int>("stashe");
        QTest::addColumn<QStringList>("oczekiwane");
        const auto c = [](int n) { return L(QStringLiteral("silniki.unpushed_commits"), n); };
        const auto p = [](int n) { return L(QStringLiteral("silniki.changed_files"), n); };
        const auto s = [](int n) { return L(QStringLiteral("silniki.stashes"), n); };
        QTest::newRow("nothing") << 0 << 0 << 0 << QStringList();
        QTest::newRow("all three") << 2 << 5 << 1 << QStringList{c(2), p(5), s(1)};
        QTest::newRow("files only") << 0 << 3 << 0 << QStringList{p(3)};
        QTest::newRow("negative counts") << -1 << 0 << 4 << QStringList{s(4)};
    }

    void przepadnie()
    {
        QFETCH(int, commity);
        QFETCH(int, pliki);
        QFETCH(int, stashe);
        QFETCH(QStringList, oczekiwane);
        Pozycja x;
        x.niewypchnieteN = commity;
        x.brudnePlikiN = pliki;
        x.stashN = stashe;
        QCOMPARE(x.przepadnie(), oczekiwane);
        for (const QString& t : oczekiwane)
            QVERIFY2(!t.contains(u'{'), qPrintable(t));  // every key is in the table, with its argument
    }

    void rozmiar_data()
    {
        QTest::addColumn<qint64>("bajty");
        QTest::addColumn<QString>("tekst");
        const qint64 mb = qint64(1) << 20, gb = qint64(1) << 30;
        const qint64 granica = static_cast<qint64>(std::floor(0.1 * static_cast<double>(gb)));
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 MB");
        QTest::newRow("5 MB") << 5 * mb << QStringLiteral("5 MB");
        QTest::newRow("just below a tenth of a GB") << granica << QStringLiteral("102 MB");
        QTest::newRow("a tenth of a GB") << granica + 1 << QStringLiteral("0.1 GB");
        QTest::newRow("1.5 GB") << gb + gb / 2 << QStringLiteral("1.5 GB");
        QTest::newRow("1 TB") << gb * 1024 << QStringLiteral("1024.0 GB");
        // Ties of the binary value round to the even digit, as printf does.
        QTest::newRow("2.5 MB to even, down") << 5 * mb / 2 << QStringLiteral("2 MB");
        QTest::newRow("3.5 MB to even, up") << 7 * mb / 2 << QStringLiteral("4 MB");
        QTest::newRow("0.25 GB to even, down") << gb / 4 << QStringLiteral("0.2 GB");
        QTest::newRow("0.75 GB to even, up") << 3 * gb / 4 << QStringLiteral("0.8 GB");
    }

    void rozmiar()
    {
        QFETCH(qint64, bajty);
        QFETCH(QString, tekst);
        const QLocale stary;
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));  // a comma locale changes nothing
        const QString wynik = Sprzatanie::rozmiar(bajty);
        QLocale::setDefault(stary);
        QCOMPARE(wynik, tekst);
    }

    // ---- the runs, against the fixture script

    void suchaProbaCzytaPlanIPostep()
    {
        odpowiadaj(raport(R"("odcisk_planu":"f00","pozycje":[{"id":"s1","klasa":"A"}])"));
        qputenv("SP_KOD", "3");  // the exit status is not looked at
        auto zadanie = std::make_shared<Silnik::Zadanie>();
        Zapis z;
        const auto r = pomoc::czekaj(Sprzatanie::suchaProba(zadanie, [&z](const QString& l) { z.dodaj(l); }));
        QVERIFY(r);
        QCOMPARE(r->odcisk, QStringLiteral("f00"));
        QCOMPARE(r->pozycje.size(), 1);
        QCOMPARE(wywolania(), (QList<QStringList>{QStringList()}));
        QCOMPARE(z.linie, (QStringList{QStringLiteral(R"({"etap": "pierwszy", "z": 0, "n": 2})"),
                                       QStringLiteral(R"({"etap": "drugi", "z": 1, "n": 2})")}));
        QCOMPARE(z.trwajace, (QList<int>{1, 1}));  // counted while it runs
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        QVERIFY(!zadanie->anulowano());
    }

    void argumentyPrzebiegow()
    {
        odpowiadaj(R"({"schema":"reduz.sprzatanie.opisy/v1","n_dni":14,"wykonano":{"ruchy":[{"wynik":"nic_do_zapisu"}]}})");
        const auto opisy = pomoc::czekaj(Sprzatanie::opisyZSilnika(true));
        QCOMPARE(opisy.value(QStringLiteral("N")), L(QStringLiteral("silniki.n_days_the_age_after"), 14));
        QVERIFY(pomoc::czekaj(Sprzatanie::ruchB(QStringLiteral("kopia_roboty"), QStringLiteral("s 1/x"))));
        odpowiadaj(raport());
        QVERIFY(pomoc::czekaj(Sprzatanie::wykonajA(QStringLiteral("f00"), std::make_shared<Silnik::Zadanie>(), {})));
        QCOMPARE(wywolania(),
                 (QList<QStringList>{{QStringLiteral("--opisy")},
                                     {QStringLiteral("--ruch"), QStringLiteral("kopia_roboty"), QStringLiteral("--id"),
                                      QStringLiteral("s 1/x")},
                                     {QStringLiteral("--wykonaj"), QStringLiteral("--odcisk"), QStringLiteral("f00")}}));
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void przebiegiBezUruchomienia()
    {
        odpowiadaj(R"({"wykonano":{"ruchy":[{"wynik":"ok"}]}})");
        QVERIFY(!pomoc::czekaj(Sprzatanie::wykonajA(QString(), std::make_shared<Silnik::Zadanie>(), {})));
        for (const char* ruch : {"push", "Ratunek_push", "ratunek_push ", ""})
            QVERIFY(!pomoc::czekaj(Sprzatanie::ruchB(QString::fromUtf8(ruch), QStringLiteral("s1"))));
        QCOMPARE(wywolania(), QList<QStringList>());
        QCOMPARE(Silnik::Trwajace::ile(), 0);

        // Without the script every operation gives its failure result.
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/brak.app"));
        QVERIFY(!pomoc::czekaj(Sprzatanie::suchaProba(std::make_shared<Silnik::Zadanie>(), {})));
        QVERIFY(!pomoc::czekaj(Sprzatanie::wykonajA(QStringLiteral("f"), std::make_shared<Silnik::Zadanie>(), {})));
        QVERIFY(!pomoc::czekaj(Sprzatanie::ruchB(QStringLiteral("ratunek_push"), QStringLiteral("s1"))));
        QVERIFY(pomoc::czekaj(Sprzatanie::opisyZSilnika(false)).isEmpty());
        QCOMPARE(wywolania(), QList<QStringList>());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    void anulowanyPrzebieg()
    {
        odpowiadaj(raport());
        qputenv("SP_SPIJ", "60");
        auto zadanie = std::make_shared<Silnik::Zadanie>();
        std::atomic<bool> raz{false};
        QElapsedTimer zegar;
        zegar.start();
        const auto r = pomoc::czekaj(Sprzatanie::suchaProba(zadanie, [&](const QString&) {
            if (!raz.exchange(true))
                zadanie->anuluj();
        }));
        QVERIFY(!r);
        QVERIFY(zadanie->anulowano());
        QVERIFY2(zegar.elapsed() < 30000, "the cancel token ends the script");
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // ---- the real script on a temporary HOME

    void prawdziwySkrypt()
    {
        QTemporaryDir dom;
        QVERIFY(dom.isValid());
        pomoc::Srodowisko srodowisko;
        pomoc::gitNaDomu(srodowisko, dom.path());
        qputenv("REDUZ_JEZYK", "en");
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        QVERIFY(Silnik::skrypt(QStringLiteral("sprzatanie_sesji.py")));

        const QString warsztat = dom.path() + QStringLiteral("/Reduz/pralka");
        QVERIFY(pomoc::zapisz(warsztat + QStringLiteral("/.warsztat/warsztat.json"),
                              R"({"schema":"reduz.warsztat/v1","fenk":"pralka","ide":"codex"})"));
        const QString sesje = warsztat + QStringLiteral("/sesje");
        pomoc::kopieSesji(dom.path(), sesje);
        if (QTest::currentTestFailed())
            return;

        Zapis z;
        const auto plan = pomoc::czekaj(
            Sprzatanie::suchaProba(std::make_shared<Silnik::Zadanie>(), [&z](const QString& l) { z.dodaj(l); }));
        QVERIFY(plan);
        QCOMPARE(plan->suma(QStringLiteral("A")).n, 1);
        QCOMPARE(plan->suma(QStringLiteral("B")).n, 1);
        QVERIFY(plan->suma(QStringLiteral("A")).bajty > 0);
        QCOMPARE(plan->pozycjeB().size(), 1);
        const Pozycja b = plan->pozycjeB().first();
        QCOMPARE(b.tytul, QStringLiteral("pralka · octo/r#2"));
        QCOMPARE(b.przepadnie(), (QStringList{L(QStringLiteral("silniki.changed_files"), 1)}));
        QCOMPARE(b.ruchy, (QStringList{QStringLiteral("kopia_roboty")}));
        QVERIFY(!plan->odcisk.isEmpty());
        QVERIFY(!z.linie.isEmpty());
        for (const QString& l : z.linie)
            QVERIFY2(QJsonDocument::fromJson(l.toUtf8()).object().value(QStringLiteral("etap")).isString(),
                     qPrintable(l));

        const auto opisy = pomoc::czekaj(Sprzatanie::opisyZSilnika(false));
        QCOMPARE(QStringList(opisy.keys()),
                 (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("N")}));

        // A stale fingerprint deletes nothing; the plan's own deletes only class A.
        QVERIFY(!pomoc::czekaj(Sprzatanie::wykonajA(QStringLiteral("0123"), std::make_shared<Silnik::Zadanie>(), {})));
        QVERIFY(QFileInfo::exists(sesje + QStringLiteral("/octo__r__1")));
        const auto wynik = pomoc::czekaj(Sprzatanie::wykonajA(plan->odcisk, std::make_shared<Silnik::Zadanie>(), {}));
        QVERIFY(wynik);
        QCOMPARE(wynik->skasowane.size(), 1);
        QVERIFY(!QFileInfo::exists(sesje + QStringLiteral("/octo__r__1")));
        QVERIFY(QFileInfo::exists(sesje + QStringLiteral("/octo__r__2/szkic.txt")));

        // The rescue move saves the work; the item may go afterwards.
        QVERIFY(pomoc::czekaj(Sprzatanie::ruchB(QStringLiteral("kopia_roboty"), b.id)));
        const auto potem = pomoc::czekaj(Sprzatanie::suchaProba(std::make_shared<Silnik::Zadanie>(), {}));
        QVERIFY(potem);
        QCOMPARE(potem->suma(QStringLiteral("A")).n, 1);
        QVERIFY(potem->pozycjeB().isEmpty());
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSprzatanie)
#include "test_sprzatanie.moc"
