// The IDE-fix script's answers: the measurement report with its fix groups and
// verdict, and the answer of one fix.
#include "Fuzz.h"

#include <NaprawIde.h>
#include <Silnik.h>

#include <QSet>

namespace {

void harness(const NaprawIde::Harness& h)
{
    WYMAGAJ(!(h.nieUmiem && h.nieDotyczy));
    if (h.nieUmiem || h.nieDotyczy)
        WYMAGAJ(h.pozycje.isEmpty() && h.fragmenty.isEmpty());
    for (const auto& p : h.pozycje)
        WYMAGAJ(p.stan == u"OK" || p.stan == u"BRAK" || p.stan == u"NIE UMIEM");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QByteArray b = fuzz::bajty(dane, rozmiar);

    const auto poprawa = NaprawIde::wynikPoprawy(b, QStringLiteral("plik.toml"));
    WYMAGAJ(!poprawa.ok || !poprawa.tekst.isEmpty());

    QJsonDocument d;
    try {
        d = Silnik::json(Silnik::Wynik{0, b, {}});
    } catch (const Silnik::Blad&) {
        return 0;
    }
    const auto r = NaprawIde::raport(d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array()));
    if (!r)
        return 0;
    QSet<QUuid> idy;
    for (const auto& w : r->warsztaty) {
        harness(w.codex);
        harness(w.claude);
        for (const auto& p : w.codex.pozycje + w.claude.pozycje) {
            WYMAGAJ(!idy.contains(p.id));
            idy.insert(p.id);
        }
    }
    // Each file once, each fragment with a file and a text, no fragment twice.
    const auto grupy = r->doPoprawy();
    QSet<QString> pliki;
    for (const auto& g : grupy) {
        WYMAGAJ(!g.plik.isEmpty() && !g.fragmenty.isEmpty());
        WYMAGAJ(!pliki.contains(g.plik));
        pliki.insert(g.plik);
        for (qsizetype i = 0; i < g.fragmenty.size(); ++i)
            for (qsizetype j = 0; j < i; ++j)
                WYMAGAJ(g.fragmenty[i].value(QStringLiteral("tresc")) != g.fragmenty[j].value(QStringLiteral("tresc")));
    }
    const auto w = r->werdykt();
    using R = NaprawIde::Werdykt::Rodzaj;
    WYMAGAJ((w.rodzaj == R::nieUmiem) == (r->toolkitJest && !r->warsztaty.isEmpty() && !r->codexNieUmiem().isEmpty()));
    WYMAGAJ(w.rodzaj != R::doPoprawy || !grupy.isEmpty());
    WYMAGAJ(w.rodzaj != R::czysto || grupy.isEmpty());
    return 0;
}
