#include "TenKomputerWidok.h"

#include "Kropka.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "Wyglad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TenKomputerWidok::TenKomputerWidok(Skorupa& skorupa, TenKomputer::Stan sesja, TenKomputer::Stan ide,
                                   TenKomputer::Stan sesje, TenKomputer::Stan aktualizacja,
                                   std::optional<DoKlikniecia::Lista> klikniecia, std::function<void()> zamknij,
                                   QWidget* rodzic)
    : QWidget(rodzic), skorupa_(skorupa), zamknij_(std::move(zamknij))
{
    setObjectName(QStringLiteral("tenkomputer"));
    // Fixed by its own width only: a layout constraint here would set the
    // widget's width from its rows and narrow it to what they ask for.
    setFixedWidth(szerokosc);
    auto* u = new QVBoxLayout(this);
    u->setContentsMargins(margines, margines, margines, margines);
    u->setSpacing(12);

    tytul_ = Wyglad::etykieta(L(QStringLiteral("powloka.this_computer")),
                              Wyglad::czcionka(Wyglad::Styl::naglowek, QFont::DemiBold), this);
    tytul_->setObjectName(QStringLiteral("tenkomputer.tytul"));
    u->addWidget(tytul_);

    const TenKomputerWiersze::Dane dane{std::move(klikniecia), skorupa_.nowaWersja(), skorupa_.niemozliwoSprawdzic(),
                                        Model::wersja()};
    const auto wiersze = TenKomputerWiersze::wiersze({sesja, ide, sesje, aktualizacja}, dane);
    for (const TenKomputerWiersze::Wiersz& w : wiersze) {
        WierszWidok v = wiersz(w.stan, w.tytul, w.opis, w.panel);
        wiersze_ << v;
    }
}

TenKomputerWidok::WierszWidok TenKomputerWidok::wiersz(TenKomputer::Stan stan, const QString& tytul,
                                                       const QString& opis, std::optional<Panel> panel)
{
    WierszWidok v;
    v.panel = panel;
    auto* rzad = new QWidget(this);
    rzad->setObjectName(QStringLiteral("tenkomputer.wiersz"));
    auto* h = new QHBoxLayout(rzad);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    // The dot sits on the title's line.
    auto* miejsceKropki = new QWidget(rzad);
    auto* mk = new QVBoxLayout(miejsceKropki);
    mk->setContentsMargins(0, 5, 0, 0);
    mk->setSpacing(0);
    v.kropka = new Kropka(stan, miejsceKropki);
    mk->addWidget(v.kropka);
    mk->addStretch(1);
    h->addWidget(miejsceKropki, 0, Qt::AlignTop);

    auto* teksty = new QWidget(rzad);
    auto* t = new QVBoxLayout(teksty);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(2);
    v.tytul = Wyglad::etykieta(tytul, Wyglad::czcionka(Wyglad::Styl::tresc, QFont::DemiBold), teksty);
    t->addWidget(v.tytul);
    v.opis = Wyglad::etykieta(opis, Wyglad::czcionka(Wyglad::Styl::podpis), teksty);
    v.opis->setWordWrap(true);
    v.opis->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    Wyglad::pokoloruj(v.opis, Wyglad::drugorzedny);
    t->addWidget(v.opis);
    h->addWidget(teksty, 1, Qt::AlignTop);
    h->addSpacing(8);

    if (stan != TenKomputer::Stan::ok && panel) {
        v.otworz = new QPushButton(L(QStringLiteral("powloka.open")), rzad);
        v.otworz->setObjectName(QStringLiteral("tenkomputer.otworz"));
        v.otworz->setFont(Wyglad::czcionka(Wyglad::Styl::objasnienie));
        v.otworz->setToolTip(Qt::convertFromPlainText(L(QStringLiteral("powloka.open_help"))));
        v.otworz->setAutoDefault(false);
        const Panel cel = *panel;
        connect(v.otworz, &QPushButton::clicked, this, [this, cel] {
            // The popover goes first (it may take this view with it), then
            // the sheet opens on the row's panel.
            Skorupa& s = skorupa_;
            const std::function<void()> zamknij = zamknij_;
            if (zamknij)
                zamknij();
            s.ustawPanel(cel);
        });
        h->addWidget(v.otworz, 0, Qt::AlignTop);
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(rzad);
    return v;
}
