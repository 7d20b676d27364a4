// The needs in the status file: read, fingerprinted in any order, announced at
// most once (the whole check on a file in a temporary folder, run twice).
#include "Fuzz.h"

#include <Czytnik.h>
#include <Potrzeby.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QByteArray b = fuzz::bajty(dane, rozmiar);
    const auto obiekt = Czytnik::obiektZ(b);
    if (!obiekt)
        return 0;

    const QList<Potrzeby::Pozycja> lista = Potrzeby::parsuj(*obiekt);
    for (const auto& p : lista)
        WYMAGAJ(!p.opis.isEmpty());
    const QString odcisk = Potrzeby::odcisk(lista);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16}\\z"));
    WYMAGAJ(lista.isEmpty() ? odcisk.isEmpty() : hex.match(odcisk).hasMatch());
    QList<Potrzeby::Pozycja> odwrotnie = lista;
    std::reverse(odwrotnie.begin(), odwrotnie.end());
    WYMAGAJ(Potrzeby::odcisk(odwrotnie) == odcisk);

    const auto d = Potrzeby::decyzja(lista, odcisk);
    WYMAGAJ(d.odcisk == odcisk && !d.powiadom);
    const auto nowa = Potrzeby::decyzja(lista, std::nullopt);
    WYMAGAJ(nowa.powiadom.has_value() == !lista.isEmpty());
    if (nowa.powiadom)
        WYMAGAJ(nowa.powiadom->tresc.startsWith(lista.first().opis));

    // The whole check, twice: the second finds the list already announced.
    static QTemporaryDir folder;
    WYMAGAJ(folder.isValid());
    const QString plik = folder.filePath(QStringLiteral("stan.json"));
    {
        QFile f(plik);
        WYMAGAJ(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size());
    }
    (void)Potrzeby::sprawdz(plik, 1.0);
    WYMAGAJ(!Potrzeby::sprawdz(plik, 1.0));
    return 0;
}
