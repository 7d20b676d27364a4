#include "Delegat.h"

#include "Powloka.h"
#include "Przeniesienie.h"

#include <platforma/Foldery.h>
#include <platforma/Pakiet.h>

#include <QCoreApplication>

namespace {
QPointer<Delegat> jedyny;
}

Delegat::Delegat(const QStringList& argumenty, QObject* rodzic)
    : QObject(rodzic), startWTle_(argumenty.contains(QStringLiteral("--start-w-tle")))
{
    jedyny = this;
}

Delegat::Delegat() : Delegat(QCoreApplication::arguments()) {}

Delegat::~Delegat() = default;

Delegat* Delegat::wspolny() { return jedyny.data(); }

void Delegat::poUruchomieniu()
{
    // On every start: whether this copy should move into Applications.
    Skorupa::wspolna().ustawPrzeniesc(
        Przeniesienie::potrzebne(platforma::Pakiet::sciezka(), platforma::Foldery::dom()));
}

void Delegat::obsluzLink(const QUrl& adres)
{
    emit link(adres);
}
