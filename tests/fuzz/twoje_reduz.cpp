// The background cycle's status file as the your-fenki page reads it: one card
// per fenk with its four rows and its needs, and the summary line.
#include "Fuzz.h"

#include <TwojeReduz.h>

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QString sciezka = QStringLiteral("/nie/ma/stan.json");
    const auto w = TwojeReduz::parsuj(fuzz::bajty(dane, rozmiar), sciezka);
    if (const auto* n = std::get_if<TwojeReduz::Niedostepny>(&w)) {
        WYMAGAJ(!n->powod.isEmpty() && n->sciezka == sciezka);
        return 0;
    }
    const auto* r = std::get_if<TwojeReduz::Raport>(&w);
    WYMAGAJ(r && r->sciezka == sciezka);
    for (const auto& f : r->reduz) {
        WYMAGAJ(!f.id.isEmpty() && !f.nazwa.isEmpty());
        WYMAGAJ(f.wiersze.size() == 4);
        for (const auto& wiersz : f.wiersze)
            WYMAGAJ(!wiersz.etykieta.isEmpty());
        for (const auto& p : f.potrzeby)
            WYMAGAJ(!p.opis.isEmpty());
    }
    WYMAGAJ(!TwojeReduz::podsumowanie(*r).isEmpty());
    return 0;
}
