#include "NaprawIdeWidok.h"

#include "Napisy.h"
#include "PrzyciskZOpisem.h"
#include "Wskazowka.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Strona::Znacznik;

QFont objasnienie(QFont::Weight w = QFont::Normal) { return Wyglad::czcionka(Wyglad::Styl::objasnienie, w); }
QFont podpis() { return Wyglad::czcionka(Wyglad::Styl::podpis); }

QVBoxLayout* stosW(QWidget* w, int odstep)
{
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    return u;
}

} // namespace

NaprawIdeWidok::NaprawIdeWidok(QWidget* rodzic) : NaprawIdeWidok(NaprawIdeStan::nowy(), {}, {}, rodzic) {}

NaprawIdeWidok::NaprawIdeWidok(std::shared_ptr<NaprawIdeStan> stan, NaprawIdeStan::Pomiar pomiar,
                               NaprawIdeStan::Wykonaj wykonaj, QWidget* rodzic)
    : RamaStrony(L(QStringLiteral("naprawide.fix_your_ide")), L(QStringLiteral("naprawide.checks_how_codex_and_claude")),
                 rodzic)
    , stan_(std::move(stan))
    , pomiar_(std::move(pomiar))
    , wykonaj_(std::move(wykonaj))
{
    setObjectName(QStringLiteral("naprawIde"));
    const auto s = stan_.get();
    connect(s, &NaprawIdeStan::raportChanged, this, &NaprawIdeWidok::zbuduj);
    connect(s, &NaprawIdeStan::mierzyChanged, this, &NaprawIdeWidok::zbuduj);
    connect(s, &NaprawIdeStan::poprawiaChanged, this, &NaprawIdeWidok::zbuduj);
    connect(s, &NaprawIdeStan::komunikatChanged, this, &NaprawIdeWidok::zbuduj);
    connect(s, &NaprawIdeStan::bladChanged, this, &NaprawIdeWidok::zbuduj);
    zbuduj();
}

void NaprawIdeWidok::zbuduj()
{
    wyczysc();
    if (!stan_->raport())
        otwarte_.clear();
    if (stan_->mierzy()) {
        dodaj(Strona::postep(L(QStringLiteral("doklikniecia.checking"))));
    } else {
        std::weak_ptr<NaprawIdeStan> slaby = stan_;
        const auto pomiar = pomiar_;
        dodaj(new PrzyciskZOpisem(Opis::sprawdzIde, !stan_->raport().has_value(), true,
                                  [slaby, pomiar] {
                                      if (const auto s = slaby.lock())
                                          s->zmierz(std::nullopt, pomiar);
                                  }),
              true);
    }
    if (const auto& k = stan_->komunikat())
        dodaj(new Wskazowka(QStringLiteral("checkmark.seal"), *k));
    if (const auto& b = stan_->blad())
        dodaj(new Wskazowka(QStringLiteral("exclamationmark.triangle"), *b));
    if (const auto& r = stan_->raport()) {
        for (QWidget* w : raport(*r))
            dodaj(w, qobject_cast<PrzyciskZOpisem*>(w) != nullptr);
    }
}

QList<QWidget*> NaprawIdeWidok::raport(const NaprawIde::Raport& r)
{
    using Rodzaj = NaprawIde::Werdykt::Rodzaj;
    QList<QWidget*> czesci;
    const NaprawIde::Werdykt werdykt = r.werdykt();
    switch (werdykt.rodzaj) {
    case Rodzaj::brakToolkitu:
        czesci << new Wskazowka(QStringLiteral("exclamationmark.triangle"),
                                L(QStringLiteral("naprawide.the_fenk_toolkit_is_not")));
        break;
    case Rodzaj::czysto:
        czesci << new Wskazowka(QStringLiteral("checkmark.seal"), L(QStringLiteral("naprawide.nothing_to_fix_in_the")));
        break;
    case Rodzaj::nieUmiem:
        czesci << new Wskazowka(QStringLiteral("questionmark.circle"),
                                L(QStringLiteral("naprawide.could_not_check_codex_in"),
                                  werdykt.nazwy.join(QStringLiteral(", "))));
        break;
    case Rodzaj::brakWarsztatow:
    case Rodzaj::doPoprawy:
        break;
    }
    for (const QString& p : r.pominiete)
        czesci << Strona::tekst(p, podpis(), Wyglad::drugorzedny);
    if (!r.naniesione.isEmpty())
        czesci << new Wskazowka(QStringLiteral("checkmark.seal"), L(QStringLiteral("naprawide.applied_automatically"))
                                                                      + r.naniesione.join(QStringLiteral("; ")));
    if (!r.nieUmiemZapis.isEmpty())
        czesci << new Wskazowka(QStringLiteral("questionmark.circle"), L(QStringLiteral("naprawide.could_not_apply"))
                                                                           + r.nieUmiemZapis.join(QStringLiteral("; ")));
    const QList<NaprawIde::Grupa> grupy = r.doPoprawy();
    if (!grupy.isEmpty()) {
        czesci << Strona::tekst(L(QStringLiteral("naprawide.to_fix")),
                                Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold));
        for (const NaprawIde::Grupa& g : grupy)
            czesci << karta(g);
    }
    if (r.warsztaty.isEmpty())
        czesci << Strona::tekst(L(QStringLiteral("naprawide.no_fenk_workshops_in_reduz")), font(), Wyglad::drugorzedny);
    for (const NaprawIde::Warsztat& w : r.warsztaty)
        czesci << warsztat(w);
    return czesci;
}

QWidget* NaprawIdeWidok::karta(const NaprawIde::Grupa& g)
{
    auto* k = new Strona::Karta(Strona::Karta::Forma::zwykla, 8, 12);
    k->setObjectName(QStringLiteral("grupa"));
    k->setProperty("plik", g.plik);
    k->stos()->addWidget(Strona::doZaznaczenia(g.plik, Wyglad::mono(Wyglad::Styl::objasnienie), {}, k));
    for (const QJsonObject& f : g.fragmenty) {
        auto* l = Strona::tekst(linia(f), Wyglad::mono(Wyglad::Styl::podpis), Wyglad::drugorzedny, k);
        l->setObjectName(QStringLiteral("fragment"));
        k->stos()->addWidget(l);
    }
    std::weak_ptr<NaprawIdeStan> slaby = stan_;
    const auto wykonaj = wykonaj_;
    const auto pomiar = pomiar_;
    k->stos()->addWidget(new PrzyciskZOpisem(Opis::poprawIde, true, stan_->poprawaDozwolona(),
                                             [slaby, g, wykonaj, pomiar] {
                                                 if (const auto s = slaby.lock())
                                                     s->popraw(g, wykonaj, pomiar);
                                             },
                                             k),
                         0, Qt::AlignLeft);
    return k;
}

QWidget* NaprawIdeWidok::warsztat(const NaprawIde::Warsztat& w)
{
    auto* grupa = new QWidget;
    grupa->setObjectName(QStringLiteral("warsztat"));
    grupa->setProperty("sciezka", w.sciezka);
    auto* u = stosW(grupa, 0);

    auto* naglowek = new QToolButton(grupa);
    naglowek->setObjectName(QStringLiteral("otworz"));
    naglowek->setCheckable(true);
    const bool otwarty = otwarte_.contains(w.sciezka);
    naglowek->setChecked(otwarty);
    naglowek->setAutoRaise(true);
    naglowek->setArrowType(otwarty ? Qt::DownArrow : Qt::RightArrow);
    naglowek->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tool button shows its text as it is; an ampersand would only turn
    // into a shortcut, so it is doubled.
    naglowek->setText(QString(w.nazwa).replace(u'&', QStringLiteral("&&")));
    u->addWidget(naglowek, 0, Qt::AlignLeft);

    auto* tresc = new QWidget(grupa);
    tresc->setObjectName(QStringLiteral("zawartosc"));
    auto* t = stosW(tresc, 10);
    t->setContentsMargins(0, 6, 0, 0);
    t->addWidget(harness(QStringLiteral("Codex"), w.codex));
    t->addWidget(harness(QStringLiteral("Claude"), w.claude));
    tresc->setVisible(otwarty);
    u->addWidget(tresc);

    connect(naglowek, &QToolButton::toggled, tresc, [this, naglowek, tresc, sciezka = w.sciezka](bool otwarty) {
        naglowek->setArrowType(otwarty ? Qt::DownArrow : Qt::RightArrow);
        tresc->setVisible(otwarty);
        if (otwarty)
            otwarte_.insert(sciezka);
        else
            otwarte_.remove(sciezka);
    });
    return grupa;
}

QWidget* NaprawIdeWidok::harness(const QString& nazwa, const NaprawIde::Harness& h)
{
    auto* blok = new QWidget;
    blok->setObjectName(QStringLiteral("harness"));
    auto* u = stosW(blok, 4);
    u->addWidget(Strona::tekst(nazwa, objasnienie(QFont::DemiBold), {}, blok));
    if (h.nieDotyczy)
        u->addWidget(Strona::tekst(*h.nieDotyczy + QStringLiteral(" — ") + L(QStringLiteral("naprawide.skipping")),
                                   podpis(), Wyglad::drugorzedny, blok));
    if (h.nieUmiem)
        u->addWidget(Strona::tekst(QStringLiteral("⚠︎ ") + *h.nieUmiem, podpis(), Wyglad::pomaranczowy, blok));
    for (const NaprawIde::Pozycja& p : h.pozycje) {
        QList<QLabel*> linie{Strona::tekst(p.co + QStringLiteral(": ") + p.opis, podpis())};
        if (!p.sugestia.isEmpty())
            linie << Strona::tekst(QStringLiteral("→ ") + p.sugestia, podpis(), Wyglad::drugorzedny);
        QWidget* w = Strona::wierszZeZnacznikiem(znacznik(p.stan), linie, 6, 1, blok);
        w->setObjectName(QStringLiteral("pozycja"));
        u->addWidget(w);
    }
    return blok;
}

QString NaprawIdeWidok::linia(const QJsonObject& fragment)
{
    const QJsonValue v = fragment.value(QStringLiteral("tresc"));
    return v.isString() ? v.toString().replace(u'\n', QStringLiteral(" ⏎ ")) : QString();
}

Strona::Znacznik NaprawIdeWidok::znacznik(const QString& stan)
{
    if (stan == QStringLiteral("OK"))
        return Znacznik::ok;
    if (stan == QStringLiteral("BRAK"))
        return Znacznik::krzyzyk;
    return Znacznik::pytajnik;
}
