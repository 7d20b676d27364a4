// The to-click script's answer: the list read strictly and the badge made of it.
#include "Fuzz.h"

#include <DoKlikniecia.h>
#include <Silnik.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    QJsonDocument d;
    try {
        d = Silnik::json(Silnik::Wynik{0, fuzz::bajty(dane, rozmiar), {}});
    } catch (const Silnik::Blad&) {
        WYMAGAJ(DoKlikniecia::odznaka(std::nullopt) == QStringLiteral("?"));
        return 0;
    }
    const auto l = DoKlikniecia::lista(d);
    WYMAGAJ(l == DoKlikniecia::lista(d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array())));
    const auto o = DoKlikniecia::odznaka(l);
    if (!l) {
        WYMAGAJ(o == QStringLiteral("?"));
        return 0;
    }
    WYMAGAJ(l->puste == (l->pozycje.isEmpty() && l->nieUmiem.isEmpty()));
    WYMAGAJ(o.has_value() != l->puste);
    if (!l->pozycje.isEmpty())
        WYMAGAJ(o == QString::number(l->pozycje.size()));
    return 0;
}
