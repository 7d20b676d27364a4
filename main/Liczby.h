#pragma once
// Fractions written as C's printf writes "%.<n>f" in the "C" locale: the
// binary value rounded to the nearest text of n decimals, a tie to the even
// digit, and a point as the separator whatever the locale. Qt's own formatting
// rounds a tie away from zero (33024 / 1024 = 32.25 would read "32.3", not
// "32.2"), and printf itself follows the process's numeric locale.
//
// Pure; any thread.
#include <QString>

namespace Liczby {

// x with `miejsca` decimals (0 to 17; values outside are clamped).
QString staloprzecinkowo(double x, int miejsca);

} // namespace Liczby
