#include "JednaInstancja.h"

#include <limits>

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
    const QString t = wartosc.toString();
    qsizetype i = 0;
    bool ujemna = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        ujemna = t[i] == u'-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further.
    qint64 w = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int cyfra = c.unicode() - u'0';
        if (w < (min + cyfra) / 10)
            return std::nullopt;
        w = w * 10 - cyfra;
    }
    if (!ujemna) {
        if (w == min)
            return std::nullopt;
        return -w;
    }
    return w;
}

} // namespace JednaInstancja
