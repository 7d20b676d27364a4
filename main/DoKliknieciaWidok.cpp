#include "DoKliknieciaWidok.h"

#include "Napisy.h"
#include "PrzyciskZOpisem.h"
#include "Wskazowka.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

DoKliknieciaWidok::DoKliknieciaWidok(QWidget* rodzic) : DoKliknieciaWidok(DoKliknieciaStan::wspolny(), rodzic) {}

DoKliknieciaWidok::DoKliknieciaWidok(DoKliknieciaStan& stan, QWidget* rodzic)
    : RamaStrony(L(QStringLiteral("doklikniecia.to_click")), L(QStringLiteral("doklikniecia.the_clicks_in_claude_and")),
                 rodzic)
    , stan_(stan)
{
    setObjectName(QStringLiteral("doKlikniecia"));
    connect(&stan_, &DoKliknieciaStan::listaChanged, this, &DoKliknieciaWidok::zbuduj);
    connect(&stan_, &DoKliknieciaStan::mierzyChanged, this, &DoKliknieciaWidok::zbuduj);
    connect(&stan_, &DoKliknieciaStan::zmierzonoChanged, this, &DoKliknieciaWidok::zbuduj);
    zbuduj();
}

QCoro::Task<> DoKliknieciaWidok::zmierzRaz(DoKliknieciaStan* stan)
{
    // Returns at once when the loop is measuring; its result arrives through
    // the state's signals.
    co_await stan->odswiez();
}

void DoKliknieciaWidok::showEvent(QShowEvent* e)
{
    RamaStrony::showEvent(e);
    if (e->spontaneous())
        return;
    if (!stan_.zmierzono())
        zmierzRaz(&stan_);
}

void DoKliknieciaWidok::zbuduj()
{
    wyczysc();
    if (stan_.mierzy()) {
        dodaj(Strona::postep(L(QStringLiteral("doklikniecia.checking"))));
    } else {
        DoKliknieciaStan* s = &stan_;
        dodaj(new PrzyciskZOpisem(Opis::sprawdzKlikniecia, !stan_.lista().has_value(), true, [s] { zmierzRaz(s); }),
              true);
    }
    if (!stan_.zmierzono())
        return;
    const auto& lista = stan_.lista();
    if (!lista) {
        dodaj(new Wskazowka(QStringLiteral("exclamationmark.triangle"),
                            L(QStringLiteral("doklikniecia.the_check_did_not_finish"))));
        return;
    }
    if (lista->puste)
        dodaj(new Wskazowka(QStringLiteral("checkmark.seal"), L(QStringLiteral("doklikniecia.nothing_to_click_everything_was"))));
    if (!lista->nieUmiem.isEmpty())
        dodaj(new Wskazowka(QStringLiteral("questionmark.circle"),
                            L(QStringLiteral("doklikniecia.could_not_measure_everything_an"))
                                + lista->nieUmiem.join(u'\n')));
    for (const DoKlikniecia::Pozycja& p : lista->pozycje)
        dodaj(pozycja(p));
}

QWidget* DoKliknieciaWidok::pozycja(const DoKlikniecia::Pozycja& p)
{
    auto* k = new Strona::Karta(Strona::Karta::Forma::zwykla, 6, 12);
    k->setObjectName(QStringLiteral("pozycja"));
    k->setProperty("id", p.id);
    const QFont objasnienie = Wyglad::czcionka(Wyglad::Styl::objasnienie);
    const QFont podpis = Wyglad::czcionka(Wyglad::Styl::podpis);
    auto* u = k->stos();
    u->addWidget(Strona::tekst(p.co, Wyglad::czcionka(Wyglad::Styl::naglowek, QFont::DemiBold), {}, k));
    u->addWidget(Strona::doZaznaczenia(L(QStringLiteral("doklikniecia.where")) + p.gdzie, objasnienie, {}, k));
    u->addWidget(Strona::tekst(L(QStringLiteral("doklikniecia.time")) + p.ile, objasnienie, {}, k));
    if (!p.przyczyna.isEmpty())
        u->addWidget(Strona::tekst(L(QStringLiteral("doklikniecia.why_it_is_here")) + p.przyczyna, podpis,
                                   Wyglad::drugorzedny, k));
    const QString usunie = p.kwit ? *p.kwit : p.kwitTytul + L(QStringLiteral("doklikniecia.ticket_not_opened_yet"));
    u->addWidget(Strona::doZaznaczenia(L(QStringLiteral("doklikniecia.removed_by")) + usunie, podpis,
                                       Wyglad::drugorzedny, k));
    return k;
}
