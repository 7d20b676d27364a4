// The sign-in coordinator, with a cookie source and a clock of the test's own;
// and the sign-in view's warm-up in the real web engine (under Xvfb), which
// loads nothing before the view that takes it over.
#include "Logowanie.h"
#include "Model.h"
#include "ProfilWeb.h"
#include "Widok.h"
#include "ZT.h"

#include <platforma/Narzedzia.h>
#include <pomoc/Przegladarka.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <map>
#include <mutex>

namespace {

// A clock the test advances by hand.
struct Zegar {
    struct Zadanie {
        long long kiedy;
        std::function<void()> co;
        std::shared_ptr<bool> anulowane;
    };
    long long teraz = 0;
    std::multimap<long long, Zadanie> kolejka;

    std::function<void()> zaplanuj(std::chrono::milliseconds za, std::function<void()> co)
    {
        auto a = std::make_shared<bool>(false);
        kolejka.emplace(teraz + za.count(), Zadanie{teraz + za.count(), std::move(co), a});
        return [a] { *a = true; };
    }
    void przesun(long long ms)
    {
        const long long cel = teraz + ms;
        while (!kolejka.empty() && kolejka.begin()->first <= cel) {
            auto z = kolejka.begin()->second;
            kolejka.erase(kolejka.begin());
            teraz = z.kiedy;
            if (!*z.anulowane)
                z.co();
        }
        teraz = cel;
    }
};

QNetworkCookie ciastko(const char* nazwa, const char* domena, const char* wartosc)
{
    QNetworkCookie c(nazwa, wartosc);
    c.setDomain(QString::fromLatin1(domena));
    return c;
}

struct Uklad {
    Zegar zegar;
    QList<QNetworkCookie> sklep;
    QUrl adres;
    QStringList tokeny;
    int bledy = 0;
    long long czasBledu = -1;
    std::unique_ptr<Logowanie::Koordynator> k;

    Uklad()
    {
        Logowanie::Koordynator::Swiat s;
        s.hostBramki = QStringLiteral("brama.reduz.test");
        s.ciastka = [this](std::function<void(QList<QNetworkCookie>)> g) { g(sklep); };
        s.adresStrony = [this] { return adres; };
        s.zaplanuj = [this](std::chrono::milliseconds za, std::function<void()> co) {
            return zegar.zaplanuj(za, std::move(co));
        };
        s.zalogowano = [this](const QString& t) { tokeny << t; };
        s.blad = [this] {
            ++bledy;
            if (czasBledu < 0)
                czasBledu = zegar.teraz;
        };
        k = std::make_unique<Logowanie::Koordynator>(std::move(s));
    }
    void strona(const char* url)
    {
        adres = QUrl(QString::fromLatin1(url));
        k->stronaGotowa(adres);
    }
};

// Every message of the sign-in log while it lives, as "level message".
struct ZapisLogowania {
    static inline std::mutex blokada;
    static inline QStringList linie;
    QtMessageHandler poprzedni;
    ZapisLogowania()
    {
        linie.clear();
        poprzedni = qInstallMessageHandler([](QtMsgType typ, const QMessageLogContext& k, const QString& m) {
            if (QByteArray(k.category) != "pl.reduz.Reduz.logowanie")
                return;
            std::lock_guard l(blokada);
            linie << (typ == QtCriticalMsg ? QStringLiteral("error ") : QStringLiteral("info ")) + m;
        });
    }
    ~ZapisLogowania() { qInstallMessageHandler(poprzedni); }
};

} // namespace

Q_DECLARE_METATYPE(QWebEngineLoadingInfo::LoadStatus)
Q_DECLARE_METATYPE(QWebEngineLoadingInfo::ErrorDomain)

class TestLogowanie : public QObject {
    Q_OBJECT
private slots:
    void zapisaneCiastko()
    {
        Uklad u;
        u.sklep << ciastko("CF_Authorization", "brama.reduz.test", "tok");
        u.k->ciastkaZmienione();   // before any page finished
        QCOMPARE(u.tokeny, QStringList{"tok"});
        u.strona("https://brama.reduz.test/moje-fenki");
        u.k->ciastkaZmienione();
        u.zegar.przesun(30000);
        QCOMPARE(u.tokeny.size(), 1);   // later events change nothing
        QCOMPARE(u.bledy, 0);           // the limit never fires
    }

    void ciastkoInnegoHosta()
    {
        Uklad u;
        u.sklep << ciastko("CF_Authorization", "access.reduz.test", "zly");
        u.strona("https://brama.reduz.test/moje-fenki");
        u.zegar.przesun(3000);
        QVERIFY(u.tokeny.isEmpty());
    }

    void ciastkoPoTrzechSekundach()
    {
        Uklad u;
        u.strona("https://brama.reduz.test/moje-fenki");
        u.zegar.przesun(3000);
        QVERIFY(u.tokeny.isEmpty());
        u.sklep << ciastko("CF_Authorization", ".brama.reduz.test", "t3");
        u.k->ciastkaZmienione();
        QCOMPARE(u.tokeny, QStringList{"t3"});
        u.zegar.przesun(20000);
        QCOMPARE(u.bledy, 0);
    }

    // One chain of reads: 20 reads 0.5 s apart end it before the 12 s limit.
    void brakCiastka()
    {
        Uklad u;
        u.strona("https://brama.reduz.test/moje-fenki");
        u.zegar.przesun(30000);
        QCOMPARE(u.bledy, 1);
        QVERIFY(u.tokeny.isEmpty());
        QVERIFY(u.czasBledu < 12000);
        QVERIFY(u.czasBledu >= 9000);
    }

    // Many chains use the reads up sooner; the limit is cancelled by the failure.
    void wieleLancuchow()
    {
        Uklad u;
        u.strona("https://brama.reduz.test/moje-fenki");
        for (int i = 0; i < 4; ++i)
            u.k->ciastkaZmienione();
        u.zegar.przesun(30000);
        QVERIFY(u.czasBledu >= 0 && u.czasBledu < 4000);
    }

    // Away from the gate host nothing is counted or re-read; coming back resets
    // the count but not the 12 s limit.
    void opuszczenieBramki()
    {
        Uklad u;
        u.strona("https://brama.reduz.test/moje-fenki");
        u.zegar.przesun(2000);
        u.strona("https://access.reduz.test/cdn-cgi/access/login");
        u.zegar.przesun(8000);   // 10 s since the first arrival
        QCOMPARE(u.bledy, 0);
        u.strona("https://brama.reduz.test/moje-fenki");
        QCOMPARE(u.k->proby(), 1);
        u.zegar.przesun(2500);
        QCOMPARE(u.czasBledu, 12000);   // the limit armed at the first arrival
    }

    // The log names cookies by name and domain, never by value, and says which
    // limit struck.
    void dziennik()
    {
        ZapisLogowania d;
        Uklad u;
        u.sklep << ciastko("CF_Authorization", "access.reduz.test", "tajna-wartosc")
                << ciastko("inne", ".brama.reduz.test", "druga-tajna");
        u.strona("https://brama.reduz.test/moje-fenki");
        u.k->ciastkaZmienione();
        u.zegar.przesun(12000);
        QVERIFY(u.bledy >= 1);
        QVERIFY(!d.linie.isEmpty());
        QCOMPARE(d.linie.first(), QStringLiteral("info didFinish host=brama.reduz.test gotowe=false"));
        QVERIFY(d.linie.contains(
            QStringLiteral("info ciastka n=2: CF_Authorization@access.reduz.test,inne@.brama.reduz.test")));
        for (const QString& l : d.linie)
            QVERIFY2(!l.contains(QStringLiteral("tajna")), qPrintable(l));

        // A chain of its own runs into the 12 s limit: the error line says so.
        ZapisLogowania d2;
        Uklad v;
        v.strona("https://brama.reduz.test/moje-fenki");
        v.zegar.przesun(1000);
        v.strona("https://access.reduz.test/login");   // reads stop counting
        const int proby = v.k->proby();
        v.zegar.przesun(11000);
        QCOMPARE(v.czasBledu, 12000);
        QCOMPARE(d2.linie.last(),
                 QStringLiteral("error limit logowania: brak ciasteczka sesji po 12.000000 s, prob=%1").arg(proby));
        QVERIFY(proby >= 2);
    }

    // Which load outcomes count as a finished page. A load that failed before
    // any server answered is shown by the web engine and starts no limit.
    void stronaSkonczona_data()
    {
        using I = QWebEngineLoadingInfo;
        QTest::addColumn<I::LoadStatus>("stan");
        QTest::addColumn<I::ErrorDomain>("domena");
        QTest::addColumn<bool>("stronaBledu");
        QTest::addColumn<bool>("skonczona");

        QTest::newRow("wczytana") << I::LoadSucceededStatus << I::HttpStatusCodeDomain << false << true;
        QTest::newRow("odpowiedź 403 serwera") << I::LoadFailedStatus << I::HttpStatusCodeDomain << false << true;
        QTest::newRow("brak połączenia") << I::LoadFailedStatus << I::ConnectionErrorDomain << true << false;
        QTest::newRow("zły certyfikat") << I::LoadFailedStatus << I::CertificateErrorDomain << true << false;
        QTest::newRow("nieznany host") << I::LoadFailedStatus << I::DnsErrorDomain << true << false;
        QTest::newRow("zatrzymana") << I::LoadStoppedStatus << I::NoErrorDomain << false << false;
        QTest::newRow("rozpoczęta") << I::LoadStartedStatus << I::NoErrorDomain << false << false;
        QTest::newRow("strona błędu silnika") << I::LoadSucceededStatus << I::NoErrorDomain << true << false;
    }

    void stronaSkonczona()
    {
        QFETCH(QWebEngineLoadingInfo::LoadStatus, stan);
        QFETCH(QWebEngineLoadingInfo::ErrorDomain, domena);
        QFETCH(bool, stronaBledu);
        QFETCH(bool, skonczona);
        QCOMPARE(Logowanie::stronaSkonczona(stan, domena, stronaBledu), skonczona);
    }

    void poZwolnieniu()
    {
        Uklad u;
        u.strona("https://brama.reduz.test/moje-fenki");
        u.k.reset();   // the view went away
        u.zegar.przesun(30000);
        QCOMPARE(u.bledy, 0);
    }

    // ---- The warm-up, in the real web engine

    // The installer window's first appearance starts the developer-tools
    // check first and then the warm-up, once; later appearances start neither.
    void rozgrzewkaPoSprawdzeniu()
    {
        platforma::Narzedzia::ustaw(platforma::Narzedzie::xcodeSelect, QStringLiteral("/bin/true"));
        Model m;
        QList<std::pair<QWidget*, Etap>> wywolania;
        Widok::ustawRozgrzewkeLogowania([&](QWidget* okno) { wywolania.append({okno, m.etap()}); });
        {
            Widok w(m);
            w.show();
            QCOMPARE(wywolania.size(), 1);
            QCOMPARE(wywolania[0].first, &w);
            QCOMPARE(wywolania[0].second, Etap::narzedzia());
            QTRY_VERIFY_WITH_TIMEOUT(m.etap() != Etap::narzedzia(), 30000);
            w.hide();
            w.show();
            QCOMPARE(wywolania.size(), 1);
        }
        Widok::ustawRozgrzewkeLogowania({});
        platforma::Narzedzia::przywroc();
    }

    // The warmed view loads nothing; the next sign-in view takes it over and
    // loads the gate page in it; the one after makes its own.
    void widokRozgrzany()
    {
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            QSKIP("the web engine draws only with a display (run under xvfb-run)");
        QWidget okno;
        okno.resize(640, 480);
        okno.show();
        Logowanie::rozgrzej(&okno);
        const QList<QWebEngineView*> widoki = okno.findChildren<QWebEngineView*>();
        QCOMPARE(widoki.size(), 1);
        QWebEngineView* rozgrzany = widoki.first();
        QVERIFY(!rozgrzany->isVisible());
        QCOMPARE(rozgrzany->page()->profile(), ProfilWeb::wspolny());
        int ladowania = 0;
        connect(rozgrzany->page(), &QWebEnginePage::loadStarted, this, [&] { ++ladowania; });
        // Once the mirror is ready pages may load; this one still does not.
        QTRY_VERIFY_WITH_TIMEOUT(ProfilWeb::lustro().gotowe(), 10000);
        QTest::qWait(100);
        QCOMPARE(ladowania, 0);
        QVERIFY(rozgrzany->url().isEmpty());
        // A second warm-up while the view waits adds nothing.
        Logowanie::rozgrzej(&okno);
        QCOMPARE(okno.findChildren<QWebEngineView*>().size(), 1);

        Model m;
        auto* pierwszy = new Logowanie(m, &okno);
        pierwszy->show();
        QCOMPARE(pierwszy->widok(), rozgrzany);
        QCOMPARE(rozgrzany->parentWidget(), pierwszy);
        QTRY_VERIFY(rozgrzany->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(rozgrzany->url().path(), QStringLiteral("/moje-fenki"), 10000);
        QTRY_VERIFY(ladowania >= 1);

        Logowanie drugi(m, &okno);
        QVERIFY(drugi.widok() != rozgrzany);
        QCOMPARE(drugi.widok()->page()->profile(), ProfilWeb::wspolny());
        delete pierwszy;
    }
};

int main(int argc, char** argv)
{
    // Everything the web engine writes lives in this run's HOME; its pages
    // reach nothing (a proxy on a closed port).
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(dom.path()));
    for (const char* z : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "no_proxy", "NO_PROXY"})
        qunsetenv(z);
    for (const char* z : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
        qputenv(z, "http://127.0.0.1:9");
    return pomoc::uruchomZPrzegladarka<TestLogowanie>(argc, argv);
}
#include "test_logowanie.moc"
