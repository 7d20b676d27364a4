// Cookie domains: which access-service cookie is the token for the gate host,
// which cookies the sign-out deletes, and the cookie mirror's replace and
// remove rules. The input is a host, then cookie lines as a Set-Cookie header
// carries them (each may name its own domain).
#include "Fuzz.h"

#include <ProfilWeb.h>
#include <ZT.h>

#include <QNetworkCookie>

namespace {

QString bezKropek(QString d)
{
    while (d.startsWith(u'.'))
        d.remove(0, 1);
    while (d.endsWith(u'.'))
        d.chop(1);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    const auto cz = fuzz::czesci(fuzz::bajty(dane, rozmiar), 3);
    const QString host = QString::fromUtf8(cz[0]);
    const QString rodzic = QString::fromUtf8(cz[1]);
    const QList<QNetworkCookie> ciastka = QNetworkCookie::parseCookies(cz[2]);

    for (const QNetworkCookie& c : ciastka) {
        const QString d = c.domain();
        const bool p = ZT::pasuje(d, host);
        // A covered host is the domain itself or lies below it, label-wise.
        if (p)
            WYMAGAJ(host == bezKropek(d) || host.endsWith(u'.' + bezKropek(d)));
        // Covering a host and lying in that host's domain are the same relation.
        if (!host.startsWith(u'.') && !host.endsWith(u'.'))
            WYMAGAJ(p == ZT::wDomenie(host, d) || bezKropek(d) != d);
        if (ZT::wDomenie(d, rodzic))
            WYMAGAJ(bezKropek(d) == rodzic || bezKropek(d).endsWith(u'.' + rodzic));
        if (ZT::doUsuniecia(c, rodzic, host))
            WYMAGAJ(ZT::wDomenie(d, rodzic) || (c.name() == ZT::ciasteczko.toLatin1() && p && !host.isEmpty()));
    }

    // The token is the value of an access-service cookie that covers the host,
    // and there is one exactly when such a cookie exists.
    const auto token = ZT::tokenZCiastek(ciastka, host);
    bool jest = false;
    bool wartosc = false;
    for (const QNetworkCookie& c : ciastka) {
        if (c.name() != ZT::ciasteczko.toLatin1() || !ZT::pasuje(c.domain(), host))
            continue;
        jest = true;
        wartosc = wartosc || (token && *token == QString::fromUtf8(c.value()));
    }
    WYMAGAJ(token.has_value() == jest);
    WYMAGAJ(!token || wartosc);
    const auto krok = ZT::krokLogowania(ciastka, host, true, 0);
    WYMAGAJ((krok.first.rodzaj == ZT::KrokLogowania::Rodzaj::zalogowano) == jest);

    // The mirror: one cookie per name, domain and path; a removal takes them all.
    QList<QNetworkCookie> lustro;
    for (const QNetworkCookie& c : ciastka) {
        ProfilWeb::Lustro::dodaj(lustro, c);
        WYMAGAJ(std::count_if(lustro.cbegin(), lustro.cend(), [&](const QNetworkCookie& x) {
                    return x.hasSameIdentifier(c);
                }) == 1);
    }
    for (const QNetworkCookie& c : ciastka) {
        ProfilWeb::Lustro::usun(lustro, c);
        WYMAGAJ(std::none_of(lustro.cbegin(), lustro.cend(),
                             [&](const QNetworkCookie& x) { return x.hasSameIdentifier(c); }));
    }
    WYMAGAJ(lustro.isEmpty());
    return 0;
}
