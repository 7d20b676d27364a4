// The strict JSON readers, through which every script answer, gate answer and
// status file is read: each reader over every value of a fuzzed document.
#include "Fuzz.h"

#include <Czytnik.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace {

// A number read into T equals the value's integer part, and lies in T's range.
template <typename T>
void liczby(const QJsonValue& v)
{
    const auto n = Czytnik::liczba<T>(v);
    if (n) {
        WYMAGAJ(v.isDouble());
        const double d = v.toDouble();
        WYMAGAJ(std::isfinite(d));
        // Within a unit: the text's exact integer may round on its way to double.
        WYMAGAJ(std::fabs(double(*n) - std::trunc(d)) <= std::max(1.0, std::fabs(d) * 1e-15));
    } else if (v.isDouble() && std::isfinite(v.toDouble())) {
        // Only a value out of range is refused.
        const double t = std::trunc(v.toDouble());
        WYMAGAJ(t < double(std::numeric_limits<T>::min()) + 1 || t > double(std::numeric_limits<T>::max()) - 1
                || std::fabs(t) >= 9.2e18);
    }
    const auto c = Czytnik::calkowita<T>(v);
    WYMAGAJ(!c || (n && *c == *n && std::trunc(v.toDouble()) == v.toDouble()));
    const auto l = Czytnik::liczbaLubLogiczna<T>(v);
    WYMAGAJ(v.isBool() ? l == T(v.toBool() ? 1 : 0) : l == n);
}

void kazdy(const QJsonValue& v, int glebokosc)
{
    liczby<qint8>(v);
    liczby<quint8>(v);
    liczby<qint16>(v);
    liczby<int>(v);
    liczby<unsigned>(v);
    liczby<qint64>(v);
    liczby<quint64>(v);

    WYMAGAJ(Czytnik::tekst(v).has_value() == v.isString());
    WYMAGAJ(Czytnik::logiczna(v).has_value() == v.isBool());
    const auto lub = Czytnik::logicznaLubLiczba(v);
    WYMAGAJ(!lub || v.isBool() || (v.isDouble() && (v.toDouble() == 0.0 || v.toDouble() == 1.0)));
    WYMAGAJ(Czytnik::obiekt(v).has_value() == v.isObject());
    WYMAGAJ(Czytnik::tablica(v).has_value() == v.isArray());

    if (const auto t = Czytnik::teksty(v)) {
        WYMAGAJ(t->size() == v.toArray().size());
    } else if (v.isArray()) {
        bool same = true;
        for (const QJsonValue& e : v.toArray())
            same = same && e.isString();
        WYMAGAJ(!same);
    }
    if (const auto o = Czytnik::obiekty(v))
        WYMAGAJ(o->size() == v.toArray().size());

    if (glebokosc > 8)
        return;
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            kazdy(e, glebokosc + 1);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            WYMAGAJ(Czytnik::pole(o, it.key()) == it.value());
            kazdy(it.value(), glebokosc + 1);
        }
        WYMAGAJ(Czytnik::pole(o, u"\u0001").isUndefined() == !o.contains(QStringView(u"\u0001")));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    const QByteArray b = fuzz::bajty(dane, rozmiar);
    const auto o = Czytnik::obiektZ(b);
    const QJsonDocument d = QJsonDocument::fromJson(b);
    WYMAGAJ(o.has_value() == d.isObject());
    if (d.isObject())
        kazdy(QJsonValue(d.object()), 0);
    else if (d.isArray())
        kazdy(QJsonValue(d.array()), 0);
    return 0;
}
