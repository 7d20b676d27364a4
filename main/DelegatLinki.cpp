// The link intake past its first step: the de-duplication, then the link
// script through the bridge with a progress panel, or, only when the script is
// not in the bundle, the built-in session-link parser.
#include "Delegat.h"

#include "Napisy.h"
#include "PanelPostepu.h"
#include "Powloka.h"
#include "Sesja.h"
#include "SesjaStart.h"
#include "Silnik.h"
#include "XFenk.h"

#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <memory>

namespace {

// What the answer of the script becomes for the user.
void poOdpowiedzi(Delegat* d, const XFenk::Odpowiedz& o)
{
    if (o.odpalono())
        return;
    if (o.brakWarsztatu() && !o.fenk.isEmpty()) {
        Skorupa::wspolna().doinstalujFenka(o.fenk);
        QPointer<Delegat> ja(d);
        QTimer::singleShot(0, d, [ja] {
            if (ja)
                ja->pokazOkno();
        });
        d->powiadom(L(QStringLiteral("zapytaj.fenk_is_not_on_this"), o.fenk),
                    L(QStringLiteral("zapytaj.install_it_in_the_reduz")));
        return;
    }
    d->powiadom(L(QStringLiteral("zapytaj.i_did_not_open_the")),
                o.powod.isEmpty() ? L(QStringLiteral("zapytaj.the_link_was_refused")) : o.powod);
}

// The script's road: a panel for the link, the streaming run with its events
// queued to the panel (the panel is their context, so none outlives it), the
// panel closed on the answer, whatever it is.
QCoro::Task<> przezSkrypt(QPointer<Delegat> ja, QUrl adres)
{
    auto panel = std::make_unique<PanelPostepu>(PanelPostepu::nazwaKwitu(adres));
    panel->pokaz();
    PanelPostepu* p = panel.get();
    XFenk::Odbiorca postep = [p](const XFenk::Postep& z) {
        QMetaObject::invokeMethod(p, [p, z] { p->przyjmij(z); }, Qt::QueuedConnection);
    };
    const XFenk::Odpowiedz odpowiedz = co_await XFenk::aplikacjaStrumien(adres, postep);
    panel->koniec(false);
    if (ja)
        poOdpowiedzi(ja, odpowiedz);
}

} // namespace

bool Delegat::powtorzonyLink(const std::optional<OstatniLink>& ostatni, const QString& url, const QDateTime& teraz)
{
    return ostatni && ostatni->url == url && ostatni->kiedy.isValid() && teraz.isValid()
        && ostatni->kiedy.msecsTo(teraz) < przerwaLinkow;
}

void Delegat::przyjmijLink(const QUrl& adres)
{
    emit link(adres);
    const QDateTime teraz = zegarLinkow ? zegarLinkow() : QDateTime::currentDateTimeUtc();
    const QString tekst = adres.toString(QUrl::FullyEncoded);
    if (powtorzonyLink(ostatniLink, tekst, teraz))
        return;
    ostatniLink = OstatniLink{tekst, teraz};

    if (Silnik::skrypt(QStringLiteral("x_fenk.py"))) {
        przezSkrypt(QPointer<Delegat>(this), adres);
        return;
    }
    // No link script in the bundle: the built-in parser, on this thread.
    const QStringList zainstalowane = Sesja::zainstalowane(Sesja::domFenkow());
    const auto wynik = Sesja::parsuj(adres, zainstalowane);
    if (const auto* z = std::get_if<Sesja::Zlecenie>(&wynik)) {
        uruchom(z->fenk, z->kwit, {});
        return;
    }
    if (std::get<Sesja::Odmowa>(wynik).rodzaj == Sesja::Odmowa::Rodzaj::niezainstalowany)
        alert(L(QStringLiteral("zapytaj.this_fenk_is_not_installed")),
              L(QStringLiteral("zapytaj.install_it_from_the_reduz")));
    else
        alert(L(QStringLiteral("zapytaj.i_do_not_open_this")), L(QStringLiteral("zapytaj.the_link_does_not_look")));
}
