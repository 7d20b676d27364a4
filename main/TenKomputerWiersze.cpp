#include "TenKomputerWiersze.h"

#include "Napisy.h"

namespace TenKomputerWiersze {

using TenKomputer::Stan;

namespace {

QString nieSprawdzono()
{
    return L(QStringLiteral("powloka.not_checked_yet"));
}

QString dlaczego(const QString& powod)
{
    return L(QStringLiteral("powloka.not_measured_because"), powod);
}

// A row's open button: only while its light asks for something.
std::optional<Panel> przycisk(Stan stan, Panel panel)
{
    if (stan == Stan::ok)
        return std::nullopt;
    return panel;
}

Wiersz sesja(Stan stan)
{
    Wiersz w{stan, L(QStringLiteral("powloka.access_session")), {}, std::nullopt};
    switch (stan) {
    case Stan::ok: w.opis = L(QStringLiteral("powloka.signed_in")); break;
    case Stan::ruch:
        w.opis = L(QStringLiteral("powloka.signed_out_sign_in_in_window"));
        // Sign-in happens in the installer.
        w.panel = Panel::doinstaluj;
        break;
    case Stan::nieWiem: w.opis = nieSprawdzono(); break;
    }
    return w;
}

Wiersz ide(Stan stan, const std::optional<DoKlikniecia::Lista>& lista)
{
    Wiersz w{stan, L(QStringLiteral("powloka.ide_and_workshops")), {}, przycisk(stan, Panel::doKlikniecia)};
    switch (stan) {
    case Stan::ok: w.opis = L(QStringLiteral("powloka.nothing_to_click")); break;
    case Stan::ruch: w.opis = LN(QStringLiteral("powloka.clicks_waiting"), czekajace(lista)); break;
    case Stan::nieWiem:
        w.opis = nieSprawdzono();
        if (lista) {
            for (const QString& linia : lista->nieUmiem) {
                if (!TenKomputer::oSesjach(linia)) {
                    // As the script wrote it.
                    w.opis = dlaczego(linia);
                    break;
                }
            }
        }
        break;
    }
    return w;
}

Wiersz sesje(Stan stan, const std::optional<DoKlikniecia::Lista>& lista)
{
    Wiersz w{stan, L(QStringLiteral("powloka.old_sessions")), {}, przycisk(stan, Panel::ustawienia)};
    // An empty description (an item without a reason, no session line) says
    // nothing: the row falls back to its general wording.
    std::optional<QString> opis = TenKomputer::opisSesji(lista);
    if (opis && opis->isEmpty())
        opis.reset();
    switch (stan) {
    case Stan::ok: w.opis = L(QStringLiteral("powloka.no_old_sessions")); break;
    case Stan::ruch: w.opis = opis ? *opis : L(QStringLiteral("powloka.old_sessions_waiting")); break;
    case Stan::nieWiem: w.opis = opis ? dlaczego(*opis) : nieSprawdzono(); break;
    }
    return w;
}

Wiersz aktualizacja(Stan stan, const Dane& dane)
{
    Wiersz w{stan, L(QStringLiteral("powloka.update")), {}, przycisk(stan, Panel::ustawienia)};
    if (dane.nowaWersja)
        w.opis = L(QStringLiteral("powloka.reduz_is_available"), dane.nowaWersja->wersja);
    else if (dane.niemozliwoSprawdzic)
        w.opis = dlaczego(*dane.niemozliwoSprawdzic);
    else if (stan == Stan::nieWiem)
        w.opis = nieSprawdzono();
    else
        w.opis = L(QStringLiteral("powloka.up_to_date"), dane.wersja);
    return w;
}

} // namespace

int czekajace(const std::optional<DoKlikniecia::Lista>& lista)
{
    if (!lista)
        return 0;
    int n = 0;
    for (const DoKlikniecia::Pozycja& p : lista->pozycje)
        if (!TenKomputer::oSesjach(p))
            ++n;
    return n;
}

QList<Wiersz> wiersze(const Swiatla& swiatla, const Dane& dane)
{
    return {sesja(swiatla.sesja), ide(swiatla.ide, dane.klikniecia), sesje(swiatla.sesje, dane.klikniecia),
            aktualizacja(swiatla.aktualizacja, dane)};
}

} // namespace TenKomputerWiersze
