/*
 * Stacks at most one layer over the web view, chosen from the version flag and the browser's
 * state. Every change of that state arrives through zmiana at odswiez, which picks the layer by
 * priority and replaces the old one. The buttons on the cards act by changing the state and asking
 * it to reload, which leads back to odswiez. There is no layout: resizeEvent and odswiez keep the
 * view and its layer at the full area.
 */
#include "PrzegladajWidok.h"

#include "Allowlista.h"
#include "AktualizujGuzik.h"
#include "Kolor.h"
#include "MarkaStan.h"
#include "Napisy.h"
#include "OknoWeb.h"
#include "Powloka.h"
#include "Przegladaj.h"
#include "PrzyciskZOpisem.h"
#include "Stan.h"
#include "Wyglad.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

// The order of the tests is the priority. With both an error and a foreign address set, the error
// is shown; a foreign address alone wins over loading, since the page stays where it is and the
// user has to choose.
PrzegladajWidok::Warstwa PrzegladajWidok::warstwa(bool ponizejMinimalnej, bool blad, bool obcyAdres, bool laduje)
{
    if (ponizejMinimalnej)
        return Warstwa::aktualizacja;
    if (obcyAdres && !blad)
        return Warstwa::obcyAdres;
    if (blad)
        return Warstwa::blad;
    if (laduje)
        return Warstwa::postep;
    return Warstwa::brak;
}

PrzegladajWidok::PrzegladajWidok(bool ponizejMinimalnej, QWidget* rodzic)
    : QWidget(rodzic), ponizejMinimalnej_(ponizejMinimalnej)
{
    // The view's constructor may already change the state, for example when there is no entry
    // address. Nothing is connected yet at that point, so the odswiez call below shows the result.
    przegladaj_ = new Przegladaj(stan_, ponizejMinimalnej_, this);
    connect(&stan_, &PrzegladajStan::zmiana, this, &PrzegladajWidok::odswiez);
    odswiez();
}

PrzegladajWidok::~PrzegladajWidok()
{
    // The web view holds the state: it goes before the state does.
    delete warstwa_;
    // Left to QWidget's destructor, the view would be deleted after the member stan_, which its
    // own destructor still writes to.
    delete przegladaj_;
}

void PrzegladajWidok::ustawPonizejMinimalnej(bool ponizej)
{
    if (ponizej == ponizejMinimalnej_)
        return;
    ponizejMinimalnej_ = ponizej;
    przegladaj_->ustawPonizejMinimalnej(ponizej);
    odswiez();
}

void PrzegladajWidok::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    przegladaj_->setGeometry(rect());
    if (warstwa_)
        warstwa_->setGeometry(rect());
}

namespace {

// A row of buttons, 18 points apart, aligned at the top.
QWidget* rzad(std::initializer_list<QWidget*> przyciski)
{
    // Made without a parent: the layout gives the buttons to this row, and the row itself is given
    // to the card that shows it.
    auto* w = new QWidget;
    auto* u = new QHBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(18);
    u->addStretch();
    for (QWidget* p : przyciski)
        u->addWidget(p, 0, Qt::AlignTop);
    u->addStretch();
    return w;
}

// A card on the window background, covering the area, centred.
QWidget* naTle(Stan* karta, QWidget* rodzic)
{
    auto* tlo = new QWidget(rodzic);
    // Without its own background the page underneath would show through around the card.
    tlo->setAutoFillBackground(true);
    tlo->setBackgroundRole(QPalette::Window);
    auto* u = new QVBoxLayout(tlo);
    u->addStretch();
    u->addWidget(karta);
    u->addStretch();
    return tlo;
}

} // namespace

void PrzegladajWidok::odswiez()
{
    const Warstwa w = warstwa(ponizejMinimalnej_, stan_.blad().has_value(), stan_.obcyAdres().has_value(),
                              stan_.laduje());
    // The foreign and error cards show the state's texts: rebuilt on every change.
    if (zbudowana_ && w == pokazana_ && (w == Warstwa::aktualizacja || w == Warstwa::postep || w == Warstwa::brak))
        return;
    zbudowana_ = true;
    pokazana_ = w;
    // The old layer's button may be the one whose click changed the state:
    // it goes once its events are done.
    if (warstwa_) {
        warstwa_->hide();
        warstwa_->deleteLater();
        warstwa_ = nullptr;
    }
    switch (w) {
    case Warstwa::aktualizacja: {
        auto* karta = new Stan(QStringLiteral("arrow.down.app"), Wyglad::Barwa([] { return Kolor::akcent(); }),
                               L(QStringLiteral("powloka.update_reduz_to_open_this")),
                               L(QStringLiteral("powloka.this_version_of_the_app")),
                               new AktualizujGuzik(Skorupa::wspolna()));
        warstwa_ = naTle(karta, this);
        break;
    }
    case Warstwa::obcyAdres: {
        // A copy, because the button below opens this address after the state may have changed.
        const QUrl adres = *stan_.obcyAdres();
        auto* odswiez = new PrzyciskZOpisem(Opis::odswiezPrzegladaj, true, true, [this] {
            // The setter runs odswiez before it returns, which retires the layer holding this very
            // button. Its deletion is deferred, so the reload that follows can still run from
            // here.
            stan_.ustawObcyAdres(std::nullopt);
            if (stan_.przeladuj)
                stan_.przeladuj();
        });
        auto* otworz = new PrzyciskZOpisem(Opis::otworzWPrzegladarce, false, true, [this, adres] {
            QDesktopServices::openUrl(adres);
            stan_.ustawObcyAdres(std::nullopt);
        });
        auto* karta = new Stan(QStringLiteral("arrow.up.right.square"), Wyglad::pomaranczowy(),
                               L(QStringLiteral("powloka.the_page_tried_to_leave")),
                               L(QStringLiteral("powloka.the_page_wanted_to_go"), {Allowlista::dokad(adres)}),
                               rzad({odswiez, otworz}));
        warstwa_ = naTle(karta, this);
        break;
    }
    case Warstwa::blad: {
        auto* odswiez = new PrzyciskZOpisem(Opis::odswiezPrzegladaj, true, true, [this] {
            // Cleared before the reload, because the error layer would otherwise keep covering the
            // page while it loads.
            stan_.ustawBlad(std::nullopt);
            if (stan_.przeladuj)
                stan_.przeladuj();
        });
        QWidget* przyciski = nullptr;
        // Without an entry address there is nothing to open outside, so the card offers only the
        // refresh button.
        if (const auto wejscie = OknoWeb::adres()) {
            const QUrl u = *wejscie;
            auto* otworz = new PrzyciskZOpisem(Opis::otworzWPrzegladarce, false, true,
                                               [u] { QDesktopServices::openUrl(u); });
            przyciski = rzad({odswiez, otworz});
        } else {
            przyciski = rzad({odswiez});
        }
        auto* karta = new Stan(QStringLiteral("wifi.exclamationmark"), Wyglad::pomaranczowy(),
                               L(QStringLiteral("powloka.the_window_did_not_open")), *stan_.blad(), przyciski);
        warstwa_ = naTle(karta, this);
        break;
    }
    case Warstwa::postep: {
        auto* tlo = new QWidget(this);
        // This layer has no background and lets the mouse through, so the page beneath stays
        // visible and usable while it loads.
        tlo->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* u = new QVBoxLayout(tlo);
        auto* p = new QProgressBar;
        // An empty range makes the bar show activity without a percentage.
        p->setRange(0, 0);
        p->setTextVisible(false);
        p->setFixedSize(160, 10);
        u->addStretch();
        u->addWidget(p, 0, Qt::AlignHCenter);
        u->addStretch();
        warstwa_ = tlo;
        break;
    }
    case Warstwa::brak:
        break;
    }
    if (warstwa_) {
        warstwa_->setGeometry(rect());
        warstwa_->raise();
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        warstwa_->show();
    }
}
