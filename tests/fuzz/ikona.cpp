// The flavour's icon: the largest PNG picture of an icns container.
#include "Fuzz.h"

#include <IkonaSmaku.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    const auto obraz = IkonaSmaku::zIcns(fuzz::bajty(dane, rozmiar));
    if (obraz)
        WYMAGAJ(!obraz->isNull() && obraz->width() > 0 && obraz->height() > 0);
    return 0;
}
