// The access session: the decision functions by tables, and the operations on
// the real web engine against the local stand-in gate and access service over
// real HTTPS (a throwaway certificate authority trusted through the test's own
// HOME).
#include <ProfilWeb.h>
#include <Smak.h>
#include <ZT.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QNetworkCookie ciastko(const QByteArray& nazwa, const QString& domena, const QByteArray& wartosc = "v")
{
    QNetworkCookie c(nazwa, wartosc);
    c.setDomain(domena);
    c.setPath(QStringLiteral("/"));
    return c;
}

// "name@domain=value" entries.
QList<QNetworkCookie> ciastka(const QStringList& opisy)
{
    QList<QNetworkCookie> wynik;
    for (const QString& o : opisy) {
        const qsizetype at = o.indexOf(u'@');
        const qsizetype rowne = o.indexOf(u'=', at);
        wynik << ciastko(o.left(at).toUtf8(), o.mid(at + 1, rowne - at - 1), o.mid(rowne + 1).toUtf8());
    }
    return wynik;
}

QString b64u(const QByteArray& dane)
{
    return QString::fromLatin1(dane.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString jwt(const QByteArray& tresc)
{
    return b64u(R"({"alg":"HS256","typ":"JWT"})") + u'.' + b64u(tresc) + QStringLiteral(".c2lnbmF0dXJl");
}

// The environment, set before the application object and the web engine.
QTemporaryDir& katalog()
{
    static QTemporaryDir d;
    return d;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(ZT::KrokLogowania)

class TestZT : public QObject {
    Q_OBJECT

    QProcess standin;
    int portSterowania = 0;
    QString ca;
    QNetworkAccessManager sterowanie;
    QString hostBramy = QStringLiteral("brama.reduz.test");

    // ---- The stand-ins' control API

    QJsonValue steruj(const QString& metoda, const QString& sciezka, const QJsonObject& cialo = {})
    {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(portSterowania).arg(sciezka)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* odp = metoda == u"GET"
                                 ? sterowanie.get(r)
                                 : sterowanie.post(r, QJsonDocument(cialo).toJson(QJsonDocument::Compact));
        QEventLoop petla;
        connect(odp, &QNetworkReply::finished, &petla, &QEventLoop::quit);
        QTimer::singleShot(20s, &petla, &QEventLoop::quit);
        petla.exec();
        const QByteArray dane = odp->readAll();
        const int status = odp->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        odp->deleteLater();
        if (status != 200)
            qWarning() << "control" << sciezka << status << dane;
        const QJsonDocument d = QJsonDocument::fromJson(dane);
        return d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array());
    }

    void scenariusz(const QJsonObject& klucze) { steruj(QStringLiteral("POST"), QStringLiteral("/scenariusz"), klucze); }

    // ---- The shared store

    QList<QNetworkCookie> sklep()
    {
        return QCoro::waitFor(ProfilWeb::wszystkieCiastka());
    }

    std::optional<QNetworkCookie> wSklepie(const QByteArray& nazwa, const QString& domena)
    {
        for (const QNetworkCookie& c : ProfilWeb::lustro().ciastka())
            if (c.name() == nazwa && c.domain() == domena)
                return c;
        return std::nullopt;
    }

    bool wyczyscSklep()
    {
        ProfilWeb::wspolny()->cookieStore()->deleteAllCookies();
        return QTest::qWaitFor([] { return ProfilWeb::lustro().ciastka().isEmpty(); }, 10000);
    }

    // Signs in the way a user does, from the access service's form; the
    // access cookie is then in the store.
    bool zaloguj()
    {
        return pomoc::zaloguj(hostBramy)
            && QTest::qWaitFor([&] { return wSklepie("CF_Authorization", hostBramy).has_value(); }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(katalog().isValid());
        const QString dir = katalog().path();

        // The gate of this run is the stand-in's.
        const QString pakiet = pomoc::pakietZeSmakiem(dir, R"({"id": "test", "lore": "reduz",
            "host_wjazdu": "brama.reduz.test", "host_pobierania": "pobieranie.reduz.test",
            "katalog_domowy": "Reduz", "katalog_stanu": ".fenk", "schemat_linku": "x-fenk"})");
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        QCOMPARE(BRAMKA(), QUrl(QStringLiteral("https://brama.reduz.test/")));
        QCOMPARE(ZT::hostBramki(), hostBramy);
        // The stand-ins' gate lies outside the maker's domain.
        QVERIFY(!ZT::wDomenie(hostBramy, ZT::domenaProducenta));

        const QString dirStandin = dir + QStringLiteral("/standin");
        QDir().mkpath(dirStandin);
        standin.setProgram(QStringLiteral("/usr/bin/python3"));
        standin.setArguments({QStringLiteral("-B"), pomoc::zrodla() + QStringLiteral("/tests/standin/serwery.py"),
                              QStringLiteral("--katalog"), dirStandin, QStringLiteral("--stdin-stop")});
        standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin.start();
        QVERIFY(standin.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return standin.canReadLine(); }, 60000));
        const QJsonObject opis = QJsonDocument::fromJson(standin.readLine()).object();
        portSterowania = opis.value(QStringLiteral("sterowanie")).toInt();
        const int proxy = opis.value(QStringLiteral("proxy")).toInt();
        ca = opis.value(QStringLiteral("ca")).toString();
        QVERIFY(portSterowania > 0 && proxy > 0 && QFile::exists(ca));
        sterowanie.setProxy(QNetworkProxy::NoProxy);

        // The web engine trusts the throwaway authority through this HOME.
        QVERIFY(pomoc::zaufajWDomu(QDir::homePath(), ca));
        const QByteArray adres = "http://127.0.0.1:" + QByteArray::number(proxy);
        qputenv("https_proxy", adres);
        qputenv("HTTPS_PROXY", adres);
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }

    void cleanupTestCase()
    {
        ZT::ustawDlaTestow({});
        standin.closeWriteChannel();
        if (!standin.waitForFinished(10000))
            standin.kill();
    }

    // ---- Decision functions

    void pasuje_data()
    {
        QTest::addColumn<QString>("domena");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("tak");
        QTest::newRow("the host itself") << "brama.reduz.pl" << "brama.reduz.pl" << true;
        QTest::newRow("leading dot") << ".brama.reduz.pl" << "brama.reduz.pl" << true;
        QTest::newRow("parent domain") << "reduz.pl" << "brama.reduz.pl" << true;
        QTest::newRow("parent with dot") << ".reduz.pl" << "brama.reduz.pl" << true;
        QTest::newRow("dots at both ends") << "..reduz.pl.." << "brama.reduz.pl" << true;
        QTest::newRow("subdomain of the host") << "x.brama.reduz.pl" << "brama.reduz.pl" << false;
        QTest::newRow("unrelated host") << "inny.pl" << "brama.reduz.pl" << false;
        QTest::newRow("suffix without a dot") << "eduz.pl" << "brama.reduz.pl" << false;
        QTest::newRow("other letter case") << "Brama.Reduz.pl" << "brama.reduz.pl" << false;
        QTest::newRow("only dots") << "." << "brama.reduz.pl" << false;
        QTest::newRow("empty host, no domain") << "" << "" << true;
    }

    void pasuje()
    {
        QFETCH(QString, domena);
        QFETCH(QString, host);
        QFETCH(bool, tak);
        QCOMPARE(ZT::pasuje(domena, host), tak);
    }

    void wDomenie_data()
    {
        QTest::addColumn<QString>("domena");
        QTest::addColumn<QString>("rodzic");
        QTest::addColumn<bool>("tak");
        QTest::newRow("the parent") << "reduz.pl" << "reduz.pl" << true;
        QTest::newRow("the parent with dots") << ".reduz.pl." << "reduz.pl" << true;
        QTest::newRow("a host under it") << "brama.reduz.pl" << "reduz.pl" << true;
        QTest::newRow("deeper, leading dot") << ".a.b.reduz.pl" << "reduz.pl" << true;
        QTest::newRow("another domain") << "reduz.test" << "reduz.pl" << false;
        QTest::newRow("suffix without a dot") << "notreduz.pl" << "reduz.pl" << false;
        QTest::newRow("the parent as a prefix") << "reduz.pl.evil" << "reduz.pl" << false;
        QTest::newRow("other letter case") << "REDUZ.pl" << "reduz.pl" << false;
        QTest::newRow("above the parent") << "pl" << "reduz.pl" << false;
    }

    void wDomenie()
    {
        QFETCH(QString, domena);
        QFETCH(QString, rodzic);
        QFETCH(bool, tak);
        QCOMPARE(ZT::wDomenie(domena, rodzic), tak);
    }

    void tokenZCiastek_data()
    {
        QTest::addColumn<QStringList>("lista");
        QTest::addColumn<QString>("host");
        QTest::addColumn<std::optional<QString>>("token");
        const QString h = QStringLiteral("brama.reduz.pl");
        QTest::newRow("none") << QStringList{} << h << std::optional<QString>{};
        QTest::newRow("host-only cookie") << QStringList{"CF_Authorization@brama.reduz.pl=t1"} << h
                                          << std::optional<QString>(QStringLiteral("t1"));
        QTest::newRow("other names do not count")
            << QStringList{"CF_AppSession@brama.reduz.pl=x", "cf_authorization@brama.reduz.pl=y"} << h
            << std::optional<QString>{};
        // The host's own cookie wins over one a sibling host set for a parent
        // domain, whichever came first.
        QTest::newRow("host-only after a parent's")
            << QStringList{"CF_Authorization@.reduz.pl=rodzic", "CF_Authorization@brama.reduz.pl=nasz"} << h
            << std::optional<QString>(QStringLiteral("nasz"));
        QTest::newRow("host-only before a parent's")
            << QStringList{"CF_Authorization@brama.reduz.pl=nasz", "CF_Authorization@.reduz.pl=rodzic"} << h
            << std::optional<QString>(QStringLiteral("nasz"));
        QTest::newRow("host-only over the host's domain cookie")
            << QStringList{"CF_Authorization@.brama.reduz.pl=domena", "CF_Authorization@brama.reduz.pl=nasz"} << h
            << std::optional<QString>(QStringLiteral("nasz"));
        QTest::newRow("the most specific domain next")
            << QStringList{"CF_Authorization@.brama.reduz.pl=nasz", "CF_Authorization@.reduz.pl=rodzic"} << h
            << std::optional<QString>(QStringLiteral("nasz"));
        QTest::newRow("deeper host, nearest parent")
            << QStringList{"CF_Authorization@.reduz.pl=daleki", "CF_Authorization@.brama.reduz.pl=bliski",
                           "CF_Authorization@pl=szczyt"}
            << QStringLiteral("x.brama.reduz.pl") << std::optional<QString>(QStringLiteral("bliski"));
        // A parent's own host-only cookie is no host-only cookie of the host.
        QTest::newRow("a parent's host-only cookie")
            << QStringList{"CF_Authorization@.brama.reduz.pl=nasz", "CF_Authorization@reduz.pl=rodzic"} << h
            << std::optional<QString>(QStringLiteral("nasz"));
        QTest::newRow("among equals the newest")
            << QStringList{"CF_Authorization@.reduz.pl=stary", "CF_Authorization@reduz.pl=nowy"} << h
            << std::optional<QString>(QStringLiteral("nowy"));
        QTest::newRow("host-only twice, the newest")
            << QStringList{"CF_Authorization@brama.reduz.pl=stary", "CF_Authorization@.reduz.pl=rodzic",
                           "CF_Authorization@brama.reduz.pl=nowy"}
            << h << std::optional<QString>(QStringLiteral("nowy"));
        QTest::newRow("foreign domains skipped")
            << QStringList{"CF_Authorization@access.reduz.pl=obcy", "CF_Authorization@x.brama.reduz.pl=pod",
                           "CF_Authorization@Brama.reduz.pl=wielka", "CF_Authorization@.brama.reduz.pl=nasz"}
            << h << std::optional<QString>(QStringLiteral("nasz"));
        QTest::newRow("empty value counts") << QStringList{"CF_Authorization@brama.reduz.pl="} << h
                                            << std::optional<QString>(QString());
    }

    void tokenZCiastek()
    {
        QFETCH(QStringList, lista);
        QFETCH(QString, host);
        QFETCH(std::optional<QString>, token);
        const auto t = ZT::tokenZCiastek(ciastka(lista), host);
        QCOMPARE(t.has_value(), token.has_value());
        if (token)
            QCOMPARE(*t, *token);
    }

    void exp_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::optional<qint64>>("ms");   // none: no expiry
        using O = std::optional<qint64>;
        const QByteArray t = R"({"exp":1700000000})";
        QTest::newRow("integer") << jwt(t) << O(1700000000000);
        // Payload lengths that leave 2 and 3 after division by 4 decode once padded.
        QTest::newRow("remainder 2") << jwt(R"({"exp": 1700000000})") << O(1700000000000);
        QTest::newRow("remainder 3") << jwt(R"({"exp":  1700000000})") << O(1700000000000);
        QTest::newRow("remainder 1 fails") << QStringLiteral("h.eyJleHAiOjF9X.s") << O();
        QTest::newRow("url alphabet") << jwt("{\"exp\":1700000000,\"s\":\"\xc3\xbf\xc3\xbf\"}")
                                      << O(1700000000000);
        QTest::newRow("explicit padding") << QStringLiteral("h.eyJleHAiOjEyfQ==.s") << O(12000);
        QTest::newRow("padding beyond the length") << QStringLiteral("h.") + b64u(t) + QStringLiteral("==.s") << O();
        QTest::newRow("two pieces") << QStringLiteral("h.") + b64u(t) << O();
        QTest::newRow("four pieces") << jwt(t) + QStringLiteral(".x") << O();
        QTest::newRow("empty payload") << QStringLiteral("h..s") << O();
        QTest::newRow("not base64url") << QStringLiteral("h.eyJleHAi*jF9.s") << O();
        QTest::newRow("whitespace") << QStringLiteral("h.eyJleHAi OjF9.s") << O();
        QTest::newRow("line break") << QStringLiteral("h.eyJleH\nAiOjF9.s") << O();
        QTest::newRow("not JSON") << jwt("hello there") << O();
        QTest::newRow("array") << jwt("[1700000000]") << O();
        QTest::newRow("no exp") << jwt(R"({"iat":1700000000})") << O();
        QTest::newRow("exp a string") << jwt(R"({"exp":"1700000000"})") << O();
        QTest::newRow("exp null") << jwt(R"({"exp":null})") << O();
        QTest::newRow("exp an object") << jwt(R"({"exp":{"v":1}})") << O();
        QTest::newRow("exp an array") << jwt(R"({"exp":[1]})") << O();
        QTest::newRow("exp true") << jwt(R"({"exp":true})") << O(1000);
        QTest::newRow("exp false") << jwt(R"({"exp":false})") << O(0);
        QTest::newRow("exp fractional") << jwt(R"({"exp":1700000000.25})") << O(1700000000250);
        QTest::newRow("exp negative") << jwt(R"({"exp":-5})") << O(-5000);
        QTest::newRow("exp far but a date") << jwt(R"({"exp":1e15})") << O(1000000000000000000LL);
        QTest::newRow("exp huge") << jwt(R"({"exp":1e300})") << O();
        QTest::newRow("exp beyond the date type") << jwt(R"({"exp":9.3e15})") << O();
        QTest::newRow("exp out of JSON range") << jwt(R"({"exp":1e999})") << O();
    }

    void exp()
    {
        QFETCH(QString, token);
        QFETCH(std::optional<qint64>, ms);
        const std::optional<QDateTime> e = ZT::exp(token);
        QCOMPARE(e.has_value(), ms.has_value());
        if (ms) {
            QCOMPARE(e->toMSecsSinceEpoch(), *ms);
            QCOMPARE(e->timeSpec(), Qt::UTC);
        }
    }

    void potrzebujeOdswiezenia_data()
    {
        QTest::addColumn<qint64>("poMs");   // expiry after now, in milliseconds
        QTest::addColumn<bool>("tak");
        QTest::newRow("601 s") << qint64(601000) << false;
        QTest::newRow("exactly 600 s") << qint64(600000) << false;
        QTest::newRow("599.9 s") << qint64(599900) << true;
        QTest::newRow("599 s") << qint64(599000) << true;
        QTest::newRow("now") << qint64(0) << true;
        QTest::newRow("past") << qint64(-3600000) << true;
    }

    void potrzebujeOdswiezenia()
    {
        QFETCH(qint64, poMs);
        QFETCH(bool, tak);
        const QDateTime teraz = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        QCOMPARE(ZT::potrzebujeOdswiezenia(teraz.addMSecs(poMs), teraz), tak);
    }

    void krokLogowania_data()
    {
        QTest::addColumn<QStringList>("lista");
        QTest::addColumn<bool>("naBramce");
        QTest::addColumn<int>("proby");
        QTest::addColumn<ZT::KrokLogowania>("krok");
        QTest::addColumn<int>("nowe");
        const QStringList zTokenem{"x@brama.reduz.pl=1", "CF_Authorization@.reduz.pl=tok"};
        const QStringList bez{"CF_Authorization@access.reduz.pl=obcy"};
        using K = ZT::KrokLogowania;
        QTest::newRow("token off the gate") << zTokenem << false << 5 << K::zalogowano("tok") << 5;
        QTest::newRow("token whatever the count") << zTokenem << true << 19 << K::zalogowano("tok") << 19;
        QTest::newRow("empty token signs in") << QStringList{"CF_Authorization@brama.reduz.pl="} << true << 3
                                              << K::zalogowano("") << 3;
        QTest::newRow("off the gate, not counted") << bez << false << 7 << K::czekaj() << 7;
        QTest::newRow("first read on the gate") << bez << true << 0 << K::czekaj() << 1;
        QTest::newRow("nineteenth read") << bez << true << 18 << K::czekaj() << 19;
        QTest::newRow("twentieth read fails") << bez << true << 19 << K::blad() << 20;
        QTest::newRow("past the limit") << QStringList{} << true << 25 << K::blad() << 26;
    }

    void krokLogowania()
    {
        QFETCH(QStringList, lista);
        QFETCH(bool, naBramce);
        QFETCH(int, proby);
        QFETCH(ZT::KrokLogowania, krok);
        QFETCH(int, nowe);
        const auto [k, n] = ZT::krokLogowania(ciastka(lista), QStringLiteral("brama.reduz.pl"), naBramce, proby);
        QVERIFY(k == krok);
        QCOMPARE(n, nowe);
    }

    void wymagaOdswiezenia_data()
    {
        QTest::addColumn<int>("kod");
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<QString>("brama");
        QTest::addColumn<bool>("tak");
        using O = std::optional<QString>;
        const QString b = QStringLiteral("brama.reduz.pl");
        QTest::newRow("401 from the gate") << 401 << O(b) << b << true;
        QTest::newRow("403 from the gate") << 403 << O(b) << b << true;
        QTest::newRow("401, host unknown") << 401 << O() << b << true;
        QTest::newRow("403 elsewhere") << 403 << O(QStringLiteral("access.reduz.pl")) << b << true;
        QTest::newRow("200 from the gate") << 200 << O(b) << b << false;
        QTest::newRow("500 from the gate") << 500 << O(b) << b << false;
        QTest::newRow("200 from another host") << 200 << O(QStringLiteral("access.reduz.pl")) << b << true;
        QTest::newRow("200, other letter case") << 200 << O(QStringLiteral("Brama.reduz.pl")) << b << true;
        QTest::newRow("302, host unknown") << 302 << O() << b << false;
        QTest::newRow("500, host unknown") << 500 << O() << b << false;
        QTest::newRow("gate without host") << 200 << O(b) << QString() << true;
        QTest::newRow("gate without host, answer unknown") << 200 << O() << QString() << false;
    }

    void wymagaOdswiezenia()
    {
        QFETCH(int, kod);
        QFETCH(std::optional<QString>, host);
        QFETCH(QString, brama);
        QFETCH(bool, tak);
        QCOMPARE(ZT::wymagaOdswiezenia(kod, host, brama), tak);
    }

    // What the sign-out deletes: the maker's domain, and the access session's
    // cookie of the gate host also when the gate host lies outside it.
    void doUsuniecia_data()
    {
        QTest::addColumn<QString>("opis");
        QTest::addColumn<QString>("brama");
        QTest::addColumn<bool>("tak");
        const QString wDomenie = QStringLiteral("brama.reduz.pl");
        const QString poza = QStringLiteral("brama.reduz.test");
        QTest::newRow("session cookie, gate in the maker's domain") << "CF_Authorization@brama.reduz.pl=t" << wDomenie << true;
        QTest::newRow("any cookie of the maker's domain") << "jezyk@.reduz.pl=pl" << wDomenie << true;
        QTest::newRow("download host cookie") << "CF_Authorization@pobieranie.reduz.pl=t" << wDomenie << true;
        QTest::newRow("session cookie, gate outside") << "CF_Authorization@brama.reduz.test=t" << poza << true;
        QTest::newRow("session cookie of its parent, gate outside") << "CF_Authorization@.reduz.test=t" << poza << true;
        QTest::newRow("other cookie of an outside gate") << "jezyk@brama.reduz.test=pl" << poza << false;
        QTest::newRow("sign-in host's cookie") << "CF_Authorization@access.reduz.test=t" << poza << false;
        QTest::newRow("unrelated") << "CF_Authorization@example.test=t" << poza << false;
        QTest::newRow("gate without host") << "CF_Authorization@=t" << QString() << false;
    }

    void doUsuniecia()
    {
        QFETCH(QString, opis);
        QFETCH(QString, brama);
        QFETCH(bool, tak);
        QCOMPARE(ZT::doUsuniecia(ciastka({opis}).first(), QStringLiteral("reduz.pl"), brama), tak);
    }

    void lustro()
    {
        QList<QNetworkCookie> l;
        ProfilWeb::Lustro::dodaj(l, ciastko("a", QStringLiteral("x.test"), "1"));
        ProfilWeb::Lustro::dodaj(l, ciastko("b", QStringLiteral("x.test"), "2"));
        ProfilWeb::Lustro::dodaj(l, ciastko("a", QStringLiteral(".x.test"), "3"));
        // The same name, domain and path replaces in place.
        ProfilWeb::Lustro::dodaj(l, ciastko("a", QStringLiteral("x.test"), "4"));
        QCOMPARE(l.size(), 3);
        QCOMPARE(l[0].value(), QByteArray("4"));
        QCOMPARE(l[2].value(), QByteArray("3"));
        ProfilWeb::Lustro::usun(l, ciastko("a", QStringLiteral("x.test"), "whatever"));
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].name(), QByteArray("b"));
    }

    // The cookies of earlier runs come in after the store has reported some
    // changes already: those are applied on top, in order.
    void lustroPoOdczycie_data()
    {
        QTest::addColumn<QStringList>("zawiadomienia");   // "+name@domain=value" or "-name@domain="
        QTest::addColumn<QStringList>("zapisane");
        QTest::addColumn<QStringList>("wynik");
        const QStringList zapisane{"a@x.test=1", "b@x.test=2"};
        QTest::newRow("nothing meanwhile") << QStringList{} << zapisane << zapisane;
        QTest::newRow("a new cookie goes after the saved")
            << QStringList{"+c@x.test=3"} << zapisane << QStringList{"a@x.test=1", "b@x.test=2", "c@x.test=3"};
        QTest::newRow("a saved cookie set anew")
            << QStringList{"+a@x.test=9"} << zapisane << QStringList{"a@x.test=9", "b@x.test=2"};
        QTest::newRow("a saved cookie removed") << QStringList{"-a@x.test="} << zapisane << QStringList{"b@x.test=2"};
        QTest::newRow("added and removed") << QStringList{"+c@x.test=3", "-c@x.test="} << zapisane << zapisane;
        QTest::newRow("removed and set again")
            << QStringList{"-a@x.test=", "+a@x.test=5"} << zapisane << QStringList{"b@x.test=2", "a@x.test=5"};
        QTest::newRow("no saved cookies") << QStringList{"+c@x.test=3"} << QStringList{} << QStringList{"c@x.test=3"};
    }

    void lustroPoOdczycie()
    {
        QFETCH(QStringList, zawiadomienia);
        QFETCH(QStringList, zapisane);
        QFETCH(QStringList, wynik);
        ProfilWeb::Lustro l;
        int zmiany = 0, wczytania = 0;
        connect(&l, &ProfilWeb::Lustro::zmiana, this, [&] { ++zmiany; });
        connect(&l, &ProfilWeb::Lustro::wczytano, this, [&] { ++wczytania; });
        for (const QString& z : zawiadomienia) {
            const QNetworkCookie c = ciastka({z.mid(1)}).first();
            if (z.startsWith(u'+'))
                l.przyjmijDodane(c);
            else
                l.przyjmijUsuniete(c);
        }
        // Not ready, nothing known, nothing reported.
        QVERIFY(!l.gotowe());
        QVERIFY(l.ciastka().isEmpty());
        QCOMPARE(zmiany, 0);
        l.ustawPoczatek(ciastka(zapisane));
        QVERIFY(l.gotowe());
        QStringList jest;
        for (const QNetworkCookie& c : l.ciastka())
            jest << QString::fromUtf8(c.name()) + u'@' + c.domain() + u'=' + QString::fromUtf8(c.value());
        QCOMPARE(jest, wynik);
        QCOMPARE(wczytania, 1);
        QVERIFY(zmiany >= 1);
        // Only the first read counts; later notices apply at once.
        l.ustawPoczatek({});
        QCOMPARE(l.ciastka().size(), wynik.size());
        l.przyjmijDodane(ciastko("d", QStringLiteral("x.test")));
        QCOMPARE(l.ciastka().size(), wynik.size() + 1);
        QCOMPARE(wczytania, 1);
    }

    // ---- Against the stand-ins, in the real web engine

    void adres()
    {
        QCOMPARE(ZT::adresBramki(QStringLiteral("moje-fenki")), QUrl(QStringLiteral("https://brama.reduz.test/moje-fenki")));
        QCOMPARE(ZT::adresBramki(QStringLiteral("cdn-cgi/access/logout")),
                 QUrl(QStringLiteral("https://brama.reduz.test/cdn-cgi/access/logout")));
    }

    void tokenPoZalogowaniu()
    {
        steruj(QStringLiteral("POST"), QStringLiteral("/reset"));
        QVERIFY(wyczyscSklep());
        QCOMPARE(QCoro::waitFor(ZT::token()), std::optional<QString>());
        QCOMPARE(QCoro::waitFor(ZT::trzebaOdswiezyc()), std::optional<bool>());

        QVERIFY(zaloguj());
        const auto c = wSklepie("CF_Authorization", hostBramy);
        QVERIFY(c);
        // The access service's cookie is HttpOnly; the store reports it all the same.
        QVERIFY(c->isHttpOnly());
        QVERIFY(c->isSecure());
        // The sign-in host's own session cookie does not cover the gate.
        QVERIFY(wSklepie("CF_Authorization", QStringLiteral("access.reduz.test")));

        const std::optional<QString> t = QCoro::waitFor(ZT::token());
        QVERIFY(t && !t->isEmpty());
        QCOMPARE(*t, QString::fromUtf8(c->value()));
        const std::optional<QDateTime> e = ZT::exp(*t);
        QVERIFY(e);
        const qint64 zostalo = QDateTime::currentDateTimeUtc().secsTo(*e);
        QVERIFY2(zostalo > 3500 && zostalo <= 3600, qPrintable(QString::number(zostalo)));
        QCOMPARE(QCoro::waitFor(ZT::trzebaOdswiezyc()), std::optional<bool>(false));
    }

    void odswiezOdnawiaToken()
    {
        const std::optional<QString> stary = QCoro::waitFor(ZT::token());
        QVERIFY(stary);
        // The gate's token lapses; the access session on the sign-in host is
        // still valid and issues a short-lived one.
        scenariusz({{QStringLiteral("zycie_tokenu"), 300}});
        steruj(QStringLiteral("POST"), QStringLiteral("/odwolaj"), {{QStringLiteral("token"), *stary}});
        QCOMPARE(QCoro::waitFor(ZT::odswiez()), true);
        const std::optional<QString> nowy = QCoro::waitFor(ZT::token());
        QVERIFY(nowy);
        QVERIFY(*nowy != *stary);
        QCOMPARE(QCoro::waitFor(ZT::trzebaOdswiezyc()), std::optional<bool>(true));
        // The gate took the fresh token from the cookie.
        const QJsonArray log = steruj(QStringLiteral("GET"), QStringLiteral("/dziennik?host=brama.reduz.test"))
                                   .toObject().value(QStringLiteral("zapytania")).toArray();
        QVERIFY(!log.isEmpty());
        QJsonObject ostatni;
        for (const QJsonValue& v : log)
            if (v.toObject().value(QStringLiteral("sciezka")).toString() == u"/moje-fenki")
                ostatni = v.toObject();
        QCOMPARE(ostatni.value(QStringLiteral("stan_tokenu")).toString(), QStringLiteral("wazny"));
    }

    void odswiezZawodzi_data()
    {
        QTest::addColumn<QJsonObject>("ustawienia");
        QTest::newRow("the access service shows its form")
            << QJsonObject{{QStringLiteral("odswiezanie"), false}};
        // A refusal on the gate host itself is no page of the gate either.
        QTest::newRow("403 on the gate host") << QJsonObject{{QStringLiteral("odmowa_www"), QStringLiteral("403")}};
        QTest::newRow("the connection drops")
            << QJsonObject{{QStringLiteral("reguly"),
                            QJsonArray{QJsonObject{{QStringLiteral("host"), QStringLiteral("brama.reduz.test")},
                                                   {QStringLiteral("zerwij"), true}}}}};
    }

    void odswiezZawodzi()
    {
        QFETCH(QJsonObject, ustawienia);
        steruj(QStringLiteral("POST"), QStringLiteral("/reset"));
        QVERIFY(wyczyscSklep());
        QVERIFY(zaloguj());
        const std::optional<QString> stary = QCoro::waitFor(ZT::token());
        QVERIFY(stary);
        steruj(QStringLiteral("POST"), QStringLiteral("/odwolaj"), {{QStringLiteral("token"), *stary}});
        scenariusz(ustawienia);
        QCOMPARE(QCoro::waitFor(ZT::odswiez()), false);
        QCOMPARE(QCoro::waitFor(ZT::token()), stary);
    }

    // A page that never finishes ends the load with no at the limit.
    void odswiezPoLimicie()
    {
        steruj(QStringLiteral("POST"), QStringLiteral("/reset"));
        scenariusz({{QStringLiteral("reguly"),
                     QJsonArray{QJsonObject{{QStringLiteral("sciezka"), QStringLiteral("/moje-fenki")},
                                            {QStringLiteral("opoznienie"), 15}}}}});
        QElapsedTimer t;
        t.start();
        ZT::Odswiezacz o;
        QCOMPARE(QCoro::waitFor(o.uruchom(QStringLiteral("moje-fenki"), 1500ms)), false);
        QVERIFY(t.elapsed() >= 1400);
        QVERIFY(t.elapsed() < 10000);
        steruj(QStringLiteral("POST"), QStringLiteral("/reset"));
    }

    // The sign-out removes the gate's session cookie although the gate host
    // lies outside the maker's domain, also when the logout page fails, and
    // the cookies of the maker's domain; other cookies stay.
    void wylogujUsuwaCiastkoBramy_data()
    {
        QTest::addColumn<bool>("stronaZawodzi");
        QTest::newRow("logout page loads") << false;
        QTest::newRow("logout page fails") << true;
    }

    void wylogujUsuwaCiastkoBramy()
    {
        QFETCH(bool, stronaZawodzi);
        steruj(QStringLiteral("POST"), QStringLiteral("/reset"));
        QVERIFY(wyczyscSklep());
        QVERIFY(zaloguj());
        QWebEngineCookieStore* s = ProfilWeb::wspolny()->cookieStore();
        QNetworkCookie producent = ciastko("jezyk", QStringLiteral(".reduz.pl"), "pl");
        producent.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        s->setCookie(producent, QUrl(QStringLiteral("https://www.reduz.pl/")));
        QNetworkCookie obce = ciastko("obce", QStringLiteral(".okno.reduz.test"), "o");
        obce.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        s->setCookie(obce, QUrl(QStringLiteral("https://okno.reduz.test/")));
        QVERIFY(QTest::qWaitFor([&] { return wSklepie("jezyk", QStringLiteral(".reduz.pl")) && wSklepie("obce", QStringLiteral(".okno.reduz.test")); }, 5000));
        if (stronaZawodzi)
            scenariusz({{QStringLiteral("reguly"),
                         QJsonArray{QJsonObject{{QStringLiteral("sciezka"), QStringLiteral("/cdn-cgi/access/logout")},
                                                {QStringLiteral("zerwij"), true}}}}});

        QCoro::waitFor(ZT::wyloguj());

        QCOMPARE(QCoro::waitFor(ZT::token()), std::optional<QString>());
        QVERIFY(!wSklepie("CF_Authorization", hostBramy));
        QVERIFY(!wSklepie("jezyk", QStringLiteral(".reduz.pl")));
        QVERIFY(wSklepie("obce", QStringLiteral(".okno.reduz.test")));
        // The engine itself no longer sends a session cookie to the gate.
        steruj(QStringLiteral("POST"), QStringLiteral("/reset"));
        ZT::Odswiezacz o;
        QCoro::waitFor(o.uruchom());
        const QJsonArray log = steruj(QStringLiteral("GET"), QStringLiteral("/dziennik?host=brama.reduz.test"))
                                   .toObject().value(QStringLiteral("zapytania")).toArray();
        QVERIFY(!log.isEmpty());
        const QJsonObject pierwszy = log.first().toObject();
        QCOMPARE(pierwszy.value(QStringLiteral("sciezka")).toString(), QStringLiteral("/moje-fenki"));
        QVERIFY2(!pierwszy.value(QStringLiteral("ciasteczka")).toArray().contains(QStringLiteral("CF_Authorization")),
                 QJsonDocument(pierwszy).toJson().constData());
    }

    // The cookies an earlier run left in the engine's database, as the mirror
    // starts from them.
    void zapisaneCiastka()
    {
        const QString folder = katalog().path() + QStringLiteral("/inny-profil");
        QString plik;
        {
            QWebEngineProfile profil(QStringLiteral("zapis"));
            profil.setPersistentStoragePath(folder);
            QWebEnginePage strona(&profil);
            strona.load(QUrl(QStringLiteral("about:blank")));
            QVERIFY(QTest::qWaitFor([&] { return strona.url().isValid(); }, 5000));
            QList<QNetworkCookie> dodane;
            connect(profil.cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
                    [&](const QNetworkCookie& c) { dodane << c; });
            const QDateTime jutro = QDateTime::currentDateTimeUtc().addDays(1);
            QNetworkCookie sesja = ciastko("CF_Authorization", {}, "tok.en.x");
            sesja.setDomain({});
            sesja.setExpirationDate(jutro);
            sesja.setHttpOnly(true);
            sesja.setSecure(true);
            profil.cookieStore()->setCookie(sesja, QUrl(QStringLiteral("https://brama.reduz.test/")));
            QNetworkCookie rodzic = ciastko("rodzic", QStringLiteral(".reduz.test"), "r");
            rodzic.setExpirationDate(jutro);
            profil.cookieStore()->setCookie(rodzic, QUrl(QStringLiteral("https://brama.reduz.test/")));
            QNetworkCookie chwilowe = ciastko("chwilowe", QStringLiteral(".reduz.test"), "c");   // no expiry
            profil.cookieStore()->setCookie(chwilowe, QUrl(QStringLiteral("https://brama.reduz.test/")));
            QVERIFY(QTest::qWaitFor([&] { return dodane.size() == 3; }, 10000));
            plik = profil.persistentStoragePath();
        }   // written out when the profile goes
        const QString baza = QFile::exists(plik + QStringLiteral("/Network/Cookies"))
                                 ? plik + QStringLiteral("/Network/Cookies")
                                 : plik + QStringLiteral("/Cookies");
        QList<QNetworkCookie> wynik;
        QVERIFY(QTest::qWaitFor([&] {
            wynik = ProfilWeb::zapisaneCiastka(baza, QDateTime::currentDateTimeUtc());
            return wynik.size() == 2;
        }, 20000));
        QCOMPARE(wynik[0].name(), QByteArray("CF_Authorization"));
        QCOMPARE(wynik[0].domain(), QStringLiteral("brama.reduz.test"));
        QCOMPARE(wynik[0].value(), QByteArray("tok.en.x"));
        QVERIFY(wynik[0].isHttpOnly());
        QVERIFY(wynik[0].isSecure());
        QCOMPARE(wynik[1].name(), QByteArray("rodzic"));
        QCOMPARE(wynik[1].domain(), QStringLiteral(".reduz.test"));
        QCOMPARE(ZT::tokenZCiastek(wynik, hostBramy), std::optional<QString>(QStringLiteral("tok.en.x")));
        // By the next day they have expired.
        QVERIFY(ProfilWeb::zapisaneCiastka(baza, QDateTime::currentDateTimeUtc().addDays(2)).isEmpty());
        QVERIFY(ProfilWeb::zapisaneCiastka(katalog().path() + QStringLiteral("/nie-ma"), QDateTime::currentDateTimeUtc()).isEmpty());
    }

    // A session stored by an earlier run is known to the next one from its
    // start: the first cookie read waits for the saved cookies. The database
    // is read off the main thread, so that a copy holding it does not stall
    // the start: the profile is made before the read ends and the main
    // thread's timers keep running meanwhile.
    void sesjaPrzetrwaRestart_data()
    {
        QTest::addColumn<bool>("zablokowana");
        QTest::addColumn<QStringList>("oczekiwane");
        QTest::newRow("free database") << false << QStringList{"CF_Authorization@brama.reduz.test=sesja.z.wczoraj"};
        // The read gives up at its busy time-out and starts from nothing.
        QTest::newRow("database held by another copy") << true << QStringList{};
    }

    void sesjaPrzetrwaRestart()
    {
        QFETCH(bool, zablokowana);
        QFETCH(QStringList, oczekiwane);
        const QString dom = katalog().path() + QStringLiteral("/dom-restartu-") + QString::number(zablokowana);
        QVERIFY(QDir().mkpath(dom));
        const QString program = QCoreApplication::applicationFilePath();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, {QStringLiteral("--zapisz-sesje"), dom});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        QProcess zamek;
        if (zablokowana) {
            // The child's profile folder, as the engine lays it out under its HOME.
            const QString folder = dom + QStringLiteral("/.local/share/") + QCoreApplication::applicationName()
                                   + QStringLiteral("/QtWebEngine/") + ProfilWeb::nazwa;
            QString baza = folder + QStringLiteral("/Network/Cookies");
            if (!QFile::exists(baza))
                baza = folder + QStringLiteral("/Cookies");
            QVERIFY2(QFile::exists(baza), qPrintable(baza));
            zamek.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            zamek.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral(
                             "import sqlite3, sys\n"
                             "b = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "b.execute('PRAGMA locking_mode=EXCLUSIVE')\n"
                             "b.execute('BEGIN EXCLUSIVE')\n"
                             "print('trzymam', flush=True)\n"
                             "sys.stdin.read()\n"),
                         baza});
            QVERIFY(zamek.waitForStarted(10000));
            QVERIFY(QTest::qWaitFor([&] { return zamek.canReadLine(); }, 20000));
            QCOMPARE(zamek.readLine().trimmed(), QByteArray("trzymam"));
        }
        p.start(program, {QStringLiteral("--pokaz-sesje"), dom});
        const bool skonczyl = p.waitForFinished(60000);
        zamek.closeWriteChannel();
        if (zablokowana)
            QVERIFY(zamek.waitForFinished(10000));
        QVERIFY(skonczyl);
        QCOMPARE(p.exitCode(), 0);
        QStringList linie = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(linie.size() >= 2);
        QCOMPARE(linie.takeFirst(), QStringLiteral("gotowe przy utworzeniu: 0"));
        const QString zegar = linie.takeFirst();
        if (zablokowana)
            QCOMPARE(zegar, QStringLiteral("zegar chodzil: 1"));
        QCOMPARE(linie, oczekiwane);
        if (!zablokowana)
            QCOMPARE(ZT::tokenZCiastek(ciastka(linie), hostBramy),
                     std::optional<QString>(QStringLiteral("sesja.z.wczoraj")));
    }

    // The gate client's seam.
    void podmiany()
    {
        ZT::ustawDlaTestow({[]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("falszywy"); },
                            []() -> QCoro::Task<bool> { co_return true; }});
        QCOMPARE(QCoro::waitFor(ZT::token()), std::optional<QString>(QStringLiteral("falszywy")));
        QCOMPARE(QCoro::waitFor(ZT::odswiez()), true);
        QCOMPARE(QCoro::waitFor(ZT::trzebaOdswiezyc()), std::optional<bool>());
        ZT::ustawDlaTestow({});
    }
};

// The restart test's two runs of this program, each in the HOME given.
// "--zapisz-sesje": sets a session cookie in the shared profile and quits;
// "--pokaz-sesje": prints the shared profile's cookies at start, one per line.
int dziecko(int argc, char** argv)
{
    const QByteArray tryb = argv[1];
    qputenv("HOME", argv[2]);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (tryb == "--pokaz-sesje") {
        ProfilWeb::wspolny();
        std::printf("gotowe przy utworzeniu: %d\n", int(ProfilWeb::lustro().gotowe()));
        // Whether the main thread's timers ran while the saved cookies were read.
        bool chodzil = false;
        QTimer zegar;
        QObject::connect(&zegar, &QTimer::timeout, &zegar, [&] { chodzil = chodzil || !ProfilWeb::lustro().gotowe(); });
        zegar.start(10);
        const QList<QNetworkCookie> ciastka = QCoro::waitFor(ProfilWeb::wszystkieCiastka());
        std::printf("zegar chodzil: %d\n", int(chodzil));
        for (const QNetworkCookie& c : ciastka)
            std::printf("%s@%s=%s\n", c.name().constData(), qPrintable(c.domain()), c.value().constData());
        return 0;
    }
    QWebEnginePage strona(ProfilWeb::wspolny());
    strona.load(QUrl(QStringLiteral("about:blank")));
    QNetworkCookie c("CF_Authorization", "sesja.z.wczoraj");
    c.setPath(QStringLiteral("/"));
    c.setSecure(true);
    c.setHttpOnly(true);
    c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    ProfilWeb::wspolny()->cookieStore()->setCookie(c, QUrl(QStringLiteral("https://brama.reduz.test/")));
    // Quits at once: what the engine holds in memory is written out when the
    // profile goes with the application object.
    return QTest::qWaitFor([] { return !ProfilWeb::lustro().ciastka().isEmpty(); }, 20000) ? 0 : 3;
}

int main(int argc, char** argv)
{
    if (argc == 3 && (qstrcmp(argv[1], "--zapisz-sesje") == 0 || qstrcmp(argv[1], "--pokaz-sesje") == 0))
        return dziecko(argc, argv);
    // Everything the web engine reads at its start lives in this run's folder.
    if (!katalog().isValid())
        return 1;
    const QString dom = katalog().path() + QStringLiteral("/dom");
    QDir().mkpath(dom);
    qputenv("HOME", QFile::encodeName(dom));
    for (const char* z : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(z);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestZT t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_zt.moc"
