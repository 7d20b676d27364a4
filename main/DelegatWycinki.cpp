// Screen clips, the Services entry and the hot key.
#include "Delegat.h"

void Delegat::zrzutEkranu()
{
    if (zamiennikZrzutu) {
        zamiennikZrzutu();
        return;
    }
}

void Delegat::ustawUslugi() {}

void Delegat::ustawSkrot() {}
