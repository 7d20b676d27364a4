/*
 * Reads the status file on request, keeps the result and signals listeners.
 */
#include "TwojeReduzStan.h"

#include <QDir>

TwojeReduzStan::TwojeReduzStan(QObject* rodzic) : QObject(rodzic) {}

void TwojeReduzStan::wczytaj()
{
    wynik_ = TwojeReduz::wczytaj(QDir::homePath());
    emit wynikChanged();
}
