// The gate's unit list: the answer classified, the list of units decoded from
// it, every unit id checked, and the as-of time read and shown.
#include "Fuzz.h"

#include <Fenk.h>
#include <ListaFenkow.h>

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The id rule spelled out character by character.
bool idPoZnakach(const QString& id)
{
    if (id.isEmpty() || id.size() > 64 || id[0] < u'a' || id[0] > u'z')
        return false;
    for (const QChar c : id)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
            return false;
    return true;
}

void lista(const QByteArray& json)
{
    const auto w = Fenk::lista(json);
    if (const auto* fenki = std::get_if<QList<Fenk>>(&w)) {
        for (const Fenk& f : *fenki) {
            WYMAGAJ(Fenk::poprawneId(f.fenk) == idPoZnakach(f.fenk));
            (void)qHash(f);
        }
    } else {
        WYMAGAJ(!std::get<QString>(w).isEmpty());
    }
}

void czas(const QString& tekst)
{
    static const QTimeZone strefy[] = {QTimeZone::utc(), QTimeZone(14 * 3600), QTimeZone(-12 * 3600)};
    static const QDateTime teraz(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc());
    const auto t = ListaFenkowOdczyt::czasInternetowy(tekst);
    WYMAGAJ(!t || t->isValid());
    static const QRegularExpression hhmm(QStringLiteral("^([0-9]{1,2}\\.[0-9]{2} )?[0-9]{2}:[0-9]{2}\\z"));
    for (const QTimeZone& s : strefy) {
        const auto g = ListaFenkowOdczyt::godzina(tekst, teraz, s);
        WYMAGAJ(g.has_value() == t.has_value());
        WYMAGAJ(!g || hhmm.match(*g).hasMatch());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    fuzz::aplikacja();
    const QByteArray b = fuzz::bajty(dane, rozmiar);
    const auto w = ListaFenkowOdczyt::klasyfikuj(200, b);
    if (w.rodzaj == ListaFenkowOdczyt::Wynik::Rodzaj::ok) {
        lista(w.reduz);
        if (w.stanNa)
            czas(*w.stanNa);
    } else {
        WYMAGAJ(w.kod == 200);
    }
    lista(b);
    if (rozmiar <= 64)
        czas(QString::fromUtf8(b));
    return 0;
}
