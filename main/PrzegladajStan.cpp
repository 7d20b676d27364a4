/*
 * Each setter ignores an equal value; otherwise it stores the value before emitting its own signal
 * and then zmiana, so listeners already read the new state.
 */
#include "PrzegladajStan.h"

void PrzegladajStan::ustawBlad(std::optional<QString> v)
{
    if (v == blad_)
        return;
    blad_ = std::move(v);
    emit bladChanged();
    emit zmiana();
}

void PrzegladajStan::ustawLaduje(bool v)
{
    if (v == laduje_)
        return;
    laduje_ = v;
    emit ladujeChanged();
    emit zmiana();
}

void PrzegladajStan::ustawObcyAdres(std::optional<QUrl> v)
{
    if (v == obcyAdres_)
        return;
    obcyAdres_ = std::move(v);
    emit obcyAdresChanged();
    emit zmiana();
}
