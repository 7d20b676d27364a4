/*
 * Turns the last read of the status file into page widgets and rebuilds them all after every read.
 * Showing the page or pressing its refresh button calls wczytaj() on the state object, whose
 * wynikChanged leads back to zbuduj(); that clears the page and asks tresc() for the pieces that
 * fit the result. A report goes on through raport() to one karta() per entry. The widgets keep no
 * link to the data, so a change shows only after a rebuild.
 */
#include "TwojeReduzWidok.h"

#include "Kolor.h"
#include "Napisy.h"
#include "PrzyciskZOpisem.h"
#include "Wskazowka.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

TwojeReduzWidok::TwojeReduzWidok(QWidget* rodzic)
    : RamaStrony(L(QStringLiteral("powloka.your_fenks")), L(QStringLiteral("twojefenki.what_is_installed_on_this")),
                 rodzic)
    , stan_(std::make_unique<TwojeReduzStan>())
{
    setObjectName(QStringLiteral("twojeReduz"));
    // Connected before the first build, which shows the progress bar because nothing is read until
    // the first showEvent().
    connect(stan_.get(), &TwojeReduzStan::wynikChanged, this, &TwojeReduzWidok::zbuduj);
    zbuduj();
}

void TwojeReduzWidok::showEvent(QShowEvent* e)
{
    RamaStrony::showEvent(e);
    if (!e->spontaneous())
        stan_->wczytaj();
}

// The refresh button's click gets here synchronously, through wczytaj() and wynikChanged, so the
// button being cleared away is still handling its click.
void TwojeReduzWidok::zbuduj()
{
    wyczysc();
    TwojeReduzStan* s = stan_.get();
    dodaj(new PrzyciskZOpisem(Opis::odswiezReduz, false, true, [s] { s->wczytaj(); }), true);
    for (QWidget* w : tresc())
        dodaj(w);
}

// The optional is tested before the variant: empty means no read has happened, which is not the
// same as a read that found no file. Each call builds new widgets, which the caller has to place.
QList<QWidget*> TwojeReduzWidok::tresc()
{
    const auto& wynik = stan_->wynik();
    if (!wynik)
        return {Strona::postep({})};
    if (const auto* b = std::get_if<TwojeReduz::BrakPliku>(&*wynik))
        return {new Wskazowka(QStringLiteral("questionmark.circle"),
                              L(QStringLiteral("twojefenki.there_is_no_status_file"), TwojeReduz::nieUmiemEtykieta(),
                                b->sciezki.join(QStringLiteral(", "))))};
    if (const auto* n = std::get_if<TwojeReduz::Niedostepny>(&*wynik))
        return {new Wskazowka(QStringLiteral("questionmark.circle"),
                              L(QStringLiteral("twojefenki.that_is_not_the_same"), TwojeReduz::nieUmiemEtykieta(),
                                n->powod, n->sciezka))};
    // Only Raport is left here; a further kind added to Wynik without its own branch above would
    // make std::get throw.
    return raport(std::get<TwojeReduz::Raport>(*wynik));
}

QList<QWidget*> TwojeReduzWidok::raport(const TwojeReduz::Raport& r)
{
    QList<QWidget*> czesci;
    czesci << Strona::tekst(TwojeReduz::podsumowanie(r), Wyglad::czcionka(Wyglad::Styl::objasnienie, QFont::Medium));
    const QString kiedy = r.zmierzono
                              ? L(QStringLiteral("twojefenki.measured"), *r.zmierzono)
                              : L(QStringLiteral("twojefenki.the_file_does_not_say"), TwojeReduz::nieUmiemEtykieta());
    czesci << Strona::tekst(kiedy, Wyglad::czcionka(Wyglad::Styl::podpis), Wyglad::drugorzedny);
    for (const TwojeReduz::Fenk& f : r.reduz)
        czesci << karta(f);
    return czesci;
}

QWidget* TwojeReduzWidok::karta(const TwojeReduz::Fenk& f)
{
    auto* k = new Strona::Karta(Strona::Karta::Forma::obrysowana, 8, 14);
    k->setObjectName(QStringLiteral("fenk"));
    k->setProperty("id", f.id);
    auto* u = k->stos();
    const QFont podpis = Wyglad::czcionka(Wyglad::Styl::podpis);

    auto* naglowek = new QHBoxLayout;
    naglowek->setContentsMargins(0, 0, 0, 0);
    auto* nazwa = Strona::tekst(f.nazwa, Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold), {}, k);
    nazwa->setObjectName(QStringLiteral("nazwa"));
    naglowek->addWidget(nazwa, 0, Qt::AlignVCenter);
    // An id equal to the name would only repeat it. The comparison is exact, so "abc" beside "Abc"
    // is still shown.
    if (f.id != f.nazwa) {
        auto* id = Strona::tekst(f.id, Wyglad::mono(Wyglad::Styl::podpis), Wyglad::drugorzedny, k);
        id->setObjectName(QStringLiteral("id"));
        naglowek->addWidget(id, 0, Qt::AlignVCenter);
    }
    naglowek->addStretch(1);
    u->addLayout(naglowek);

    for (const TwojeReduz::Wiersz& w : f.wiersze) {
        QWidget* wiersz = Strona::wierszZeZnacznikiem(
            znacznik(w.pomiar), {Strona::tekst(w.etykieta, podpis, Wyglad::drugorzedny), Strona::tekst(w.tekst, k->font())},
            8, 1, k);
        wiersz->setObjectName(QStringLiteral("wiersz"));
        u->addWidget(wiersz);
    }

    if (f.potrzeby.isEmpty()) {
        u->addWidget(Strona::tekst(L(QStringLiteral("twojefenki.needs_nothing_reported")), podpis, Wyglad::drugorzedny, k));
    } else {
        u->addWidget(Strona::tekst(L(QStringLiteral("twojefenki.needs")), podpis, Wyglad::drugorzedny, k));
        // Every need gets the triangle; klik only picks the words after the dash.
        for (const TwojeReduz::Potrzeba& p : f.potrzeby) {
            const QString co = p.opis + QStringLiteral(" — ")
                               + L(p.klik ? QStringLiteral("twojefenki.you_need_to_click")
                                          : QStringLiteral("twojefenki.nothing_to_click"));
            QWidget* wiersz = Strona::wierszZeZnacznikiem(Strona::Znacznik::trojkat, {Strona::tekst(co, k->font())}, 8, 0, k);
            wiersz->setObjectName(QStringLiteral("potrzeba"));
            u->addWidget(wiersz);
        }
    }
    return k;
}

// A failed row shares the triangle with the needs, while a row that could not be measured gets a
// question mark, so the two stay apart. Without a default the compiler can warn about a new value;
// the last return covers values outside the enumerators.
Strona::Znacznik TwojeReduzWidok::znacznik(TwojeReduz::Pomiar p)
{
    switch (p) {
    case TwojeReduz::Pomiar::ok: return Strona::Znacznik::ok;
    case TwojeReduz::Pomiar::brak: return Strona::Znacznik::trojkat;
    case TwojeReduz::Pomiar::nieUmiem: return Strona::Znacznik::pytajnik;
    }
    return Strona::Znacznik::pytajnik;
}
