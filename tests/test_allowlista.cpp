// Where the embedded browser lets an address go, and where the web
// application lives.
#include "Allowlista.h"
#include "OknoWeb.h"

#include <QtTest>

using Allowlista::Decyzja;

// QVariant can carry only types known to the meta-type system, and the data tables store their
// cells as QVariant. These declarations let addColumn and QFETCH use the enum and the optional
// map. They have to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Allowlista::Decyzja)
Q_DECLARE_METATYPE(std::optional<QVariantMap>)

namespace {

// A web host with capitals, as a property list may carry it, and a flavour
// scheme with capitals.
const QString okno = QStringLiteral("Okno.Reduz.test");
// The gateway host is plain lower case, while the web host, the download host and the scheme carry
// capitals. QUrl lowers the host and scheme of an address as it parses, so the capitals in these
// constants are what really tests a comparison that ignores case.
const QString bramka = QStringLiteral("brama.reduz.test");
const QString pobieranie = QStringLiteral("Pobieranie.reduz.test");
const QString schemat = QStringLiteral("X-Fenk");

QString access()
{
    return Allowlista::hostyDodatkowe().value(0);
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row
// of that table. A slot without such a partner runs once.
class TestAllowlista : public QObject {
    Q_OBJECT
private slots:
    void decyzja_data()
    {
        // "jest" tells a missing address from an empty one: false passes std::nullopt, true passes
        // a QUrl built from the text, which may itself be empty. Both are to be refused.
        QTest::addColumn<bool>("jest");
        QTest::addColumn<QString>("adres");
        QTest::addColumn<Decyzja>("oczekiwana");

        QTest::newRow("brak adresu") << false << QString() << Decyzja::odmow;
        QTest::newRow("pusty adres") << true << QString() << Decyzja::odmow;
        QTest::newRow("bez schematu") << true << "okno.reduz.test/brosk" << Decyzja::odmow;
        QTest::newRow("własny schemat") << true << "x-fenk://sesja?fenk=pralka&kwit=1" << Decyzja::xFenk;
        QTest::newRow("własny schemat wielkimi") << true << "X-FENK://sesja?fenk=pralka" << Decyzja::xFenk;
        QTest::newRow("własny schemat bez hosta") << true << "x-fenk:sesja" << Decyzja::xFenk;
        // The scheme has to match as a whole. "x-fenkx" begins with "x-fenk", so a prefix test
        // would wrongly take it for the application's own.
        QTest::newRow("obcy schemat podobny") << true << "x-fenkx://sesja" << Decyzja::odmow;
        QTest::newRow("about:blank") << true << "about:blank" << Decyzja::wewnatrz;
        // Of the about: addresses only the bare about:blank stays inside; a fragment or a query is
        // enough to have it refused.
        QTest::newRow("about:blank z fragmentem") << true << "about:blank#blocked" << Decyzja::odmow;
        QTest::newRow("about:blank z zapytaniem") << true << "about:blank?x" << Decyzja::odmow;
        QTest::newRow("inne about") << true << "about:config" << Decyzja::odmow;
        QTest::newRow("strona wejścia") << true << "https://okno.reduz.test/brosk/czlek" << Decyzja::wewnatrz;
        QTest::newRow("host okna wielkimi") << true << "https://OKNO.REDUZ.TEST/x?y#z" << Decyzja::wewnatrz;
        QTest::newRow("host okna, korzeń") << true << "https://okno.reduz.test" << Decyzja::wewnatrz;
        // The port plays no part: 8443 on the web host is still inside.
        QTest::newRow("host okna z portem") << true << "https://okno.reduz.test:8443/x" << Decyzja::wewnatrz;
        QTest::newRow("bramka") << true << "https://brama.reduz.test/moje-fenki" << Decyzja::wewnatrz;
        QTest::newRow("bramka wielkimi") << true << "https://Brama.Reduz.Test/" << Decyzja::wewnatrz;
        QTest::newRow("access") << true << "https://" + access() + "/cdn-cgi/access/login/x" << Decyzja::wewnatrz;
        QTest::newRow("access dowolna ścieżka") << true << "https://" + access() + "/cokolwiek" << Decyzja::wewnatrz;
        // Hosts are compared whole. "a.okno.reduz.test" is a subdomain and "zlyokno.reduz.test"
        // merely ends with the text "okno.reduz.test", so a suffix test would let both in; they
        // belong in the external browser.
        QTest::newRow("poddomena okna") << true << "https://a.okno.reduz.test/" << Decyzja::przegladarka;
        QTest::newRow("okno jako przyrostek") << true << "https://zlyokno.reduz.test/" << Decyzja::przegladarka;
        // The download host is inside only for paths that start with "/cdn-cgi/access/". The rows
        // below fix the edges: the path is case sensitive, the final slash is required, and an
        // ordinary file such as /Reduz.zip goes to the browser.
        QTest::newRow("pobieranie, logowanie") << true << "https://pobieranie.reduz.test/cdn-cgi/access/login"
                                               << Decyzja::wewnatrz;
        QTest::newRow("pobieranie wielkimi, logowanie")
            << true << "https://POBIERANIE.reduz.test/cdn-cgi/access/authorized?x" << Decyzja::wewnatrz;
        QTest::newRow("pobieranie, ścieżka wielkimi") << true << "https://pobieranie.reduz.test/CDN-CGI/ACCESS/login"
                                                      << Decyzja::przegladarka;
        QTest::newRow("pobieranie, bez ukośnika") << true << "https://pobieranie.reduz.test/cdn-cgi/access"
                                                  << Decyzja::przegladarka;
        QTest::newRow("pobieranie, inna ścieżka") << true << "https://pobieranie.reduz.test/Reduz.zip"
                                                  << Decyzja::przegladarka;
        QTest::newRow("obcy https") << true << "https://example.com/a" << Decyzja::przegladarka;
        QTest::newRow("obcy ze ścieżką access") << true << "https://example.com/cdn-cgi/access/x"
                                                << Decyzja::przegladarka;
        // Three slashes leave the host empty. Such an address is refused rather than handed to the
        // browser, for https here and for http below.
        QTest::newRow("https bez hosta") << true << "https:///brosk" << Decyzja::odmow;
        // Plain http is never inside, even on the web host or the gateway; with a host present it
        // goes to the browser.
        QTest::newRow("http na hoście okna") << true << "http://okno.reduz.test/brosk/czlek" << Decyzja::przegladarka;
        QTest::newRow("http na bramce") << true << "http://brama.reduz.test/" << Decyzja::przegladarka;
        QTest::newRow("http obcy") << true << "http://example.com/" << Decyzja::przegladarka;
        QTest::newRow("http bez hosta") << true << "http:///x" << Decyzja::odmow;
        QTest::newRow("mailto") << true << "mailto:a@example.com" << Decyzja::odmow;
        QTest::newRow("file") << true << "file:///etc/passwd" << Decyzja::odmow;
        QTest::newRow("data") << true << "data:text/html,<b>x</b>" << Decyzja::odmow;
        // The scheme here is blob, and the https address after it is only its path, so the
        // familiar host inside does not help. Schemes other than http, https, the application's
        // own and about:blank are refused outright.
        QTest::newRow("blob") << true << "blob:https://okno.reduz.test/1234" << Decyzja::odmow;
        QTest::newRow("javascript") << true << "javascript:alert(1)" << Decyzja::odmow;
        QTest::newRow("ftp") << true << "ftp://okno.reduz.test/" << Decyzja::odmow;
    }
    void decyzja()
    {
        QFETCH(bool, jest);
        QFETCH(QString, adres);
        QFETCH(Decyzja, oczekiwana);
        // Naming std::optional<QUrl> in the first branch gives the conditional a common type with
        // std::nullopt. The text is parsed only when an address is present.
        const std::optional<QUrl> a = jest ? std::optional<QUrl>(QUrl(adres)) : std::nullopt;
        QCOMPARE(Allowlista::decyzja(a, okno, bramka, schemat, {pobieranie}), oczekiwana);
    }

    // The entry page itself opens inside whatever the case of the property list.
    void decyzjaStronyWejscia()
    {
        const auto wejscie = OknoWeb::adresDla(okno);
        // adresDla returns an optional. A failed QVERIFY leaves the function, so the comparisons
        // below run only with a real entry address.
        QVERIFY(wejscie);
        QCOMPARE(Allowlista::decyzja(wejscie, okno, bramka, schemat, {pobieranie}), Decyzja::wewnatrz);
        // Without a web host the web application's addresses are outside.
        QCOMPARE(Allowlista::decyzja(wejscie, QString(), bramka, schemat, {pobieranie}), Decyzja::przegladarka);
        // The flavourless scheme and download host of this build.
        QCOMPARE(Allowlista::decyzja(QUrl("x-fenk://sesja?fenk=a"), okno, bramka), Decyzja::xFenk);
        // Leaving out the last two arguments uses their defaults. The same host is asked twice:
        // with the login path it stays inside, and with "/" below it goes to the browser.
        QCOMPARE(Allowlista::decyzja(QUrl("https://" + Smak::domyslnyHostPobierania + "/cdn-cgi/access/login"),
                                     okno, bramka),
                 Decyzja::wewnatrz);
        QCOMPARE(Allowlista::decyzja(QUrl("https://" + Smak::domyslnyHostPobierania + "/"), okno, bramka),
                 Decyzja::przegladarka);
    }

    void krokLogowaniaAccess_data()
    {
        QTest::addColumn<QString>("adres");
        QTest::addColumn<bool>("krok");

        // A login step needs both parts: a host from the list, whatever its case, and a path
        // starting with "/cdn-cgi/access/", whose case counts. The bare prefix with nothing after
        // it is enough.
        QTest::newRow("logowanie") << "https://pobieranie.reduz.test/cdn-cgi/access/login/x" << true;
        QTest::newRow("sam przedrostek") << "https://pobieranie.reduz.test/cdn-cgi/access/" << true;
        QTest::newRow("host wielkimi") << "https://POBIERANIE.Reduz.test/cdn-cgi/access/x" << true;
        QTest::newRow("ścieżka wielkimi") << "https://pobieranie.reduz.test/CDN-CGI/access/x" << false;
        QTest::newRow("bez ukośnika") << "https://pobieranie.reduz.test/cdn-cgi/access" << false;
        // The text stands in the query while the path is "/", so a search through the whole
        // address would give the wrong answer.
        QTest::newRow("ścieżka w zapytaniu") << "https://pobieranie.reduz.test/?p=/cdn-cgi/access/" << false;
        QTest::newRow("inny host") << "https://example.com/cdn-cgi/access/x" << false;
        QTest::newRow("bez hosta") << "https:///cdn-cgi/access/x" << false;
        // The scheme is not looked at here, unlike in decyzja, where http addresses of the web
        // host and the gateway go to the browser.
        QTest::newRow("http też") << "http://pobieranie.reduz.test/cdn-cgi/access/x" << true;
    }
    void krokLogowaniaAccess()
    {
        QFETCH(QString, adres);
        QFETCH(bool, krok);
        QCOMPARE(Allowlista::krokLogowaniaAccess(QUrl(adres), {pobieranie}), krok);
    }

    void hosty_data()
    {
        QTest::addColumn<QString>("okno");
        QTest::addColumn<QString>("bramka");
        QTest::addColumn<QStringList>("oczekiwane");

        // The quoted names are column titles, while the bare okno and bramka are the constants at
        // the top of the file. An empty host adds no entry, and equal hosts count once: gateway as
        // both gives two hosts, not three.
        QTest::newRow("wszystkie") << okno << bramka << QStringList{okno, bramka, access()};
        QTest::newRow("bez hosta okna") << QString() << bramka << QStringList{bramka, access()};
        QTest::newRow("bez bramki") << okno << QString() << QStringList{okno, access()};
        QTest::newRow("okno jak bramka") << bramka << bramka << QStringList{bramka, access()};
    }
    void hosty()
    {
        // QFETCH declares locals that hide the file's constants of the same names, so the call
        // below gets the row's values. The result is compared as a set, so the order in the table
        // does not matter.
        QFETCH(QString, okno);
        QFETCH(QString, bramka);
        QFETCH(QStringList, oczekiwane);
        QCOMPARE(Allowlista::hosty(okno, bramka), QSet<QString>(oczekiwane.begin(), oczekiwane.end()));
    }

    void hostyWbudowane()
    {
        // Fixes the values built into the program that other tests lean on: one extra host, the
        // download host as the sole login host, and a gateway host that agrees with the gateway
        // address.
        QCOMPARE(Allowlista::hostyDodatkowe().size(), 1);
        QVERIFY(!access().isEmpty());
        QCOMPARE(Allowlista::hostyLogowaniaAccess(), QStringList{Smak::hostPobieraniaDla()});
        QCOMPARE(Allowlista::hostBramki(), BRAMKA().host());
    }

    void dokad_data()
    {
        QTest::addColumn<QString>("adres");
        QTest::addColumn<QString>("tekst");

        // The text shown is the host followed by the path, with a lone "/" dropped. Query and
        // fragment are left out, so "?t=sekret#f" never shows. Without a host the scheme stands
        // in, and without either the text is "?".
        QTest::newRow("ścieżka /") << "https://example.com/" << "example.com";
        QTest::newRow("bez ścieżki") << "https://example.com" << "example.com";
        QTest::newRow("głębsza ścieżka") << "https://example.com/a/b" << "example.com/a/b";
        QTest::newRow("bez zapytania i fragmentu") << "https://example.com/a?t=sekret#f" << "example.com/a";
        QTest::newRow("korzeń z zapytaniem") << "https://example.com/?t=1" << "example.com";
        QTest::newRow("mail") << "mailto:a@example.com" << "mailto";
        QTest::newRow("ani hosta, ani schematu") << "sama/sciezka" << "?";
        QTest::newRow("pusty") << "" << "?";
    }
    void dokad()
    {
        QFETCH(QString, adres);
        QFETCH(QString, tekst);
        QCOMPARE(Allowlista::dokad(QUrl(adres)), tekst);
    }

    void wlasnaDecyzja_data()
    {
        QTest::addColumn<QString>("domena");
        QTest::addColumn<int>("kod");
        QTest::addColumn<bool>("wlasna");

        // A code counts only together with its own domain. -999 is the application's own decision
        // under domenaUrl but not under domenaWebKit, and 102 is the reverse, so comparing codes
        // alone would hide real loading errors.
        QTest::newRow("anulowane") << Allowlista::domenaUrl << -999 << true;
        QTest::newRow("przerwane decyzją") << Allowlista::domenaWebKit << 102 << true;
        QTest::newRow("zatrzymane po odmowie") << Allowlista::domenaZatrzymania << -3 << true;
        QTest::newRow("-999 w WebKit") << Allowlista::domenaWebKit << -999 << false;
        QTest::newRow("102 w URL") << Allowlista::domenaUrl << 102 << false;
        QTest::newRow("-3 w URL") << Allowlista::domenaUrl << -3 << false;
        QTest::newRow("-999 zatrzymane") << Allowlista::domenaZatrzymania << -999 << false;
        QTest::newRow("inny kod zatrzymania") << Allowlista::domenaZatrzymania << -2 << false;
        QTest::newRow("inna domena") << "HttpStatusCodeDomain" << -3 << false;
        QTest::newRow("inny kod URL") << Allowlista::domenaUrl << -1009 << false;
    }
    void wlasnaDecyzja()
    {
        QFETCH(QString, domena);
        QFETCH(int, kod);
        QFETCH(bool, wlasna);
        QCOMPARE(Allowlista::wlasnaDecyzja(domena, kod), wlasna);
    }

    void otworzWPrzegladarce_data()
    {
        QTest::addColumn<bool>("klik");
        QTest::addColumn<bool>("ramkaGlowna");
        QTest::addColumn<bool>("otworz");

        // All four combinations: only a click in the main frame opens the browser, so neither a
        // script nor an embedded frame can do it.
        QTest::newRow("klik w głównej") << true << true << true;
        QTest::newRow("klik w ramce") << true << false << false;
        QTest::newRow("skrypt w głównej") << false << true << false;
        QTest::newRow("skrypt w ramce") << false << false << false;
    }
    void otworzWPrzegladarce()
    {
        QFETCH(bool, klik);
        QFETCH(bool, ramkaGlowna);
        QFETCH(bool, otworz);
        QCOMPARE(Allowlista::otworzWPrzegladarce(klik, ramkaGlowna), otworz);
    }

    void oknoWeb_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("info");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("adres");   // "" for none

        const QString k = QStringLiteral("RURAVIveDuvo");
        QTest::newRow("bez słownika") << std::optional<QVariantMap>() << "" << "";
        QTest::newRow("bez klucza") << std::optional<QVariantMap>(QVariantMap{{"CFBundleVersion", "7"}}) << ""
                                    << "";
        // A value that is not a string counts as no host. QVariant could turn 7, or the
        // one-element list in the next row, into text, so converting without looking at the type
        // would give a host here.
        QTest::newRow("liczba") << std::optional<QVariantMap>(QVariantMap{{k, 7}}) << "" << "";
        QTest::newRow("lista") << std::optional<QVariantMap>(QVariantMap{{k, QStringList{"okno.reduz.test"}}})
                               << "" << "";
        QTest::newRow("pusty") << std::optional<QVariantMap>(QVariantMap{{k, QString()}}) << "" << "";
        QTest::newRow("host") << std::optional<QVariantMap>(QVariantMap{{k, "okno.reduz.test"}})
                              << "okno.reduz.test" << "https://okno.reduz.test/brosk/czlek";
        // hostZ hands the value on untouched, and lower case appears only once adresDla has built
        // the URL. So this row keeps the capitals in the host column and loses them in the
        // address.
        QTest::newRow("wielkie litery jak są") << std::optional<QVariantMap>(QVariantMap{{k, okno}}) << okno
                                               << "https://okno.reduz.test/brosk/czlek";
        // The leading space is not trimmed: the host comes back with it, and no address can be
        // built from it.
        QTest::newRow("spacje jak są") << std::optional<QVariantMap>(QVariantMap{{k, " okno.reduz.test"}})
                                       << " okno.reduz.test" << "";
        QTest::newRow("nie adres") << std::optional<QVariantMap>(QVariantMap{{k, "ok no"}}) << "ok no" << "";
    }
    void oknoWeb()
    {
        QFETCH(std::optional<QVariantMap>, info);
        QFETCH(QString, host);
        QFETCH(QString, adres);
        QCOMPARE(OknoWeb::hostZ(info), host);
        const auto a = OknoWeb::adresDla(OknoWeb::hostZ(info));
        // A missing address becomes a null QString, which compares equal to the empty text in the
        // table.
        QCOMPARE(a ? a->toString() : QString(), adres);
    }
};

// Provides a main with a QCoreApplication and no GUI, so the test runs without a display. The moc
// output is included after it because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAllowlista)
#include "test_allowlista.moc"
