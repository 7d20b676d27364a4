#include "Liczby.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace Liczby {

QString staloprzecinkowo(double x, int miejsca)
{
    miejsca = std::clamp(miejsca, 0, 17);
    // The longest fixed text of a double: a sign, 309 digits, a point and the decimals.
    std::array<char, 1 + 309 + 1 + 17 + 1> bufor{};
    // std::to_chars with a precision writes what printf writes in the "C" locale.
    const auto [koniec, blad] = std::to_chars(bufor.data(), bufor.data() + bufor.size(), x,
                                              std::chars_format::fixed, miejsca);
    if (blad != std::errc())
        return {};
    return QString::fromLatin1(bufor.data(), koniec - bufor.data());
}

} // namespace Liczby
