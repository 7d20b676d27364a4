// The clean-up script's answers: the plan or result report with its sums, the
// class descriptions and a rescue move's answer.
#include "Fuzz.h"

#include <Sprzatanie.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QByteArray b = fuzz::bajty(dane, rozmiar);

    (void)Sprzatanie::parsujRuch(b);
    for (const bool pl : {true, false})
        for (const QString& opis : Sprzatanie::parsujOpisy(b, pl))
            WYMAGAJ(!opis.isEmpty());

    const auto r = Sprzatanie::parsujRaport(b);
    if (!r)
        return 0;
    for (const QString& klasa : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        const auto s = r->suma(klasa);
        (void)Sprzatanie::rozmiar(s.bajty);
    }
    (void)Sprzatanie::rozmiar(r->codex().bajty);
    for (const auto& p : r->pozycjeB())
        WYMAGAJ(p.klasa == u"B");
    for (const auto& p : r->pozycje) {
        const QStringList t = p.przepadnie();
        WYMAGAJ(t.size() == int(p.niewypchnieteN > 0) + int(p.brudnePlikiN > 0) + int(p.stashN > 0));
    }
    return 0;
}
