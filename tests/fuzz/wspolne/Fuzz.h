#pragma once
// What the fuzz targets share. Each target is one file defining
// LLVMFuzzerTestOneInput over one reader of outside input; it reads the input
// as the product would, then checks the properties that must hold for every
// input (a failed one ends the run through `WYMAGAJ`). Targets never use the
// network and write only inside their own temporary folder.
#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar);

namespace fuzz {

inline QByteArray bajty(const uint8_t* dane, size_t rozmiar)
{
    return QByteArray(reinterpret_cast<const char*>(dane), qsizetype(rozmiar));
}

// The input cut at its first n-1 zero bytes into n parts (the missing ones
// empty), so that one input can carry several values.
inline QList<QByteArray> czesci(const QByteArray& b, int n)
{
    QList<QByteArray> wynik;
    qsizetype od = 0;
    for (int i = 0; i < n - 1; ++i) {
        const qsizetype z = b.indexOf('\0', od);
        if (z < 0)
            break;
        wynik << b.mid(od, z - od);
        od = z + 1;
    }
    wynik << b.mid(od);
    while (wynik.size() < n)
        wynik << QByteArray();
    return wynik;
}

// The application object the readers may expect (text lookup, folders);
// made once, before the first input, and kept for the whole run.
inline void aplikacja()
{
    static const bool gotowa = [] {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nazwa[] = "fuzz";
            static char* argv[] = {nazwa, nullptr};
            new QCoreApplication(argc, argv);
        }
        return true;
    }();
    (void)gotowa;
}

[[noreturn]] inline void porazka(const char* warunek, const char* plik, int wiersz)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", plik, wiersz, warunek);
    std::abort();
}

} // namespace fuzz

#define WYMAGAJ(warunek) ((warunek) ? void() : fuzz::porazka(#warunek, __FILE__, __LINE__))
