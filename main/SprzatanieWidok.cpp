/*
 * Draws the clean-up section as a fixed heading with a changing part below it that follows the
 * state's phase. A change of phase or descriptions rebuilds the changing part, while progress only
 * updates the existing bar and its line. Clicks go the other way: a button calls the state, whose
 * new phase comes back as a signal and replaces the buttons. The widget keeps the state alive, and
 * the button callbacks hold it weakly.
 */
#include "SprzatanieWidok.h"

#include "Napisy.h"
#include "PrzyciskZOpisem.h"
#include "RamaStrony.h"
#include "Wskazowka.h"
#include "Wyglad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

using Rodzaj = SprzatanieStan::Faza::Rodzaj;

// Installs a column layout on w with no margins of its own, so nested blocks line up with the
// section's edge and only the spacing sets them apart.
QVBoxLayout* kolumna(QWidget* w, int odstep)
{
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    return u;
}

QHBoxLayout* wiersz(QWidget* w, int odstep)
{
    auto* u = new QHBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    return u;
}

// A wrapping line of plain text in a colour.
QLabel* tekst(const QString& t, const QFont& f, Wyglad::Barwa barwa, QWidget* rodzic)
{
    auto* l = Wyglad::etykieta(t, f, rodzic);
    l->setWordWrap(true);
    // An empty colour leaves the label as etykieta() made it; the title of an item's card uses
    // this.
    if (barwa)
        Wyglad::pokoloruj(l, std::move(barwa));
    return l;
}

QFont podpis() { return Wyglad::czcionka(Wyglad::Styl::podpis); }

} // namespace

SprzatanieWidok::SprzatanieWidok(QWidget* rodzic) : SprzatanieWidok(SprzatanieStan::nowy(), rodzic) {}

SprzatanieWidok::SprzatanieWidok(std::shared_ptr<SprzatanieStan> stan, QWidget* rodzic)
    : QWidget(rodzic), stan_(std::move(stan))
{
    setObjectName(QStringLiteral("sprzatanie"));
    uklad_ = kolumna(this, 12);
    uklad_->addWidget(Wyglad::etykieta(L(QStringLiteral("ustawienia.session_cleanup")),
                                       Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold), this));
    uklad_->addWidget(tekst(L(QStringLiteral("ustawienia.old_sessions_and_clones_pile")), font(),
                            Wyglad::drugorzedny, this));
    // Descriptions are part of the report's text, so they need a rebuild just as a phase does.
    // Progress goes to a lighter slot, which keeps the bar and the cancel button in place while
    // lines stream in.
    connect(stan_.get(), &SprzatanieStan::fazaChanged, this, &SprzatanieWidok::zbuduj);
    connect(stan_.get(), &SprzatanieStan::opisyChanged, this, &SprzatanieWidok::zbuduj);
    connect(stan_.get(), &SprzatanieStan::postepTekstChanged, this, &SprzatanieWidok::odswiezPostep);
    connect(stan_.get(), &SprzatanieStan::postepUlamekChanged, this, &SprzatanieWidok::odswiezPostep);
    // The signals tell only of changes, so the phase the state already has must be drawn here
    // once.
    zbuduj();
}

void SprzatanieWidok::zbuduj()
{
    // The clicked button may be among the widgets replaced here: they go
    // once the click has returned.
    for (QWidget* w : std::as_const(tresc_)) {
        uklad_->removeWidget(w);
        // Until the deferred delete runs, the widget is still a child of the section; hidden, it
        // does not show through the new content.
        w->hide();
        w->deleteLater();
    }
    tresc_.clear();
    // The old bar and line are about to be deleted. Null pointers make odswiezPostep() do nothing
    // until pasek() sets new ones.
    pasekPostepu_ = nullptr;
    liniaPostepu_ = nullptr;

    const auto& f = stan_->faza();
    // A callback adds no owner to the state; if the state has gone, the click does nothing.
    std::weak_ptr<SprzatanieStan> slaby = stan_;
    const auto przejrzyj = [slaby] {
        if (const auto s = slaby.lock())
            s->przejrzyj();
    };
    switch (f.rodzaj) {
    case Rodzaj::spoczynek:
        tresc_ << new PrzyciskZOpisem(Opis::sucha, true, true, przejrzyj, this);
        break;
    case Rodzaj::skanuje:
        tresc_ << pasek(L(QStringLiteral("ustawienia.scanning")));
        break;
    case Rodzaj::plan:
        tresc_ << raport(f.raport, false);
        break;
    case Rodzaj::sprzata:
        tresc_ << pasek(L(QStringLiteral("ustawienia.cleaning_up")));
        break;
    case Rodzaj::gotowe:
        tresc_ << raport(f.raport, true);
        break;
    case Rodzaj::blad:
        tresc_ << new Wskazowka(QStringLiteral("exclamationmark.triangle"), f.komunikat, this);
        tresc_ << new PrzyciskZOpisem(Opis::sucha, false, true, przejrzyj, this);
        break;
    }
    // Blocks take the section's width, so that their wrapped lines are
    // measured at the width they get; a lone button keeps its own size.
    for (QWidget* w : std::as_const(tresc_))
        uklad_->addWidget(w, 0, qobject_cast<PrzyciskZOpisem*>(w) ? Qt::AlignLeft : Qt::Alignment());
}

// Maps any share to 0..1 for the bar: -0.25 gives 0 and 1.5 gives 1. NaN is caught first, because
// std::clamp would hand it through and rounding it to an integer has no defined result.
double SprzatanieWidok::naPasek(double ulamek)
{
    if (std::isnan(ulamek))
        return 0;
    return std::clamp(ulamek, 0.0, 1.0);
}

QWidget* SprzatanieWidok::pasek(const QString& wlasnaLinia)
{
    // Kept as the fallback for the line under the bar, shown whenever the script has given no
    // stage text.
    wlasnaLinia_ = wlasnaLinia;
    auto* blok = new QWidget(this);
    blok->setObjectName(QStringLiteral("pasek"));
    auto* u = kolumna(blok, 8);
    pasekPostepu_ = new QProgressBar(blok);
    pasekPostepu_->setTextVisible(false);
    pasekPostepu_->setMinimumWidth(240);
    u->addWidget(pasekPostepu_);
    liniaPostepu_ = tekst({}, podpis(), Wyglad::drugorzedny, blok);
    u->addWidget(liniaPostepu_);
    std::weak_ptr<SprzatanieStan> slaby = stan_;
    u->addWidget(new PrzyciskZOpisem(Opis::anuluj, false, true, [slaby] {
        if (const auto s = slaby.lock())
            s->anuluj();
    }, blok), 0, Qt::AlignLeft);
    // The bar may be rebuilt in the middle of a run, for instance when descriptions arrive during
    // a scan, so it takes over the progress already held instead of waiting for the next line.
    odswiezPostep();
    return blok;
}

void SprzatanieWidok::odswiezPostep()
{
    // Progress can change while no bar is on show, as in the idle or plan phase.
    if (!pasekPostepu_ || !liniaPostepu_)
        return;
    if (const auto& u = stan_->postepUlamek()) {
        // Only what is shown is clamped: the bar ignores values out of its range.
        pasekPostepu_->setRange(0, skalaPaska);
        // A share of 0.5 lands at half of skalaPaska, rounded to the nearest whole step.
        pasekPostepu_->setValue(static_cast<int>(std::lround(naPasek(*u) * skalaPaska)));
    } else {
        pasekPostepu_->setRange(0, 0);  // indeterminate
    }
    const QString& t = stan_->postepTekst();
    liniaPostepu_->setText(t.isEmpty() ? wlasnaLinia_ : t);
}

// Builds the block for both a plan and a clean-up result. The two share the class sums, notes and
// item cards; wykonano adds the line of deleted and skipped counts and leaves out the clean-up
// button.
QWidget* SprzatanieWidok::raport(const Sprzatanie::Raport& r, bool wykonano)
{
    auto* blok = new QWidget(this);
    blok->setObjectName(wykonano ? QStringLiteral("wynik") : QStringLiteral("plan"));
    auto* u = kolumna(blok, 10);
    if (wykonano)
        u->addWidget(new Wskazowka(QStringLiteral("checkmark.seal"),
                                   L(QStringLiteral("ustawienia.deleted_items_skipped_that_no"),
                                     qint64(r.skasowane.size()), qint64(r.pominiete.size())),
                                   blok));
    if (r.desktopDziala)
        u->addWidget(new Wskazowka(QStringLiteral("pause.circle"),
                                   L(QStringLiteral("ustawienia.claude_desktop_is_running_so")), blok));
    // The three classes appear in this order even when a sum is zero, so a missing class reads as
    // 0 items.
    for (const QString k : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        u->addWidget(linia(k, r));
    const auto& opisy = stan_->opisy();
    // Descriptions may be empty after a failed read; the line is then left out.
    if (opisy.contains(QStringLiteral("N")))
        u->addWidget(tekst(opisy.value(QStringLiteral("N")), podpis(), Wyglad::drugorzedny, blok));
    const qint64 codex = r.codex().n;
    if (codex >= 1)
        u->addWidget(tekst(L(QStringLiteral("ustawienia.codex_items_report_only_in"), codex), podpis(),
                           Wyglad::drugorzedny, blok));
    for (const auto& e : r.nieUmiem) {
        auto* l = tekst(QStringLiteral("\u26A0\uFE0E ") + e.magazyn + QStringLiteral(": ") + e.powod, podpis(),
                        Wyglad::pomaranczowy, blok);
        l->setObjectName(QStringLiteral("nieumiem"));
        u->addWidget(l);
    }
    for (const auto& p : r.pozycjeB())
        u->addWidget(ruchyB(p));

    auto* przyciski = new QWidget(blok);
    przyciski->setObjectName(QStringLiteral("przyciski"));
    auto* w = wiersz(przyciski, 18);
    std::weak_ptr<SprzatanieStan> slaby = stan_;
    if (!wykonano) {
        // Class A is summed over all stores, so one item in any of them is enough. The fingerprint
        // must be there too: wykonajA() gives nothing for an empty one, and the click would end in
        // the failure phase.
        const bool mozna = r.suma(QStringLiteral("A")).n >= 1 && !r.odcisk.isEmpty();
        // The button carries its own copy of the report. sprzatnij() takes it by reference and
        // reads it again after changing the phase, which rebuilds this block; the deferred delete
        // keeps the button and its copy alive until the click returns.
        w->addWidget(new PrzyciskZOpisem(Opis::sprzatnij, true, mozna, [slaby, r] {
            if (const auto s = slaby.lock())
                s->sprzatnij(r);
        }, przyciski), 0, Qt::AlignTop);
    }
    w->addWidget(new PrzyciskZOpisem(Opis::sucha, false, true, [slaby] {
        if (const auto s = slaby.lock())
            s->przejrzyj();
    }, przyciski), 0, Qt::AlignTop);
    w->addStretch(1);
    u->addWidget(przyciski);

    u->addWidget(tekst(L(QStringLiteral("ustawienia.report_saved_on_this_mac")), podpis(), Wyglad::trzeciorzedny,
                       blok));
    return blok;
}

// Shows one class as a bold sum over all stores, with its description below when there is one.
// Three items of 2^31 bytes together in class A read "A: 3 · 2.0 GB".
QWidget* SprzatanieWidok::linia(const QString& klasa, const Sprzatanie::Raport& r)
{
    const Sprzatanie::Suma s = r.suma(klasa);
    auto* blok = new QWidget(this);
    blok->setObjectName(QStringLiteral("klasa") + klasa);
    auto* u = kolumna(blok, 2);
    u->addWidget(Wyglad::etykieta(klasa + QStringLiteral(": ") + QString::number(s.n) + QStringLiteral(" \u00B7 ")
                                      + Sprzatanie::rozmiar(s.bajty),
                                  Wyglad::czcionka(Wyglad::Styl::tresc, QFont::DemiBold), blok));
    const auto& opisy = stan_->opisy();
    if (opisy.contains(klasa))
        u->addWidget(tekst(opisy.value(klasa), podpis(), Wyglad::drugorzedny, blok));
    return blok;
}

// Shows what the item would lose and a button for each rescue move it allows. The id in the object
// name tells the cards apart.
QWidget* SprzatanieWidok::ruchyB(const Sprzatanie::Pozycja& p)
{
    // The card of a class B item.
    auto* karta = new Strona::Karta(Strona::Karta::Forma::zwykla, 6, 10, this);
    karta->setObjectName(QStringLiteral("karta:") + p.id);
    auto* u = karta->stos();
    u->addWidget(::tekst(p.tytul, Wyglad::czcionka(Wyglad::Styl::objasnienie, QFont::DemiBold), {}, karta));
    const QStringList strata = p.przepadnie();
    // With no losses listed a dash stands in, so the label is not followed by nothing.
    auto* przepadnie = ::tekst(L(QStringLiteral("ustawienia.would_be_lost"))
                                 + (strata.isEmpty() ? QStringLiteral("\u2014") : strata.join(QStringLiteral(", "))),
                             podpis(), Wyglad::drugorzedny, karta);
    przepadnie->setObjectName(QStringLiteral("przepadnie"));
    u->addWidget(przepadnie);

    auto* ruchy = new QWidget(karta);
    auto* w = wiersz(ruchy, 18);
    std::weak_ptr<SprzatanieStan> slaby = stan_;
    // Adds a button only for a move listed in the item's ruchy. The helper may capture by
    // reference because it is called only within this method; the click handler runs later and so
    // copies the move and the item.
    const auto dodaj = [&](const QString& m, Opis opis) {
        if (!p.ruchy.contains(m))
            return;
        w->addWidget(new PrzyciskZOpisem(opis, false, true, [slaby, m, p] {
            if (const auto s = slaby.lock())
                s->ruch(m, p);
        }, ruchy), 0, Qt::AlignTop);
    };
    // The calls fix the order of the buttons, whatever order the script lists the moves in.
    dodaj(QStringLiteral("ratunek_push"), Opis::wypchnij);
    dodaj(QStringLiteral("kopia_roboty"), Opis::zapiszKopie);
    w->addStretch(1);
    u->addWidget(ruchy);
    return karta;
}
