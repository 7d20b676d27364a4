// The link script's output as the bridge reads it (the answer on the last
// line, each line as a progress event, the target list), and a link as the
// intake reads it (the rewriting for the script, the ticket name of the
// progress panel, the built-in session-link parser), with the encoding of a
// session link's values.
#include "Fuzz.h"

#include <PanelPostepu.h>
#include <Sesja.h>
#include <SesjaStart.h>
#include <Silnik.h>
#include <XFenk.h>

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QByteArray b = fuzz::bajty(dane, rozmiar);

    // The answer is the last non-empty line, or none.
    const auto o = XFenk::parsujOdpowiedz(b);
    const auto t = Silnik::utf8(b);
    if (o) {
        WYMAGAJ(t.has_value());
        const QStringList l = Silnik::linie(*t);
        WYMAGAJ(!l.isEmpty());
        WYMAGAJ(XFenk::parsujOdpowiedz(l.last().toUtf8()) == o);
    }
    if (t)
        for (const QString& l : Silnik::linie(*t))
            if (const auto p = XFenk::parsujPostep(l))
                WYMAGAJ(p->rodzaj == XFenk::Postep::Rodzaj::otwieram || !p->rada.has_value());
    (void)XFenk::parsujCele(b);

    // The input as a link.
    const QString tekst = QString::fromUtf8(b);
    const QUrl url(tekst);
    if (const auto k = XFenk::kanoniczny(url, std::nullopt))
        WYMAGAJ(k->startsWith(QStringLiteral("x-fenk:")));
    (void)PanelPostepu::nazwaKwitu(url);
    const QStringList zainstalowane{QStringLiteral("alfa"), QStringLiteral("a-1")};
    const auto w = Sesja::parsuj(url, zainstalowane, std::nullopt);
    if (const auto* z = std::get_if<Sesja::Zlecenie>(&w)) {
        WYMAGAJ(zainstalowane.contains(z->fenk));
        WYMAGAJ(Sesja::pasuje(z->kwit, Sesja::wzorzecKwitu));
        WYMAGAJ(!url.hasFragment() && url.host() == u"sesja");
    }

    // Only unreserved characters and %XX survive the encoding.
    const QString k = Sesja::koduj(tekst);
    for (QChar c : k)
        WYMAGAJ(c.isDigit() || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' || c == u'.'
                || c == u'_' || c == u'~' || c == u'%');
    if (!k.isEmpty())
        WYMAGAJ(QString::fromUtf8(QByteArray::fromPercentEncoding(k.toLatin1())) == tekst);
    return 0;
}
