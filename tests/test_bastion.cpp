// The background cycle with a fake clock and a fake script runner (one cycle
// at a time, ticks lost while it runs, the presets debounce), the folder watch
// with real file changes, the registry of running copies with real sockets,
// and the removal of old copies against bundles on disk.
#include <Bastion.h>
#include <Smak.h>
#include <platforma/Foldery.h>
#include <platforma/Kopie.h>
#include <platforma/Narzedzia.h>
#include <platforma/ObserwatorFolderu.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroSignal>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platforma::Kopie::Kopia;
using platforma::Kopie::Wiadomosc;

namespace {

QTemporaryDir* domTestu = nullptr;
QTemporaryDir* czasTestu = nullptr;   // $XDG_RUNTIME_DIR of the test

// ---- a fake clock ----

class FalszywyCzas final : public Bastion::Czas {
public:
    QDateTime teraz() const override { return zero.addMSecs(qRound64(t * 1000)); }
    std::unique_ptr<Bastion::Odliczanie> raz(double s, std::function<void()> co) override
    {
        return dodaj(s, 0, std::move(co));
    }
    std::unique_ptr<Bastion::Odliczanie> coIle(double s, double, std::function<void()> co) override
    {
        ++powtarzane;
        return dodaj(s, s, std::move(co));
    }

    // Moves the clock on, running what falls due, in order.
    void przesun(double s)
    {
        const double koniec = t + s;
        for (;;) {
            qsizetype ktory = -1;
            for (qsizetype i = 0; i < wpisy.size(); ++i) {
                if (*wpisy[i].zywy && wpisy[i].kiedy <= koniec + 1e-9
                    && (ktory < 0 || wpisy[i].kiedy < wpisy[ktory].kiedy))
                    ktory = i;
            }
            if (ktory < 0)
                break;
            t = wpisy[ktory].kiedy;
            const std::function<void()> f = wpisy[ktory].f;
            if (wpisy[ktory].co > 0)
                wpisy[ktory].kiedy += wpisy[ktory].co;
            else
                *wpisy[ktory].zywy = false;
            f();
        }
        t = koniec;
    }
    double sekundy() const { return t; }
    int powtarzane = 0;

private:
    struct Uchwyt final : Bastion::Odliczanie {
        explicit Uchwyt(std::shared_ptr<bool> z) : zywy(std::move(z)) {}
        ~Uchwyt() override { *zywy = false; }
        std::shared_ptr<bool> zywy;
    };
    struct Wpis {
        double kiedy;
        double co;
        std::function<void()> f;
        std::shared_ptr<bool> zywy;
    };
    std::unique_ptr<Bastion::Odliczanie> dodaj(double s, double co, std::function<void()> f)
    {
        auto z = std::make_shared<bool>(true);
        wpisy.append(Wpis{t + s, co, std::move(f), z});
        return std::make_unique<Uchwyt>(z);
    }

    const QDateTime zero = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    double t = 0;
    QList<Wpis> wpisy;
};

} // namespace

// Holds a fake script run until the test opens it.
class Rygiel : public QObject {
    Q_OBJECT
signals:
    void otwarty();
};

namespace {

struct Wywolanie {
    QString skrypt;
    QStringList argumenty;
    double limit = 0;
    double kiedy = 0;
};

// The cycle's surroundings, all fake but the folder watch.
struct Stanowisko {
    std::shared_ptr<FalszywyCzas> czas = std::make_shared<FalszywyCzas>();
    QList<Wywolanie> wywolania;
    Rygiel rygiel;
    bool trzymaj = false;      // the next cycle-script run waits for the bolt
    bool rzucaj = false;       // the cycle-script run fails to start
    std::atomic<int> sprzatania{0};
    QString katalog;
    QString plik;

    explicit Stanowisko(const QString& folder)
        : katalog(folder), plik(folder + QStringLiteral("/ccd-session-presets.json"))
    {
    }

    static QCoro::Task<Silnik::Wynik> bieg(Stanowisko* s, bool czekaj, bool rzuc)
    {
        if (rzuc)
            throw Silnik::Blad::brakSkryptu(QStringLiteral("bastion.py"));
        if (czekaj)
            co_await qCoro(&s->rygiel, &Rygiel::otwarty);
        co_return Silnik::Wynik{};
    }

    Bastion::Otoczenie otoczenie()
    {
        Bastion::Otoczenie o;
        o.czas = czas;
        o.skrypt = [this](QString nazwa, QStringList argumenty, double limit) {
            wywolania << Wywolanie{nazwa, argumenty, limit, czas->sekundy()};
            const bool cykl = nazwa == Bastion::skryptCyklu;
            return bieg(this, cykl && trzymaj, cykl && rzucaj);
        };
        o.sprzatanie = [this] { ++sprzatania; };
        o.smak = [] { return std::optional<Smak>(); };
        o.katalogClaude = katalog;
        o.plikPresetow = plik;
        return o;
    }

    QList<Wywolanie> presety() const
    {
        QList<Wywolanie> w;
        for (const auto& x : wywolania)
            if (x.skrypt == Bastion::skryptPresetow)
                w << x;
        return w;
    }
    int cykle() const
    {
        int n = 0;
        for (const auto& x : wywolania)
            n += x.skrypt == Bastion::skryptCyklu;
        return n;
    }
};

QDateTime data(int s)
{
    return QDateTime(QDate(2029, 6, 1), QTime(12, 0), Qt::UTC).addSecs(s);
}

bool ustawDate(const QString& plik, const QDateTime& d)
{
    QFile f(plik);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(d, QFileDevice::FileModificationTime);
}

bool pakiet(const QString& sciezka, const QString& id, const QString& numer)
{
    QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<plist version=\"1.0\">\n<dict>\n");
    if (!id.isEmpty())
        plist += QStringLiteral("\t<key>CFBundleIdentifier</key>\n\t<string>%1</string>\n").arg(id);
    if (!numer.isEmpty())
        plist += QStringLiteral("\t<key>CFBundleVersion</key>\n\t<string>%1</string>\n").arg(numer);
    plist += QStringLiteral("</dict>\n</plist>\n");
    return pomoc::zapisz(sciezka + QStringLiteral("/Contents/Info.plist"), plist.toUtf8())
        && pomoc::zapisz(sciezka + QStringLiteral("/Contents/MacOS/Reduz"), "#!/bin/sh\n");
}

// A socket file nobody listens on any more.
bool martweGniazdo(const QString& sciezka)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(sciezka);
    std::memcpy(a.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof a.sun_path - 1));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

template <typename F>
auto wTle(F&& f)
{
    auto przyszla = QtConcurrent::run(std::forward<F>(f));
    QElapsedTimer zegar;
    zegar.start();
    while (!przyszla.isFinished() && zegar.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return przyszla.result();
}

} // namespace

class TestBastion : public QObject {
    Q_OBJECT

    QString claude;   // a support folder of this test's own

private slots:
    void init()
    {
        claude = domTestu->path() + QStringLiteral("/claude-") + QString::number(QRandomGenerator::global()->generate());
        QVERIFY(QDir().mkpath(claude));
    }

    // ---- the cycle ----

    void argumentyCyklu_data()
    {
        QTest::addColumn<std::optional<Smak>>("smak");
        QTest::addColumn<QStringList>("argumenty");
        const QString dom = QDir::homePath();
        QTest::newRow("bez smaku") << std::optional<Smak>() << QStringList{QStringLiteral("cykl")};
        Smak s;
        s.katalogDomowy = QStringLiteral("X");
        s.katalogStanu = QStringLiteral(".y");
        QTest::newRow("smak") << std::optional<Smak>(s)
                              << QStringList{QStringLiteral("cykl"), QStringLiteral("--dom"), dom + QStringLiteral("/X"),
                                             QStringLiteral("--stan"), dom + QStringLiteral("/.y/bastion/stan.json")};
        s.katalogDomowy = QStringLiteral("a/b/");
        s.katalogStanu = QStringLiteral(".y/");
        QTest::newRow("ukośniki") << std::optional<Smak>(s)
                                  << QStringList{QStringLiteral("cykl"), QStringLiteral("--dom"),
                                                 dom + QStringLiteral("/a/b"), QStringLiteral("--stan"),
                                                 dom + QStringLiteral("/.y/bastion/stan.json")};
    }
    void argumentyCyklu()
    {
        QFETCH(std::optional<Smak>, smak);
        QFETCH(QStringList, argumenty);
        QCOMPARE(Bastion::argumentyCyklu(smak), argumenty);
    }

    void stale()
    {
        QCOMPARE(Bastion::katalogClaude(), QDir::homePath() + QStringLiteral("/.config/Claude"));
        QCOMPARE(Bastion::plikPresetow(), QDir::homePath() + QStringLiteral("/.config/Claude/ccd-session-presets.json"));
    }

    void start_dwa_razy_to_jeden_start()
    {
        Stanowisko s(claude);
        Bastion b(s.otoczenie());
        b.start();
        b.start();
        QCOMPARE(s.cykle(), 1);
        QCOMPARE(s.wywolania.first().argumenty, QStringList{QStringLiteral("cykl")});
        QCOMPARE(s.wywolania.first().limit, 1500.0);
        QCOMPARE(s.czas->powtarzane, 1);
        QVERIFY(b.zegar());
        QVERIFY(b.straz());
        QTRY_VERIFY(!b.trwa());
        QCOMPARE(s.sprzatania.load(), 1);
    }

    void tykniecie_w_trakcie_cyklu_przepada()
    {
        Stanowisko s(claude);
        s.trzymaj = true;
        Bastion b(s.otoczenie());
        b.start();
        QVERIFY(b.trwa());
        s.czas->przesun(1800);   // the first tick, while the start's cycle still runs
        QCOMPARE(s.cykle(), 1);
        b.uruchom();             // nor is a request queued
        QCOMPARE(s.cykle(), 1);
        QCOMPARE(s.sprzatania.load(), 0);

        s.trzymaj = false;
        emit s.rygiel.otwarty();
        QTRY_VERIFY(!b.trwa());
        QCOMPARE(s.sprzatania.load(), 1);
        QCOMPARE(b.ostatni(), std::optional<QDateTime>(s.czas->teraz()));

        s.czas->przesun(1799);
        QCOMPARE(s.cykle(), 1);
        s.czas->przesun(1);      // the next tick after that cycle ended starts one
        QCOMPARE(s.cykle(), 2);
        QCOMPARE(s.wywolania.last().kiedy, 3600.0);
        QTRY_VERIFY(!b.trwa());
        QCOMPARE(s.sprzatania.load(), 2);
    }

    void nieudany_skrypt_konczy_cykl()
    {
        Stanowisko s(claude);
        s.rzucaj = true;
        Bastion b(s.otoczenie());
        b.uruchom();
        QTRY_VERIFY(!b.trwa());
        QCOMPARE(s.sprzatania.load(), 1);   // the old copies still go
        QVERIFY(b.ostatni());
        b.uruchom();
        QTRY_COMPARE(s.sprzatania.load(), 2);
        QTRY_VERIFY(!b.trwa());   // the cycle ends before the object it runs on goes
    }

    // ---- the presets watch ----

    void seria_zmian_daty_jedno_uruchomienie()
    {
        Stanowisko s(claude);
        QVERIFY(pomoc::zapisz(s.plik, "{}"));
        QVERIFY(ustawDate(s.plik, data(0)));
        Bastion b(s.otoczenie());
        b.pilnujPresetow();
        QVERIFY(b.straz());

        QVERIFY(ustawDate(s.plik, data(10)));
        b.katalogClaudeSieZmienil();
        s.czas->przesun(1);
        QVERIFY(ustawDate(s.plik, data(20)));
        b.katalogClaudeSieZmienil();
        s.czas->przesun(1.5);
        QVERIFY(ustawDate(s.plik, data(30)));
        b.katalogClaudeSieZmienil();
        s.czas->przesun(2.9);
        QVERIFY(s.presety().isEmpty());
        QVERIFY(b.odlozone());
        s.czas->przesun(0.2);
        QCOMPARE(s.presety().size(), 1);
        QCOMPARE(s.presety().first().kiedy, 5.5);
        QCOMPARE(s.presety().first().argumenty, QStringList{QStringLiteral("zastosuj")});
        QCOMPARE(s.presety().first().limit, 60.0);
        QVERIFY(!b.odlozone());
        s.czas->przesun(60);
        QCOMPARE(s.presety().size(), 1);
        QCOMPARE(s.cykle(), 0);   // the presets and the cycle are independent
    }

    void zmiana_bez_nowej_daty_nic_nie_robi()
    {
        Stanowisko s(claude);
        QVERIFY(pomoc::zapisz(s.plik, "{}"));
        QVERIFY(ustawDate(s.plik, data(0)));
        Bastion b(s.otoczenie());
        b.pilnujPresetow();
        // Another file of the folder changed; the presets file did not.
        QVERIFY(pomoc::zapisz(claude + QStringLiteral("/config.json"), "{}"));
        b.katalogClaudeSieZmienil();
        QVERIFY(!b.odlozone());
        s.czas->przesun(10);
        QVERIFY(s.presety().isEmpty());
    }

    void usuniety_plik_potem_nowa_data()
    {
        Stanowisko s(claude);
        QVERIFY(pomoc::zapisz(s.plik, "{}"));
        QVERIFY(ustawDate(s.plik, data(0)));
        Bastion b(s.otoczenie());
        b.pilnujPresetow();
        QVERIFY(QFile::remove(s.plik));
        b.katalogClaudeSieZmienil();
        s.czas->przesun(10);
        QVERIFY(s.presety().isEmpty());
        // The remembered date stays: the file back with that same date runs nothing…
        QVERIFY(pomoc::zapisz(s.plik, "{}"));
        QVERIFY(ustawDate(s.plik, data(0)));
        b.katalogClaudeSieZmienil();
        s.czas->przesun(10);
        QVERIFY(s.presety().isEmpty());
        // …a new date runs the script 3 s later.
        QVERIFY(ustawDate(s.plik, data(5)));
        b.katalogClaudeSieZmienil();
        s.czas->przesun(2.99);
        QVERIFY(s.presety().isEmpty());
        s.czas->przesun(0.01);
        QCOMPARE(s.presety().size(), 1);
    }

    void brak_folderu_na_starcie_to_brak_strazy()
    {
        Stanowisko s(claude + QStringLiteral("/nie-ma"));
        Bastion b(s.otoczenie());
        b.start();
        QVERIFY(!b.straz());
        QVERIFY(QDir().mkpath(s.katalog));
        QVERIFY(pomoc::zapisz(s.plik, "{}"));
        b.start();
        QVERIFY(!b.straz());
        QCOMPARE(s.czas->powtarzane, 1);
        QCOMPARE(s.cykle(), 1);
        QTRY_VERIFY(!b.trwa());
        QVERIFY(!b.odlozone());
        s.czas->przesun(10);
        QVERIFY(s.presety().isEmpty());
    }

    // The real watch: a rewrite in place and a replacement by rename both
    // reach the presets run.
    void prawdziwa_straz_widzi_zapis_i_podmiane()
    {
        Stanowisko s(claude);
        QVERIFY(pomoc::zapisz(s.plik, "{}"));
        QVERIFY(ustawDate(s.plik, data(0)));
        Bastion b(s.otoczenie());
        b.pilnujPresetow();

        {
            QFile f(s.plik);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write("{\"byAccount\":{}}") > 0);
            f.close();
        }
        QTRY_VERIFY(b.odlozone());
        s.czas->przesun(3);
        QCOMPARE(s.presety().size(), 1);

        const QString nowy = claude + QStringLiteral("/.nowy");
        QVERIFY(pomoc::zapisz(nowy, "{}"));
        QVERIFY(ustawDate(nowy, data(100)));
        QVERIFY(::rename(QFile::encodeName(nowy).constData(), QFile::encodeName(s.plik).constData()) == 0);
        QTRY_VERIFY(b.odlozone());
        s.czas->przesun(3);
        QCOMPARE(s.presety().size(), 2);
    }

    void dataPliku()
    {
        const QString p = claude + QStringLiteral("/plik");
        QVERIFY(!Bastion::dataPliku(p));
        QVERIFY(pomoc::zapisz(p, "x"));
        QVERIFY(ustawDate(p, data(42)));
        QCOMPARE(Bastion::dataPliku(p), std::optional<QDateTime>(data(42)));
    }

    // ---- the folder watch itself ----

    void obserwator_otwiera_tylko_folder()
    {
        platforma::ObserwatorFolderu o;
        QVERIFY(!o.otworz(claude + QStringLiteral("/nie-ma")));
        QVERIFY(pomoc::zapisz(claude + QStringLiteral("/plik"), "x"));
        QVERIFY(!o.otworz(claude + QStringLiteral("/plik")));
        QVERIFY(o.otworz(claude));
        QVERIFY(!o.otworz(claude));
        QVERIFY(o.otwarty());
        QCOMPARE(platforma::katalogClaude(QStringLiteral("/home/ktos/")), QStringLiteral("/home/ktos/.config/Claude"));
    }

    void obserwator_widzi_kazda_zmiane_data()
    {
        QTest::addColumn<int>("rodzaj");
        QTest::newRow("zapis w miejscu") << 0;
        QTest::newRow("podmiana przez rename") << 1;
        QTest::newRow("sama data") << 2;
        QTest::newRow("nowy plik") << 3;
        QTest::newRow("usunięcie") << 4;
    }
    void obserwator_widzi_kazda_zmiane()
    {
        QFETCH(int, rodzaj);
        const QString p = claude + QStringLiteral("/ccd-session-presets.json");
        QVERIFY(pomoc::zapisz(p, "{}"));
        platforma::ObserwatorFolderu o;
        QVERIFY(o.otworz(claude));
        QSignalSpy zmiany(&o, &platforma::ObserwatorFolderu::zmiana);
        switch (rodzaj) {
        case 0: {
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write("[]") == 2);
            break;
        }
        case 1:
            QVERIFY(pomoc::zapisz(claude + QStringLiteral("/.t"), "[]"));
            QVERIFY(::rename(QFile::encodeName(claude + QStringLiteral("/.t")).constData(),
                             QFile::encodeName(p).constData()) == 0);
            break;
        case 2:
            QVERIFY(ustawDate(p, data(7)));
            break;
        case 3:
            QVERIFY(pomoc::zapisz(claude + QStringLiteral("/inny"), "x"));
            break;
        case 4:
            QVERIFY(QFile::remove(p));
            break;
        }
        QVERIFY(zmiany.wait(5000));
    }

    // ---- the registry of running copies ----

    void rejestr_tylko_wlasny_folder_0700()
    {
        const QString k = platforma::Kopie::katalog();
        QCOMPARE(k, czasTestu->path() + QStringLiteral("/reduz-kopie"));
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(k).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QVERIFY(::chmod(QFile::encodeName(k).constData(), 0755) == 0);
        QCOMPARE(platforma::Kopie::katalog(), k);
        QVERIFY(::lstat(QFile::encodeName(k).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        // A link in its place is not followed.
        QVERIFY(QDir(k).removeRecursively());
        QVERIFY(QFile::link(domTestu->path(), k));
        QCOMPARE(platforma::Kopie::katalog(), QString());
        QVERIFY(QFile::remove(k));
    }

    void rejestracja_i_lista()
    {
        Kopia opis;
        opis.id = QStringLiteral("pl.test.a");
        opis.numer = QStringLiteral("57");
        opis.pakiet = QStringLiteral("/x/Reduz.app");
        {
            platforma::Kopie::Rejestracja r;
            QVERIFY(r.zarejestruj(opis));
            QVERIFY(!r.zarejestruj(opis));
            const QList<Kopia> wszystkie = platforma::Kopie::lista();
            QCOMPARE(wszystkie.size(), 1);
            const Kopia& k = wszystkie.first();
            QCOMPARE(k.id, opis.id);
            QCOMPARE(k.numer, opis.numer);
            QCOMPARE(k.pakiet, opis.pakiet);
            QCOMPARE(k.pid, qint64(::getpid()));
            QVERIFY(k.start.isValid());
            QCOMPARE(k, r.opis());
            QCOMPARE(platforma::Kopie::lista(QStringLiteral("pl.test.a")).size(), 1);
            QVERIFY(platforma::Kopie::lista(QStringLiteral("pl.test.b")).isEmpty());
            QFileInfo gniazdo(k.gniazdo);
            QVERIFY(gniazdo.exists());
        }
        QVERIFY(platforma::Kopie::lista().isEmpty());
        QVERIFY(QDir(platforma::Kopie::katalog()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    void opisBiezacej()
    {
        const Kopia k = platforma::Kopie::opisBiezacej();
        QCOMPARE(k.pid, qint64(::getpid()));
        QVERIFY(k.start.isValid());
    }

    void wiadomosci_data()
    {
        QTest::addColumn<Wiadomosc>("w");
        QTest::newRow("aktywuj") << Wiadomosc::aktywuj();
        QTest::newRow("zakończ") << Wiadomosc::zakoncz();
        QTest::newRow("otwórz") << Wiadomosc::otworz({QStringLiteral("x-fenk://sesja?fenk=a"), QStringLiteral("ż")});
        QTest::newRow("otwórz nic") << Wiadomosc::otworz({});
    }
    void wiadomosci()
    {
        QFETCH(Wiadomosc, w);
        platforma::Kopie::Rejestracja r;
        QVERIFY(r.zarejestruj(platforma::Kopie::opisBiezacej()));
        QSignalSpy aktywuj(&r, &platforma::Kopie::Rejestracja::aktywuj);
        QSignalSpy zakoncz(&r, &platforma::Kopie::Rejestracja::zakoncz);
        QSignalSpy otworz(&r, &platforma::Kopie::Rejestracja::otworz);
        const Kopia k = r.opis();
        QVERIFY(wTle([k, w] { return platforma::Kopie::wyslij(k, w); }));
        QCOMPARE(aktywuj.size(), int(w.rodzaj == Wiadomosc::Rodzaj::aktywuj));
        QCOMPARE(zakoncz.size(), int(w.rodzaj == Wiadomosc::Rodzaj::zakoncz));
        QCOMPARE(otworz.size(), int(w.rodzaj == Wiadomosc::Rodzaj::otworz));
        if (w.rodzaj == Wiadomosc::Rodzaj::otworz)
            QCOMPARE(otworz.first().first().toStringList(), w.linki);
    }

    void martwy_wpis_znika()
    {
        const QString k = platforma::Kopie::katalog();
        const QString baza = k + QStringLiteral("/k-1-deadbeef");
        QVERIFY(martweGniazdo(baza + QStringLiteral(".sock")));
        Kopia opis;
        opis.id = QStringLiteral("pl.test.a");
        opis.pid = 999999;
        opis.start = QDateTime::currentDateTimeUtc();
        opis.pakiet = QStringLiteral("/x/Reduz.app");
        QVERIFY(pomoc::zapisz(baza + QStringLiteral(".json"), platforma::Kopie::zapisOpisu(opis)));
        QVERIFY(platforma::Kopie::lista().isEmpty());
        QVERIFY(!QFileInfo::exists(baza + QStringLiteral(".json")));
        QVERIFY(!QFileInfo::exists(baza + QStringLiteral(".sock")));
        // A message to it goes nowhere.
        opis.gniazdo = baza + QStringLiteral(".sock");
        QVERIFY(!platforma::Kopie::wyslij(opis, Wiadomosc::aktywuj(), 500));
    }

    void opis_z_obcym_pid_nie_liczy_sie()
    {
        // The socket answers, but the kernel names another process than the
        // description: not listed, and nothing is removed.
        const QString baza = platforma::Kopie::katalog() + QStringLiteral("/k-2-cafebabe");
        QLocalServer serwer;
        QVERIFY(serwer.listen(baza + QStringLiteral(".sock")));
        Kopia opis;
        opis.id = QStringLiteral("pl.test.a");
        opis.pid = ::getpid() + 1;
        opis.start = QDateTime::currentDateTimeUtc();
        QVERIFY(pomoc::zapisz(baza + QStringLiteral(".json"), platforma::Kopie::zapisOpisu(opis)));
        QVERIFY(platforma::Kopie::lista().isEmpty());
        QVERIFY(QFileInfo::exists(baza + QStringLiteral(".json")));
        opis.gniazdo = baza + QStringLiteral(".sock");
        QVERIFY(!platforma::Kopie::wyslij(opis, Wiadomosc::zakoncz(), 500));
        serwer.close();
        QFile::remove(baza + QStringLiteral(".json"));
    }

    void obcy_uzytkownik_odrzucony()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        platforma::Kopie::Rejestracja r;
        QVERIFY(r.zarejestruj(platforma::Kopie::opisBiezacej()));
        QSignalSpy aktywuj(&r, &platforma::Kopie::Rejestracja::aktywuj);
        const QByteArray gniazdo = QFile::encodeName(r.opis().gniazdo);
        // Let another user reach the socket at all, so the copy's own check is what refuses.
        QVERIFY(::chmod(QFile::encodeName(czasTestu->path()).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(platforma::Kopie::katalog()).constData(), 0711) == 0);
        QVERIFY(::chmod(gniazdo.constData(), 0777) == 0);
        const pid_t dziecko = ::fork();
        if (dziecko == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, gniazdo.constData(), std::min<size_t>(gniazdo.size(), sizeof a.sun_path - 1));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                ::_exit(2);
            const char linia[] = "{\"typ\":\"aktywuj\"}\n";
            if (::write(fd, linia, sizeof linia - 1) < 0)
                ::_exit(2);
            pollfd p{fd, POLLIN, 0};
            char b[64];
            const bool odpowiedz = ::poll(&p, 1, 5000) == 1 && ::read(fd, b, sizeof b) > 0;
            ::_exit(odpowiedz ? 0 : 1);
        }
        QVERIFY(dziecko > 0);
        int status = 0;
        QElapsedTimer zegar;
        zegar.start();
        while (::waitpid(dziecko, &status, WNOHANG) == 0 && zegar.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::chmod(QFile::encodeName(platforma::Kopie::katalog()).constData(), 0700);
        ::chmod(QFile::encodeName(czasTestu->path()).constData(), 0700);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);   // connected, never answered
        QCOMPARE(aktywuj.size(), 0);
    }

    void gniazdo_obcego_nie_jest_kopia()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a socket to another user");
        platforma::Kopie::Rejestracja r;
        QVERIFY(r.zarejestruj(platforma::Kopie::opisBiezacej()));
        QVERIFY(::chown(QFile::encodeName(r.opis().gniazdo).constData(), 65534, 65534) == 0);
        QVERIFY(platforma::Kopie::lista().isEmpty());
        QVERIFY(!platforma::Kopie::wyslij(r.opis(), Wiadomosc::aktywuj(), 500));
    }

    void protokol_data()
    {
        QTest::addColumn<QByteArray>("linia");
        QTest::addColumn<bool>("dobra");
        QTest::newRow("aktywuj") << QByteArray(R"({"typ":"aktywuj"})") << true;
        QTest::newRow("otworz") << QByteArray(R"({"typ":"otworz","linki":["a"]})") << true;
        QTest::newRow("nieznany typ") << QByteArray(R"({"typ":"zabij"})") << false;
        QTest::newRow("typ liczbą") << QByteArray(R"({"typ":1})") << false;
        QTest::newRow("linki nie tablicą") << QByteArray(R"({"typ":"otworz","linki":"a"})") << false;
        QTest::newRow("link liczbą") << QByteArray(R"({"typ":"otworz","linki":["a",1]})") << false;
        QTest::newRow("otworz bez linków") << QByteArray(R"({"typ":"otworz"})") << false;
        QTest::newRow("nie JSON") << QByteArray("aktywuj") << false;
        QTest::newRow("tablica") << QByteArray("[]") << false;
    }
    void protokol()
    {
        QFETCH(QByteArray, linia);
        QFETCH(bool, dobra);
        const auto w = platforma::Kopie::wiadomosc(linia);
        QCOMPARE(w.has_value(), dobra);
        if (w) {
            const QByteArray l = platforma::Kopie::linia(*w);
            QVERIFY(l.endsWith('\n'));
            QCOMPARE(platforma::Kopie::wiadomosc(l.chopped(1)), w);
        }
    }

    void opis_czytany_scisle_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("dobry");
        QTest::newRow("dobry") << QByteArray(R"({"id":"a","numer":"5","pid":12,"start":"2030-01-01T00:00:00.000Z","pakiet":"/p"})") << true;
        QTest::newRow("pid tekstem") << QByteArray(R"({"id":"a","numer":"5","pid":"12","start":"2030-01-01T00:00:00.000Z","pakiet":"/p"})") << false;
        QTest::newRow("pid 0") << QByteArray(R"({"id":"a","numer":"5","pid":0,"start":"2030-01-01T00:00:00.000Z","pakiet":"/p"})") << false;
        QTest::newRow("pid ułamkiem") << QByteArray(R"({"id":"a","numer":"5","pid":1.5,"start":"2030-01-01T00:00:00.000Z","pakiet":"/p"})") << false;
        QTest::newRow("numer liczbą") << QByteArray(R"({"id":"a","numer":5,"pid":12,"start":"2030-01-01T00:00:00.000Z","pakiet":"/p"})") << false;
        QTest::newRow("zła data") << QByteArray(R"({"id":"a","numer":"5","pid":12,"start":"wczoraj","pakiet":"/p"})") << false;
        QTest::newRow("bez pakietu") << QByteArray(R"({"id":"a","numer":"5","pid":12,"start":"2030-01-01T00:00:00.000Z"})") << false;
    }
    void opis_czytany_scisle()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, dobry);
        const auto k = platforma::Kopie::odczytOpisu(json);
        QCOMPARE(k.has_value(), dobry);
        if (k)
            QCOMPARE(platforma::Kopie::odczytOpisu(platforma::Kopie::zapisOpisu(*k)), k);
    }

    // ---- old copies ----

    void stare_kopie_data()
    {
        QTest::addColumn<QString>("mojNumer");
        QTest::addColumn<bool>("zZespolem");
        QTest::addColumn<QString>("mojId");
        QTest::addColumn<QStringList>("doKosza");
        QTest::newRow("starsza w Pobranych idzie") << QStringLiteral("58") << true << QStringLiteral("pl.test.reduz")
                                                   << QStringList{QStringLiteral("Downloads/Reduz 57.app")};
        QTest::newRow("numer z plusem") << QStringLiteral("+58") << true << QStringLiteral("pl.test.reduz")
                                        << QStringList{QStringLiteral("Downloads/Reduz 57.app")};
        QTest::newRow("numer nie liczbą") << QStringLiteral("58a") << true << QStringLiteral("pl.test.reduz")
                                          << QStringList{};
        QTest::newRow("bez numeru") << QString() << true << QStringLiteral("pl.test.reduz") << QStringList{};
        QTest::newRow("bez zespołu") << QStringLiteral("58") << false << QStringLiteral("pl.test.reduz")
                                     << QStringList{};
        QTest::newRow("bez identyfikatora") << QStringLiteral("58") << true << QString() << QStringList{};
    }
    void stare_kopie()
    {
        QFETCH(QString, mojNumer);
        QFETCH(bool, zZespolem);
        QFETCH(QString, mojId);
        QFETCH(QStringList, doKosza);

        const QString dom = QDir::homePath();
        QTemporaryDir tmp;
        const QString id = QStringLiteral("pl.test.reduz");
        // The freedesktop Trash of the home folder goes into its data folder.
        QVERIFY(QDir().mkpath(dom + QStringLiteral("/.local/share")));
        const QString wlasny = tmp.path() + (zZespolem ? QStringLiteral("/wlasny") : QStringLiteral("/BezZespolu"))
            + QStringLiteral("/Reduz.app");
        QVERIFY(pakiet(wlasny, mojId, mojNumer));
        // The copies on disk.
        const QString systemowe = tmp.path() + QStringLiteral("/Applications");
        const QStringList wszystkie{QStringLiteral("Downloads/Reduz 57.app"), QStringLiteral("Downloads/Reduz 56.app"),
                                    QStringLiteral("Downloads/Reduz Obcy.app"), QStringLiteral("Downloads/Bez numeru.app"),
                                    QStringLiteral("Applications/Reduz.app")};
        QVERIFY(pakiet(dom + QStringLiteral("/Downloads/Reduz 57.app"), id, QStringLiteral("57")));
        QVERIFY(pakiet(dom + QStringLiteral("/Downloads/Reduz 56.app"), id, QStringLiteral("56")));   // running
        QVERIFY(pakiet(dom + QStringLiteral("/Downloads/Reduz Obcy.app"), id, QStringLiteral("50")));  // other team
        QVERIFY(pakiet(dom + QStringLiteral("/Downloads/Bez numeru.app"), id, QString()));
        QVERIFY(pakiet(dom + QStringLiteral("/Applications/Reduz.app"), id, QStringLiteral("59")));    // newer
        QVERIFY(pakiet(systemowe + QStringLiteral("/Reduz.app"), QStringLiteral("pl.inny"), QStringLiteral("1")));
        // The code-signing tool: the team by the bundle's path.
        const QString codesign = tmp.path() + QStringLiteral("/codesign");
        QVERIFY(pomoc::zapisz(codesign, "#!/bin/sh\n"
                                        "case \"$3\" in\n"
                                        "  *Obcy*) echo 'TeamIdentifier=INNY' ;;\n"
                                        "  *BezZespolu*) echo 'TeamIdentifier=not set' ;;\n"
                                        "  *) printf 'Executable=%s\\nTeamIdentifier=ZESPOL\\n' \"$3\" ;;\n"
                                        "esac\n"));
        QVERIFY(QFile::setPermissions(codesign, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        platforma::Narzedzia::ustaw(platforma::Narzedzie::codesign, codesign);
        platforma::Foldery::ustawProgramySystemowe(systemowe);
        platforma::Pakiet::ustawGlowny(wlasny);
        // The copy of build 56 runs, registered under a path through a link.
        QVERIFY(QFile::link(dom + QStringLiteral("/Downloads"), tmp.path() + QStringLiteral("/skrot")));
        Kopia biegnaca;
        biegnaca.id = id;
        biegnaca.numer = QStringLiteral("56");
        biegnaca.pakiet = tmp.path() + QStringLiteral("/skrot/Reduz 56.app");
        platforma::Kopie::Rejestracja r;
        QVERIFY(r.zarejestruj(biegnaca));

        Bastion::sprzatnijStareKopie();

        platforma::Pakiet::ustawGlowny({});
        platforma::Foldery::ustawProgramySystemowe({});
        platforma::Narzedzia::ustaw(platforma::Narzedzie::codesign, {});
        for (const QString& k : wszystkie) {
            const bool wyrzucona = doKosza.contains(k);
            QVERIFY2(QFileInfo::exists(dom + u'/' + k) != wyrzucona, qPrintable(k));
            const QString wKoszu = dom + QStringLiteral("/.local/share/Trash/files/") + QFileInfo(k).fileName();
            QVERIFY2(QFileInfo::exists(wKoszu) == wyrzucona, qPrintable(k));
        }
        QVERIFY(QFileInfo::exists(systemowe + QStringLiteral("/Reduz.app")));
        QVERIFY(QFileInfo::exists(wlasny));
        QDir(dom + QStringLiteral("/Downloads")).removeRecursively();
        QDir(dom + QStringLiteral("/Applications")).removeRecursively();
        QDir(dom + QStringLiteral("/.local/share/Trash")).removeRecursively();
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dom;
    QTemporaryDir czas;
    domTestu = &dom;
    czasTestu = &czas;
    QFile::setPermissions(czas.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(dom.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(czas.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QCoreApplication app(argc, argv);
    TestBastion t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_bastion.moc"
