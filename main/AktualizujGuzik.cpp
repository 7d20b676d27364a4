#include "AktualizujGuzik.h"

#include "Aktualizacje.h"
#include "Napisy.h"
#include "Powloka.h"
#include "PrzyciskZOpisem.h"
#include "Wyglad.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QColor czerwony() { return QColor(255, 59, 48); }
} // namespace

AktualizujGuzik::AktualizujGuzik(Skorupa& skorupa, bool glowny, QWidget* rodzic)
    : QWidget(rodzic), skorupa_(skorupa), glowny_(glowny)
{
    auto* u = new QVBoxLayout(this);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(0);
    connect(&skorupa_, &Skorupa::trwaAktualizacjaChanged, this, &AktualizujGuzik::odswiez);
    connect(&skorupa_, &Skorupa::bladAktualizacjiChanged, this, &AktualizujGuzik::odswiez);
    odswiez();
}

AktualizujGuzik::AktualizujGuzik(QWidget* rodzic) : AktualizujGuzik(Skorupa::wspolna(), true, rodzic) {}

void AktualizujGuzik::odswiez()
{
    // A button may be the one whose click changed the state: the old content
    // goes once its event is done.
    if (zawartosc_) {
        zawartosc_->hide();
        zawartosc_->deleteLater();
    }
    zainstaluj_ = pobierz_ = nullptr;
    trwa_ = blad_ = nullptr;

    zawartosc_ = new QWidget(this);
    auto* u = new QVBoxLayout(zawartosc_);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(6);
    if (skorupa_.trwaAktualizacja()) {
        trwa_ = Wyglad::etykieta(L(QStringLiteral("powloka.updating_the_app_will_restart")),
                                 Wyglad::czcionka(Wyglad::Styl::podpis), zawartosc_);
        u->addWidget(trwa_, 0, Qt::AlignLeft);
    } else {
        Skorupa* s = &skorupa_;
        zainstaluj_ = new PrzyciskZOpisem(Opis::zaktualizuj, glowny_, true, [s] { s->zaktualizuj(); }, zawartosc_);
        u->addWidget(zainstaluj_, 0, Qt::AlignLeft);
        if (skorupa_.bladAktualizacji()) {
            pobierz_ = new PrzyciskZOpisem(Opis::pobierzAktualizacje, false, true,
                                           [] { QDesktopServices::openUrl(Aktualizacje::strona()); }, zawartosc_);
            u->addWidget(pobierz_, 0, Qt::AlignLeft);
        }
    }
    if (const auto& b = skorupa_.bladAktualizacji()) {
        blad_ = new ZawijanyTekst(*b, Wyglad::czcionka(Wyglad::Styl::podpis), PrzyciskZOpisem::maksSzerokoscOpisu,
                                  zawartosc_);
        Wyglad::pokoloruj(blad_, Wyglad::niezmienna(czerwony()));
        u->addWidget(blad_, 0, Qt::AlignLeft);
    }
    layout()->addWidget(zawartosc_);
}
