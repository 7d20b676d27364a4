// The link intake past its first step.
#include "Delegat.h"

void Delegat::przyjmijLink(const QUrl& adres)
{
    emit link(adres);
}
