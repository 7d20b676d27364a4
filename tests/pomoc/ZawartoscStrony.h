#pragma once
// A page's content as it stands under the header, as the page tests look at it.
#include <RamaStrony.h>
#include <Wskazowka.h>

#include <QList>
#include <QStringList>
#include <QWidget>

namespace pomoc {

// The elements of type T under the header: the elements themselves and
// everything inside them, in order.
template <typename T>
QList<T*> naStronie(const RamaStrony& s)
{
    QList<T*> wynik;
    for (QWidget* e : s.elementy()) {
        if (auto* t = qobject_cast<T*>(e))
            wynik << t;
        wynik << e->findChildren<T*>();
    }
    return wynik;
}

// The icon names of the page's hints, in order.
inline QStringList ikonyWskazowek(const RamaStrony& s)
{
    QStringList n;
    for (Wskazowka* x : naStronie<Wskazowka>(s))
        n << x->ikona();
    return n;
}

} // namespace pomoc
