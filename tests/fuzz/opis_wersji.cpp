// The download host's version description and the build numbers compared with it.
#include "Fuzz.h"

#include <Aktualizacje.h>

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const auto cz = fuzz::czesci(fuzz::bajty(dane, rozmiar), 2);
    const QByteArray& opisBajty = cz[0];
    const QString biezacy = QString::fromUtf8(cz[1]);

    const auto n = Aktualizacje::dziesietna(biezacy);
    if (n) {
        // Only an optional sign and digits.
        bool ok = false;
        WYMAGAJ(biezacy.toLongLong(&ok) == *n && ok);
    }

    const auto opis = Aktualizacje::parsuj(opisBajty);
    if (opis) {
        WYMAGAJ(opis->sha256 == opis->sha256.toLower());
        WYMAGAJ(Aktualizacje::nowsza(*opis, biezacy) == (n && *n < opis->numer));
        WYMAGAJ(Aktualizacje::ponizejMinimalnej(*opis, biezacy) == (n && *n < opis->minimalna));
    }
    const QUrl adres(QStringLiteral("https://pobieranie.reduz.test/wersja.json"));
    for (const int kod : {200, 304, 404}) {
        const auto o = Aktualizacje::klasyfikuj(kod, QStringLiteral("pobieranie.reduz.test"), opisBajty, adres);
        WYMAGAJ(o.jestOk() == (o.opis() != nullptr));
        WYMAGAJ(o.jestOk() != (o.komunikat() != nullptr));
        if (o.jestOk())
            WYMAGAJ(kod == 200 && opis && *o.opis() == *opis);
    }
    return 0;
}
