// A resource script's raw output as the runner reads it: the strict UTF-8
// decoding, the split into lines (also when the bytes arrive in chunks cut
// anywhere, a character included) and the JSON read of the whole output.
#include "Fuzz.h"

#include <Silnik.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QByteArray b = fuzz::bajty(dane, rozmiar);

    const auto t = Silnik::utf8(b);
    WYMAGAJ(t.has_value() == (QString::fromUtf8(b).toUtf8() == b));
    if (t) {
        for (const QString& l : Silnik::linie(*t)) {
            WYMAGAJ(!l.isEmpty());
            WYMAGAJ(Silnik::linie(l) == QStringList{l});
        }
    }

    // Whole, then in chunks whose lengths come from the input itself.
    Silnik::Liniowiec calosc;
    QStringList raz = calosc.dodaj(b);
    const auto resztaRaz = calosc.reszta();
    Silnik::Liniowiec kawalki;
    QStringList poKawalku;
    qsizetype i = 0;
    for (qsizetype k = 0; i < b.size(); ++k) {
        const qsizetype dl = 1 + (static_cast<unsigned char>(b[k % b.size()]) % 7);
        poKawalku << kawalki.dodaj(QByteArrayView(b).sliced(i, std::min(dl, b.size() - i)));
        i += dl;
    }
    WYMAGAJ(raz == poKawalku);
    WYMAGAJ(kawalki.reszta() == resztaRaz);
    for (const QString& l : raz)
        WYMAGAJ(!l.isEmpty() && !l.contains(u'\n'));

    Silnik::Bufor bufor;
    bufor.dodaj(b);
    WYMAGAJ(bufor.dane() == b);
    WYMAGAJ(bufor.tekst() == t.value_or(QString()));

    try {
        const QJsonDocument d = Silnik::json(Silnik::Wynik{3, b, t.value_or(QString())});
        WYMAGAJ(d.isObject() || d.isArray());
    } catch (const Silnik::Blad& e) {
        WYMAGAJ(e.rodzaj() == Silnik::Blad::Rodzaj::json);
        WYMAGAJ(!e.tekst().isEmpty());
    }
    return 0;
}
