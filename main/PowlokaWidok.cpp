#include "PowlokaWidok.h"

#include "Aktualizacje.h"
#include "CienkiPasek.h"
#include "DoKliknieciaStan.h"
#include "GornyPasek.h"
#include "Kolor.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "Przeniesienie.h"
#include "PrzegladajWidok.h"
#include "PrzyciskZOpisem.h"
#include "Smak.h"
#include "Stan.h"
#include "Widok.h"
#include "Wyglad.h"

#include <platforma/Foldery.h>
#include <platforma/Odznaka.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>

// ---- The window's content

PowlokaWidok::PowlokaWidok(Model& model, Skorupa& skorupa, QWidget* rodzic, DoKliknieciaStan* doKlikniecia)
    : QWidget(rodzic)
    , model_(model)
    , skorupa_(skorupa)
    , koniecAktualizacji_(std::make_shared<Anulowanie>())
    , koniecListy_(std::make_shared<Anulowanie>())
    , koniecKlikniec_(std::make_shared<PrzerwaniePetli>())
{
    setObjectName(QStringLiteral("powloka"));
    setMinimumSize(minSzerokosc, minWysokosc);
    setAutoFillBackground(true);

    uklad_ = new QVBoxLayout(this);
    uklad_->setContentsMargins(0, 0, 0, 0);
    uklad_->setSpacing(0);
    // The top bar.
    gorny_ = new GornyPasek(skorupa_, this, doKlikniecia);
    gorny_->setObjectName(QStringLiteral("powloka.gorny"));
    uklad_->addWidget(gorny_);
    auto* kreska = new QFrame(this);
    kreska->setObjectName(QStringLiteral("powloka.kreska"));
    kreska->setFrameShape(QFrame::HLine);
    kreska->setFrameShadow(QFrame::Plain);
    Wyglad::pokoloruj(kreska, [] { return Kolor::obrys(); });
    uklad_->addWidget(kreska);
    // The browser area.
    przegladaj_ = new PrzegladajWidok(skorupa_.ponizejMinimalnej(), this);
    przegladaj_->setObjectName(QStringLiteral("powloka.przegladaj"));
    connect(&skorupa_, &Skorupa::ponizejMinimalnejChanged, przegladaj_,
            [this] { przegladaj_->ustawPonizejMinimalnej(skorupa_.ponizejMinimalnej()); });
    uklad_->addWidget(przegladaj_, 1);

    for (auto sygnal : {&Skorupa::nowaWersjaChanged, &Skorupa::bladAktualizacjiChanged,
                        &Skorupa::trwaAktualizacjaChanged, &Skorupa::przeniescChanged})
        connect(&skorupa_, sygnal, this, &PowlokaWidok::odswiezPaski);
    connect(&skorupa_, &Skorupa::panelChanged, this, &PowlokaWidok::odswiezArkusz);
    connect(&skorupa_, &Skorupa::komunikatChanged, this, &PowlokaWidok::pokazKomunikat);
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, &PowlokaWidok::ustawAkcent);
    ustawAkcent();
    odswiezPaski();

    // The window's tasks, in order.
    skorupa_.petlaAktualizacji(koniecAktualizacji_);
    connect(&Powiadomienia::wspolne(), &Powiadomienia::powiadomienie, this, [this](const QString& nazwa) {
        if (nazwa != Model::zalogowanoPowiadomienie())
            return;
        if (Aktualizacje::pora(skorupa_.ostatnieSprawdzenie, skorupa_.teraz()))
            skorupa_.sprawdzAktualizacje();
    });
    DoKliknieciaStan& klikniecia = doKlikniecia ? *doKlikniecia : DoKliknieciaStan::wspolny();
    klikniecia.petla([](const std::optional<QString>& tekst) { platforma::Odznaka::wspolna().ustaw(tekst); },
                     koniecKlikniec_);
    model_.odswiezIde();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState stan) {
        if (stan == Qt::ApplicationActive)
            model_.odswiezReduzJesliPora(skorupa_.teraz());
    });
    model_.petlaOdswiezaniaFenkow(koniecListy_);
}

PowlokaWidok::~PowlokaWidok()
{
    koniecAktualizacji_->anuluj();
    koniecKlikniec_->przerwij();
    koniecListy_->anuluj();
}

Widok* PowlokaWidok::instalator() const
{
    return arkusz_ ? arkusz_->instalator() : nullptr;
}

void PowlokaWidok::ustawAkcent()
{
    QPalette p = palette();
    const QColor akcent = Kolor::akcent();
    p.setColor(QPalette::Highlight, akcent);
    p.setColor(QPalette::Link, akcent);
    setPalette(p);
}

void PowlokaWidok::odswiezPaski()
{
    // A bar's button may be the one whose click changed the state: the old
    // bars go once their events are done.
    for (CienkiPasek* stary : {pasekAktualizacji_.data(), pasekPrzeniesienia_.data()}) {
        if (!stary)
            continue;
        stary->hide();
        uklad_->removeWidget(stary);
        stary->deleteLater();
    }
    pasekAktualizacji_ = nullptr;
    pasekPrzeniesienia_ = nullptr;
    int miejsce = uklad_->indexOf(przegladaj_);

    if (const auto& nowa = skorupa_.nowaWersja()) {
        auto* akcje = new QWidget;
        auto* u = new QHBoxLayout(akcje);
        u->setContentsMargins(0, 0, 0, 0);
        u->setSpacing(8);
        if (skorupa_.trwaAktualizacja()) {
            auto* postep = new QProgressBar(akcje);
            postep->setObjectName(QStringLiteral("powloka.postep"));
            postep->setRange(0, 0);
            postep->setTextVisible(false);
            postep->setFixedSize(60, 8);
            u->addWidget(postep);
            QLabel* restart = Wyglad::etykieta(L(QStringLiteral("powloka.updating_the_app_will_restart")),
                                               Wyglad::czcionka(Wyglad::Styl::podpis), akcje);
            restart->setObjectName(QStringLiteral("powloka.restart"));
            Wyglad::pokoloruj(restart, Wyglad::drugorzedny);
            u->addWidget(restart);
        } else {
            if (skorupa_.bladAktualizacji())
                u->addWidget(new MalyPrzycisk(Opis::pobierzAktualizacje, false,
                                              [] { QDesktopServices::openUrl(Aktualizacje::strona()); }, akcje));
            Skorupa* s = &skorupa_;
            u->addWidget(new MalyPrzycisk(Opis::zaktualizuj, true, [s] { s->zaktualizuj(); }, akcje));
        }
        pasekAktualizacji_ = new CienkiPasek(QStringLiteral("arrow.down.app.fill"),
                                             L(QStringLiteral("powloka.reduz_is_available"), nowa->wersja),
                                             skorupa_.bladAktualizacji(), akcje, this);
        pasekAktualizacji_->setObjectName(QStringLiteral("powloka.aktualizacja"));
        uklad_->insertWidget(miejsce++, pasekAktualizacji_);
    }
    if (skorupa_.przeniesc()) {
        auto* akcje = new MalyPrzycisk(Opis::przenies, false, [this] { przenies(); });
        pasekPrzeniesienia_ = new CienkiPasek(QStringLiteral("folder.badge.gearshape"),
                                              L(QStringLiteral("powloka.reduz_runs_from_downloads_so")),
                                              std::nullopt, akcje, this);
        pasekPrzeniesienia_->setObjectName(QStringLiteral("powloka.przeniesienie"));
        uklad_->insertWidget(miejsce++, pasekPrzeniesienia_);
    }
}

void PowlokaWidok::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    odswiezArkusz();
}

void PowlokaWidok::odswiezArkusz()
{
    if (!skorupa_.panel()) {
        if (arkusz_) {
            SerwisArkusz* a = arkusz_;
            arkusz_ = nullptr;
            a->hide();
            a->deleteLater();
        }
        return;
    }
    // An open sheet follows the panel itself.
    if (arkusz_)
        return;
    // A sheet belongs to a window on screen; a hidden window gets it when it shows.
    if (!isVisible())
        return;
    arkusz_ = new SerwisArkusz(model_, skorupa_, this);
    SerwisArkusz* a = arkusz_;
    // Escape, the close button or the platform: the sheet is dismissed.
    connect(a, &QDialog::finished, this, [this, a] {
        if (arkusz_ != a)
            return;
        arkusz_ = nullptr;
        a->deleteLater();
        skorupa_.ustawPanel(std::nullopt);
    });
    // Never exec(): it would run a nested event loop inside this slot.
    a->open();
}

void PowlokaWidok::pokazKomunikat()
{
    const std::optional<QString>& tekst = skorupa_.komunikat();
    if (!tekst)
        return;
    if (alert_)
        alert_->close();
    auto* a = new QMessageBox(QMessageBox::Warning, Smak::nazwaApki(), *tekst, QMessageBox::Ok, this);
    a->setObjectName(QStringLiteral("powloka.alert"));
    a->setTextFormat(Qt::PlainText);
    a->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = a;
    a->open();
}

void PowlokaWidok::przenies()
{
    const QString z = skorupa_.pakiet();
    const QString dom = skorupa_.dom();
    skorupa_.ustawKomunikat(std::nullopt);
    const QString zrodlo = Przeniesienie::oryginal(z, dom);
    QString cel;
    try {
        cel = Przeniesienie::przeniesDo(z, Przeniesienie::celePrzeniesienia(dom));
    } catch (const Przeniesienie::Blad& b) {
        skorupa_.ustawKomunikat(L(QStringLiteral("powloka.i_could_not_move_the"), b.opis()));
        return;
    }
    if (Przeniesienie::doKosza(zrodlo, cel, dom)) {
        QString blad;
        if (!platforma::Foldery::doKosza(zrodlo, &blad)) {
            skorupa_.ustawKomunikat(L(QStringLiteral("powloka.reduz_is_in_applications_now"), blad));
            return;
        }
    }
    if (!skorupa_.uruchomPonownie(cel, false))
        skorupa_.ustawKomunikat(L(QStringLiteral("powloka.reduz_is_in_applications_now_2")));
}
