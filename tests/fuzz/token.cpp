// The session token's expiry: the "exp" claim of a JSON web token, from the
// raw text and from a fuzzed claims object wrapped as the token's middle piece.
#include "Fuzz.h"

#include <ZT.h>

#include <QDateTime>

namespace {

void sprawdz(const QString& jwt)
{
    static const QDateTime teraz = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const auto e = ZT::exp(jwt);
    if (!e)
        return;
    WYMAGAJ(e->isValid());
    WYMAGAJ(jwt.count(u'.') == 2);
    const bool odswiez = ZT::potrzebujeOdswiezenia(*e, teraz);
    WYMAGAJ(odswiez == (teraz.msecsTo(*e) < 600000));
    if (*e <= teraz)
        WYMAGAJ(odswiez);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    const QByteArray b = fuzz::bajty(dane, rozmiar);
    sprawdz(QString::fromUtf8(b));
    const QByteArray srodek = b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    sprawdz(QStringLiteral("eyJhbGciOiJFUzI1NiJ9.") + QString::fromLatin1(srodek) + QStringLiteral(".podpis"));
    return 0;
}
