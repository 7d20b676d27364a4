#include "JednaInstancja.h"

#include "Aktualizacje.h"

namespace JednaInstancja {
namespace {

// An unknown start comes after every known one.
bool wczesniej(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a || !a->isValid())
        return false;
    if (!b || !b->isValid())
        return true;
    return *a < *b;
}

} // namespace

Decyzja decyzja(const Instancja& ja, const QList<Instancja>& inne)
{
    if (!ja.numer)
        return {};
    QList<Instancja> rywale;
    for (const Instancja& i : inne)
        if (i.numer && i.pid != ja.pid)
            rywale << i;
    Instancja najlepsza = ja;
    for (const Instancja& r : rywale)
        if (*r.numer > *najlepsza.numer || (*r.numer == *najlepsza.numer && wczesniej(r.start, najlepsza.start)))
            najlepsza = r;
    Decyzja d;
    if (najlepsza.pid != ja.pid) {
        d.ustap = najlepsza.pid;
        return d;
    }
    for (const Instancja& r : rywale)
        d.zakoncz << r.pid;
    return d;
}

std::optional<qint64> numer(const QVariant& wartosc)
{
    if (wartosc.typeId() != QMetaType::QString)
        return std::nullopt;
    return Aktualizacje::dziesietna(wartosc.toString());
}

} // namespace JednaInstancja
