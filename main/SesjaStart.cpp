#include "SesjaStart.h"

#include "Napisy.h"
#include "Silnik.h"

#include <platforma/Narzedzia.h>
#include <platforma/Proces.h>

#include <QHash>
#include <QRegularExpression>
#include <QUrlQuery>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace Sesja {

namespace {

// The authority as written in the link's encoded form (between "//" and the
// first "/", "?" or "#"). QUrl reports no user for "x-fenk://@sesja", yet the
// "@" stays in its text.
QString autorytet(const QUrl& url)
{
    const QString t = url.toString(QUrl::FullyEncoded);
    const qsizetype poczatek = t.indexOf(QStringLiteral("://"));
    if (poczatek < 0)
        return {};
    qsizetype koniec = poczatek + 3;
    while (koniec < t.size() && t[koniec] != u'/' && t[koniec] != u'?' && t[koniec] != u'#')
        ++koniec;
    return t.mid(poczatek + 3, koniec - poczatek - 3);
}

Odmowa odmowa(Odmowa::Rodzaj r, const QString& nazwa = {})
{
    return Odmowa{r, nazwa};
}

} // namespace

QString BladStartu::opis() const
{
    switch (rodzaj_) {
    case Rodzaj::otwarcie:
        return QStringLiteral("otwarcie(\"") + tekst_ + QStringLiteral("\")");
    case Rodzaj::niezainstalowany:
        return QStringLiteral("niezainstalowany");
    case Rodzaj::zapis:
        return QStringLiteral("zapis");
    }
    return {};
}

bool pasuje(const QString& tekst, const QString& wzorzec)
{
    const QRegularExpression w(QRegularExpression::anchoredPattern(wzorzec));
    return w.isValid() && w.match(tekst).hasMatch();
}

std::variant<Zlecenie, Odmowa> parsuj(const QUrl& url, const QStringList& zainstalowane,
                                      const std::optional<Smak>& smak)
{
    using R = Odmowa::Rodzaj;
    if (url.scheme().isEmpty() || url.scheme().toLower() != Smak::schematLinku(smak).toLower())
        return odmowa(R::schemat);
    if (!url.isValid() || url.host().isEmpty() || url.host().toLower() != u"sesja"
        || !(url.path().isEmpty() || url.path() == u"/") || !url.userInfo().isNull()
        || !url.password().isNull() || url.hasFragment() || autorytet(url).contains(u'@'))
        return odmowa(R::akcja);

    QHash<QString, QString> wartosci;
    const QUrlQuery zapytanie(url);
    const auto elementy = zapytanie.queryItems(QUrl::FullyDecoded);
    for (const auto& [nazwa, wartosc] : elementy) {
        if ((nazwa != u"fenk" && nazwa != u"kwit") || wartosci.contains(nazwa))
            return odmowa(R::parametr, nazwa);
        wartosci.insert(nazwa, wartosc);
    }
    const QString fenk = wartosci.value(QStringLiteral("fenk"));
    if (fenk.isEmpty())
        return odmowa(R::brakFenka);
    if (!pasuje(fenk, wzorzecFenka))
        return odmowa(R::zlyFenk);
    if (!zainstalowane.contains(fenk))
        return odmowa(R::niezainstalowany);
    const QString kwit = wartosci.value(QStringLiteral("kwit"));
    if (kwit.isEmpty())
        return odmowa(R::brakKwitu);
    if (!pasuje(kwit, wzorzecKwitu))
        return odmowa(R::zlyKwit);
    return Zlecenie{fenk, kwit};
}

QString promptKwitu(const QString& kwit)
{
    const qsizetype krzyzyk = kwit.indexOf(u'#');
    QStringList kawalki = krzyzyk < 0 ? QStringList{kwit} : QStringList{kwit.left(krzyzyk), kwit.mid(krzyzyk + 1)};
    kawalki.removeAll(QString());
    const QString repo = kawalki.value(0, kwit);
    const QString numer = kawalki.value(1);
    return L(QStringLiteral("sesja.prompt_kwitu"), kwit, numer, repo);
}

QString promptWycinka(const QStringList& pliki)
{
    QStringList linie;
    for (const QString& p : pliki)
        linie << QStringLiteral("- ") + p;
    return L(QStringLiteral("sesja.prompt_wycinka"), linie.join(u'\n'));
}

const QString& promptPusty()
{
    static const QString p = L(QStringLiteral("sesja.the_operator_opened_a_session"));
    return p;
}

QString koduj(const QString& tekst)
{
    for (qsizetype i = 0; i < tekst.size(); ++i) {
        const QChar c = tekst[i];
        if (c.isHighSurrogate() && i + 1 < tekst.size() && tekst[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return {};
    }
    return QString::fromLatin1(tekst.toUtf8().toPercentEncoding());
}

std::optional<QUrl> urlSesji(const QString& prompt, const QString& katalog, const std::optional<QString>& plik)
{
    QStringList parametry{QStringLiteral("q=") + koduj(prompt), QStringLiteral("folder=") + koduj(katalog)};
    if (plik)
        parametry << QStringLiteral("file=") + koduj(*plik);
    const QUrl u(QStringLiteral("claude://code/new?") + parametry.join(u'&'), QUrl::StrictMode);
    if (!u.isValid())
        return std::nullopt;
    return u;
}

QStringList argvOtwarcia(const QUrl& url)
{
    return {url.toString(QUrl::FullyEncoded)};
}

void uruchom(const QString& fenk, const std::optional<QString>& kwit, const QStringList& pliki,
             const QString& dom, double czekaj)
{
    if (!zainstalowane(dom).contains(fenk))
        throw BladStartu::niezainstalowany();
    const QString prompt = kwit ? promptKwitu(*kwit) : !pliki.isEmpty() ? promptWycinka(pliki) : promptPusty();
    const QString katalog = dom.endsWith(u'/') ? dom + fenk : dom + u'/' + fenk;
    const std::optional<QString> plik = pliki.isEmpty() ? std::nullopt : std::optional(pliki.first());
    const auto link = urlSesji(prompt, katalog, plik);
    if (!link)
        throw BladStartu::zapis();

    platforma::Proces::Ustawienia u;
    u.program = platforma::Narzedzia::sciezka(platforma::Narzedzie::open);
    u.argumenty = argvOtwarcia(*link);
    u.polacz = true;
    auto proces = std::make_shared<platforma::Proces>(u);
    Silnik::Trwajace::wokol([&] {
        if (u.program.isEmpty())
            throw BladStartu::otwarcie(QStringLiteral("open: no such tool"));
        if (const auto blad = proces->uruchom())
            throw BladStartu::otwarcie(*blad);
        // The wait runs on a thread of its own that outlives this call when the
        // opener is still running at the limit: it reads the opener's output to
        // its end and lets the process go then, without ending it.
        auto obietnica = std::make_shared<std::promise<platforma::Proces::Wynik>>();
        std::future<platforma::Proces::Wynik> wynik = obietnica->get_future();
        std::thread([proces, obietnica] { obietnica->set_value(proces->czekaj()); }).detach();
        if (wynik.wait_for(std::chrono::duration<double>(czekaj)) != std::future_status::ready)
            return;
        const platforma::Proces::Wynik w = wynik.get();
        if (w.kod != 0) {
            const auto tekst = Silnik::utf8(w.wyjscie);
            throw BladStartu::otwarcie(tekst ? tekst->trimmed() : QString());
        }
    });
}

} // namespace Sesja
