#include "Allowlista.h"

#ifndef REDUZ_HOST_ACCESS
#define REDUZ_HOST_ACCESS "reduz.cloudflareaccess.com"
#endif

namespace Allowlista {

namespace {

const QString sciezkaAccess = QStringLiteral("/cdn-cgi/access/");

bool wsrodBezWielkosci(const QString& host, const QStringList& lista)
{
    for (const QString& h : lista)
        if (!h.isEmpty() && h.toLower() == host)
            return true;
    return false;
}

} // namespace

const QStringList& hostyDodatkowe()
{
    static const QStringList h{QStringLiteral(REDUZ_HOST_ACCESS)};
    return h;
}

const QStringList& hostyLogowaniaAccess()
{
    static const QStringList h{Smak::hostPobieraniaDla()};
    return h;
}

QString hostBramki()
{
    return BRAMKA().host();
}

QSet<QString> hosty(const QString& okno, const QString& bramka)
{
    QSet<QString> s;
    for (const QString& h : QStringList{okno, bramka} + hostyDodatkowe())
        if (!h.isEmpty())
            s.insert(h);
    return s;
}

bool krokLogowaniaAccess(const QUrl& adres, const QStringList& hostyAccess)
{
    const QString host = adres.host().toLower();
    return !host.isEmpty() && wsrodBezWielkosci(host, hostyAccess) && adres.path().startsWith(sciezkaAccess);
}

Decyzja decyzja(const std::optional<QUrl>& adres, const QString& okno, const QString& bramka,
                const QString& schemat, const QStringList& hostyAccess)
{
    if (!adres)
        return Decyzja::odmow;
    const QString s = adres->scheme().toLower();
    if (s.isEmpty())
        return Decyzja::odmow;
    if (!schemat.isEmpty() && s == schemat.toLower())
        return Decyzja::xFenk;
    if (s == u"about")
        return adres->toString(QUrl::FullyEncoded) == u"about:blank" ? Decyzja::wewnatrz : Decyzja::odmow;
    const QString host = adres->host().toLower();
    if (s == u"https") {
        if (host.isEmpty())
            return Decyzja::odmow;
        if (wsrodBezWielkosci(host, hosty(okno, bramka).values()))
            return Decyzja::wewnatrz;
        if (wsrodBezWielkosci(host, hostyAccess))
            return krokLogowaniaAccess(*adres, hostyAccess) ? Decyzja::wewnatrz : Decyzja::przegladarka;
        return Decyzja::przegladarka;
    }
    if (s == u"http")
        return host.isEmpty() ? Decyzja::odmow : Decyzja::przegladarka;
    return Decyzja::odmow;
}

QString dokad(const QUrl& adres)
{
    const QString host = adres.host();
    if (!host.isEmpty()) {
        const QString p = adres.path();
        return p.isEmpty() || p == u"/" ? host : host + p;
    }
    const QString s = adres.scheme();
    return s.isEmpty() ? QStringLiteral("?") : s;
}

bool wlasnaDecyzja(const QString& domena, int kod)
{
    return (domena == domenaUrl && kod == -999) || (domena == domenaWebKit && kod == 102)
        || (domena == domenaZatrzymania && kod == -3);
}

bool otworzWPrzegladarce(bool klik, bool ramkaGlowna)
{
    return klik && ramkaGlowna;
}

} // namespace Allowlista
